/*
 * Checks four in-place edits of indexed images on tiny pictures whose results can be worked out by
 * hand. Each test builds its record with image_of, runs one transform and compares the whole pixel
 * vector, so a stray change to a neighbouring pixel shows too.
 */
#include "image/transforms.h"

#include <gtest/gtest.h>

#include <vector>

#include "image/image.h"
#include "palette/palette.h"

namespace {

// Pixels are listed row by row and must number width * height, since nothing here checks it; the
// other fields keep their defaults.
ImageRecord image_of(uint32_t width, uint32_t height, std::vector<uint8_t> pixels) {
    ImageRecord image;
    image.width = width;
    image.height = height;
    image.pixel_count = width * height;
    image.pixels = std::move(pixels);
    return image;
}

// With three rows the middle one stays put.
TEST(FlipRows, ReversesTheRowOrder) {
    ImageRecord image = image_of(2, 3, {1, 2, 3, 4, 5, 6});
    flip_rows(image);
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{5, 6, 3, 4, 1, 2}));
    ImageRecord even = image_of(1, 4, {1, 2, 3, 4});
    flip_rows(even);
    EXPECT_EQ(even.pixels, (std::vector<uint8_t>{4, 3, 2, 1}));
    ImageRecord one_row = image_of(3, 1, {1, 2, 3});
    flip_rows(one_row);
    EXPECT_EQ(one_row.pixels, (std::vector<uint8_t>{1, 2, 3}));
}

// The used flag belongs to the index, not to the colour that moves.
TEST(SwapColors, ExchangesPixelsAndColorsOfTheTwoIndices) {
    ImageRecord image = image_of(3, 1, {0, 5, 3});
    PaletteRecord palette;
    init_palette(palette);
    palette.colors[0] = 0x1111;
    palette.colors[5] = 0x5555;
    palette.used[5] = 1;
    swap_colors(image, palette, 0, 5);
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{5, 0, 3}));
    EXPECT_EQ(palette.colors[0], 0x5555);
    EXPECT_EQ(palette.colors[5], 0x1111);
    EXPECT_EQ(palette.used[5], 1);
    EXPECT_EQ(palette.used[0], 0);

    swap_colors(image, palette, 3, 3);
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{5, 0, 3}));
}

// Entries left alone after init_palette map to themselves; 0x105 gives 5.
TEST(RemapPixels, TakesTheLowByteOfTheRemapEntry) {
    ImageRecord image = image_of(4, 1, {0, 1, 2, 3});
    PaletteRecord palette;
    init_palette(palette);
    palette.remap[1] = 7;
    palette.remap[3] = 0x105;
    remap_pixels(image, palette);
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{0, 7, 2, 5}));
}

// 250 + 16 = 266, which wraps to 10.
TEST(AddColorOffset, LeavesIndexZeroUnlessForcedAndWrapsAround) {
    ImageRecord image = image_of(3, 1, {0, 5, 250});
    add_color_offset(image, 16, false);
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{0, 21, 10}));
    ImageRecord forced = image_of(3, 1, {0, 5, 250});
    add_color_offset(forced, 16, true);
    EXPECT_EQ(forced.pixels, (std::vector<uint8_t>{16, 21, 10}));
}

}  // namespace
