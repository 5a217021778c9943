#include "tiles/slicing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/message_log.h"
#include "image/image.h"
#include "tile_test_support.h"

namespace {

using tile_test::plain_image;

// A square block of the upright picture, copied row by row.
struct Block {
    uint32_t x, y, size;
};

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
    ImageFormat format;
    uint32_t tile_size, metatile_size;
    bool tiles_as_columns, make_map;
    TileGrid grid;
    std::vector<Block> expected;  // the buffer afterwards, as blocks of the upright picture
    uint32_t width_after, height_after;
    std::string warning;  // standard error, empty when none
};

void PrintTo(const SliceCase& c, std::ostream* os) { *os << c.name; }

std::string tilesize_warning(int size) {
    return "\n***WARNING: either height or width is not a multiple of tilesize " + std::to_string(size) + "!\n";
}

// The warning of a picture cut to its whole tiles.
std::string left_out_warning(int size, const std::string& left_out) {
    return "\n***WARNING: either height or width is not a multiple of tilesize " + std::to_string(size) + ": " +
           left_out + " left out!\n";
}

std::vector<SliceCase> slice_cases() {
    return {
        {"TwoTilesSideBySide", 16, 8, ImageFormat::PCX, 8, 0, false, false, {2, 1, 2}, blocks_row_major(16, 8, 8), 8, 16, ""},
        {"TileSizeOneKeepsRowOrder",
         5,
         3,
         ImageFormat::PCX,
         1,
         0,
         false,
         false,
         {5, 3, 15},
         blocks_row_major(5, 3, 1),
         1,
         15,
         ""},
        {"Metatiles",
         32,
         16,
         ImageFormat::PCX,
         8,
         16,
         false,
         false,
         {4, 2, 8},
         concat({blocks_row_major(16, 16, 8, 0, 0), blocks_row_major(16, 16, 8, 16, 0)}),
         8,
         64,
         ""},
        {"MetatileNotDividingFallsBackToTiles",
         24,
         16,
         ImageFormat::PCX,
         8,
         16,
         false,
         false,
         {3, 2, 6},
         blocks_row_major(24, 16, 8),
         8,
         48,
         tilesize_warning(16)},
        {"TileLargerThanMetatileStaysInMetatiles",
         32,
         32,
         ImageFormat::PCX,
         16,
         8,
         false,
         false,
         {2, 2, 4},
         blocks_row_major(32, 32, 8),
         8,
         128,
         tilesize_warning(16)},
        {"ImageSmallerThanTile",
         4,
         4,
         ImageFormat::PCX,
         8,
         0,
         false,
         false,
         {0, 0, 0},
         {},
         8,
         0,
         left_out_warning(8, "columns 0-3 and rows 0-3 are")},
        // The whole tiles are cut; the right columns and the bottom rows as seen are left out.
        {"RaggedEdgesAreLeftOut",
         20,
         12,
         ImageFormat::BMP,
         8,
         0,
         false,
         false,
         {2, 1, 2},
         blocks_row_major(16, 8, 8),
         8,
         16,
         left_out_warning(8, "columns 16-19 and rows 8-11 are")},
        {"OneColumnLeftOut",
         17,
         8,
         ImageFormat::PCX,
         8,
         0,
         false,
         true,
         {2, 1, 2},
         blocks_row_major(16, 8, 8),
         8,
         16,
         left_out_warning(8, "column 16 is")},
        {"RowsLeftOutBeforeColumnOrder",
         16,
         19,
         ImageFormat::PCX,
         8,
         0,
         true,
         false,
         {2, 2, 4},
         {{0, 0, 8}, {0, 8, 8}, {8, 0, 8}, {8, 8, 8}},
         8,
         32,
         left_out_warning(8, "rows 16-18 are")},
        {"TilesAsColumnsWithoutMap",
         24,
         16,
         ImageFormat::PCX,
         8,
         0,
         true,
         false,
         {3, 2, 6},
         {{0, 0, 8}, {0, 8, 8}, {8, 0, 8}, {8, 8, 8}, {16, 0, 8}, {16, 8, 8}},
         8,
         48,
         ""},
        // In map mode the numbering follows the columns; the buffer keeps row order.
        {"TilesAsColumnsWithMapKeepsRowOrder",
         24,
         16,
         ImageFormat::PCX,
         8,
         0,
         true,
         true,
         {3, 2, 6},
         blocks_row_major(24, 16, 8),
         8,
         48,
         ""},
        {"BmpRowsAreTurnedUpright",
         8,
         16,
         ImageFormat::BMP,
         8,
         0,
         false,
         false,
         {1, 2, 2},
         blocks_row_major(8, 16, 8),
         8,
         16,
         ""},
    };
}

class SliceTable : public testing::TestWithParam<SliceCase> {};

// Every byte is checked twice, once in a picture of its x and once in a picture of its y, so
// that each byte's source position is known whatever the image size.
TEST_P(SliceTable, PreparedBufferHoldsTheExpectedBlocks) {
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
        std::vector<uint8_t> stored = upright;
        if (tc.format == ImageFormat::BMP)
            for (uint32_t y = 0; y < tc.height; ++y)
                std::copy_n(upright.begin() + (tc.height - 1 - y) * tc.width, tc.width, stored.begin() + y * tc.width);
        ImageRecord image = plain_image(tc.width, tc.height, stored);
        image.format = tc.format;

        MessageLog log;
        const TileGrid grid = prepare_image(image, settings, log.sink());
        const std::string err = log.err;

        if (by_x) {
            EXPECT_EQ(err, tc.warning);
        }
        EXPECT_EQ(grid.tiles_across, tc.grid.tiles_across);
        EXPECT_EQ(grid.tiles_down, tc.grid.tiles_down);
        EXPECT_EQ(grid.tile_count, tc.grid.tile_count);
        EXPECT_EQ(image.width, tc.width_after);
        EXPECT_EQ(image.height, tc.height_after);
        EXPECT_EQ(image.pixel_count, image.width * image.height);

        std::vector<uint8_t> expected;
        for (const Block& b : tc.expected)
            for (uint32_t r = 0; r < b.size; ++r)
                for (uint32_t c = 0; c < b.size; ++c) expected.push_back(upright[(b.y + r) * tc.width + b.x + c]);
        EXPECT_EQ(image.pixels, expected) << (by_x ? "x picture" : "y picture");
    }
}

INSTANTIATE_TEST_SUITE_P(Slicing, SliceTable, testing::ValuesIn(slice_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(Slicing, QuietDoesNotSilenceTheWarning) {
    SliceOptions settings;
    settings.tile_size = 8;
    ImageRecord image = plain_image(12, 8, std::vector<uint8_t>(96, 1));
    MessageLog log;
    prepare_image(image, settings, log.sink());
    EXPECT_EQ(log.err, left_out_warning(8, "columns 8-11 are"));
}

TEST(Slicing, ColumnOrderChecksTheCurrentShape) {
    // An unsliced 12 x 8 picture is not a multiple of 8 wide: warned, left alone.
    ImageRecord image = plain_image(12, 8, std::vector<uint8_t>(96));
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(i);
    const auto before = image.pixels;
    MessageLog columns;
    order_tiles_by_column(image, 8, 1, 1, columns.sink());
    EXPECT_EQ(columns.err, tilesize_warning(8));
    EXPECT_EQ(image.pixels, before);
}

TEST(Slicing, CopyTileTakesOneContiguousBlock) {
    ImageRecord image = plain_image(2, 6, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    std::vector<uint8_t> out(4);
    copy_tile(image, 1, 2, out);
    EXPECT_EQ(out, (std::vector<uint8_t>{5, 6, 7, 8}));
}

}  // namespace
