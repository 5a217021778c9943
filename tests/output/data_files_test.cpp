// The content of the data files: pixels by the colour mode, the kept tiles in the order of
// their indices, and the map, as raw data (and the kind of array in the text syntaxes).
#include "output/data_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace tessoir;

namespace {

using Bytes = std::vector<uint8_t>;

// Tiles of size x size in one row, each filled with `rest` after its first two pixels.
struct Fill {
    uint8_t first, second, rest;
};

TiledImage tile_row(const std::vector<Fill>& fills, uint32_t size) {
    TiledImage image;
    const auto n = static_cast<uint32_t>(fills.size());
    image.width = size * n;
    image.height = size;
    image.tile_size = size;
    image.grid = {n, 1, n};
    image.order = {size, 0, false};
    for (const Fill& f : fills) {
        Bytes tile(size_t{size} * size, f.rest);
        tile[0] = f.first;
        if (tile.size() > 1) tile[1] = f.second;
        image.pixels.insert(image.pixels.end(), tile.begin(), tile.end());
    }
    init_palette(image.palette);
    return image;
}

MapResult kept(std::vector<uint32_t> positions) {
    MapResult map;
    map.kept = std::move(positions);
    return map;
}

std::string file_in(Syntax syntax, const std::function<std::string(ArrayWriter&)>& make) {
    ArrayWriter writer{WriterOptions{syntax}, {}, [](const Message&) {}};
    return make(writer);
}

Bytes raw(const std::function<std::string(ArrayWriter&)>& make) {
    const std::string content = file_in(Syntax::RAW, make);
    return Bytes(content.begin(), content.end());
}

TEST(TilesFile, EightBitTilesInKeptOrder) {
    const TiledImage image = tile_row({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 8);
    const Bytes data = raw([&](ArrayWriter& w) {
        return tiles_file(w, "t", image, kept({2, 0}), ColorMode::COLORS_256, false);
    });
    ASSERT_EQ(data.size(), 128u);
    EXPECT_EQ(data[0], 7);
    EXPECT_EQ(data[1], 8);
    EXPECT_EQ(data[63], 9);
    EXPECT_EQ(data[64], 1);
    EXPECT_EQ(data[127], 3);
}

TEST(TilesFile, FourBitPacking) {
    struct Case {
        const char* name;
        std::vector<Fill> tiles;
        uint32_t size;
        std::vector<uint32_t> kept;
        Bytes expected_start;
        size_t expected_size;
    };
    const Case cases[] = {
        {"left pixel in the low nibble", {{1, 2, 0}}, 8, {0}, {0x21, 0x00}, 32},
        {"only the low four bits", {{0x13, 0xF4, 0x25}}, 8, {0}, {0x43, 0x55}, 32},
        {"tiles follow one another", {{1, 2, 0}, {3, 4, 5}}, 8, {1, 0}, {0x43, 0x55}, 64},
        // One-pixel tiles pair up across tiles; an odd last pixel is dropped.
        {"one-pixel tiles pack as a stream",
         {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}},
         1,
         {0, 1, 2, 3, 4},
         {0x21, 0x43},
         2},
        {"nothing kept", {{1, 2, 3}}, 8, {}, {}, 0},
    };
    for (const Case& c : cases) {
        const TiledImage image = tile_row(c.tiles, c.size);
        const Bytes data =
            raw([&](ArrayWriter& w) { return tiles_file(w, "t", image, kept(c.kept), ColorMode::COLORS_16, false); });
        ASSERT_EQ(data.size(), c.expected_size) << c.name;
        EXPECT_TRUE(std::equal(c.expected_start.begin(), c.expected_start.end(), data.begin())) << c.name;
    }
}

// 1 and 2 bits: eight or four pixels a byte, the earliest in the lowest bits (SWI 0x10's
// order), only the low bits of each index, a last byte filled in part with zeros.
TEST(TilesFile, OneAndTwoBitPacking) {
    struct Case {
        const char* name;
        ColorMode mode;
        std::vector<Fill> tiles;
        uint32_t size;
        std::vector<uint32_t> kept;
        Bytes expected_start;
        size_t expected_size;
    };
    const Case cases[] = {
        {"1 bit: left pixel in the lowest bit",
         ColorMode::COLORS_2,
         {{1, 0, 0}, {0, 1, 1}},
         8,
         {0, 1},
         {0x01, 0x00},
         16},
        {"1 bit: only the low bit", ColorMode::COLORS_2, {{3, 2, 1}}, 8, {0}, {0xFD, 0xFF}, 8},
        {"2 bits", ColorMode::COLORS_4, {{1, 2, 3}}, 8, {0}, {0xF9, 0xFF}, 16},
        {"2 bits: only the low two bits", ColorMode::COLORS_4, {{5, 6, 0}}, 8, {0}, {0x09, 0x00}, 16},
        // Five one-pixel tiles: the stream's last byte holds what is left.
        {"1 bit, a stream of single pixels",
         ColorMode::COLORS_2,
         {{1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}},
         1,
         {0, 1, 2, 3, 4},
         {0x1D},
         1},
        {"2 bits, a stream of single pixels",
         ColorMode::COLORS_4,
         {{3, 0, 0}, {2, 0, 0}, {1, 0, 0}, {3, 0, 0}, {2, 0, 0}},
         1,
         {0, 1, 2, 3, 4},
         {0xDB, 0x02},
         2},
    };
    for (const Case& c : cases) {
        const TiledImage image = tile_row(c.tiles, c.size);
        const Bytes data = raw([&](ArrayWriter& w) { return tiles_file(w, "t", image, kept(c.kept), c.mode, false); });
        ASSERT_EQ(data.size(), c.expected_size) << c.name;
        EXPECT_TRUE(std::equal(c.expected_start.begin(), c.expected_start.end(), data.begin())) << c.name;
    }
}

// With a tile count the block holds that many tiles: blank ones added, the last ones left out.
TEST(TilesFile, TileCountPadsWithBlankTilesOrCutsTheEnd) {
    const TiledImage image = tile_row({{1, 1, 1}, {2, 2, 2}, {0, 0, 0}}, 8);
    auto tiles_with = [&](uint32_t count) {
        return raw([&](ArrayWriter& w) {
            return tiles_file(w, "t", image, kept({0, 1}), ColorMode::COLORS_256, false, count);
        });
    };
    Bytes four(64, 1);
    four.insert(four.end(), 64, 2);
    four.insert(four.end(), 128, 0);
    EXPECT_EQ(tiles_with(4), four);
    EXPECT_EQ(tiles_with(1), Bytes(64, 1));
    const Bytes bitmap =
        raw([&](ArrayWriter& w) { return bitmap_file(w, "b", image, ColorMode::COLORS_16, false, 2); });
    Bytes two(32, 0x11);
    two.insert(two.end(), 32, 0x22);
    EXPECT_EQ(bitmap, two);
    // Colour words take the blank colour.
    TiledImage words = tile_row({{0, 0, 0}}, 1);
    words.pixels.clear();
    words.color_words = true;
    words.words = {0x0123};
    words.blank_color = 0x7C00;
    EXPECT_EQ(raw([&](ArrayWriter& w) { return bitmap_file(w, "b", words, ColorMode::TRUE_COLOR, false, 3); }),
              (Bytes{0x23, 0x01, 0x00, 0x7C, 0x00, 0x7C}));
}

TEST(TilesFile, TrueColorGoesThroughTheRemapTable) {
    TiledImage image = tile_row({{0, 1, 2}, {200, 255, 7}}, 2);
    for (int i = 0; i < 256; ++i) {
        image.palette.remap[i] = static_cast<uint16_t>(255 - i);
        image.palette.colors[i] = static_cast<uint16_t>(0x1000 + i);
    }
    const Bytes data = raw([&](ArrayWriter& w) {
        return tiles_file(w, "t", image, kept({1, 0}), ColorMode::TRUE_COLOR, false);
    });
    const std::vector<uint16_t> words = {0x1000 + 55,  0x1000,       0x1000 + 248, 0x1000 + 248,
                                         0x1000 + 255, 0x1000 + 254, 0x1000 + 253, 0x1000 + 253};
    ASSERT_EQ(data.size(), 2 * words.size());
    for (size_t i = 0; i < words.size(); ++i) EXPECT_EQ(data[2 * i] | data[2 * i + 1] << 8, words[i]) << i;
}

// Colour words go out as words in every mode, even when no tile is kept.
TEST(TilesFile, ColorWordsAreWrittenAsTheyAre) {
    TiledImage image = tile_row({{0, 0, 0}, {0, 0, 0}}, 2);
    image.pixels.clear();
    image.color_words = true;
    image.words = {0x7FFF, 1, 2, 3, 4, 5, 6, 0x0102};
    const Bytes data =
        raw([&](ArrayWriter& w) { return tiles_file(w, "t", image, kept({1}), ColorMode::COLORS_16, false); });
    EXPECT_EQ(data, (Bytes{4, 0, 5, 0, 6, 0, 2, 1}));
    const std::string none = file_in(
        Syntax::C, [&](ArrayWriter& w) { return tiles_file(w, "t", image, kept({}), ColorMode::COLORS_16, false); });
    EXPECT_NE(none.find("unsigned short"), std::string::npos) << none;
}

TEST(BitmapFile, EveryPixelInTheTiledOrder) {
    TiledImage image = tile_row({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 1);
    EXPECT_EQ(raw([&](ArrayWriter& w) { return bitmap_file(w, "b", image, ColorMode::COLORS_256, false); }),
              (Bytes{1, 4, 7}));
    // An odd last pixel is not written in 16 colours.
    EXPECT_EQ(raw([&](ArrayWriter& w) { return bitmap_file(w, "b", image, ColorMode::COLORS_16, false); }),
              (Bytes{0x41}));
}

TEST(MapFile, EntriesOfTheMapsGrid) {
    MapResult map;
    map.grid = {2, 1, 2};
    map.map = {0x1234, 0x0456};
    EXPECT_EQ(raw([&](ArrayWriter& w) { return map_file(w, "m", map, false, false); }),
              (Bytes{0x34, 0x12, 0x56, 0x04}));
    EXPECT_EQ(raw([&](ArrayWriter& w) { return map_file(w, "m", map, true, false); }), (Bytes{0x34, 0x56}));
    const std::string c = file_in(Syntax::C, [&](ArrayWriter& w) { return map_file(w, "m", map, false, false); });
    EXPECT_EQ(c.rfind("/*\n * 2x1 map data\n */\n", 0), 0u) << c;
}

}  // namespace
