/*
 * Pins how a palette record is reset, filled from four-byte picture entries and searched. A test
 * builds a PaletteRecord, loads it through palette_from_image or writes its fields by hand, and
 * checks the slots the functions leave or pick. find_color and find_free_index stop at count, so
 * count matters as much as the slot contents.
 */
#include "palette/palette.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tessoir;

namespace {

TEST(InitPalette, ClearsEverySlot) {
    PaletteRecord palette;
    palette.count = 9;
    palette.used.fill(1);
    init_palette(palette);
    EXPECT_EQ(palette.count, 0);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(palette.colors[i], EMPTY_COLOR);
        EXPECT_EQ(palette.used[i], 0);
        EXPECT_EQ(palette.remap[i], i);
    }
}

TEST(PaletteFromImage, KeepsTheTopFiveBitsOfEachComponent) {
    // Entries are blue, green, red, fourth byte.
    const std::vector<uint8_t> entries = {
        255, 0, 0, 0, 0, 0, 255, 0, 255, 255, 255, 9, 7, 8, 15, 0, 16, 247, 248, 0,
    };
    PaletteRecord palette;
    init_palette(palette);
    palette_from_image(entries, palette, 5);
    EXPECT_EQ(palette.count, 5);
    EXPECT_EQ(palette.colors[0], 31 << 10);
    EXPECT_EQ(palette.colors[1], 31);
    EXPECT_EQ(palette.colors[2], 0x7FFF);
    EXPECT_EQ(palette.colors[3], (0 << 10) | (1 << 5) | 1);
    // Each byte loses its low three bits: 16 gives 2, 247 gives 30 and 248 gives 31.
    EXPECT_EQ(palette.colors[4], (2 << 10) | (30 << 5) | 31);
    EXPECT_EQ(palette.used[4], 1);
    EXPECT_EQ(palette.colors[5], EMPTY_COLOR);
}

TEST(PaletteFromImage, LeavesUndefinedSlotsEmptyForReplaceColor) {
    const std::vector<uint8_t> entries(1024, 200);
    PaletteRecord palette;
    init_palette(palette);
    palette_from_image(entries, palette, 16);
    EXPECT_EQ(palette.count, 16);
    EXPECT_EQ(palette.used[15], 1);
    EXPECT_EQ(palette.used[16], 0);
    EXPECT_EQ(palette.colors[16], EMPTY_COLOR);
    // Slots 16 to 255 hold EMPTY_COLOR: 256 - 16 = 240 replacements, the last one in slot 255.
    EXPECT_EQ(replace_color(EMPTY_COLOR, 0, palette), 240);
    EXPECT_EQ(palette.colors[255], 0);
}

TEST(PaletteSearch, NeverAnswersIndexZero) {
    PaletteRecord palette;
    init_palette(palette);
    palette.count = 4;
    palette.colors[0] = 0x1234;
    palette.colors[2] = 0x0042;
    palette.colors[3] = 0x0042;
    palette.colors[5] = 0x0555;  // beyond count
    EXPECT_EQ(find_color(palette, 0x1234), -1);
    // Slots 2 and 3 hold the same word; the lower index wins.
    EXPECT_EQ(find_color(palette, 0x0042), 2);
    EXPECT_EQ(find_color(palette, 0x0555), -1);

    // The unlisted flags become 0, yet slot 4 is no answer below, since count is 4.
    palette.used = {1, 1, 0, 1};
    EXPECT_EQ(find_free_index(palette), 2);
    palette.used[2] = 1;
    EXPECT_EQ(find_free_index(palette), -1);
    EXPECT_EQ(count_used_colors(palette), 4);
    palette.count = 0;
    EXPECT_EQ(count_used_colors(palette), 0);
}

}  // namespace
