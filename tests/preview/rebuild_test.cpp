// Pictures rebuilt from console data made by hand, as another program would leave it: every
// pixel's index (or colour) and the palette checked, and data that does not make a picture
// refused with what is wrong.
#include "preview/rebuild.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using namespace tessoir;

namespace {

using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint16_t>;

// A distinct colour word for every palette entry.
Words test_palette(size_t count) {
    Words words(count);
    for (size_t i = 0; i < count; ++i) words[i] = static_cast<uint16_t>((i * 0x0843 + 0x1234) & 0x7FFF);
    return words;
}

void expect_indices(const RebuiltPicture& built, uint32_t width, uint32_t height, uint32_t depth,
                    const std::vector<int>& expected) {
    ASSERT_EQ(built.error, "");
    ASSERT_FALSE(built.true_color);
    EXPECT_EQ(built.indexed.width, width);
    EXPECT_EQ(built.indexed.height, height);
    EXPECT_EQ(built.indexed.bit_depth, depth);
    EXPECT_EQ(std::vector<int>(built.indexed.indices.begin(), built.indexed.indices.end()), expected);
}

ConsoleData map_data(std::span<const uint8_t> tiles, PixelFormat format, uint32_t tile_size, const MapView& map,
                     std::span<const uint16_t> palette, uint32_t bank = 0) {
    ConsoleData data{{tiles, format, tile_size}};
    data.map = map;
    data.palette = {palette, bank};
    return data;
}

TEST(Rebuild, SixteenColourMapWithFlipsAndBanks) {
    const Words palette = test_palette(256);
    // Two 2 x 2 tiles, left pixel in the low nibble: 0 1 / 2 15 and 3 0 / 0 4.
    const Bytes tiles = {0x10, 0xF2, 0x03, 0x40};
    // Bank 2 plain, bank 15 mirrored left-right, bank 0 mirrored both ways.
    const Words entries = {0x2000, 0xF401, 0x0C00};
    const RebuiltPicture built = rebuild_picture(map_data(tiles, PixelFormat::INDEX_4, 2, {entries, 3, 1}, palette));
    expect_indices(built, 6, 2, 8,
                   {0, 33, 0, 243, 15, 2,  //
                    34, 47, 244, 0, 1, 0});
    // The palette is palette memory: all of it, as the screen widens it.
    ASSERT_EQ(built.indexed.palette.size(), 256u);
    for (size_t i = 0; i < 256; ++i) EXPECT_EQ(built.indexed.palette[i], expand_color(palette[i])) << i;

    // Bank 0 only: the tiles' own 4 bits, and 16 colours of a longer palette.
    const Words bank_zero = {0x0000, 0x0401};
    const RebuiltPicture four = rebuild_picture(map_data(tiles, PixelFormat::INDEX_4, 2, {bank_zero, 2, 1}, palette));
    expect_indices(four, 4, 2, 4, {0, 1, 0, 3, 2, 15, 4, 0});
    EXPECT_EQ(four.indexed.palette.size(), 16u);
}

// A 16-colour palette loaded into bank 3: entries 48-63 (and the backdrop) hold it; colour 0 of
// a bank is the backdrop, index 0.
TEST(Rebuild, PaletteLoadedIntoABank) {
    const Words sixteen = test_palette(16);
    const Bytes tiles = {0x10, 0x00};  // 0 1 / 0 0
    const Words entries = {0x3000};
    const RebuiltPicture built = rebuild_picture(map_data(tiles, PixelFormat::INDEX_4, 2, {entries, 1, 1}, sixteen, 3));
    expect_indices(built, 2, 2, 8, {0, 49, 0, 0});
    ASSERT_EQ(built.indexed.palette.size(), 64u);
    EXPECT_EQ(built.indexed.palette[0], expand_color(sixteen[0]));
    EXPECT_EQ(built.indexed.palette[20], RgbColor{});
    EXPECT_EQ(built.indexed.palette[49], expand_color(sixteen[1]));

    // Bank 5 is not loaded: its colour 1 has nothing to show.
    const Words other = {0x5000};
    const RebuiltPicture missing = rebuild_picture(map_data(tiles, PixelFormat::INDEX_4, 2, {other, 1, 1}, sixteen, 3));
    EXPECT_EQ(missing.error,
              "pixel (1, 0) needs palette entry 81 (colour 1 of bank 5), but the palette's 16 colours fill entries "
              "48-63 (and entry 0)");
}

// One- and two-bit pixels: the left pixel in the lowest bits, like the 4-bit ones.
TEST(Rebuild, OneAndTwoBitPixels) {
    const Words palette = test_palette(32);
    const Bytes one = {0xE9};
    ConsoleData bits{{one, PixelFormat::INDEX_1, 1}};
    bits.tiles_across = 8;
    bits.palette = {palette};
    const RebuiltPicture ones = rebuild_picture(bits);
    expect_indices(ones, 8, 1, 1, {1, 0, 0, 1, 0, 1, 1, 1});
    EXPECT_EQ(ones.indexed.palette.size(), 2u);
    const Bytes two = {0xE4, 0x1B};
    ConsoleData pairs{{two, PixelFormat::INDEX_2, 1}};
    pairs.tiles_across = 4;
    pairs.palette = {palette};
    const RebuiltPicture twos = rebuild_picture(pairs);
    expect_indices(twos, 4, 2, 2, {0, 1, 2, 3, 3, 2, 1, 0});
    EXPECT_EQ(twos.indexed.palette.size(), 4u);
    // In a map their entries choose banks, as for 16 colours: a 2 x 2 tile of 0 1 / 2 3.
    const Words entries = {0x1000};
    expect_indices(
        rebuild_picture(map_data(std::span(two).first(1), PixelFormat::INDEX_2, 2, {entries, 1, 1}, palette)), 2, 2, 8,
        {0, 17, 18, 19});
}

TEST(Rebuild, RotateScaleMapWithOffset) {
    const Words palette = test_palette(256);
    Bytes tiles(2 * 4);
    for (size_t i = 0; i < tiles.size(); ++i) tiles[i] = static_cast<uint8_t>(100 + i);
    // Only the low byte counts: no flips, no banks; loaded at tile 7.
    const Words entries = {0x0C08, 0xF007};
    MapView map{entries, 2, 1};
    map.rotate_scale = true;
    map.tile_offset = 7;
    expect_indices(rebuild_picture(map_data(tiles, PixelFormat::INDEX_8, 2, map, palette)), 4, 2, 8,
                   {104, 105, 100, 101, 106, 107, 102, 103});
}

TEST(Rebuild, TrueColourTilesGiveRgb) {
    // One 2 x 2 tile, red green / blue white, shown mirrored both ways.
    const Bytes words = {0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C, 0xFF, 0x7F};
    const Words entries = {0x0C00};
    ConsoleData data{{words, PixelFormat::COLOR_15, 2}};
    data.map = MapView{entries, 1, 1};
    const RebuiltPicture built = rebuild_picture(data);
    ASSERT_EQ(built.error, "");
    ASSERT_TRUE(built.true_color);
    ASSERT_EQ(built.rgb.width, 2u);
    EXPECT_EQ(pixel_at(built.rgb, 0, 0), (RgbColor{255, 255, 255}));
    EXPECT_EQ(pixel_at(built.rgb, 1, 0), (RgbColor{0, 0, 255}));
    EXPECT_EQ(pixel_at(built.rgb, 0, 1), (RgbColor{0, 255, 0}));
    EXPECT_EQ(pixel_at(built.rgb, 1, 1), (RgbColor{255, 0, 0}));
}

// The layouts the converter writes, undone by the one function the preview uses too.
TEST(Rebuild, MapLayoutsAreUndone) {
    const Words palette = test_palette(256);
    Bytes tiles(256);
    for (size_t i = 0; i < tiles.size(); ++i) tiles[i] = static_cast<uint8_t>(i);
    // 64 x 32 one-pixel tiles in screen blocks, written column by column first.
    const uint32_t across = 64, down = 32;
    std::vector<int> picture(across * down);
    Words transposed(across * down), written(across * down);
    for (uint32_t y = 0; y < down; ++y)
        for (uint32_t x = 0; x < across; ++x) {
            picture[y * across + x] = static_cast<int>((x * 5 + y) % 256);
            transposed[x * down + y] = static_cast<uint16_t>(picture[y * across + x]);
        }
    size_t i = 0;
    for (uint32_t block_x = 0; block_x < 2; ++block_x)
        for (uint32_t r = 0; r < 32; ++r)
            for (uint32_t c = 0; c < 32; ++c) written[i++] = transposed[r * across + 32 * block_x + c];
    MapView map{written, across, down};
    map.column_order = true;
    map.screen_blocks = true;
    expect_indices(rebuild_picture(map_data(tiles, PixelFormat::INDEX_8, 1, map, palette)), across, down, 8, picture);

    // Metatiles of 2 x 2 tiles.
    const Words sequence = {0, 1, 4, 5, 2, 3, 6, 7};
    MapView meta{sequence, 4, 2};
    meta.metatile_size = 2;
    expect_indices(rebuild_picture(map_data(tiles, PixelFormat::INDEX_8, 1, meta, palette)), 4, 2, 8,
                   {0, 1, 2, 3, 4, 5, 6, 7});
}

TEST(Rebuild, TilesWithoutAMap) {
    const Words palette = test_palette(256);
    Bytes pixels(24);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i);
    // 2 x 2 tiles, three across, written column by column.
    ConsoleData data{{pixels, PixelFormat::INDEX_8, 2}};
    data.tiles_across = 3;
    data.tiles_as_columns = true;
    data.palette = {palette};
    expect_indices(rebuild_picture(data), 6, 4, 8, {0, 1, 8,  9,  16, 17,  //
                                                    2, 3, 10, 11, 18, 19,  //
                                                    4, 5, 12, 13, 20, 21,  //
                                                    6, 7, 14, 15, 22, 23});
    // A plain bitmap of 16 colours whose odd last pixel was not written: it is colour 0.
    const Bytes nibbles = {0x21, 0x43, 0x65, 0x87};
    ConsoleData bitmap{{nibbles, PixelFormat::INDEX_4, 1}};
    bitmap.tiles_across = 3;
    bitmap.palette = {palette};
    expect_indices(rebuild_picture(bitmap), 3, 3, 4, {1, 2, 3, 4, 5, 6, 7, 8, 0});
    // Without a map the tiles take the bank the palette is loaded into.
    bitmap.palette.bank = 2;
    bitmap.tiles_across = 4;
    expect_indices(rebuild_picture(bitmap), 4, 2, 8, {33, 34, 35, 36, 37, 38, 39, 40});
    const Bytes with_zero = {0x20, 0x00};
    bitmap.tiles = {with_zero, PixelFormat::INDEX_4, 1};
    expect_indices(rebuild_picture(bitmap), 4, 1, 8, {0, 34, 0, 0});
}

TEST(Rebuild, DataThatMakesNoPictureIsAnError) {
    const Words palette = test_palette(16);
    const Bytes tiles(4 * 64);  // four 8 x 8 tiles
    const Words past = {0x0000, 0x0003, 0x0404};
    const Words below = {0x0002};
    MapView offset{below, 1, 1};
    offset.tile_offset = 3;
    MapView shifted{past, 3, 1};
    shifted.tile_offset = 1;
    const Bytes big(16);
    ConsoleData no_width{{tiles, PixelFormat::INDEX_8, 8}};
    ConsoleData ragged = no_width;
    ragged.tiles_across = 3;
    ConsoleData partial{{std::span(tiles).first(65), PixelFormat::INDEX_8, 8}};
    partial.tiles_across = 1;
    ConsoleData tall{{big, PixelFormat::INDEX_8, 1}};
    tall.tiles_across = 1;
    tall.palette = {palette};
    Bytes many(20000);
    ConsoleData wide{{many, PixelFormat::INDEX_8, 1}};
    wide.tiles_across = 20000;
    const Words four = {0, 0, 0, 0};
    using enum DataPart;
    const std::tuple<ConsoleData, std::string, DataPart> cases[] = {
        {map_data(tiles, PixelFormat::INDEX_8, 8, {past, 3, 1}, palette),
         "the map entry for tile (2, 0), 0x0404, shows tile 4, but the tile data holds 4 tiles", MAP},
        {map_data(tiles, PixelFormat::INDEX_8, 8, shifted, palette),
         "the map entry for tile (0, 0), 0x0000, shows tile index 0, below the tile offset 1", MAP},
        {map_data(tiles, PixelFormat::INDEX_8, 8, offset, palette),
         "the map entry for tile (0, 0), 0x0002, shows tile index 2, below the tile offset 3", MAP},
        {map_data(tiles, PixelFormat::INDEX_8, 8, {four, 3, 1}, palette), "map holds 4 entries, not 3 x 1", MAP},
        {map_data(std::span(tiles).first(65), PixelFormat::INDEX_8, 8, {four, 2, 2}, palette),
         "tile data of 65 bytes is not a whole number of 64-byte tiles", TILES},
        {no_width, "without a map the picture's width in tiles is needed", TILES},
        {ragged, "4 tiles do not make whole rows of 3 tiles", TILES},
        {partial, "tile data of 65 bytes is not a whole number of 8 x 8-pixel tiles at 8 bits", TILES},
        {wide, "the data makes a picture of 20000 x 1 pixels, larger than 16384 x 16384", TILES},
        {tall, "pixel (0, 0) needs palette entry 0, but no palette was given", PALETTE},
    };
    // The last case's palette is dropped: indexed data needs one.
    for (const auto& [data, error, part] : cases) {
        ConsoleData copy = data;
        if (error.find("no palette") != std::string::npos) copy.palette = {};
        const RebuiltPicture built = rebuild_picture(copy);
        EXPECT_EQ(built.error, error);
        EXPECT_EQ(built.fault, part) << error;
        EXPECT_TRUE(built.indexed.indices.empty());
    }
    // A palette one colour short of what the pixels use.
    const Bytes pixels = {0, 1, 2, 3};
    ConsoleData short_palette{{pixels, PixelFormat::INDEX_8, 1}};
    short_palette.tiles_across = 2;
    const Words three = test_palette(3);
    short_palette.palette = {three};
    EXPECT_EQ(rebuild_picture(short_palette).error,
              "pixel (1, 1) needs palette entry 3, but the palette's 3 colours fill entries 0-2");
}

}  // namespace
