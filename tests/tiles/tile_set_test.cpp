// Maps into a tile set: over one picture the same map and tiles as map building; over many, one
// tile of every kind and mirror image; against a tile file's tiles, found unchanged or mirrored,
// added after them, or named as missing.
#include "tiles/tile_set.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/message_log.h"
#include "tile_test_support.h"
#include "tiles/tile_map.h"

using namespace tessoir;

namespace {

using tile_test::mirror_h;
using tile_test::mirror_v;
using tile_test::random_tile;
using tile_test::Tile;
using tile_test::tiled_image;

// A picture of tiles drawn from a few, some mirrored, some blank, on a grid.
TiledImage drawn_picture(std::mt19937& random, const std::vector<Tile>& kinds, TileGrid grid) {
    std::vector<Tile> tiles;
    for (uint32_t i = 0; i < grid.tile_count; ++i) {
        Tile t = kinds[random() % kinds.size()];
        if (random() % 2) t = mirror_h(t, 8);
        if (random() % 2) t = mirror_v(t, 8);
        tiles.push_back(t);
    }
    return tiled_image(tiles, 8, grid);
}

std::vector<Tile> tile_kinds(std::mt19937& random, int count) {
    std::vector<Tile> kinds;
    for (int i = 0; i < count; ++i) kinds.push_back(random_tile(random, 8, 4));
    kinds.push_back(Tile(64, 0));  // blank
    Tile symmetric = random_tile(random, 8, 4);
    for (uint32_t r = 0; r < 8; ++r)
        for (uint32_t c = 0; c < 4; ++c) symmetric[r * 8 + 7 - c] = symmetric[r * 8 + c];
    kinds.push_back(symmetric);
    return kinds;
}

// The tile of every position as the map shows it, from a set's tiles.
Tile shown(const TileSet& set, MapEntry entry, int offset) {
    const uint32_t index = (static_cast<uint32_t>(entry - offset)) & MAP_INDEX_MASK;
    Tile t(set.pixels.begin() + index * 64, set.pixels.begin() + (index + 1) * 64);
    if (entry & MAP_FLIP_H) t = mirror_h(t, 8);
    if (entry & MAP_FLIP_V) t = mirror_v(t, 8);
    return t;
}

Tile tile_of(const TiledImage& tiles, uint32_t p) {
    return Tile(tiles.pixels.begin() + p * 64, tiles.pixels.begin() + (p + 1) * 64);
}

// Over an empty set, one picture gives what map building gives: the map, the kept tiles in
// their order, and those tiles in the set.
TEST(TileSet, OnePictureGivesTheMapAndTilesOfMapBuilding) {
    std::mt19937 random(5);
    const std::vector<Tile> kinds = tile_kinds(random, 6);
    const TiledImage picture = drawn_picture(random, kinds, {12, 8, 96});
    MapOptions plain;
    MapOptions no_flips;
    no_flips.flip_check = false;
    MapOptions blanks;
    blanks.blank_tiles_only = true;
    MapOptions all;
    all.optimize_map = false;
    MapOptions rotscale;
    rotscale.rotscale_map = true;
    MapOptions laid_out;
    laid_out.tiles_as_columns = true;
    laid_out.vram_offset = 37;
    laid_out.map_bank = 5;
    laid_out.map_column_order = true;
    const struct {
        const char* name;
        MapOptions options;
    } cases[] = {{"plain", plain}, {"-F", no_flips},  {"-B", blanks},
                 {"-M", all},      {"-rs", rotscale}, {"-tc -v37 -b5 -mc", laid_out}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageLog built_log, set_log;
        MapOptions quiet = c.options;
        quiet.quiet = true;
        const MapResult built = build_tile_map(picture, quiet, built_log.sink());
        TileSet set;
        const SetMapping mapped = map_into_tile_set(picture, set, c.options, true, set_log.sink());
        EXPECT_FALSE(mapped.missing);
        EXPECT_EQ(mapped.map.map, built.map);
        EXPECT_EQ(mapped.map.kept, built.kept);
        EXPECT_EQ(mapped.map.kept_count, built.kept_count);
        EXPECT_EQ(set.count, built.kept_count);
        ASSERT_EQ(set.pixels.size(), size_t{built.kept_count} * 64);
        for (uint32_t i = 0; i < built.kept.size(); ++i)
            EXPECT_EQ(Tile(set.pixels.begin() + i * 64, set.pixels.begin() + (i + 1) * 64),
                      tile_of(picture, built.kept[i]));
        EXPECT_EQ(set_log.all, "");
    }
}

// The brute-force count: a tile and its three mirror images are one kind.
size_t distinct_kinds(const std::vector<TiledImage>& pictures) {
    std::set<Tile> kinds;
    for (const TiledImage& p : pictures) {
        for (uint32_t i = 0; i < p.grid.tile_count; ++i) {
            const Tile t = tile_of(p, i);
            kinds.insert(std::min({t, mirror_h(t, 8), mirror_v(t, 8), mirror_h(mirror_v(t, 8), 8)}));
        }
    }
    return kinds.size();
}

TEST(TileSet, ManyPicturesKeepOneTileOfEveryKindAndShowThemAll) {
    std::mt19937 random(11);
    const std::vector<Tile> kinds = tile_kinds(random, 40);
    std::vector<TiledImage> pictures;
    for (int i = 0; i < 20; ++i) {
        // Each picture draws on part of the kinds, so that later ones bring new tiles and repeat old ones.
        const std::vector<Tile> own(kinds.begin() + i, kinds.begin() + i + 12);
        const uint32_t across = 3 + random() % 6, down = 2 + random() % 5;
        pictures.push_back(drawn_picture(random, own, {across, down, across * down}));
    }
    TileSet set;
    MapOptions options;
    options.vram_offset = 3;
    uint32_t added = 0;
    std::vector<MapResult> maps;
    for (const TiledImage& picture : pictures) {
        MessageLog log;
        const SetMapping mapped = map_into_tile_set(picture, set, options, true, log.sink());
        ASSERT_FALSE(mapped.missing);
        added += static_cast<uint32_t>(mapped.map.kept.size());
        EXPECT_EQ(mapped.map.kept_count, set.count);
        maps.push_back(mapped.map);
    }
    EXPECT_EQ(set.count, distinct_kinds(pictures));
    EXPECT_EQ(added, set.count);
    // Every map shows its picture from the one set, the earlier maps too.
    for (size_t i = 0; i < pictures.size(); ++i)
        for (uint32_t p = 0; p < pictures[i].grid.tile_count; ++p)
            ASSERT_EQ(shown(set, maps[i].map[p], 3), tile_of(pictures[i], p)) << "picture " << i << " tile " << p;
}

TEST(TileSet, TileFileTilesAreFoundMirroredAndAddedAfter) {
    std::mt19937 random(3);
    const Tile a = random_tile(random, 8, 16), b = random_tile(random, 8, 16), c = random_tile(random, 8, 16);
    // A 256-colour tile file of a, b and a again (a tile file may repeat itself).
    std::vector<uint8_t> file;
    for (const Tile* t : {&a, &b, &a}) file.insert(file.end(), t->begin(), t->end());
    std::optional<TileSet> given = tile_set_from_file(file, 8, ColorMode::COLORS_256);
    ASSERT_TRUE(given);
    EXPECT_EQ(given->count, 3u);
    EXPECT_EQ(given->given, 3u);

    const TiledImage picture = tile_test::tile_row({mirror_v(b, 8), c, a, mirror_h(c, 8)}, 8);
    TileSet set = *given;
    MessageLog log;
    const SetMapping added = map_into_tile_set(picture, set, {}, true, log.sink());
    ASSERT_FALSE(added.missing);
    EXPECT_EQ(added.map.map, (TileMap{1 | MAP_FLIP_V, 3, 0, 3 | MAP_FLIP_H}));
    EXPECT_EQ(added.map.kept, (std::vector<uint32_t>{1}));
    EXPECT_EQ(added.different, 3u);
    EXPECT_EQ(set.count, 4u);
    EXPECT_EQ(Tile(set.pixels.begin() + 3 * 64, set.pixels.end()), c);

    // Without adding: the first position, in the visit order, whose tile is not there; the set
    // stays as it was.
    set = *given;
    const SetMapping refused = map_into_tile_set(picture, set, {}, false, log.sink());
    EXPECT_EQ(refused.missing, 1u);
    EXPECT_EQ(set.count, 3u);
    EXPECT_EQ(set.pixels, given->pixels);
    MapOptions columns;
    columns.tiles_as_columns = true;
    const TiledImage grid = tiled_image({a, a, a, c, b, a}, 8, {3, 2, 6});  // c is at (0, 1), visited second
    EXPECT_EQ(map_into_tile_set(grid, set, columns, false, log.sink()).missing, 3u);

    // -F finds only tiles as they are.
    MapOptions no_flips;
    no_flips.flip_check = false;
    set = *given;
    EXPECT_EQ(map_into_tile_set(picture, set, no_flips, false, log.sink()).missing, 0u);
    EXPECT_EQ(log.all, "");
}

TEST(TileSet, TileFilesAreReadInTheirColorMode) {
    // 16 colours: the left pixel of each pair in the low nibble; a 2 x 2 tile is two bytes.
    const std::optional<TileSet> four =
        tile_set_from_file(std::vector<uint8_t>{0x21, 0x43, 0x65, 0x87}, 2, ColorMode::COLORS_16);
    ASSERT_TRUE(four);
    EXPECT_EQ(four->count, 2u);
    EXPECT_EQ(four->pixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // 1 and 2 bits: the leftmost pixel in the lowest bits; an 8 x 8 tile is 8 or 16 bytes.
    const std::optional<TileSet> two_bits = tile_set_from_file(std::vector<uint8_t>(16, 0xE4), 8, ColorMode::COLORS_4);
    ASSERT_TRUE(two_bits);
    EXPECT_EQ(two_bits->count, 1u);
    EXPECT_EQ(std::vector<uint8_t>(two_bits->pixels.begin(), two_bits->pixels.begin() + 5),
              (std::vector<uint8_t>{0, 1, 2, 3, 0}));
    const std::optional<TileSet> one_bit =
        tile_set_from_file(std::vector<uint8_t>{0x81, 0, 0, 0, 0, 0, 0, 0}, 8, ColorMode::COLORS_2);
    ASSERT_TRUE(one_bit);
    EXPECT_EQ(std::vector<uint8_t>(one_bit->pixels.begin(), one_bit->pixels.begin() + 8),
              (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(tile_file_bytes(1, ColorMode::COLORS_2), 0u);
    // True colour: words low byte first.
    const std::optional<TileSet> words =
        tile_set_from_file(std::vector<uint8_t>{0x1F, 0x7C, 0x00, 0x03}, 1, ColorMode::TRUE_COLOR);
    ASSERT_TRUE(words);
    EXPECT_TRUE(words->color_words);
    EXPECT_EQ(words->words, (std::vector<uint16_t>{0x7C1F, 0x0300}));
    EXPECT_EQ(tile_file_bytes(8, ColorMode::COLORS_16), 32u);
    EXPECT_EQ(tile_file_bytes(8, ColorMode::TRUE_COLOR), 128u);
    // Not a whole number of tiles.
    EXPECT_FALSE(tile_set_from_file(std::vector<uint8_t>(65, 0), 8, ColorMode::COLORS_256));
    EXPECT_FALSE(tile_set_from_file(std::vector<uint8_t>(31, 0), 8, ColorMode::COLORS_16));
    EXPECT_TRUE(tile_set_from_file({}, 8, ColorMode::COLORS_256));
}

// Tiles are compared as they are written: 16-colour tiles by their low four bits, true colour
// by the colours the palette gives the indices.
TEST(TileSet, PicturesAreComparedAsWritten) {
    TiledImage picture = tile_test::tile_row({Tile(4, 0x13), Tile(4, 0x03), Tile(4, 0x02)}, 2);
    picture.palette.colors[0x13] = 0x1111;
    picture.palette.colors[0x03] = 0x3333;
    picture.palette.colors[0x02] = 0x1111;
    picture.palette.colors[0] = 0x7C00;
    const TiledImage sixteen = as_written(picture, ColorMode::COLORS_16);
    EXPECT_EQ(sixteen.pixels, (std::vector<uint8_t>{3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2}));
    TileSet set;
    MessageLog log;
    EXPECT_EQ(map_into_tile_set(sixteen, set, {}, true, log.sink()).map.map, (TileMap{0, 0, 1}));

    const TiledImage words = as_written(picture, ColorMode::TRUE_COLOR);
    EXPECT_TRUE(words.color_words);
    EXPECT_TRUE(words.pixels.empty());
    EXPECT_EQ(words.blank_color, 0x7C00);
    EXPECT_EQ(words.words[0], 0x1111);
    EXPECT_EQ(words.words[8], 0x1111);
    TileSet colors;
    EXPECT_EQ(map_into_tile_set(words, colors, {}, true, log.sink()).map.map, (TileMap{0, 1, 0}));
    EXPECT_EQ(as_written(picture, ColorMode::COLORS_256).pixels, picture.pixels);
    EXPECT_EQ(as_written(picture, ColorMode::COLORS_2).pixels[0], 1);
}

TEST(TileSet, ABlockHoldsTheTilesFromItsFirst) {
    std::optional<TileSet> set =
        tile_set_from_file(std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 2, ColorMode::COLORS_256);
    ASSERT_TRUE(set);
    const TileBlock block = tile_block(*set, 1);
    EXPECT_EQ(block.tiles.pixels, (std::vector<uint8_t>{5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(block.map.kept, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(tile_block(*set, 3).map.kept.size(), 0u);
}

}  // namespace
