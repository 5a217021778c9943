/*
 * Exercises merge_palette, which folds an image's used colours into a shared master palette and
 * records in the image's remap where each one landed. Two small builders set up the master and the
 * image, and a third fills both so that their total sits at the edge of 256. The cases then check
 * the return value, the remap table, the master's contents or the logged error. The first case
 * merges twice into one master, so its second half depends on what the first half added.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/message_log.h"
#include "palette/palette.h"

using namespace tessoir;

namespace {

// Index 0 starts out used, so count_used_colors gives 1 for a fresh master. `depth` bounds the
// search for a free index.
PaletteRecord master_palette(int16_t depth) {
    PaletteRecord master;
    init_palette(master);
    master.used[0] = 1;
    master.count = depth;
    return master;
}

// An image palette of `count` entries whose used indices hold the given colours.
PaletteRecord image_palette(int16_t count, std::initializer_list<std::pair<int, uint16_t>> used) {
    PaletteRecord palette;
    init_palette(palette);
    palette.count = count;
    for (auto [index, color] : used) {
        palette.colors[index] = color;
        palette.used[index] = 1;
    }
    return palette;
}

TEST(MergePalette, AddsNewColorsAtTheLowestFreeIndexAndReusesKnownOnes) {
    PaletteRecord master = master_palette(256);
    PaletteRecord first = image_palette(16, {{0, 0x0001}, {1, 0x0010}, {2, 0x0020}, {3, 0x0030}});
    ASSERT_EQ(merge_palette(first, master, MessageLog().sink()), 0);
    EXPECT_EQ(master.colors[0], EMPTY_COLOR);  // index 0 is never merged
    EXPECT_EQ(master.colors[1], 0x0010);
    EXPECT_EQ(master.colors[3], 0x0030);
    // Index 0 plus the three colours added at 1 to 3.
    EXPECT_EQ(count_used_colors(master), 4);
    EXPECT_EQ(first.remap[0], 0);
    EXPECT_EQ(first.remap[1], 1);
    EXPECT_EQ(first.remap[3], 3);

    // Same colours at other indices, a duplicate within the image, an unused index.
    PaletteRecord second = image_palette(16, {{7, 0x0010}, {8, 0x0020}, {9, 0x0030}, {10, 0x0030}, {11, 0x0040}});
    second.colors[12] = 0x0777;
    ASSERT_EQ(merge_palette(second, master, MessageLog().sink()), 0);
    EXPECT_EQ(second.remap[7], 1);
    EXPECT_EQ(second.remap[8], 2);
    EXPECT_EQ(second.remap[9], 3);
    EXPECT_EQ(second.remap[10], 3);
    EXPECT_EQ(second.remap[11], 4);
    // An unused index keeps its own number and its 0x0777 is not added, so the master grows by
    // 0x0040 alone.
    EXPECT_EQ(second.remap[12], 12);
    EXPECT_EQ(count_used_colors(master), 5);
}

TEST(MergePalette, AColorOnlyAtMasterIndexZeroIsAddedAgain) {
    PaletteRecord master = master_palette(256);
    // The search for a known colour does not look at index 0, so the same word is stored a second
    // time, at index 1.
    master.colors[0] = 0x0123;
    PaletteRecord image = image_palette(4, {{2, 0x0123}});
    ASSERT_EQ(merge_palette(image, master, MessageLog().sink()), 0);
    EXPECT_EQ(image.remap[2], 1);
    EXPECT_EQ(master.colors[1], 0x0123);
}

// usedS 200 (index 0 and 1..199), usedM 100 (index 0 and 1..99), `common` shared colours.
void fill_for_room_test(PaletteRecord& image, PaletteRecord& master, int common) {
    master = master_palette(256);
    for (int j = 1; j < 100; ++j) {
        master.colors[j] = static_cast<uint16_t>(0x4000 + j);
        master.used[j] = 1;
    }
    image = image_palette(256, {});
    // Indices 1 to `common` repeat the master's 0x4000 + i; the others, index 0 included, take
    // words from 0x2000 up that the master lacks. This holds for `common` up to 99, the last index
    // filled in the master.
    for (int i = 0; i < 200; ++i) {
        image.used[i] = 1;
        image.colors[i] = static_cast<uint16_t>(i >= 1 && i <= common ? 0x4000 + i : 0x2000 + i);
    }
}

TEST(MergePalette, RoomTestPassesAtExactly256) {
    PaletteRecord image, master;
    // 43 shared colours leave 199 - 43 = 156 to add, and 100 + 156 = 256.
    fill_for_room_test(image, master, 43);
    MessageLog log;
    EXPECT_EQ(merge_palette(image, master, log.sink()), 0);
    EXPECT_EQ(log.err, "");
    EXPECT_EQ(count_used_colors(master), 256);
}

TEST(MergePalette, RoomTestFailsAbove256BeforeChangingAnything) {
    PaletteRecord image, master;
    fill_for_room_test(image, master, 42);
    const PaletteRecord master_before = master;
    MessageLog log;
    EXPECT_EQ(merge_palette(image, master, log.sink()), -1);
    // The 158 is 200 - 42 and counts the image's index 0, although only 157 colours would be
    // added; the 156 is 256 - 100.
    EXPECT_EQ(log.err, "***ERROR: need 158 free colors, only 156 available!\n");
    EXPECT_EQ(master.colors, master_before.colors);
    EXPECT_EQ(master.used, master_before.used);
}

TEST(MergePalette, SixteenColorMasterRunsOutOfFreeIndices) {
    // The room test counts against 256, so only the search for a free index stops this.
    PaletteRecord master = master_palette(16);
    PaletteRecord image = image_palette(256, {});
    // 0x101 to 0x10F take the free indices 1 to 15, and the colour at image index 16 finds none
    // left.
    for (int i = 0; i <= 16; ++i) {
        image.used[i] = 1;
        image.colors[i] = static_cast<uint16_t>(0x100 + i);
    }
    MessageLog log;
    EXPECT_EQ(merge_palette(image, master, log.sink()), -1);
    EXPECT_EQ(log.err, "***ERROR: no free index found!?\n");
    EXPECT_EQ(master.colors[15], 0x10F);  // the colours added before the failure stay
    EXPECT_EQ(count_used_colors(master), 16);
}

}  // namespace
