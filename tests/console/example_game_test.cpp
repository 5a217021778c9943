// examples/game built the two ways a game's build calls Tessoir: its Makefile (one pattern rule)
// and its CMakeLists.txt (tessoir_add_graphics from the installed package). A Make rebuild
// converts only the touched picture and recompiles nothing whose data did not change.
#include "tests/console/example_game.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>

#include "tests/console/console_machine.h"
#include "tests/console/console_support.h"

namespace fs = std::filesystem;

namespace {

using example_game::copy_example;
using example_game::count_matches;
using example_game::screen_mismatch;

// Touches the file (file systems keep nanoseconds, so it is newer than what was built).
void make_newer(const fs::path& file) { ::utime(file.c_str(), nullptr); }

// What one run of make did: the pictures it converted and the files it compiled, sorted, and
// whether it linked the game.
struct MakeRun {
    std::vector<std::string> converted;
    std::vector<std::string> compiled;
    bool linked = false;
};

MakeRun what_ran(const ProgramResult& make) {
    MakeRun run;
    std::istringstream lines(make.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::vector<std::string> command{std::istream_iterator<std::string>(words),
                                         std::istream_iterator<std::string>()};
        if (command.empty()) continue;
        if (command.front() == TESSOIR_EXE) run.converted.push_back(command.back());
        if (const auto c = std::find(command.begin(), command.end(), "-c");
            c != command.end() && c + 1 != command.end())
            run.compiled.push_back(*(c + 1));
        if (std::find(command.begin(), command.end(), "-lgcc") != command.end()) run.linked = true;
    }
    std::sort(run.converted.begin(), run.converted.end());
    std::sort(run.compiled.begin(), run.compiled.end());
    return run;
}

using Names = std::vector<std::string>;

// The Makefile holds the README's per-image recipe, line by line in its order (the program
// named by $(TESSOIR)), so the builds below are the README's recipe at work.
TEST(ConsoleExampleGame, MakefileHoldsTheReadmesRecipe) {
    std::istringstream readme(read_text(TESSOIR_EXAMPLES "/../README.md"));
    std::vector<std::string> recipe;
    for (std::string line; std::getline(readme, line);) {
        if (recipe.empty() && line != "    TESSOIR_meadow := -m -zt") continue;
        if (!line.starts_with("    ")) break;
        line.erase(0, 4);
        if (line.starts_with("\ttessoir ")) line.replace(1, 7, "$(TESSOIR)");
        recipe.push_back(line);
    }
    ASSERT_GT(recipe.size(), 5u) << "the README's recipe was not found";
    std::istringstream makefile(read_text(TESSOIR_EXAMPLES "/game/Makefile"));
    size_t found = 0;
    for (std::string line; found < recipe.size() && std::getline(makefile, line);)
        if (line == recipe[found]) ++found;
    EXPECT_EQ(found, recipe.size()) << "not in examples/game/Makefile (in this order): " << recipe[found];
}

// A touched picture converts again and recompiles nothing, also with the compiler's
// dependency files included; a changed one recompiles what changed; make clean converts
// nothing.
TEST(ConsoleExampleGame, MakefileBuildsTheRomAndRebuildsOnlyWhatChanged) {
    ScratchDir scratch;
    const fs::path game = copy_example(fs::path(scratch.path));
    const std::vector<std::string> make{MAKE_PROGRAM, "TESSOIR=" TESSOIR_EXE, "BUILD=out"};
    const ProgramResult first = run_in(make, game);
    ASSERT_EQ(first.status, 0) << describe(first);
    EXPECT_EQ(what_ran(first).converted, (Names{"gfx/meadow.pcx", "gfx/sprites.bmp"})) << first.out;
    EXPECT_EQ(screen_mismatch(game / "out/game.gba"), "");
    ASSERT_TRUE(fs::exists(game / "out/meadow.raw.d"));  // the compiler's dependency files are there

    struct Step {
        std::string what;
        std::function<void()> change;
        Names converted;
        Names compiled;
        bool linked;
    };
    const Step steps[] = {
        {"nothing changed", [] {}, {}, {}, false},
        {"the meadow touched", [&] { make_newer(game / "gfx/meadow.pcx"); }, {"gfx/meadow.pcx"}, {}, false},
        {"the meadow converted already", [] {}, {}, {}, false},
        {"a sprite colour changed",
         [&] {
             // Colour 1 of the sheet's palette, which follows the BMP's two headers.
             std::vector<uint8_t> sheet = read_bytes(game / "gfx/sprites.bmp");
             const size_t palette = 14 + (sheet[14] | sheet[15] << 8);
             sheet[palette + 4] ^= 0x80;
             write_bytes(game / "gfx/sprites.bmp", sheet);
         },
         {"gfx/sprites.bmp"},
         {"out/sprites.pal.c"},
         true},
        {"the sprites converted already", [] {}, {}, {}, false},
    };
    for (const Step& step : steps) {
        step.change();
        const ProgramResult rebuilt = run_in(make, game);
        ASSERT_EQ(rebuilt.status, 0) << step.what << "\n" << describe(rebuilt);
        const MakeRun ran = what_ran(rebuilt);
        EXPECT_EQ(ran.converted, step.converted) << step.what << "\n" << rebuilt.out;
        EXPECT_EQ(ran.compiled, step.compiled) << step.what << "\n" << rebuilt.out;
        EXPECT_EQ(ran.linked, step.linked) << step.what << "\n" << rebuilt.out;
    }

    make_newer(game / "gfx/meadow.pcx");
    std::vector<std::string> clean = make;
    clean.push_back("clean");
    const ProgramResult cleaned = run_in(clean, game);
    ASSERT_EQ(cleaned.status, 0) << describe(cleaned);
    EXPECT_EQ(what_ran(cleaned).converted, Names{}) << cleaned.out;
    EXPECT_FALSE(fs::exists(game / "out"));
}

TEST(ConsoleExampleGame, CMakeFunctionFromTheInstalledPackageBuildsTheRom) {
    ScratchDir scratch;
    const fs::path game = copy_example(fs::path(scratch.path));
    const fs::path prefix = fs::path(scratch.path) / "prefix";
    const ProgramResult install =
        run_in({CMAKE_PROGRAM, "--install", TESSOIR_BUILD_DIR, "--prefix", prefix.string()}, fs::path(scratch.path));
    ASSERT_EQ(install.status, 0) << describe(install);
    ASSERT_TRUE(fs::exists(prefix / "bin/tessoir"));

    const ProgramResult configure =
        run_in({CMAKE_PROGRAM, "-S", game.string(), "-B", "build", "-DCMAKE_PREFIX_PATH=" + prefix.string()}, game);
    ASSERT_EQ(configure.status, 0) << describe(configure);
    const std::vector<std::string> build{CMAKE_PROGRAM, "--build", "build"};
    const ProgramResult first = run_in(build, game);
    ASSERT_EQ(first.status, 0) << describe(first);
    EXPECT_EQ(count_matches(first.out, "Converting images with Tessoir"), 2u) << first.out;
    EXPECT_EQ(screen_mismatch(game / "build/game.gba"), "");

    const ProgramResult again = run_in(build, game);
    ASSERT_EQ(again.status, 0) << describe(again);
    EXPECT_EQ(count_matches(again.out, "Converting images with Tessoir"), 0u) << again.out;
    make_newer(game / "gfx/sprites.bmp");
    const ProgramResult touched = run_in(build, game);
    ASSERT_EQ(touched.status, 0) << describe(touched);
    EXPECT_EQ(count_matches(touched.out, "Converting images with Tessoir: gfx/sprites.bmp"), 1u) << touched.out;
    EXPECT_EQ(count_matches(touched.out, "Converting images with Tessoir"), 1u) << touched.out;
    EXPECT_EQ(count_matches(touched.out, "Building C object"), 0u) << touched.out;
}

}  // namespace
