// --single-file: per image one source file that holds exactly what its separate data files
// would, one array after another, beside the same header and pictures; the master palette keeps
// its own file, and raw output, which holds one array a file, is refused.
#include <gtest/gtest.h>
#include <utime.h>

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "common/corpus.h"
#include "common/files.h"
#include "common/json_schema.h"
#include "common/run_program.h"
#include "common/scratch_dir.h"
#include "readme_block.h"

namespace {

namespace fs = std::filesystem;

// The files a run wrote into its folder, by name, the staged images left out.
std::map<std::string, std::string> run_and_collect(const std::vector<std::string>& options,
                                                   const std::vector<std::string>& images, ProgramResult* result) {
    ScratchDir dir;
    std::vector<std::string> args = options;
    for (const std::string& image : images) args.push_back(dir.stage(corpus_path(image)));
    *result = run_tessoir(args, dir.path);
    std::map<std::string, std::string> files;
    for (const std::string& name : dir.entries())
        if (std::find(args.begin(), args.end(), name) == args.end()) files[name] = read_text(dir.file(name));
    return files;
}

// A data file's text without the include line its header adds.
std::string without_include(std::string text) {
    if (text.starts_with("#include ")) text.erase(0, text.find("\n\n") + 2);
    return text;
}

TEST(SingleFile, HoldsTheSeparateFilesArraysOneAfterAnother) {
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> parts;  // suffixes of the separate files, in the single file's order
        std::string extension;
    };
    const Case cases[] = {
        {{"-m", "-x", "-fsrc", "--header"}, {".raw", ".map", ".pal"}, ".c"},
        {{"-m", "-fsrc", "--header", "--preview", "-zt"}, {".raw", ".map"}, ".c"},
        {{"-x", "-c16", "-fasm", "-Z", "--codec=smallest"}, {".raw", ".pal"}, ".s"},
        {{"-m", "-c32k", "-farm", "--header"}, {".raw", ".map"}, ".s"},
        {{"-M", "-D", "-x", "-fsrc", "-P"}, {".raw"}, ".c"},
        {{"-mm", "-rs", "-x", "-fasm", "-G", "--header"}, {".map", ".pal"}, ".s"},
        {{"-m", "-x", "-fsrc", "-St.gfx", "-Sm.tmap"}, {".gfx", ".tmap", ".pal"}, ".c"},
    };
    const std::vector<std::string> images = {"scene_tiles256_bmp4_im.bmp", "scene_sprites64_bmp8_pil.bmp"};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        ProgramResult separate_run, single_run;
        const auto separate = run_and_collect(c.options, images, &separate_run);
        std::vector<std::string> options = c.options;
        options.push_back("--single-file");
        const auto single = run_and_collect(options, images, &single_run);
        ASSERT_EQ(separate_run.status, 0) << separate_run.err;
        ASSERT_EQ(single_run.status, 0) << single_run.err;
        EXPECT_EQ(single_run.err, separate_run.err);
        std::map<std::string, std::string> expected;
        for (const auto& file : separate) {
            // Named, not bound: clang 14 lets no lambda take a structured binding.
            const std::string& name = file.first;
            const std::string& text = file.second;
            const bool part = std::any_of(c.parts.begin(), c.parts.end(), [&](const std::string& suffix) {
                return name.find(suffix + c.extension) != std::string::npos && !name.starts_with("master.");
            });
            if (!part) expected[name] = text;  // headers, pictures and the master palette stay as they are
        }
        for (const std::string& image : images) {
            const std::string stem = fs::path(image).stem().string();
            std::string text;
            for (const std::string& suffix : c.parts) {
                const auto found = separate.find(stem + suffix + c.extension);
                ASSERT_NE(found, separate.end()) << stem + suffix + c.extension;
                // Appended: GCC 12 at -O3 warns falsely of text put in front of a temporary string.
                if (!text.empty()) text += '\n';
                text += without_include(found->second);
            }
            std::string file;
            if (separate.contains(stem + ".h") && c.extension == ".c") {
                file += "#include \"";
                file += stem;
                file += ".h\"\n\n";
            }
            file += text;
            expected[stem + c.extension] = file;
        }
        EXPECT_EQ(single, expected);
    }
}

// Its status line, its place in --list-outputs and in the report.
TEST(SingleFile, IsListedSavedAndReportedAsOneSource) {
    ScratchDir dir;
    const std::string image = dir.stage(corpus_path("scene_sprites64_bmp8_pil.bmp"));
    const std::vector<std::string> options = {"-m", "-x", "-fsrc", "--header", "--single-file"};
    std::vector<std::string> args = options;
    args.insert(args.begin(), "--list-outputs");
    args.push_back(image);
    const ProgramResult listed = run_tessoir(args, dir.path);
    EXPECT_EQ(listed.out, "scene_sprites64_bmp8_pil.c\nscene_sprites64_bmp8_pil.h\n");
    args = options;
    args.push_back("--report=run.json");
    args.push_back(image);
    const ProgramResult r = run_tessoir(args, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Saving source to: scene_sprites64_bmp8_pil.c ... ok\n"), std::string::npos) << r.out;
    const auto report = nlohmann::json::parse(read_text(dir.file("run.json")));
    EXPECT_EQ(json_schema::validate(nlohmann::json::parse(read_text(TESSOIR_REPORT_SCHEMA)), report),
              std::vector<std::string>{});
    ASSERT_EQ(report["outputs"].size(), 2u);
    const auto& source = report["outputs"][0];
    EXPECT_EQ(source["kind"], "source");
    EXPECT_EQ(source["symbol"], "scene_sprites64_bmp8_pil_Tiles");
    EXPECT_EQ(source["file_bytes"], read_text(dir.file("scene_sprites64_bmp8_pil.c")).size());
    EXPECT_TRUE(report["options"]["single_file"].get<bool>());
}

TEST(SingleFile, RawOutputIsRefusedBeforeAnythingIsWritten) {
    for (const std::vector<std::string>& options : {std::vector<std::string>{"--single-file"},
                                                    {"-fsrc", "--single-file", "-fraw"},
                                                    {"--list-outputs", "--single-file"}}) {
        ScratchDir dir;
        std::vector<std::string> args = options;
        args.push_back(dir.stage(corpus_path("scene_sprites64_bmp8_pil.bmp")));
        const ProgramResult r = run_tessoir(args, dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(
            r.err.starts_with("--single-file needs source output, -f src, asm or arm: a raw file holds one "
                              "array\n\nUsage: "))
            << r.err;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"scene_sprites64_bmp8_pil.bmp"});
    }
}

// The README's pattern rule for a folder of pictures, in a Makefile whose "compiler" copies each
// source into its object: a picture touched but unchanged compiles nothing, a changed one
// compiles its source alone, an added one is converted and compiled.
std::string readme_folder_rule() {
    return readme_block(read_text(TESSOIR_README), "## One file per picture", "SPRITES := ");
}

TEST(SingleFile, OnePatternRuleConvertsAFolderAndRebuildsOnlyWhatChanged) {
    if (std::string(MAKE_PROGRAM).empty()) GTEST_SKIP() << "make is not installed";
    const std::string rule = readme_folder_rule();
    ASSERT_NE(rule.find("--single-file"), std::string::npos) << rule;
    ScratchDir dir;
    copy_as(corpus_path("scene_sprites64_bmp8_pil.bmp"), dir.file("art/hero.bmp"));
    copy_as(corpus_path("scene_tiles256_bmp4_im.bmp"), dir.file("art/orc.bmp"));
    // The README's rule, for BMP pictures and the program under test.
    std::string makefile = "BUILD := build\n" + rule;
    for (auto [from, to] : {std::pair<std::string, std::string>{"gfx/sprites/", "art/"},
                            {".png", ".bmp"},
                            {"\ttessoir ", "\t" TESSOIR_EXE " "}})
        for (size_t at = makefile.find(from); at != std::string::npos; at = makefile.find(from, at + to.size()))
            makefile.replace(at, from.size(), to);
    makefile +=
        "all: $(SPRITES:=.o)\n"
        "$(BUILD)/%.o: $(BUILD)/%.c $(BUILD)/%.h\n\t@echo compiling $*\n\t@cp $< $@\n"
        "$(BUILD):\n\tmkdir -p $@\n";
    ASSERT_TRUE(write_text(dir.file("Makefile"), makefile));
    // What a make did: the pictures converted and the objects compiled, counted by their lines.
    struct Made {
        size_t converted = 0;
        std::string compiled;
    };
    const auto make = [&] {
        const ProgramResult r = run_program(MAKE_PROGRAM, {"make", "-s"}, dir.path);
        EXPECT_EQ(r.status, 0) << r.out << r.err << makefile;
        Made made;
        for (size_t at = r.out.find("Total files read"); at != std::string::npos;
             at = r.out.find("Total files read", at + 1))
            ++made.converted;
        for (size_t at = r.out.find("compiling "); at != std::string::npos; at = r.out.find("compiling ", at + 1))
            made.compiled += r.out.substr(at + 10, r.out.find('\n', at) - at - 9);
        return made;
    };
    // File times are kept in clock ticks of a few milliseconds: a change lands in a later one.
    const auto later = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
    Made made = make();
    EXPECT_EQ(made.converted, 2u);
    EXPECT_EQ(made.compiled, "hero\norc\n");
    EXPECT_EQ(read_text(dir.file("build/hero.o")), read_text(dir.file("build/hero.c")));
    made = make();
    EXPECT_EQ(made.converted, 0u);
    EXPECT_EQ(made.compiled, "");

    later();
    ::utime(dir.file("art/hero.bmp").c_str(), nullptr);
    made = make();
    EXPECT_EQ(made.converted, 1u);
    EXPECT_EQ(made.compiled, "") << "a picture whose content stayed";
    later();
    copy_as(corpus_path("scene_sprites64_tga_pil.tga"), dir.file("art/x.tga"));
    copy_as(corpus_path("bmp8_pil_w20_cu5.bmp"), dir.file("art/hero.bmp"));
    made = make();
    EXPECT_EQ(made.converted, 1u);
    EXPECT_EQ(made.compiled, "hero\n");
    later();
    copy_as(corpus_path("scene_sprites64_bmp8_pil.bmp"), dir.file("art/elf.bmp"));
    made = make();
    EXPECT_EQ(made.converted, 1u);
    EXPECT_EQ(made.compiled, "elf\n");
}

}  // namespace
