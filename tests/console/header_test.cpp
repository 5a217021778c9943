// The --header files checked by the console compiler: every colour mode, map and bitmap, plain
// and packed, C and GNU assembler. A generated program asserts at compile time that sizeof of
// each declared array equals its Len macro and that every macro holds the size the raw data
// has; the headers compile as C99 and C++ with and without the data sources, the data sources
// compile without a single warning, and the linked arrays all lie on 4-byte boundaries.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "tests/console/console_support.h"
#include "tests/console/console_toolchain.h"

namespace fs = std::filesystem;

namespace {

struct HeaderCase {
    std::string name;  // base name of the image and prefix of the symbols
    std::vector<std::string> options;
    int bits = 8;  // 4, 8 or 16 bits a pixel
    bool map = false;
    bool rotscale = false;
};

std::vector<HeaderCase> header_cases() {
    std::vector<HeaderCase> cases;
    for (const auto& [mode, bits] : std::vector<std::pair<std::string, int>>{{"-c16", 4}, {"-c256", 8}, {"-c32k", 16}})
        for (const bool map : {false, true})
            for (const bool packed : {false, true})
                for (const std::string syntax : {"-fsrc", "-fasm"}) {
                    HeaderCase c;
                    c.name = "b";  // appended: "b" + std::string makes GCC 12 at -O3 warn falsely
                    c.name += std::to_string(bits);
                    c.name += map ? "_map" : "_bitmap";
                    c.name += packed ? "_z" : "";
                    c.name += syntax == "-fsrc" ? "_c" : "_s";
                    c.options = {mode, syntax};
                    if (map) c.options.push_back("-m");
                    if (packed) c.options.push_back("-Z");
                    c.bits = bits;
                    c.map = map;
                    cases.push_back(c);
                }
    cases.push_back({"rs_z_c", {"-c256", "-fsrc", "-m", "-rs", "-Z", "-ap"}, 8, true, true});
    return cases;
}

size_t file_size_or_zero(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : static_cast<size_t>(size);
}

ProgramResult convert(const fs::path& dir, const HeaderCase& c, const std::vector<std::string>& extra) {
    std::vector<std::string> options{"-q", "-x", "--header"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    options.insert(options.end(), extra.begin(), extra.end());
    options.push_back(c.name + ".bmp");
    return run_tessoir(options, dir.string());
}

// One array of a case: its symbol suffix and whether it holds 16-bit words.
struct ArrayFacts {
    std::string suffix;
    std::string raw_file;
    bool wide;
};

std::vector<ArrayFacts> arrays_of(const HeaderCase& c) {
    std::vector<ArrayFacts> arrays;
    arrays.push_back({c.map ? "_Tiles" : "_Bitmap", c.name + ".raw", c.bits == 16});
    if (c.map) arrays.push_back({"_Map", c.name + ".map", !c.rotscale});
    if (c.bits != 16) arrays.push_back({"_Palette", c.name + ".pal", true});
    return arrays;
}

TEST(ConsoleHeaders, SizesDeclarationsAndAlignmentHoldInEveryModeAndSyntax) {
    ScratchDir scratch;
    const fs::path dir = fs::path(scratch.path);
    const fs::path raw_dir = dir / "raw";
    fs::create_directories(raw_dir);
    std::string check =
        "/* Compile-time checks of the generated headers. */\n"
        "#define CHECK2(c, n) typedef char check_##n[(c) ? 1 : -1]\n"
        "#define CHECK1(c, n) CHECK2(c, n)\n#define CHECK(c) CHECK1(c, __LINE__)\n";
    std::string use =
        "#ifdef __cplusplus\nextern \"C\"\n#endif\nunsigned int use_arrays(void);\n"
        "unsigned int use_arrays(void) {\n    return 0u";
    std::vector<fs::path> c_sources, asm_sources;
    std::vector<std::string> symbols;
    std::map<std::string, std::map<std::string, size_t>> raw_cache;
    for (const HeaderCase& c : header_cases()) {
        SCOPED_TRACE(c.name);
        for (const fs::path& where : {dir, raw_dir})
            fs::copy_file(corpus_path("scene_sprites64_bmp8_pil.bmp"), where / (c.name + ".bmp"));
        // Raw runs give the sizes the macros must hold: packed as the case, and plain. The C and
        // the assembler case of one conversion share them.
        auto raw_sizes = [&](const std::vector<std::string>& options) {
            std::string key;
            for (const std::string& o : options)
                if (o != "-fsrc" && o != "-fasm") key += o + " ";
            if (!raw_cache.count(key)) {
                EXPECT_EQ(convert(raw_dir, {c.name, options}, {"-fraw"}).status, 0);
                for (const ArrayFacts& a : arrays_of(c))
                    raw_cache[key][a.suffix] = file_size_or_zero(raw_dir / a.raw_file);
            }
            return raw_cache[key];
        };
        std::vector<std::string> plain_options;
        for (const std::string& o : c.options)
            if (o != "-Z") plain_options.push_back(o);
        std::map<std::string, size_t> packed_size = raw_sizes(c.options);
        std::map<std::string, size_t> plain_size = raw_sizes(plain_options);

        const ProgramResult run = convert(dir, c, {});
        ASSERT_EQ(run.status, 0) << run.err;
        check += "#include \"" + c.name + ".h\"\n";
        const bool is_c = c.options[1] == "-fsrc";
        for (const ArrayFacts& a : arrays_of(c)) {
            const std::string symbol = c.name + a.suffix;
            size_t len = packed_size[a.suffix];
            if (a.wide && len % 2 != 0) ++len;  // a packed word array ends on a whole word
            const std::string unpacked = std::to_string(plain_size[a.suffix]);
            check += "CHECK(sizeof " + symbol + " == " + symbol + "Len);\n";
            check += "CHECK(" + symbol + "Len == " + std::to_string(len) + ");\n";
            check += "CHECK(" + symbol + "UnpackedLen == " + unpacked + ");\n";
            if (a.suffix == "_Tiles")
                check += "CHECK(" + symbol + "Count * " + std::to_string(8 * c.bits) + " == " + unpacked + ");\n";
            if (a.suffix == "_Bitmap") check += "CHECK(" + symbol + "Width == 64 && " + symbol + "Height == 64);\n";
            if (a.suffix == "_Map")
                check += "CHECK(" + symbol + "Width == 8 && " + symbol + "Height == 8 && " + symbol + "Width * " +
                         symbol + "Height * " + (a.wide ? "2" : "1") + " == " + unpacked + ");\n";
            if (a.suffix == "_Palette") check += "CHECK(" + symbol + "Count * 2 == " + unpacked + ");\n";
            use += " + " + symbol + "[0]";
            symbols.push_back(symbol);
        }
        for (const ArrayFacts& a : arrays_of(c))
            (is_c ? c_sources : asm_sources).push_back(dir / (a.raw_file + (is_c ? ".c" : ".s")));
    }
    ASSERT_TRUE(write_text(dir / "check.c", check + "\n" + use + ";\n}\n"));

    // The checks and the data as C and as C++, each one without a warning; the C++ objects go
    // to their own directory.
    const std::vector<std::string> optimised{"-Os"};
    fs::create_directories(dir / "cpp");
    EXPECT_EQ(compile_as_strict_c(dir, {dir / "check.c"}, optimised), "");
    EXPECT_EQ(compile_as_cpp(dir / "cpp", {dir / "check.c"}, optimised), "");
    EXPECT_EQ(compile_as_strict_c(dir, c_sources, optimised), "");
    EXPECT_EQ(compile_as_cpp(dir / "cpp", c_sources, optimised), "");
    std::vector<std::string> c_objects, cpp_objects;
    for (const fs::path& source : c_sources) {
        const std::string object = source.filename().replace_extension(".o").string();
        c_objects.push_back(object);
        cpp_objects.push_back("cpp/" + object);
    }
    EXPECT_EQ(assemble(asm_sources), "");
    std::vector<std::string> asm_objects;
    for (const fs::path& source : asm_sources) asm_objects.push_back(source.string() + ".o");
    // C++ checks with C data and C checks with C++ data: the names meet either way.
    for (const auto& [main_object, data_objects] :
         {std::pair{std::string("cpp/check.o"), c_objects}, std::pair{std::string("check.o"), cpp_objects}}) {
        std::vector<std::string> argv{ARM_GCC, "-mcpu=arm7tdmi", "-nostdlib", "-nostartfiles", "-Wl,-e,use_arrays",
                                      "-o",    "game.elf",       main_object};
        argv.insert(argv.end(), data_objects.begin(), data_objects.end());
        argv.insert(argv.end(), asm_objects.begin(), asm_objects.end());
        ASSERT_EQ(run_strictly(argv, dir), "");
        const ProgramResult nm =
            run_in({fs::path(ARM_GCC).replace_filename("arm-none-eabi-nm").string(), "game.elf"}, dir);
        ASSERT_EQ(nm.status, 0) << nm.err;
        std::istringstream lines(nm.out);
        std::map<std::string, unsigned long> address;
        for (std::string value, kind, name; lines >> value >> kind >> name;)
            address[name] = std::stoul(value, nullptr, 16);
        for (const std::string& symbol : symbols) {
            ASSERT_TRUE(address.count(symbol)) << symbol << " missing from " << main_object;
            EXPECT_EQ(address[symbol] % 4, 0u) << symbol;
        }
    }
}

}  // namespace
