// The --preview picture is what the console shows: the converted data, loaded and shown on the
// emulated console, gives the screen picture the converter drew, pixel for pixel.
#include <gtest/gtest.h>

#include "tests/common/png_reader.h"
#include "tests/console/console_conversion.h"
#include "tests/console/console_machine.h"
#include "tests/console/console_screen.h"

namespace {

namespace fs = std::filesystem;

// The preview as a picture of at most 256 colours, each 8-bit component back to the five bits
// it was widened from.
Picture preview_picture(const fs::path& file, std::string& why) {
    const DecodedPng png = read_png(read_bytes(file));
    if (png.error != 0 || png.width == 0) {
        why = "cannot read " + file.string();
        return {};
    }
    const Picture picture = picture_of_rgb(static_cast<int>(png.width), static_cast<int>(png.height), png.rgb);
    if (picture.width == 0) why = "the preview has more than 256 colours";
    return picture;
}

TEST(ConsolePreview, PreviewIsTheScreen) {
    std::string why;
    Console* console = shared_console(&why);
    ASSERT_NE(console, nullptr) << why;
    const struct {
        const char* fixture;
        std::vector<std::string> options;
    } cases[] = {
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
    for (const auto& pc : cases) {
        std::vector<std::string> options = pc.options;
        options.push_back("--preview");
        SCOPED_TRACE(std::string(pc.fixture) + " " + testing::PrintToString(options));
        const Conversion c = conversion_of(pc.fixture, options);
        ScratchDir scratch;
        Converted converted;
        if (!produced_files(convert(scratch.path, pc.fixture, c, &converted))) continue;
        const Picture preview = preview_picture(fs::path(scratch.path) / "written" / (c.base + ".preview.png"), why);
        ASSERT_GT(preview.width, 0) << why;
        EXPECT_EQ(show_and_compare(*console, c, converted, preview), "");
    }
}

}  // namespace
