#include "tiles/tile_banks.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "image/image.h"
#include "tile_test_support.h"
#include "tiles/tile_map.h"

namespace {

using tile_test::mirror_h;
using tile_test::strip_image;
using tile_test::Tile;

// A tile of two values in a fixed, unsymmetric pattern.
Tile two_values(uint8_t a, uint8_t b) {
    Tile t(64);
    for (uint32_t i = 0; i < 64; ++i) t[i] = (i % 7 == 0 || i < 3) ? a : b;
    return t;
}

TEST(TileBanks, PositionsFollowTheSlicingOrder) {
    struct Case {
        uint32_t sequence, metatile;
        TilePosition expected;
    };
    // A picture of 4 x 2 tiles of 8; with metatiles of 16 each holds 2 x 2 tiles, row by row.
    const TileGrid grid{4, 2, 8};
    const Case cases[] = {
        {5, 0, {1, 1}},  {3, 0, {3, 0}},  {0, 16, {0, 0}}, {1, 16, {1, 0}},
        {2, 16, {0, 1}}, {3, 16, {1, 1}}, {4, 16, {2, 0}}, {7, 16, {3, 1}},
    };
    for (const Case& c : cases) {
        const TilePosition at = tile_position(c.sequence, grid, 8, c.metatile);
        EXPECT_EQ(at.x, c.expected.x) << c.sequence << " meta " << c.metatile;
        EXPECT_EQ(at.y, c.expected.y) << c.sequence << " meta " << c.metatile;
    }
}

TEST(TileBanks, DrawnBanksComeFromTheGroupsOfSixteen) {
    Tile with_entry_zero = two_values(0x31, 0x3F);
    with_entry_zero[10] = 0x10;  // entry 0 of bank 1: transparent, belongs to no group
    const std::vector<Tile> tiles = {two_values(0x21, 0x2E), Tile(64, 0), with_entry_zero, two_values(0x05, 0x0F)};
    ImageRecord image = strip_image(tiles, 8);
    const DrawnBanks drawn = banks_from_indices(image, 4, 8);
    EXPECT_FALSE(drawn.spanning_tile);
    EXPECT_EQ(drawn.banks, (std::vector<uint8_t>{2, 0, 3, 0}));
    EXPECT_EQ(drawn.highest_bank, 3);
    keep_bank_indices(image);
    EXPECT_EQ(image.pixels[0], 0x01);
    EXPECT_EQ(image.pixels[64 * 2 + 10], 0x00);

    ImageRecord spanning = strip_image({two_values(0x21, 0x2E), Tile(64, 0), two_values(0x41, 0x52)}, 8);
    const DrawnBanks bad = banks_from_indices(spanning, 3, 8);
    ASSERT_TRUE(bad.spanning_tile);
    EXPECT_EQ(*bad.spanning_tile, 2u);
    EXPECT_EQ(bad.first_group, 4);
    EXPECT_EQ(bad.second_group, 5);
}

TEST(TileBanks, ColorSetsLeaveOutIndexZeroAndMergeEqualWords) {
    std::array<uint16_t, 256> colors{};
    for (size_t i = 0; i < 256; ++i) colors[i] = static_cast<uint16_t>(1000 - i);
    colors[7] = colors[3];  // two indices of one colour
    const ImageRecord image = strip_image({two_values(3, 7), two_values(0, 9), Tile(64, 0)}, 8);
    const auto sets = tile_color_sets(image, 3, 8, colors);
    EXPECT_EQ(sets, (std::vector<std::vector<uint16_t>>{{997}, {991}, {}}));
}

// Banks {10, 20, 30, 40} and {30, 40, 50}: a tile of 30 and 40 fits both. Under the second it
// is the earlier tile of 10 and 20 in the first bank (indices 1 and 2 in either): it takes the
// second bank and repeats that tile, unless the map does not look for such repeats.
TEST(TileBanks, ATileThatFitsSeveralBanksTakesTheOneWhereItRepeatsAKeptTile) {
    std::array<uint16_t, 256> colors{};
    for (size_t i = 0; i < 256; ++i) colors[i] = static_cast<uint16_t>(10 * i);
    const std::vector<std::vector<uint16_t>> banks = {{10, 20, 30, 40}, {30, 40, 50}};
    const std::vector<std::vector<uint8_t>> fitting = {{0}, {0, 1}, {1}};
    struct Case {
        const char* name;
        bool mirrored, optimize, flip_check, blank_only;
        uint8_t expected;
    };
    const Case cases[] = {
        {"as it stands", false, true, true, false, 1},
        {"mirrored", true, true, true, false, 1},
        {"mirrored, flips not checked", true, true, false, false, 0},
        {"no repeats removed", false, false, true, false, 0},
        {"only blank tiles repeated", false, true, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Tile second = two_values(3, 4);
        ImageRecord image =
            strip_image({two_values(1, 2), c.mirrored ? mirror_h(second, 8) : second, two_values(4, 5)}, 8);
        const TileGrid grid{3, 1, 3};
        BankChoiceOptions options;
        options.optimize_map = c.optimize;
        options.flip_check = c.flip_check;
        options.blank_tiles_only = c.blank_only;
        const std::vector<uint8_t> chosen = assign_packed_banks(image, grid, fitting, banks, colors, options);
        EXPECT_EQ(chosen, (std::vector<uint8_t>{0, c.expected, 1}));
        // Pixels are now indices within the chosen bank.
        EXPECT_EQ(Tile(image.pixels.begin(), image.pixels.begin() + 64), two_values(1, 2));
        const Tile expected_second = c.expected == 1 ? two_values(1, 2) : two_values(3, 4);
        EXPECT_EQ(Tile(image.pixels.begin() + 64, image.pixels.begin() + 128),
                  c.mirrored ? mirror_h(expected_second, 8) : expected_second);
        EXPECT_EQ(Tile(image.pixels.begin() + 128, image.pixels.begin() + 192), two_values(2, 3));
    }
}

TEST(TileBanks, MapEntriesTakeEachPositionsBank) {
    const ImageRecord image = strip_image({two_values(1, 2), two_values(1, 2), Tile(64, 0)}, 8);
    const std::vector<uint8_t> banks = {3, 15, 0};
    MapOptions options;
    options.map_bank = 7;  // not used once banks are given per position
    options.vram_offset = 2;
    options.quiet = true;
    options.tile_banks = banks;
    const MapResult map = build_tile_map(image, {3, 1, 3}, options, [](Stream, std::string_view) {});
    EXPECT_EQ(map.map, (TileMap{0x3002, 0xF002, 0x0003}));
}

}  // namespace
