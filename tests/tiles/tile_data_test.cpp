/*
 * Builds small strip images whose tiles differ in their first pixel, second pixel and remainder,
 * then checks what the three tile encoders write for them. Each encoder gets a list of kept tile
 * numbers and must follow the order of that list, not of the image. The expected bytes and words
 * are spelled out, so a wrong order, nibble or table lookup shows as a different number.
 */
#include "tiles/tile_data.h"

#include <gtest/gtest.h>

#include <vector>

#include "image/image.h"
#include "palette/palette.h"
#include "tile_test_support.h"

namespace {

using tile_test::strip_image;
using tile_test::Tile;

Tile filled(uint8_t first, uint8_t second, uint8_t rest, uint32_t s = 8) {
    Tile t(size_t{s} * s, rest);
    t[0] = first;
    // A one-pixel tile has no second element, so the write is skipped there.
    if (t.size() > 1) t[1] = second;
    return t;
}

TEST(TileData, EightBitTilesInKeptOrder) {
    const ImageRecord image = strip_image({filled(1, 2, 3), filled(4, 5, 6), filled(7, 8, 9)}, 8);
    const std::vector<uint32_t> kept{2, 0};
    const std::vector<uint8_t> data = encode_tiles_256(image, kept, 8);
    ASSERT_EQ(data.size(), 128u);
    EXPECT_EQ(data[0], 7);
    EXPECT_EQ(data[1], 8);
    EXPECT_EQ(data[63], 9);
    EXPECT_EQ(data[64], 1);
    EXPECT_EQ(data[127], 3);
}

TEST(TileData, FourBitPacking) {
    struct Case {
        const char* name;
        std::vector<Tile> tiles;
        uint32_t size;
        std::vector<uint32_t> kept;
        std::vector<uint8_t> expected_start;
        size_t expected_size;
    };
    const Case cases[] = {
        {"left pixel in the low nibble", {filled(1, 2, 0)}, 8, {0}, {0x21, 0x00}, 32},
        {"only the low four bits", {filled(0x13, 0xF4, 0x25)}, 8, {0}, {0x43, 0x55}, 32},
        {"tiles follow one another", {filled(1, 2, 0), filled(3, 4, 5)}, 8, {1, 0}, {0x43, 0x55}, 64},
        // One-pixel tiles pair up across tiles; an odd last pixel is dropped.
        {"one-pixel tiles pack as a stream", {{1}, {2}, {3}, {4}, {5}}, 1, {0, 1, 2, 3, 4}, {0x21, 0x43}, 2},
        {"nothing kept", {filled(1, 2, 3)}, 8, {}, {}, 0},
    };
    for (const Case& c : cases) {
        const ImageRecord image = strip_image(c.tiles, c.size);
        const std::vector<uint8_t> data = encode_tiles_16(image, c.kept, c.size);
        // The size is asserted first, since std::equal reads as many bytes of data as
        // expected_start holds and would run past a shorter result.
        ASSERT_EQ(data.size(), c.expected_size) << c.name;
        EXPECT_TRUE(std::equal(c.expected_start.begin(), c.expected_start.end(), data.begin())) << c.name;
    }
    const ImageRecord image = strip_image({filled(1, 2, 3), filled(4, 5, 6)}, 8);
    EXPECT_EQ(encode_tiles_16(image, std::vector<uint32_t>{1}, 8).back(), 0x66);
}

TEST(TileData, TrueColorGoesThroughTheRemapTable) {
    PaletteRecord palette;
    for (int i = 0; i < 256; ++i) {
        // The remap reverses the indices so that skipping it would show: pixel 200 becomes 55 and
        // gives 0x1037, where a direct lookup would give 0x10C8.
        palette.remap[i] = static_cast<uint16_t>(255 - i);
        palette.colors[i] = static_cast<uint16_t>(0x1000 + i);
    }
    const ImageRecord image = strip_image({filled(0, 1, 2, 2), filled(200, 255, 7, 2)}, 2);
    const std::vector<uint16_t> data = encode_tiles_truecolor(image, palette, std::vector<uint32_t>{1, 0}, 2);
    EXPECT_EQ(data, (std::vector<uint16_t>{0x1000 + 55, 0x1000, 0x1000 + 248, 0x1000 + 248, 0x1000 + 255, 0x1000 + 254,
                                           0x1000 + 253, 0x1000 + 253}));
}

}  // namespace
