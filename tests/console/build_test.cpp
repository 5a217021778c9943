// Every syntax builds: the C output compiles as C++ and as C together with a file that
// declares and reads the arrays, the GNU assembler output assembles and links into the test
// ROM, whose copy of the data must equal the raw output byte for byte, and the ARM assembler
// output has the structure of an armasm data block holding the same bytes.
#include <gtest/gtest.h>

#include "common/armasm_check.h"
#include "tests/console/console_machine.h"
#include "tests/console/console_support.h"
#include "tests/console/console_toolchain.h"

namespace fs = std::filesystem;

namespace {

// A case copies the fixture into the output directories under the name given as input, so naming
// can be tested with a picture that already exists. The base and symbol stems are written out by
// hand instead of being computed, which makes them an independent check of the names the converter
// picks.
struct BuildCase {
    const char* name;
    const char* fixture;  // corpus file
    const char* input;    // the name the converter is given
    const char* base;     // stem of the output files
    const char* symbol;   // stem of the symbols
    std::vector<std::string> options;
};

// The whole option must match, so one with a value attached, such as "-b3", is found only when it
// is asked for with that value.
bool has_option(const BuildCase& c, const std::string& option) {
    for (const std::string& o : c.options)
        if (o == option) return true;
    return false;
}

// One converted array: its raw file, the stem of its text files, symbol and element type.
struct Block {
    std::string file;  // raw output file; the text syntaxes add ".c" or ".s"
    std::string symbol;
    const char* element;  // C element type
};

// Works out from the options which arrays a conversion must produce. With {"-m", "-c16"} the
// result is pixels, map and palette; with {"-m", "-c32k"} the palette drops out and two remain.
// The order matters: the raw bytes, the linked table and the check of the ROM are all matched to
// these blocks by position.
std::vector<Block> blocks_of(const BuildCase& c) {
    const bool map_mode = has_option(c, "-m") || has_option(c, "-mm") || has_option(c, "-M");
    const bool true_color = has_option(c, "-c32k");
    std::vector<Block> blocks;
    // True-colour pixels are 16-bit words and are declared as such. Palette pixels are declared as
    // bytes even at 16 colours, where one byte holds two pixels.
    blocks.push_back({std::string(c.base) + ".raw", std::string(c.symbol) + (map_mode ? "_Tiles" : "_Bitmap"),
                      true_color ? "unsigned short" : "unsigned char"});
    if (map_mode) blocks.push_back({std::string(c.base) + ".map", std::string(c.symbol) + "_Map", "unsigned short"});
    // The palette's file and symbol do not depend on the input name, so they are the same for
    // every case that has a palette.
    if (!true_color) blocks.push_back({"master.pal", "master_Palette", "unsigned short"});
    return blocks;
}

// The extension is appended, not substituted: "x.raw" becomes "x.raw.c", which keeps the pixels
// and the map of one picture apart. An empty extension gives the raw names themselves.
std::vector<std::string> files_of(const std::vector<Block>& blocks, const char* extension) {
    std::vector<std::string> files;
    for (const Block& block : blocks) files.push_back(block.file + extension);
    return files;
}

// Reading the first element of each array forces the linker to find every symbol under exactly the
// expected name; a declaration alone would leave no reference in the object file.
std::string use_arrays_source(const std::vector<Block>& blocks) {
    std::string text = "/* Declares the converted arrays and reads them. */\n";
    for (const Block& block : blocks)
        text += "extern const " + std::string(block.element) + " " + block.symbol + "[];\n";
    // The prototype in front of the definition keeps compilers that warn about missing prototypes
    // quiet. Starting the sum at 0u lets every array be added in the same way, with " + " before
    // it.
    text += "unsigned int use_arrays(void);\nunsigned int use_arrays(void) {\n    return 0u";
    for (const Block& block : blocks) text += " + " + block.symbol + "[0]";
    return text + ";\n}\n";
}

// Loads the ROM image, reads back every linked block and compares it with the raw output.
std::string check_linked_data(const fs::path& rom, const std::vector<Block>& blocks,
                              const std::vector<std::vector<uint8_t>>& raw) {
    // An empty result means that everything matched; otherwise the text gives the first reason
    // found. The vector raw must hold one entry for each block, in the same order as blocks.
    std::string why;
    Console* console = shared_console(&why);
    if (!console) return why;
    if (!load_rom(*console, rom.string(), &why)) return why;
    const std::vector<LinkedBlob> linked = linked_blobs(*console);
    // Comparing the counts first keeps linked[i] within range in the loop below, and it also
    // catches a ROM whose table lists too few or too many blocks.
    if (linked.size() != blocks.size()) return "the ROM publishes " + std::to_string(linked.size()) + " blocks";
    for (size_t i = 0; i < blocks.size(); i++) {
        // The size comes from the ROM's own table and the comparison covers length as well as
        // content, so a wrong size in the table fails here too.
        if (read_memory(*console, linked[i].address, linked[i].size) != raw[i])
            return blocks[i].symbol + " in the ROM differs from " + blocks[i].file;
    }
    return "";
}

// Three groups, so that the test runner can build them side by side.
std::vector<BuildCase> build_cases(const std::string& group) {
    const char* sprites = "scene_sprites64_bmp8_pil.bmp";
    const char* tiles4 = "scene_tiles256_bmp4_im.bmp";
    const char* odd = "bmp8_im3_w37.bmp";    // 37 x 25, 256 colours: 925 bytes
    const char* odd16 = "bmp4_im3_w45.bmp";  // 45 x 30, 16 colours: 675 bytes
    // These cases yield two blocks each, pixels and palette, or a single block in true colour.
    if (group == "Bitmaps") {
        return {
            {"bitmap 256", sprites, sprites, "scene_sprites64_bmp8_pil", "scene_sprites64_bmp8_pil", {}},
            {"bitmap 16", sprites, sprites, "scene_sprites64_bmp8_pil", "scene_sprites64_bmp8_pil", {"-c16"}},
            {"bitmap true colour", sprites, sprites, "scene_sprites64_bmp8_pil", "scene_sprites64_bmp8_pil", {"-c32k"}},
            {"bitmap 256, LZ77, aligned",
             sprites,
             sprites,
             "scene_sprites64_bmp8_pil",
             "scene_sprites64_bmp8_pil",
             {"-Z", "-align"}},
            {"bitmap 16, aPLib",
             sprites,
             sprites,
             "scene_sprites64_bmp8_pil",
             "scene_sprites64_bmp8_pil",
             {"-c16", "-Z", "-ap"}},
            {"bitmap true colour, aPLib safe",
             sprites,
             sprites,
             "scene_sprites64_bmp8_pil",
             "scene_sprites64_bmp8_pil",
             {"-c32k", "-Z", "-aps"}},
        };
    }
    // A map adds a block between pixels and palette, so these cases link three blocks, or two in
    // true colour. That makes a mix-up in the order of the blocks visible.
    if (group == "Maps") {
        return {
            {"map 256", tiles4, tiles4, "scene_tiles256_bmp4_im", "scene_tiles256_bmp4_im", {"-m"}},
            {"map 16, bank 3, offset 17",
             tiles4,
             tiles4,
             "scene_tiles256_bmp4_im",
             "scene_tiles256_bmp4_im",
             {"-m", "-c16", "-b3", "-v17"}},
            {"map true colour",
             sprites,
             sprites,
             "scene_sprites64_bmp8_pil",
             "scene_sprites64_bmp8_pil",
             {"-m", "-c32k"}},
            {"screen blocks 16, LZ77",
             tiles4,
             tiles4,
             "scene_tiles256_bmp4_im",
             "scene_tiles256_bmp4_im",
             {"-mm", "-c16", "-Z"}},
            {"map 256, aPLib", tiles4, tiles4, "scene_tiles256_bmp4_im", "scene_tiles256_bmp4_im", {"-m", "-Z", "-ap"}},
            {"map true colour, aPLib safe",
             sprites,
             sprites,
             "scene_sprites64_bmp8_pil",
             "scene_sprites64_bmp8_pil",
             {"-m", "-c32k", "-Z", "-aps"}},
        };
    }
    // Any group name other than the two above ends up here, so a misspelt name would run these
    // cases instead of failing. The last two cases test naming: "1up-ship.bmp" keeps its leading
    // digit in the file stem, but a C identifier cannot start with a digit, so its symbol gains an
    // underscore. In "my sprite(2).bmp" the blank and both parentheses each turn into an
    // underscore.
    return {
        {"odd size bitmap 256", odd, odd, "bmp8_im3_w37", "bmp8_im3_w37", {}},
        {"odd size bitmap 16", odd16, odd16, "bmp4_im3_w45", "bmp4_im3_w45", {"-c16"}},
        {"odd size bitmap true colour, LZ77", odd, odd, "bmp8_im3_w37", "bmp8_im3_w37", {"-c32k", "-Z"}},
        {"odd size map 256, aPLib", odd, odd, "bmp8_im3_w37", "bmp8_im3_w37", {"-m", "-Z", "-ap"}},
        {"name to sanitise, map 16", sprites, "1up-ship.bmp", "1up_ship", "_1up_ship", {"-m", "-c16"}},
        {"name with blanks, bitmap 256, aPLib safe",
         sprites,
         "my sprite(2).bmp",
         "my_sprite_2_",
         "my_sprite_2_",
         {"-Z", "-aps"}},
    };
}

// The parameter is the name of a group, which the test passes on to build_cases.
class ConsoleBuild : public testing::TestWithParam<std::string> {};

// The group name is returned unchanged as the suffix of the test name, so it may hold only
// characters that GoogleTest accepts there; a blank or a hyphen would be refused.
INSTANTIATE_TEST_SUITE_P(Groups, ConsoleBuild, testing::Values("Bitmaps", "Maps", "OddSizesAndNames"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

// Each case is converted once per syntax, and the raw output serves as the reference for the other
// three. A failed conversion skips only its own case, whereas a failed ASSERT ends the whole
// group, because the steps after it need the files it checks.
TEST_P(ConsoleBuild, EverySyntaxBuildsAndLinksTheRawBytes) {
    for (const BuildCase& c : build_cases(GetParam())) {
        SCOPED_TRACE(c.name);
        // Many cases share file stems, and copy_file without an overwrite option throws when its
        // target exists, so each case needs a directory of its own.
        ScratchDir scratch;
        const fs::path root = scratch.path;
        const std::vector<Block> blocks = blocks_of(c);
        const fs::path raw_dir = root / "raw", src_dir = root / "src";
        const fs::path asm_dir = root / "asm", arm_dir = root / "arm";
        std::string why;
        // The four formats get separate directories because two of them produce the same names:
        // "-fasm" and "-farm" both write ".s" files.
        for (const auto& [dir, format, extension] :
             {std::tuple{raw_dir, "-fraw", ""}, std::tuple{src_dir, "-fsrc", ".c"}, std::tuple{asm_dir, "-fasm", ".s"},
              std::tuple{arm_dir, "-farm", ".s"}}) {
            fs::create_directories(dir);
            fs::copy_file(corpus_path(c.fixture), dir / c.input);
            std::vector<std::string> options = c.options;
            options.push_back(format);
            // After the first failure the remaining conversions are skipped, so why keeps the
            // reason that came first.
            if (why.empty()) why = convert_to_files(dir, options, {c.input}, files_of(blocks, extension));
        }
        if (!produced_files(why)) continue;
        std::vector<std::vector<uint8_t>> raw;
        std::vector<std::pair<std::string, uint32_t>> table;
        for (const Block& block : blocks) {
            raw.push_back(read_bytes(raw_dir / block.file));
            // The table records the size in bytes, not in elements, since the ROM's copy is read
            // back as bytes.
            table.push_back({block.symbol, static_cast<uint32_t>(raw.back().size())});
        }

        // C output: as C++ with no diagnostic, as C with only the extern warning.
        std::vector<fs::path> c_sources;
        for (const Block& block : blocks) c_sources.push_back(src_dir / (block.file + ".c"));
        c_sources.push_back(src_dir / "use_arrays.c");
        ASSERT_TRUE(write_text(src_dir / "use_arrays.c", use_arrays_source(blocks)));
        // The C++ and C compilers work on the same sources, so they get separate output
        // directories to keep one set of objects from replacing the other.
        fs::create_directories(src_dir / "cpp");
        fs::create_directories(src_dir / "c");
        // Nothing later uses the C++ objects, so a failure here is recorded and the test goes on.
        // The C objects are linked below, so the next check must stop the test.
        EXPECT_EQ(compile_as_cpp(src_dir / "cpp", c_sources), "");
        ASSERT_EQ(compile_as_c(src_dir / "c", c_sources), "");

        // The C objects linked into the ROM hold the raw bytes.
        ASSERT_TRUE(write_text(root / "table.s", linked_table_source(table)));
        // The table refers to the arrays only by symbol. It is therefore assembled once and linked
        // twice, first with the C objects and then with the assembler's.
        ASSERT_EQ(assemble({root / "table.s"}), "");
        std::vector<fs::path> objects = {root / "table.s.o"};
        // Object names differ between the tools: the C compiler turns "x.raw.c" into "x.raw.o",
        // while the assembler appends and gives "x.raw.s.o".
        for (const Block& block : blocks) objects.push_back(src_dir / "c" / (block.file + ".o"));
        objects.push_back(src_dir / "c" / "use_arrays.o");
        fs::path rom;
        ASSERT_EQ(link_rom(objects, root / "c_data.elf", &rom), "");
        EXPECT_EQ(check_linked_data(rom, blocks, raw), "") << "C output";

        // GNU assembler output: assembles, links, holds the raw bytes.
        std::vector<fs::path> asm_sources;
        for (const Block& block : blocks) asm_sources.push_back(asm_dir / (block.file + ".s"));
        ASSERT_EQ(assemble(asm_sources), "");
        // The list starts afresh with the table alone. Keeping the C objects would define each
        // symbol twice and break the link.
        objects = {root / "table.s.o"};
        for (const fs::path& source : asm_sources) objects.push_back(fs::path(source.string() + ".o"));
        ASSERT_EQ(link_rom(objects, root / "asm_data.elf", &rom), "");
        EXPECT_EQ(check_linked_data(rom, blocks, raw), "") << "GNU assembler output";

        // ARM assembler output: the armasm structure, one block per file, the symbol, the raw bytes.
        for (size_t i = 0; i < blocks.size(); i++) {
            std::vector<ArmasmBlock> parsed;
            EXPECT_EQ(parse_armasm(read_text(arm_dir / (blocks[i].file + ".s")), &parsed), "") << blocks[i].file;
            EXPECT_EQ(parsed.size(), 1u) << blocks[i].file;
            // The failures are already recorded above; going on would call front() on an empty
            // vector.
            if (parsed.empty()) continue;
            ArmasmBlock& block = parsed.front();
            EXPECT_EQ(block.symbol, blocks[i].symbol);
            // A packed block of odd length in 16-bit words ends in one zero byte of padding.
            if (block.words && block.bytes.size() == raw[i].size() + 1 && block.bytes.back() == 0)
                block.bytes.pop_back();
            // Only a zero byte that pads 16-bit words was removed, for instance the 926th byte
            // after 925 bytes of data. An extra byte that is not zero, or one in a block written
            // as bytes, is still there and fails this comparison.
            EXPECT_EQ(block.bytes, raw[i]) << blocks[i].file;
        }
    }
}

// One source file per picture (--single-file) builds as the separate files do: the C file with
// its header compiles without a diagnostic as C and C++, the GNU assembler file assembles, and
// each links into the ROM holding every array's raw bytes.
TEST(ConsoleSingleFile, EveryPictureBuildsAndLinksTheRawBytes) {
    ScratchDir scratch;
    const fs::path root = scratch.path;
    const char* tiles4 = "scene_tiles256_bmp4_im.bmp";
    const char* sprites = "scene_sprites64_bmp8_pil.bmp";
    struct Picture {
        const char* fixture;
        std::vector<Block> blocks;
    };
    // Here each picture has a palette named after itself, unlike the shared master palette that
    // blocks_of expects, so the blocks are listed by hand.
    const Picture pictures[] = {
        {tiles4,
         {{"scene_tiles256_bmp4_im.raw", "scene_tiles256_bmp4_im_Tiles", "unsigned char"},
          {"scene_tiles256_bmp4_im.map", "scene_tiles256_bmp4_im_Map", "unsigned short"},
          {"scene_tiles256_bmp4_im.pal", "scene_tiles256_bmp4_im_Palette", "unsigned short"}}},
        {sprites,
         {{"scene_sprites64_bmp8_pil.raw", "scene_sprites64_bmp8_pil_Tiles", "unsigned char"},
          {"scene_sprites64_bmp8_pil.map", "scene_sprites64_bmp8_pil_Map", "unsigned short"},
          {"scene_sprites64_bmp8_pil.pal", "scene_sprites64_bmp8_pil_Palette", "unsigned short"}}},
    };
    // The blocks of both pictures form one list of six, in picture order, and a single ROM holds
    // them all. Clashing symbols between the pictures would therefore show up when linking.
    std::vector<Block> blocks;
    // The raw conversion still writes one file per array, six in all, while a single source file
    // per picture leaves four C files, counting the headers, and two assembler files.
    std::vector<std::string> raw_files, c_files, s_files;
    for (const Picture& picture : pictures) {
        blocks.insert(blocks.end(), picture.blocks.begin(), picture.blocks.end());
        for (const Block& block : picture.blocks) raw_files.push_back(block.file);
        const std::string stem = fs::path(picture.fixture).stem().string();
        c_files.push_back(stem + ".c");
        c_files.push_back(stem + ".h");
        s_files.push_back(stem + ".s");
    }
    // All three conversions share these options. The raw reference must be packed in the same way
    // as the sources, or its bytes could not match theirs.
    const std::vector<std::string> options = {"-x", "-m", "-Z", "--codec=smallest"};
    std::string why;
    for (const auto& [dir, extra, expected] :
         {std::tuple{root / "raw", std::vector<std::string>{"-fraw"}, raw_files},
          std::tuple{root / "src", std::vector<std::string>{"-fsrc", "--header", "--single-file"}, c_files},
          std::tuple{root / "asm", std::vector<std::string>{"-fasm", "--single-file"}, s_files}}) {
        fs::create_directories(dir);
        std::vector<std::string> inputs;
        for (const Picture& picture : pictures) {
            fs::copy_file(corpus_path(picture.fixture), dir / picture.fixture);
            inputs.push_back(picture.fixture);
        }
        std::vector<std::string> all = options;
        all.insert(all.end(), extra.begin(), extra.end());
        // Both pictures go to the converter in one call, so this also checks that a run over
        // several inputs keeps their outputs apart.
        if (why.empty()) why = convert_to_files(dir, all, inputs, expected);
    }
    if (!produced_files(why)) return;
    std::vector<std::vector<uint8_t>> raw;
    std::vector<std::pair<std::string, uint32_t>> table;
    for (const Block& block : blocks) {
        raw.push_back(read_bytes(root / "raw" / block.file));
        table.push_back({block.symbol, static_cast<uint32_t>(raw.back().size())});
    }
    ASSERT_TRUE(write_text(root / "table.s", linked_table_source(table)));
    ASSERT_EQ(assemble({root / "table.s"}), "");

    std::vector<fs::path> c_sources, s_sources;
    for (const Picture& picture : pictures) {
        const std::string stem = fs::path(picture.fixture).stem().string();
        c_sources.push_back(root / "src" / (stem + ".c"));
        s_sources.push_back(root / "asm" / (stem + ".s"));
    }
    fs::create_directories(root / "src/cpp");
    fs::create_directories(root / "src/c");
    EXPECT_EQ(compile_as_cpp(root / "src/cpp", c_sources), "");
    // The separate files were allowed the extern warning in C; with the header no warning is
    // accepted.
    ASSERT_EQ(compile_as_strict_c(root / "src/c", c_sources), "");
    std::vector<fs::path> objects = {root / "table.s.o"};
    // The objects land in the C output directory under the source's stem, so the source directory
    // is dropped from the path and the extension replaced.
    for (const fs::path& source : c_sources)
        objects.push_back(root / "src/c" / source.filename().replace_extension(".o"));
    fs::path rom;
    ASSERT_EQ(link_rom(objects, root / "c_data.elf", &rom), "");
    EXPECT_EQ(check_linked_data(rom, blocks, raw), "") << "C output";

    ASSERT_EQ(assemble(s_sources), "");
    // As in the test above, the C objects must go before the assembler's objects define the same
    // symbols.
    objects = {root / "table.s.o"};
    for (const fs::path& source : s_sources) objects.push_back(fs::path(source.string() + ".o"));
    ASSERT_EQ(link_rom(objects, root / "asm_data.elf", &rom), "");
    EXPECT_EQ(check_linked_data(rom, blocks, raw), "") << "GNU assembler output";
}

// The check above stands on the linked table: a ROM linked with data that differs from the
// raw output in one byte must be caught.
TEST(ConsoleLink, CatchesLinkedDataThatDiffersByOneByte) {
    ScratchDir scratch;
    const fs::path root = scratch.path;
    const std::vector<uint8_t> raw = {1, 2, 3, 4, 5, 6, 7};
    ASSERT_TRUE(write_text(root / "data.s",
                           "\t.SECTION .rodata\n\t.ALIGN 2\n\t.GLOBAL ship_Bitmap\nship_Bitmap:\n"
                           "\t.byte 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07\n\t.SIZE ship_Bitmap, 7\n\n"));
    ASSERT_TRUE(write_text(root / "table.s", linked_table_source({{"ship_Bitmap", 7}})));
    ASSERT_EQ(assemble({root / "data.s", root / "table.s"}), "");
    fs::path rom;
    ASSERT_EQ(link_rom({root / "data.s.o", root / "table.s.o"}, root / "rom.elf", &rom), "");
    const std::vector<Block> blocks = {{"ship.raw", "ship_Bitmap", "unsigned char"}};
    // The matching case must pass first. Otherwise the failure expected below could have another
    // cause, such as a ROM that does not load.
    EXPECT_EQ(check_linked_data(rom, blocks, {raw}), "");
    std::vector<uint8_t> other = raw;
    // The expected bytes are changed instead of the ROM, which has the same effect on the
    // comparison. Taking the last byte, 0x07 turned into 0x87, also shows that the check reads to
    // the end of the block.
    other[6] ^= 0x80;
    EXPECT_NE(check_linked_data(rom, blocks, {other}), "");
}

}  // namespace
