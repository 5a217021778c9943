// Pictures kept as 15-bit colour words (true-colour output of any number of colours): slicing
// and the removal of repeated and mirrored tiles work on whole words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tiles/indexed_image.h"
#include "tiles/slicing.h"
#include "tiles/tile_map.h"

using namespace tessoir;

namespace {

using Words = std::vector<uint16_t>;

IndexedImage word_image(uint32_t width, uint32_t height, Words words) {
    IndexedImage image;
    image.width = width;
    image.height = height;
    image.color_words = true;
    image.words = std::move(words);
    init_palette(image.palette);
    return image;
}

// Every pixel of a picture its own word, above 255, so that both bytes of a word matter.
uint16_t word_at(uint32_t x, uint32_t y) { return static_cast<uint16_t>(0x1000 + 0x100 * y + x); }

TEST(ColorWordSlicing, TilesComeOutUprightInRowOrColumnOrder) {
    constexpr uint32_t W = 16, H = 16, S = 8;
    for (const bool columns : {false, true}) {
        SCOPED_TRACE(columns ? "tiles as columns" : "tiles in rows");
        Words upright;
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x) upright.push_back(word_at(x, y));
        const TiledImage image =
            slice_image(word_image(W, H, upright), {S, 0, false, columns}, [](const Message&) {});
        EXPECT_EQ(image.grid.tile_count, 4u);

        Words expected;
        for (uint32_t t = 0; t < 4; ++t) {
            const uint32_t tx = columns ? t / 2 : t % 2, ty = columns ? t % 2 : t / 2;
            for (uint32_t r = 0; r < S; ++r)
                for (uint32_t c = 0; c < S; ++c) expected.push_back(word_at(tx * S + c, ty * S + r));
        }
        EXPECT_EQ(image.words, expected);
        EXPECT_TRUE(image.color_words);
        EXPECT_TRUE(image.pixels.empty());
    }
}

Words mirrored(const Words& tile, uint32_t s, bool left_right, bool top_bottom) {
    Words out(tile.size());
    for (uint32_t r = 0; r < s; ++r)
        for (uint32_t c = 0; c < s; ++c)
            out[r * s + c] = tile[(top_bottom ? s - 1 - r : r) * s + (left_right ? s - 1 - c : c)];
    return out;
}

// Each row's bytes in reverse order: the left-right mirror image of the row taken as bytes,
// which is no mirror image of the words.
Words bytes_mirrored(const Words& tile, uint32_t s) {
    Words out = mirrored(tile, s, true, false);
    for (uint16_t& w : out) w = static_cast<uint16_t>(w << 8 | w >> 8);
    return out;
}

// The tiles in one column.
TiledImage strip(const std::vector<Words>& tiles, uint32_t s, uint16_t blank_color = 0) {
    TiledImage image;
    const auto n = static_cast<uint32_t>(tiles.size());
    image.width = s;
    image.height = s * n;
    image.tile_size = s;
    image.grid = {1, n, n};
    image.order = {s, 0, false};
    image.color_words = true;
    for (const Words& t : tiles) image.words.insert(image.words.end(), t.begin(), t.end());
    image.blank_color = blank_color;
    return image;
}

TEST(ColorWordMaps, RepeatsAndMirrorsAreFoundOnWholeWords) {
    // Sizes whose rows are whole 64-bit words (several, one) and whose rows are not.
    for (const uint32_t s : {8u, 4u, 3u}) {
        SCOPED_TRACE("tile size " + std::to_string(s));
        Words t, u;
        for (uint32_t i = 0; i < s * s; ++i) {
            t.push_back(static_cast<uint16_t>(0x0100 * (i + 1) + 0x11 * i + 3));
            u.push_back(static_cast<uint16_t>(0x7FFF - 0x0203 * i));
        }
        const TiledImage image =
            strip({t, u, mirrored(t, s, true, false), mirrored(t, s, false, true), mirrored(t, s, true, true),
                   bytes_mirrored(t, s), t, mirrored(u, s, true, false)},
                  s);
        MapOptions options;
        options.quiet = true;
        const MapResult map = build_tile_map(image, options, [](const Message&) {});
        EXPECT_EQ(map.map, (TileMap{0, 1, FLIP_H, FLIP_V, FLIP_BOTH, 2, 0, 1 | FLIP_H}));
        EXPECT_EQ(map.kept, (std::vector<uint32_t>{0, 1, 5}));

        options.flip_check = false;
        const MapResult plain = build_tile_map(image, options, [](const Message&) {});
        EXPECT_EQ(plain.map, (TileMap{0, 1, 2, 3, 4, 5, 0, 6}));
    }
}

TEST(ColorWordMaps, BlankTilesAreThoseOfTheBlankColor) {
    constexpr uint32_t S = 8;
    const Words blank(S * S, 0x7C1F), zero(S * S, 0);
    Words t(S * S);
    for (uint32_t i = 0; i < S * S; ++i) t[i] = static_cast<uint16_t>(0x0400 + i);
    const TiledImage image = strip({zero, blank, t, blank, t, zero}, S, 0x7C1F);
    MapOptions options;
    options.quiet = true;
    options.blank_tiles_only = true;
    const MapResult map = build_tile_map(image, options, [](const Message&) {});
    // Only the magenta tile searches: the other two repeat but stay.
    EXPECT_EQ(map.map, (TileMap{0, 1, 2, 1, 3, 4}));
    EXPECT_EQ(count_blank_tiles(image), 2u);
}

}  // namespace
