// PNG files of preview pictures, read back with libspng.
#include "preview/png.h"

#include <gtest/gtest.h>
#include <spng.h>

#include <memory>

#include "preview/render.h"

namespace {

struct Decoded {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bit_depth = 0;
    uint8_t color_type = 0;
    std::vector<uint8_t> rgb;
    int error = 0;
};

Decoded decode_png(const std::vector<uint8_t>& file) {
    Decoded decoded;
    const std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> context(spng_ctx_new(0), spng_ctx_free);
    spng_ihdr header{};
    size_t size = 0;
    if ((decoded.error = spng_set_png_buffer(context.get(), file.data(), file.size())) != 0 ||
        (decoded.error = spng_get_ihdr(context.get(), &header)) != 0 ||
        (decoded.error = spng_decoded_image_size(context.get(), SPNG_FMT_RGB8, &size)) != 0)
        return decoded;
    decoded.width = header.width;
    decoded.height = header.height;
    decoded.bit_depth = header.bit_depth;
    decoded.color_type = header.color_type;
    decoded.rgb.resize(size);
    decoded.error = spng_decode_image(context.get(), decoded.rgb.data(), size, SPNG_FMT_RGB8, 0);
    return decoded;
}

TEST(PreviewPng, RoundTripsEveryByte) {
    // An odd width, so that no row length is a multiple of anything convenient.
    RgbPicture picture{37, 5, {}};
    for (size_t i = 0; i < 3u * 37 * 5; ++i) picture.rgb.push_back(static_cast<uint8_t>(i * 97 + i / 7));
    const EncodedPng png = encode_png(picture);
    ASSERT_EQ(png.error, "");
    const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_GT(png.bytes.size(), signature.size());
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.bytes.begin()));

    const Decoded decoded = decode_png(png.bytes);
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
