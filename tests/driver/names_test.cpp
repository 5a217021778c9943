/*
 * Checks how output paths are built: make_base_name turns an input's path into a stem, the strip
 * functions cut one part each from a string in place, and output_path joins directory, name,
 * suffix and the ending of the chosen syntax.
 */
#include "driver/names.h"

#include <gtest/gtest.h>

#include <string>

using namespace tessoir;

namespace {

TEST(Names, BaseNames) {
    // The extension goes first, at the last dot of the whole path: "old.dir/tiles" becomes "old",
    // and "./ship" becomes empty.
    const std::pair<const char*, const char*> cases[] = {
        {"art/ship.bmp", "ship"},
        {"C:\\art\\logo.pcx", "logo"},
        {"ship", "ship"},
        {"my sprite-1(b).bmp", "my_sprite_1_b_"},
        {"archive.tar.bmp", "archive.tar"},
        {"old.dir/tiles", "old"},
        {"./ship", ""},
        {"1up.bmp", "1up"},
        {"#@ &*!\xA3()[]{}^+=-<>?~.bmp", "_____________________"},
        {"a,b;c:d'e$f%g\xA4.bmp", "a,b;c:d'e$f%g\xA4"},
        {"dir\nx/tab\there\r\x01\x1F\x7F.bmp", "tab_here____"},  // control characters, as the unsafe ones
        {"", ""},
    };
    for (const auto& [argument, expected] : cases) EXPECT_EQ(make_base_name(argument), expected) << argument;
}

TEST(Names, StripOperations) {
    std::string text = ".hidden";
    strip_extension(text);
    EXPECT_EQ(text, "");
    text = "dir/";
    strip_directory(text);
    EXPECT_EQ(text, "");
    text = "a\\b/c\\d";
    strip_directory(text);
    EXPECT_EQ(text, "d");
}

TEST(Names, OutputPaths) {
    Settings s;
    s.output_dir = "out/";
    // RAW adds no ending, C adds ".c", and both assembler syntaxes add ".s".
    const std::tuple<Syntax, const char*, const char*, const char*> cases[] = {
        {Syntax::RAW, "ship", ".raw", "out/ship.raw"},     {Syntax::C, "ship", ".map", "out/ship.map.c"},
        {Syntax::GAS, "ship", ".pal", "out/ship.pal.s"},   {Syntax::ARMASM, "master.pal", "", "out/master.pal.s"},
        {Syntax::C, "master.pal", "", "out/master.pal.c"},
    };
    for (const auto& [format, name, suffix, expected] : cases) {
        s.syntax = format;
        EXPECT_EQ(output_path(s, name, suffix), expected);
    }
    // An empty directory adds no slash.
    s.output_dir = "";
    s.syntax = Syntax::RAW;
    EXPECT_EQ(output_path(s, "", ".raw"), ".raw");
}

}  // namespace
