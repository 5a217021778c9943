// Crafted files for the cases real writers produce that the corpus does not show, and for the
// order in which broken headers are reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "image/image.h"
#include "tests/image/image_files.h"

using namespace tessoir;

namespace {

using namespace image_files;

// Keeps the record even when decoding fails, so that a test can check that nothing was left in it.
struct Decoded {
    bool ok = false;
    ImageError error = ImageError::NONE;
    ImageRecord image;
};

Decoded decode(const Bytes& file) {
    Decoded d;
    d.error = decode_image(file, d.image);
    d.ok = d.error == ImageError::NONE;
    return d;
}

// Turns upright pixels into the bottom-row-first order of a BMP record: with a width of 2, {1, 2,
// 3, 4} becomes {3, 4, 1, 2}. The order within a row is unchanged.
Bytes reversed_rows(const Bytes& pixels, uint32_t width, uint32_t height) {
    Bytes out;
    for (uint32_t r = height; r-- > 0;) {
        out.insert(out.end(), pixels.begin() + r * width, pixels.begin() + (r + 1) * width);
    }
    return out;
}

// Palette entry i of the record as red, green, blue.
std::vector<uint8_t> rgb_of(const ImageRecord& image, int i) {
    // Entries take four bytes with blue first, so the offsets run backwards; the fourth byte is
    // left out.
    return {image.palette[4 * i + 2], image.palette[4 * i + 1], image.palette[4 * i]};
}

// Asks for a palette of just i + 1 entries and takes its last one. This relies on entry i being
// the same however many entries are requested.
std::vector<uint8_t> test_rgb(int i) {
    const Bytes rgb = rgb_palette(i + 1);
    return {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
}

// ---- BMP ----

struct BmpLayout {
    // Size of the info header alone. The palette starts after it and the 14-byte file header, at
    // 14 + 40 = 54 for the smallest size used here.
    uint32_t header_size;
    uint16_t depth;
    uint32_t width;
};

void PrintTo(const BmpLayout& c, std::ostream* out) { *out << c.header_size << "/" << c.depth << "/" << c.width; }

class BmpHeaderSize : public testing::TestWithParam<BmpLayout> {};

TEST_P(BmpHeaderSize, PaletteFollowsTheHeaderAndRowsArePadded) {
    const auto [header_size, depth, width] = GetParam();
    const uint32_t height = 5;
    // The third argument limits the indices to those the depth can hold, 16 or 256.
    const Bytes pixels = pattern_pixels(width, height, 1 << depth);
    // The options are filled by position, depth first and then header size, so the order of those
    // two members of BmpOptions matters here.
    const Decoded d = decode(make_bmp(width, height, pixels, {depth, header_size}));
    ASSERT_TRUE(d.ok) << image_error_text(d.error);
    EXPECT_EQ(d.image.format, ImageFormat::BMP);
    EXPECT_EQ(d.image.width, width);
    EXPECT_EQ(d.image.color_count, 1u << depth);
    EXPECT_EQ(d.image.pixels, reversed_rows(pixels, width, height));
    for (int i = 0; i < (1 << depth); ++i) EXPECT_EQ(rgb_of(d.image, i), test_rgb(i)) << i;
}

// Each width leaves a row that is no multiple of 4 bytes, so padding is tested in each case. At 8
// bits, 13 pixels need 3 pad bytes; at 4 bits, 11 pixels take 6 bytes and need 2.
INSTANTIATE_TEST_SUITE_P(Decoder, BmpHeaderSize,
                         testing::Values(BmpLayout{40, 8, 13}, BmpLayout{52, 8, 14}, BmpLayout{56, 4, 11},
                                         BmpLayout{64, 8, 9}, BmpLayout{108, 8, 7}, BmpLayout{108, 4, 5},
                                         BmpLayout{124, 4, 17}),
                         [](const testing::TestParamInfo<BmpLayout>& info) {
                             // Gives names such as "header40_depth8_width13", built only from
                             // characters GoogleTest allows.
                             return "header" + std::to_string(info.param.header_size) + "_depth" +
                                    std::to_string(info.param.depth) + "_width" + std::to_string(info.param.width);
                         });

TEST(BmpDecoder, TopDownRowsAreStoredBottomRowFirstLikeEveryBmp) {
    // Sixteen colours, so that the same pixels fit both depths of the loop.
    const Bytes pixels = pattern_pixels(7, 4, 16);
    for (uint16_t depth : {4, 8}) {
        BmpOptions options{depth};
        options.top_down = true;
        const Decoded d = decode(make_bmp(7, 4, pixels, options));
        ASSERT_TRUE(d.ok) << image_error_text(d.error);
        // The sign that marks a top-down file must not reach the record: the height is reported as
        // 4, and the rows are turned round to match those of a bottom-up file.
        EXPECT_EQ(d.image.height, 4u);
        EXPECT_EQ(d.image.pixels, reversed_rows(pixels, 7, 4)) << depth;
    }
}

TEST(BmpDecoder, KeepsTheReservedPaletteByteAndZeroesUndefinedEntries) {
    BmpOptions options;
    // The pixels use indices below 5 as well, so the picture refers to no undefined entry.
    options.colors_used = 5;
    options.reserved = 0x5A;
    const Decoded d = decode(make_bmp(4, 2, pattern_pixels(4, 2, 5), options));
    ASSERT_TRUE(d.ok) << image_error_text(d.error);
    EXPECT_EQ(d.image.color_count, 5);
    EXPECT_EQ(d.image.palette[3], 0x5A);
    // Byte 19, the last byte of entry 4 and so of the defined palette. The check below starts at
    // byte 20, where entry 5 begins.
    EXPECT_EQ(d.image.palette[4 * 4 + 3], 0x5A);
    EXPECT_TRUE(std::all_of(d.image.palette.begin() + 20, d.image.palette.end(), [](uint8_t b) { return b == 0; }));
}

TEST(BmpDecoder, AcceptsAMissingPadOfTheLastRowButNoMissingPixel) {
    const Bytes pixels = pattern_pixels(5, 3, 256);  // stride 8: 3 pad bytes per row
    Bytes file = make_bmp(5, 3, pixels);
    // Takes away exactly the pad of the row stored last, leaving its 5 pixels whole.
    file.resize(file.size() - 3);
    const Decoded padless = decode(file);
    ASSERT_TRUE(padless.ok) << image_error_text(padless.error);
    EXPECT_EQ(padless.image.pixels, reversed_rows(pixels, 5, 3));
    // One byte more is the last pixel of that row, and now the file must be refused.
    file.pop_back();
    EXPECT_EQ(decode(file).error, ImageError::FORMAT);
}

struct BmpCase {
    const char* name;
    // A plain function pointer, so a case can use only a lambda that captures nothing.
    void (*edit)(Bytes&);
    ImageError code;
};

void PrintTo(const BmpCase& c, std::ostream* out) { *out << c.name; }

class BmpBroken : public testing::TestWithParam<BmpCase> {};

// Each case damages one valid 6 x 4 file. Besides the code, the record must be left without pixels
// and palette, so a decoder may not hand out what it had filled in before it found the fault.
TEST_P(BmpBroken, GivesItsCode) {
    Bytes file = make_bmp(6, 4, pattern_pixels(6, 4, 256));
    GetParam().edit(file);
    const Decoded d = decode(file);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.error, GetParam().code);
    EXPECT_TRUE(d.image.pixels.empty() && d.image.palette.empty());
}

// Each case breaks several fields at once where the order of the tests decides the code.
const BmpCase BMP_CASES[] = {
    {"shorter_than_file_header", [](Bytes& f) { f.resize(17); }, ImageError::FORMAT},
    {"shorter_than_info_header", [](Bytes& f) { f.resize(50); }, ImageError::FORMAT},
    {"header_size_16_before_compression",
     [](Bytes& f) {
         // Header size, compression and depth are all bad here. FORMAT shows that the header size
         // is judged first, since the other two have codes of their own.
         put_u32(f, 14, 16);
         put_u32(f, 30, 1);
         put_u16(f, 28, 24);
     },
     ImageError::FORMAT},
    {"header_size_39", [](Bytes& f) { put_u32(f, 14, 39); }, ImageError::FORMAT},
    {"header_size_unlisted_100", [](Bytes& f) { put_u32(f, 14, 100); }, ImageError::FORMAT},
    {"header_size_past_end", [](Bytes& f) { put_u32(f, 14, 0xFFFFFFF0); }, ImageError::FORMAT},
    {"compression_before_depth",
     [](Bytes& f) {
         // A compression and a depth that do not go together: COMPRESSED must win over DEPTH.
         put_u32(f, 30, 1);
         put_u16(f, 28, 24);
     },
     ImageError::COMPRESSED},
    {"depth_before_colors_used",
     [](Bytes& f) {
         // 300 colours would give FORMAT, as 257 does below, so DEPTH shows that the depth is
         // tested before the colour count.
         put_u16(f, 28, 16);
         put_u32(f, 46, 300);
     },
     ImageError::DEPTH},
    {"depth_3", [](Bytes& f) { put_u16(f, 28, 3); }, ImageError::DEPTH},
    {"colors_used_257", [](Bytes& f) { put_u32(f, 46, 257); }, ImageError::FORMAT},
    {"colors_used_above_16_bits", [](Bytes& f) { put_u32(f, 46, 0x10005); }, ImageError::FORMAT},
    {"palette_cut", [](Bytes& f) { f.resize(54 + 1000); }, ImageError::FORMAT},
    {"pixel_offset_past_end", [](Bytes& f) { put_u32(f, 10, 0x7FFFFFFF); }, ImageError::FORMAT},
    {"negative_width", [](Bytes& f) { put_u32(f, 18, 0xFFFFFFFA); }, ImageError::FORMAT},
    {"zero_width", [](Bytes& f) { put_u32(f, 18, 0); }, ImageError::FORMAT},
    {"huge_width", [](Bytes& f) { put_u32(f, 18, 0x7FFFFFFF); }, ImageError::FORMAT},
    {"most_negative_height", [](Bytes& f) { put_u32(f, 22, 0x80000000); }, ImageError::FORMAT},
};

// Some cases aim at arithmetic. 0x10005 colours cut to 16 bits would pass as 5, and a height of
// 0x80000000 is the one negative 32-bit value with no positive counterpart. "palette_cut" leaves
// 1000 of the 1024 palette bytes.
INSTANTIATE_TEST_SUITE_P(Decoder, BmpBroken, testing::ValuesIn(BMP_CASES),
                         [](const testing::TestParamInfo<BmpCase>& info) { return info.param.name; });

// ---- BMP run-length streams: 4 x 3 pictures, rows in file order (bottom row first) ----

struct RleCase {
    const char* name;
    uint16_t depth;
    // Pairs of count and value, where a count of 0 is an escape: 0 0 ends the line, 0 1 ends the
    // picture, 0 2 is followed by a move right and up, and 0 n with n of 3 or more by n literal
    // pixels.
    Bytes stream;
    Bytes rows;  // the record's pixels (bottom row first); empty: the file is refused
};

void PrintTo(const RleCase& c, std::ostream* out) { *out << c.name; }

class BmpRunLength : public testing::TestWithParam<RleCase> {};

// Pixels past the end of a row are dropped, but a stream that writes above the top row, moves
// outside the picture or stops too early is refused with FORMAT and leaves no pixels.
TEST_P(BmpRunLength, DecodesWithinThePicture) {
    const RleCase& c = GetParam();
    const Decoded d = decode(make_rle_bmp(4, 3, c.depth, c.stream));
    if (c.rows.empty()) {
        EXPECT_EQ(d.error, ImageError::FORMAT);
        EXPECT_TRUE(d.image.pixels.empty());
        return;
    }
    ASSERT_EQ(d.error, ImageError::NONE) << image_error_text(d.error);
    EXPECT_EQ(d.image.pixels, c.rows);
    EXPECT_EQ(d.image.bits_per_pixel, c.depth);
}

// In "rle8_delta", 1 4 writes a 4 at column 0, the move of 2 right and 1 up leads from column 1 to
// column 3 of the second row, and 1 5 writes there, at 4 + 3 = 7. "rle8_no_end_of_picture" fills
// all three rows and is still refused for want of the closing 0 1.
const RleCase RLE_CASES[] = {
    {"rle8_runs_and_absolute", 8, {4, 7, 0, 0, 0, 3, 1, 2, 3, 0, 1, 9, 0, 0, 2, 5, 2, 6, 0, 1},
     {7, 7, 7, 7, 1, 2, 3, 9, 5, 5, 6, 6}},
    // Rows the stream leaves out, by an early end, an end of line and a delta, are index 0.
    {"rle8_early_end", 8, {4, 7, 0, 1}, {7, 7, 7, 7, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"rle8_empty_row", 8, {0, 0, 2, 3, 0, 1}, {0, 0, 0, 0, 3, 3, 0, 0, 0, 0, 0, 0}},
    {"rle8_delta", 8, {1, 4, 0, 2, 2, 1, 1, 5, 0, 1}, {4, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0}},
    // Writers encode the row's padding: pixels past its end are dropped.
    {"rle8_padding_dropped", 8, {6, 7, 0, 0, 5, 8, 0, 0, 4, 9, 0, 1}, {7, 7, 7, 7, 8, 8, 8, 8, 9, 9, 9, 9}},
    {"rle4_runs_and_absolute", 4, {4, 0x12, 0, 0, 0, 3, 0x34, 0x50, 1, 0x60, 0, 0, 3, 0xAB, 0, 1},
     {1, 2, 1, 2, 3, 4, 5, 6, 10, 11, 10, 0}},
    // An absolute block of an odd number of bytes is padded to a 16-bit boundary.
    {"rle4_odd_block_padding", 4, {0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 1, 0x20, 0, 1},
     {1, 2, 3, 4, 2, 0, 0, 0, 0, 0, 0, 0}},
    {"rle8_run_above_the_top_row", 8, {4, 1, 0, 0, 4, 2, 0, 0, 4, 3, 0, 0, 1, 4, 0, 1}, {}},
    {"rle8_absolute_above_the_top_row", 8, {0, 0, 0, 0, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1}, {}},
    {"rle8_delta_past_the_top", 8, {0, 2, 0, 3, 1, 1, 0, 1}, {}},
    {"rle8_delta_past_the_row", 8, {0, 2, 5, 0, 0, 1}, {}},
    {"rle8_absolute_cut_short", 8, {0, 4, 1, 2}, {}},
    {"rle4_delta_cut_short", 4, {0, 2, 1}, {}},
    {"rle8_no_end_of_picture", 8, {4, 7, 0, 0, 4, 7, 0, 0, 4, 7, 0, 0}, {}},
};

INSTANTIATE_TEST_SUITE_P(Decoder, BmpRunLength, testing::ValuesIn(RLE_CASES),
                         [](const testing::TestParamInfo<RleCase>& info) { return std::string(info.param.name); });

TEST(BmpDecoder, RunLengthOnlyAtItsOwnDepthAndBottomRowFirst) {
    Bytes rle4_at_8 = make_rle_bmp(4, 1, 8, {4, 1, 0, 1});
    // Changes the compression to 2, the 4-bit run-length form, while the depth stays 8. The stream
    // itself remains valid.
    put_u32(rle4_at_8, 30, 2);
    EXPECT_EQ(decode(rle4_at_8).error, ImageError::COMPRESSED);
    Bytes top_down = make_rle_bmp(4, 1, 8, {4, 1, 0, 1});
    // A height of -1 means one row stored from the top. With a single row the order makes no
    // difference, so it is the sign itself that is refused for run-length data.
    put_u32(top_down, 22, static_cast<uint32_t>(-1));
    EXPECT_EQ(decode(top_down).error, ImageError::FORMAT);
}

TEST(BmpDecoder, OneAndTwoBitPixelsTakeTheFourBitForm) {
    const Bytes pixels = pattern_pixels(13, 3, 4);
    for (uint16_t depth : {1, 2}) {
        SCOPED_TRACE(depth);
        Bytes limited = pixels;
        // Brings the four-valued pattern into the range of the depth: at 1 bit, 3 becomes 1; at 2
        // bits nothing changes.
        for (uint8_t& p : limited) p = static_cast<uint8_t>(p % (1u << depth));
        const Decoded d = decode(make_bmp(13, 3, limited, {.depth = depth}));
        ASSERT_TRUE(d.ok) << image_error_text(d.error);
        EXPECT_EQ(d.image.pixels, reversed_rows(limited, 13, 3));
        // The record is widened to 4 bits per pixel, while color_count still tells how many
        // colours the file's own depth has, 2 or 4.
        EXPECT_EQ(d.image.bits_per_pixel, 4);
        EXPECT_EQ(d.image.color_count, 1u << depth);
        EXPECT_EQ(rgb_of(d.image, (1 << depth) - 1), test_rgb((1 << depth) - 1));
    }
}

TEST(BmpDecoder, Os2HeaderHasThreeBytePaletteEntriesUpToThePixels) {
    // 12-byte header, 4-bit, 2 x 1, a palette of 5 entries before the pixel data.
    Bytes f(14 + 12 + 15 + 4, 0);
    f[0] = 'B';
    f[1] = 'M';
    // The pixels start at byte 41. This header has no field for the number of colours, so the
    // count comes from the gap before the pixels: (41 - 26) / 3 = 5.
    put_u32(f, 10, 14 + 12 + 15);
    put_u32(f, 14, 12);
    // Width and height take 16 bits each in this header, so the planes and the depth follow at
    // bytes 22 and 24.
    put_u16(f, 18, 2);
    put_u16(f, 20, 1);
    put_u16(f, 22, 1);
    put_u16(f, 24, 4);
    // Fills the palette with 10 to 24. Entry 4 is the bytes 22, 23, 24 in the order blue, green,
    // red, which rgb_of gives back as 24, 23, 22.
    for (int i = 0; i < 15; ++i) f[26 + i] = static_cast<uint8_t>(10 + i);
    // Two pixels in one byte, the high half first: 4, then 2. The three zero bytes behind it pad
    // the row to 4 bytes.
    f[41] = 0x42;
    const Decoded d = decode(f);
    ASSERT_TRUE(d.ok) << image_error_text(d.error);
    EXPECT_EQ(d.image.pixels, (Bytes{4, 2}));
    EXPECT_EQ(d.image.color_count, 5);
    EXPECT_EQ(rgb_of(d.image, 4), (std::vector<uint8_t>{24, 23, 22}));
    EXPECT_EQ(rgb_of(d.image, 5), (std::vector<uint8_t>{0, 0, 0}));
}

// ---- PCX with the palette in the header ----

struct PlanarLayout {
    // Bits per pixel within one plane. An index joins the bits of all planes, so 1 bit in 3 planes
    // gives 1 << 3 = 8 colours.
    uint8_t bits;
    uint8_t planes;
};

// Without the int casts the uint8_t members would be printed as characters.
void PrintTo(const PlanarLayout& c, std::ostream* out) { *out << int{c.bits} << "x" << int{c.planes}; }

class PcxHeaderPalette : public testing::TestWithParam<PlanarLayout> {};

TEST_P(PcxHeaderPalette, PlanesOrPackedBitsGiveTheIndices) {
    const auto [bits, planes] = GetParam();
    const int colors = 1 << (bits * planes);
    const Bytes pixels = pattern_pixels(13, 5, colors);
    const Bytes file = make_planar_pcx(13, 5, pixels, bits, planes);
    const Decoded d = decode(file);
    ASSERT_TRUE(d.ok) << image_error_text(d.error);
    EXPECT_EQ(d.image.pixels, pixels);
    // The record has 4 bits per pixel for each of these layouts, even for the one with 2 colours;
    // only color_count tells them apart.
    EXPECT_EQ(d.image.bits_per_pixel, 4);
    EXPECT_EQ(d.image.color_count, colors);
    // Entries at or above the colour count must be black, although the header has room for 16.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(rgb_of(d.image, i), i < colors ? test_rgb(i) : std::vector<uint8_t>(3, 0));
    // Planes cut short: the last scanline is not all there.
    Bytes cut = file;
    // The palette is in the header, so the end of the file is image data and not a trailer.
    cut.resize(cut.size() - 2);
    EXPECT_EQ(decode(cut).error, ImageError::FORMAT);
}

INSTANTIATE_TEST_SUITE_P(Decoder, PcxHeaderPalette,
                         testing::Values(PlanarLayout{1, 1}, PlanarLayout{2, 1}, PlanarLayout{4, 1},
                                         PlanarLayout{1, 2}, PlanarLayout{1, 3}, PlanarLayout{1, 4}));

TEST(PcxDecoder, TwoColoursWithAlikeHeaderEntriesAreBlackAndWhite) {
    Bytes file = make_planar_pcx(8, 1, {0, 1, 1, 0, 0, 0, 1, 1}, 1, 1);
    // Bytes 16 to 63 are the 16 header entries of 3 bytes. With all of them zero both colours
    // would look the same, and the decoder is expected to put black and white in their place.
    std::fill(file.begin() + 16, file.begin() + 64, 0);
    const Decoded d = decode(file);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(rgb_of(d.image, 0), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(rgb_of(d.image, 1), (std::vector<uint8_t>{255, 255, 255}));
}

// ---- PCX ----

TEST(PcxDecoder, KeepsTheFirstWidthBytesOfEachBytesPerLineRow) {
    const Bytes pixels = pattern_pixels(5, 4, 256);
    PcxOptions options;
    // Each row is stored as 5 pixels and 5 pad bytes. A decoder that took the pad for pixels would
    // shift the rows that follow.
    options.bytes_per_line = 10;
    options.pad = 0xEE;
    const Decoded d = decode(make_pcx(5, 4, pixels, options));
    ASSERT_TRUE(d.ok) << image_error_text(d.error);
    EXPECT_EQ(d.image.width, 5u);
    EXPECT_EQ(d.image.pixels, pixels);
    EXPECT_EQ(rgb_of(d.image, 200), test_rgb(200));
}

// A PCX file of width x height around hand-made run-length data.
Bytes pcx_with_data(uint16_t width, uint16_t height, uint16_t line_bytes, const Bytes& data) {
    // The zero pixels are only a filling. They give a file with a valid header and palette, from
    // which those two parts are kept.
    Bytes file = make_pcx(width, height, Bytes(size_t{width} * height, 0), {line_bytes});
    // Marker byte and 256 * 3 palette bytes. They are copied before the resize, which cuts the
    // file down to its 128-byte header.
    Bytes trailer(file.end() - 769, file.end());
    file.resize(128);
    append(file, data);
    append(file, trailer);
    return file;
}

TEST(PcxDecoder, RunsStopAtTheRowEndAndAnEmptyRunWritesNothing) {
    // 0xC6 is a run of 6 sevens in a row of 4: two are dropped and do not spill into the second
    // row. 0xC0 is a run of length 0, whose value byte 9 is consumed but not written. The second
    // row is then 1, 2, 3, 4.
    const Decoded d = decode(pcx_with_data(4, 2, 4, {0xC6, 7, 0xC0, 9, 1, 2, 3, 4}));
    ASSERT_TRUE(d.ok) << image_error_text(d.error);
    EXPECT_EQ(d.image.pixels, (Bytes{7, 7, 7, 7, 1, 2, 3, 4}));
}

TEST(PcxDecoder, RunLengthDataEndsWhereThePaletteTrailerBegins) {
    // One pixel short: the decoder must not take the trailer's marker byte as the last pixel.
    EXPECT_EQ(decode(pcx_with_data(4, 2, 4, {0xC4, 7, 1, 2, 3})).error, ImageError::FORMAT);
    // Here the data ends in a run of 1 without its value, so the byte it would read next is the
    // trailer's marker.
    EXPECT_EQ(decode(pcx_with_data(4, 2, 4, {0xC4, 7, 1, 2, 3, 0xC1})).error, ImageError::FORMAT);
    // The same data with the missing pixel added decodes, so the refusals above are due to the
    // missing byte alone.
    EXPECT_TRUE(decode(pcx_with_data(4, 2, 4, {0xC4, 7, 1, 2, 3, 4})).ok);
}

struct PcxCase {
    const char* name;
    void (*edit)(Bytes&);
    ImageError code;
};

void PrintTo(const PcxCase& c, std::ostream* out) { *out << c.name; }

class PcxBroken : public testing::TestWithParam<PcxCase> {};

// Edits one valid 6 x 4 file with 8 bits and one plane. The offsets used are 3 for bits per pixel,
// 4, 8 and 10 for the left, right and bottom edges, 65 for the planes and 66 for the bytes per
// line.
TEST_P(PcxBroken, GivesItsCode) {
    Bytes file = make_pcx(6, 4, pattern_pixels(6, 4, 256));
    GetParam().edit(file);
    const Decoded d = decode(file);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.error, GetParam().code);
}

const PcxCase PCX_CASES[] = {
    {"header_cut", [](Bytes& f) { f.resize(127); }, ImageError::FORMAT},
    {"bits_per_pixel_before_planes",
     [](Bytes& f) {
         // Both values occur in layouts that decode, 2 bits in 1 plane and 1 bit in 4 planes, but
         // not together.
         f[3] = 2;
         f[65] = 4;
     },
     ImageError::DEPTH},
    {"three_planes", [](Bytes& f) { f[65] = 3; }, ImageError::DEPTH},
    {"planes_before_bytes_per_line",
     [](Bytes& f) {
         // One byte per line for 6 pixels would give FORMAT, so DEPTH shows that the planes are
         // judged first.
         f[65] = 0;
         put_u16(f, 66, 1);
     },
     ImageError::DEPTH},
    {"bytes_per_line_below_width", [](Bytes& f) { put_u16(f, 66, 5); }, ImageError::FORMAT},
    {"right_edge_left_of_left", [](Bytes& f) { put_u16(f, 4, 9); }, ImageError::FORMAT},
    {"no_palette_trailer", [](Bytes& f) { f.resize(128 + 700); }, ImageError::FORMAT},
    {"huge_claim_small_file",
     [](Bytes& f) {
         // The edges are inclusive, so with left and top at 0 this claims 65535 x 65535 pixels.
         // The bytes per line are raised to match, or the file would be refused for being narrower
         // than its width.
         put_u16(f, 8, 0xFFFE);
         put_u16(f, 10, 0xFFFE);
         put_u16(f, 66, 0xFFFF);
     },
     ImageError::FORMAT},
    {"data_cut", [](Bytes& f) { f.erase(f.end() - 769 - 3, f.end() - 769); }, ImageError::FORMAT},
};

INSTANTIATE_TEST_SUITE_P(Decoder, PcxBroken, testing::ValuesIn(PCX_CASES),
                         [](const testing::TestParamInfo<PcxCase>& info) { return info.param.name; });

// ---- TGA ----

struct TgaLayout {
    const char* name;
    bool rle;
    bool top_first;
    bool right_to_left;
    bool footer;
};

void PrintTo(const TgaLayout& c, std::ostream* out) { *out << c.name; }

class TgaLayoutCase : public testing::TestWithParam<TgaLayout> {};

// Unlike a BMP record, a TGA record is upright with its columns from left to right, so the pixels
// are compared without reversing them.
TEST_P(TgaLayoutCase, DecodesUprightWhateverTheStoredOrder) {
    const TgaLayout& layout = GetParam();
    const uint32_t width = 9, height = 6;
    const Bytes pixels = pattern_pixels(width, height, 256);
    TgaOptions options;
    options.rle = layout.rle;
    options.top_first = layout.top_first;
    options.right_to_left = layout.right_to_left;
    options.footer = layout.footer;
    const Decoded d = decode(make_tga(width, height, pixels, options));
    ASSERT_TRUE(d.ok) << image_error_text(d.error);
    EXPECT_EQ(d.image.format, ImageFormat::TGA);
    EXPECT_EQ(d.image.pixels, pixels);
    EXPECT_EQ(rgb_of(d.image, 255), test_rgb(255));
}

// Covers the eight combinations of packing, row order and column order. The footer varies among
// them, since a valid file must decode with or without it.
INSTANTIATE_TEST_SUITE_P(Decoder, TgaLayoutCase,
                         testing::Values(TgaLayout{"bottom_first", false, false, false, true},
                                         TgaLayout{"top_first", false, true, false, true},
                                         TgaLayout{"right_to_left", false, false, true, true},
                                         TgaLayout{"top_first_right_to_left", false, true, true, false},
                                         TgaLayout{"rle_bottom_first", true, false, false, true},
                                         TgaLayout{"rle_top_first", true, true, false, false},
                                         TgaLayout{"rle_right_to_left", true, false, true, false},
                                         TgaLayout{"rle_top_first_right_to_left", true, true, true, true}),
                         [](const testing::TestParamInfo<TgaLayout>& info) { return info.param.name; });

TEST(TgaDecoder, RunLengthPacketsMayCrossRowEnds) {
    // 4 x 3, bottom row first: a run of 6 covers the bottom row and half the middle one,
    // a literal packet of 6 covers the rest.
    TgaOptions options;
    options.rle = true;
    // Without a footer the packets appended below are the end of the file.
    options.footer = false;
    Bytes file = make_tga(4, 3, Bytes(12, 0), options);
    // Keeps the 18-byte header and the 256 colour map entries of 3 bytes, and drops the packets
    // made for the zero pixels.
    file.resize(18 + 256 * 3);
    // The top bit of a packet byte marks a run and the low 7 bits hold the length less one: 0x85
    // is a run of 6, 0x05 a literal of 6. In file order the rows are 7 7 7 7, 7 7 1 2 and 3 4 5 6,
    // and the record holds them the other way up.
    append(file, {0x85, 7, 0x05, 1, 2, 3, 4, 5, 6});
    const Decoded d = decode(file);
    ASSERT_TRUE(d.ok) << image_error_text(d.error);
    EXPECT_EQ(d.image.pixels, (Bytes{3, 4, 5, 6, 7, 7, 1, 2, 7, 7, 7, 7}));
}

TEST(TgaDecoder, ColorMapEntriesStartAtTheFirstEntryField) {
    const Bytes pixels = pattern_pixels(8, 3, 40);
    TgaOptions options;
    // Entry k of the map defines index 10 + k, so 30 entries cover the indices 10 to 39. The
    // pixels are not shifted, and the indices on either side stay black.
    options.first_entry = 10;
    options.map_length = 30;
    const Decoded d = decode(make_tga(8, 3, pixels, options));
    ASSERT_TRUE(d.ok) << image_error_text(d.error);
    EXPECT_EQ(d.image.pixels, pixels);
    EXPECT_EQ(rgb_of(d.image, 9), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(rgb_of(d.image, 10), test_rgb(0));
    EXPECT_EQ(rgb_of(d.image, 39), test_rgb(29));
    EXPECT_EQ(rgb_of(d.image, 40), (std::vector<uint8_t>{0, 0, 0}));
}

TEST(TgaDecoder, EntriesBeyondIndex255AreDroppedAndTheWholeMapSkipped) {
    const Bytes pixels = pattern_pixels(8, 3, 256);
    // The first map covers the indices 250 to 259 and loses its last 4 entries, the second loses
    // its last 44. Dropped entries still take up space: pixels are found only if all 10 * 4 or 300
    // * 4 bytes are skipped.
    for (auto [first, length] : {std::pair<uint16_t, uint16_t>{250, 10}, {0, 300}}) {
        TgaOptions options;
        options.first_entry = first;
        options.map_length = length;
        options.entry_bits = 32;
        const Decoded d = decode(make_tga(8, 3, pixels, options));
        ASSERT_TRUE(d.ok) << image_error_text(d.error);
        EXPECT_EQ(d.image.pixels, pixels) << first << " " << length;
        // Index 255 comes from map entry 255 - first, which is entry 5 for the map that starts at
        // 250.
        EXPECT_EQ(rgb_of(d.image, 255), test_rgb(255 - first)) << first << " " << length;
    }
}

TEST(TgaDecoder, SixteenBitEntriesExpandEachComponentByThreeBits) {
    TgaOptions options;
    options.map_length = 1;
    options.entry_bits = 16;
    options.footer = false;
    Bytes file = make_tga(2, 1, {0, 0}, options);
    // With no ID the map starts right after the 18-byte header. The two bytes form 0x7C00, low
    // byte first: red is 31 and the others are 0, and 31 << 3 = 248.
    file[18] = 0;
    file[19] = 124;
    const Decoded d = decode(file);
    ASSERT_TRUE(d.ok) << image_error_text(d.error);
    EXPECT_EQ(rgb_of(d.image, 0), (std::vector<uint8_t>{248, 0, 0}));
}

TEST(TgaDecoder, FooterBytesAreNoPixelData) {
    // 26 pixels missing would be made up by the footer if it were read as image data.
    Bytes file = make_tga(8, 4, pattern_pixels(8, 4, 256));
    // Removes 20 of the 32 pixels, those just before the 26-byte footer. The footer stays in place
    // and is long enough to fill the gap if it were read as pixels.
    file.erase(file.end() - 26 - 20, file.end() - 26);
    EXPECT_EQ(decode(file).error, ImageError::FORMAT);
}

TEST(TgaDecoder, WithoutFooterItIsTheLastFormatTried) {
    TgaOptions options;
    options.id = std::string(10, 'x');  // ID length 10 reads as the PCX manufacturer byte
    const Bytes pixels = pattern_pixels(8, 4, 256);
    const Decoded with_footer = decode(make_tga(8, 4, pixels, options));
    ASSERT_TRUE(with_footer.ok) << image_error_text(with_footer.error);
    EXPECT_EQ(with_footer.image.pixels, pixels);
    options.footer = false;
    // Now the PCX test on the first byte is reached. Byte 3, bits per pixel to a PCX, is part of
    // the first-entry field of a TGA and is 0 here.
    const Decoded without = decode(make_tga(8, 4, pixels, options));
    EXPECT_FALSE(without.ok);
    EXPECT_EQ(without.error, ImageError::DEPTH);  // the PCX decoder's verdict on byte 3
}

struct TgaCase {
    const char* name;
    // With a footer the file is known to be a TGA and its fault gets a specific code. Without one
    // a bad header can mean that it is no TGA at all, so an entry size of 8 gives DEPTH with the
    // footer and FORMAT without it.
    bool footer;
    void (*edit)(Bytes&);
    ImageError code;
};

void PrintTo(const TgaCase& c, std::ostream* out) { *out << c.name; }

class TgaBroken : public testing::TestWithParam<TgaCase> {};

TEST_P(TgaBroken, GivesItsCode) {
    TgaOptions options;
    options.rle = true;
    options.map_length = 16;
    options.footer = GetParam().footer;
    Bytes file = make_tga(8, 4, pattern_pixels(8, 4, 16), options);
    GetParam().edit(file);
    const Decoded d = decode(file);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.error, GetParam().code);
}

const TgaCase TGA_CASES[] = {
    {"map_type_before_depth", true,
     [](Bytes& f) {
         // Both fields are bad. FORMAT for the missing colour map must win over DEPTH.
         f[1] = 0;
         f[16] = 24;
     },
     ImageError::FORMAT},
    {"depth_before_type", true,
     [](Bytes& f) {
         // The other way round: the depth is judged before the image type, which alone would give
         // FORMAT, as "grey_type" shows.
         f[16] = 16;
         f[2] = 2;
     },
     ImageError::DEPTH},
    {"grey_type", true, [](Bytes& f) { f[2] = 3; }, ImageError::FORMAT},
    {"no_footer_depth_16", false, [](Bytes& f) { f[16] = 16; }, ImageError::DEPTH},
    {"no_footer_entry_size_8_is_no_tga", false, [](Bytes& f) { f[7] = 8; }, ImageError::FORMAT},
    // With a footer it is a TGA, whose colour map cannot be read: not an all-black palette.
    {"entry_size_8", true, [](Bytes& f) { f[7] = 8; }, ImageError::DEPTH},
    {"entry_size_20", true, [](Bytes& f) { f[7] = 20; }, ImageError::DEPTH},
    {"no_footer_map_past_end_is_no_tga", false, [](Bytes& f) { put_u16(f, 5, 0xFFFF); }, ImageError::FORMAT},
    {"map_past_end", true, [](Bytes& f) { put_u16(f, 5, 0xFFFF); }, ImageError::FORMAT},
    {"huge_claim_small_file", true,
     [](Bytes& f) {
         // Claims 65535 x 65535 pixels, which must be refused against the few bytes that are
         // there.
         put_u16(f, 12, 0xFFFF);
         put_u16(f, 14, 0xFFFF);
     },
     ImageError::FORMAT},
    {"zero_height", true, [](Bytes& f) { put_u16(f, 14, 0); }, ImageError::FORMAT},
    {"packets_end_early", false, [](Bytes& f) { f.resize(f.size() - 2); }, ImageError::FORMAT},
};

INSTANTIATE_TEST_SUITE_P(Decoder, TgaBroken, testing::ValuesIn(TGA_CASES),
                         [](const testing::TestParamInfo<TgaCase>& info) { return info.param.name; });

// ---- TIM ----

TEST(TimDecoder, PixelsFollowAllColorTablesAndTheFirstIsThePalette) {
    const Bytes pixels = pattern_pixels(6, 5, 256);
    // An 8-bit picture with three colour tables. The decoder has to skip all three to reach the
    // pixels, yet reports the 256 colours of one.
    const Decoded d = decode(make_tim(6, 5, pixels, 8, 3));
    ASSERT_TRUE(d.ok) << image_error_text(d.error);
    EXPECT_EQ(d.image.format, ImageFormat::TIM);
    EXPECT_EQ(d.image.color_count, 256);
    EXPECT_EQ(d.image.pixels, pixels);
    for (int i : {0, 1, 128, 255}) {
        std::vector<uint8_t> expected = test_rgb(i);
        // TIM colours keep 5 bits per component, so the low 3 bits are lost: 255 comes back as
        // 248.
        for (uint8_t& c : expected) c = static_cast<uint8_t>(c & 0xF8);
        EXPECT_EQ(rgb_of(d.image, i), expected) << i;
    }
}

struct TimCase {
    const char* name;
    void (*edit)(Bytes&);
    ImageError code;
};

void PrintTo(const TimCase& c, std::ostream* out) { *out << c.name; }

class TimBroken : public testing::TestWithParam<TimCase> {};

TEST_P(TimBroken, GivesItsCode) {
    // The file starts with 4 signature and 4 flag bytes, so the table block covers bytes 8 to 51:
    // a 12-byte header and 16 entries of 2 bytes. The pixel block starts at 52, with its width at
    // 52 + 8 and its height at 52 + 10.
    Bytes file = make_tim(8, 4, pattern_pixels(8, 4, 16), 4);  // table block 44 bytes
    GetParam().edit(file);
    const Decoded d = decode(file);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.error, GetParam().code);
}

// Flag value 8 says that a colour table is present and the low bits give the mode. A plain 2 lacks
// the table and has a bad mode, and NO_CLUT must win. A table length of 43 is one byte less than
// the block needs.
const TimCase TIM_CASES[] = {
    {"flags_cut", [](Bytes& f) { f.resize(6); }, ImageError::FORMAT},
    {"clut_flag_before_mode", [](Bytes& f) { put_u32(f, 4, 2); }, ImageError::NO_CLUT},
    {"mode_2_with_clut", [](Bytes& f) { put_u32(f, 4, 8 | 2); }, ImageError::DEPTH},
    {"mode_4_with_clut", [](Bytes& f) { put_u32(f, 4, 8 | 4); }, ImageError::DEPTH},
    {"table_length_too_small", [](Bytes& f) { put_u32(f, 8, 43); }, ImageError::FORMAT},
    {"table_length_zero", [](Bytes& f) { put_u32(f, 8, 0); }, ImageError::FORMAT},
    {"table_past_end", [](Bytes& f) { put_u32(f, 8, 0xFFFFFFF0); }, ImageError::FORMAT},
    {"pixel_header_cut", [](Bytes& f) { f.resize(8 + 44 + 10); }, ImageError::FORMAT},
    {"pixels_cut", [](Bytes& f) { f.pop_back(); }, ImageError::FORMAT},
    {"huge_claim",
     [](Bytes& f) {
         put_u16(f, 52 + 8, 0xFFFF);
         put_u16(f, 52 + 10, 0xFFFF);
     },
     ImageError::FORMAT},
    {"zero_width", [](Bytes& f) { put_u16(f, 52 + 8, 0); }, ImageError::FORMAT},
};

INSTANTIATE_TEST_SUITE_P(Decoder, TimBroken, testing::ValuesIn(TIM_CASES),
                         [](const testing::TestParamInfo<TimCase>& info) { return info.param.name; });

// ---- SPR and detection ----

TEST(SprDecoder, StacksFramesAndRejectsBadFrameSizes) {
    const Bytes pixels = pattern_pixels(16, 24, 256);
    // Three frames of 8 rows are laid one below the other, which gives a single picture of 24
    // rows.
    const Decoded d = decode(make_spr(16, 8, 3, pixels));
    ASSERT_TRUE(d.ok) << image_error_text(d.error);
    EXPECT_EQ(d.image.height, 24u);
    EXPECT_EQ(d.image.pixels, pixels);
    EXPECT_EQ(rgb_of(d.image, 3), test_rgb(3));  // the later frames' reversed palettes are unused

    // A frame height of 12 is no multiple of 8 and gets a code of its own, although the pixel data
    // is complete.
    EXPECT_EQ(decode(make_spr(16, 12, 1, pattern_pixels(16, 12, 256))).error, ImageError::FRAMESIZE);
    Bytes no_frames = make_spr(16, 8, 1, pixels);
    // The frame count follows the three signature bytes. Zero frames would make an empty picture,
    // which is refused.
    put_u16(no_frames, 3, 0);
    EXPECT_EQ(decode(no_frames).error, ImageError::FORMAT);
    Bytes header_only = make_spr(16, 8, 1, pixels);
    header_only.resize(8);
    EXPECT_EQ(decode(header_only).error, ImageError::FORMAT);
}

TEST(Detection, FirstMatchingTestDecides) {
    const Bytes pixels = pattern_pixels(8, 8, 16);
    // A footer wins over the PCX and BMP signatures at the start.
    for (uint8_t id_length : {uint8_t{10}, uint8_t{'B'}}) {
        TgaOptions options;
        // The ID length is the first byte of a TGA, so 10 and 'B' (66) make the file begin with
        // the same byte as a PCX or a BMP.
        options.id = std::string(id_length, 'M');
        const Decoded d = decode(make_tga(8, 8, pixels, options));
        ASSERT_TRUE(d.ok) << image_error_text(d.error);
        EXPECT_EQ(d.image.format, ImageFormat::TGA);
    }
    // "SPR" at the start wins over a footer at the end.
    Bytes spr = make_spr(8, 8, 1, pixels);
    const Bytes tga = make_tga(8, 8, pixels);
    // Appends just the 26 footer bytes, so the file carries the marks of both formats.
    spr.insert(spr.end(), tga.end() - 26, tga.end());
    const Decoded d = decode(spr);
    ASSERT_TRUE(d.ok) << image_error_text(d.error);
    EXPECT_EQ(d.image.format, ImageFormat::SPR);

    // Inputs shorter than a signature must be refused without reading past their end: nothing at
    // all, half of "BM", and three of the four bytes that open a TIM.
    EXPECT_EQ(decode({}).error, ImageError::FORMAT);
    EXPECT_EQ(decode({'B'}).error, ImageError::FORMAT);
    EXPECT_EQ(decode({0x10, 0, 0}).error, ImageError::FORMAT);
}

}  // namespace
