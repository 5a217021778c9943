#include <gtest/gtest.h>

#include <string>

#include "image/image.h"

namespace {

const std::string FIXTURES = std::string(TESSOIR_FIXTURES) + "/corpus/";

TEST(LoadImage, ReportsWhyAFileCannotBeLoaded) {
    EXPECT_FALSE(load_image(FIXTURES + "no_such_file.bmp"));
    EXPECT_EQ(last_image_error(), IMAGE_ERROR_NOT_FOUND);
    EXPECT_STREQ(image_error_text(), "file not found");

    // A directory opens but holds no bytes to read.
    EXPECT_FALSE(load_image(FIXTURES));
    EXPECT_EQ(last_image_error(), IMAGE_ERROR_READ);
    EXPECT_STREQ(image_error_text(), "read/write");

    // A successful load clears the previous error.
    std::unique_ptr<ImageRecord> image = load_image(FIXTURES + "spr_1f_32x24.spr");
    ASSERT_TRUE(image);
    EXPECT_EQ(last_image_error(), IMAGE_ERROR_NONE);
    EXPECT_STREQ(image_error_text(), "no error");
}

TEST(DestroyImage, ReleasesTheRecordAndIgnoresAnEmptySlot) {
    std::unique_ptr<ImageRecord> none;
    destroy_image(none);
    EXPECT_FALSE(none);
    std::unique_ptr<ImageRecord> image = load_image(FIXTURES + "tim8_w48.tim");
    ASSERT_TRUE(image);
    destroy_image(image);
    EXPECT_FALSE(image);
}

}  // namespace
