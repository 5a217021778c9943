// The library keeps no state of its own: two conversions running at the same time in two
// threads each give exactly what the command line gives for them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/corpus.h"
#include "common/message_log.h"
#include "driver/messages.h"
#include "driver/run.h"
#include "driver/settings.h"
#include "command_line_run.h"

using namespace tessoir;

namespace {

namespace fs = std::filesystem;

// The same conversion in this process, inputs read from the fixtures, outputs kept in memory.
Result in_process(const std::vector<std::string>& options, const std::vector<std::string>& images) {
    // Holds pointers into options and images, which must outlive the call to parse_options.
    std::vector<const char*> argv{"tessoir"};
    for (const std::string& option : options) argv.push_back(option.c_str());
    // One name goes through the option parser; the whole list is handed to plan_run and
    // run_conversion below.
    argv.push_back(images.front().c_str());
    Result result;
    MessageLog log;
    Settings settings;
    // A zero return ends here with an empty Result, which cannot equal a reference holding 6 or 4
    // files.
    if (parse_options(static_cast<int>(argv.size()), argv.data(), settings, log.sink()) == 0) return result;
    RunIo io;
    io.messages = log.sink();
    io.read_file = [](const std::string& name, std::vector<uint8_t>& bytes) {
        return read_image_file(corpus_path(name), bytes);
    };
    io.save = [&result](const OutputFile& file) {
        result.files[file.path] = file.content;
        return true;
    };
    result.status = run_conversion(settings, plan_run(settings, images), images, io);
    // The banner does not come through the message log, so it is put in front to match the command
    // line's output.
    result.out = banner_text(settings.quiet) + log.out;
    result.err = log.err;
    return result;
}

TEST(Library, TwoConversionsAtOnceGiveWhatTheCommandLineGives) {
    const std::vector<std::string> maps_options = {"-m", "-c16", "-fsrc", "-zt", "-x"};
    const std::vector<std::string> maps_images = {"scene_tiles256_bmp4_im.bmp", "scene_tiles256_tim4.tim"};
    const std::vector<std::string> bitmaps_options = {"-Z", "-fasm"};
    const std::vector<std::string> bitmaps_images = {"bmp8_pil_w20_cu5.bmp", "bmp8_pil_w33_cu24.bmp", "scene_sprites64_bmp8_pil.bmp"};
    const Result maps = by_command_line(maps_options, maps_images);
    const Result bitmaps = by_command_line(bitmaps_options, bitmaps_images);
    ASSERT_EQ(maps.status, 0) << maps.err;
    ASSERT_EQ(bitmaps.status, 0) << bitmaps.err;
    // With -x each of the two pictures has its own data, map and palette file: 2 x 3 = 6. The
    // bitmap run writes three data files and one shared palette, 4.
    ASSERT_EQ(maps.files.size(), 6u);
    ASSERT_EQ(bitmaps.files.size(), 4u);

    constexpr int ROUNDS = 8;
    // Sized before the threads start: each thread assigns only to elements of its own vector, so
    // no lock is needed.
    std::vector<Result> first(ROUNDS), second(ROUNDS);
    std::thread a([&] {
        for (Result& r : first) r = in_process(maps_options, maps_images);
    });
    std::thread b([&] {
        for (Result& r : second) r = in_process(bitmaps_options, bitmaps_images);
    });
    // Both joins must come before the comparisons, which read what the threads wrote.
    a.join();
    b.join();
    for (int i = 0; i < ROUNDS; ++i) {
        EXPECT_TRUE(first[i] == maps) << "round " << i;
        EXPECT_TRUE(second[i] == bitmaps) << "round " << i;
    }
}

}  // namespace
