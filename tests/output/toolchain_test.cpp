// Generated sources must build with the console toolchain. Skipped where it is not installed.
#include <gtest/gtest.h>

#include <sstream>

#include "common/armasm_check.h"
#include "common/run_program.h"
#include "output/array_writer.h"
#include "output/lz77.h"
#include "output/symbol.h"
#include "support.h"

using namespace tessoir;

namespace {

using Bytes = std::vector<uint8_t>;

bool have_tool(const std::string& tool) { return run_program(tool, {tool, "--version"}).status == 0; }

// Runs a command (words split at blanks) in the directory; returns the exit status, with
// what it printed on either stream in errors.
int run(const std::string& command, std::string& errors, const ScratchDir& dir) {
    // Blanks split words with no quoting, so an argument cannot contain one. The command needs at
    // least one word, because args[0] is the program.
    std::vector<std::string> args;
    std::istringstream words(command);
    for (std::string word; words >> word;) args.push_back(word);
    const ProgramResult r = run_program(args[0], args, dir.path);
    // Replaces what the previous command left, so a failure message streamed from errors shows the
    // output of its own command.
    errors = r.out + r.err;
    return r.status;
}

// The symbol is spelled out by hand rather than taken from make_symbol: write_arrays defines the
// name make_symbol gives, the reader refers to this one, and a difference shows as an unresolved
// reference when linking.
struct Array {
    std::string name;    // as a saver passes it
    std::string symbol;  // what the reader declares
    // Elements are 16-bit, built from byte pairs, so bytes must have an even count.
    bool wide;
    bool compress;
    Compressor kind;
    Bytes bytes;
};

std::vector<Array> arrays() {
    Bytes repetitive;
    for (int i = 0; i < 300; ++i) repetitive.push_back(uint8_t(i % 7 * 3));
    // The names hold what an identifier cannot: a leading digit, blanks, brackets, both kinds of
    // path separator and the two UTF-8 bytes of an accented letter, which become two underscores.
    // Callers build this list anew and rely on the same order each time.
    return {
        {"1up.level_Tiles", "_1up", false, false, Compressor::LZ77, random_bytes(17, 1)},
        {"art/my sprite-1(b)_Tiles", "my_sprite_1_b__Tiles", false, true, Compressor::LZ77, repetitive},
        {".b_Palette", "_", true, false, Compressor::LZ77, random_bytes(18, 2)},
        {"caf\xc3\xa9_Map", "caf___Map", true, true, Compressor::APLIB, repetitive},
        {"x\\y;z_Bitmap", "y_z_Bitmap", true, true, Compressor::APLIB_SAFE, fixture("wizard240_16.map")},
        {"empty_Tiles", "empty_Tiles", false, false, Compressor::LZ77, {}},
        {"odd_Map", "odd_Map", true, true, Compressor::LZ77,
         Bytes{1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
}

// Writes every test array into path in one syntax, each behind its size comment.
void write_arrays(const std::string& path, Syntax syntax, bool align = false) {
    std::string text;
    for (const Array& a : arrays()) {
        // The line feed and the comment end in the name would break out of a comment if written as
        // they are, and the loose text would then fail to build.
        write_size_comment(text, syntax, a.name + "\n*/ end", a.bytes.size());
        // Each array has its own writer because the compressor differs between them. Messages are
        // dropped, and the section given here is the one the ARMASM test expects of every block.
        ArrayWriter writer{{syntax, a.kind, align, ".rodata"}, {}, [](const Message&) {}};
        if (a.wide) {
            std::vector<uint16_t> values(a.bytes.size() / 2);
            // The low byte comes first: bytes 1, 2 become 0x0201.
            for (size_t i = 0; i < values.size(); ++i) values[i] = uint16_t(a.bytes[2 * i] | a.bytes[2 * i + 1] << 8);
            write_u16_array(writer, text, a.name, make_symbol(a.name), values, a.compress);
        } else {
            write_u8_array(writer, text, a.name, make_symbol(a.name), a.bytes, a.compress);
        }
    }
    write_text(path, text);
}

// A translation unit that declares the arrays and reads every element.
std::string reader_source(bool sized) {
    std::string text;
    for (const Array& a : arrays()) {
        // Counts are those of the unpacked data. The linker does not compare array bounds, so a
        // packed array of another length still links.
        std::string count = sized ? std::to_string(a.wide ? a.bytes.size() / 2 : a.bytes.size()) : "";
        text += std::string("extern const unsigned ") + (a.wide ? "short " : "char ") + a.symbol + "[" + count + "];\n";
    }
    text += "unsigned read_arrays(void);\nunsigned read_arrays(void)\n{\n    unsigned sum = 0;\n";
    // Two 16-bit elements take 4 bytes, which is why the guard is 4. The empty array is declared
    // but not read, so the reader's object holds no reference to it.
    for (const Array& a : arrays())
        if (a.bytes.size() >= 4) text += "    sum += " + a.symbol + "[0] + " + a.symbol + "[1];\n";
    text += "    return sum;\n}\n";
    return text;
}

class Toolchain : public testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP in SetUp keeps the test body from running. ArmasmCheck below is a plain TEST
        // and so runs without the toolchain.
        if (!have_tool("arm-none-eabi-gcc") || !have_tool("arm-none-eabi-g++") || !have_tool("arm-none-eabi-as"))
            GTEST_SKIP() << "the arm-none-eabi toolchain is not installed";
    }
    ScratchDir dir;
};

// In C++ a const array at namespace scope has internal linkage unless declared extern, so the link
// step depends on the writer putting extern on its definitions. The second round overwrites the
// sources and objects of the first.
TEST_F(Toolchain, CCompilesAsCppAndLinks) {
    for (bool align : {false, true}) {
        SCOPED_TRACE(align ? "aligned" : "plain");
        write_arrays(dir.file("data.cpp"), Syntax::C, align);
        write_text(dir.file("reader.cpp"), reader_source(true));
        std::string errors;
        const std::string flags = " -Wall -Wextra -Werror -c ";
        EXPECT_EQ(run("arm-none-eabi-g++" + flags + "data.cpp", errors, dir), 0) << errors;
        EXPECT_EQ(errors, "");
        EXPECT_EQ(run("arm-none-eabi-g++" + flags + "reader.cpp", errors, dir), 0) << errors;
        // The definitions have external linkage: the reader's references resolve.
        EXPECT_EQ(run("arm-none-eabi-g++ -nostdlib -Wl,-e,read_arrays data.o reader.o -o linked.elf", errors, dir), 0)
            << errors;
    }
}

// In C, gcc warns about an extern declaration with an initialiser, so data.c is compiled without
// -Werror and its output is examined instead. The reader only declares the arrays and keeps
// -Werror.
TEST_F(Toolchain, CCompilesAsC99WithOnlyTheExternInitialisedWarning) {
    write_arrays(dir.file("data.c"), Syntax::C);
    write_text(dir.file("reader.c"), reader_source(false));
    std::string errors;
    EXPECT_EQ(run("arm-none-eabi-gcc -std=c99 -Wall -Wextra -c data.c", errors, dir), 0) << errors;
    std::istringstream lines(errors);
    int warnings = 0;
    for (std::string line; std::getline(lines, line);) {
        // gcc also prints source excerpts and context lines, which are passed over. Errors and
        // notes are let in on purpose: they lack the expected wording and fail the checks below.
        if (line.find("warning:") != std::string::npos || line.find("error:") != std::string::npos ||
            line.find("note:") != std::string::npos) {
            EXPECT_NE(line.find("warning: '"), std::string::npos) << line;
            EXPECT_NE(line.find("' initialized and declared 'extern'"), std::string::npos) << line;
            ++warnings;
        }
    }
    // One warning for each definition, the empty array included.
    EXPECT_EQ(warnings, int(arrays().size()));
    EXPECT_EQ(run("arm-none-eabi-gcc -std=c99 -Wall -Wextra -Werror -c reader.c", errors, dir), 0) << errors;
    // With -nostdlib there is no startup code to supply the usual entry point, so read_arrays is
    // named instead.
    EXPECT_EQ(run("arm-none-eabi-gcc -nostdlib -Wl,-e,read_arrays data.o reader.o -o linked.elf", errors, dir), 0)
        << errors;
}

TEST_F(Toolchain, GnuAssemblerOutputAssemblesAndLinks) {
    write_arrays(dir.file("data.s"), Syntax::GAS);
    write_text(dir.file("reader.c"), reader_source(false));
    std::string errors;
    // Without -o the assembler would write a.out, and the link step below looks for data.o.
    EXPECT_EQ(run("arm-none-eabi-as data.s -o data.o", errors, dir), 0) << errors;
    // Assembler warnings leave the exit status at 0, so only empty output shows there were none.
    EXPECT_EQ(errors, "");
    EXPECT_EQ(run("arm-none-eabi-gcc -std=c99 -Wall -Wextra -Werror -c reader.c", errors, dir), 0) << errors;
    EXPECT_EQ(run("arm-none-eabi-gcc -nostdlib -Wl,-e,read_arrays data.o reader.o -o linked.elf", errors, dir), 0)
        << errors;
}

// No armasm here: the block structure is checked line by line.
TEST_F(Toolchain, ArmAssemblerOutputIsWellFormed) {
    write_arrays(dir.file("data.s"), Syntax::ARMASM);
    std::vector<ArmasmBlock> blocks;
    ASSERT_EQ(parse_armasm(read_text(dir.file("data.s")), &blocks), "");
    std::vector<std::string> symbols, expected;
    for (const ArmasmBlock& block : blocks) {
        EXPECT_EQ(block.section, ".rodata") << block.symbol;
        symbols.push_back(block.symbol);
    }
    for (const Array& a : arrays()) expected.push_back(a.symbol);
    // Comparing whole lists also catches a missing, extra or reordered block; the empty array must
    // still have its own.
    EXPECT_EQ(symbols, expected);
}

// The structure check above, shown to catch what armasm would reject.
TEST(ArmasmCheck, AcceptsBlocksAndRejectsBrokenStructure) {
    std::vector<ArmasmBlock> blocks;
    // Three accepted shapes: a framed comment before words, a one-line comment before a block with
    // no data, and a block with no comment whose 17 bytes fill one line of 16 and start another.
    const std::string good =
        ";\n; ship (3 uncompressed bytes)\n;\n\tAREA .rodata, DATA, READONLY\n\tALIGN\n"
        "\tEXPORT ship_Map\nship_Map\n\tDCW 0x0001, 0x0002, 0x0003\n"
        "; ship (0 uncompressed bytes)\n\tAREA .data, DATA, READONLY\n\tALIGN\n\tEXPORT ship_Tiles\nship_Tiles\n"
        "\tAREA .rodata, DATA, READONLY\n\tALIGN\n\tEXPORT a\na\n"
        "\tDCB 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f\n"
        "\tDCB 0xff\n";
    ASSERT_EQ(parse_armasm(good, &blocks), "");
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].section, ".rodata");
    EXPECT_EQ(blocks[0].symbol, "ship_Map");
    // Words are stored low byte first, so 0x0001 gives 1, 0.
    EXPECT_EQ(blocks[0].bytes, (std::vector<uint8_t>{1, 0, 2, 0, 3, 0}));
    EXPECT_TRUE(blocks[0].words);
    EXPECT_EQ(blocks[1].section, ".data");
    EXPECT_EQ(blocks[1].symbol, "ship_Tiles");
    EXPECT_TRUE(blocks[1].bytes.empty());
    EXPECT_EQ(blocks[2].bytes.size(), 17u);
    EXPECT_EQ(blocks[2].bytes.back(), 0xff);
    EXPECT_FALSE(blocks[2].words);

    // A valid opening, so that a row built on it is rejected for the fault it names and not for
    // its first lines.
    const std::string head = "\tAREA .rodata, DATA, READONLY\n\tALIGN\n";
    std::string sixteen_more, seven_more;
    // Added to one value already on the line, these make 17 bytes, one over the limit, and below 8
    // words, exactly a full line. The full line matters: after a short one, the DCB row would be
    // rejected for its length instead of for mixing widths.
    for (int i = 0; i < 16; ++i) sixteen_more += ", 0x00";
    for (int i = 0; i < 7; ++i) seven_more += ", 0x0000";
    const std::pair<std::string, std::string> broken[] = {
        {"label with colon", head + "\tEXPORT ship_Map\nship_Map:\n\tDCW 0x0001\n"},
        {"no ALIGN", "\tAREA .rodata, DATA, READONLY\n\tEXPORT ship_Map\nship_Map\n\tDCW 0x0001\n"},
        {"symbol starting with a digit", head + "\tEXPORT 1up_Map\n1up_Map\n\tDCW 0x0001\n"},
        {"trailing comma", head + "\tEXPORT a_Map\na_Map\n\tDCW 0x0001,\n"},
        {"short line before a full one", head + "\tEXPORT a\na\n\tDCB 0x01\n\tDCB 0x02\n"},
        {"byte of three digits", head + "\tEXPORT a\na\n\tDCB 0x100\n"},
        {"DCB and DCW in one block", head + "\tEXPORT a\na\n\tDCW 0x0001" + seven_more + "\n\tDCB 0x01\n"},
        {"seventeen bytes on a line", head + "\tEXPORT a\na\n\tDCB 0x00" + sixteen_more + "\n"},
        {"comment inside a block", head + "; note\n\tEXPORT a\na\n\tDCB 0x01\n"},
        {"comment without a blank", ";note\n" + head + "\tEXPORT a\na\n\tDCB 0x01\n"},
        {"comment ending the file", head + "\tEXPORT a\na\n\tDCB 0x01\n; end\n"},
        {"blank line", head + "\tEXPORT a\na\n\n\tDCB 0x01\n"},
        {"no final line feed", head + "\tEXPORT a\na\n\tDCB 0x01"},
        {"GNU syntax", "\t.SECTION .rodata\n\t.ALIGN 2\n\t.GLOBAL a\na:\n\t.byte 0x01\n"},
    };
    // Only the presence of an error is checked, not its wording; what names the row that was
    // wrongly accepted.
    for (const auto& [what, text] : broken) EXPECT_NE(parse_armasm(text, &blocks), "") << what;
}

}  // namespace
