// Palette files: the same colours read from every format an editor or Tessoir writes, each
// format's faults named, and the editors' files written byte for byte.
#include "palette/palette_files.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "palette/palette.h"

using namespace tessoir;

namespace {

// The view carries its length, so a std::string with zero bytes inside, such as an .act table, is
// copied whole; a plain literal ends at its first zero byte.
std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Three colours in 8 bits and their words: the low three bits of each component are dropped.
const std::vector<uint16_t> WORDS = {0x0000, 0x7C1F, 0x0A1B};  // (0,0,0) (255,0,255) (216,135,16)

// Each input spells the same three colours, some with different low bits, so equal words show both
// the parsing and the reduction to 5 bits.
TEST(PaletteFiles, EveryFormatGivesTheSameColorsInTheirOrder) {
    // JASC with CR LF as Paint Shop Pro writes it, and with plain LF.
    const std::string jasc = "JASC-PAL\r\n0100\r\n3\r\n0 0 0\r\n255 0 255\r\n223 135 23\r\n";
    // 130 here and 135 above both give 16 once shifted right by 3, just as 216 and 223 both give
    // 27. The blank line at the end must not count as a colour.
    const std::string jasc_lf = "JASC-PAL\n0100\n3\n0 0 0\n255 0 255\n216 130 16\n\n";
    // GIMP: header lines, comments, blank lines, tab-separated names, aligned columns; a UTF-8 mark.
    const std::string gpl =
        "\xEF\xBB\xBFGIMP Palette\nName: Test\nColumns: 4\n# a comment\n\n  0   0   0\tBlack\n255   0 255\t"
        "Magenta\n216 135  16 Brown tone\n";
    // 256 entries of three bytes; those after the first three stay black.
    std::vector<uint8_t> act(768, 0);
    const uint8_t rgb[] = {0, 0, 0, 255, 0, 255, 216, 135, 16};
    std::copy(std::begin(rgb), std::end(rgb), act.begin());
    std::vector<uint8_t> act_counted = act;
    // The count is stored high byte first: 0x00, 0x03 limits the table to 3 colours.
    act_counted.insert(act_counted.end(), {0x00, 0x03, 0xFF, 0xFF});
    // Raw words are stored low byte first, so 0x1F, 0x7C is 0x7C1F.
    const std::vector<uint8_t> raw = {0x00, 0x00, 0x1F, 0x7C, 0x1B, 0x0A};

    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        PaletteFileFormat format;
        size_t colors;  // an .act table without a count holds 256
    } cases[] = {
        {"jasc", bytes_of(jasc), PaletteFileFormat::JASC, 3},
        {"jasc, LF", bytes_of(jasc_lf), PaletteFileFormat::JASC, 3},
        {"gpl", bytes_of(gpl), PaletteFileFormat::GPL, 3},
        {"act, 768 bytes", act, PaletteFileFormat::ACT, 256},
        {"act, with count", act_counted, PaletteFileFormat::ACT, 3},
        {"raw", raw, PaletteFileFormat::RAW, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The format is recognised from the bytes alone, as no file name is passed. A table of 768
        // bytes has an even size too, but must not be taken for raw words.
        ASSERT_EQ(palette_format_of(c.bytes), c.format);
        const PaletteFileRead read = read_palette_file(c.bytes);
        ASSERT_EQ(read.error, PaletteFileError::NONE);
        ASSERT_EQ(read.colors.size(), c.colors);
        // Only the first three are compared, because the table without a count goes on with 253
        // black entries.
        EXPECT_EQ(std::vector<uint16_t>(read.colors.begin(), read.colors.begin() + 3), WORDS);
    }
    // Bare RGB triples, without any file format around them, go through the same reduction to
    // words.
    const PaletteFileRead pixels = palette_from_rgb(rgb);
    EXPECT_EQ(pixels.colors, WORDS);
}

TEST(PaletteFiles, FaultsAreNamedWithTheirLineOrEntry) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        PaletteFileError error;
        // Text lines count from 1, header included. For BIT_15_SET this is the entry counted from
        // 0, and for COUNT_MISMATCH it is the number of colours found, so both mismatch cases
        // expect 2.
        size_t line;
        // The offending value: the declared count for COUNT_MISMATCH and TOO_MANY_COLORS in JASC
        // files, the word itself for BIT_15_SET, otherwise 0.
        int64_t number;
    } cases[] = {
        {"odd size", {1, 2, 3}, PaletteFileError::UNKNOWN_FORMAT, 0, 0},
        {"empty", {}, PaletteFileError::UNKNOWN_FORMAT, 0, 0},
        {"too long for raw words", std::vector<uint8_t>(514, 0), PaletteFileError::UNKNOWN_FORMAT, 0, 0},
        {"png is read by its pixels",
         {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0},
         PaletteFileError::UNKNOWN_FORMAT,
         0,
         0},
        {"jasc count missing", bytes_of("JASC-PAL\n0100\n"), PaletteFileError::BAD_COUNT_LINE, 3, 0},
        {"jasc count not a number", bytes_of("JASC-PAL\n0100\n1x\n0 0 0\n"), PaletteFileError::BAD_COUNT_LINE, 3, 0},
        {"jasc count 0", bytes_of("JASC-PAL\n0100\n0\n"), PaletteFileError::NO_COLORS, 0, 0},
        {"jasc count 300", bytes_of("JASC-PAL\n0100\n300\n"), PaletteFileError::TOO_MANY_COLORS, 0, 300},
        {"jasc component past 255", bytes_of("JASC-PAL\n0100\n2\n0 0 0\n0 256 0\n"), PaletteFileError::BAD_COLOR_LINE,
         5, 0},
        {"jasc two components", bytes_of("JASC-PAL\n0100\n1\n10 20\n"), PaletteFileError::BAD_COLOR_LINE, 4, 0},
        {"jasc fewer colors than its count", bytes_of("JASC-PAL\n0100\n3\n0 0 0\n1 1 1\n"),
         PaletteFileError::COUNT_MISMATCH, 2, 3},
        {"jasc more colors than its count", bytes_of("JASC-PAL\n0100\n1\n0 0 0\n1 1 1\n"),
         PaletteFileError::COUNT_MISMATCH, 2, 1},
        {"gpl no colors", bytes_of("GIMP Palette\nName: x\n#\n"), PaletteFileError::NO_COLORS, 0, 0},
        {"gpl a word", bytes_of("GIMP Palette\n0 0 0 black\nred\n"), PaletteFileError::BAD_COLOR_LINE, 3, 0},
        {"gpl a number run into a name", bytes_of("GIMP Palette\n0 0 0x\n"), PaletteFileError::BAD_COLOR_LINE, 2, 0},
        {"raw bit 15", {0x00, 0x00, 0x00, 0x80}, PaletteFileError::BIT_15_SET, 1, 0x8000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PaletteFileRead read = read_palette_file(c.bytes);
        EXPECT_EQ(read.error, c.error);
        EXPECT_EQ(read.line, c.line);
        EXPECT_EQ(read.number, c.number);
        // A failed read hands back no colours, even when valid lines came before the fault.
        EXPECT_TRUE(read.colors.empty());
    }

    std::string many = "GIMP Palette\n";
    // A GIMP file declares no count, so the limit of 256 has to be noticed while its colour lines
    // are read.
    for (int i = 0; i < 257; ++i) many += "1 2 3\n";
    const PaletteFileRead too_many = read_palette_file(bytes_of(many));
    EXPECT_EQ(too_many.error, PaletteFileError::TOO_MANY_COLORS);
    EXPECT_EQ(too_many.number, 257);

    // The values on either side of the valid range 1 to 256. 257 is split into the bytes 0x01,
    // 0x01, so a reader that used only the low byte would see a valid 1.
    for (const int count : {0, 257}) {
        std::vector<uint8_t> act(772, 0);
        act[768] = static_cast<uint8_t>(count >> 8);
        act[769] = static_cast<uint8_t>(count);
        const PaletteFileRead read = read_palette_file(act);
        EXPECT_EQ(read.error, PaletteFileError::ACT_COUNT) << count;
        EXPECT_EQ(read.number, count);
    }
    // One triple more than the 256 allowed; the limits hold for pixels as they do for files.
    EXPECT_EQ(palette_from_rgb(std::vector<uint8_t>(3 * 257, 0)).error, PaletteFileError::TOO_MANY_COLORS);
    EXPECT_EQ(palette_from_rgb({}).error, PaletteFileError::NO_COLORS);
}

TEST(PaletteFiles, EditorFilesAreWrittenByteForByte) {
    // Each 5-bit component widens as the screen shows it: 31 -> 255, 3 -> 24, 16 -> 132.
    const std::vector<uint16_t> colors = {0x7C1F, static_cast<uint16_t>(3 | (16 << 5))};
    EXPECT_EQ(palette_file_text(PaletteFileFormat::JASC, colors, "master"),
              "JASC-PAL\r\n0100\r\n2\r\n255 0 255\r\n24 132 0\r\n");
    // Components are padded to three places and each colour is named by its index from 0.
    EXPECT_EQ(palette_file_text(PaletteFileFormat::GPL, colors, "master"),
              "GIMP Palette\nName: master\nColumns: 16\n#\n255   0 255\tIndex 0\n 24 132   0\tIndex 1\n");
    // A line break in the name would start a new header line, so it becomes an underscore. The 13
    // skipped characters are "GIMP Palette" and its line feed.
    EXPECT_EQ(palette_file_text(PaletteFileFormat::GPL, colors, "two\nlines").substr(13, 20), "Name: two_lines\nColu");
    const std::string act = palette_file_text(PaletteFileFormat::ACT, colors, "master");
    ASSERT_EQ(act.size(), 772u);
    // The explicit length is needed because the second byte is zero, which would end the literal
    // early.
    EXPECT_EQ(act.substr(0, 6), std::string("\xFF\x00\xFF\x18\x84\x00", 6));
    // The other 254 entries are filled with zeros to keep the table at 768 bytes: 6 + 762.
    EXPECT_EQ(act.substr(6, 762), std::string(762, '\0'));
    // The count 2, high byte first, then two zero bytes.
    EXPECT_EQ(act.substr(768), std::string("\x00\x02\x00\x00", 4));
    EXPECT_EQ(palette_file_extension(PaletteFileFormat::JASC), ".jasc.pal");
    EXPECT_EQ(palette_file_extension(PaletteFileFormat::GPL), ".gpl");
    EXPECT_EQ(palette_file_extension(PaletteFileFormat::ACT), ".act");
}

// What an editor's file holds reads back as the same words.
TEST(PaletteFiles, EditorFilesReadBackAsTheSameWords) {
    // A fixed seed gives the same colours on every run, so a failure can be repeated.
    std::mt19937 random(23);
    for (const size_t count : {size_t{1}, size_t{16}, size_t{200}, size_t{256}}) {
        std::vector<uint16_t> colors(count);
        // Bit 15 has to stay clear: the files store three 5-bit components, so it could not come
        // back.
        for (uint16_t& c : colors) c = static_cast<uint16_t>(random() & 0x7FFF);
        for (const PaletteFileFormat format :
             {PaletteFileFormat::JASC, PaletteFileFormat::GPL, PaletteFileFormat::ACT}) {
            SCOPED_TRACE(std::string(palette_format_name(format)) + " " + std::to_string(count));
            const std::string text = palette_file_text(format, colors, "p");
            const PaletteFileRead read = read_palette_file(bytes_of(text));
            ASSERT_EQ(read.error, PaletteFileError::NONE);
            EXPECT_EQ(read.format, format);
            // Equality is exact because reading drops the low bits that widening filled in: 16 is
            // written as 132, and 132 >> 3 is 16 again.
            EXPECT_EQ(read.colors, colors);
        }
    }
}

// Renumbering to a palette given beforehand: its order stays, the first entry of a colour is
// taken, index 0 stays 0, and entry 0 is no colour for a picture's other indices.
TEST(MapToPalette, TakesTheFirstEntryOfEachColorAndNamesTheMissing) {
    PaletteRecord given;
    init_palette(given);
    given.count = 16;
    // 0x0010 stands at entries 1 and 3, to show which of the two is chosen.
    const uint16_t words[] = {0x0001, 0x0010, 0x0020, 0x0010, 0x0030};
    for (size_t i = 0; i < std::size(words); ++i) given.colors[i] = words[i];

    PaletteRecord image;
    init_palette(image);
    image.count = 6;
    // Index 0 holds a colour the given palette lacks, yet it is not reported as missing, since
    // index 0 maps to 0 whatever its colour.
    const uint16_t colors[] = {0x7777, 0x0010, 0x0030, 0x0001, 0x0020, 0x0040};
    for (size_t i = 0; i < std::size(colors); ++i) {
        image.colors[i] = colors[i];
        image.used[i] = 1;
    }
    image.used[5] = 0;                                                  // a colour no pixel uses is not looked for
    // The result lists the image indices that found no entry, not their colours.
    EXPECT_EQ(map_to_palette(image, given, 5), (std::vector<int>{3}));  // 0x0001 is only at entry 0
    EXPECT_EQ(image.remap[0], 0);
    EXPECT_EQ(image.remap[1], 1);
    EXPECT_EQ(image.remap[2], 4);
    EXPECT_EQ(image.remap[4], 2);
    // Matched entries are marked used in the given palette: 1, 2 and 4. The duplicate at 3 stays
    // unmarked.
    EXPECT_EQ(given.used[1] + given.used[2] + given.used[3] + given.used[4], 3);
    EXPECT_EQ(given.used[3], 0);

    // Only the entries below `searched` are the picture's.
    image.used[5] = 1;
    // Entry 6 lies just outside a search of 6 entries and just inside one of 7, so image index 5
    // is missing first and found on the next call.
    given.colors[6] = 0x0040;
    EXPECT_EQ(map_to_palette(image, given, 6), (std::vector<int>{3, 5}));
    EXPECT_EQ(map_to_palette(image, given, 7), (std::vector<int>{3}));
    EXPECT_EQ(image.remap[5], 6);
}

}  // namespace
