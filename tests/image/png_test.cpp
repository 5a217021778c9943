// PNG files from two writers (Pillow, ImageMagick), each colour type and depth with its expected
// decoding, and the true-colour BMP and TGA files next to them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "image/image.h"
#include "tests/image/load.h"
#include "tests/image/image_files.h"
#include "tests/image/png_files.h"

using namespace tessoir;

namespace {

using Bytes = std::vector<uint8_t>;

// A file that can't be opened fails the test here but does not stop it: the function then returns
// no bytes, so the comparisons after it fail as well.
Bytes read_png_fixture(const std::string& name) {
    std::ifstream in(std::string(TESSOIR_FIXTURES) + "/png/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Cuts at the last dot, so "idx4_trns_pil.png" gives "idx4_trns_pil". A name without a dot comes
// back whole, because substr takes npos as "to the end".
std::string stem(const std::string& name) { return name.substr(0, name.rfind('.')); }

// GoogleTest takes letters, digits and underscores in the names of parameterised tests, so the dot
// of a file name has to go. The same spelling also names the expected pixels of BMP and TGA
// fixtures: "tc24_pil.bmp" has its own in "tc24_pil_bmp.rgba".
std::string test_name(std::string name) {
    for (char& c : name) {
        // isalnum is undefined for negative values, which a plain char can hold; hence the cast.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

// Turns a bottom-row-first picture into a top-row-first one and back. The pixels must hold at
// least width * height elements, as the iterators are not checked against the end.
template <typename T>
std::vector<T> reversed_rows(const std::vector<T>& pixels, uint32_t width, uint32_t height) {
    std::vector<T> out;
    // The test comes before the decrement, so the body sees height - 1 down to 0 and the unsigned
    // counter is never used after it wraps. A height of 0 gives an empty result.
    for (uint32_t r = height; r-- > 0;) {
        out.insert(out.end(), pixels.begin() + r * width, pixels.begin() + (r + 1) * width);
    }
    return out;
}

Bytes rgba_bytes(const std::vector<Rgba>& rgba) {
    Bytes out;
    for (const Rgba& p : rgba) out.insert(out.end(), {p.red, p.green, p.blue, p.alpha});
    return out;
}

// An error is reported without ending the test, and the record is returned in whatever state the
// decoder left it. Callers that index into the result therefore check its size with ASSERT first
// where a wrong size would read out of bounds.
ImageRecord decoded(const Bytes& file) {
    ImageRecord image;
    const ImageError error = decode_image(file, image);
    EXPECT_EQ(error, ImageError::NONE) << image_error_text(error);
    return image;
}

// ---- indexed PNG: indices and palette exactly as stored ----

struct IndexedFixture {
    const char* file;
    uint16_t bits_per_pixel;  // in the record: 1- and 2-bit files take the 4-bit form
};

// GoogleTest finds this by the argument's type and prints the file name for a failing case;
// without it the struct would be shown as raw bytes.
void PrintTo(const IndexedFixture& f, std::ostream* out) { *out << f.file; }

class IndexedPng : public testing::TestWithParam<IndexedFixture> {};

TEST_P(IndexedPng, KeepsTheStoredIndicesAndPalette) {
    const IndexedFixture& f = GetParam();
    const ImageRecord image = decoded(read_png_fixture(f.file));
    const Bytes indices = read_png_fixture(stem(f.file) + ".idx");
    const Bytes rgb = read_png_fixture(stem(f.file) + ".pal");
    EXPECT_EQ(image.format, ImageFormat::PNG);
    EXPECT_EQ(image.kind, PixelKind::INDEXED);
    EXPECT_EQ(image.width, 13u);
    EXPECT_EQ(image.height, 7u);
    EXPECT_EQ(image.pixel_count, 91u);
    EXPECT_EQ(image.bits_per_pixel, f.bits_per_pixel);
    // The palette size is the room the depth gives, 16 or 256 entries, while color_count below is
    // the number the file really stores, at three bytes each in the .pal file.
    EXPECT_EQ(image.palette_size, 1u << f.bits_per_pixel);
    EXPECT_EQ(image.color_count, rgb.size() / 3);
    EXPECT_EQ(image.pixels, indices);
    EXPECT_TRUE(image.rgba.empty());
    // The record's palette has room for 256 entries of four bytes whatever the depth: blue, green,
    // red, 0. The .pal file holds red, green, blue, so the loop swaps the outer two. Entries past
    // the stored ones must be zero, and the fourth byte stays 0 even for the file with a tRNS
    // chunk.
    Bytes expected_palette(1024, 0);
    for (size_t i = 0; i < rgb.size() / 3; ++i) {
        expected_palette[4 * i] = rgb[3 * i + 2];
        expected_palette[4 * i + 1] = rgb[3 * i + 1];
        expected_palette[4 * i + 2] = rgb[3 * i];
    }
    EXPECT_EQ(image.palette, expected_palette);
}

INSTANTIATE_TEST_SUITE_P(Png, IndexedPng,
                         testing::Values(IndexedFixture{"idx1_pil.png", 4}, IndexedFixture{"idx1_im.png", 4},
                                         IndexedFixture{"idx2_pil.png", 4}, IndexedFixture{"idx2_im_interlaced.png", 4},
                                         IndexedFixture{"idx4_pil.png", 4}, IndexedFixture{"idx4_im_interlaced.png", 4},
                                         IndexedFixture{"idx4_trns_pil.png", 4}, IndexedFixture{"idx8_pil.png", 8},
                                         IndexedFixture{"idx8_im_interlaced.png", 8}),
                         [](const testing::TestParamInfo<IndexedFixture>& info) { return test_name(info.param.file); });

// ---- true-colour PNG, BMP and TGA: RGBA as the file means it ----

class TrueColorFile : public testing::TestWithParam<const char*> {};

TEST_P(TrueColorFile, DecodesToItsRgbaPixels) {
    const std::string file = GetParam();
    const ImageRecord image = decoded(read_png_fixture(file));
    const bool png = file.ends_with(".png");
    // A PNG's expected pixels go by the stem alone; BMP and TGA keep their extension in the name,
    // so "tc32_im.bmp" reads "tc32_im_bmp.rgba".
    const Bytes expected = read_png_fixture(png ? stem(file) + ".rgba" : test_name(file) + ".rgba");
    EXPECT_EQ(image.kind, PixelKind::TRUE_COLOR);
    EXPECT_EQ(image.format, png ? ImageFormat::PNG : file.ends_with(".bmp") ? ImageFormat::BMP : ImageFormat::TGA);
    EXPECT_EQ(image.width, 13u);
    EXPECT_EQ(image.height, 7u);
    // The record says 32 bits whatever the file's own depth, from grey1 up to rgba16.
    EXPECT_EQ(image.bits_per_pixel, 32u);
    EXPECT_EQ(image.color_count, 0u);
    EXPECT_TRUE(image.palette.empty());
    // Grey of at most 8 bits keeps one byte per pixel over a table of its levels.
    const bool table = file.starts_with("grey") && !file.starts_with("grey16") && !file.starts_with("greya");
    // Of the fixtures, grey1, grey2, grey4 and grey8 fill pixels. Grey with alpha and 16-bit grey
    // are ruled out by their name prefixes and must leave it empty.
    EXPECT_EQ(image.pixels.empty(), !table);
    std::vector<Rgba> pixels(image.pixel_count);
    // true_color_at reads both forms, direct RGBA and bytes over a table, so one comparison serves
    // every fixture.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = true_color_at(image, i);
    // The expected pixels are upright; a BMP record keeps the bottom row first.
    const std::vector<Rgba> upright = bottom_row_first(image) ? reversed_rows(pixels, 13, 7) : pixels;
    EXPECT_EQ(rgba_bytes(upright), expected);
}

INSTANTIATE_TEST_SUITE_P(Png, TrueColorFile,
                         testing::Values("rgb8_pil.png", "rgba8_pil.png", "rgb8_trns_pil.png", "grey1_pil.png",
                                         "grey2_im.png", "grey4_im.png", "grey8_pil.png", "grey16_pil.png",
                                         "greya8_pil.png", "greya16_im.png", "rgba16_im.png", "rgb16_im_interlaced.png",
                                         "rgba8_im_interlaced.png"),
                         [](const testing::TestParamInfo<const char*>& info) { return test_name(info.param); });

INSTANTIATE_TEST_SUITE_P(BmpTga, TrueColorFile,
                         testing::Values("tc24_pil.bmp", "tc24_im.bmp", "tc32_im.bmp", "tc32_pil.tga",
                                         "tc24_rle_pil.tga", "tc32_rle_im.tga"),
                         [](const testing::TestParamInfo<const char*>& info) { return test_name(info.param); });

// The shared corpus keeps these two among the refused files; they are true colour.
TEST(TrueColorCorpusFile, OnceRefusedFilesDecodeToTheirRgbaPixels) {
    for (const char* file : {"bad_bmp24.bmp", "bad_tga_truecolor.tga"}) {
        SCOPED_TRACE(file);
        ImageRecord image;
        // ASSERT leaves the whole test, so a failure on the first file means the second one isn't
        // tried.
        ASSERT_EQ(load_image(std::string(TESSOIR_FIXTURES) + "/corpus/" + file, image), ImageError::NONE);
        const std::vector<Rgba> upright =
            bottom_row_first(image) ? reversed_rows(image.rgba, image.width, image.height) : image.rgba;
        EXPECT_EQ(rgba_bytes(upright), read_png_fixture("corpus_" + test_name(file) + ".rgba"));
    }
}

// ---- the same paletted picture as PNG and BMP ----

TEST(PngAndBmp, TheSamePictureGivesTheSameIndicesAndPalette) {
    for (const char* name : {"pair16_pil", "pair200_im"}) {
        SCOPED_TRACE(name);
        const ImageRecord png = decoded(read_png_fixture(std::string(name) + ".png"));
        const ImageRecord bmp = decoded(read_png_fixture(std::string(name) + ".bmp"));
        EXPECT_EQ(png.pixels, read_png_fixture(std::string(name) + ".idx"));
        // The PNG record has its top row first and the BMP record its bottom row, so one side is
        // turned over before comparing. The palettes need no such step.
        EXPECT_EQ(png.pixels, reversed_rows(bmp.pixels, bmp.width, bmp.height));
        EXPECT_EQ(png.palette, bmp.palette);
    }
}

// 1- and 2-bit PNG against a 4-bit BMP of the same indices and palette: the same record
// but for the format, so the rest of the program cannot tell them apart.
TEST(PngAndBmp, LowDepthIndexedPngMatchesAFourBitBmp) {
    for (uint8_t depth : {1, 2, 4}) {
        SCOPED_TRACE(static_cast<int>(depth));
        // Eleven pixels do not fill whole bytes at any of the depths: 11 bits take 2 bytes, 22
        // bits take 3 and 44 bits take 6. The unused bits at the end of each row must not turn
        // into pixels.
        const uint32_t width = 11, height = 5;
        const int colors = 1 << depth;
        const Bytes indices = image_files::pattern_pixels(width, height, colors);
        const Bytes rgb = image_files::rgb_palette(colors);
        const ImageRecord png =
            decoded(png_files::assemble(png_files::indexed_png(width, height, depth, indices, rgb)));
        image_files::BmpOptions options;
        options.depth = 4;
        // Tells the BMP how many palette entries it has: 2, 4 or 16. A count of 0 would mean the
        // full 16 of its depth, and color_count would then differ from the PNG's at depths 1 and
        // 2.
        options.colors_used = static_cast<uint32_t>(colors);
        const ImageRecord bmp = decoded(image_files::make_bmp(width, height, indices, options));
        EXPECT_EQ(png.pixels, indices);
        EXPECT_EQ(png.pixels, reversed_rows(bmp.pixels, width, height));
        EXPECT_EQ(png.palette, bmp.palette);
        EXPECT_EQ(png.bits_per_pixel, bmp.bits_per_pixel);
        EXPECT_EQ(png.palette_size, bmp.palette_size);
        EXPECT_EQ(png.color_count, bmp.color_count);
    }
}

// ---- transparency keys compare whole samples ----

TEST(PngTransparency, A16BitGreyKeyMatchesOnlyTheWholeSample) {
    // Samples 0x1234 (the key), 0x1299 (same high byte) and 0xFFFF.
    const Bytes rows = {0x12, 0x34, 0x12, 0x99, 0xFF, 0xFF};
    png_files::PngParts parts = png_files::sample_png(3, 1, 16, png_files::GREY, rows);
    parts.before_image = png_files::chunk("tRNS", {0x12, 0x34});
    const ImageRecord image = decoded(png_files::assemble(parts));
    ASSERT_EQ(image.rgba.size(), 3u);
    // The record keeps the high byte of each sample, so the first two pixels both become 0x12. A
    // key compared after that reduction would make the second one transparent too.
    EXPECT_EQ(image.rgba[0], (Rgba{0x12, 0x12, 0x12, 0}));
    EXPECT_EQ(image.rgba[1], (Rgba{0x12, 0x12, 0x12, 255}));
    EXPECT_EQ(image.rgba[2], (Rgba{0xFF, 0xFF, 0xFF, 255}));
}

// ---- true-colour BMP and TGA layouts the writers above do not show ----

TEST(TrueColorBmp, ThirtyTwoBitPixelsWithNoAlphaAnywhereAreOpaque) {
    // 2 x 1, 40-byte header, BI_RGB: blue, green, red, 0.
    Bytes file(54 + 8, 0);
    file[0] = 'B';
    file[1] = 'M';
    // The pixels start at 54, the 14-byte file header plus the 40-byte info header. The fields
    // after it are the header size, width, height, planes and bits per pixel; the compression
    // field at 30 stays 0, which is BI_RGB.
    image_files::put_u32(file, 10, 54);
    image_files::put_u32(file, 14, 40);
    image_files::put_u32(file, 18, 2);
    image_files::put_u32(file, 22, 1);
    image_files::put_u16(file, 26, 1);
    image_files::put_u16(file, 28, 32);
    const Bytes pixels = {1, 2, 3, 0, 4, 5, 6, 0};
    std::copy(pixels.begin(), pixels.end(), file.begin() + 54);
    ImageRecord image = decoded(file);
    ASSERT_EQ(image.rgba.size(), 2u);
    // The bytes 1, 2, 3, 0 are blue, green, red and an unused byte. As the fourth byte is 0 in
    // both pixels, it is not taken as alpha and both come out with 255.
    EXPECT_EQ(image.rgba[0], (Rgba{3, 2, 1, 255}));
    EXPECT_EQ(image.rgba[1], (Rgba{6, 5, 4, 255}));

    // One pixel with alpha: the fourth byte is alpha for every pixel.
    file[54 + 7] = 9;
    image = decoded(file);
    // The first pixel's bytes have not changed, yet its alpha goes from 255 to 0: the choice is
    // made over the whole picture, not pixel by pixel.
    EXPECT_EQ(image.rgba[0].alpha, 0);
    EXPECT_EQ(image.rgba[1].alpha, 9);

    // Bit fields other than plain bytes stay unsupported.
    image_files::put_u32(file, 30, 3);
    // With compression 3 the colour masks follow the 40-byte header, so this overwrites what was
    // the first pixel with a red mask. 0x7C00 covers five bits instead of a whole byte.
    image_files::put_u32(file, 54, 0x7C00);
    ImageRecord refused;
    EXPECT_EQ(decode_image(file, refused), ImageError::COMPRESSED);
}

TEST(TrueColorTga, TopLeftAndRightToLeftOriginsAreHonoured) {
    // 2 x 2, 24-bit, type 2, no colour map, with footer; stored pixels p0..p3 in file order.
    // Sized once and filled in place (grown, it makes GCC 12 at -O3 warn falsely: -Warray-bounds).
    auto tga = [](uint8_t descriptor) {
        const char signature[] = "TRUEVISION-XFILE.";
        // An 18-byte header, four pixels of three bytes, then the 26-byte footer: 8 bytes of
        // offsets, left at 0, and the signature. sizeof counts the terminating zero, which belongs
        // to the footer.
        Bytes b(18 + 4 * 3 + 8 + sizeof signature, 0);
        // Byte 2 is the image type, 12 and 14 the low bytes of width and height, 16 the depth and
        // 17 the descriptor, whose bits 0x20 and 0x10 mean top row first and right to left.
        b[2] = 2;
        b[12] = 2;
        b[14] = 2;
        b[16] = 24;
        b[17] = descriptor;
        for (uint8_t i = 0; i < 4; ++i) {
            // Blue carries the pixel's place in the file, so the order lambda below can read the
            // arrangement straight from the decoded blues.
            b[18 + 3 * i] = i;
            b[19 + 3 * i] = static_cast<uint8_t>(10 + i);
            b[20 + 3 * i] = 20;
        }
        std::copy(signature, signature + sizeof signature, b.end() - sizeof signature);
        return b;
    };
    auto order = [](const ImageRecord& image) {
        Bytes blue;
        for (const Rgba& p : image.rgba) blue.push_back(p.blue);
        return blue;
    };
    // The decoder puts TGA rows upright: the file's second row, 2 and 3, is the top one and comes
    // first. With 0x30 the rows stay in place and each is mirrored, giving 1, 0, 3, 2.
    EXPECT_EQ(order(decoded(tga(0x00))), (Bytes{2, 3, 0, 1}));  // bottom-left origin
    EXPECT_EQ(order(decoded(tga(0x20))), (Bytes{0, 1, 2, 3}));  // top-left
    EXPECT_EQ(order(decoded(tga(0x30))), (Bytes{1, 0, 3, 2}));  // top-right
    EXPECT_EQ(decoded(tga(0x20)).rgba[0], (Rgba{20, 10, 0, 255}));
    ImageRecord refused;
    Bytes sixteen_bit = tga(0x20);
    // Only the depth byte differs from a file that decodes, so the DEPTH error comes from that
    // byte.
    sixteen_bit[16] = 16;
    EXPECT_EQ(decode_image(sixteen_bit, refused), ImageError::DEPTH);
}

}  // namespace

namespace {

// ---- indexed transparency: the console's transparent index is 0 ----

struct TransparencyCase {
    const char* name;
    Bytes alpha;            // tRNS entries
    Bytes pixels;           // stored indices
    Bytes expected_pixels;  // after the rule
    int exchanged;          // the entry that changed places with index 0, or -1
};

void PrintTo(const TransparencyCase& c, std::ostream* out) { *out << c.name; }

class IndexedTransparency : public testing::TestWithParam<TransparencyCase> {};

// Checks the pixels and the palette together: when an entry moves to index 0, the indices that
// pointed to either of the two must move with it, or opaque pixels would change colour.
TEST_P(IndexedTransparency, TransparentEntriesBecomeIndexZero) {
    const TransparencyCase& c = GetParam();
    const Bytes rgb = image_files::rgb_palette(6);
    png_files::PngParts parts = png_files::indexed_png(6, 1, 8, c.pixels, rgb);
    const Bytes transparency = png_files::chunk("tRNS", c.alpha);
    // Appended, not assigned, so that whatever indexed_png already put before the image data stays
    // in front; PNG wants tRNS after the palette.
    parts.before_image.insert(parts.before_image.end(), transparency.begin(), transparency.end());
    const ImageRecord image = decoded(png_files::assemble(parts));
    EXPECT_EQ(image.pixels, c.expected_pixels);
    EXPECT_EQ(image.color_count, 6);
    for (int i = 0; i < 6; ++i) {
        // Finds which stored entry should now be at place i. With 2 exchanged, place 0 holds entry
        // 2, place 2 holds entry 0, and the others keep their own; with -1 nothing moves.
        const int from = c.exchanged < 0 ? i : i == 0 ? c.exchanged : i == c.exchanged ? 0 : i;
        // Compares red alone: byte 2 of a record entry against byte 0 of a stored one.
        EXPECT_EQ(image.palette[4 * i + 2], rgb[3 * from]) << i;
    }
}

// Alpha below 128 counts as transparent. In first_clear_entry_takes_0 entry 2, with 127, is the
// first such, so it trades places with 0: stored 0 becomes 2 and stored 2 becomes 0. Entry 4, also
// transparent, has its pixels sent to 0 without moving in the palette. When entry 0 is itself
// transparent, no exchange is needed.
INSTANTIATE_TEST_SUITE_P(
    Png, IndexedTransparency,
    testing::Values(
        TransparencyCase{"all_opaque", {255, 200, 128}, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}, -1},
        TransparencyCase{"index_0_clear_others_follow", {0, 255, 10, 255}, {0, 1, 2, 3, 4, 5}, {0, 1, 0, 3, 4, 5}, -1},
        TransparencyCase{"first_clear_entry_takes_0", {255, 255, 127, 255, 0}, {0, 1, 2, 3, 4, 5},
                         {2, 1, 0, 3, 0, 5}, 2},
        // Entries the tRNS chunk leaves out are opaque.
        TransparencyCase{"short_chunk", {255}, {5, 4, 3, 2, 1, 0}, {5, 4, 3, 2, 1, 0}, -1}),
    [](const testing::TestParamInfo<TransparencyCase>& info) { return std::string(info.param.name); });

// ---- grey of at most 8 bits: one byte per pixel, the colours of the RGBA form ----

TEST(GreyPng, TableFormShowsWhatRgbaWouldAndKeepsTheKey) {
    for (uint8_t depth : {1, 2, 4, 8}) {
        SCOPED_TRACE(static_cast<int>(depth));
        const Bytes samples = image_files::pattern_pixels(9, 4, 1 << depth);
        png_files::PngParts parts = png_files::sample_png(9, 4, depth, png_files::GREY,
                                                          png_files::pack_samples(samples, 9, 4, depth));
        // A grey key is one 16-bit sample whatever the depth, so these two bytes name sample value
        // 1.
        parts.before_image = png_files::chunk("tRNS", {0, 1});
        const ImageRecord image = decoded(png_files::assemble(parts));
        ASSERT_EQ(image.kind, PixelKind::TRUE_COLOR);
        // The record keeps the unscaled samples as indices; rgba then holds one entry per level,
        // not per pixel.
        EXPECT_EQ(image.pixels, samples);
        EXPECT_EQ(image.rgba.size(), 1u << depth);
        // Divides evenly at every depth, giving 255, 85, 17 and 1. At depth 2, sample 2 becomes
        // 170 with alpha 255, while sample 1, the key, keeps its grey of 85 under alpha 0.
        const unsigned scale = 255 / ((1u << depth) - 1);
        for (size_t i = 0; i < samples.size(); ++i) {
            const auto grey = static_cast<uint8_t>(samples[i] * scale);
            EXPECT_EQ(true_color_at(image, i), (Rgba{grey, grey, grey, static_cast<uint8_t>(samples[i] == 1 ? 0 : 255)}));
        }
    }
}

// ---- what a refusal says ----

struct MessageCase {
    const char* name;
    // A function rather than the bytes, so that each file is built when its test runs and not
    // while the tests are being registered.
    std::function<Bytes()> file;
    ImageError error;
    const char* message;
};

void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.name; }

Bytes small_png() {
    return png_files::assemble(png_files::indexed_png(4, 2, 8, {0, 1, 2, 1, 0, 1, 2, 1}, image_files::rgb_palette(3)));
}

class PngMessage : public testing::TestWithParam<MessageCase> {};

TEST_P(PngMessage, NamesTheFileAndWhatIsWrong) {
    const MessageCase& c = GetParam();
    ImageRecord image;
    DecodeFailure failure;
    EXPECT_EQ(decode_image(c.file(), image, DecodeLimits{}, failure), c.error);
    EXPECT_EQ(failure.error, c.error);
    EXPECT_EQ(image_error_message(failure, "ship.png"), c.message);
    // A refusal must leave no partial picture behind, even when the fault shows up late, as with
    // an index found in the pixel data.
    EXPECT_TRUE(image.pixels.empty() && image.palette.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Png, PngMessage,
    testing::Values(
        MessageCase{"too_wide",
                    [] {
                        png_files::PngParts p = png_files::sample_png(1, 1, 8, png_files::GREY, {0});
                        // Swaps the header alone; the pixel data remains that of a 1 x 1 picture.
                        // Width 18008 is over the limit and height 64 is not, so one side is
                        // enough to refuse.
                        p.header = png_files::ihdr(18008, 64, 8, png_files::GREY);
                        return png_files::assemble(p);
                    },
                    ImageError::FORMAT, "ship.png is 18008 x 64 pixels; at most 16384 x 16384"},
        MessageCase{"bad_checksum",
                    [] {
                        Bytes f = small_png();
                        // Offset 29: the 8-byte signature, the chunk's length and type, and its 13
                        // data bytes. Flipping one bit is sure to make the stored CRC differ.
                        f[8 + 8 + 13] ^= 1;  // the header chunk's CRC
                        return f;
                    },
                    ImageError::FORMAT, "ship.png is damaged: a chunk's checksum (CRC) is wrong"},
        MessageCase{"cut_short",
                    [] {
                        const Bytes f = small_png();
                        return Bytes(f.begin(), f.begin() + static_cast<ptrdiff_t>(f.size() / 2));
                    },
                    ImageError::FORMAT, "ship.png is damaged: the file is cut short"},
        MessageCase{"index_beyond_palette",
                    [] {
                        // An 8-bit pixel can hold 7, so the value is valid for the depth and is
                        // wrong only against the three palette entries.
                        return png_files::assemble(
                            png_files::indexed_png(2, 1, 8, {0, 7}, image_files::rgb_palette(3)));
                    },
                    ImageError::FORMAT, "ship.png is damaged: it uses palette index 7, but its palette has 3 entries"},
        // Errors without more to say keep the text they always had.
        MessageCase{"not_a_png_after_all", [] { return Bytes{0x89, 'P', 'N', 'G', 0, 0, 0, 0}; }, ImageError::FORMAT,
                    "unknown format"}),
    [](const testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

// ---- the memory limit is checked before anything is decoded ----

TEST(MemoryLimit, APictureThatNeedsMoreIsRefusedWithItsNeed) {
    const Bytes pixels = image_files::pattern_pixels(1024, 1024, 256);
    const Bytes bmp = image_files::make_bmp(1024, 1024, pixels);
    ImageRecord image;
    DecodeFailure failure;
    // The picture needs 1024 * 1024 bytes, exactly the limit, and passes; one byte less on the
    // next line is refused. The limit itself is thus still allowed.
    EXPECT_EQ(decode_image(bmp, image, DecodeLimits{1u << 20}, failure), ImageError::NONE);
    EXPECT_EQ(decode_image(bmp, image, DecodeLimits{(1u << 20) - 1}, failure), ImageError::MEMORY_LIMIT);
    // The record was filled by the decode before, so this also shows that a refusal clears what an
    // earlier call left in it.
    EXPECT_TRUE(image.pixels.empty());
    // The message counts in whole megabytes, rounding the limit down: one byte short of 1 MB reads
    // as 0.
    EXPECT_EQ(image_error_message(failure, "big.bmp"),
              "big.bmp needs 1 MB of memory to decode; the limit is 0 MB");
    // True colour takes four bytes a pixel; grey of 8 bits one.
    const Bytes grey = png_files::assemble(
        png_files::sample_png(1024, 1024, 8, png_files::GREY, pixels));
    // 2 MB is enough for one byte per pixel and its table, but would not be for the 4 MB of direct
    // RGBA.
    EXPECT_EQ(decode_image(grey, image, DecodeLimits{2u << 20}, failure), ImageError::NONE);
    const Bytes rgb_rows(1024 * 1024 * 3, 7);
    const Bytes rgb = png_files::assemble(png_files::sample_png(1024, 1024, 8, png_files::RGB, rgb_rows));
    // The RGBA pixels alone take 4 MB, already over the limit of 3. The message says 5, so the
    // need counts more than those pixels.
    EXPECT_EQ(decode_image(rgb, image, DecodeLimits{3u << 20}, failure), ImageError::MEMORY_LIMIT);
    EXPECT_EQ(image_error_message(failure, "photo.png"),
              "photo.png needs 5 MB of memory to decode; the limit is 3 MB");
}

}  // namespace
