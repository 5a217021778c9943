// True-colour images reduced to palettes of 15-bit colours: index 0, the order of the other
// colours, the colour limit, and the 15-bit words of the true-colour output.
#include "image/true_color.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/gba.h"
#include "image/image.h"
#include "tests/image/load.h"
#include "palette/palette.h"

using namespace tessoir;

namespace {

using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint16_t>;

ImageRecord load_fixture(const std::string& name) {
    ImageRecord image;
    const ImageError error = load_image(std::string(TESSOIR_FIXTURES) + "/png/" + name, image);
    EXPECT_EQ(error, ImageError::NONE) << name << ": " << image_error_text(error);
    return image;
}

// The pixels as seen, top row first.
Bytes upright(const ImageRecord& image) {
    if (!bottom_row_first(image)) return image.pixels;
    Bytes out;
    for (uint32_t r = image.height; r-- > 0;)
        out.insert(out.end(), image.pixels.begin() + r * image.width, image.pixels.begin() + (r + 1) * image.width);
    return out;
}

// The palette as the rest of the program reads it: through the 15-bit conversion.
Words palette_words(const ImageRecord& image) {
    PaletteRecord palette;
    init_palette(palette);
    palette_from_image(image.palette, palette, image.color_count);
    return Words(palette.colors.begin(), palette.colors.begin() + image.color_count);
}

ImageRecord true_color_record(uint32_t width, uint32_t height, std::vector<Rgba> rgba,
                              ImageFormat format = ImageFormat::PNG) {
    ImageRecord image;
    image.format = format;
    image.kind = PixelKind::TRUE_COLOR;
    image.bits_per_pixel = 32;
    image.width = width;
    image.height = height;
    image.pixel_count = width * height;
    image.rgba = std::move(rgba);
    return image;
}

// The 5 x 3 fixture picture, as seen:
//   A  B  A  C  D        A = 200,100,48   A' = 207,103,55 (the same 15-bit colour as A)
//   B  T1 E  A  T2       B = black        C = white        D = 10,200,30
//   F  A' B  G  A        E = 90,90,250    F = red          G = blue
// T1 and T2 are fully transparent (alpha 0), black and magenta underneath.
constexpr uint16_t A = 0x1999, B = 0x0000, C = 0x7FFF, D = 0x0F21, E = 0x7D6B, F = 0x001F, G = 0x7C00, T2 = 0x7C1F;

TEST(TrueColorReduction, TransparentPixelsTakeIndexZeroAndColorsFollowInOrderOfAppearance) {
    // The same picture with alpha from three writers and layouts, BMP rows bottom row first.
    for (const char* file : {"small_rgba_pil.png", "small_tc32_im.bmp", "small_tc32_rle_pil.tga"}) {
        SCOPED_TRACE(file);
        const TrueColorReduction r = reduce_true_color(load_fixture(file), {});
        ASSERT_FALSE(r.error);
        EXPECT_EQ(r.image.kind, PixelKind::INDEXED);
        EXPECT_EQ(r.image.color_count, 8u);
        // Index 0 is the transparent pixels' colour (black); opaque black keeps an index of its own.
        EXPECT_EQ(upright(r.image), (Bytes{1, 2, 1, 3, 4, 2, 0, 5, 1, 0, 6, 1, 2, 7, 1}));
        EXPECT_EQ(palette_words(r.image), (Words{B, A, B, C, D, E, F, G}));
    }
}

TEST(TrueColorReduction, WithoutTransparentPixelsTheTopLeftColorIsIndexZero) {
    // 24-bit: T1 and T2 are opaque black and magenta. The record is bottom row first, but
    // the top-left pixel and the order of appearance are those of the picture as seen.
    const ImageRecord bmp = load_fixture("small_tc24_pil.bmp");
    ASSERT_EQ(bmp.format, ImageFormat::BMP);
    const TrueColorReduction r = reduce_true_color(bmp, {});
    ASSERT_FALSE(r.error);
    EXPECT_EQ(r.image.format, ImageFormat::BMP);
    EXPECT_EQ(upright(r.image), (Bytes{0, 1, 0, 2, 3, 1, 1, 4, 0, 5, 6, 0, 1, 7, 0}));
    EXPECT_EQ(palette_words(r.image), (Words{A, B, C, D, E, T2, F, G}));
}

TEST(TrueColorReduction, ANamedColorTakesIndexZeroWithTheTransparentPixels) {
    // White, compared after reduction to 15 bits (0xFAFBFC has the same top bits).
    for (uint32_t named : {0xFFFFFFu, 0xFAFBFCu}) {
        TrueColorOptions options;
        options.transparent_rgb = named;
        const TrueColorReduction r = reduce_true_color(load_fixture("small_rgba_pil.png"), options);
        ASSERT_FALSE(r.error);
        EXPECT_EQ(upright(r.image), (Bytes{1, 2, 1, 0, 3, 2, 0, 4, 1, 0, 5, 1, 2, 6, 1}));
        EXPECT_EQ(palette_words(r.image), (Words{C, A, B, D, E, F, G}));
    }
    // A colour the image does not hold still takes index 0.
    TrueColorOptions options;
    options.transparent_rgb = 0x123456;
    const TrueColorReduction r = reduce_true_color(load_fixture("small_tc24_pil.bmp"), options);
    ASSERT_FALSE(r.error);
    EXPECT_EQ(r.image.color_count, 9u);
    EXPECT_EQ(palette_words(r.image)[0], color_word(0x12, 0x34, 0x56));
    EXPECT_EQ(upright(r.image)[0], 1);
}

TEST(TrueColorReduction, TooManyColorsNamesTheCountAndTheFirstPixelLeftOut) {
    TrueColorOptions options;
    options.max_colors = 4;
    // Index 0 and A, B, C fit; D at (4, 0) is the first colour without an index.
    TrueColorReduction r = reduce_true_color(load_fixture("small_rgba_pil.png"), options);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->color_count, 8u);
    EXPECT_EQ(r.error->x, 4u);
    EXPECT_EQ(r.error->y, 0u);
    EXPECT_TRUE(r.image.pixels.empty() && r.image.palette.empty());

    // Without transparent pixels A is index 0, so D fits and E at (2, 1) is left out: the
    // position is that of the picture as seen, whatever the row order of the record.
    r = reduce_true_color(load_fixture("small_tc24_pil.bmp"), options);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->color_count, 8u);
    EXPECT_EQ(r.error->x, 2u);
    EXPECT_EQ(r.error->y, 1u);
}

TEST(TrueColorReduction, SixteenColorsFitTheSixteenColorLimitAndSeventeenDoNot) {
    std::vector<Rgba> rgba;
    for (uint8_t i = 0; i < 17; ++i) rgba.push_back(Rgba{static_cast<uint8_t>(i * 8), 0, 0, 255});
    TrueColorOptions options;
    options.max_colors = 16;
    const TrueColorReduction fits =
        reduce_true_color(true_color_record(16, 1, std::vector<Rgba>(rgba.begin(), rgba.begin() + 16)), options);
    ASSERT_FALSE(fits.error);
    EXPECT_EQ(fits.image.color_count, 16u);
    EXPECT_EQ(fits.image.pixels.back(), 15);

    const TrueColorReduction over = reduce_true_color(true_color_record(17, 1, rgba), options);
    ASSERT_TRUE(over.error);
    EXPECT_EQ(over.error->color_count, 17u);
    EXPECT_EQ(over.error->x, 16u);
}

TEST(TrueColorReduction, AlphaBelow128IsTransparentWhateverTheColor) {
    // Alpha 127 is transparent, 128 opaque; index 0 takes the first transparent pixel's colour.
    const std::vector<Rgba> rgba = {{8, 0, 0, 255}, {0, 8, 0, 127}, {0, 0, 8, 0}, {0, 8, 0, 128}, {8, 0, 0, 255}};
    const TrueColorReduction r = reduce_true_color(true_color_record(5, 1, rgba), {});
    ASSERT_FALSE(r.error);
    EXPECT_EQ(r.image.pixels, (Bytes{1, 0, 0, 2, 1}));
    EXPECT_EQ(palette_words(r.image), (Words{1 << 5, 1, 1 << 5}));
}

TEST(TrueColorReduction, ThePaletteEntriesGiveBackEvery15BitColor) {
    // Every value of each component goes through the palette and back to its top five bits.
    std::vector<Rgba> rgba;
    for (int i = 0; i < 256; ++i) {
        const uint8_t v = static_cast<uint8_t>(i);
        rgba.push_back(Rgba{v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v * 37), 255});
    }
    const TrueColorReduction r = reduce_true_color(true_color_record(256, 1, rgba), {});
    ASSERT_FALSE(r.error);
    const Words words = palette_words(r.image);
    for (size_t i = 0; i < rgba.size(); ++i) EXPECT_EQ(words[r.image.pixels[i]], color_word(rgba[i].red, rgba[i].green, rgba[i].blue)) << i;
}

TEST(TrueColorWords, OneWordPerPixelTopRowFirstWithAlphaIgnored) {
    // A BMP record holds its rows bottom first; the words come out as the picture is seen.
    EXPECT_EQ(to_color_words(load_fixture("small_tc32_im.bmp")), (Words{A, B, A, C, D, B, B, E, A, T2, F, A, B, G, A}));

    // No colour limit: every 15-bit colour once, each as its own word.
    std::vector<Rgba> rgba;
    for (uint32_t w = 0; w < 32768; ++w)
        rgba.push_back(Rgba{static_cast<uint8_t>((w & 31) << 3 | 7), static_cast<uint8_t>(((w >> 5) & 31) << 3),
                            static_cast<uint8_t>(((w >> 10) & 31) << 3 | 4), static_cast<uint8_t>(w)});
    const Words all = to_color_words(true_color_record(256, 128, rgba));
    ASSERT_EQ(all.size(), 32768u);
    for (uint32_t w = 0; w < 32768; ++w) ASSERT_EQ(all[w], w);

    // Only a true-colour record has words to give.
    const TrueColorReduction reduced = reduce_true_color(load_fixture("small_tc24_pil.bmp"), {});
    ASSERT_FALSE(reduced.error);
    EXPECT_TRUE(to_color_words(reduced.image).empty());
}

TEST(TrueColorWords, TheBackdropIsTheColorIndexZeroWouldHave) {
    // The first transparent pixel's colour (black under T1), or the named one.
    EXPECT_EQ(backdrop_color(load_fixture("small_rgba_pil.png"), std::nullopt), B);
    EXPECT_EQ(backdrop_color(load_fixture("small_rgba_pil.png"), 0xFAFBFCu), C);
    // Without transparent pixels the top-left pixel as seen, not the record's first.
    EXPECT_EQ(backdrop_color(load_fixture("small_tc24_pil.bmp"), std::nullopt), A);
    for (const char* file : {"small_rgba_pil.png", "small_tc32_im.bmp", "small_tc24_pil.bmp"}) {
        SCOPED_TRACE(file);
        const ImageRecord image = load_fixture(file);
        const TrueColorReduction r = reduce_true_color(image, {});
        ASSERT_FALSE(r.error);
        EXPECT_EQ(backdrop_color(image, std::nullopt), palette_words(r.image)[0]);
    }
}

// The pixels as RGBA, upright, alpha 0 exactly where the reduction gives index 0 (transparent
// pixels, the named colour's, or in a picture of neither the top-left pixel's colour).
TEST(TrueColorIndexZero, AlphaMarksThePixelsTheReductionGivesIndexZero) {
    for (const char* file : {"small_rgba_pil.png", "small_tc32_im.bmp", "small_tc24_pil.bmp", "tc32_rle_im.tga"})
        for (const std::optional<uint32_t> named : {std::optional<uint32_t>{}, std::optional<uint32_t>{0xFFFFFF}}) {
            SCOPED_TRACE(std::string(file) + (named ? " with a named colour" : ""));
            const ImageRecord image = load_fixture(file);
            const TrueColorReduction r = reduce_true_color(image, {256, named});
            ASSERT_FALSE(r.error);
            const Bytes indices = upright(r.image);
            const Bytes rgba = index_zero_as_alpha(image, named);
            ASSERT_EQ(rgba.size(), 4 * indices.size());
            for (uint32_t y = 0; y < image.height; ++y)
                for (uint32_t x = 0; x < image.width; ++x) {
                    const size_t i = size_t{y} * image.width + x;
                    const Rgba seen = true_color_at(image, record_row(image, y) * image.width + x);
                    EXPECT_EQ(rgba[4 * i + 3], indices[i] == 0 ? 0 : 255) << x << ", " << y;
                    EXPECT_EQ(Bytes(rgba.begin() + 4 * i, rgba.begin() + 4 * i + 3),
                              (Bytes{seen.red, seen.green, seen.blue}));
                }
        }
    EXPECT_TRUE(index_zero_as_alpha(load_fixture("idx4_pil.png"), std::nullopt).empty());
}

}  // namespace
