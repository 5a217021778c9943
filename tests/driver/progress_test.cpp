// The progress line: shown only after its delay and only when enabled, rewritten in place so
// a shorter line covers a longer one, kept within its columns, and cleared without a trace.
#include "driver/progress.h"

#include <gtest/gtest.h>

#include <thread>

#include "common/corpus.h"
#include "common/run_program.h"
#include "common/scratch_dir.h"
#include "driver/run.h"

using namespace tessoir;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(ProgressLine, AppearsAfterTheDelayAndClearsCompletely) {
    ProgressLine line;
    line.enabled = true;
    line.start = Clock::time_point{} + 10s;
    EXPECT_EQ(progress_update(line, 0, 3, "a.bmp", line.start + 999ms), "");
    EXPECT_EQ(progress_clear(line), "");
    EXPECT_EQ(progress_update(line, 1, 3, "long_name.bmp", line.start + 1s), "\r[2/3] long_name.bmp");
    // The shorter line covers every character of the longer one.
    EXPECT_EQ(progress_update(line, 2, 3, "b.bmp", line.start + 2s), "\r[3/3] b.bmp        ");
    EXPECT_EQ(progress_clear(line), "\r           \r");
    EXPECT_EQ(progress_clear(line), "");
}

TEST(ProgressLine, NothingWhenDisabledAndLongNamesKeepTheirEnd) {
    ProgressLine off;
    EXPECT_EQ(progress_update(off, 0, 1, "a.bmp", off.start + 1h), "");
    EXPECT_EQ(progress_clear(off), "");

    ProgressLine line;
    line.enabled = true;
    const std::string name = std::string(200, 'd') + "/ship.bmp";
    const std::string text = progress_update(line, 9, 16, name, line.start + 2s);
    EXPECT_EQ(text.size(), 1 + PROGRESS_COLUMNS);
    EXPECT_TRUE(text.starts_with("\r[10/16] ..."));
    EXPECT_TRUE(text.ends_with("/ship.bmp"));
}

// The run names every image in order, on the thread that called it, however many threads
// make the images: the line is only ever written from there.
TEST(ProgressLine, TheRunNamesEachImageInOrderOnTheCallingThread) {
    const std::vector<std::string> files = {corpus_path("scene_tiles256_bmp4_im.bmp"),
                                            corpus_path("scene_sprites64_bmp8_pil.bmp"),
                                            corpus_path("bmp8_pil_w20_cu5.bmp"), corpus_path("pcx8_pil_w80.pcx")};
    for (const unsigned jobs : {1u, 3u}) {
        SCOPED_TRACE(jobs);
        Settings settings;
        settings.make_map = true;
        settings.tile_size = 8;
        settings.quiet = true;
        settings.jobs = jobs;
        std::vector<std::string> named;
        bool elsewhere = false;
        const std::thread::id caller = std::this_thread::get_id();
        RunIo io;
        io.messages = [](const Message&) {};
        io.save = [](const OutputFile&) { return true; };
        io.starting_image = [&](size_t index, size_t count, const std::string& file) {
            elsewhere = elsewhere || std::this_thread::get_id() != caller;
            EXPECT_EQ(count, files.size());
            EXPECT_EQ(index, named.size());
            named.push_back(file);
        };
        EXPECT_EQ(run_conversion(settings, plan_run(settings, files), files, io), 0);
        EXPECT_EQ(named, files);
        EXPECT_FALSE(elsewhere);
    }
}

// Standard error that is a file never gets the line, whatever the run's length: this run
// outlasts the line's delay (the bank packer looks for fewer banks for its whole time).
TEST(ProgressLine, NeverInAFile) {
    ScratchDir dir;
    std::vector<std::string> args{"-m", "-c16", "-x", "--pack-banks", "--pack-time=1.5", "--jobs=1"};
    args.push_back(dir.stage(std::string(TESSOIR_FIXTURES) + "/photos/rose_48.png"));
    args.push_back(dir.stage(corpus_path("scene_sprites64_bmp8_pil.bmp")));
    const ProgramResult run = run_tessoir(args, dir.path);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find('\r'), std::string::npos);
    EXPECT_EQ(run.out.find('\r'), std::string::npos);
}

}  // namespace
