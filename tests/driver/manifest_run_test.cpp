// A manifest run as a game's build sees it: the files, messages and exit status of its groups'
// command lines run one after the other (with one banner), for any --jobs; one listing and one
// dependency file for the whole manifest; faults that stop it before anything is written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/corpus.h"
#include "common/files.h"
#include "common/run_program.h"
#include "common/scratch_dir.h"
#include "readme_block.h"

namespace {

namespace fs = std::filesystem;

const std::string BANNER =
    "\n=======================\nTessoir Converter v0.13\n-----------------------\n"
    "paletted images to GBA data\n=======================\n\n";
const std::string QUIET_BANNER = "Tessoir Converter v0.13 paletted images to GBA data\n";

// A game's folder: its pictures under gfx/, in groups that the manifest below converts.
void lay_out_game(const ScratchDir& dir) {
    copy_as(corpus_path("scene_tiles256_bmp4_im.bmp"), dir.file("gfx/bg/castle.bmp"));
    copy_as(corpus_path("scene_pic240_pcx_npbm.pcx"), dir.file("gfx/bg/field.pcx"));
    copy_as(corpus_path("scene_sprites64_bmp8_pil.bmp"), dir.file("gfx/sprites/hero.bmp"));
    copy_as(corpus_path("scene_sprites64_tga_pil.tga"), dir.file("gfx/sprites/orc.tga"));
    copy_as(corpus_path("scene_tiles256_pcx_pil.pcx"), dir.file("gfx/title.pcx"));
    fs::create_directories(dir.file("out/title"));
}

// Three groups: backgrounds on one palette, sprites each on its own in one source file, a
// title screen in assembler with its pictures.
const std::string GAME_MANIFEST = R"(# The game's pictures.
format = "src"
header = true

[[group]]   # backgrounds: one palette for all
images = ["gfx/bg/*"]
make-map = true
compress-tiles = true
palette-name = "bg.pal"

[[group]]   # sprites, each on its palette
images = ["gfx/sprites/*"]
no-merge = true
colors = 16
tile-size = 8
single-file = true

[[group]]
images = "gfx/title.pcx"
format = "asm"
metatile-map = true
preview = true
output-dir = "title"
)";

// The same, one command line per group.
std::vector<std::vector<std::string>> game_command_lines(const std::vector<std::string>& common) {
    std::vector<std::vector<std::string>> lines = {
        {"-fsrc", "--header", "-m", "-zt", "-p", "bg.pal", "-o", "out", "gfx/bg/castle.bmp", "gfx/bg/field.pcx"},
        {"-fsrc", "--header", "-x", "-c16", "-t8", "--single-file", "-o", "out", "gfx/sprites/hero.bmp",
         "gfx/sprites/orc.tga"},
        {"-fsrc", "--header", "-fasm", "-mm", "--preview", "-o", "out/title", "gfx/title.pcx"},
    };
    for (auto& line : lines) line.insert(line.begin(), common.begin(), common.end());
    return lines;
}

struct Outcome {
    int status = 0;
    std::string out;
    std::string err;
    std::map<std::string, std::vector<uint8_t>> files;  // what out/ holds
};

std::map<std::string, std::vector<uint8_t>> files_under(const std::string& folder) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = read_bytes(entry.path());
    return files;
}

Outcome by_manifest(const std::string& manifest, const std::vector<std::string>& options,
                    void (*lay_out)(const ScratchDir&) = lay_out_game) {
    ScratchDir dir;
    lay_out(dir);
    write_text(dir.file("gfx.toml"), manifest);
    std::vector<std::string> args = options;
    args.push_back("--manifest=gfx.toml");
    args.push_back("-o");
    args.push_back("out");
    const ProgramResult r = run_tessoir(args, dir.path);
    return {r.status, r.out, r.err, files_under(dir.file("out"))};
}

// The command lines one after another; every banner after the first left out, as the manifest
// run shows one.
Outcome by_command_lines(const std::vector<std::vector<std::string>>& lines, bool quiet,
                         void (*lay_out)(const ScratchDir&) = lay_out_game) {
    ScratchDir dir;
    lay_out(dir);
    Outcome outcome;
    for (size_t i = 0; i < lines.size(); ++i) {
        const ProgramResult r = run_tessoir(lines[i], dir.path);
        const std::string& banner = quiet ? QUIET_BANNER : BANNER;
        std::string out = r.out;
        if (i > 0 && out.starts_with(banner)) out.erase(0, banner.size());
        outcome.out += out;
        outcome.err += r.err;
        outcome.status = std::max(outcome.status, r.status);
    }
    outcome.files = files_under(dir.file("out"));
    return outcome;
}

void expect_same(const Outcome& manifest, const Outcome& lines) {
    EXPECT_EQ(manifest.status, lines.status);
    EXPECT_EQ(manifest.out, lines.out);
    EXPECT_EQ(manifest.err, lines.err);
    ASSERT_EQ(manifest.files.size(), lines.files.size());
    for (const auto& [name, bytes] : lines.files) {
        ASSERT_TRUE(manifest.files.contains(name)) << name;
        EXPECT_EQ(manifest.files.at(name), bytes) << name;
    }
}

TEST(ManifestRun, IsItsGroupsCommandLinesOneAfterAnotherForAnyJobs) {
    for (const std::vector<std::string>& common : {std::vector<std::string>{}, {"-q"}}) {
        const Outcome lines = by_command_lines(game_command_lines(common), !common.empty());
        ASSERT_EQ(lines.status, 0) << lines.err;
        ASSERT_EQ(lines.files.size(), 20u);
        for (const char* jobs : {"--jobs=1", "--jobs=2", "--jobs=16"}) {
            SCOPED_TRACE(std::string(jobs) + (common.empty() ? "" : " -q"));
            std::vector<std::string> options = common;
            options.push_back(jobs);
            expect_same(by_manifest(GAME_MANIFEST, options), lines);
        }
    }
}

// A picture's own options act on its own files: each picture's files are those the group's
// command line writes for it with its options, and the shared master palette is the group's.
TEST(ManifestRun, APicturesOwnOptionsWriteItsFilesAsItsOptionsOnTheGroupsCommandLine) {
    const std::string manifest =
        "[[group]]\nheader = true\nimages = [\"gfx/bg/*\", { file = \"gfx/bg/field.pcx\", make-map = true, format = "
        "\"asm\", compress-tiles = true, codec = \"rle\", tile-suffix = \".chr\" }]\n";
    const Outcome run = by_manifest(manifest, {"-q"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> pictures = {"gfx/bg/castle.bmp", "gfx/bg/field.pcx"};
    auto line = [&](std::vector<std::string> options) {
        options.insert(options.begin(), {"-q", "--header", "-o", "out"});
        options.insert(options.end(), pictures.begin(), pictures.end());
        return by_command_lines({options}, true);
    };
    const Outcome plain = line({});
    const Outcome own = line({"-m", "-fasm", "-zt", "--codec=rle", "-St.chr"});
    std::map<std::string, std::vector<uint8_t>> expected;
    for (const auto& [name, bytes] : plain.files)
        if (name.starts_with("castle") || name.starts_with("master")) expected[name] = bytes;
    for (const auto& [name, bytes] : own.files)
        if (name.starts_with("field")) expected[name] = bytes;
    EXPECT_EQ(run.files, expected);
    EXPECT_TRUE(expected.contains("field.chr.s") && expected.contains("field.map.s") &&
                expected.contains("castle.raw"));
}

// A group whose picture cannot be read fails as its command line would, and the others are
// converted; the exit status is the worst.
TEST(ManifestRun, AFailingGroupFailsAloneAndTheRunEndsWithStatus1) {
    const std::string manifest = GAME_MANIFEST + "\n[[group]]\nimages = [\"gfx/missing.bmp\"]\n";
    std::vector<std::vector<std::string>> lines = game_command_lines({});
    lines.insert(lines.begin() + 1, std::vector<std::string>{"-fsrc", "--header", "-o", "out", "gfx/missing.bmp"});
    std::rotate(lines.begin() + 1, lines.begin() + 2, lines.end());
    const Outcome expected = by_command_lines(lines, false);
    ASSERT_EQ(expected.status, 1);
    ASSERT_NE(expected.out.find("Reading: gfx/missing.bmp"), std::string::npos) << expected.out;
    for (const char* jobs : {"--jobs=1", "--jobs=4"}) expect_same(by_manifest(manifest, {jobs}), expected);
}

// --list-outputs names every file of every group, which is what the run writes; the dependency
// file names them, then the manifest, the pictures and the folders the patterns searched.
TEST(ManifestRun, ListingAndDependencyFileCoverTheWholeManifest) {
    ScratchDir dir;
    lay_out_game(dir);
    write_text(dir.file("gfx.toml"), GAME_MANIFEST);
    const ProgramResult listed = run_tessoir({"--list-outputs", "--manifest=gfx.toml", "-o", "out"}, dir.path);
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.err, "");
    const ProgramResult r = run_tessoir({"-q", "--manifest=gfx.toml", "-oout", "--depfile=out/gfx.d"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string written;
    std::vector<std::string> targets;
    for (const auto& [name, bytes] : files_under(dir.file("out")))
        if (name != "gfx.d") targets.push_back("out/" + name);
    std::vector<std::string> listed_paths;
    for (size_t at = 0; at < listed.out.size();) {
        const size_t end = listed.out.find('\n', at);
        listed_paths.push_back(listed.out.substr(at, end - at));
        at = end + 1;
    }
    EXPECT_EQ(listed_paths.size(), 20u);
    std::vector<std::string> sorted = listed_paths;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, targets);
    // The rule: itself and the files in the order written, then what they are made from.
    std::string rule = "out/gfx.d";
    for (const std::string& path : listed_paths) rule += " \\\n " + path;
    rule +=
        ": \\\n gfx.toml \\\n gfx/bg/castle.bmp \\\n gfx/bg/field.pcx \\\n gfx/sprites/hero.bmp \\\n "
        "gfx/sprites/orc.tga \\\n gfx/title.pcx \\\n gfx/bg \\\n gfx/sprites\n";
    const std::string depfile = read_text(dir.file("out/gfx.d"));
    EXPECT_EQ(depfile.substr(0, rule.size()), rule);
    EXPECT_NE(depfile.find("\ngfx.toml:\n"), std::string::npos);
    EXPECT_NE(depfile.find("\ngfx/sprites:\n"), std::string::npos);
    // --list-inputs names what the rule is made from.
    const ProgramResult inputs = run_tessoir({"--list-inputs", "--manifest=gfx.toml", "-o", "out"}, dir.path);
    EXPECT_EQ(inputs.out,
              "gfx.toml\ngfx/bg/castle.bmp\ngfx/bg/field.pcx\ngfx/sprites/hero.bmp\ngfx/sprites/orc.tga\n"
              "gfx/title.pcx\ngfx/bg\ngfx/sprites\n");

    // A failed run leaves the dependency file as it was, so that the build tries again.
    write_text(dir.file("out/gfx.d"), "old\n");
    fs::remove(dir.file("gfx/title.pcx"));
    const ProgramResult failed = run_tessoir({"-q", "--manifest=gfx.toml", "-oout", "--depfile=out/gfx.d"}, dir.path);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(read_text(dir.file("out/gfx.d")), "old\n");
}

struct stat stat_of(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info;
}

bool same_time(const struct stat& a, const struct stat& b) {
    return a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Changing one group's options in the manifest changes that group's files alone: the others
// keep their contents and their modification times, so a build recompiles nothing of theirs.
TEST(ManifestRun, ChangingOneGroupsOptionsRewritesThatGroupsFilesAlone) {
    ScratchDir dir;
    lay_out_game(dir);
    write_text(dir.file("gfx.toml"), GAME_MANIFEST);
    const std::vector<std::string> args = {"-q", "--manifest=gfx.toml", "-oout"};
    ASSERT_EQ(run_tessoir(args, dir.path).status, 0);
    std::map<std::string, struct stat> before;
    for (const auto& [name, bytes] : files_under(dir.file("out"))) before[name] = stat_of(dir.file("out/" + name));
    const auto contents = files_under(dir.file("out"));
    std::string changed = GAME_MANIFEST;
    changed.replace(changed.find("compress-tiles = true"), 21, "codec = \"lz77-optimal\"\ncompress-tiles = true");
    write_text(dir.file("gfx.toml"), changed);
    ASSERT_EQ(run_tessoir(args, dir.path).status, 0);
    const auto after = files_under(dir.file("out"));
    std::vector<std::string> rewritten;
    for (const auto& [name, bytes] : after) {
        if (!same_time(stat_of(dir.file("out/" + name)), before.at(name))) rewritten.push_back(name);
        if (bytes != contents.at(name)) {
            EXPECT_NE(std::find(rewritten.begin(), rewritten.end(), name), rewritten.end()) << name;
        }
    }
    // The backgrounds' packed tiles and the headers that give their sizes.
    EXPECT_EQ(rewritten, (std::vector<std::string>{"castle.h", "castle.raw.c", "field.h", "field.raw.c"}));
}

// Faults of the whole: files named twice across groups, outputs over inputs, files on the command
// line, --report; all before anything is written.
TEST(ManifestRun, ConflictsBetweenGroupsStopItBeforeAnythingIsWritten) {
    struct Case {
        std::string manifest;
        std::vector<std::string> options;
        std::string err;
        bool usage = false;
    };
    const Case cases[] = {
        {"[[group]]\nimages = [\"gfx/bg/*\"]\n[[group]]\nimages = [\"gfx/title.pcx\"]\n",
         {},
         "\n***ERROR: the master palette of the group at gfx.toml:1 and the master palette of the group at "
         "gfx.toml:3 would both be written to out/master.pal; give them different names or output folders (palette "
         "or output-dir)\n"},
        {"[[group]]\nimages = [\"gfx/title.pcx\"]\nx = 1\n", {}, "gfx.toml:3: unknown option 'x'\n"},
        {"[[group]]\nimages = [\"gfx/title.pcx\"]\noutput-dir = \"../gfx\"\ntile-suffix = \".pcx\"\n",
         {},
         "\n***ERROR: the output out/../gfx/title.pcx of gfx/title.pcx would overwrite the input file gfx/title.pcx\n"},
        {"[[group]]\nimages = [\"gfx/title.pcx\"]\n",
         {"--depfile=gfx.toml"},
         "\n***ERROR: the output gfx.toml of the dependency file would overwrite the input file gfx.toml\n"},
        {"[[group]]\nimages = [\"gfx/title.pcx\"]\n",
         {"gfx/title.pcx"},
         "--manifest names the pictures to convert: gfx/title.pcx cannot be added on the command line; name it in the "
         "manifest\n\n",
         true},
        {"[[group]]\nimages = [\"gfx/title.pcx\"]\n",
         {"--report=r.json"},
         "--report describes one run, and a manifest makes one per group: leave out --report\n\n",
         true},
        {"[[group]]\nimages = [\"gfx/title.pcx\"]\n",
         {"--tiles=gfx/title.pcx"},
         "--manifest converts the pictures it names, and --tiles converts none: leave out one of them\n\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manifest);
        ScratchDir dir;
        lay_out_game(dir);
        write_text(dir.file("gfx.toml"), c.manifest);
        std::vector<std::string> args = {"-q", "--manifest=gfx.toml", "-o", "out"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramResult r = run_tessoir(args, dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, QUIET_BANNER);
        if (c.usage) {
            EXPECT_TRUE(r.err.starts_with(c.err + "Usage: ")) << r.err;
        } else {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_EQ(files_under(dir.file("out")).size(), 0u);
    }
    ScratchDir dir;
    const ProgramResult missing = run_tessoir({"-q", "--manifest=gfx.toml"}, dir.path);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "gfx.toml: cannot be read: No such file or directory\n");
}

// The README's Make rule for a manifest, with a "compiler" that copies each source into its
// object: one run converts the manifest; a change of one group's options converts again and
// compiles that group's sources alone; a picture added to a folder a pattern searches is
// converted and compiled in. The example game's manifest.mk holds the same rule.
std::string readme_manifest_rule() {
    return readme_block(read_text(TESSOIR_README), "## A manifest for a game's graphics", "GFX := ");
}

std::string replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& changes) {
    for (const auto& [from, to] : changes)
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    return text;
}

TEST(ManifestRun, TheReadmesMakeRuleConvertsAgainWhatChanged) {
    if (std::string(MAKE_PROGRAM).empty()) GTEST_SKIP() << "make is not installed";
    const std::string rule = readme_manifest_rule();
    ASSERT_NE(rule.find("--manifest=gfx.toml"), std::string::npos) << rule;
    // The example's Makefile says the same with its variables.
    const std::string example = read_text(TESSOIR_EXAMPLES "/game/manifest.mk");
    const std::string as_in_example = replaced(rule, {{"tessoir ", "$(TESSOIR) "}, {"build", "$(BUILD)"}});
    for (size_t at = 0; at < as_in_example.size();) {
        const size_t end = as_in_example.find('\n', at);
        const std::string line = as_in_example.substr(at, end - at);
        EXPECT_NE(example.find(line + "\n"), std::string::npos) << line;
        at = end + 1;
    }

    ScratchDir dir;
    lay_out_game(dir);
    fs::remove_all(dir.file("out"));
    // All of it in one folder, which the rule makes.
    const std::string manifest = replaced(GAME_MANIFEST, {{"output-dir = \"title\"\n", ""}});
    ASSERT_TRUE(write_text(dir.file("gfx.toml"), manifest));
    const std::string makefile = "all:\n" + replaced(rule, {{"tessoir ", TESSOIR_EXE " "}}) +
                                 "all: $(patsubst %.c,%.o,$(filter %.c,$(GFX)))\n"
                                 "%.o: %.c\n\t@echo compiling $<\n\t@cp $< $@\n";
    ASSERT_TRUE(write_text(dir.file("Makefile"), makefile));
    struct Made {
        size_t converted = 0;
        std::string compiled;
    };
    const auto make = [&] {
        const ProgramResult r = run_program(MAKE_PROGRAM, {"make", "-s"}, dir.path);
        EXPECT_EQ(r.status, 0) << r.out << r.err << makefile;
        Made made;
        // -s keeps Make from echoing the run; its -q banner shows it.
        for (size_t at = r.out.find(QUIET_BANNER); at != std::string::npos; at = r.out.find(QUIET_BANNER, at + 1))
            ++made.converted;
        for (size_t at = r.out.find("compiling "); at != std::string::npos; at = r.out.find("compiling ", at + 1))
            made.compiled += r.out.substr(at + 10, r.out.find('\n', at) - at - 9);
        return made;
    };
    const auto later = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
    Made made = make();
    EXPECT_EQ(made.converted, 1u);
    EXPECT_EQ(made.compiled,
              "build/castle.raw.c\nbuild/castle.map.c\nbuild/field.raw.c\nbuild/field.map.c\n"
              "build/bg.pal.c\nbuild/hero.c\nbuild/orc.c\n");
    made = make();
    EXPECT_EQ(made.converted, 0u);
    EXPECT_EQ(made.compiled, "");

    later();
    std::string changed = manifest;
    changed.replace(changed.find("compress-tiles = true"), 21, "codec = \"lz77-optimal\"\ncompress-tiles = true");
    ASSERT_TRUE(write_text(dir.file("gfx.toml"), changed));
    made = make();
    EXPECT_EQ(made.converted, 1u);
    EXPECT_EQ(made.compiled, "build/castle.raw.c\nbuild/field.raw.c\n");
    made = make();
    EXPECT_EQ(made.converted, 0u);
    EXPECT_EQ(made.compiled, "");

    later();
    copy_as(corpus_path("scene_sprites64_bmp8_pil.bmp"), dir.file("gfx/sprites/elf.bmp"));
    made = make();
    EXPECT_EQ(made.converted, 1u);
    EXPECT_EQ(made.compiled, "build/elf.c\n");
    made = make();
    EXPECT_EQ(made.converted, 0u);
    EXPECT_EQ(made.compiled, "");
}

}  // namespace
