// The program's own --preview pictures: the screen picture of a lossless conversion is the
// source picture in 15-bit colour, the tile sheet holds the picture's tiles, the palette
// picture the palette file's colours, and asking for pictures changes no other file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "common/bmp_writer.h"
#include "common/corpus.h"
#include "common/files.h"
#include "common/png_reader.h"
#include "common/run_program.h"
#include "common/scratch_dir.h"
#include "preview/render.h"
#include "tests/preview/source_picture.h"

using namespace tessoir;

namespace {

namespace fs = std::filesystem;

// A missing file is recorded as a failure and the read still goes on, since ASSERT can't be used
// in a function that returns a value. The result's error field therefore has to be checked before
// the pixels are used.
DecodedPng png_at(const std::string& path) {
    EXPECT_TRUE(fs::exists(path)) << path;
    return read_png(read_bytes(path));
}

// Three bytes per pixel, row by row: at width 10, pixel (2, 1) starts at byte 3 * 12 = 36. No
// bounds check is made, so a caller must compare the sizes first.
RgbColor decoded_at(const DecodedPng& png, uint32_t x, uint32_t y) {
    const size_t at = 3 * (size_t{y} * png.width + x);
    return {png.rgb[at], png.rgb[at + 1], png.rgb[at + 2]};
}

// RGB bytes of one tile, row by row. A string, not a vector of bytes: a set of those makes GCC 12
// at -O3 warn falsely (-Wstringop-overread) about the memcmp of their comparison.
using Cell = std::string;

// Cells are compared as strings, so both the source tiles and the sheet cells must be built here,
// in the order red, green, blue.
void append(Cell& cell, RgbColor color) {
    for (const uint8_t c : {color.red, color.green, color.blue}) cell.push_back(static_cast<char>(c));
}

// The tile at (x, y) of the source as shown, in all four mirror images.
std::vector<Cell> tile_mirrors(const SourcePicture& source, uint32_t tx, uint32_t ty, uint32_t s) {
    // Bit 0 of m flips left to right, bit 1 top to bottom, and 3 does both. With s = 8 and m = 1,
    // x = 0 reads column 7 of the tile. tx and ty count tiles, not pixels.
    std::vector<Cell> mirrors(4);
    for (int m = 0; m < 4; ++m)
        for (uint32_t y = 0; y < s; ++y)
            for (uint32_t x = 0; x < s; ++x) {
                const uint32_t sx = (m & 1) ? s - 1 - x : x;
                const uint32_t sy = (m & 2) ? s - 1 - y : y;
                append(mirrors[static_cast<size_t>(m)], source.shown(tx * s + sx, ty * s + sy));
            }
    return mirrors;
}

// One run of the program: its options, which scene it converts and what its files should look
// like. tile and tile_bytes have to fit the options: 8 by 8 pixels at 4 bits are 32 bytes, 16 by
// 16 are 128. They matter only when map is set.
struct Case {
    std::vector<std::string> options;
    bool wide = false;
    // Whether the run writes a map; the .tiles.png sheet is expected exactly then.
    bool map = true;
    uint32_t tile = 8;
    uint32_t tile_bytes = 64;  // bytes per tile in the tile file
    uint8_t colors = 0;        // the scene in its first 2 or 4 colours; 0: as it is
};

TEST(PreviewCommandLine, PicturesShowTheSourceAndItsTiles) {
    const Case cases[] = {
        {{"-m"}},
        {{"-m", "-c16"}, false, true, 8, 32},
        {{"-m", "-c16", "-b3", "-v7", "-mc"}, false, true, 8, 32},
        {{"-mm", "-mc", "-c16", "-b2"}, true, true, 8, 32},
        {{"-mm", "-v40"}, true},
        {{"-m", "-rs", "-F", "-v3"}},
        {{"-m", "-T16", "-Z"}},
        {{"-m", "-t16", "-c16", "-Z", "-ap", "-fsrc"}, false, true, 16, 128},
        {{"-m", "-c32k", "-v100", "-zt", "-aps"}, false, true, 8, 128},
        {{"-m", "-x", "-c16", "-b9"}, false, true, 8, 32},
        {{}, false, false},
        {{"-c16", "-t8", "-T16", "-tc", "-Z"}, false, false},
        {{"-c32k", "-fasm"}, true, false},
        // Sprite frames, 1- and 2-bit data, and a tile block padded past the picture.
        {{"-m", "-c16", "--frame=32x16", "-b4"}, false, true, 8, 32},
        {{"-c16", "--frame=16x32", "-Z"}, false, false},
        {{"-m", "--bpp=2", "-b5"}, false, true, 8, 16, 4},
        {{"--bpp=1", "-t8"}, false, false, 8, 8, 2},
        {{"-m", "--bpp=1", "--frame=64x32", "-zt"}, false, true, 8, 8, 2},
        {{"-c16", "-t8", "--tile-count=1500"}, false, false},
    };
    const SourcePicture scene = tile_scene();
    ASSERT_EQ(scene.idx.size(), 256u * 256);
    ScratchDir source_dir;
    // The derived scenes are made once, in a folder that outlives the loop, and each case stages
    // its source from there.
    const SourcePicture wide = wide_scene(scene, source_dir.file("wide.bmp"));
    const SourcePicture two = few_color_scene(scene, 2, source_dir.file("few2.bmp"));
    const SourcePicture four = few_color_scene(scene, 4, source_dir.file("few4.bmp"));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        const SourcePicture& source = c.wide ? wide : c.colors == 2 ? two : c.colors == 4 ? four : scene;
        // A new folder for each case, so no picture left by an earlier run can meet the checks
        // below.
        ScratchDir dir;
        std::vector<std::string> args = c.options;
        args.push_back("-q");
        args.push_back("--preview");
        args.push_back(dir.stage(source.file));
        const ProgramResult run = run_tessoir(args, dir.path);
        ASSERT_EQ(run.status, 0) << run.err;

        const DecodedPng preview = png_at(dir.file(source.stem + ".preview.png"));
        ASSERT_EQ(preview.error, 0);
        // The size has to match before the loop, as decoded_at doesn't check its coordinates.
        ASSERT_EQ(preview.width, source.width);
        ASSERT_EQ(preview.height, source.height);
        // Counts each differing pixel, but only the first three are named, which keeps a fully
        // wrong picture from flooding the log.
        size_t mismatches = 0;
        for (uint32_t y = 0; y < source.height; ++y)
            for (uint32_t x = 0; x < source.width; ++x)
                if (decoded_at(preview, x, y) != source.shown(x, y) && mismatches++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << " differs from the source";
        EXPECT_EQ(mismatches, 0u);
        EXPECT_EQ(fs::exists(dir.file(source.stem + ".tiles.png")), c.map);
        if (!c.map) continue;

        // Every cell of the sheet is one of the picture's tiles, possibly mirrored, and the
        // sheet has one cell per kept tile.
        const uint32_t s = c.tile;
        // A kept tile may stand for mirrored copies, and the sheet may show it in any of the four
        // orientations, so each aligned tile goes in with all of them. The set drops the repeats.
        std::set<Cell> tiles;
        for (uint32_t ty = 0; ty < source.height / s; ++ty)
            for (uint32_t tx = 0; tx < source.width / s; ++tx)
                for (auto& mirror : tile_mirrors(source, tx, ty, s)) tiles.insert(std::move(mirror));
        const DecodedPng sheet = png_at(dir.file(source.stem + ".tiles.png"));
        ASSERT_EQ(sheet.error, 0);
        // Cells are s pixels wide with one pixel between them: a width of 107 with s = 8 gives 108
        // / 9 = 12 columns. The division drops a remainder, so the two ASSERTs multiply back.
        const uint32_t columns = (sheet.width + 1) / (s + 1);
        const uint32_t rows = (sheet.height + 1) / (s + 1);
        ASSERT_EQ(columns * (s + 1) - 1, sheet.width);
        ASSERT_EQ(rows * (s + 1) - 1, sheet.height);
        // A packed tile file's size doesn't give its tile count, and -fsrc writes text; for both
        // the count check below is left out.
        const bool packed = std::find(c.options.begin(), c.options.end(), "-Z") != c.options.end() ||
                            std::find(c.options.begin(), c.options.end(), "-zt") != c.options.end();
        const bool text = std::find(c.options.begin(), c.options.end(), "-fsrc") != c.options.end();
        size_t cells = 0;
        for (uint32_t row = 0; row < rows; ++row)
            for (uint32_t column = 0; column < columns; ++column) {
                Cell cell;
                // What an unused position looks like: all GRID_COLOR. The sheet is a full
                // rectangle, so its last row can end in such positions; they are skipped, not
                // counted.
                Cell grid;
                for (uint32_t y = 0; y < s; ++y)
                    for (uint32_t x = 0; x < s; ++x) {
                        append(cell, decoded_at(sheet, column * (s + 1) + x, row * (s + 1) + y));
                        append(grid, GRID_COLOR);
                    }
                if (cell == grid) continue;  // after the last tile
                ++cells;
                EXPECT_TRUE(tiles.contains(cell)) << "sheet cell " << column << "," << row;
            }
        if (!packed && !text) {
            // The sheet must hold as many cells as the tile file has tiles: 768 bytes at 64 each
            // would make 12 cells.
            EXPECT_EQ(cells, read_bytes(dir.file(source.stem + ".raw")).size() / c.tile_bytes);
        }
        // A blank sheet would pass the loop without a single comparison.
        EXPECT_GT(cells, 1u);
    }
}

// The preview of a picture whose count of source mismatches is returned (the first few named).
size_t preview_mismatches(const std::string& path, const SourcePicture& source) {
    const DecodedPng preview = png_at(path);
    // Returning 1 makes the caller's comparison with 0 fail too, and the pixel loop isn't entered
    // with a size decoded_at would overrun.
    if (preview.error != 0 || preview.width != source.width || preview.height != source.height) {
        ADD_FAILURE() << path << " is no picture of the source's size";
        return 1;
    }
    size_t mismatches = 0;
    for (uint32_t y = 0; y < source.height; ++y)
        for (uint32_t x = 0; x < source.width; ++x)
            if (decoded_at(preview, x, y) != source.shown(x, y) && mismatches++ < 3)
                ADD_FAILURE() << path << ": pixel " << x << "," << y << " differs from the source";
    return mismatches;
}

// Maps against a tile set are drawn with the set's tiles: the shared block, or the tile file's
// tiles with those the picture added after them.
TEST(PreviewCommandLine, MapsAgainstATileSetShowTheirPictures) {
    const SourcePicture scene = tile_scene();
    ScratchDir source_dir;
    const SourcePicture wide = wide_scene(scene, source_dir.file("wide.bmp"));
    const std::vector<std::string> cases[] = {{"-m"}, {"-m", "-c16", "-b3", "-v7"}, {"-mm", "-Z", "-fsrc"}};
    for (const std::vector<std::string>& options : cases) {
        SCOPED_TRACE(testing::PrintToString(options));
        ScratchDir dir;
        std::vector<std::string> args = options;
        // Both pictures go into one run, so they share set.raw; each one's preview is then checked
        // against its own source.
        args.insert(args.end(),
                    {"-q", "--preview", "--shared-tiles=set.raw", dir.stage(scene.file), dir.stage(wide.file)});
        const ProgramResult run = run_tessoir(args, dir.path);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(preview_mismatches(dir.file(scene.stem + ".preview.png"), scene), 0u);
        EXPECT_EQ(preview_mismatches(dir.file("wide.preview.png"), wide), 0u);
        EXPECT_FALSE(fs::exists(dir.file("wide.tiles.png")));
        // The block's sheet: the scene's twelve tiles, which the wide scene repeats mirrored.
        const DecodedPng sheet = png_at(dir.file("set.tiles.png"));
        ASSERT_EQ(sheet.error, 0);
        // Twelve cells of 8 pixels plus a dividing pixel each, less the last one: 12 * 9 - 1 =
        // 107, in a single row.
        EXPECT_EQ(sheet.width, 12u * 9 - 1);
        EXPECT_EQ(sheet.height, 8u);
    }

    ScratchDir dir;
    ProgramResult run = run_tessoir({"-q", "-m", "-c16", dir.stage(scene.file)}, dir.path);
    ASSERT_EQ(run.status, 0) << run.err;
    fs::rename(dir.file(scene.stem + ".raw"), dir.file("base.raw"));
    // The base set keeps half of the scene's tiles: the wide scene adds the others.
    std::vector<uint8_t> base = read_bytes(dir.file("base.raw"));
    base.resize(base.size() / 2);
    ASSERT_TRUE(write_bytes(dir.file("base.raw"), base));
    run =
        run_tessoir({"-q", "-m", "-c16", "--preview", "--tiles-from=base.raw,append", dir.stage(wide.file)}, dir.path);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_GT(read_bytes(dir.file("wide.raw")).size(), 0u);
    EXPECT_EQ(preview_mismatches(dir.file("wide.preview.png"), wide), 0u);
    const DecodedPng sheet = png_at(dir.file("wide.tiles.png"));
    // Kept and added tiles together make the twelve of the scene again.
    EXPECT_EQ(sheet.width, 12u * 9 - 1);
}

TEST(PreviewCommandLine, PalettePictureShowsThePaletteFile) {
    struct PaletteCase {
        std::vector<std::string> options;
        std::string palette;  // the palette file
        std::string picture;
    };
    // The picture takes the palette file's name with its last extension replaced: game.colors.pal
    // keeps the inner dot and gives game.colors.palette.png.
    const PaletteCase cases[] = {
        {{"-m"}, "master.pal", "master.palette.png"},
        {{"-m", "-c16", "-p", "game.colors.pal"}, "game.colors.pal", "game.colors.palette.png"},
        {{"-x"}, "scene_tiles256_bmp4_im.pal", "scene_tiles256_bmp4_im.palette.png"},
    };
    for (const PaletteCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        ScratchDir dir;
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-q", "--preview", dir.stage(corpus_path("scene_tiles256_bmp4_im.bmp"))});
        const ProgramResult run = run_tessoir(args, dir.path);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<uint8_t> words = read_bytes(dir.file(c.palette));
        const DecodedPng picture = png_at(dir.file(c.picture));
        ASSERT_EQ(picture.error, 0);
        const size_t count = words.size() / 2;
        // A palette shorter than a row makes the picture narrower. The height rounds up, so a
        // count one past a full row adds a row.
        ASSERT_EQ(picture.width, std::min<size_t>(count, SHEET_COLUMNS) * SWATCH_SIZE);
        ASSERT_EQ(picture.height, (count + SHEET_COLUMNS - 1) / SHEET_COLUMNS * SWATCH_SIZE);
        for (size_t i = 0; i < count; ++i) {
            // The middle of the swatch is sampled, away from its edges; column and row come from
            // the remainder and the quotient of i.
            const uint32_t x = static_cast<uint32_t>(i % SHEET_COLUMNS) * SWATCH_SIZE + SWATCH_SIZE / 2;
            const uint32_t y = static_cast<uint32_t>(i / SHEET_COLUMNS) * SWATCH_SIZE + SWATCH_SIZE / 2;
            EXPECT_EQ(decoded_at(picture, x, y), expand_color(u16_at(words, i))) << "colour " << i;
        }
    }
}

// Everything in a folder except the pictures, by name.
std::map<std::string, std::string> data_files(const ScratchDir& dir) {
    // Keyed by name, so comparing two of these maps finds missing and extra files as well as
    // changed contents.
    std::map<std::string, std::string> files;
    for (const std::string& name : dir.entries())
        if (!name.ends_with(".png")) files[name] = read_text(dir.file(name));
    return files;
}

TEST(PreviewCommandLine, PicturesChangeNoOtherFile) {
    const std::vector<std::vector<std::string>> option_sets = {
        {"-m", "-Z"},  // the LZ77 ring carries over from block to block
        {"-mm", "-c16", "-b4", "-x", "-fsrc", "-Z", "-ap"},
        {"-c32k", "-t8", "-zt", "-fasm"},
        {"-m", "-rs", "-v5", "-farm", "-G"},
    };
    // Three pictures in one run, so a trace left by drawing one would show in the files of the
    // next.
    const std::vector<std::string> images = {corpus_path("scene_tiles256_bmp4_im.bmp"),
                                             corpus_path("scene_sprites64_bmp8_pil.bmp"),
                                             corpus_path("pcx8_pil_w80.pcx")};
    for (const std::vector<std::string>& options : option_sets) {
        SCOPED_TRACE(testing::PrintToString(options));
        ScratchDir plain;
        ScratchDir with_pictures;
        std::vector<std::string> args = options;
        args.push_back("-q");
        // Copied before the pictures are added: each list then gets the names staged in its own
        // folder.
        std::vector<std::string> with_args = args;
        with_args.push_back("--preview");
        for (const std::string& image : images) {
            args.push_back(plain.stage(image));
            with_args.push_back(with_pictures.stage(image));
        }
        ASSERT_EQ(run_tessoir(args, plain.path).status, 0);
        const ProgramResult run = run_tessoir(with_args, with_pictures.path);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(data_files(with_pictures), data_files(plain));
        // The maps would also be equal if --preview did nothing; the larger folder shows that
        // pictures were written.
        EXPECT_GT(with_pictures.entries().size(), plain.entries().size());
    }
}

TEST(PreviewCommandLine, PicturePathsAreCheckedLikeEveryOutput) {
    ScratchDir dir;
    const std::string image = dir.stage(corpus_path("scene_tiles256_bmp4_im.bmp"));
    // The tile file would be the screen picture's path.
    const ProgramResult run = run_tessoir({"-m", "--preview", "-St", ".preview.png", image}, dir.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("would both be written to scene_tiles256_bmp4_im.preview.png"), std::string::npos)
        << run.err;
    // Only the staged source is in the folder: the clash is found before anything is written.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{image});
}

// --list-outputs names exactly the files a run writes, pictures too, and the dependency file
// lists them as its targets.
TEST(PreviewCommandLine, PicturesAreListedLikeEveryOutput) {
    ScratchDir dir;
    std::vector<std::string> args = {"-q", "-m", "-x", "-c16", "--header", "--preview"};
    std::vector<std::string> images;
    for (const char* name : {"scene_tiles256_bmp4_im.bmp", "scene_sprites64_bmp8_pil.bmp"})
        images.push_back(dir.stage(corpus_path(name)));
    args.insert(args.end(), images.begin(), images.end());
    // Taken before --depfile is added, so the listing has no run.d; the loop below leaves that
    // file out for the same comparison.
    std::vector<std::string> listing = args;
    listing.insert(listing.begin(), "--list-outputs");
    const ProgramResult listed = run_tessoir(listing, dir.path);
    ASSERT_EQ(listed.status, 0) << listed.err;
    args.insert(args.begin(), "--depfile=run.d");
    const ProgramResult run = run_tessoir(args, dir.path);
    ASSERT_EQ(run.status, 0) << run.err;

    std::set<std::string> written;
    for (const std::string& name : dir.entries())
        if (name != "run.d" && std::find(images.begin(), images.end(), name) == images.end()) written.insert(name);
    std::set<std::string> named;
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);) named.insert(line);
    EXPECT_EQ(named, written);
    // Both sets could agree by lacking the pictures; these two names rule that out.
    EXPECT_TRUE(written.contains("scene_sprites64_bmp8_pil.tiles.png"));
    EXPECT_TRUE(written.contains("scene_sprites64_bmp8_pil.palette.png"));
    const std::string rule = read_text(dir.file("run.d"));
    // The targets are what stands before the first colon. Searching the whole rule would also
    // match prerequisites.
    const std::string targets = rule.substr(0, rule.find(':'));
    for (const std::string& name : written) EXPECT_NE(targets.find(name), std::string::npos) << name;
}

}  // namespace
