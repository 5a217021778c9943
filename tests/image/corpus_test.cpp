// Real files from common writers and broken files, each with its expected decoding or error.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/corpus.h"
#include "common/files.h"
#include "image/image.h"
#include "tests/image/load.h"

using namespace tessoir;

namespace {

// Cuts at the last dot, so "bmp4_im3_w45.bmp" gives "bmp4_im3_w45", the stem to which the test
// adds ".idx" and ".pal". A name without a dot comes back whole, because rfind then returns npos.
std::string strip_suffix(const std::string& name) { return name.substr(0, name.rfind('.')); }

// GoogleTest accepts only letters, digits and underscores in a parameterized test's name, and the
// names within a suite must differ. The suffix is kept, so "spr_1f_32x24.spr" becomes
// "spr_1f_32x24_spr".
std::string test_name(const std::string& file) {
    std::string name = file;
    for (char& c : name) {
        // isalnum is undefined for negative values other than EOF, which a plain char can hold,
        // hence the cast.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

// What a file must decode to, apart from its pixels and colours: those are read from the .idx and
// .pal files that lie beside it under the same stem.
struct GoodFile {
    const char* file;
    ImageFormat format;
    uint32_t width;
    uint32_t height;
    // Also fixes the expected palette_size, 1 << bits_per_pixel.
    uint16_t bits_per_pixel;
    // The colours the file itself defines, which can be fewer than its depth allows: 5 for the
    // 8-bit bmp8_pil_w20_cu5.bmp.
    uint16_t color_count;
};

// A new row needs its .idx and .pal files in the corpus too. The height of an SPR is that of its
// frames stacked, so spr_3f_16x8.spr has 3 * 8 = 24 rows.
const GoodFile GOOD_FILES[] = {
    {"bmp4_im3_w45.bmp", ImageFormat::BMP, 45, 30, 4, 16},
    {"bmp4_im3_w64.bmp", ImageFormat::BMP, 64, 40, 4, 16},
    {"bmp4_im5_w44.bmp", ImageFormat::BMP, 44, 36, 4, 16},
    {"bmp4_npbm_w16.bmp", ImageFormat::BMP, 16, 24, 4, 16},
    {"bmp4_npbm_w30_cu0.bmp", ImageFormat::BMP, 30, 20, 4, 16},
    {"bmp4_topdown_w30.bmp", ImageFormat::BMP, 30, 20, 4, 16},
    {"bmp8_im3_w37.bmp", ImageFormat::BMP, 37, 25, 8, 256},
    {"bmp8_im3_w64.bmp", ImageFormat::BMP, 64, 48, 8, 256},
    {"bmp8_im5_w70.bmp", ImageFormat::BMP, 70, 46, 8, 256},
    {"bmp8_npbm_w50_cu0.bmp", ImageFormat::BMP, 50, 34, 8, 256},
    {"bmp8_pil_w20_cu5.bmp", ImageFormat::BMP, 20, 12, 8, 5},
    {"bmp8_pil_w33_cu24.bmp", ImageFormat::BMP, 33, 39, 8, 24},
    {"bmp8_pil_w52_cu256.bmp", ImageFormat::BMP, 52, 40, 8, 256},
    {"bmp8_topdown_w37.bmp", ImageFormat::BMP, 37, 25, 8, 256},
    {"pcx8_im_w64.pcx", ImageFormat::PCX, 64, 64, 8, 256},
    {"pcx8_im_w69.pcx", ImageFormat::PCX, 69, 46, 8, 256},
    {"pcx8_npbm_w45.pcx", ImageFormat::PCX, 45, 55, 8, 256},
    {"pcx8_npbm_w52_xy.pcx", ImageFormat::PCX, 52, 40, 8, 256},
    {"pcx8_pil_16c_w27.pcx", ImageFormat::PCX, 27, 18, 8, 256},
    {"pcx8_pil_w41.pcx", ImageFormat::PCX, 41, 27, 8, 256},
    {"pcx8_pil_w80.pcx", ImageFormat::PCX, 80, 60, 8, 256},
    {"spr_1f_32x24.spr", ImageFormat::SPR, 32, 24, 8, 256},
    {"spr_3f_16x8.spr", ImageFormat::SPR, 16, 24, 8, 256},
    {"tga_im_cm16_w38.tga", ImageFormat::TGA, 38, 25, 8, 256},
    {"tga_im_id_w30.tga", ImageFormat::TGA, 30, 22, 8, 256},
    {"tga_im_rle_w61.tga", ImageFormat::TGA, 61, 40, 8, 256},
    {"tga_im_tl_w44.tga", ImageFormat::TGA, 44, 53, 8, 256},
    {"tga_im_u_w50.tga", ImageFormat::TGA, 50, 33, 8, 256},
    {"tga_npbm_cm15_w42.tga", ImageFormat::TGA, 42, 30, 8, 256},
    {"tga_npbm_rle_w47.tga", ImageFormat::TGA, 47, 31, 8, 256},
    {"tga_npbm_u_w36.tga", ImageFormat::TGA, 36, 36, 8, 256},
    {"tga_pil_c16_w35.tga", ImageFormat::TGA, 35, 23, 8, 256},
    {"tga_pil_rle_w57.tga", ImageFormat::TGA, 57, 41, 8, 256},
    {"tga_pil_tl_w40.tga", ImageFormat::TGA, 40, 26, 8, 256},
    {"tga_pil_u_w48.tga", ImageFormat::TGA, 48, 32, 8, 256},
    {"tim4_2clut_w32.tim", ImageFormat::TIM, 32, 24, 4, 16},
    {"tim4_w64.tim", ImageFormat::TIM, 64, 48, 4, 16},
    {"tim8_w48.tim", ImageFormat::TIM, 48, 40, 8, 256},
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// GoodFile. Without it a failure would show the parameter as raw bytes.
void PrintTo(const GoodFile& file, std::ostream* out) { *out << file.file; }

class GoodCorpusFile : public testing::TestWithParam<GoodFile> {};

TEST_P(GoodCorpusFile, DecodesToItsExpectedIndicesAndPalette) {
    const GoodFile& expected = GetParam();
    ImageRecord loaded;
    const ImageError error = load_image(corpus_path(expected.file), loaded);
    // Ends the test on a failed load, since the checks below would only repeat that failure field
    // by field.
    ASSERT_EQ(error, ImageError::NONE) << image_error_text(error);
    const ImageRecord* image = &loaded;

    EXPECT_EQ(image->format, expected.format);
    EXPECT_EQ(image->width, expected.width);
    EXPECT_EQ(image->height, expected.height);
    EXPECT_EQ(image->pixel_count, expected.width * expected.height);
    EXPECT_EQ(image->bits_per_pixel, expected.bits_per_pixel);
    EXPECT_EQ(image->palette_size, 1u << expected.bits_per_pixel);
    EXPECT_EQ(image->color_count, expected.color_count);

    // The expected indices are upright; a BMP record keeps the bottom row first.
    std::vector<uint8_t> indices = read_bytes(corpus_path(strip_suffix(expected.file) + ".idx"));
    ASSERT_EQ(indices.size(), size_t{expected.width} * expected.height);
    if (expected.format == ImageFormat::BMP) {
        std::vector<uint8_t> reversed;
        // The test compares before it decrements, so the body sees height - 1 down to 0 and the
        // unsigned counter cannot wrap inside it. For a 45 x 30 picture the first row copied is r
        // = 29, bytes 1305 to 1349.
        for (uint32_t r = expected.height; r-- > 0;) {
            reversed.insert(reversed.end(), indices.begin() + r * expected.width,
                            indices.begin() + (r + 1) * expected.width);
        }
        indices = reversed;
    }
    // Compared inside EXPECT_TRUE, so a mismatch reports only that it is false and does not print
    // the pixel values.
    EXPECT_TRUE(image->pixels == indices);

    const std::vector<uint8_t> rgb = read_bytes(corpus_path(strip_suffix(expected.file) + ".pal"));
    // Both sizes are for 256 entries whatever the depth: 256 * 3 bytes in the .pal file and 256 *
    // 4 in the record. They are asserted because the loop below indexes up to the last byte of
    // both.
    ASSERT_EQ(rgb.size(), 768u);
    ASSERT_EQ(image->palette.size(), 1024u);
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        // The record holds blue, green, red and a reserved byte, the .pal file red, green, blue.
        // For i = 2, palette[8] is compared with rgb[8], palette[9] with rgb[7] and palette[10]
        // with rgb[6].
        EXPECT_EQ(image->palette[4 * i], rgb[3 * i + 2]);
        EXPECT_EQ(image->palette[4 * i + 1], rgb[3 * i + 1]);
        EXPECT_EQ(image->palette[4 * i + 2], rgb[3 * i]);
        EXPECT_EQ(image->palette[4 * i + 3], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, GoodCorpusFile, testing::ValuesIn(GOOD_FILES),
                         [](const testing::TestParamInfo<GoodFile>& info) { return test_name(info.param.file); });

struct BadFile {
    const char* file;
    ImageError code;
    // Compared by content with what image_error_text returns for the code, so rewording a message
    // means changing this table as well.
    const char* text;
};

const BadFile BAD_FILES[] = {
    {"bad_bmp_huge.bmp", ImageError::FORMAT, "unknown format"},
    {"bad_bmp_truncated.bmp", ImageError::FORMAT, "unknown format"},
    {"bad_pcx24.pcx", ImageError::DEPTH, "unsupported depth"},
    {"bad_pcx_truncated.pcx", ImageError::FORMAT, "unknown format"},
    {"bad_random.bin", ImageError::FORMAT, "unknown format"},
    {"bad_spr_truncated.spr", ImageError::FORMAT, "unknown format"},
    {"bad_spr_w12.spr", ImageError::FRAMESIZE, "framesize is not a multiple of 8"},
    {"bad_tga_grey8.tga", ImageError::FORMAT, "unknown format"},
    {"bad_tga_grey8_cmap.tga", ImageError::FORMAT, "unknown format"},
    {"bad_tga_truncated.tga", ImageError::FORMAT, "unknown format"},
    {"bad_tga_truncated_nofooter.tga", ImageError::FORMAT, "unknown format"},
    {"bad_tim_16bit.tim", ImageError::NO_CLUT, "no palette/clut found"},
    {"bad_tim_noclut.tim", ImageError::NO_CLUT, "no palette/clut found"},
    {"bad_tim_truncated.tim", ImageError::FORMAT, "unknown format"},
};

void PrintTo(const BadFile& file, std::ostream* out) { *out << file.file; }

class BadCorpusFile : public testing::TestWithParam<BadFile> {};

TEST_P(BadCorpusFile, FailsWithItsCodeAndText) {
    const BadFile& expected = GetParam();
    ImageRecord image;
    const ImageError error = load_image(corpus_path(expected.file), image);
    EXPECT_EQ(error, expected.code);
    EXPECT_STREQ(image_error_text(error), expected.text);
    // A failed load must leave no pixels in the record, even where the file was merely cut short.
    EXPECT_TRUE(image.pixels.empty());
}

INSTANTIATE_TEST_SUITE_P(Corpus, BadCorpusFile, testing::ValuesIn(BAD_FILES),
                         [](const testing::TestParamInfo<BadFile>& info) { return test_name(info.param.file); });

}  // namespace
