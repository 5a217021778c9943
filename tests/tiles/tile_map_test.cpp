/*
 * Feeds hand-made tiles to the map builder and compares the map entries, the selection, the kept
 * list and the printed messages with worked-out results. A table of cases covers repeats, mirrors,
 * offsets, banks and tile limits over a single row of tiles. Separate tests cover column order,
 * images with more than 65536 positions, and the helpers that compare tiles or rearrange a
 * finished map. Messages go through the sink of a MessageLog, which keeps standard output and
 * standard error apart.
 */
#include "tiles/tile_map.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "common/message_log.h"
#include "tile_test_support.h"

using namespace tessoir;

namespace {

using tile_test::mirror_h;
using tile_test::mirror_v;
using tile_test::Tile;
using tile_test::tile_row;
using tile_test::tiled_image;

constexpr uint32_t R = REMOVED_TILE;

// Fills the tile row by row, calling f with the row first and the column second.
Tile tile_from(uint32_t s, const std::function<uint8_t(uint32_t, uint32_t)>& f) {
    Tile t(size_t{s} * s);
    for (uint32_t r = 0; r < s; ++r)
        for (uint32_t c = 0; c < s; ++c) t[r * s + c] = f(r, c);
    return t;
}

// Distinct tiles that match no other one in any orientation (random bytes; a plain
// generator keeps the table cheap to build in every test process).
std::vector<Tile> distinct_tiles(size_t n) {
    // The seed is fixed, so each run gets the same tiles. It must not be zero: shifts and xors of
    // zero stay zero, and all the tiles would come out blank and equal.
    uint64_t x = 0x9E3779B97F4A7C15ULL;
    std::vector<Tile> tiles(n, Tile(64));
    for (Tile& t : tiles)
        for (uint8_t& p : t) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            p = static_cast<uint8_t>(x >> 24);
        }
    return tiles;
}

// Holds 1 to 64, each once, so its four orientations all differ and a match tells exactly which
// flip was found.
const Tile A = tile_from(8, [](uint32_t r, uint32_t c) { return static_cast<uint8_t>(r * 8 + c + 1); });
const Tile B = tile_from(8, [](uint32_t r, uint32_t c) { return static_cast<uint8_t>((r * 3 + c * 5) % 7 + 1); });
const Tile BLANK(64, 0);
// Mirroring an even-sized checkerboard either way swaps its two values, and mirroring it both ways
// gives it back. CHECKER_INVERSE therefore matches by two different single flips.
const Tile CHECKER = tile_from(8, [](uint32_t r, uint32_t c) { return static_cast<uint8_t>((r + c) % 2); });
const Tile CHECKER_INVERSE = tile_from(8, [](uint32_t r, uint32_t c) { return static_cast<uint8_t>((r + c + 1) % 2); });
// Columns 4 to 7 repeat columns 3 to 0, so the tile equals its own left-right mirror and a copy of
// it matches both with and without a flip.
const Tile SYMMETRIC_H =
    tile_from(8, [](uint32_t r, uint32_t c) { return static_cast<uint8_t>(r * 4 + (c < 4 ? c : 7 - c)); });

// One row of the table: a change to the default options, the tiles to map, and everything
// build_tile_map should return or print for them.
struct MapCase {
    std::string name;
    std::function<void(MapOptions&)> options;
    std::vector<Tile> tiles;  // one row of tiles
    TileMap map;
    TileSelection selection;  // empty: every position kept
    std::string out;          // standard output
    std::string err;          // standard error
};

// googletest finds this by its name and signature and prints the case name in failures, instead of
// a dump of the object's bytes.
void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

std::string counts(int before, int after) {
    char text[128];
    // The width of 4 is a minimum: 4 prints as 0004, while 90000 keeps its five digits. Both lines
    // together stay well below the buffer's 128 bytes.
    std::snprintf(text, sizeof text,
                  "Number of tiles before optimization: %04d\nNumber of tiles after  optimization: %04d\n", before,
                  after);
    return text;
}

// The map expected when no tile repeats: entries count up from first, which is the offset in the
// cases that set one.
TileMap iota_map(size_t n, MapEntry first) {
    TileMap m(n);
    std::iota(m.begin(), m.end(), first);
    return m;
}

std::vector<MapCase> map_cases() {
    const auto none = [](MapOptions&) {};
    const auto no_flips = [](MapOptions& s) { s.flip_check = false; };
    const auto rotscale = [](MapOptions& s) { s.rotscale_map = true; };
    const auto blank_only = [](MapOptions& s) { s.blank_tiles_only = true; };
    const auto no_optimise = [](MapOptions& s) { s.optimize_map = false; };
    const auto quiet = [](MapOptions& s) { s.quiet = true; };
    const std::vector<Tile> thirty = distinct_tiles(30);
    // One tile more than the 1024 a map can number. The rotate/scale case takes the first 257 of
    // them, one more than its limit of 256.
    const std::vector<Tile> many = distinct_tiles(1025);
    // The offset limit is tested on both sides with thirty tiles: 994 + 30 = 1024 still passes,
    // 1000 + 30 = 1030 warns, and for a rotate/scale map 227 + 30 = 257 warns. When the tile count
    // alone is too high, only the count warning is expected, even with an offset set.
    return {
        {"FourIdentical", none, {A, A, A, A}, {0, 0, 0, 0}, {0, R, R, R}, counts(4, 1), ""},
        {"MirroredLeftRight", none, {A, mirror_h(A, 8)}, {0, 1024}, {0, R}, counts(2, 1), ""},
        {"MirroredTopBottom", none, {A, mirror_v(A, 8)}, {0, 2048}, {0, R}, counts(2, 1), ""},
        {"MirroredBothWays", none, {A, mirror_v(mirror_h(A, 8), 8)}, {0, 3072}, {0, R}, counts(2, 1), ""},
        {"NoFlipCheckKeepsMirrors", no_flips, {A, mirror_h(A, 8)}, {0, 1}, {}, counts(2, 2), ""},
        {"NoFlipCheckStillRemovesCopies", no_flips, {A, B, A}, {0, 1, 0}, {0, 1, R}, counts(3, 2), ""},
        // A rotate/scale map's 8-bit entries have no flip bits: mirrors are tiles of their own.
        {"RotScaleKeepsMirrors",
         rotscale,
         {A, mirror_h(A, 8), mirror_v(A, 8), A, mirror_h(A, 8)},
         {0, 1, 2, 0, 1},
         {0, 1, 2, R, R},
         counts(5, 3),
         ""},
        // Tile 0 claims both, so tile 2 carries the flip although its exact copy precedes it.
        {"EarliestKeptTileClaims",
         none,
         {A, mirror_h(A, 8), mirror_h(A, 8)},
         {0, 1024, 1024},
         {0, R, R},
         counts(3, 1),
         ""},
        // The inverse is both mirrors of the checkerboard; left-right is tested first.
        {"LeftRightTestedBeforeTopBottom", none, {CHECKER, CHECKER_INVERSE}, {0, 1024}, {0, R}, counts(2, 1), ""},
        {"SymmetricTileMatchesByIdentity", none, {SYMMETRIC_H, SYMMETRIC_H}, {0, 0}, {0, R}, counts(2, 1), ""},
        {"BlankOnlyKeepsOtherCopies",
         blank_only,
         {A, A, BLANK, B, BLANK, BLANK},
         {0, 1, 2, 3, 2, 2},
         {0, 1, 2, 3, R, R},
         counts(6, 4),
         ""},
        {"NotOptimised", no_optimise, {A, A, B}, {0, 1, 2}, {}, "", ""},
        {"QuietPrintsNoCounts", quiet, {A, A}, {0, 0}, {0, R}, "", ""},
        {"SmallerThanOneTile", none, {}, {}, {}, counts(0, 0), ""},
        {"OffsetPastTheLimit",
         [](MapOptions& s) { s.vram_offset = 1000; },
         thirty,
         iota_map(30, 1000),
         {},
         counts(30, 30),
         "\n***WARNING: adding offset 1000 will exceed max tile index of 1024!\n"},
        {"OffsetWarningInQuietMode",
         [](MapOptions& s) {
             s.vram_offset = 1000;
             // Quiet mode drops the tile counts but must not drop the warning.
             s.quiet = true;
         },
         thirty,
         iota_map(30, 1000),
         {},
         "",
         "\n***WARNING: adding offset 1000 will exceed max tile index of 1024!\n"},
        {"RotScaleOffsetPastTheLimit",
         [](MapOptions& s) {
             s.vram_offset = 227;
             s.rotscale_map = true;
         },
         thirty,
         iota_map(30, 227),
         {},
         counts(30, 30),
         "\n***WARNING: adding offset 227 will exceed max tile index of 256!\n"},
        {"OffsetUpToTheLimit",
         [](MapOptions& s) { s.vram_offset = 994; },
         thirty,
         iota_map(30, 994),
         {},
         counts(30, 30),
         ""},
        {"TooManyTiles",
         none,
         many,
         iota_map(1025, 0),
         {},
         counts(1025, 1025),
         "\n***WARNING: number of tiles (1025) exceeds 1024!\n"},
        {"TooManyTilesNamesOnlyTheCount",
         [](MapOptions& s) { s.vram_offset = 5; },
         many,
         iota_map(1025, 5),
         {},
         counts(1025, 1025),
         "\n***WARNING: number of tiles (1025) exceeds 1024!\n"},
        {"TooManyRotScaleTiles",
         [](MapOptions& s) { s.rotscale_map = true; },
         std::vector<Tile>(many.begin(), many.begin() + 257),
         iota_map(257, 0),
         {},
         counts(257, 257),
         "\n***WARNING: number of tiles (257) exceeds 256!\n"},
        // Offset before bank: the bank replaces the bits the offset carried into.
        {"OffsetThenBank",
         [](MapOptions& s) {
             // Tile 0 becomes 0x1002, its mirror 0x0400 + 0x1002 = 0x1402, and B 0x1003. Bank 3
             // then overwrites the top four bits, giving 0x3002, 0x3402 and 0x3003, with the flip
             // bit intact.
             s.vram_offset = 0x1002;
             s.map_bank = 3;
         },
         {A, mirror_h(A, 8), B},
         {0x3002, 0x3402, 0x3003},
         {0, R, 2},
         counts(3, 2),
         "\n***WARNING: adding offset 4098 will exceed max tile index of 1024!\n"},
    };
}

class MapTable : public testing::TestWithParam<MapCase> {};

TEST_P(MapTable, MapSelectionAndMessages) {
    const MapCase& tc = GetParam();
    MapOptions settings;
    tc.options(settings);
    const auto n = static_cast<uint32_t>(tc.tiles.size());
    MessageLog log;
    const MapResult result = build_tile_map(tile_row(tc.tiles, 8), settings, log.sink());
    const std::string& err = log.err;
    const std::string& out = log.out;

    EXPECT_EQ(result.map, tc.map);
    TileSelection selection = tc.selection;
    // An empty selection in the table stands for 0, 1, 2 and so on. With no tiles it stays empty,
    // which is also right for that case.
    if (selection.empty()) {
        selection.resize(n);
        std::iota(selection.begin(), selection.end(), 0u);
    }
    EXPECT_EQ(result.selection, selection);
    // The kept list can be derived from the selection because these maps are visited in row order,
    // so kept tiles appear by rising position. Under tiles_as_columns this would not hold, and
    // ColumnCase lists its kept tiles explicitly.
    std::vector<uint32_t> kept;
    for (const uint32_t v : selection)
        if (v != REMOVED_TILE) kept.push_back(v);
    EXPECT_EQ(result.kept, kept);
    EXPECT_EQ(result.kept_count, kept.size());
    EXPECT_EQ(out, tc.out);
    EXPECT_EQ(err, tc.err);
}

// The name function makes each case a test that can be run on its own. googletest accepts only
// letters, digits and underscores there, and the names must be unique.
INSTANTIATE_TEST_SUITE_P(TileMap, MapTable, testing::ValuesIn(map_cases()),
                         [](const auto& info) { return info.param.name; });

// A 3 x 2 grid   A B A   visited by columns: positions 0, 3, 1, 4, 2, 5.
//                C A B
struct ColumnCase {
    bool optimise;
    TileMap map;
    TileSelection selection;
    // In visit order, unlike map and selection, which are indexed by position. In the optimised
    // case C at position 3 is met second, so it becomes tile 1 and kept reads 0, 3, 1.
    std::vector<uint32_t> kept;
};

TEST(TileMapColumns, TilesAsColumnsNumbersByColumn) {
    const Tile C = tile_from(8, [](uint32_t r, uint32_t) { return static_cast<uint8_t>(r + 40); });
    const TiledImage image = tiled_image({A, B, A, C, A, B}, 8, {3, 2, 6});
    const ColumnCase cases[] = {
        {true, {0, 2, 0, 1, 0, 2}, {0, 1, R, 3, R, R}, {0, 3, 1}},
        {false, {0, 2, 4, 1, 3, 5}, {0, 1, 2, 3, 4, 5}, {0, 3, 1, 4, 2, 5}},
    };
    for (const ColumnCase& tc : cases) {
        MapOptions settings;
        settings.tiles_as_columns = true;
        settings.optimize_map = tc.optimise;
        settings.quiet = true;
        // The temporary log lives until the end of the full expression, so it outlasts the call
        // that uses its sink.
        const MapResult result = build_tile_map(image, settings, MessageLog().sink());
        EXPECT_EQ(result.map, tc.map) << "optimise " << tc.optimise;
        EXPECT_EQ(result.selection, tc.selection) << "optimise " << tc.optimise;
        EXPECT_EQ(result.kept, tc.kept) << "optimise " << tc.optimise;
    }
}

// More positions than 16 bits can number: the selection keeps 32-bit positions apart from
// REMOVED_TILE while the map entries wrap.
TEST(TileMapWide, PositionsBeyondSixteenBits) {
    std::vector<Tile> pixels(300 * 300, Tile{0});
    // The only tile that differs lies beyond position 65535, so a position cut to 16 bits would
    // come out as 4464 instead of 70000.
    pixels[70000] = Tile{7};
    const TiledImage image = tiled_image(pixels, 1, {300, 300, 90000});
    MapOptions settings;

    MessageLog log;
    MapResult result = build_tile_map(image, settings, log.sink());
    EXPECT_EQ(log.out, counts(90000, 2));
    EXPECT_EQ(result.kept, (std::vector<uint32_t>{0, 70000}));
    EXPECT_EQ(result.selection[70000], 70000u);
    EXPECT_EQ(result.selection[65535], R);
    EXPECT_EQ(result.map[70000], 1);
    EXPECT_EQ(result.map[89999], 0);

    settings.optimize_map = false;
    MessageLog second;
    result = build_tile_map(image, settings, second.sink());
    EXPECT_EQ(second.err, "\n***WARNING: number of tiles (90000) exceeds 1024!\n");
    EXPECT_EQ(result.kept_count, 90000u);
    EXPECT_EQ(result.kept.back(), 89999u);
    EXPECT_EQ(result.selection[89999], 89999u);
    // With nothing removed, the tile number equals the position, and the 16-bit entry keeps 70000
    // - 65536 = 4464.
    EXPECT_EQ(result.map[70000], static_cast<MapEntry>(70000 - 65536));
}

TEST(TileComparisons, EachTestMatchesItsOwnMirror) {
    const Tile h = mirror_h(A, 8), v = mirror_v(A, 8), both = mirror_v(mirror_h(A, 8), 8);
    const Tile* candidates[] = {&A, &h, &v, &both};
    const int flips[] = {FLIP_NONE, FLIP_H, FLIP_V, FLIP_BOTH};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(repeat_flips(A.data(), candidates[i]->data(), 8, true), flips[i]) << i;
        // Without the flip check only the exact copy matches; every mirror gives -1, the same
        // answer as for an unrelated tile.
        EXPECT_EQ(repeat_flips(A.data(), candidates[i]->data(), 8, false), i == 0 ? FLIP_NONE : -1) << i;
    }
    EXPECT_EQ(repeat_flips(A.data(), B.data(), 8, true), -1);
    EXPECT_TRUE(is_blank(BLANK.data(), 64, uint8_t{0}));
    Tile last_set = BLANK;
    // Only the last pixel is set, so a check that stops early would still call the tile blank.
    last_set[63] = 1;
    EXPECT_FALSE(is_blank(last_set.data(), 64, uint8_t{0}));
}

// The offset is added to the whole entry, not just to the tile index: 1023 + 1 gives 1024, which
// is the left-right flip bit, and 0xFFFF + 1 wraps to 0. A negative offset wraps the other way,
// from 1 to 0xFFFF.
TEST(MapTransforms, OffsetWrapsAsSixteenBits) {
    TileMap map{0, 1023, 0x0400, 0xFFFF, 5};
    add_tile_offset(1, map);
    EXPECT_EQ(map, (TileMap{1, 1024, 0x0401, 0, 6}));
    add_tile_offset(-2, map);
    EXPECT_EQ(map, (TileMap{0xFFFF, 1022, 0x03FF, 0xFFFE, 4}));
}

TEST(MapTransforms, BankReplacesTheTopFourBits) {
    // The second entry already has a bank, which must be cleared rather than combined with the new
    // one. The third shows that all twelve lower bits survive.
    TileMap map{0x0405, 0xF405, 0x0FFF};
    set_palette_bank(3, map);
    EXPECT_EQ(map, (TileMap{0x3405, 0x3405, 0x3FFF}));
}

TEST(MapTransforms, ColumnOrder) {
    TileMap map{0, 1, 2, 3, 4, 5};  // 3 across, 2 down
    map_to_column_order(map, 3, 2);
    EXPECT_EQ(map, (TileMap{0, 3, 1, 4, 2, 5}));
}

TEST(MapTransforms, ScreenBlocks) {
    TileMap map = iota_map(64 * 32, 0);
    map_to_screen_blocks(map, 64, 32, MessageLog().sink());
    for (uint32_t i = 0; i < 2048; ++i) {
        // Each block is 32 x 32 entries, stored one after the other. Entry 1056 is row 1, column 0
        // of block 1, so it comes from 1 * 64 + 32 = 96 in the original map.
        const uint32_t block = i / 1024, r = i % 1024 / 32, c = i % 32;
        ASSERT_EQ(map[i], r * 64 + block * 32 + c) << i;
    }

    map = iota_map(32 * 32, 0);
    map_to_screen_blocks(map, 32, 32, MessageLog().sink());
    EXPECT_EQ(map, iota_map(32 * 32, 0));

    // Sixteen rows do not fill a block of 32, so the call must warn and leave the map untouched.
    map = iota_map(64 * 16, 0);
    MessageLog log;
    map_to_screen_blocks(map, 64, 16, log.sink());
    EXPECT_EQ(log.err,
              "\n***WARNING: either height or width is not a multiple of 256!\n");
    EXPECT_EQ(map, iota_map(64 * 16, 0));
}

// Column order first, then the blocks, both over the image's own grid.
TEST(MapTransforms, ColumnOrderBeforeScreenBlocks) {
    const Tile C = tile_from(8, [](uint32_t r, uint32_t c) { return static_cast<uint8_t>(r * c); });
    const TiledImage image = tiled_image(std::vector<Tile>(64 * 32, C), 8, {64, 32, 2048});
    MapOptions settings;
    // All tiles are equal, so repeats must stay for each entry to equal its original position and
    // reveal where it was moved.
    settings.optimize_map = false;
    settings.map_column_order = true;
    settings.screen_blocks = true;
    const MapResult result = build_tile_map(image, settings, MessageLog().sink());
    // Entry k of the column-ordered map is tile row k % 32 of column k / 32; the blocks then
    // read that map as 64 entries wide.
    for (uint32_t i = 0; i < 2048; ++i) {
        const uint32_t block = i / 1024, r = i % 1024 / 32, c = i % 32;
        // Entry 1024 starts block 1, so k is 32, which is column 1, row 0, and the value is 1.
        // Entry 1 has k = 1, which is column 0, row 1, and the value is 64. Swapping the two steps
        // would give other values.
        const uint32_t k = r * 64 + block * 32 + c;  // index into the column-ordered map
        const uint32_t column = k / 32, row = k % 32;
        ASSERT_EQ(result.map[i], row * 64 + column) << i;
    }
}

}  // namespace
