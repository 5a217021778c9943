// examples/game built the two ways a game's build calls Tessoir: its Makefile (one pattern rule)
// and its CMakeLists.txt (tessoir_add_graphics from the installed package). A Make rebuild
// converts only the touched picture and recompiles nothing whose data did not change.
#include <gtest/gtest.h>
#include <utime.h>

#include <regex>
#include <sstream>

#include "tests/console/console_machine.h"
#include "tests/console/console_support.h"

namespace fs = std::filesystem;


namespace {

// A copy of the example, so that its pictures can be touched.
fs::path copy_example(const fs::path& into) {
    const fs::path game = into / "game";
    fs::copy(TESSOIR_EXAMPLES "/game", game, fs::copy_options::recursive);
    return game;
}

size_t count_matches(const std::string& text, const std::string& pattern) {
    const std::regex re(pattern);
    return static_cast<size_t>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

// Touches the file (file systems keep nanoseconds, so it is newer than what was built).
void make_newer(const fs::path& file) { ::utime(file.c_str(), nullptr); }

// Runs the ROM on the emulated console and compares its screen with the source pictures: the
// meadow from its top left corner, the sprite at (88, 48) over it wherever its index is not 0.
// Returns what went wrong, or nothing.
std::string screen_mismatch(const fs::path& rom) {
    const Picture meadow = load_corpus_picture("scene_tiles256_pcx_pil", 256, 256);
    const Picture sprite = load_corpus_picture("scene_sprites64_bmp8_pil", 64, 64);
    if (meadow.indices.empty() || sprite.indices.empty()) return "the source pictures' decodings are missing";
    std::string why;
    Console* console = shared_console(&why);
    if (console == nullptr) return why;
    // The game has no mailbox: loading runs it for some frames and then says so.
    load_rom(*console, rom.string(), &why);
    const std::vector<uint16_t> frame = capture_frame(*console);
    int wrong = 0;
    std::string first;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            uint16_t expected = picture_color(meadow, x, y);
            const int sx = x - 88, sy = y - 48;
            if (sx >= 0 && sx < 64 && sy >= 0 && sy < 64 && sprite.indices[static_cast<size_t>(sy * 64 + sx)] != 0)
                expected = picture_color(sprite, sx, sy);
            const uint16_t shown = frame[static_cast<size_t>(y * SCREEN_WIDTH + x)];
            if (shown != expected && wrong++ == 0) {
                std::ostringstream where;
                where << "(" << x << ", " << y << ") shows " << shown << ", the picture has " << expected;
                first = where.str();
            }
        }
    }
    return wrong == 0 ? "" : std::to_string(wrong) + " pixels differ, the first at " + first;
}

TEST(ConsoleExampleGame, MakefileBuildsTheRomAndRebuildsOnlyWhatChanged) {
    ScratchDir scratch;
    const fs::path game = copy_example(fs::path(scratch.path));
    const std::vector<std::string> make{MAKE_PROGRAM, "TESSOIR=" TESSOIR_EXE, "BUILD=out"};
    const ProgramResult first = run_in(make, game);
    ASSERT_EQ(first.status, 0) << describe(first);
    EXPECT_EQ(count_matches(first.out, TESSOIR_EXE " "), 2u) << first.out;
    EXPECT_EQ(screen_mismatch(game / "out/game.gba"), "");

    const ProgramResult again = run_in(make, game);
    ASSERT_EQ(again.status, 0) << describe(again);
    EXPECT_EQ(count_matches(again.out, TESSOIR_EXE " "), 0u) << again.out;
    EXPECT_EQ(count_matches(again.out, " -c "), 0u) << again.out;

    make_newer(game / "gfx/meadow.pcx");
    const ProgramResult touched = run_in(make, game);
    ASSERT_EQ(touched.status, 0) << describe(touched);
    EXPECT_EQ(count_matches(touched.out, TESSOIR_EXE " "), 1u) << touched.out;
    EXPECT_EQ(count_matches(touched.out, "gfx/meadow.pcx"), 1u) << touched.out;
    EXPECT_EQ(count_matches(touched.out, " -c "), 0u) << touched.out;  // same data: nothing recompiled

    const ProgramResult settled = run_in(make, game);
    ASSERT_EQ(settled.status, 0) << describe(settled);
    EXPECT_EQ(count_matches(settled.out, TESSOIR_EXE " "), 0u) << settled.out;
}

TEST(ConsoleExampleGame, CMakeFunctionFromTheInstalledPackageBuildsTheRom) {
    ScratchDir scratch;
    const fs::path game = copy_example(fs::path(scratch.path));
    const fs::path prefix = fs::path(scratch.path) / "prefix";
    const ProgramResult install =
        run_in({CMAKE_PROGRAM, "--install", TESSOIR_BUILD_DIR, "--prefix", prefix.string()}, fs::path(scratch.path));
    ASSERT_EQ(install.status, 0) << describe(install);
    ASSERT_TRUE(fs::exists(prefix / "bin/tessoir"));

    const ProgramResult configure = run_in(
        {CMAKE_PROGRAM, "-S", game.string(), "-B", "build", "-DCMAKE_PREFIX_PATH=" + prefix.string()}, game);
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
