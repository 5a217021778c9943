// Generated sources must build with the console toolchain. Skipped where it is not installed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "output/array_writer.h"
#include "output/lz77.h"
#include "output/symbol.h"
#include "support.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool have_tool(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command with its error output captured; returns the exit status.
int run(const std::string& command, std::string& errors, const ScratchDir& dir) {
    std::string log = dir.file("errors.log");
    int status = std::system(("cd '" + dir.path + "' && LC_ALL=C " + command + " >'" + log + "' 2>&1").c_str());
    errors = read_text(log);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Array {
    std::string name;    // as a saver passes it
    std::string symbol;  // what the reader declares
    bool wide;
    bool compress;
    Compressor kind;
    Bytes bytes;
};

std::vector<Array> arrays() {
    Bytes repetitive;
    for (int i = 0; i < 300; ++i) repetitive.push_back(uint8_t(i % 7 * 3));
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
        write_size_comment(text, syntax, a.name + "\n*/ end", a.bytes.size());
        ArrayWriter writer{{syntax, a.kind, align, ".rodata"}, {}, [](Stream, std::string_view) {}};
        if (a.wide) {
            std::vector<uint16_t> values(a.bytes.size() / 2);
            for (size_t i = 0; i < values.size(); ++i) values[i] = uint16_t(a.bytes[2 * i] | a.bytes[2 * i + 1] << 8);
            write_u16_array(writer, text, a.name, make_symbol(a.name), values, a.compress);
        } else {
            write_u8_array(writer, text, a.name, make_symbol(a.name), a.bytes, a.compress);
        }
    }
    std::ofstream(path, std::ios::binary) << text;
}

// A translation unit that declares the arrays and reads every element.
std::string reader_source(bool sized) {
    std::string text;
    for (const Array& a : arrays()) {
        std::string count = sized ? std::to_string(a.wide ? a.bytes.size() / 2 : a.bytes.size()) : "";
        text += std::string("extern const unsigned ") + (a.wide ? "short " : "char ") + a.symbol + "[" + count + "];\n";
    }
    text += "unsigned read_arrays(void);\nunsigned read_arrays(void)\n{\n    unsigned sum = 0;\n";
    for (const Array& a : arrays())
        if (a.bytes.size() >= 4) text += "    sum += " + a.symbol + "[0] + " + a.symbol + "[1];\n";
    text += "    return sum;\n}\n";
    return text;
}

class Toolchain : public testing::Test {
protected:
    void SetUp() override {
        if (!have_tool("arm-none-eabi-gcc") || !have_tool("arm-none-eabi-g++") || !have_tool("arm-none-eabi-as"))
            GTEST_SKIP() << "the arm-none-eabi toolchain is not installed";
    }
    ScratchDir dir;
};

TEST_F(Toolchain, CCompilesAsCppAndLinks) {
    for (bool align : {false, true}) {
        SCOPED_TRACE(align ? "aligned" : "plain");
        write_arrays(dir.file("data.cpp"), Syntax::C, align);
        std::ofstream(dir.file("reader.cpp")) << reader_source(true);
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

TEST_F(Toolchain, CCompilesAsC99WithOnlyTheExternInitialisedWarning) {
    write_arrays(dir.file("data.c"), Syntax::C);
    std::ofstream(dir.file("reader.c")) << reader_source(false);
    std::string errors;
    EXPECT_EQ(run("arm-none-eabi-gcc -std=c99 -Wall -Wextra -c data.c", errors, dir), 0) << errors;
    std::istringstream lines(errors);
    int warnings = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("warning:") != std::string::npos || line.find("error:") != std::string::npos ||
            line.find("note:") != std::string::npos) {
            EXPECT_NE(line.find("warning: '"), std::string::npos) << line;
            EXPECT_NE(line.find("' initialized and declared 'extern'"), std::string::npos) << line;
            ++warnings;
        }
    }
    EXPECT_EQ(warnings, int(arrays().size()));
    EXPECT_EQ(run("arm-none-eabi-gcc -std=c99 -Wall -Wextra -Werror -c reader.c", errors, dir), 0) << errors;
    EXPECT_EQ(run("arm-none-eabi-gcc -nostdlib -Wl,-e,read_arrays data.o reader.o -o linked.elf", errors, dir), 0)
        << errors;
}

TEST_F(Toolchain, GnuAssemblerOutputAssemblesAndLinks) {
    write_arrays(dir.file("data.s"), Syntax::GAS);
    std::ofstream(dir.file("reader.c")) << reader_source(false);
    std::string errors;
    EXPECT_EQ(run("arm-none-eabi-as data.s -o data.o", errors, dir), 0) << errors;
    EXPECT_EQ(errors, "");
    EXPECT_EQ(run("arm-none-eabi-gcc -std=c99 -Wall -Wextra -Werror -c reader.c", errors, dir), 0) << errors;
    EXPECT_EQ(run("arm-none-eabi-gcc -nostdlib -Wl,-e,read_arrays data.o reader.o -o linked.elf", errors, dir), 0)
        << errors;
}

// No armasm here: the block structure is checked line by line.
TEST_F(Toolchain, ArmAssemblerOutputIsWellFormed) {
    write_arrays(dir.file("data.s"), Syntax::ARMASM);
    std::istringstream lines(read_text(dir.file("data.s")));
    const std::regex comment(";( .*)?");
    const std::regex data("\t(DCB|DCW) (0x[0-9a-f]+)(, 0x[0-9a-f]+)*");
    const std::regex label("[A-Za-z_][A-Za-z0-9_]*");
    std::vector<std::string> exported, labels;
    std::string line, pending_export;
    int state = 0;  // 0 before AREA, 1 after AREA, 2 after ALIGN, 3 after EXPORT, 4 in data
    while (std::getline(lines, line)) {
        if (std::regex_match(line, comment)) {
            EXPECT_TRUE(state == 0 || state == 4) << line;
            state = 0;
        } else if (line == "\tAREA .rodata, DATA, READONLY") {
            EXPECT_TRUE(state == 0 || state == 4) << line;
            state = 1;
        } else if (line == "\tALIGN") {
            EXPECT_EQ(state, 1) << line;
            state = 2;
        } else if (line.starts_with("\tEXPORT ")) {
            EXPECT_EQ(state, 2) << line;
            exported.push_back(line.substr(8));
            state = 3;
        } else if (state == 3) {
            EXPECT_TRUE(std::regex_match(line, label)) << line;
            EXPECT_EQ(line, exported.back());
            labels.push_back(line);
            state = 4;
        } else {
            EXPECT_EQ(state, 4) << line;
            EXPECT_TRUE(std::regex_match(line, data)) << line;
            size_t elements = size_t(std::count(line.begin(), line.end(), 'x'));
            EXPECT_LE(elements, line[3] == 'B' ? 16u : 8u) << line;
        }
    }
    std::vector<std::string> symbols;
    for (const Array& a : arrays()) symbols.push_back(a.symbol);
    EXPECT_EQ(labels, symbols);
}

}  // namespace
