// The --preview picture is what the console shows: the converted data, loaded and shown on the
// emulated console, gives the screen picture the converter drew, pixel for pixel.
#include <gtest/gtest.h>

#include <map>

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
    Picture picture;
    if (png.error != 0 || png.width == 0) {
        why = "cannot read " + file.string();
        return picture;
    }
    picture.width = static_cast<int>(png.width);
    picture.height = static_cast<int>(png.height);
    std::map<uint16_t, uint8_t> index_of;
    for (size_t i = 0; i + 2 < png.rgb.size(); i += 3) {
        const uint16_t word = color_word(png.rgb[i], png.rgb[i + 1], png.rgb[i + 2]);
        auto [at, added] = index_of.try_emplace(word, static_cast<uint8_t>(index_of.size()));
        if (added && index_of.size() > 256) {
            why = "the preview has more than 256 colours";
            return {};
        }
        if (added) picture.colors[at->second] = word;
        picture.indices.push_back(at->second);
    }
    return picture;
}

// Shows the converted files as the picture tests do and compares the screen with the preview.
std::string show_and_compare(Console& console, const Conversion& c, const Converted& converted,
                             const Picture& preview) {
    WorkRamArea area;
    std::vector<ConsoleData> data;
    for (size_t i = 0; i < converted.files.size(); i++) {
        data.push_back(load_converted(console, area, converted.written[i], converted.plain[i], c.packing));
        if (!data.back().error.empty()) return converted.files[i] + ": " + data.back().error;
    }
    if (c.map_mode) {
        TileScreen screen;
        screen.tiles = data[0];
        screen.map = data[1];
        screen.palette = data.back();
        screen.bits_per_pixel = c.bits_per_pixel;
        screen.map_width = preview.width / 8;
        screen.map_height = preview.height / 8;
        screen.screen_block_order = c.screen_blocks && screen.map_width % 32 == 0 && screen.map_height % 32 == 0;
        screen.tile_offset = c.offset;
        screen.palette_bank = c.bank;
        return compare_tile_screen(console, screen, preview);
    }
    BitmapScreen screen;
    screen.pixels = data[0];
    if (!c.true_color) screen.palette = data.back();
    screen.mode = c.true_color ? 3 : 4;
    screen.width = preview.width;
    screen.height = preview.height;
    return compare_bitmap_screen(console, screen, preview);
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
