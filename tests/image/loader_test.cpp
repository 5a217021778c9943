#include <gtest/gtest.h>

#include <string>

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

    error = load_image(FIXTURES + "spr_1f_32x24.spr", image);
    EXPECT_EQ(error, ImageError::NONE);
    EXPECT_STREQ(image_error_text(error), "no error");
    EXPECT_EQ(image.pixel_count, 32u * 24u);
}

}  // namespace
