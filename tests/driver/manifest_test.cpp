// Reading a manifest: its keys are the options' long names and mean what the command line's
// options mean, levels override each other as later options do, paths are the manifest's, and
// every fault is named by file, line and key.
#include "driver/manifest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/message_log.h"
#include "common/scratch_dir.h"
#include "driver/report.h"
#include "driver/report_json.h"

using namespace tessoir;

namespace {

namespace fs = std::filesystem;

// Patterns without the file system: "*" in a pattern stands for the names listed here.
std::vector<std::string> fake_expand(const std::string& pattern, std::vector<std::string>& searched) {
    static const std::map<std::string, std::vector<std::string>> MATCHES = {
        {"art/*.bmp", {"art/a.bmp", "art/b.bmp", "art/c.bmp"}},
        {"gfx/art/*.bmp", {"gfx/art/a.bmp", "gfx/art/b.bmp"}},
        {"art/none*.png", {}},
    };
    const auto found = MATCHES.find(pattern);
    if (found == MATCHES.end()) return {pattern};
    searched.push_back(pattern.substr(0, pattern.rfind('/')));
    return found->second;
}

Settings parsed(std::vector<std::string> args) {
    std::vector<const char*> argv{"tessoir"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back("x.bmp");
    Settings settings;
    MessageLog log;
    EXPECT_NE(parse_options(static_cast<int>(argv.size()), argv.data(), settings, log.sink()), 0)
        << testing::PrintToString(args);
    return settings;
}

Manifest read(const std::string& text, const std::vector<std::string>& command_line = {},
              const std::string& path = "gfx.toml") {
    return read_manifest(path, text, parsed(command_line), fake_expand);
}

std::string errors_of(const Manifest& manifest) {
    std::string text;
    for (const Message& message : manifest.errors) text += message_text(message);
    return text;
}

// Every setting as the report lists it: two settings that read the same here convert alike.
std::string options_of(const Settings& settings) { return report_json(settings, RunReport{}, {}); }

// A group's options are its command line's: the same settings, key by key.
TEST(Manifest, KeysSetWhatTheCommandLineSets) {
    struct Case {
        std::string text;
        std::vector<std::vector<std::string>> command_lines;  // one per group
        std::vector<std::vector<std::string>> files;
    };
    const Case cases[] = {
        {"format = \"src\"\nheader = true\n[[group]]\nimages = [\"meadow.pcx\"]\nmake-map = true\ncompress-tiles = "
         "true\n"
         "[[group]]\nimages = \"sprites.bmp\"\ncolors = 16\ntile-size = 8\nno-merge = true\n",
         {{"-fsrc", "--header", "-m", "-zt"}, {"-fsrc", "--header", "-c16", "-t8", "-x"}},
         {{"meadow.pcx"}, {"sprites.bmp"}}},
        // Values the short options take as text: numbers as numbers or strings, colours in hex.
        {"[[group]]\nimages = [\"a.bmp\", \"b.bmp\"]\ncolors = \"32k\"\ntransparent = 0xFF00FF\nmetatile-size = 16\n"
         "vram-offset = -3\npack-time = 0.5\ncodec = \"lz77-vram\"\nsection = \".text\"\npalette-name = \"game.pal\"\n",
         {{"-c32k", "--transparent=FF00FF", "-T16", "-v-3", "--pack-time=0.5", "--codec=lz77-vram", "-s.text",
           "-pgame.pal"}},
         {{"a.bmp", "b.bmp"}}},
        // A value the option reads by its first characters, an optional value, switches set off.
        {"[[group]]\nimages = [\"a.bmp\"]\nformat = \"asmx\"\npack-banks = true\nmake-map = true\ncolors = 16\n"
         "blank-tiles-only = false\nno-flip-check = true\n",
         {{"-fasm", "--pack-banks", "-m", "-c16", "-F"}},
         {{"a.bmp"}}},
        {"[[group]]\nimages = [\"a.bmp\"]\npack-banks = 4\nmake-map = true\ncolors = 16\nbank = 2\n",
         {{"--pack-banks=4", "-m", "-c16", "-b2"}},
         {{"a.bmp"}}},
        // Later keys override earlier ones as later options do; a group's override the top's.
        {"make-map = true\nformat = \"src\"\n[[group]]\nimages = [\"a.bmp\"]\nunoptimized-map = true\nformat = "
         "\"asm\"\n",
         {{"-m", "-M", "-fasm"}},
         {{"a.bmp"}}},
        {"aplib = true\n[[group]]\nimages = [\"a.bmp\"]\naplib-safe = true\n[[group]]\nimages = [\"b.bmp\"]\n"
         "aplib = false\n",
         {{"-ap", "-aps"}, {}},
         {{"a.bmp"}, {"b.bmp"}}},
        // Patterns expand in sorted order; a picture named twice is converted once.
        {"[[group]]\nimages = [\"art/*.bmp\", \"art/b.bmp\", \"z.bmp\"]\n",
         {{}},
         {{"art/a.bmp", "art/b.bmp", "art/c.bmp", "z.bmp"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Manifest manifest = read(c.text);
        ASSERT_EQ(errors_of(manifest), "");
        ASSERT_EQ(manifest.groups.size(), c.command_lines.size());
        for (size_t g = 0; g < c.command_lines.size(); ++g) {
            EXPECT_EQ(options_of(manifest.groups[g].settings), options_of(parsed(c.command_lines[g]))) << "group " << g;
            EXPECT_EQ(manifest.groups[g].files, c.files[g]);
            EXPECT_TRUE(manifest.groups[g].pictures.empty());
        }
    }
}

// The options' own messages come as the command line's do, from the same code.
TEST(Manifest, ValuesAreWarnedAboutAsOnTheCommandLine) {
    const Manifest manifest = read("color-offset = 300\n[[group]]\nimages = [\"a.bmp\"]\ncolors = \"32k\"\n");
    ASSERT_EQ(errors_of(manifest), "");
    std::string warnings;
    for (const Message& message : manifest.warnings) warnings += message_text(message);
    EXPECT_EQ(warnings,
              "\n***WARNING: color offset must be 0-255, using default (0)!\n"
              "***WARNING: TrueColor mode activated, ignoring all palette options!\n\n");
    EXPECT_EQ(manifest.groups[0].settings.color_offset, 0u);
}

// The pictures and output-dir are the manifest's: under its folder, and output-dir under the
// command line's -o when there is one.
TEST(Manifest, PathsAreTheManifestsFolderOrUnderTheCommandLinesOutputFolder) {
    struct Case {
        std::string path;
        std::vector<std::string> command_line;
        std::string group;
        std::string output_dir;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"gfx.toml", {}, "images = [\"a.bmp\"]", "", {"a.bmp"}},
        {"gfx/gfx.toml",
         {},
         "images = [\"a.bmp\", \"art/*.bmp\"]",
         "gfx/",
         {"gfx/a.bmp", "gfx/art/a.bmp", "gfx/art/b.bmp"}},
        {"gfx/gfx.toml", {"-o", "build"}, "images = [\"/abs/a.bmp\"]", "build/", {"/abs/a.bmp"}},
        {"gfx/gfx.toml", {}, "images = [\"a.bmp\"]\noutput-dir = \"out\"", "gfx/out/", {"gfx/a.bmp"}},
        {"gfx/gfx.toml", {"-obuild/"}, "images = [\"a.bmp\"]\noutput-dir = \"bg\"", "build/bg/", {"gfx/a.bmp"}},
        {"gfx.toml", {"-o", "build"}, "images = [\"a.bmp\"]\noutput-dir = \"/tmp/out\"", "/tmp/out/", {"a.bmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.group);
        const Manifest manifest = read("[[group]]\n" + c.group + "\n", c.command_line, c.path);
        ASSERT_EQ(errors_of(manifest), "");
        EXPECT_EQ(manifest.groups[0].settings.output_dir, c.output_dir);
        EXPECT_EQ(manifest.groups[0].files, c.files);
    }
    EXPECT_EQ(read("[[group]]\nimages = [\"art/*.bmp\"]\n").searched, std::vector<std::string>{"art"});
    // The files a group reads lie beside its pictures; the command line's are as it names them.
    const Manifest reads = read("[[group]]\nmake-map = true\ntiles-from = \"set.raw,append\"\n"
                                "palette-from = \"/abs/m.gpl\"\nimages = [\"a.bmp\"]\n",
                                {}, "gfx/gfx.toml");
    ASSERT_EQ(errors_of(reads), "");
    EXPECT_EQ(reads.groups[0].settings.tiles_from, "gfx/set.raw");
    EXPECT_TRUE(reads.groups[0].settings.tiles_from_append);
    EXPECT_EQ(reads.groups[0].settings.palette_from, "/abs/m.gpl");
    const Manifest given = read("[[group]]\nimages = [\"a.bmp\"]\n", {"--palette-from=m.gpl"}, "gfx/gfx.toml");
    ASSERT_EQ(errors_of(given), "");
    EXPECT_EQ(given.groups[0].settings.palette_from, "m.gpl");
}

// A picture's own options add to the group's or override them, for its files alone; false takes
// back an option a wider level gave; a picture named again takes the later entry's options.
TEST(Manifest, APicturesOwnOptionsAddToTheGroupsOrOverrideThem) {
    const Manifest manifest = read(
        "format = \"src\"\n[[group]]\nmake-map = true\ncompress-tiles = true\nimages = [\n"
        "  \"art/*.bmp\",\n"
        "  { file = \"art/b.bmp\", make-map = false, header = true },\n"
        "  { file = \"art/c.bmp\", compress-tiles = false, tile-size = 16, format = \"asm\" },\n"
        "  { file = \"d.bmp\", rotscale = true },\n"
        "]\n");
    ASSERT_EQ(errors_of(manifest), "");
    const ManifestGroup& group = manifest.groups[0];
    EXPECT_EQ(group.files, (std::vector<std::string>{"art/a.bmp", "art/b.bmp", "art/c.bmp", "d.bmp"}));
    EXPECT_EQ(options_of(group.settings), options_of(parsed({"-fsrc", "-m", "-zt"})));
    ASSERT_EQ(group.pictures.size(), 4u);
    EXPECT_EQ(options_of(group.pictures[0]), options_of(parsed({"-fsrc", "-m", "-zt"})));
    EXPECT_EQ(options_of(group.pictures[1]), options_of(parsed({"-fsrc", "-zt", "--header"})));
    EXPECT_EQ(options_of(group.pictures[2]), options_of(parsed({"-fsrc", "-m", "-t16", "-fasm"})));
    EXPECT_EQ(options_of(group.pictures[3]), options_of(parsed({"-fsrc", "-m", "-zt", "-rs"})));
}

TEST(Manifest, FaultsAreNamedByFileLineAndKey) {
    const std::pair<std::string, std::string> cases[] = {
        {"codecs = \"lz77\"\n[[group]]\nimages = [\"a.bmp\"]\n",
         "gfx.toml:1: unknown option 'codecs'; did you mean 'codec'?\n"},
        {"[[group]]\nimage = [\"a.bmp\"]\n",
         "gfx.toml:1: the group names no pictures: images = [\"...\"]\ngfx.toml:2: unknown option 'image'; did you "
         "mean 'images'?\n"},
        {"[[groups]]\nimages = [\"a.bmp\"]\n",
         "gfx.toml: no group of pictures: [[group]] with images = [\"...\"]\ngfx.toml:1: unknown option 'groups'; "
         "did you mean 'group'?\n"},
        {"[[group]]\nimages = [{ flie = \"a.bmp\" }]\n",
         "gfx.toml:2: unknown option 'flie'; did you mean 'file'?\ngfx.toml:2: a picture with options of its own "
         "names its file: { file = \"...\", ... }\n"},
        {"[[group]]\nimages = [\"a.bmp\"]\njobs = 4\n",
         "gfx.toml:3: 'jobs' is for the command line (--jobs), not a manifest: it says how the command runs, not "
         "what it converts\n"},
        // --map and --palette name what --unpack reads; -m and -p have other keys.
        {"[[group]]\nimages = [\"a.bmp\"]\nmap = true\n",
         "gfx.toml:3: 'map' is for the command line (--map), not a manifest: it names what --unpack reads, which "
         "converts nothing; a map is make-map = true (-m)\n"},
        {"[[group]]\nimages = [\"a.bmp\"]\npalette = \"bg.pal\"\n",
         "gfx.toml:3: 'palette' is for the command line (--palette), not a manifest: it names what --unpack reads, "
         "which converts nothing; the master palette's name is palette-name (-p)\n"},
        {"[[group]]\nimages = [\"a.bmp\", { file = \"b.bmp\", frame = \"16x16\" }]\n",
         "gfx.toml:2: 'frame' cannot be given for one picture: the pictures of a group are read into one palette "
         "together; give it to the group\n"},
        {"[[group]]\nimages = [\"a.bmp\"]\nusage = true\n",
         "gfx.toml:3: 'usage' is for the command line (-h), not a manifest: it says how the command runs, not what "
         "it converts\n"},
        {"[[group]]\nimages = [\"a.bmp\", { file = \"b.bmp\", colors = 16 }]\n",
         "gfx.toml:2: 'colors' cannot be given for one picture: the pictures of a group are read into one palette "
         "together; give it to the group\n"},
        {"[[group]]\nimages = [\"a.bmp\"]\nmake-map = \"yes\"\n",
         "gfx.toml:3: 'make-map' takes true or false, not a string\n"},
        {"[[group]]\nimages = [\"a.bmp\"]\npalette-name = 5\n",
         "gfx.toml:3: 'palette-name' takes a string (a file name), not a whole number\n"},
        {"[[group]]\nimages = [\"a.bmp\"]\ntile-size = true\n",
         "gfx.toml:3: 'tile-size' takes one of 1, 8, 16, 32, 64, not true or false\n"},
        {"[[group]]\nimages = [\"a.bmp\"]\n\ncolors = 24\n", "gfx.toml:4: invalid colors = 24: needs 16, 256 or 32k\n"},
        {"[[group]]\nimages = [\"a.bmp\"]\ncodec = \"zip\"\n",
         "gfx.toml:3: invalid codec = \"zip\": the codecs are lz77, lz77-optimal, lz77-vram, rle, huffman, smallest, "
         "aplib, aplib-safe\n"},
        {"[[group]]\nimages = [\"a.bmp\"]\nsingle-file = true\n",
         "gfx.toml:1: --single-file needs source output, -f src, asm or arm: a raw file holds one array\n"},
        {"[[group]]\nimages = [\"art/none*.png\"]\n", "gfx.toml:2: 'art/none*.png' matches no file\n"},
        {"[[group]]\nimages = []\n", "gfx.toml:2: the group's images are an empty list\n"},
        {"[[group]]\nimages = [3]\n",
         "gfx.toml:2: an image is a file name or pattern, or a table { file = \"...\", ... }, not a whole number\n"},
        {"group = 1\n", "gfx.toml:1: group is a list of tables: [[group]]\n"},
        {"[[group]]\nimages = [\"a.bmp\"\n",
         "gfx.toml:2: not TOML (column 19): Error while parsing array: encountered end-of-file\n"},
        // In a group whose banks are made for all its pictures, so are their tiles and maps.
        {"[[group]]\ncolors = 16\nmake-map = true\npack-banks = true\nimages = [\"a.bmp\", { file = \"b.bmp\", "
         "tile-size = "
         "16 }]\n",
         "gfx.toml:5: 'tile-size' cannot be given for one picture of a group with pack-banks: its tiles and maps are "
         "made for all its pictures together; give it to the group\n"},
        {"[[group]]\ncolors = 16\nmake-map = true\nquantize = true\nimages = [\"a.bmp\", { file = \"b.bmp\", "
         "no-flip-check = true }]\n",
         "gfx.toml:5: 'no-flip-check' cannot be given for one picture of a group with quantize: its tiles and maps "
         "are made for all its pictures together; give it to the group\n"},
        // A tile set and a palette file are the group's, and so are the tiles mapped against them.
        {"[[group]]\nmake-map = true\nimages = [\"a.bmp\", { file = \"b.bmp\", shared-tiles = \"set\" }]\n",
         "gfx.toml:3: 'shared-tiles' cannot be given for one picture: the pictures of a group are read into one "
         "palette together; give it to the group\n"},
        {"[[group]]\nimages = [\"a.bmp\", { file = \"b.bmp\", palette-format = \"gpl\" }]\n",
         "gfx.toml:2: 'palette-format' cannot be given for one picture: the pictures of a group are read into one "
         "palette together; give it to the group\n"},
        {"[[group]]\nmake-map = true\nshared-tiles = \"set\"\nimages = [\"a.bmp\", { file = \"b.bmp\", "
         "tile-size = 16 }]\n",
         "gfx.toml:4: 'tile-size' cannot be given for one picture of a group with shared-tiles: its tiles and maps "
         "are made for all its pictures together; give it to the group\n"},
        {"[[group]]\nmake-map = true\ntiles-from = \"set.raw\"\nimages = [\"a.bmp\", { file = \"b.bmp\", "
         "no-flip-check = true }]\n",
         "gfx.toml:4: 'no-flip-check' cannot be given for one picture of a group with tiles-from: its tiles and maps "
         "are made for all its pictures together; give it to the group\n"},
        // A fault of the top level is said once, whatever the number of groups.
        {"colors = 24\n[[group]]\nimages = [\"a.bmp\"]\n[[group]]\nimages = [\"b.bmp\"]\n",
         "gfx.toml:1: invalid colors = 24: needs 16, 256 or 32k\n"},
    };
    for (const auto& [text, errors] : cases) {
        SCOPED_TRACE(text);
        const Manifest manifest = read(text);
        EXPECT_EQ(errors_of(manifest), errors);
        EXPECT_TRUE(manifest.groups.empty());
    }
}

// Wildcards match the names of regular files in sorted order, "*" and "?" neither a "/" nor a
// leading "."; a wildcard in a folder's name walks the folders that match it.
TEST(Manifest, PatternsExpandInSortedOrder) {
    ScratchDir dir;
    for (const char* name : {"art/b.bmp", "art/a.bmp", "art/B.bmp", "art/.hidden.bmp", "art/a.pcx", "art/x/y.bmp",
                             "lvl1/map.png", "lvl2/map.png", "lvl10/map.png", "lvl3/other.png"}) {
        fs::create_directories(fs::path(dir.file(name)).parent_path());
        ASSERT_TRUE(write_text(dir.file(name), "x"));
    }
    fs::create_directories(dir.file("art/c.bmp"));  // a folder with a picture's name
    const std::string root = dir.path + "/";
    std::vector<std::string> searched;
    auto expanded = [&](const std::string& pattern) {
        std::vector<std::string> files = expand_pattern(root + pattern, searched);
        for (std::string& file : files) file.erase(0, root.size());
        return files;
    };
    EXPECT_EQ(expanded("art/*.bmp"), (std::vector<std::string>{"art/B.bmp", "art/a.bmp", "art/b.bmp"}));
    EXPECT_EQ(searched, std::vector<std::string>{root + "art"});
    EXPECT_EQ(expanded("art/?.*"), (std::vector<std::string>{"art/B.bmp", "art/a.bmp", "art/a.pcx", "art/b.bmp"}));
    EXPECT_EQ(expanded("art/[ab].bmp"), (std::vector<std::string>{"art/a.bmp", "art/b.bmp"}));
    EXPECT_EQ(expanded("art/.*.bmp"), std::vector<std::string>{"art/.hidden.bmp"});
    searched.clear();
    EXPECT_EQ(expanded("lvl*/map.png"), (std::vector<std::string>{"lvl1/map.png", "lvl10/map.png", "lvl2/map.png"}));
    EXPECT_EQ(searched, std::vector<std::string>{dir.path});
    EXPECT_EQ(expanded("none/*.bmp"), std::vector<std::string>{});
    // A name without wildcards is itself, there or not: the run says what is missing.
    std::vector<std::string> unused;
    EXPECT_EQ(expand_pattern("missing.bmp", unused), std::vector<std::string>{"missing.bmp"});
    EXPECT_TRUE(unused.empty());
}

}  // namespace
