// Pictures kept as 15-bit colour words (true-colour output of any number of colours): slicing
// and the removal of repeated and mirrored tiles work on whole words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/image.h"
#include "tiles/slicing.h"
#include "tiles/tile_map.h"

namespace {

using Words = std::vector<uint16_t>;

ImageRecord word_image(ImageFormat format, uint32_t width, uint32_t height, Words words) {
    ImageRecord image;
    image.format = format;
    image.kind = PixelKind::COLOR_WORDS;
    image.bits_per_pixel = 16;
    image.width = width;
    image.height = height;
    image.pixel_count = width * height;
    image.words = std::move(words);
    return image;
}

// Every pixel of a picture its own word, above 255, so that both bytes of a word matter.
uint16_t word_at(uint32_t x, uint32_t y) { return static_cast<uint16_t>(0x1000 + 0x100 * y + x); }

TEST(ColorWordSlicing, TilesComeOutUprightInRowOrColumnOrder) {
    constexpr uint32_t W = 16, H = 16, S = 8;
    for (const bool columns : {false, true}) {
        SCOPED_TRACE(columns ? "tiles as columns" : "tiles in rows");
        // A BMP record: bottom row first.
        Words stored;
        for (uint32_t r = 0; r < H; ++r)
            for (uint32_t x = 0; x < W; ++x) stored.push_back(word_at(x, H - 1 - r));
        ImageRecord image = word_image(ImageFormat::BMP, W, H, stored);
        const TileGrid grid = prepare_image(image, {S, 0, false, columns}, [](Stream, std::string_view) {});
        EXPECT_EQ(grid.tile_count, 4u);

        Words expected;
        for (uint32_t t = 0; t < 4; ++t) {
            const uint32_t tx = columns ? t / 2 : t % 2, ty = columns ? t % 2 : t / 2;
            for (uint32_t r = 0; r < S; ++r)
                for (uint32_t c = 0; c < S; ++c) expected.push_back(word_at(tx * S + c, ty * S + r));
        }
        EXPECT_EQ(image.words, expected);
        EXPECT_EQ(image.width, S);
        EXPECT_EQ(image.height, H * W / S);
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

ImageRecord strip(const std::vector<Words>& tiles, uint32_t s) {
    Words words;
    for (const Words& t : tiles) words.insert(words.end(), t.begin(), t.end());
    return word_image(ImageFormat::PNG, s, s * static_cast<uint32_t>(tiles.size()), words);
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
        const ImageRecord image =
            strip({t, u, mirrored(t, s, true, false), mirrored(t, s, false, true), mirrored(t, s, true, true),
                   bytes_mirrored(t, s), t, mirrored(u, s, true, false)},
                  s);
        const TileGrid grid{1, 8, 8};
        MapOptions options;
        options.tile_size = s;
        options.quiet = true;
        const MapResult map = build_tile_map(image, grid, options, [](Stream, std::string_view) {});
        EXPECT_EQ(map.map, (TileMap{0, 1, FLIP_H, FLIP_V, FLIP_BOTH, 2, 0, 1 | FLIP_H}));
        EXPECT_EQ(map.kept, (std::vector<uint32_t>{0, 1, 5}));

        options.flip_check = false;
        const MapResult plain = build_tile_map(image, grid, options, [](Stream, std::string_view) {});
        EXPECT_EQ(plain.map, (TileMap{0, 1, 2, 3, 4, 5, 0, 6}));
    }
}

TEST(ColorWordMaps, BlankTilesAreThoseOfTheBlankColor) {
    constexpr uint32_t S = 8;
    const Words blank(S * S, 0x7C1F), zero(S * S, 0);
    Words t(S * S);
    for (uint32_t i = 0; i < S * S; ++i) t[i] = static_cast<uint16_t>(0x0400 + i);
    const ImageRecord image = strip({zero, blank, t, blank, t, zero}, S);
    MapOptions options;
    options.tile_size = S;
    options.quiet = true;
    options.blank_tiles_only = true;
    options.blank_color = 0x7C1F;
    const MapResult map = build_tile_map(image, {1, 6, 6}, options, [](Stream, std::string_view) {});
    // Only the magenta tile searches: the other two repeat but stay.
    EXPECT_EQ(map.map, (TileMap{0, 1, 2, 1, 3, 4}));
}

}  // namespace
