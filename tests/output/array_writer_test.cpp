/*
 * Checks what the array writer emits for byte and 16-bit blocks as raw data, C, GNU assembler and
 * ARM assembler, mostly by comparing whole strings, so a changed space or line feed fails. The
 * fixture builds a writer from its shared options for each call, so a test sets the options first
 * and then asks for text; warnings add up in the shared log. Packed output is held against a
 * hand-worked stream, a direct call of the packer, or a decoder. The remaining tests cover the
 * reduction of names to symbols and comment text, and the checksum.
 */
#include "output/array_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <memory>

#include "output/aplib.h"
#include "output/lz77.h"
#include "output/symbol.h"
#include "common/message_log.h"
#include "support.h"

using namespace tessoir;

namespace {

// Each write goes through a writer of its own, as in a new run, with the fixture's options;
// its warnings collect in log.
class WriterTest : public testing::Test {
protected:
    // Hands over the name as given and also its reduced symbol, so a test can see which of the two
    // reaches the output and which the warning.
    std::string u16_text(std::vector<uint16_t> values, Syntax syntax, std::string name = "ship_Map",
                         bool compress = false) {
        ArrayWriter writer{with(syntax), {}, log.sink()};
        std::string out;
        write_u16_array(writer, out, name, make_symbol(name), values, compress);
        return out;
    }

    std::string u8_text(std::vector<uint8_t> bytes, Syntax syntax, std::string name = "ship_Tiles",
                        bool compress = false) {
        ArrayWriter writer{with(syntax), {}, log.sink()};
        std::string out;
        write_u8_array(writer, out, name, make_symbol(name), bytes, compress);
        return out;
    }

    // Works on a copy, so one test can go through several syntaxes while the fixture's own options
    // stay as they were set.
    WriterOptions with(Syntax syntax) const {
        WriterOptions copy = options;
        copy.syntax = syntax;
        return copy;
    }

    // Copied at each write, so a change affects the writes that follow it.
    WriterOptions options;
    // Never cleared between writes of one test. A test that compares all of err after each of
    // several warnings has to assign a new log first.
    MessageLog log;
};

// The data is kept as bytes for all cases, and as_values() turns it into 16-bit values just before
// the write.
struct SyntaxCase {
    const char* what;
    Syntax format;
    bool wide;
    std::vector<uint8_t> bytes;  // 16-bit values as low/high byte pairs when wide
    std::string expected;
};

// Low byte first; a last byte without a partner is left out, so the cases use even lengths.
std::vector<uint16_t> as_values(const std::vector<uint8_t>& bytes) {
    std::vector<uint16_t> values;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) values.push_back(uint16_t(bytes[i] | bytes[i + 1] << 8));
    return values;
}

// Wraps past 0xFF: seventeen bytes from 0xF0 end in 0x00.
std::vector<uint8_t> counting(size_t count, uint8_t first = 1) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(first + i);
    return bytes;
}

TEST_F(WriterTest, SyntaxesAreExact) {
    // Both heads stop right after the label, without a line feed, because each data line brings
    // its own in front. An empty block is therefore the head and the closing lines alone.
    const std::string gas_head = "\t.SECTION .rodata\n\t.ALIGN 2\n\t.GLOBAL ship_Map\nship_Map:";
    const std::string arm_head = "\tAREA .rodata, DATA, READONLY\n\tALIGN\n\tEXPORT ship_Map\nship_Map";
    const std::vector<uint8_t> one_two_three = {1, 0, 2, 0, 3, 0};
    const std::vector<uint8_t> nine_values = counting(18);
    // C counts elements in its dimension while .SIZE counts bytes, so nine values give [9] and 18.
    // A line takes eight values: C keeps the comma and space at the end of a full line, the
    // assemblers start a new directive without one. Exactly eight values must not open an empty
    // second line. The raw case states its length because the string contains zero bytes.
    const SyntaxCase cases[] = {
        {"worked example, raw", Syntax::RAW, true, one_two_three, std::string("\1\0\2\0\3\0", 6)},
        {"worked example, C", Syntax::C, true, one_two_three,
         "extern const unsigned short ship_Map[3] = {\n0x0001, 0x0002, 0x0003\n};\n\n"},
        {"worked example, GNU", Syntax::GAS, true, one_two_three,
         gas_head + "\n\t.short 0x0001, 0x0002, 0x0003\n\t.SIZE ship_Map, 6\n\n"},
        {"worked example, armasm", Syntax::ARMASM, true, one_two_three, arm_head + "\n\tDCW 0x0001, 0x0002, 0x0003\n"},
        {"empty, raw", Syntax::RAW, true, {}, ""},
        {"empty, C", Syntax::C, true, {}, "extern const unsigned short ship_Map[0] = {\n};\n\n"},
        {"empty, GNU", Syntax::GAS, true, {}, gas_head + "\n\t.SIZE ship_Map, 0\n\n"},
        {"empty, armasm", Syntax::ARMASM, true, {}, arm_head + "\n"},
        {"nine values, C", Syntax::C, true, nine_values,
         "extern const unsigned short ship_Map[9] = {\n0x0201, 0x0403, 0x0605, 0x0807, 0x0a09, 0x0c0b, 0x0e0d, "
         "0x100f, \n0x1211\n};\n\n"},
        {"nine values, GNU", Syntax::GAS, true, nine_values,
         gas_head + "\n\t.short 0x0201, 0x0403, 0x0605, 0x0807, 0x0a09, 0x0c0b, 0x0e0d, 0x100f\n\t.short 0x1211"
                    "\n\t.SIZE ship_Map, 18\n\n"},
        {"nine values, armasm", Syntax::ARMASM, true, nine_values,
         arm_head + "\n\tDCW 0x0201, 0x0403, 0x0605, 0x0807, 0x0a09, 0x0c0b, 0x0e0d, 0x100f\n\tDCW 0x1211\n"},
        {"eight values, C", Syntax::C, true, counting(16),
         "extern const unsigned short ship_Map[8] = {\n0x0201, 0x0403, 0x0605, 0x0807, 0x0a09, 0x0c0b, 0x0e0d, "
         "0x100f\n};\n\n"},
    };
    for (const SyntaxCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(u16_text(as_values(c.bytes), c.format), c.expected);
    }
}

TEST_F(WriterTest, ByteSyntaxesBreakLinesAfterSixteen) {
    // One byte more than a line holds, and the wrap to 0x00 makes the lone element on the second
    // line easy to tell apart.
    const std::vector<uint8_t> bytes = counting(17, 0xF0);
    const std::string line =
        "0xf0, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa, 0xfb, 0xfc, 0xfd, "
        "0xfe, 0xff";
    EXPECT_EQ(u8_text(bytes, Syntax::C), "extern const unsigned char ship_Tiles[17] = {\n" + line + ", \n0x00\n};\n\n");
    EXPECT_EQ(u8_text(bytes, Syntax::GAS),
              "\t.SECTION .rodata\n\t.ALIGN 2\n\t.GLOBAL ship_Tiles\nship_Tiles:\n\t.byte " + line +
                  "\n\t.byte 0x00\n\t.SIZE ship_Tiles, 17\n\n");
    EXPECT_EQ(
        u8_text(bytes, Syntax::ARMASM),
        "\tAREA .rodata, DATA, READONLY\n\tALIGN\n\tEXPORT ship_Tiles\nship_Tiles\n\tDCB " + line + "\n\tDCB 0x00\n");
    EXPECT_EQ(u8_text(bytes, Syntax::RAW), std::string(bytes.begin(), bytes.end()));
}

TEST_F(WriterTest, AlignmentAndSectionName) {
    // The alignment option shows in C alone, as the assembler heads carry their alignment line
    // without it too. The section name is the reverse: it shows in the assembler heads and leaves
    // C unchanged.
    options.align_arrays = true;
    options.section_name = ".data.gfx";
    EXPECT_EQ(u8_text({7}, Syntax::C),
              "extern const unsigned char ship_Tiles[1] __attribute__ ((aligned (4))) = {\n0x07\n};\n\n");
    EXPECT_EQ(
        u8_text({7}, Syntax::GAS),
        "\t.SECTION .data.gfx\n\t.ALIGN 2\n\t.GLOBAL ship_Tiles\nship_Tiles:\n\t.byte 0x07\n\t.SIZE ship_Tiles, 1\n\n");
    EXPECT_EQ(u8_text({7}, Syntax::ARMASM),
              "\tAREA .data.gfx, DATA, READONLY\n\tALIGN\n\tEXPORT ship_Tiles\nship_Tiles\n\tDCB 0x07\n");

    // A long section name must arrive whole, not cut to some fixed length.
    options.section_name = std::string(80, 's');
    EXPECT_NE(u8_text({7}, Syntax::GAS).find("\t.SECTION " + std::string(80, 's') + "\n"), std::string::npos);
}

TEST_F(WriterTest, LongBlocksReachTheFileWholeAndInOrder) {
    // Larger than the text buffer several times over.
    const std::vector<uint8_t> bytes = random_bytes(100000, 7);
    // The expected text is built here element by element, independently of the writer. At six
    // characters an element it comes to about 600,000 characters, so a piece lost or swapped at a
    // buffer boundary shows up.
    std::string expected = "extern const unsigned char ship_Tiles[100000] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
        char element[16];
        // The line feed goes before elements 0, 16, 32 and so on, and the comma after all but the
        // last. The longest piece is seven characters and a terminator, which fits in 16.
        std::snprintf(element, sizeof element, "%s0x%02x%s", i % 16 == 0 ? "\n" : "", bytes[i],
                      i + 1 < bytes.size() ? ", " : "");
        expected += element;
    }
    expected += "\n};\n\n";
    EXPECT_EQ(u8_text(bytes, Syntax::C), expected);
    EXPECT_EQ(u8_text(bytes, Syntax::RAW), std::string(bytes.begin(), bytes.end()));
}

TEST(Symbol, ReductionGivesValidIdentifiers) {
    // The cut at the first dot comes before the directory is removed, which is why
    // old.dir/tiles_Map gives old and not tiles_Map. After that each byte that is not allowed
    // becomes one underscore, so the two bytes of an accented letter give two. A leading digit
    // gets an underscore in front, and a name with nothing left becomes a single one.
    const std::pair<const char*, const char*> cases[] = {
        {"ship_Map", "ship_Map"},
        {"archive.tar_Bitmap", "archive"},
        {"master.pal_Palette", "master"},
        {"old.dir/tiles_Map", "old"},
        {"art/ship_Tiles", "ship_Tiles"},
        {"C:\\art\\logo_Map", "logo_Map"},
        {"1up_Bitmap", "_1up_Bitmap"},
        {".b_Map", "_"},
        {"", "_"},
        {"_Bitmap", "_Bitmap"},
        {"my sprite;x$_Map", "my_sprite_x__Map"},
        {"caf\xc3\xa9_Tiles", "caf___Tiles"},
        {"x*/evil\n#include <y>_Map", "evil__include__y__Map"},
    };
    for (auto [name, symbol] : cases) EXPECT_EQ(make_symbol(name), symbol) << name;
}

TEST(Symbol, CommentNamesLoseControlBytes) {
    EXPECT_EQ(make_comment_name("ship tiles"), "ship tiles");
    // The literal is split because the d would otherwise be read as another hexadecimal digit of
    // \x7f, and the length 10 is given because of the zero byte inside. A line feed left in a name
    // would end a one-line comment and turn the rest into code.
    EXPECT_EQ(make_comment_name(std::string("a\nb\rc\x7f"
                                            "d\x1f\0e",
                                            10)),
              "a_b_c_d__e");
    EXPECT_EQ(make_comment_name("caf\xc3\xa9"), "caf\xc3\xa9");
}

TEST_F(WriterTest, SymbolIsReducedButWarningShowsTheNameAsPassed) {
    // An empty block cannot shrink, so asking for compression is a sure way to get the warning. It
    // shows the full path, while the C text has the symbol: cut at the dot, without the directory,
    // and with an underscore before the digit.
    std::string text = u8_text({}, Syntax::C, "art/1st.level_Tiles", true);
    EXPECT_EQ(log.err,
              "***WARNING: couldn't compress art/1st.level_Tiles, saving normal!");
    EXPECT_EQ(text, "extern const unsigned char _1st[0] = {\n};\n\n");
}

TEST_F(WriterTest, CommentsNameTheBlockAndItsSize) {
    // All four calls append to one string, so it also shows that raw adds nothing. An empty name
    // leaves two spaces before the bracket.
    std::string text;
    write_size_comment(text, Syntax::C, "ship map", 600);
    write_size_comment(text, Syntax::GAS, "ship\nmap", 70000);
    write_size_comment(text, Syntax::ARMASM, "", 0);
    write_size_comment(text, Syntax::RAW, "ship", 1);
    EXPECT_EQ(text,
              "//\n// ship map (600 uncompressed bytes)\n//\n"
              "@\n@ ship_map (70000 uncompressed bytes)\n@\n"
              ";\n;  (0 uncompressed bytes)\n;\n");
}

// Blocks that no compressor shrinks: the warning, with no line feed, and the plain data.
TEST_F(WriterTest, UnshrinkableBlocksAreWrittenPlainWithAWarning) {
    struct Case {
        const char* what;
        Compressor kind;
        std::vector<uint8_t> bytes;
    };
    // The LZ77 header alone takes four bytes, as many as the block of four equal bytes, so even a
    // perfect match cannot make it smaller. Random bytes offer too little repetition to win back
    // the cost of packing.
    const Case cases[] = {
        {"empty, LZ77", Compressor::LZ77, {}},
        {"empty, aPLib", Compressor::APLIB, {}},
        {"empty, safe aPLib", Compressor::APLIB_SAFE, {}},
        {"four equal bytes, LZ77", Compressor::LZ77, {0x61, 0x61, 0x61, 0x61}},
        {"one byte, aPLib", Compressor::APLIB, {9}},
        {"one byte, safe aPLib", Compressor::APLIB_SAFE, {9}},
        {"random, aPLib", Compressor::APLIB, random_bytes(300, 1)},
        {"random, safe aPLib", Compressor::APLIB_SAFE, random_bytes(30, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        options.compressor = c.kind;
        // The check below compares all of err, so the previous case's warning has to go first.
        log = MessageLog();
        std::string raw = u8_text(c.bytes, Syntax::RAW, "ship.raw", true);
        EXPECT_EQ(log.err, "***WARNING: couldn't compress ship.raw, saving normal!");
        EXPECT_EQ(raw, std::string(c.bytes.begin(), c.bytes.end()));
    }
}

TEST_F(WriterTest, CompressedBlocksAreEmittedInEverySyntax) {
    std::vector<uint8_t> bytes(64, 0x61);
    // LZ77: a literal, three 18-byte matches at displacement 0 and a 9-byte one; the ring's
    // fill behind the data makes the last one reach back 9 bytes.
    const std::vector<uint8_t> stream = {0x10, 0x40, 0x00, 0x00, 0x7F, 0x61, 0xF0,
                                         0x00, 0xF0, 0x00, 0xF0, 0x00, 0x60, 0x08};
    EXPECT_EQ(u8_text(bytes, Syntax::RAW, "a", true), std::string(stream.begin(), stream.end()));
    // The dimension gives the 64 unpacked elements although the list holds 14 bytes. The .SIZE
    // line in GNU assembler gives the 14 that are stored.
    EXPECT_EQ(u8_text(bytes, Syntax::C, "a", true),
              "extern const unsigned char a[64] = {\n0x10, 0x40, 0x00, 0x00, 0x7f, 0x61, 0xf0, 0x00, 0xf0, 0x00, "
              "0xf0, 0x00, 0x60, 0x08\n};\n\n");
    EXPECT_NE(u8_text(bytes, Syntax::GAS, "a", true).find("\n\t.SIZE a, 14\n\n"), std::string::npos);
    EXPECT_EQ(log.err, "");

    // The same block as 16-bit values: an odd stream gains a zero high byte.
    options.compressor = Compressor::APLIB;
    std::vector<uint16_t> values(32, 0x6161);
    // Room for the input, an eighth of it again and 64 bytes more, as packing can also make data
    // longer.
    std::vector<uint8_t> packed(64 + 8 + 64);
    size_t p = aplib_pack(bytes, packed);
    ASSERT_GT(p, 0u);
    packed.resize(p);
    // Repeats the writer's padding by hand; the packer knows nothing of 16-bit elements.
    if (p % 2 != 0) packed.push_back(0);
    std::string raw = u16_text(values, Syntax::RAW, "m", true);
    EXPECT_EQ(raw, std::string(packed.begin(), packed.end()));
    std::string gas = u16_text(values, Syntax::GAS, "m", true);
    EXPECT_NE(gas.find("\n\t.SIZE m, " + std::to_string(packed.size()) + "\n\n"), std::string::npos);
    std::string c = u16_text(values, Syntax::C, "m", true);
    EXPECT_EQ(c.substr(0, c.find('{')), "extern const unsigned short m[32] = ");
    size_t elements = 0;
    // Counts the elements by their 0x prefix, which does not occur in the text before the brace.
    // The dimension says 32, but the list has one element for every two packed bytes.
    for (size_t at = c.find("0x"); at != std::string::npos; at = c.find("0x", at + 1)) ++elements;
    EXPECT_EQ(elements, packed.size() / 2);
}

TEST_F(WriterTest, OddCompressedSixteenBitBlockGetsAZeroHighByte) {
    // LZ77 of 01 02 03 and 21 zeros: four literals, an 18-byte match, two literals: 13 bytes.
    std::vector<uint16_t> values(12, 0);
    values[0] = 0x0201;
    values[1] = 0x0003;
    std::vector<uint8_t> bytes;
    // Spreads the values out in the order the writer packs them, low byte first: 0x0201 becomes 1,
    // 2.
    for (uint16_t v : values) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    std::vector<uint8_t> stream(bytes.size() + bytes.size() / 8 + 64);
    // The temporary encoder lives on the heap and stays alive until the call has returned.
    size_t p = lz77_compress(*std::make_unique<Lz77Encoder>(), bytes, stream);
    // Both conditions guard the test itself. An even stream would need no padding, and one not
    // shorter than the block would be dropped for the plain data.
    ASSERT_EQ(p % 2, 1u) << "the block must give an odd stream";
    ASSERT_LT(p, bytes.size());
    stream.resize(p);

    std::string raw = u16_text(values, Syntax::RAW, "m", true);
    stream.push_back(0);
    EXPECT_EQ(raw, std::string(stream.begin(), stream.end()));
    // The size counts the added byte too, so a stream of 13 is declared as 14.
    EXPECT_NE(u16_text(values, Syntax::GAS, "m", true).find("\n\t.SIZE m, " + std::to_string(p + 1) + "\n\n"),
              std::string::npos);
}

// The codecs meant for video memory pad a block so that their BIOS call stores all of it and
// nothing past its declared length: SWI 0x12 stores 16 bits at a time and drops the last byte of
// an odd length (modelled by lz77_decode_vram); the run-length calls store zeros up to a
// multiple of 4. The header's length, the C dimension and the recorded unpacked size all say
// the padded length; a block that the padded stream does not shrink stays plain.
TEST_F(WriterTest, VideoMemoryCodecsPadOddBlocksToWhatTheBiosStores) {
    // Runs with a changing last byte: a dropped or zeroed last byte shows.
    auto runs = [](size_t size) {
        std::vector<uint8_t> bytes(size);
        // Runs of 37 equal bytes, going round five values from 0x40 to 0x44, pack well, and the
        // 0x7B at the end differs from all of them.
        for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(0x40 + i / 37 % 5);
        bytes.back() = 0x7B;
        return bytes;
    };
    std::vector<uint8_t> pattern(3001);
    // Repeats every 21 bytes, so matches have to reach back further than in a run of one value.
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = uint8_t(i * i % 7 + (i % 3 == 0 ? 9 : 0));
    struct Case {
        Compressor codec;
        std::vector<uint8_t> bytes;
        size_t unpacked;
    };
    // LZ77_VRAM and SMALLEST go up to an even length, 33 to 34, and RLE to a multiple of 4, 4097
    // to 4100. Lengths that already fit stay, and the last two codecs keep an odd 4097. The 65537
    // case needs the third length byte of the header.
    const Case cases[] = {
        {Compressor::LZ77_VRAM, runs(33), 34},        {Compressor::LZ77_VRAM, runs(4097), 4098},
        {Compressor::LZ77_VRAM, pattern, 3002},       {Compressor::LZ77_VRAM, runs(4096), 4096},
        {Compressor::SMALLEST, runs(33), 34},         {Compressor::SMALLEST, runs(4095), 4096},
        {Compressor::SMALLEST, runs(65537), 65538},   {Compressor::SMALLEST, pattern, 3002},
        {Compressor::RLE, runs(4097), 4100},          {Compressor::RLE, runs(4095), 4096},
        {Compressor::RLE, runs(4094), 4096},          {Compressor::RLE, runs(4096), 4096},
        {Compressor::LZ77_OPTIMAL, runs(4097), 4097}, {Compressor::LZ77, runs(4097), 4097},
    };
    // None of the blocks contains this value, so a byte the decoder leaves unwritten cannot pass
    // for data.
    constexpr uint8_t OLD = 0xEE;  // what video memory held before
    for (const Case& c : cases) {
        SCOPED_TRACE("codec " + std::to_string(int(c.codec)) + ", " + std::to_string(c.bytes.size()) + " bytes");
        EXPECT_EQ(packing_length(c.codec, c.bytes.size()), c.unpacked);
        options.compressor = c.codec;
        // Built here and not through u8_text(), because the test reads the writer's record
        // afterwards.
        ArrayWriter writer{with(Syntax::RAW), {}, log.sink()};
        std::string out;
        write_u8_array(writer, out, "b", "b", c.bytes, true);
        ASSERT_EQ(log.err, "");
        ASSERT_TRUE(writer.written.back().compressed);
        EXPECT_EQ(writer.written.back().unpacked_bytes, c.unpacked);
        const std::vector<uint8_t> stream(out.begin(), out.end());
        ASSERT_GE(stream.size(), 4u);
        // The length follows the type byte as three bytes, low byte first, and must be the padded
        // one.
        EXPECT_EQ(size_t(stream[1] | stream[2] << 8 | stream[3] << 16), c.unpacked);

        std::vector<uint8_t> want = c.bytes;
        want.resize(c.unpacked, 0);
        // LZ77 meant for video memory is checked as its 16-bit writes leave memory.
        const bool video_memory = c.codec == Compressor::LZ77_VRAM || c.codec == Compressor::SMALLEST;
        // SMALLEST may settle on another codec than LZ77, so the type byte decides as well: 0x10
        // marks LZ77, and other streams go through the ordinary decoder.
        EXPECT_EQ(video_memory && stream[0] == 0x10 ? lz77_decode_vram(stream, OLD) : bios_decode(stream), want);

        out.clear();
        // The same writer now emits C; out was cleared so that the text begins with the
        // definition.
        writer.options.syntax = Syntax::C;
        write_u8_array(writer, out, "b", "b", c.bytes, true);
        EXPECT_EQ(out.substr(0, out.find('=')), "extern const unsigned char b[" + std::to_string(c.unpacked) + "] ");
    }

    // 16-bit blocks: 14 bytes go to the run-length stream as 16, 8 values in C.
    options.compressor = Compressor::RLE;
    EXPECT_EQ(u16_text(std::vector<uint16_t>(7, 0x1111), Syntax::C, "m", true).substr(0, 35),
              "extern const unsigned short m[8] = ");
    // Too small to pack once padded: written plain, at its own length.
    log = MessageLog();
    // Five bytes are padded to six, of which the header alone would take four. When the writer
    // falls back, the padding has to go as well: five bytes are written and recorded, not six.
    options.compressor = Compressor::LZ77_VRAM;
    ArrayWriter writer{with(Syntax::RAW), {}, log.sink()};
    std::string out;
    write_u8_array(writer, out, "tiny", "tiny", std::vector<uint8_t>(5, 0x61), true);
    EXPECT_EQ(out, std::string(5, 'a'));
    EXPECT_EQ(log.err, "***WARNING: couldn't compress tiny, saving normal!");
    EXPECT_FALSE(writer.written.back().compressed);
    EXPECT_EQ(writer.written.back().unpacked_bytes, 5u);
}

TEST_F(WriterTest, SafeHeaderDescribesThePackedData) {
    options.compressor = Compressor::APLIB_SAFE;
    std::vector<uint8_t> bytes = fixture("wizard240_16.map");
    // Reads four bytes, low byte first. Each char is made unsigned before it is widened, since a
    // negative one would set the higher bits, and the top byte becomes uint32_t before the shift
    // so that it cannot run into a sign bit.
    auto u32 = [](const std::string& s, size_t at) {
        return uint32_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8 | uint8_t(s[at + 2]) << 16 |
                        uint32_t(uint8_t(s[at + 3])) << 24);
    };
    std::string raw = u8_text(bytes, Syntax::RAW, "m", true);
    // Must hold before the subtractions below, which would wrap around for a shorter output.
    ASSERT_GT(raw.size(), 24u);
    EXPECT_EQ(raw.substr(0, 4), "AP32");
    EXPECT_EQ(u32(raw, 4), 24u);
    EXPECT_EQ(u32(raw, 8), raw.size() - 24);
    // A view into raw, past the six header fields of four bytes each: tag, header size, packed
    // size and checksum, unpacked size and checksum.
    std::span<const uint8_t> packed(reinterpret_cast<const uint8_t*>(raw.data()) + 24, raw.size() - 24);
    EXPECT_EQ(u32(raw, 12), reference_crc32(packed));
    EXPECT_EQ(u32(raw, 16), bytes.size());
    EXPECT_EQ(u32(raw, 20), reference_crc32(bytes));
    EXPECT_EQ(aplib_depack(packed), bytes);
}

TEST(Crc32, MatchesTheZlibChecksum) {
    const std::string text = "123456789";
    // 0xCBF43926 is the well-known check value of CRC-32 for these nine digits. With no input, the
    // starting value and the final inversion cancel out to 0.
    EXPECT_EQ(crc32({reinterpret_cast<const uint8_t*>(text.data()), text.size()}), 0xCBF43926u);
    EXPECT_EQ(crc32({}), 0u);
}


}  // namespace
