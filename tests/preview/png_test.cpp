// PNG files of preview pictures, read back with libspng.
#include "preview/png.h"

#include <gtest/gtest.h>
#include <spng.h>

#include "common/png_reader.h"
#include "preview/render.h"

using namespace tessoir;

namespace {

TEST(PreviewPng, RoundTripsEveryByte) {
    // An odd width, so that no row length is a multiple of anything convenient.
    RgbPicture picture{37, 5, {}};
    for (size_t i = 0; i < 3u * 37 * 5; ++i) picture.rgb.push_back(static_cast<uint8_t>(i * 97 + i / 7));
    const EncodedPng png = encode_png(picture);
    ASSERT_EQ(png.error, "");
    const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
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

TEST(PreviewPng, PicturesThatCannotBeFilesGiveAnError) {
    EXPECT_NE(encode_png({}).error, "");
    EXPECT_NE(encode_png({2, 2, std::vector<uint8_t>(11)}).error, "");
    // No tiles: the sheet is empty and has no PNG.
    const Rendered sheet = render_tiles({{}, PixelFormat::INDEX_8, 8}, {});
    const EncodedPng png = encode_png(sheet.picture);
    EXPECT_NE(png.error, "");
    EXPECT_TRUE(png.bytes.empty());
}

}  // namespace
