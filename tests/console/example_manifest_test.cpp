// examples/game built from its manifest (gfx.toml), with Make (manifest.mk, the README's rule)
// and with CMake (tessoir_add_graphics MANIFEST from the installed package), shown on the
// emulated console. Changing one group's options in the manifest converts again, writes that
// group's files alone (the other keeps its files and their times, so nothing of it is
// compiled), and changes the ROM, which still shows the pictures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "tests/console/console_machine.h"
#include "tests/console/console_support.h"
#include "tests/console/example_game.h"

namespace fs = std::filesystem;

namespace {

using example_game::copy_example;
using example_game::count_matches;
using example_game::screen_mismatch;

// The meadow group packs its tiles with the smallest stream of the same format instead: the
// same pictures on screen from other bytes.
void change_the_meadows_options(const fs::path& game) {
    // The new line goes in directly before the first compress-tiles line, so it joins the same
    // TOML table as that setting and the rest of the manifest stays byte for byte as it was. If
    // the line is absent, the helper stops before it writes anything.
    std::string manifest = read_text(game / "gfx.toml");
    const size_t at = manifest.find("compress-tiles = true\n");
    ASSERT_NE(at, std::string::npos);
    manifest.insert(at, "codec = \"lz77-optimal\"\n");
    ASSERT_TRUE(write_text(game / "gfx.toml", manifest));
}

// Keeps the nanoseconds, because a rebuild can follow the first build within the same second.
struct timespec mtime_of(const fs::path& file) {
    // The word struct is needed here: POSIX also has a function called stat, and it hides the
    // type's name.
    struct stat info {};
    ::stat(file.c_str(), &info);
    return info.st_mtim;
}

// Both parts must agree. A file rewritten within the same second differs in tv_nsec alone.
bool same_time(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The runs share one directory and build on each other: full build, idle run, changed options,
// idle run again, clean. Reordering them changes what each count means.
TEST(ConsoleExampleManifest, MakeBuildsTheRomAndChangingOneGroupRebuildsOnlyIt) {
    ScratchDir scratch;
    const fs::path game = copy_example(fs::path(scratch.path));
    const std::vector<std::string> make{MAKE_PROGRAM, "-f", "manifest.mk", "TESSOIR=" TESSOIR_EXE, "BUILD=out"};
    // Part of the command line that make echoes for a conversion, so counting it in the output
    // counts conversions.
    const std::string conversion = "--manifest=gfx.toml -o out --depfile";
    const ProgramResult first = run_in(make, game);
    ASSERT_EQ(first.status, 0) << describe(first);
    EXPECT_EQ(count_matches(first.out, conversion), 1u) << first.out;
    EXPECT_EQ(screen_mismatch(game / "out/game.gba"), "");
    // Kept from before the options change, to compare with the ROM built after it.
    const std::vector<uint8_t> rom = read_bytes(game / "out/game.gba");

    const ProgramResult again = run_in(make, game);
    ASSERT_EQ(again.status, 0) << describe(again);
    EXPECT_EQ(count_matches(again.out, conversion), 0u) << again.out;
    // The spaces around -c keep the count to the compile flag standing as its own word.
    EXPECT_EQ(count_matches(again.out, " -c "), 0u) << again.out;

    // Taken after the idle run and before the manifest is edited, so a later difference can come
    // only from the rebuild.
    const struct timespec sprites_c = mtime_of(game / "out/sprites.c");
    const struct timespec sprites_h = mtime_of(game / "out/sprites.h");
    change_the_meadows_options(game);
    const ProgramResult changed = run_in(make, game);
    ASSERT_EQ(changed.status, 0) << describe(changed);
    EXPECT_EQ(count_matches(changed.out, conversion), 1u) << changed.out;
    EXPECT_EQ(count_matches(changed.out, "-c out/meadow.c"), 1u) << changed.out;
    EXPECT_EQ(count_matches(changed.out, "-c out/sprites.c"), 0u) << changed.out;
    // Equal times show that the converter left these files alone, not merely that it wrote the
    // same bytes again.
    EXPECT_TRUE(same_time(mtime_of(game / "out/sprites.c"), sprites_c));
    EXPECT_TRUE(same_time(mtime_of(game / "out/sprites.h"), sprites_h));
    // This check and the next belong together: different ROM bytes show that the new option
    // reached the data, and the matching screen shows that the new stream still unpacks to the
    // same pictures.
    EXPECT_NE(read_bytes(game / "out/game.gba"), rom);
    EXPECT_EQ(screen_mismatch(game / "out/game.gba"), "");

    // The sprites' files are now older than the edited manifest, since they kept their times. Make
    // must still find nothing to do, or it would convert again on every run.
    const ProgramResult settled = run_in(make, game);
    ASSERT_EQ(settled.status, 0) << describe(settled);
    EXPECT_EQ(count_matches(settled.out, conversion), 0u) << settled.out;
    // Names the same makefile and BUILD directory as the builds, so that clean removes the
    // directory they filled.
    const ProgramResult clean =
        run_in({MAKE_PROGRAM, "-f", "manifest.mk", "TESSOIR=" TESSOIR_EXE, "BUILD=out", "clean"}, game);
    ASSERT_EQ(clean.status, 0) << describe(clean);
    EXPECT_EQ(count_matches(clean.out, conversion), 0u) << clean.out;
    EXPECT_FALSE(fs::exists(game / "out"));
}

TEST(ConsoleExampleManifest, CMakeFunctionBuildsTheRomAndChangingOneGroupRebuildsOnlyIt) {
    ScratchDir scratch;
    const fs::path game = copy_example(fs::path(scratch.path));
    // Installed inside the scratch directory, so the test uses the package as a game would and
    // leaves the system's own directories alone.
    const fs::path prefix = fs::path(scratch.path) / "prefix";
    const ProgramResult install =
        run_in({CMAKE_PROGRAM, "--install", TESSOIR_BUILD_DIR, "--prefix", prefix.string()}, fs::path(scratch.path));
    ASSERT_EQ(install.status, 0) << describe(install);
    // The prefix path lets CMake find the package installed above, and GAME_GFX_MANIFEST selects
    // the manifest build. The relative directory build lies under game, where the command runs.
    const ProgramResult configure = run_in({CMAKE_PROGRAM, "-S", game.string(), "-B", "build",
                                            "-DCMAKE_PREFIX_PATH=" + prefix.string(), "-DGAME_GFX_MANIFEST=ON"},
                                           game);
    ASSERT_EQ(configure.status, 0) << describe(configure);
    const std::vector<std::string> build{CMAKE_PROGRAM, "--build", "build"};
    // Ends before the manifest's name, so the message counts whatever path follows it.
    const std::string conversion = "Converting the pictures of ";
    const ProgramResult first = run_in(build, game);
    ASSERT_EQ(first.status, 0) << describe(first);
    EXPECT_EQ(count_matches(first.out, conversion), 1u) << first.out;
    EXPECT_EQ(screen_mismatch(game / "build/game.gba"), "");
    const std::vector<uint8_t> rom = read_bytes(game / "build/game.gba");

    const ProgramResult again = run_in(build, game);
    ASSERT_EQ(again.status, 0) << describe(again);
    EXPECT_EQ(count_matches(again.out, conversion), 0u) << again.out;

    // Read before the options change, as the comparison after the rebuild needs the old time.
    const struct timespec sprites_c = mtime_of(game / "build/tessoir/sprites.c");
    change_the_meadows_options(game);
    const ProgramResult changed = run_in(build, game);
    ASSERT_EQ(changed.status, 0) << describe(changed);
    EXPECT_EQ(count_matches(changed.out, conversion), 1u) << changed.out;
    // Stops at .c, so the object file's suffix does not matter.
    EXPECT_EQ(count_matches(changed.out, "Building C object CMakeFiles/game.dir/tessoir/meadow.c"), 1u) << changed.out;
    EXPECT_EQ(count_matches(changed.out, "Building C object CMakeFiles/game.dir/tessoir/sprites.c"), 0u) << changed.out;
    EXPECT_TRUE(same_time(mtime_of(game / "build/tessoir/sprites.c"), sprites_c));
    EXPECT_NE(read_bytes(game / "build/game.gba"), rom);
    EXPECT_EQ(screen_mismatch(game / "build/game.gba"), "");

    // A picture added to a folder a pattern searches is converted and compiled in.
    fs::copy_file(game / "gfx/sprites.bmp", game / "gfx/hero.bmp");
    // No configure command is given between the copy and this build, so the build command itself
    // has to notice the new picture.
    const ProgramResult added = run_in(build, game);
    ASSERT_EQ(added.status, 0) << describe(added);
    EXPECT_EQ(count_matches(added.out, conversion), 1u) << added.out;
    EXPECT_EQ(count_matches(added.out, "Building C object CMakeFiles/game.dir/tessoir/hero.c"), 1u) << added.out;
}

}  // namespace
