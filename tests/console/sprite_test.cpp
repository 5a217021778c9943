// Sprites and fonts on the console: sheets converted with --frame shown as OBJ sprites in 1D
// mapping, and 1- and 2-bit fonts (--bpp) unpacked by the BIOS's SWI 0x10 into the tiles a
// background shows, both pixel for pixel against the source picture.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/bmp_writer.h"
#include "tests/console/console_machine.h"
#include "tests/console/console_screen.h"
#include "tests/console/console_support.h"

namespace {

namespace fs = std::filesystem;

#define GET_CONSOLE(name)                                    \
    std::string console_failure_;                            \
    Console* name##_ptr = shared_console(&console_failure_); \
    ASSERT_NE(name##_ptr, nullptr) << console_failure_;      \
    Console& name = *name##_ptr

// The picture as an 8-bit BMP with its first color_count colours.
bool write_picture(const fs::path& path, const Picture& picture, int color_count) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < color_count; i++) {
        const uint16_t c = picture.colors[static_cast<size_t>(i)];
        rgb.push_back(static_cast<uint8_t>((c & 31) << 3));
        rgb.push_back(static_cast<uint8_t>(((c >> 5) & 31) << 3));
        rgb.push_back(static_cast<uint8_t>(((c >> 10) & 31) << 3));
    }
    return write_bmp8(path, static_cast<uint32_t>(picture.width), static_cast<uint32_t>(picture.height),
                      picture.indices, rgb);
}

// A sheet whose every tile differs from the others and from its mirror images, in colours
// 1 to colors - 1, with some pixels of colour 0 (transparent) in each.
Picture sprite_sheet(int width, int height, int colors) {
    Picture sheet;
    sheet.width = width;
    sheet.height = height;
    for (int i = 0; i < colors; i++)
        sheet.colors[static_cast<size_t>(i)] = color_word(8 * (i % 32), 128 + 8 * (i / 32), 200 - 4 * i);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const int tile = y / 8 * (width / 8) + x / 8;
            const int n = (x % 8) * 3 + (y % 8) * 5 + tile * 11;
            sheet.indices.push_back(static_cast<uint8_t>(n % 7 == 0 ? 0 : 1 + (n + tile) % (colors - 1)));
        }
    return sheet;
}

struct Converted {
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;
    std::string why;  // empty when the conversion wrote both
};

Converted convert_sheet(const ScratchDir& dir, const Picture& sheet, int colors,
                        const std::vector<std::string>& options) {
    Converted out;
    if (!write_picture(dir.file("sheet.bmp"), sheet, colors)) {
        out.why = "cannot write the sheet";
        return out;
    }
    out.why = convert_to_files(dir.path, options, {"sheet.bmp"}, {"sheet.raw", "master.pal"});
    out.pixels = read_bytes(dir.file("sheet.raw"));
    out.palette = read_bytes(dir.file("master.pal"));
    return out;
}

std::string show_sprites(Console& console, const Converted& converted, int bits, int frame_width, int frame_height,
                         const Picture& sheet) {
    WorkRamArea area;
    SpriteScreen screen;
    screen.tiles = load_block(console, area, converted.pixels, Packing::none, 0);
    screen.palette = load_block(console, area, converted.palette, Packing::none, 0);
    screen.bits_per_pixel = bits;
    screen.frame_width = frame_width;
    screen.frame_height = frame_height;
    return compare_sprite_screen(console, screen, sheet);
}

// Each frame goes to one sprite of its shape, its first tile at the frame's place in the data:
// the picture comes out only when every frame's tiles follow each other row by row.
TEST(ConsoleSprites, FramesShowAsSpritesOfTheirShape) {
    GET_CONSOLE(console);
    const struct {
        const char* name;
        int width, height, colors;
        std::vector<std::string> options;
        int bits, frame_width, frame_height;
    } cases[] = {
        {"16 x 32 frames, 16 colours", 128, 128, 16, {"-c16", "--frame=16x32"}, 4, 16, 32},
        {"32 x 16 frames, 16 colours", 128, 64, 16, {"-c16", "--frame=32x16"}, 4, 32, 16},
        {"16 x 32 frames, 256 colours", 64, 64, 40, {"--frame=16x32"}, 8, 16, 32},
        {"64 x 32 frames, 16 colours, by --bpp", 128, 64, 12, {"--bpp=4", "--frame=64x32"}, 4, 64, 32},
        {"8 x 8 frames, 16 colours", 32, 16, 16, {"-c16", "--frame=8x8"}, 4, 8, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture sheet = sprite_sheet(c.width, c.height, c.colors);
        ScratchDir dir;
        const Converted converted = convert_sheet(dir, sheet, c.colors, c.options);
        if (!produced_files(converted.why)) continue;
        EXPECT_EQ(show_sprites(console, converted, c.bits, c.frame_width, c.frame_height, sheet), "");
    }
}

// The same sheet in plain tile order (-t8: tile rows across the whole sheet) is not what a
// 16 x 32 sprite reads: the checker must see the difference.
TEST(ConsoleSprites, TilesInSheetOrderDoNotShowAsFrames) {
    GET_CONSOLE(console);
    const Picture sheet = sprite_sheet(64, 64, 16);
    ScratchDir dir;
    const Converted converted = convert_sheet(dir, sheet, 16, {"-c16", "-t8"});
    ASSERT_TRUE(produced_files(converted.why));
    EXPECT_NE(show_sprites(console, converted, 4, 16, 32, sheet), "");
}

// Glyphs 0-9 and A-F of an 8 x 8 font, a row a byte with the leftmost pixel in the top bit,
// as fonts are drawn.
constexpr uint8_t GLYPHS[16][8] = {
    {0x3C, 0x66, 0x6E, 0x76, 0x66, 0x66, 0x3C, 0x00}, {0x18, 0x38, 0x18, 0x18, 0x18, 0x18, 0x7E, 0x00},
    {0x3C, 0x66, 0x06, 0x0C, 0x30, 0x60, 0x7E, 0x00}, {0x3C, 0x66, 0x06, 0x1C, 0x06, 0x66, 0x3C, 0x00},
    {0x0C, 0x1C, 0x3C, 0x6C, 0x7E, 0x0C, 0x0C, 0x00}, {0x7E, 0x60, 0x7C, 0x06, 0x06, 0x66, 0x3C, 0x00},
    {0x3C, 0x60, 0x7C, 0x66, 0x66, 0x66, 0x3C, 0x00}, {0x7E, 0x06, 0x0C, 0x18, 0x30, 0x30, 0x30, 0x00},
    {0x3C, 0x66, 0x66, 0x3C, 0x66, 0x66, 0x3C, 0x00}, {0x3C, 0x66, 0x66, 0x3E, 0x06, 0x0C, 0x38, 0x00},
    {0x18, 0x3C, 0x66, 0x66, 0x7E, 0x66, 0x66, 0x00}, {0x7C, 0x66, 0x66, 0x7C, 0x66, 0x66, 0x7C, 0x00},
    {0x3C, 0x66, 0x60, 0x60, 0x60, 0x66, 0x3C, 0x00}, {0x78, 0x6C, 0x66, 0x66, 0x66, 0x6C, 0x78, 0x00},
    {0x7E, 0x60, 0x60, 0x7C, 0x60, 0x60, 0x7E, 0x00}, {0x7E, 0x60, 0x60, 0x7C, 0x60, 0x60, 0x60, 0x00},
};

// The 16 glyphs, 8 across and 2 down. With shades, each glyph's ink takes colour 1, 2 or 3 by
// its row and the pixel just right of the ink (a shadow) colour 1: four colours in all.
Picture font_picture(bool shades) {
    Picture font;
    font.width = 64;
    font.height = 16;
    font.colors[0] = color_word(0, 0, 64);
    font.colors[1] = color_word(255, 255, 255);
    font.colors[2] = color_word(255, 200, 0);
    font.colors[3] = color_word(120, 60, 200);
    font.indices.assign(64 * 16, 0);
    for (int g = 0; g < 16; g++)
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                const bool ink = (GLYPHS[g][y] >> (7 - x)) & 1;
                const bool shadow = x > 0 && ((GLYPHS[g][y] >> (8 - x)) & 1) && !ink;
                uint8_t index = ink ? 1 : 0;
                if (shades) index = ink ? static_cast<uint8_t>(1 + (y + g) % 3) : shadow ? 1 : 0;
                font.indices[static_cast<size_t>((g / 8 * 8 + y) * 64 + g % 8 * 8 + x)] = index;
            }
    return font;
}

// Every position of the font's grid shows its own tile.
std::vector<uint8_t> identity_map(int width, int height) {
    std::vector<uint16_t> entries;
    for (int i = 0; i < width * height; i++) entries.push_back(static_cast<uint16_t>(i));
    return bytes_of(entries);
}

// The font's tiles unpacked by SWI 0x10 into work RAM at the depth a background shows, and
// shown through a map of their own.
std::string unpack_and_show(Console& console, const std::vector<uint8_t>& packed, const std::vector<uint8_t>& palette,
                            int source_bits, int shown_bits, const Picture& font) {
    WorkRamArea area;
    const uint32_t source = place(console, area, packed);
    const uint32_t unpacked_size =
        static_cast<uint32_t>(packed.size()) * static_cast<uint32_t>(shown_bits / source_bits);
    const uint32_t target = reserve(area, unpacked_size);
    if (source == 0 || target == 0) return "no room in work RAM";
    std::string why;
    const std::vector<uint32_t> results =
        run_commands(console,
                     {fill16_command(target, 0xA55A, unpacked_size / 2),
                      bit_unpack_command(source, target, static_cast<uint32_t>(packed.size()),
                                         static_cast<uint32_t>(source_bits), static_cast<uint32_t>(shown_bits), 0)},
                     &why);
    if (results.empty()) return why;
    if (results[1] != packed.size()) return "the console did not unpack the tiles";
    TileScreen screen;
    screen.tiles.address = target;
    screen.tiles.size = unpacked_size;
    screen.map = load_block(console, area, identity_map(font.width / 8, font.height / 8), Packing::none, 0);
    screen.palette = load_block(console, area, palette, Packing::none, 0);
    screen.bits_per_pixel = shown_bits;
    screen.map_width = font.width / 8;
    screen.map_height = font.height / 8;
    return compare_tile_screen(console, screen, font);
}

// The bits of each byte in the other order: the leftmost pixel in the top bit.
std::vector<uint8_t> top_bit_first(std::vector<uint8_t> bytes, int bits) {
    for (uint8_t& byte : bytes) {
        uint8_t turned = 0;
        for (int at = 0; at < 8; at += bits)
            turned = static_cast<uint8_t>(turned | (((byte >> at) & ((1 << bits) - 1)) << (8 - bits - at)));
        byte = turned;
    }
    return bytes;
}

TEST(ConsoleFonts, BitUnpackTurnsSmallPixelsIntoTheTilesShown) {
    GET_CONSOLE(console);
    const struct {
        const char* name;
        const char* bpp;
        bool shades;
        int source_bits, shown_bits;
    } cases[] = {
        {"1-bit font into 16-colour tiles", "--bpp=1", false, 1, 4},
        {"1-bit font into 256-colour tiles", "--bpp=1", false, 1, 8},
        {"2-bit font into 16-colour tiles", "--bpp=2", true, 2, 4},
        {"2-bit font into 256-colour tiles", "--bpp=2", true, 2, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture font = font_picture(c.shades);
        ScratchDir dir;
        ASSERT_TRUE(write_picture(dir.file("font.bmp"), font, c.shades ? 4 : 2));
        const std::string why = convert_to_files(dir.path, {c.bpp, "-t8"}, {"font.bmp"}, {"font.raw", "master.pal"});
        if (!produced_files(why)) continue;
        const std::vector<uint8_t> packed = read_bytes(dir.file("font.raw"));
        const std::vector<uint8_t> palette = read_bytes(dir.file("master.pal"));
        EXPECT_EQ(packed.size(), 16u * 8 * static_cast<size_t>(c.source_bits));
        EXPECT_EQ(palette.size(), c.shades ? 8u : 4u);
        EXPECT_EQ(unpack_and_show(console, packed, palette, c.source_bits, c.shown_bits, font), "");
        // The BIOS reads the lowest bits first: the same pixels the other way round in each byte
        // come out mirrored, which the screen shows.
        EXPECT_NE(
            unpack_and_show(console, top_bit_first(packed, c.source_bits), palette, c.source_bits, c.shown_bits, font),
            "");
    }
}

}  // namespace
