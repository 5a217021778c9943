// PNG files of preview pictures, read back with libspng.
#include "preview/png.h"

#include <gtest/gtest.h>
#include <spng.h>

#include "common/png_reader.h"
#include "image/image.h"
#include "preview/render.h"

using namespace tessoir;

namespace {

TEST(PreviewPng, RoundTripsEveryByte) {
    // An odd width, so that no row length is a multiple of anything convenient.
    RgbPicture picture{37, 5, {}};
    // The picture needs 37 * 5 * 3 = 555 bytes. i * 97 alone would repeat after 256 bytes; adding
    // i / 7 breaks that, so byte 0 is 0 while byte 256 is 36, and displaced data is less likely to
    // compare equal.
    for (size_t i = 0; i < 3u * 37 * 5; ++i) picture.rgb.push_back(static_cast<uint8_t>(i * 97 + i / 7));
    const EncodedPng png = encode_png(picture);
    ASSERT_EQ(png.error, "");
    const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Has to stop the test when it fails: std::equal below reads eight bytes from the start of
    // png.bytes without knowing where they end.
    ASSERT_GT(png.bytes.size(), signature.size());
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.bytes.begin()));

    const DecodedPng decoded = read_png(png.bytes);
    ASSERT_EQ(decoded.error, 0) << spng_strerror(decoded.error);
    EXPECT_EQ(decoded.width, 37u);
    EXPECT_EQ(decoded.height, 5u);
    EXPECT_EQ(decoded.bit_depth, 8);
    EXPECT_EQ(decoded.color_type, SPNG_COLOR_TYPE_TRUECOLOR);
    EXPECT_EQ(decoded.rgb, picture.rgb);
}

// The first picture has no pixels at all. The second is 2 x 2 and so needs 12 bytes of colour, but
// gets 11.
TEST(PreviewPng, PicturesThatCannotBeFilesGiveAnError) {
    EXPECT_NE(encode_png({}).error, "");
    EXPECT_NE(encode_png({2, 2, std::vector<uint8_t>(11)}).error, "");
    // No tiles: the sheet is empty and has no PNG.
    const Rendered sheet = render_tiles({{}, PixelFormat::INDEX_8, 8}, {});
    const EncodedPng png = encode_png(sheet.picture);
    EXPECT_NE(png.error, "");
    EXPECT_TRUE(png.bytes.empty());
}

// Indexed pictures at every depth come back through the converter's own reader with every
// index and colour as they were; rows of odd widths end inside a byte.
TEST(PreviewPng, IndexedPicturesKeepEveryIndex) {
    // Width 7 at 1 bit leaves one bit of the row's byte unused, and width 37 at 4 bits takes 18.5
    // bytes, so 19. At 8 bits no row has such a remainder.
    for (const uint32_t depth : {1u, 2u, 4u, 8u}) {
        for (const uint32_t width : {1u, 7u, 37u}) {
            // Each depth is tried with a full palette and with one of three colours, which at 2
            // bits and more leaves some index values without a colour.
            for (const size_t colors : {size_t{1} << depth, size_t{3}}) {
                // Three colours are too many for 1-bit indices, a combination the encoder has to
                // refuse, as the error test below checks.
                if (colors > (size_t{1} << depth)) continue;
                SCOPED_TRACE(std::to_string(depth) + " bits, " + std::to_string(width) + " wide, " +
                             std::to_string(colors) + " colours");
                IndexedPicture picture{width, 5, depth, {}, {}};
                // The red value wraps from colour 32 on, but 255 - i differs for each of up to 256
                // colours, so no two entries are equal. Colour 1 is 8, 254, 4: unlike channels, so
                // a swap would show.
                for (size_t i = 0; i < colors; ++i)
                    picture.palette.push_back({uint8_t(i * 8), uint8_t(255 - i), uint8_t(i * 3 + 1)});
                // The remainder keeps each index inside the palette. Pixel 4 gives 28 + 1 = 29,
                // which is index 1 of four colours and index 2 of three.
                for (size_t i = 0; i < size_t{width} * 5; ++i)
                    picture.indices.push_back(uint8_t((i * 7 + i / 3) % colors));
                const EncodedPng png = encode_indexed_png(picture);
                ASSERT_EQ(png.error, "");
                const DecodedPng header = read_png(png.bytes);
                ASSERT_EQ(header.error, 0) << spng_strerror(header.error);
                EXPECT_EQ(header.bit_depth, depth);
                EXPECT_EQ(header.color_type, SPNG_COLOR_TYPE_INDEXED);

                ImageRecord image;
                ASSERT_EQ(decode_image(png.bytes, image), ImageError::NONE);
                EXPECT_EQ(image.width, width);
                EXPECT_EQ(image.height, 5u);
                EXPECT_EQ(image.pixels, picture.indices);
                // The decoded palette has four bytes per colour, blue first, then green and red.
                // The fourth byte is not compared, nor are entries past the colours put in.
                for (size_t i = 0; i < colors; ++i) {
                    EXPECT_EQ(image.palette[4 * i], picture.palette[i].blue);
                    EXPECT_EQ(image.palette[4 * i + 1], picture.palette[i].green);
                    EXPECT_EQ(image.palette[4 * i + 2], picture.palette[i].red);
                }
            }
        }
    }
}

// Each picture breaks one rule and keeps the others, so the exact message shows which check
// refused it. The zero-width picture, for instance, holds no indices, which agrees with 0 * 2, and
// only its size is at fault.
TEST(PreviewPng, IndexedPicturesThatCannotBeFilesGiveAnError) {
    // Four colours fill a 2-bit palette exactly, making 3 the highest valid index, and are too
    // many for 1-bit indices.
    const std::vector<RgbColor> four(4);
    const std::pair<IndexedPicture, std::string> cases[] = {
        {{2, 1, 2, {0, 4}, four}, "pixel (1, 0) has index 4, past the palette's 4 colours"},
        {{2, 1, 3, {0, 1}, four}, "indexed PNG of 3 bits a pixel (1, 2, 4 or 8 are possible)"},
        {{2, 1, 1, {0, 1}, four}, "palette of 4 colours for 1-bit indices"},
        {{2, 1, 8, {0, 1}, {}}, "palette of 0 colours for 8-bit indices"},
        {{2, 2, 8, {0, 1}, four}, "picture holds 2 indices, not 4"},
        {{0, 2, 8, {}, four}, "a PNG needs at least one pixel"},
    };
    for (const auto& [picture, error] : cases) {
        const EncodedPng png = encode_indexed_png(picture);
        EXPECT_EQ(png.error, error);
        EXPECT_TRUE(png.bytes.empty());
    }
}

}  // namespace
