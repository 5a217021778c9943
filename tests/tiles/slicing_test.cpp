#include "tiles/slicing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/message_log.h"
#include "tile_test_support.h"

using namespace tessoir;

namespace {

using tile_test::plain_image;

// A square block of the upright picture, copied row by row.
struct Block {
    uint32_t x, y, size;
};

// x0 and y0 shift the whole group, which lets a case describe one metatile at a time. The size
// must divide width and height, or the last blocks reach past the area. Size 1 lists single
// pixels, which describes a buffer left in its original order.
std::vector<Block> blocks_row_major(uint32_t width, uint32_t height, uint32_t size, uint32_t x0 = 0, uint32_t y0 = 0) {
    std::vector<Block> blocks;
    for (uint32_t y = 0; y < height; y += size)
        for (uint32_t x = 0; x < width; x += size) blocks.push_back({x0 + x, y0 + y, size});
    return blocks;
}

std::vector<Block> concat(std::vector<std::vector<Block>> parts) {
    std::vector<Block> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct SliceCase {
    std::string name;
    uint32_t width, height;
    uint32_t tile_size, metatile_size;
    bool tiles_as_columns, make_map;
    TileGrid grid;
    std::vector<Block> expected;  // the buffer afterwards, as blocks of the picture
    TileOrder order;              // as applied
    std::string warning;          // standard error, empty when none
};

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const SliceCase& c, std::ostream* os) { *os << c.name; }

// The size named can be that of the metatile: 24 x 16 with tiles of 8 and metatiles of 16 expects
// 16. The text is compared exactly, line breaks included.
std::string tilesize_warning(int size) {
    return "\n***WARNING: either height or width is not a multiple of tilesize " + std::to_string(size) + "!\n";
}

// The whole tiles are kept: what lies past them is named.
std::string left_out_warning(int size, const std::string& left_out) {
    return "\n***WARNING: either height or width is not a multiple of tilesize " + std::to_string(size) + ": " +
           left_out + " left out!\n";
}

std::vector<SliceCase> slice_cases() {
    return {
        {"TwoTilesSideBySide", 16, 8, 8, 0, false, false, {2, 1, 2}, blocks_row_major(16, 8, 8), {8, 0, false}, ""},
        {"TileSizeOneKeepsRowOrder",
         5,
         3,
         1,
         0,
         false,
         false,
         {5, 3, 15},
         blocks_row_major(5, 3, 1),
         {1, 0, false},
         ""},
        {"Metatiles",
         32,
         16,
         8,
         16,
         false,
         false,
         {4, 2, 8},
         concat({blocks_row_major(16, 16, 8, 0, 0), blocks_row_major(16, 16, 8, 16, 0)}),
         {8, 16, false},
         ""},
        {"MetatileNotDividingFallsBackToTiles",
         24,
         16,
         8,
         16,
         false,
         false,
         {3, 2, 6},
         blocks_row_major(24, 16, 8),
         {8, 0, false},
         tilesize_warning(16)},
        {"TileLargerThanMetatileStaysInMetatiles",
         32,
         32,
         16,
         8,
         false,
         false,
         {2, 2, 4},
         blocks_row_major(32, 32, 8),
         {8, 0, false},
         tilesize_warning(16)},
        {"ImageSmallerThanTile",
         4,
         4,
         8,
         0,
         false,
         false,
         {0, 0, 0},
         {},
         {8, 0, false},
         left_out_warning(8, "columns 0-3 and rows 0-3 are")},
        // The whole tiles are cut; the right columns and the bottom rows are left out.
        {"RaggedEdgesAreLeftOut",
         20,
         12,
         8,
         0,
         false,
         false,
         {2, 1, 2},
         blocks_row_major(16, 8, 8),
         {8, 0, false},
         left_out_warning(8, "columns 16-19 and rows 8-11 are")},
        {"OneColumnLeftOut",
         17,
         8,
         8,
         0,
         false,
         true,
         {2, 1, 2},
         blocks_row_major(16, 8, 8),
         {8, 0, false},
         left_out_warning(8, "column 16 is")},
        {"RowsLeftOutBeforeColumnOrder",
         16,
         19,
         8,
         0,
         true,
         false,
         {2, 2, 4},
         {{0, 0, 8}, {0, 8, 8}, {8, 0, 8}, {8, 8, 8}},
         {8, 0, true},
         left_out_warning(8, "rows 16-18 are")},
        {"TilesAsColumnsWithoutMap",
         24,
         16,
         8,
         0,
         true,
         false,
         {3, 2, 6},
         {{0, 0, 8}, {0, 8, 8}, {8, 0, 8}, {8, 8, 8}, {16, 0, 8}, {16, 8, 8}},
         {8, 0, true},
         ""},
        // The column order goes over the whole tiles that are kept.
        {"TilesAsColumnsWhenTheTilesDoNotFit",
         12,
         8,
         8,
         0,
         true,
         false,
         {1, 1, 1},
         {{0, 0, 8}},
         {8, 0, true},
         left_out_warning(8, "columns 8-11 are")},
        // Metatiles first, then their sequence as the columns of the tile grid.
        {"TilesAsColumnsOfMetatiles",
         16,
         8,
         4,
         8,
         true,
         false,
         {4, 2, 8},
         {{0, 0, 4}, {8, 0, 4}, {4, 0, 4}, {12, 0, 4}, {0, 4, 4}, {8, 4, 4}, {4, 4, 4}, {12, 4, 4}},
         {4, 8, true},
         ""},
        // In map mode the numbering follows the columns; the buffer keeps row order.
        {"TilesAsColumnsWithMapKeepsRowOrder",
         24,
         16,
         8,
         0,
         true,
         true,
         {3, 2, 6},
         blocks_row_major(24, 16, 8),
         {8, 0, false},
         ""},
    };
}

class SliceTable : public testing::TestWithParam<SliceCase> {};

// Every byte is checked twice, once in a picture of its x and once in a picture of its y, so
// that each byte's source position is known whatever the image size.
TEST_P(SliceTable, TiledImageHoldsTheExpectedBlocks) {
    const SliceCase& tc = GetParam();
    SliceOptions settings;
    settings.tile_size = tc.tile_size;
    settings.metatile_size = tc.metatile_size;
    settings.tiles_as_columns = tc.tiles_as_columns;
    settings.make_map = tc.make_map;
    for (const bool by_x : {true, false}) {
        std::vector<uint8_t> upright(tc.width * tc.height);
        for (uint32_t y = 0; y < tc.height; ++y)
            for (uint32_t x = 0; x < tc.width; ++x) upright[y * tc.width + x] = static_cast<uint8_t>(by_x ? x : y);

        MessageLog log;
        const TiledImage tiles = slice_image(plain_image(tc.width, tc.height, upright), settings, log.sink());

        if (by_x) {
            EXPECT_EQ(log.err, tc.warning);
        }
        EXPECT_EQ(tiles.grid.tiles_across, tc.grid.tiles_across);
        EXPECT_EQ(tiles.grid.tiles_down, tc.grid.tiles_down);
        EXPECT_EQ(tiles.grid.tile_count, tc.grid.tile_count);
        // The picture as kept: its whole tiles.
        EXPECT_EQ(tiles.width, tc.width / tc.tile_size * tc.tile_size);
        EXPECT_EQ(tiles.height, tc.height / tc.tile_size * tc.tile_size);
        EXPECT_EQ(tiles.tile_size, tc.tile_size);
        EXPECT_EQ(tiles.order.tile_size, tc.order.tile_size);
        EXPECT_EQ(tiles.order.metatile_size, tc.order.metatile_size);
        EXPECT_EQ(tiles.order.tiles_as_columns, tc.order.tiles_as_columns);

        std::vector<uint8_t> expected;
        for (const Block& b : tc.expected)
            for (uint32_t r = 0; r < b.size; ++r)
                for (uint32_t c = 0; c < b.size; ++c) expected.push_back(upright[(b.y + r) * tc.width + b.x + c]);
        EXPECT_EQ(tiles.pixels, expected) << (by_x ? "x picture" : "y picture");
    }
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Slicing, SliceTable, testing::ValuesIn(slice_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(Slicing, QuietDoesNotSilenceTheWarning) {
    SliceOptions settings;
    settings.tile_size = 8;
    MessageLog log;
    slice_image(plain_image(12, 8, std::vector<uint8_t>(96, 1)), settings, log.sink());
    EXPECT_EQ(log.err, left_out_warning(8, "columns 8-11 are"));
}

// What a reader of the files takes the order to be, from the sizes alone.
TEST(TileOrder, FollowsWhatTheCutsApplied) {
    const struct {
        uint32_t width, height, tile, metatile;
        bool columns, map;
        TileOrder want;
    } cases[] = {
        {16, 8, 8, 0, false, false, {8, 0, false}},
        {32, 16, 8, 16, true, false, {8, 16, true}},
        {32, 16, 8, 16, true, true, {8, 16, false}},   // -tc only numbers the tiles of a map
        {24, 16, 8, 16, false, false, {8, 0, false}},  // metatiles do not fit: skipped
        {32, 32, 16, 8, true, false, {8, 0, false}},   // tiles do not fit the metatile strip
        {32, 32, 16, 8, false, true, {16, 0, false}},
        {4, 4, 8, 0, true, false, {1, 0, false}},  // nothing fits: row order
        {4, 4, 0, 0, true, false, {1, 0, true}},   // no tile size: single pixels, in columns
    };
    for (const auto& c : cases) {
        const TileOrder got = applied_tile_order(c.width, c.height, c.tile, c.metatile, c.columns, c.map);
        EXPECT_EQ(got.tile_size, c.want.tile_size)
            << c.width << "x" << c.height << " t" << c.tile << " T" << c.metatile;
        EXPECT_EQ(got.metatile_size, c.want.metatile_size) << c.width << "x" << c.height;
        EXPECT_EQ(got.tiles_as_columns, c.want.tiles_as_columns) << c.width << "x" << c.height;
    }
}

TEST(TileOrder, PositionsFollowTheMetatiles) {
    struct Case {
        uint32_t sequence, metatile;
        TilePosition expected;
    };
    // A picture of 4 x 2 tiles of 8; with metatiles of 16 each holds 2 x 2 tiles, row by row;
    // metatiles of one tile leave the row order.
    const Case cases[] = {
        {5, 0, {1, 1}},  {3, 0, {3, 0}},  {0, 16, {0, 0}}, {1, 16, {1, 0}}, {2, 16, {0, 1}},
        {3, 16, {1, 1}}, {4, 16, {2, 0}}, {7, 16, {3, 1}}, {5, 8, {1, 1}},
    };
    for (const Case& c : cases) {
        const TilePosition at = tile_position(c.sequence, 4, {8, c.metatile, false});
        EXPECT_EQ(at.x, c.expected.x) << c.sequence << " meta " << c.metatile;
        EXPECT_EQ(at.y, c.expected.y) << c.sequence << " meta " << c.metatile;
    }
}

// Frames of any whole number of tiles a side: their tiles row by row, the frames row by row.
TEST(TileOrder, PositionsFollowTheFrames) {
    struct Case {
        uint32_t sequence, frame_width, frame_height;
        TilePosition expected;
    };
    // A picture of 6 x 4 tiles of 8.
    const Case cases[] = {
        {0, 16, 32, {0, 0}},  {1, 16, 32, {1, 0}},  {2, 16, 32, {0, 1}}, {7, 16, 32, {1, 3}}, {8, 16, 32, {2, 0}},
        {23, 16, 32, {5, 3}}, {3, 32, 16, {3, 0}},  {4, 32, 16, {0, 1}}, {8, 32, 16, {0, 2}}, {4, 24, 16, {1, 1}},
        {6, 24, 16, {3, 0}},  {13, 24, 16, {1, 2}}, {7, 8, 8, {1, 1}},
    };
    for (const Case& c : cases) {
        const TilePosition at = tile_position(c.sequence, 6, {8, 0, false, c.frame_width, c.frame_height});
        EXPECT_EQ(at.x, c.expected.x) << c.sequence << " in " << c.frame_width << "x" << c.frame_height;
        EXPECT_EQ(at.y, c.expected.y) << c.sequence << " in " << c.frame_width << "x" << c.frame_height;
    }
}

TEST(TileOrder, FramesFitWholeTilesAndTheWholePicture) {
    EXPECT_TRUE(frames_fit(32, 64, 8, 16, 32));
    EXPECT_TRUE(frames_fit(48, 24, 8, 24, 24));
    EXPECT_TRUE(frames_fit(16, 16, 1, 16, 8));
    EXPECT_FALSE(frames_fit(40, 64, 8, 16, 32));  // no whole number of frames across
    EXPECT_FALSE(frames_fit(32, 48, 8, 16, 32));
    EXPECT_FALSE(frames_fit(32, 32, 16, 8, 16));  // the frame is no whole number of tiles
    EXPECT_FALSE(frames_fit(32, 32, 8, 0, 0));
}

// The sheet is cut frame by frame; a sheet the frames do not fit keeps the plain tile order.
TEST(Slicing, FramesCutTheSheetFrameByFrame) {
    // 32 x 16 pixels, each pixel the number of its 8 x 8 tile (row by row).
    std::vector<uint8_t> upright(32 * 16);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 32; ++x) upright[y * 32 + x] = static_cast<uint8_t>(y / 8 * 4 + x / 8);
    const struct {
        uint32_t frame_width, frame_height;
        std::vector<uint8_t> tiles;  // in the order cut
        bool frames;                 // whether the order is frame by frame
    } cases[] = {
        {8, 16, {0, 4, 1, 5, 2, 6, 3, 7}, true},
        {16, 16, {0, 1, 4, 5, 2, 3, 6, 7}, true},
        {32, 8, {0, 1, 2, 3, 4, 5, 6, 7}, true},
        {24, 16, {0, 1, 2, 3, 4, 5, 6, 7}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frame_width) + "x" + std::to_string(c.frame_height));
        SliceOptions options;
        options.tile_size = 8;
        options.frame_width = c.frame_width;
        options.frame_height = c.frame_height;
        MessageLog log;
        const TiledImage tiles = slice_image(plain_image(32, 16, upright), options, log.sink());
        EXPECT_EQ(log.err, "");
        std::vector<uint8_t> expected;
        for (const uint8_t t : c.tiles) expected.insert(expected.end(), 64, t);
        EXPECT_EQ(tiles.pixels, expected);
        EXPECT_EQ(tiles.order.frame_width, c.frames ? c.frame_width : 0);
        EXPECT_EQ(tiles.order.frame_height, c.frames ? c.frame_height : 0);
    }
}

// A grid asked for pads the picture's whole tiles with blank tiles, after the ragged edges are
// left out; the map is then the grid's size.
TEST(Slicing, PadsTheWholeTilesToTheGridAskedFor) {
    SliceOptions options;
    options.tile_size = 8;
    options.make_map = true;
    options.grid_width = 3;
    options.grid_height = 2;
    MessageLog log;
    const TiledImage tiles = slice_image(plain_image(12, 8, std::vector<uint8_t>(96, 5)), options, log.sink());
    EXPECT_EQ(log.err, left_out_warning(8, "columns 8-11 are"));
    EXPECT_EQ(tiles.width, 24u);
    EXPECT_EQ(tiles.height, 16u);
    EXPECT_EQ(tiles.grid.tiles_across, 3u);
    EXPECT_EQ(tiles.grid.tiles_down, 2u);
    // The first tile, then the padding's blank tiles.
    std::vector<uint8_t> expected(6 * 64, 0);
    std::fill_n(expected.begin(), 64, uint8_t{5});
    EXPECT_EQ(tiles.pixels, expected);
}

TEST(TileOrder, VisitsAscendingOrColumnByColumn) {
    EXPECT_EQ(tile_visit_order({3, 2, 6}, false), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(tile_visit_order({3, 2, 6}, true), (std::vector<uint32_t>{0, 3, 1, 4, 2, 5}));
}

}  // namespace
