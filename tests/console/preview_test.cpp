// The pictures the converter draws of its data are what the console shows: the converted data,
// loaded and shown on the emulated console, gives the --preview picture of the conversion, and
// the picture --unpack makes of the written files, pixel for pixel.
#include <gtest/gtest.h>

#include "tests/common/png_reader.h"
#include "tests/common/run_program.h"
#include "tests/console/console_conversion.h"
#include "tests/console/console_machine.h"
#include "tests/console/console_screen.h"

namespace {

namespace fs = std::filesystem;

// A PNG as a picture of at most 256 colours, each 8-bit component back to the five bits it was
// widened from.
Picture png_as_picture(const fs::path& file, std::string& why) {
    const DecodedPng png = read_png(read_bytes(file));
    if (png.error != 0 || png.width == 0) {
        why = "cannot read " + file.string();
        return {};
    }
    const Picture picture = picture_of_rgb(static_cast<int>(png.width), static_cast<int>(png.height), png.rgb);
    if (picture.width == 0) why = file.string() + " has more than 256 colours";
    return picture;
}

struct ScreenCase {
    const char* fixture;
    std::vector<std::string> options;
};

// Maps of every depth, bank, offset, screen-block layout and codec; bitmaps of 8 and 15 bits.
const std::vector<ScreenCase>& screen_cases() {
    static const std::vector<ScreenCase> cases = {
        {"scene_tiles256_bmp4_im.bmp", {"-m", "-c16"}},
        {"scene_tiles256_tga_pil.tga", {"-m", "-v300"}},
        {"scene_tiles256_pcx_pil.pcx", {"-mm", "-c16", "-b7", "-v100"}},
        {"scene_tiles256_tim4.tim", {"-M", "-c16", "-Z"}},
        {"wide.bmp", {"-mm", "-c16", "-b15"}},
        {"square.bmp", {"-m", "-c16", "-b1", "-v1", "-Z", "-aps"}},
        {"scene_sprites64_bmp8_pil.bmp", {"-m", "-c16", "-b15", "-v900"}},
        {"banks.bmp", {"-m", "-c16", "--pack-banks", "-b2"}},
        {"drawn_banks.bmp", {"-m", "-c16", "--tile-banks", "-Z", "--jobs=2"}},
        {"scene_pic240_pcx_npbm.pcx", {"-m", "-Z", "-ap"}},
        {"scene_pic240_bmp8_im.bmp", {}},
        {"scene_pic240_tga_im.tga", {"-c32k", "-Z"}},
        // Colours reduced: into banks, a 256-colour map and a 256-colour bitmap, each dither.
        {"tc_many_im.png", {"-m", "-c16", "--quantize=4"}},
        {"rose_dither_64.png", {"-m", "-c16", "--quantize", "--dither=diffusion", "-b2", "-v50"}},
        {"tc_many_im.png", {"-m", "-c256", "--quantize", "--dither=diffusion", "-Z"}},
        {"tc_many_im.png", {"-c256", "--quantize", "--dither=ordered"}},
    };
    return cases;
}

TEST(ConsolePreview, PreviewIsTheScreen) {
    std::string why;
    Console* console = shared_console(&why);
    ASSERT_NE(console, nullptr) << why;
    for (const ScreenCase& sc : screen_cases()) {
        std::vector<std::string> options = sc.options;
        options.push_back("--preview");
        SCOPED_TRACE(std::string(sc.fixture) + " " + testing::PrintToString(options));
        const Conversion c = conversion_of(sc.fixture, options);
        ScratchDir scratch;
        Converted converted;
        if (!produced_files(convert(scratch.path, sc.fixture, c, &converted))) continue;
        const Picture preview = png_as_picture(fs::path(scratch.path) / "written" / (c.base + ".preview.png"), why);
        ASSERT_GT(preview.width, 0) << why;
        EXPECT_EQ(show_and_compare(*console, c, converted, preview), "");
    }
}

// The files as written (packed where the options pack them), unpacked with the options that
// wrote them; raw files give no width, so the picture's is given in tiles.
TEST(ConsoleUnpack, UnpackedPictureIsTheScreen) {
    std::string why;
    Console* console = shared_console(&why);
    ASSERT_NE(console, nullptr) << why;
    for (const ScreenCase& sc : screen_cases()) {
        SCOPED_TRACE(std::string(sc.fixture) + " " + testing::PrintToString(sc.options));
        const Conversion c = conversion_of(sc.fixture, sc.options);
        ScratchDir scratch;
        Converted converted;
        if (!produced_files(convert(scratch.path, sc.fixture, c, &converted))) continue;
        std::vector<std::string> args = sc.options;
        args.push_back("--unpack=unpacked.png");
        args.push_back("--tiles=" + converted.files[0]);
        if (c.map_mode) args.push_back("--map=" + converted.files[1]);
        if (!c.true_color) args.push_back("--palette=" + converted.files.back());
        args.push_back("--width=" + std::to_string(fixture_picture(sc.fixture).width / c.tile_size));
        const fs::path written = fs::path(scratch.path) / "written";
        const ProgramResult r = run_tessoir(args, written.string());
        ASSERT_EQ(r.status, 0) << r.err;
        const Picture unpacked = png_as_picture(written / "unpacked.png", why);
        ASSERT_GT(unpacked.width, 0) << why;
        EXPECT_EQ(show_and_compare(*console, c, converted, unpacked), "");
    }
}

}  // namespace
