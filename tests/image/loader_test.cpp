#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/image.h"
#include "tests/image/load.h"

using namespace tessoir;

namespace {

const std::string FIXTURES = std::string(TESSOIR_FIXTURES) + "/corpus/";

TEST(LoadImage, ReportsWhyAFileCannotBeLoaded) {
    ImageRecord image;
    ImageError error = load_image(FIXTURES + "no_such_file.bmp", image);
    EXPECT_EQ(error, ImageError::NOT_FOUND);
    EXPECT_STREQ(image_error_text(error), "file not found");

    // A directory opens but holds no bytes to read.
    error = load_image(FIXTURES, image);
    EXPECT_EQ(error, ImageError::READ);
    EXPECT_STREQ(image_error_text(error), "read/write");

    // The record from the failed loads is used again on purpose of the sequence: success must not
    // need a fresh one.
    error = load_image(FIXTURES + "spr_1f_32x24.spr", image);
    EXPECT_EQ(error, ImageError::NONE);
    EXPECT_STREQ(image_error_text(error), "no error");
    EXPECT_EQ(image.pixel_count, 32u * 24u);
}

// A record cropped to an area as the picture is seen keeps the area in its own row order:
// bottom-up for BMP, top-down for the others, per pixel or through a table of colours.
TEST(CropRecord, KeepsTheAreaInTheRecordsRowOrder) {
    // 4 x 3 pixels, the value of each its place as seen, y * 4 + x.
    const std::vector<uint8_t> top_down = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const std::vector<uint8_t> bottom_up = {8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3};
    const PixelArea area{1, 1, 2, 2};  // the pixels 5, 6 / 9, 10 as seen
    const struct {
        ImageFormat format;
        std::vector<uint8_t> pixels;
        std::vector<uint8_t> kept;
    } cases[] = {
        {ImageFormat::PCX, top_down, {5, 6, 9, 10}},
        {ImageFormat::BMP, bottom_up, {9, 10, 5, 6}},
    };
    for (const auto& c : cases) {
        ImageRecord image;
        image.format = c.format;
        image.width = 4;
        image.height = 3;
        image.pixel_count = 12;
        image.pixels = c.pixels;
        image.palette.assign(1024, 7);
        ASSERT_TRUE(area_inside(area, image));
        crop_record(image, area);
        EXPECT_EQ(image.pixels, c.kept);
        EXPECT_EQ(image.width, 2u);
        EXPECT_EQ(image.height, 2u);
        EXPECT_EQ(image.pixel_count, 4u);
        EXPECT_EQ(image.palette, std::vector<uint8_t>(1024, 7));

        // True colour, one value per pixel.
        ImageRecord rgba;
        rgba.format = c.format;
        rgba.kind = PixelKind::TRUE_COLOR;
        rgba.width = 4;
        rgba.height = 3;
        rgba.pixel_count = 12;
        for (const uint8_t v : c.pixels) rgba.rgba.push_back({v, v, v, 255});
        crop_record(rgba, area);
        ASSERT_EQ(rgba.rgba.size(), 4u);
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(rgba.rgba[i].red, c.kept[i]);

        // True colour through a table: the pixels are cropped, the table stays.
        ImageRecord table = rgba;
        table.pixels = c.pixels;
        table.rgba.assign(12, {1, 2, 3, 255});
        table.width = 4;
        table.height = 3;
        crop_record(table, area);
        EXPECT_EQ(table.pixels, c.kept);
        EXPECT_EQ(table.rgba.size(), 12u);
    }
    ImageRecord small;
    small.width = 4;
    small.height = 3;
    EXPECT_FALSE(area_inside({3, 0, 2, 1}, small));
    EXPECT_FALSE(area_inside({0, 2, 1, 2}, small));
    EXPECT_TRUE(area_inside({0, 0, 4, 3}, small));
    EXPECT_FALSE(area_inside({0xFFFFFFFF, 0, 2, 1}, small));
}

}  // namespace
