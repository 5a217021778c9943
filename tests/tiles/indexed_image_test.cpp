// The picture as the read pass makes it from a record as read, and the read pass's steps on
// its indices.
#include "tiles/indexed_image.h"

#include <gtest/gtest.h>

#include <vector>

#include "image/image.h"

using namespace tessoir;

namespace {

using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint16_t>;

ImageRecord record_of(ImageFormat format, uint32_t width, uint32_t height, Bytes pixels) {
    ImageRecord image;
    image.format = format;
    image.width = width;
    image.height = height;
    image.pixel_count = width * height;
    image.pixels = std::move(pixels);
    // Four bytes for each of 256 colours.
    image.palette.assign(1024, 0);
    return image;
}

IndexedImage picture_of(Bytes pixels) {
    IndexedImage image;
    // The width has to be taken before the pixels are moved away below.
    image.width = static_cast<uint32_t>(pixels.size());
    image.height = 1;
    image.pixels = std::move(pixels);
    init_palette(image.palette);
    return image;
}

// BMP records hold the bottom row first. In the first case the rows (1, 2), (3, 4), (5, 6) change
// places around the middle one; the even count has no middle row, and a single row stays as it is.
TEST(IndexImage, ThePictureComesOutUpright) {
    const struct {
        const char* name;
        ImageRecord record;
        Bytes upright;
    } cases[] = {
        {"BMP rows reversed", record_of(ImageFormat::BMP, 2, 3, {1, 2, 3, 4, 5, 6}), {5, 6, 3, 4, 1, 2}},
        {"BMP, even row count", record_of(ImageFormat::BMP, 1, 4, {1, 2, 3, 4}), {4, 3, 2, 1}},
        {"BMP of one row", record_of(ImageFormat::BMP, 3, 1, {1, 2, 3}), {1, 2, 3}},
        {"other formats arrive upright", record_of(ImageFormat::PCX, 2, 3, {1, 2, 3, 4, 5, 6}), {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        const IndexedImage image = index_image(c.record);
        EXPECT_EQ(image.pixels, c.upright) << c.name;
        EXPECT_EQ(image.width, c.record.width) << c.name;
        EXPECT_EQ(image.height, c.record.height) << c.name;
        EXPECT_FALSE(image.color_words) << c.name;
    }
}

TEST(IndexImage, ThePaletteInFifteenBitColorEveryEntryInUse) {
    ImageRecord record = record_of(ImageFormat::PCX, 2, 1, {0, 2});
    record.color_count = 3;
    // Each channel keeps its upper five bits: 24, 16, 8 become red 3, green 2 and blue 1, with red
    // in the lowest bits of the word. 248 and 255 both become 31.
    const uint8_t entries[] = {8, 16, 24, 0, 0, 0, 248, 0, 255, 0, 0, 0};  // blue, green, red, fourth byte
    std::copy(std::begin(entries), std::end(entries), record.palette.begin());
    const IndexedImage image = index_image(record);
    EXPECT_EQ(image.color_count, 3u);
    EXPECT_EQ(image.palette.count, 3);
    EXPECT_EQ(image.palette.colors[0], 3 | 2 << 5 | 1 << 10);
    EXPECT_EQ(image.palette.colors[1], 31);
    EXPECT_EQ(image.palette.colors[2], 31 << 10);
    // Entry 3 lies past color_count, so it is empty and not in use although the record has palette
    // bytes for it.
    EXPECT_EQ(image.palette.colors[3], EMPTY_COLOR);
    EXPECT_EQ(image.palette.used[2], 1);
    EXPECT_EQ(image.palette.used[3], 0);
}

TEST(ColorWordImage, WordsUprightTheirCountAndTheBlankColor) {
    // A 2 x 2 BMP record, bottom row first: red, red / green, a transparent blue.
    ImageRecord record;
    record.format = ImageFormat::BMP;
    record.kind = PixelKind::TRUE_COLOR;
    record.width = 2;
    record.height = 2;
    record.pixel_count = 4;
    record.rgba = {{255, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 0}};
    const IndexedImage image = color_word_image(record, std::nullopt);
    EXPECT_TRUE(image.color_words);
    EXPECT_TRUE(image.pixels.empty());
    // The top row comes first: green, blue, then the two reds. The transparent pixel keeps its own
    // colour as a word, and the repeated red counts once in color_count.
    EXPECT_EQ(image.words, (Words{31 << 5, 31 << 10, 31, 31}));
    EXPECT_EQ(image.color_count, 3u);
    EXPECT_EQ(image.blank_color, 31 << 10);  // the first transparent pixel's
    // A blank colour passed in takes precedence over the transparent pixel; it is 24-bit and comes
    // out as a 15-bit word.
    EXPECT_EQ(color_word_image(record, 0xFFFFFF).blank_color, 0x7FFF);
    // The words carry the colours themselves, so the palette stays empty.
    EXPECT_EQ(image.palette.colors[0], EMPTY_COLOR);
}

TEST(SwapColors, ExchangesPixelsAndColorsOfTheTwoIndices) {
    IndexedImage image = picture_of({0, 5, 3});
    image.palette.colors[0] = 0x1111;
    image.palette.colors[5] = 0x5555;
    image.palette.used[5] = 1;
    swap_colors(image, 0, 5);
    EXPECT_EQ(image.pixels, (Bytes{5, 0, 3}));
    EXPECT_EQ(image.palette.colors[0], 0x5555);
    EXPECT_EQ(image.palette.colors[5], 0x1111);
    // The used flags are not exchanged: they stay with their index while the colours and pixels
    // move.
    EXPECT_EQ(image.palette.used[5], 1);
    EXPECT_EQ(image.palette.used[0], 0);

    // An index swapped with itself must leave the pixels alone.
    swap_colors(image, 3, 3);
    EXPECT_EQ(image.pixels, (Bytes{5, 0, 3}));
}

TEST(MarkUsedColors, FlagsExactlyTheIndicesPixelsUseBelowCount) {
    IndexedImage image = picture_of({0, 3, 7, 3, 20, 0});
    image.palette.count = 16;
    // All flags start set, so the test also shows that those below count are cleared when no pixel
    // uses them. Index 20 is in the picture but past count 16, so it is not counted and its flag
    // stays.
    image.palette.used.fill(1);
    EXPECT_EQ(mark_used_colors(image), 3);
    EXPECT_EQ(count_used_colors(image.palette), 3);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(image.palette.used[i] != 0, i == 0 || i == 3 || i == 7) << i;
    EXPECT_EQ(image.palette.used[20], 1);  // beyond count: not looked at
}

TEST(RemapPixels, TakesTheLowByteOfTheRemapEntry) {
    IndexedImage image = picture_of({0, 1, 2, 3});
    // Only entries 1 and 3 are changed; pixels 0 and 2 keep their values because the table starts
    // out mapping each index to itself. 0x105 does not fit a byte and leaves 5.
    image.palette.remap[1] = 7;
    image.palette.remap[3] = 0x105;
    remap_pixels(image);
    EXPECT_EQ(image.pixels, (Bytes{0, 7, 2, 5}));
}

TEST(AddColorOffset, LeavesIndexZeroUnlessForcedAndWrapsAround) {
    IndexedImage image = picture_of({0, 5, 250});
    add_color_offset(image, 16, false);
    // 250 + 16 is 266, which wraps to 10 in a byte. Index 0 stays 0 here and becomes 16 only when
    // forced.
    EXPECT_EQ(image.pixels, (Bytes{0, 21, 10}));
    IndexedImage forced = picture_of({0, 5, 250});
    add_color_offset(forced, 16, true);
    EXPECT_EQ(forced.pixels, (Bytes{16, 21, 10}));
}

// Padding adds blank pixels on the right and at the bottom: index 0, or the blank colour of
// words; a size smaller than the picture's is no cut.
TEST(PadImage, BlankPixelsOnTheRightAndAtTheBottom) {
    IndexedImage image;
    image.width = 2;
    image.height = 2;
    image.pixels = {1, 2, 3, 4};
    pad_image(image, 3, 3);
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 3u);
    // Each row grows by one pixel, so the second row now starts at offset 3 instead of 2, and a
    // whole blank row follows.
    EXPECT_EQ(image.pixels, (Bytes{1, 2, 0, 3, 4, 0, 0, 0, 0}));
    // Each side is handled on its own: width 1 is below the present 3 and is ignored, while height
    // 4 still adds a row.
    pad_image(image, 1, 4);
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.pixels, (Bytes{1, 2, 0, 3, 4, 0, 0, 0, 0, 0, 0, 0}));

    IndexedImage words;
    words.width = 1;
    words.height = 1;
    words.color_words = true;
    words.words = {0x1234};
    // A blank colour other than 0 shows that the padding of words takes this colour and not index
    // 0.
    words.blank_color = 0x7C00;
    pad_image(words, 2, 2);
    EXPECT_EQ(words.words, (Words{0x1234, 0x7C00, 0x7C00, 0x7C00}));
    EXPECT_TRUE(words.pixels.empty());
}

}  // namespace
