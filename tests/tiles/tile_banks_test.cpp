#include "tiles/tile_banks.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tile_test_support.h"
#include "tiles/tile_map.h"

using namespace tessoir;

namespace {

using tile_test::mirror_h;
using tile_test::Tile;
using tile_test::tile_row;

// A tile of two values in a fixed, unsymmetric pattern.
Tile two_values(uint8_t a, uint8_t b) {
    Tile t(64);
    for (uint32_t i = 0; i < 64; ++i) t[i] = (i % 7 == 0 || i < 3) ? a : b;
    return t;
}

TEST(TileBanks, DrawnBanksComeFromTheGroupsOfSixteen) {
    Tile with_entry_zero = two_values(0x31, 0x3F);
    with_entry_zero[10] = 0x10;  // entry 0 of bank 1: transparent, belongs to no group
    const std::vector<Tile> tiles = {two_values(0x21, 0x2E), Tile(64, 0), with_entry_zero, two_values(0x05, 0x0F)};
    const TiledImage image = tile_row(tiles, 8);
    DrawnBanks drawn = banks_from_indices(image);
    EXPECT_FALSE(drawn.spanning_tile);
    EXPECT_EQ(drawn.banks, (std::vector<uint8_t>{2, 0, 3, 0}));
    EXPECT_EQ(drawn.highest_bank, 3);
    const TiledImage banked = in_drawn_banks(image, drawn.banks);
    EXPECT_EQ(banked.pixels[0], 0x01);
    EXPECT_EQ(banked.pixels[64 * 2 + 10], 0x00);
    EXPECT_EQ(banked.banks, drawn.banks);

    const TiledImage spanning = tile_row({two_values(0x21, 0x2E), Tile(64, 0), two_values(0x41, 0x52)}, 8);
    const DrawnBanks bad = banks_from_indices(spanning);
    ASSERT_TRUE(bad.spanning_tile);
    EXPECT_EQ(*bad.spanning_tile, 2u);
    EXPECT_EQ(bad.first_group, 4);
    EXPECT_EQ(bad.second_group, 5);
}

TEST(TileBanks, ColorSetsLeaveOutIndexZeroAndMergeEqualWords) {
    std::array<uint16_t, 256> colors{};
    for (size_t i = 0; i < 256; ++i) colors[i] = static_cast<uint16_t>(1000 - i);
    colors[7] = colors[3];  // two indices of one colour
    const TiledImage image = tile_row({two_values(3, 7), two_values(0, 9), Tile(64, 0)}, 8);
    const auto sets = tile_color_sets(image, colors);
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
        const TiledImage image =
            tile_row({two_values(1, 2), c.mirrored ? mirror_h(second, 8) : second, two_values(4, 5)}, 8);
        MapOptions options;
        options.optimize_map = c.optimize;
        options.flip_check = c.flip_check;
        options.blank_tiles_only = c.blank_only;
        const TiledImage banked = in_packed_banks(image, fitting, banks, colors, options, 2);
        EXPECT_EQ(banked.banks, (std::vector<uint8_t>{2, static_cast<uint8_t>(2 + c.expected), 3}));
        // Pixels are now indices within the chosen bank.
        const std::vector<uint8_t>& pixels = banked.pixels;
        EXPECT_EQ(Tile(pixels.begin(), pixels.begin() + 64), two_values(1, 2));
        const Tile expected_second = c.expected == 1 ? two_values(1, 2) : two_values(3, 4);
        EXPECT_EQ(Tile(pixels.begin() + 64, pixels.begin() + 128),
                  c.mirrored ? mirror_h(expected_second, 8) : expected_second);
        EXPECT_EQ(Tile(pixels.begin() + 128, pixels.begin() + 192), two_values(2, 3));
    }
}

TEST(TileBanks, MapEntriesTakeEachPositionsBank) {
    TiledImage image = tile_row({two_values(1, 2), two_values(1, 2), Tile(64, 0)}, 8);
    image.banks = {3, 15, 0};
    MapOptions options;
    options.map_bank = 7;  // not used once banks are given per position
    options.vram_offset = 2;
    options.quiet = true;
    const MapResult map = build_tile_map(image, options, [](const Message&) {});
    EXPECT_EQ(map.map, (TileMap{0x3002, 0xF002, 0x0003}));
}

}  // namespace
