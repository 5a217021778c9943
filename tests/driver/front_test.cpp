// The command line's own duties: names that stay distinct, runs that refuse to overwrite what
// they must keep, and failures (memory, interrupts, standard output) that end the run cleanly.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/bmp_writer.h"
#include "common/corpus.h"
#include "common/files.h"
#include "common/run_program.h"
#include "common/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string SAMPLE = corpus_path("bmp8_pil_w20_cu5.bmp");  // 20 x 12

// The names in a folder, sorted and joined by blanks.
std::string files_of(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
    return joined;
}
const std::string TILED = corpus_path("scene_sprites64_bmp8_pil.bmp");

TEST(Symbols, DotsOfTheBaseNameBecomeUnderscoresInSymbolsOnly) {
    ScratchDir dir;
    copy_as(TILED, dir.file("my.level.bmp"));
    copy_as(TILED, dir.file(".b.bmp"));
    const ProgramResult r = run_tessoir({"-q", "-m", "-fsrc", "-x", "my.level.bmp", ".b.bmp"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string tiles = read_text(dir.file("my.level.raw.c"));
    EXPECT_NE(tiles.find("// my.level ("), std::string::npos);  // the comment keeps the name
    EXPECT_NE(tiles.find(" my_level_Tiles["), std::string::npos);
    EXPECT_NE(read_text(dir.file("my.level.map.c")).find(" my_level_Map["), std::string::npos);
    EXPECT_NE(read_text(dir.file("my.level.pal.c")).find(" my_level_Palette["), std::string::npos);
    EXPECT_NE(read_text(dir.file(".b.raw.c")).find(" _b_Tiles["), std::string::npos);
    // The master palette's symbol keeps its rule: cut at the last dot (here after "_Palette" is added).
    const ProgramResult master = run_tessoir({"-q", "-fsrc", "-pgame.bg.pal", "my.level.bmp"}, dir.path);
    ASSERT_EQ(master.status, 0) << master.err;
    EXPECT_NE(read_text(dir.file("game.bg.pal.c")).find(" game["), std::string::npos);
}

TEST(OutputPaths, ARunThatWouldOverwriteItsInputsOrItselfWritesNothing) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {"same base name in two folders",
         {"a/ship.bmp", "b/ship.bmp"},
         "\n***ERROR: a/ship.bmp and b/ship.bmp would both be written to ship.raw; give them different names or "
         "output folders (-o)\n"},
        {"the same file twice", {"a/ship.bmp", "./a/ship.bmp"}, "would both be written to ship.raw"},
        {"tile suffix naming the input", {"-St", ".bmp", "ship.bmp"},
         "\n***ERROR: the output ship.bmp of ship.bmp would overwrite the input file ship.bmp\n"},
        {"palette over the bitmap", {"-p", "ship.raw", "ship.bmp"},
         "\n***ERROR: ship.bmp and the master palette would both be written to ship.raw; give them different names "
         "or output folders (-o)\n"},
        {"map over the tiles", {"-m", "-Sm", ".raw", "ship.bmp"}, "would both be written to ship.raw"},
        {"output folder holding the input", {"-o", "a", "-St", ".bmp", "a/ship.bmp"}, "would overwrite the input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        for (const char* name : {"ship.bmp", "a/ship.bmp", "b/ship.bmp"}) copy_as(SAMPLE, dir.file(name));
        const auto before = fs::file_size(dir.file("ship.bmp"));
        std::vector<std::string> args{"-q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult r = run_tessoir(args, dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Reading"), std::string::npos);
        EXPECT_FALSE(fs::exists(dir.file("ship.raw")));
        EXPECT_FALSE(fs::exists(dir.file("master.pal")));
        EXPECT_EQ(fs::file_size(dir.file("ship.bmp")), before);
    }
}

// Files that are not what they seem. A link at an output path is replaced itself, so a link in a
// shared output folder cannot make the run write elsewhere; a named pipe as an input or an
// output is never opened (it would hold the run for ever): as an input it is the read error, as
// an output an error naming it while the run writes the others. Each run has an alarm, so a run
// that waits on a pipe fails instead of hanging.
TEST(OddFiles, LinksAreReplacedAndPipesNeverOpened) {
    ScratchDir dir;
    copy_as(SAMPLE, dir.file("ship.bmp"));
    fs::create_directory(dir.file("out"));
    fs::create_directory(dir.file("elsewhere"));
    write_text(dir.file("elsewhere/kept.raw"), "kept");
    auto run = [&](const std::vector<std::string>& args) {
        return run_tessoir_forked(args, dir.path, [] { ::alarm(20); });
    };
    auto is = [&](const std::string& name, mode_t type) {
        struct stat info {};
        return ::lstat(dir.file(name).c_str(), &info) == 0 && (info.st_mode & S_IFMT) == type;
    };

    ASSERT_EQ(::symlink("../elsewhere/kept.raw", dir.file("out/ship.raw").c_str()), 0);
    ASSERT_EQ(::symlink("../elsewhere/new.pal", dir.file("out/master.pal").c_str()), 0);  // dangling
    ProgramResult r = run({"-q", "-o", "out", "ship.bmp"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(is("out/ship.raw", S_IFREG));
    EXPECT_TRUE(is("out/master.pal", S_IFREG));
    EXPECT_EQ(read_text(dir.file("elsewhere/kept.raw")), "kept");
    EXPECT_FALSE(fs::exists(dir.file("elsewhere/new.pal")));

    fs::remove(dir.file("out/ship.raw"));
    ASSERT_EQ(::mkfifo(dir.file("out/ship.raw").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(dir.file("report.json").c_str(), 0644), 0);
    fs::remove(dir.file("out/master.pal"));
    r = run({"-q", "-o", "out", "--report=report.json", "ship.bmp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "\n***ERROR: cannot write out/ship.raw: it is a named pipe, not a regular file, and is left alone\n"
              "\n***ERROR: cannot write report.json: it is a named pipe, not a regular file, and is left alone\n");
    EXPECT_TRUE(is("out/ship.raw", S_IFIFO));
    EXPECT_TRUE(is("out/master.pal", S_IFREG));  // the run went on

    ASSERT_EQ(::mkfifo(dir.file("pipe.bmp").c_str(), 0644), 0);
    r = run({"-q", "-o", "elsewhere", "pipe.bmp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\n***ERROR: pipe.bmp: read/write\n");
    EXPECT_EQ(files_of(dir.file("elsewhere")), "kept.raw");
}

// A picture large enough that packing it needs far more memory than the limit allows.
TEST(Failures, OutOfMemoryIsAnErrorLineAndLeavesNoFile) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer cannot start under an address-space limit";
#endif
    ScratchDir dir;
    const uint32_t side = 4096;
    std::vector<uint8_t> pixels(size_t{side} * side);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
    std::vector<uint8_t> palette(768);
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i);
    write_bmp8(dir.file("big.bmp"), side, side, pixels, palette);
    const ProgramResult r = run_tessoir_forked({"-q", "-c32k", "-fsrc", "-zt", "-ap", "big.bmp"}, dir.path, [] {
        rlimit limit{250u << 20, 250u << 20};
        ::setrlimit(RLIMIT_AS, &limit);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("***ERROR: out of memory\n"), std::string::npos) << r.err;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"big.bmp"});
}

TEST(Failures, StandardOutputThatCannotBeWrittenFailsTheRun) {
    ScratchDir dir;
    copy_as(SAMPLE, dir.file("ship.bmp"));
    const ProgramResult r = run_tessoir({"ship.bmp"}, dir.path, "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("***ERROR: cannot write standard output: "), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(dir.file("ship.raw")));  // the files are still written
}

// Interrupts the program while it writes a large file: the temporary file goes, the target
// keeps its previous contents, and the program ends by the signal. The write has to be caught
// in progress, so a run that ends first is tried again with a larger picture.
TEST(Failures, AnInterruptedSaveLeavesNoTemporaryFile) {
    ScratchDir dir;
    copy_as(SAMPLE, dir.file("big.raw.c"));  // a previous output
    const auto before = fs::file_size(dir.file("big.raw.c"));
    bool interrupted = false;
    for (uint32_t side = 2048; side <= 8192 && !interrupted; side *= 2) {
        std::vector<uint8_t> pixels(size_t{side} * side);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
        std::vector<uint8_t> palette(768, 0x80);
        write_bmp8(dir.file("big.bmp"), side, side, pixels, palette);
        const pid_t child = start_program(TESSOIR_EXE, {"tessoir", "-q", "-c32k", "-fsrc", "big.bmp"}, dir.path);
        ASSERT_NE(child, -1);
        int status = 0;
        bool signalled = false;
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (!signalled) {
                for (const auto& entry : fs::directory_iterator(dir.path)) {
                    if (entry.path().filename().string().starts_with(".tessoir-")) {
                        ::kill(child, SIGINT);
                        signalled = true;
                        break;
                    }
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (!signalled) continue;
        for (const auto& entry : fs::directory_iterator(dir.path))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".tessoir-")) << entry.path();
        // A save that finished between the look and the signal says nothing either way.
        if (fs::file_size(dir.file("big.raw.c")) != before) {
            copy_as(SAMPLE, dir.file("big.raw.c"));
            continue;
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
        interrupted = true;
    }
    if (!interrupted) GTEST_SKIP() << "every save ended before it could be interrupted";
}

}  // namespace
