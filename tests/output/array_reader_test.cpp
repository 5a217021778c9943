// Reading arrays back from the text the writers write: the bytes come back as raw output holds
// them, in every syntax and shape, and text that is not such an array is an error naming its line.
#include "output/array_reader.h"

#include <gtest/gtest.h>

#include <tuple>

#include "common/message_log.h"
#include "output/data_files.h"
#include "output/symbol.h"
#include "support.h"

using namespace tessoir;

namespace {

using Bytes = std::vector<uint8_t>;

// Joins the bytes in pairs, low byte first, so 0x34, 0x12 becomes 0x1234. The i + 1 test skips a
// last byte without a partner and also holds for an empty block, where size() - 1 would wrap
// around.
std::vector<uint16_t> as_values(const Bytes& bytes) {
    std::vector<uint16_t> values;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) values.push_back(uint16_t(bytes[i] | bytes[i + 1] << 8));
    return values;
}

// One block through a fresh writer: its file text (with the size comment ahead) and what the
// writer recorded.
struct Written {
    std::string text;
    WrittenArray array;
};

// The array goes through the 16-bit or the byte function by wide, and both leave a record at the
// end of writer.written, which is copied before the writer goes. With Syntax::RAW the size comment
// adds nothing, so the text is then exactly the block's bytes.
Written write_block(const WriterOptions& options, const Bytes& bytes, bool wide, bool compress) {
    MessageLog log;
    ArrayWriter writer{options, {}, log.sink()};
    Written written;
    write_size_comment(written.text, options.syntax, "ship", bytes.size());
    if (wide)
        write_u16_array(writer, written.text, "ship_Map", "ship_Map", as_values(bytes), compress);
    else
        write_u8_array(writer, written.text, "ship_Tiles", "ship_Tiles", bytes, compress);
    written.array = writer.written.back();
    return written;
}

// Each shape is written twice with the same options, once as text and once raw, and the raw bytes
// are what the reader must return. For a packed shape that is the packed stream, padding included,
// and not the fixture's own bytes.
TEST(ArrayReader, ReadsBackWhatTheWritersWrite) {
    const Bytes tiles = fixture("granite128_16.til4");
    const Bytes map = fixture("wizard240_16.map");
    // The codec has an effect only where compress is set; the plain shapes name one just to fill
    // the field.
    struct Shape {
        const char* what;
        Bytes bytes;
        bool wide;
        bool compress;
        Compressor codec;
    };
    // The short shapes sit at the line breaks: a line holds 16 bytes or 8 values, so 17 bytes, or
    // 18 bytes as 9 values, put a single element on a second line.
    const Shape shapes[] = {
        {"empty", {}, false, false, Compressor::LZ77},
        {"one byte", {0xAB}, false, false, Compressor::LZ77},
        {"one line of bytes", Bytes(tiles.begin(), tiles.begin() + 16), false, false, Compressor::LZ77},
        {"a byte past a line", Bytes(tiles.begin(), tiles.begin() + 17), false, false, Compressor::LZ77},
        {"one line of values", Bytes(map.begin(), map.begin() + 16), true, false, Compressor::LZ77},
        {"a value past a line", Bytes(map.begin(), map.begin() + 18), true, false, Compressor::LZ77},
        {"tiles", tiles, false, false, Compressor::LZ77},
        {"packed tiles", tiles, false, true, Compressor::APLIB_SAFE},
        {"packed map", map, true, true, Compressor::LZ77},
        {"packed map, odd stream", map, true, true, Compressor::APLIB},
        {"packed map, Huffman", map, true, true, Compressor::HUFFMAN},
    };
    // Three syntaxes, header on and off, and eleven shapes make 66 round trips; the trace names
    // the one that fails.
    for (const Syntax syntax : {Syntax::C, Syntax::GAS, Syntax::ARMASM}) {
        for (const bool header : {false, true}) {
            for (const Shape& shape : shapes) {
                SCOPED_TRACE(std::string(shape.what) + ", syntax " + std::to_string(int(syntax)) +
                             (header ? ", with header" : ""));
                WriterOptions options;
                options.syntax = syntax;
                options.declared_in_header = header;
                // Tied to the opposite of header, so that C definitions with and without the
                // aligned attribute between the dimension and the equals sign are both read
                // without doubling the runs.
                options.align_arrays = !header;
                options.compressor = shape.codec;
                const Written written = write_block(options, shape.bytes, shape.wide, shape.compress);
                // Only the syntax changes between the two calls. A different codec here would give
                // another stream to compare with.
                options.syntax = Syntax::RAW;
                const std::string raw = write_block(options, shape.bytes, shape.wide, shape.compress).text;

                EXPECT_EQ(detect_syntax(written.text), syntax);
                const ReadArrays read = read_arrays(written.text, syntax);
                ASSERT_EQ(read.error, "");
                // A fatal check, because the lines below index the first array.
                ASSERT_EQ(read.arrays.size(), 1u);
                const ReadArray& array = read.arrays[0];
                EXPECT_EQ(array.symbol, shape.wide ? "ship_Map" : "ship_Tiles");
                EXPECT_EQ(array.wide, shape.wide);
                // After the three lines of the size comment, and in assembler the section's lines.
                EXPECT_EQ(array.line, syntax == Syntax::C ? 4u : 7u);
                EXPECT_TRUE(array.bytes == Bytes(raw.begin(), raw.end()));
                // Only C text states a dimension. For a packed block it counts the unpacked
                // elements, so it is compared with the writer's record and not with the number of
                // bytes read.
                if (syntax == Syntax::C) {
                    EXPECT_EQ(array.declared, written.array.elements);
                }
            }
        }
    }
}

// Whole data files: the map's header comment, a header included, several arrays in one text.
TEST(ArrayReader, ReadsDataFiles) {
    MessageLog log;
    ArrayWriter writer{{Syntax::C}, {}, log.sink()};
    MapResult map;
    // Two by two entries, so the map below needs four values. They differ in both bytes, which
    // shows a swapped byte order: 0xF803 has to come back as 3, 0xF8.
    map.grid = {2, 2, 4};
    map.map = {0x0001, 0x0402, 0xF803, 0x0C04};
    std::string text = "#include \"ship.h\"\n\n" + map_file(writer, "ship", map, false, false);
    // The second array is hand-written C that the writer would not produce: no extern, no
    // dimension, a trailing comma, and the number 010, which is octal and so reads as 8.
    text += "/* a note\n   over two lines */\nconst unsigned char second[] = { 1, 010, 0x10, 255, };\n";
    const ReadArrays read = read_arrays(text, detect_syntax(text));
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.arrays.size(), 2u);
    EXPECT_EQ(read.arrays[0].symbol, "ship_Map");
    EXPECT_EQ(read.arrays[0].bytes, (Bytes{1, 0, 2, 4, 3, 0xF8, 4, 0x0C}));
    EXPECT_EQ(read.arrays[0].declared, 4u);
    EXPECT_EQ(read.arrays[1].symbol, "second");
    EXPECT_EQ(read.arrays[1].line, 12u);
    EXPECT_EQ(read.arrays[1].bytes, (Bytes{1, 8, 16, 255}));
    // Empty brackets are reported as 0, although four elements were read.
    EXPECT_EQ(read.arrays[1].declared, 0u);

    // Lines ending in CR LF, ARM assembler's &-hexadecimal, labels on the data's line.
    const ReadArrays arm = read_arrays("first\r\n\tDCB &1f, 31\r\nnext DCW 0x1234\r\n", Syntax::ARMASM);
    ASSERT_EQ(arm.error, "");
    ASSERT_EQ(arm.arrays.size(), 2u);
    EXPECT_EQ(arm.arrays[0].bytes, (Bytes{0x1F, 31}));
    EXPECT_EQ(arm.arrays[1].bytes, (Bytes{0x34, 0x12}));
    // The semicolon ends a statement, so b is a label of its own on the first line and takes the
    // data of the second. Its .hword makes it wide, and 3 becomes the bytes 3, 0. Both kinds of
    // comment after the value are dropped.
    const ReadArrays gas = read_arrays("a: .byte 1, 2; b:\n\t.hword 3 /* three */ @ and more\n", Syntax::GAS);
    ASSERT_EQ(gas.error, "");
    ASSERT_EQ(gas.arrays.size(), 2u);
    EXPECT_EQ(gas.arrays[0].bytes, (Bytes{1, 2}));
    EXPECT_EQ(gas.arrays[1].bytes, (Bytes{3, 0}));
    EXPECT_TRUE(gas.arrays[1].wide);
}

// Detection works from how a text begins: several of these cases stop before a definition is
// complete. The binary case gives its length, since a plain literal would end at its first zero
// byte. An empty text counts as raw.
TEST(ArrayReader, TellsTheSyntax) {
    const std::pair<std::string, Syntax> cases[] = {
        {"//\n// ship (4 uncompressed bytes)\n//\nextern const unsigned char ship_Tiles[4] = {", Syntax::C},
        {"/*\n * 2x2 map data\n */\nconst unsigned short ship_Map[4]", Syntax::C},
        {"#include \"ship.h\"\n\nconst unsigned char x[1] = {1};", Syntax::C},
        {"@\n@ 2x2 map data\n@\n\t.SECTION .rodata", Syntax::GAS},
        {"ship_Map:\n\t.short 1", Syntax::GAS},
        {";\n; 2x2 map data\n;\n\tAREA .rodata, DATA, READONLY", Syntax::ARMASM},
        {"\tAREA .rodata, DATA, READONLY\n", Syntax::ARMASM},
        {std::string("\x10\x00\x02\x00\xff", 5), Syntax::RAW},
        {"", Syntax::RAW},
    };
    for (const auto& [text, syntax] : cases) EXPECT_EQ(detect_syntax(text), syntax) << text;
}

// A data file's syntax: by its name where that says it, else by its content, which must be
// text that reads as arrays; raw bytes may look like the start of a text (a rotate/scale map
// of tile 46 is all dots).
TEST(ArrayReader, TellsTheSyntaxOfAFile) {
    // Each of these three is a complete array, because content decides the syntax only when it
    // also reads without error.
    const std::string c_text = "const unsigned char x[1] = {1};\n";
    const std::string gas_text = "x:\n\t.byte 1\n";
    const std::string arm_text = "\tAREA .rodata, DATA, READONLY\nx\n\tDCB 1\n";
    // A .c or .h name settles it even for an empty file, while .s is shared by both assemblers and
    // the content picks one. In dir.s/ship the ending belongs to the directory and must not count.
    // Four dots or four @ signs could open assembler text but hold no array, so they stay raw.
    const std::tuple<std::string, std::string, Syntax> cases[] = {
        {"ship.raw.c", c_text, Syntax::C},     {"ship.h", "", Syntax::C},
        {"ship.map.s", gas_text, Syntax::GAS}, {"ship.map.s", arm_text, Syntax::ARMASM},
        {"ship.asm", "", Syntax::GAS},         {"ship.txt", c_text, Syntax::C},
        {"ship", arm_text, Syntax::ARMASM},    {"ship.bin", gas_text, Syntax::GAS},
        {"dir.s/ship", c_text, Syntax::C},     {"ship.map", "....", Syntax::RAW},
        {"ship.pal", "@@@@", Syntax::RAW},     {"ship.raw", std::string(".\0\x01\x02", 4), Syntax::RAW},
        {"ship.raw", "", Syntax::RAW},
    };
    for (const auto& [name, text, syntax] : cases)
        EXPECT_EQ(syntax_of_file(name, Bytes(text.begin(), text.end())), syntax) << name << ": " << text;
}

TEST(ArrayReader, ErrorsNameTheLine) {
    struct Case {
        Syntax syntax;
        std::string text;
        std::string error;
    };
    const std::string c_head = "// two lines\n\n";
    const std::string gas_head = "x:\n\t.byte 1\n";
    const std::string arm_head = "x\n\tDCB 1\n";
    // 256 and 65536 are the first values past each limit, and messages repeat a number as it was
    // written, such as 0x100. An open comment is reported at the line where it starts, even if the
    // text runs on after it.
    const Case cases[] = {
        {Syntax::C, c_head + "const unsigned char a[2] = {0x1g, 2};", "line 3: '0x1g' is not a number"},
        {Syntax::C, c_head + "const unsigned char a[] = {1, 256};", "line 3: 256 does not fit in a byte"},
        {Syntax::C, c_head + "unsigned short a[] = {65536};", "line 3: 65536 does not fit in 16 bits"},
        {Syntax::C, c_head + "const unsigned char a[] = {1, -1};", "line 3: '-' is not part of an array definition"},
        {Syntax::C, c_head + "const int a[] = {1};", "line 3: a is not an array of unsigned char or unsigned short"},
        {Syntax::C, c_head + "const unsigned char a = 1;", "line 3: a definition that is not an array"},
        {Syntax::C, c_head + "const unsigned char a[] = {1 2};", "line 3: '2' where a comma belongs"},
        {Syntax::C, c_head + "const unsigned char a[] = {1, 2}",
         "line 3: the text ends inside a definition (no closing ;)"},
        {Syntax::C, c_head + "/* open\n", "line 3: a comment is not closed"},
        {Syntax::C, c_head + "const unsigned char a[] = 5;", "line 3: a is not given a list of elements in braces"},
        {Syntax::GAS, gas_head + "\t.word 1", "line 3: .word data is not read (only .byte, .short and .hword)"},
        {Syntax::GAS, gas_head + "\t.short 1", "line 3: .short data in x, whose data has another size"},
        {Syntax::GAS, gas_head + "\t.byte 1, 300", "line 3: 300 does not fit in a byte"},
        {Syntax::GAS, gas_head + "\tmov r0, r1", "line 3: 'mov r0, r1' is not part of a data block"},
        {Syntax::GAS, "@ note\n\n\t.byte 1", "line 3: .byte data before any label"},
        {Syntax::GAS, gas_head + "/* open", "line 3: a comment is not closed"},
        {Syntax::ARMASM, arm_head + "\tDCD 1", "line 3: DCD data is not read (only DCB and DCW)"},
        {Syntax::ARMASM, arm_head + "\tDCB 0x100", "line 3: 0x100 does not fit in a byte"},
        {Syntax::ARMASM, arm_head + "\tMOV r0, r1", "line 3: 'MOV r0, r1' is not part of a data block"},
        {Syntax::ARMASM, arm_head + "\tDCB 1,,2", "line 3: '' is not a number"},
    };
    for (const Case& c : cases) {
        const ReadArrays read = read_arrays(c.text, c.syntax);
        EXPECT_EQ(read.error, c.error) << c.text;
    }
    // Raw output has no syntax to parse, so asking for it must give an error; its wording is left
    // open here.
    EXPECT_NE(read_arrays("anything", Syntax::RAW).error, "");
}

}  // namespace
