// The program inside a game's build: absolute paths and "--" on the command line, the files a
// run writes, the dependency file, and rebuilds that leave unchanged files alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/corpus.h"
#include "common/files.h"
#include "common/run_program.h"
#include "common/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string SAMPLE = corpus_path("bmp8_pil_w20_cu5.bmp");  // 20 x 12
const std::string TILED = corpus_path("scene_sprites64_bmp8_pil.bmp");

// Every file under dir, relative, sorted.
std::vector<std::string> files_under(const std::string& dir) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), dir).string());
    std::sort(files.begin(), files.end());
    return files;
}

time_t mtime_of(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mtime : 0;
}

void set_mtime(const std::string& path, time_t when) {
    const struct utimbuf times { when, when };
    ::utime(path.c_str(), &times);
}

// "@" in an argument stands for the scratch folder's absolute path. The images are art/ship.bmp
// and art/-odd.bmp; everything else listed is what the run wrote.
TEST(CommandLines, AbsolutePathsDashDashAndRelativePathsWriteTheirFiles) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {{"art/ship.bmp"}, {"master.pal", "ship.raw"}},
        {{"@/art/ship.bmp"}, {"master.pal", "ship.raw"}},
        {{"-o", "@/out", "@/art/ship.bmp"}, {"out/master.pal", "out/ship.raw"}},
        {{"-fsrc", "--", "art/-odd.bmp", "@/art/ship.bmp"}, {"_odd.raw.c", "master.pal.c", "ship.raw.c"}},
        {{"-oout", "--", "-q"}, {}},  // "-q" is a file here, and there is none
        {{"-m", "-fasm", "--header", "-oout", "art/ship.bmp"},
         {"out/master.pal.h", "out/master.pal.s", "out/ship.h", "out/ship.map.s", "out/ship.raw.s"}},
        {{"-x", "--header", "-P", "@/art/ship.bmp"}, {"ship.h", "ship.raw"}},
        {{"-X", "--header", "art/ship.bmp"}, {}},
        {{"--depfile=deps/ship.d", "-oout", "art/ship.bmp"}, {"deps/ship.d", "out/master.pal", "out/ship.raw"}},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        copy_as(TILED, dir.file("art/ship.bmp"));
        copy_as(SAMPLE, dir.file("art/-odd.bmp"));
        fs::create_directories(dir.file("out"));
        fs::create_directories(dir.file("deps"));
        std::vector<std::string> args{"-q"};
        for (std::string arg : c.args) {
            if (const size_t at = arg.find('@'); at != std::string::npos) arg.replace(at, 1, dir.path);
            args.push_back(arg);
        }
        const ProgramResult r = run_tessoir(args, dir.path);
        std::vector<std::string> expected = c.written;
        expected.push_back("art/-odd.bmp");
        expected.push_back("art/ship.bmp");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(files_under(dir.path), expected) << c.args[0] << "\n" << r.err;
        EXPECT_EQ(r.status, c.written.empty() && c.args[0] != "-X" ? 1 : 0) << c.args[0];
    }
}

TEST(DependencyFile, ListsTheWrittenFilesThenTheImagesWithSpacesEscaped) {
    ScratchDir dir;
    copy_as(TILED, dir.file("my art/ship one.bmp"));
    copy_as(SAMPLE, dir.file("b$.bmp"));
    const std::vector<std::string> args{"-q",    "-m", "-fsrc", "--header", "--depfile=ship.d", "my art/ship one.bmp",
                                        "b$.bmp"};
    const ProgramResult r = run_tessoir(args, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_text(dir.file("ship.d")),
              "ship.d \\\n ship_one.raw.c \\\n ship_one.map.c \\\n ship_one.h \\\n b$$.raw.c \\\n b$$.map.c \\\n"
              " b$$.h \\\n master.pal.c \\\n master.pal.h: \\\n my\\ art/ship\\ one.bmp \\\n b$$.bmp\n"
              "\nmy\\ art/ship\\ one.bmp:\n\nb$$.bmp:\n");
    // Make reads it as meant: the dependency file stands for the run; it is up to date, and not
    // once an image is touched.
    const std::string makefile = "include ship.d\nship.d:\n\t@echo convert\n";
    std::ofstream(dir.file("Makefile")) << makefile;
    EXPECT_EQ(run_program(MAKE_PROGRAM, {"make", "-q", "ship.d"}, dir.path).status, 0);
    set_mtime(dir.file("my art/ship one.bmp"), mtime_of(dir.file("ship.d")) + 10);
    EXPECT_EQ(run_program(MAKE_PROGRAM, {"make", "-q", "ship.d"}, dir.path).status, 1);
    // A run whose outputs do not change still renews the dependency file's time.
    set_mtime(dir.file("ship.d"), 1000000000);
    set_mtime(dir.file("ship_one.h"), 1000000000);
    ASSERT_EQ(run_tessoir(args, dir.path).status, 0);
    EXPECT_GT(mtime_of(dir.file("ship.d")), 1000000000);
    EXPECT_EQ(mtime_of(dir.file("ship_one.h")), 1000000000);
}

TEST(DependencyFile, NeverReplacesAnInputOrAnotherOutput) {
    ScratchDir dir;
    copy_as(SAMPLE, dir.file("ship.bmp"));
    for (const std::string depfile : {"ship.bmp", "master.pal"}) {
        const ProgramResult r = run_tessoir({"-q", "--depfile=" + depfile, "ship.bmp"}, dir.path);
        EXPECT_EQ(r.status, 1) << depfile;
        EXPECT_NE(r.err.find("the dependency file"), std::string::npos) << r.err;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"ship.bmp"});
    }
}

TEST(DependencyFile, AFailedRunLeavesNone) {
    ScratchDir dir;
    const ProgramResult r = run_tessoir({"-q", "--depfile=x.d", "missing.bmp"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

// Control characters in an input's name become "_" in its outputs' names, as the unsafe
// characters do; a newline anywhere in a path is beyond a Make rule, so --depfile refuses the
// run before anything is written.
TEST(DependencyFile, ControlCharactersInNames) {
    ScratchDir dir;
    copy_as(SAMPLE, dir.file("new\ngfx/sh\tip.bmp"));
    ProgramResult r = run_tessoir({"-q", "new\ngfx/sh\tip.bmp"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(files_under(dir.path), (std::vector<std::string>{"master.pal", "new\ngfx/sh\tip.bmp", "sh_ip.raw"}));
    fs::remove(dir.file("master.pal"));
    fs::remove(dir.file("sh_ip.raw"));

    r = run_tessoir({"-q", "--depfile=ship.d", "new\ngfx/sh\tip.bmp"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "\n***ERROR: --depfile cannot name new\\ngfx/sh\tip.bmp: a Make rule cannot hold a newline in a file "
              "name; rename it, or leave out --depfile\n");
    EXPECT_EQ(files_under(dir.path), std::vector<std::string>{"new\ngfx/sh\tip.bmp"});

    // A tab is no newline: the rule names the input, and the output has none.
    copy_as(SAMPLE, dir.file("a\tb.bmp"));
    r = run_tessoir({"-q", "--depfile=ship.d", "a\tb.bmp"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_text(dir.file("ship.d")), "ship.d \\\n a_b.raw \\\n master.pal: \\\n a?b.bmp\n\na?b.bmp:\n");
}

// A rebuild with nothing changed rewrites nothing; a changed image rewrites only what changed.
TEST(Rebuilds, UnchangedOutputsKeepTheirModificationTime) {
    ScratchDir dir;
    copy_as(TILED, dir.file("ship.bmp"));
    copy_as(SAMPLE, dir.file("bg.bmp"));
    const std::vector<std::string> args{"-q", "-m", "-fsrc", "--header", "-x", "ship.bmp", "bg.bmp"};
    ASSERT_EQ(run_tessoir(args, dir.path).status, 0);
    const time_t OLD = 1000000000;
    const std::vector<std::string> outputs{"ship.raw.c", "ship.map.c", "ship.pal.c", "ship.h",
                                           "bg.raw.c",   "bg.map.c",   "bg.pal.c",   "bg.h"};
    for (const std::string& name : outputs) set_mtime(dir.file(name), OLD);
    ASSERT_EQ(run_tessoir(args, dir.path).status, 0);
    for (const std::string& name : outputs) EXPECT_EQ(mtime_of(dir.file(name)), OLD) << name;

    copy_as(SAMPLE, dir.file("ship.bmp"));  // ship now holds bg's picture
    ASSERT_EQ(run_tessoir(args, dir.path).status, 0);
    for (const std::string& name : outputs) EXPECT_EQ(mtime_of(dir.file(name)) == OLD, name.starts_with("bg")) << name;
}

// A game's CMake project converts a picture with tessoir_add_graphics, its options given when
// it is configured. Every change of options converts again, also back to an earlier set, and
// the outputs are then those of the options in effect; the same options convert nothing.
TEST(CMakeFunction, ConvertsAgainWhenItsOptionsChangeAlsoBackToAnEarlierSet) {
    ScratchDir dir;
    copy_as(TILED, dir.file("game/ship.bmp"));
    const std::string project =
        "cmake_minimum_required(VERSION 3.20)\n"
        "project(options_change C)\n"
        "include(" TESSOIR_CMAKE_MODULES "/TessoirGraphics.cmake)\n"
        "add_library(graphics STATIC)\n"
        "tessoir_add_graphics(TARGET graphics IMAGES ship.bmp OPTIONS ${GFX_OPTIONS})\n";
    std::ofstream(dir.file("game/CMakeLists.txt")) << project;
    // The map each set of options gives, from the program itself.
    const std::vector<std::string> first{"-m", "-fsrc", "--header"};
    const std::vector<std::string> second{"-m", "-fsrc", "--header", "-v", "7"};
    auto map_of = [&](const std::vector<std::string>& options, const std::string& out) {
        fs::create_directories(out);
        std::vector<std::string> args{"-q"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"-o", out, "game/ship.bmp"});
        EXPECT_EQ(run_tessoir(args, dir.path).status, 0);
        return read_text(out + "/ship.map.c");
    };
    const std::string first_map = map_of(first, dir.file("first"));
    const std::string second_map = map_of(second, dir.file("second"));
    ASSERT_NE(first_map, second_map);

    struct Step {
        const std::vector<std::string>* options;
        bool converts;
    };
    const Step steps[] = {{&first, true}, {&first, false}, {&second, true}, {&first, true}, {&first, false}};
    for (const Step& step : steps) {
        std::string list;
        for (const std::string& option : *step.options) {
            if (!list.empty()) list += ';';
            list += option;
        }
        const std::string what = "options " + list;
        const ProgramResult configure = run_program(
            CMAKE_PROGRAM,
            {"cmake", "-S", "game", "-B", "build", "-DTESSOIR_EXECUTABLE=" TESSOIR_EXE, "-DGFX_OPTIONS=" + list},
            dir.path);
        ASSERT_EQ(configure.status, 0) << what << "\n" << configure.out << configure.err;
        const ProgramResult build = run_program(CMAKE_PROGRAM, {"cmake", "--build", "build"}, dir.path);
        ASSERT_EQ(build.status, 0) << what << "\n" << build.out << build.err;
        const bool converted = build.out.find("Converting images with Tessoir") != std::string::npos;
        EXPECT_EQ(converted, step.converts) << what << "\n" << build.out;
        EXPECT_EQ(read_text(dir.file("build/tessoir/ship.map.c")), step.options == &first ? first_map : second_map)
            << what;
    }
}

}  // namespace
