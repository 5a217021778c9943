// Whole conversions in bitmap mode: the files written, checked against the corpus decodings.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <set>

#include "common/bmp_writer.h"
#include "common/corpus.h"
#include "common/files.h"
#include "common/run_program.h"
#include "common/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs the converter in scratch directories and checks exit status, messages, and the names and
// bytes of the files left behind. CorpusImage supplies the decoded indices and colours to compare
// with, while write_bmp8 and write_color_chart build pictures for cases that need particular
// indices or sizes. files_in lists regular files with paths relative to the directory, staged
// inputs included, so tests either erase those or expect them. The FailedSaves tests make writing
// fail through a missing directory, a file size limit or permissions, and check what remains.
std::set<std::string> files_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) names.insert(fs::relative(entry.path(), dir).string());
    return names;
}

struct Sample {
    const char* name;
    const char* extension;
};
// 20 x 12 pixels, which gives the 240 bytes in the symbol lines expected further down.
const Sample BMP8 = {"bmp8_pil_w20_cu5", ".bmp"};
const Sample BMP4 = {"bmp4_npbm_w16", ".bmp"};
const Sample SPRITES = {"scene_sprites64_bmp8_pil", ".bmp"};
const Sample PCX = {"pcx8_pil_w41", ".pcx"};

// Compares colours, not index values, because merging into the master palette may renumber the
// pixels. Each written index is looked up in the written palette and must give the source pixel's
// 15-bit colour.
TEST(BitmapConversion, PixelsShowTheSourcePictureInEveryColorMode) {
    struct Case {
        Sample sample;
        const char* depth;
    };
    const Case cases[] = {{BMP8, "-c256"}, {PCX, "-c256"}, {BMP4, "-c16"}, {BMP8, "-c32k"}, {BMP4, "-c32k"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sample.name) + " " + c.depth);
        const CorpusImage image = load_corpus(c.sample.name, c.sample.extension);
        ScratchDir dir;
        const ProgramResult r = run_tessoir({c.depth, dir.stage(image.file)}, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<uint8_t> data = read_bytes(dir.path + "/" + c.sample.name + ".raw");
        const size_t n = image.idx.size();
        // Direct colour: each pixel is a 16-bit value of its own, hence 2 * n bytes and no palette
        // file.
        if (std::string(c.depth) == "-c32k") {
            EXPECT_FALSE(fs::exists(dir.path + "/master.pal"));
            ASSERT_EQ(data.size(), 2 * n);
            for (size_t i = 0; i < n; ++i) ASSERT_EQ(u16_at(data, i), image.color15(image.idx[i])) << i;
            continue;
        }
        const std::vector<uint8_t> master = read_bytes(dir.path + "/master.pal");
        const bool four_bit = std::string(c.depth) == "-c16";
        // Two bytes per colour: 16 colours take 32 bytes, 256 take 512.
        ASSERT_EQ(master.size(), four_bit ? 32u : 512u);
        ASSERT_EQ(data.size(), four_bit ? n / 2 : n);
        for (size_t i = 0; i < n; ++i) {
            // The left pixel of a pair sits in the low four bits: a byte 0x21 holds 1 for the even
            // pixel and 2 for the odd one.
            const uint8_t v = four_bit ? (data[i / 2] >> (4 * (i % 2))) & 15 : data[i];
            ASSERT_EQ(u16_at(master, v), image.color15(image.idx[i])) << "pixel " << i;
            // Index 0 must stay apart in both directions: a source pixel of index 0 stays 0, and
            // no other pixel may be merged into 0 even if its colour is the same.
            ASSERT_EQ(v == 0, image.idx[i] == 0) << "pixel " << i;
        }
    }
}

// The source position (x, y) of every pixel of the written bitmap, for a tile order.
std::vector<size_t> tile_order(uint32_t width, uint32_t height, uint32_t tile, uint32_t meta, bool columns) {
    std::vector<std::pair<uint32_t, uint32_t>> tiles;  // tile origins in write order
    // Without metatiles the outer step equals the tile, so the two inner loops run once each.
    const uint32_t outer = meta != 0 ? meta : tile;
    // Width and height must be multiples of outer, as nothing clips the origins. For 64 x 64
    // pixels with tile 8 and meta 32, the first 16 origins cover the top left 32 x 32 square and
    // the 17th is (32, 0).
    for (uint32_t my = 0; my < height; my += outer)
        for (uint32_t mx = 0; mx < width; mx += outer)
            for (uint32_t ty = my; ty < my + outer; ty += tile)
                for (uint32_t tx = mx; tx < mx + outer; tx += tile) tiles.emplace_back(tx, ty);
    // Reads the list as rows of `across` tiles, which holds only when meta is 0. With 8 tiles
    // across, the new order starts with entries 0, 8, 16.
    if (columns) {
        const uint32_t across = width / tile, down = height / tile;
        std::vector<std::pair<uint32_t, uint32_t>> by_column;
        for (uint32_t c = 0; c < across; ++c)
            for (uint32_t r = 0; r < down; ++r) by_column.push_back(tiles[r * across + c]);
        tiles = by_column;
    }
    std::vector<size_t> order;
    // For tile origin (8, 0) in a picture 64 wide, row 1 and column 2 give (0 + 1) * 64 + 8 + 2 =
    // 74.
    for (const auto& [tx, ty] : tiles)
        for (uint32_t r = 0; r < tile; ++r)
            for (uint32_t c = 0; c < tile; ++c) order.push_back((ty + r) * width + tx + c);
    return order;
}

TEST(BitmapConversion, TileOrder) {
    struct Case {
        std::vector<std::string> options;
        uint32_t tile, meta;
        bool columns;
    };
    // -T is given once after and once before -t8, so the result may not depend on their order.
    // With -tc alone the tile is a single pixel, and the picture comes out column by column:
    // data[1] is the pixel at (0, 1).
    const Case cases[] = {
        {{"-t8"}, 8, 0, false},          {{"-t16"}, 16, 0, false},     {{"-t8", "-T32"}, 8, 32, false},
        {{"-T16", "-t8"}, 8, 16, false}, {{"-t8", "-tc"}, 8, 0, true}, {{"-tc"}, 1, 0, true},
    };
    const CorpusImage image = load_corpus(SPRITES.name, SPRITES.extension);
    // An untiled run is the reference, not the source indices, since palette merging may have
    // changed the values. Only the order then differs between the two outputs.
    ScratchDir reference;
    ASSERT_EQ(run_tessoir({reference.stage(image.file)}, reference.path).status, 0);
    const std::vector<uint8_t> rows = read_bytes(reference.path + "/" + SPRITES.name + ".raw");
    ASSERT_EQ(rows.size(), image.idx.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[0]);
        ScratchDir dir;
        std::vector<std::string> args = c.options;
        args.push_back(dir.stage(image.file));
        ASSERT_EQ(run_tessoir(args, dir.path).status, 0);
        const std::vector<uint8_t> data = read_bytes(dir.path + "/" + SPRITES.name + ".raw");
        const std::vector<size_t> order = tile_order(image.width, image.height, c.tile, c.meta, c.columns);
        ASSERT_EQ(data.size(), order.size());
        for (size_t i = 0; i < order.size(); ++i) ASSERT_EQ(data[i], rows[order[i]]) << i;
    }
}

TEST(BitmapConversion, MetatilesThatDoNotFitWarnAndAreSkipped) {
    const CorpusImage image = load_corpus(BMP4.name, BMP4.extension);  // 16 x 24
    ScratchDir plain, meta;
    ASSERT_EQ(run_tessoir({"-t8", plain.stage(image.file)}, plain.path).status, 0);
    // The width of 16 fits one metatile, but the height of 24 is no multiple of 16. The metatile
    // step is dropped and the 8 x 8 tiles remain, so the data equals that of the -t8 run.
    const ProgramResult r = run_tessoir({"-T16", "-t8", meta.stage(image.file)}, meta.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "\n***WARNING: either height or width is not a multiple of tilesize 16!\n");
    const std::string name = std::string("/") + BMP4.name + ".raw";
    EXPECT_EQ(read_bytes(meta.path + name), read_bytes(plain.path + name));
}

TEST(BitmapConversion, FileSetsAndSymbols) {
    struct Case {
        std::vector<std::string> options;
        std::set<std::string> files;
        std::string symbol_line;  // a line the data file must hold, empty for raw
    };
    const std::string a = std::string(BMP8.name);
    // Options are given both joined and apart ("-fsrc", "-f src"), and -o with and without a
    // closing slash. The expected names show the rest: -St replaces the .raw suffix, -p renames
    // the master palette, -G leaves only the palette, -X writes nothing, and -P under -x drops the
    // picture's own palette.
    const Case cases[] = {
        {{}, {a + ".raw", "master.pal"}, ""},
        {{"-f", "src"}, {a + ".raw.c", "master.pal.c"}, "extern const unsigned char " + a + "_Bitmap[240] = {"},
        {{"-fsrc", "-align"},
         {a + ".raw.c", "master.pal.c"},
         "extern const unsigned char " + a + "_Bitmap[240] __attribute__ ((aligned (4))) = {"},
        {{"-fasm", "-o", "out"}, {"out/" + a + ".raw.s", "out/master.pal.s"}, "\t.GLOBAL " + a + "_Bitmap"},
        {{"-farm", "-oout/", "-p", "colors.bin", "-St", ".gfx"},
         {"out/" + a + ".gfx.s", "out/colors.bin.s"},
         "\tEXPORT " + a + "_Bitmap"},
        {{"-x"}, {a + ".raw", a + ".pal"}, ""},
        {{"-x", "-Sp", ".col", "-P"}, {a + ".raw"}, ""},
        {{"-G"}, {"master.pal"}, ""},
        {{"-X"}, {}, ""},
        {{"-c32k"}, {a + ".raw"}, ""},
    };
    const CorpusImage image = load_corpus(BMP8.name, BMP8.extension);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        ScratchDir dir;
        // Created for every case, though only some use it: an empty directory does not show in
        // files_in.
        fs::create_directory(dir.path + "/out");
        fs::create_directory(dir.path + "/in");
        std::vector<std::string> args = c.options;
        // The input sits in a subdirectory while the expected names have no "in/", so this also
        // checks that output does not follow the input's directory.
        args.push_back("in/" + ScratchDir::stage_into(dir.path + "/in", image.file));
        const ProgramResult r = run_tessoir(args, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        std::set<std::string> written = files_in(dir.path);
        written.erase("in/" + fs::path(image.file).filename().string());
        EXPECT_EQ(written, c.files);
        if (!c.symbol_line.empty()) {
            // The set is sorted, so its first name is the data file: "bmp8..." comes before
            // "master" and "colors". A case whose palette name sorts ahead of the data file would
            // look in the wrong text.
            const std::string text = read_text(dir.path + "/" + *c.files.begin());
            // The line ends on both sides make this a whole-line match, so extra text such as an
            // unexpected attribute fails.
            EXPECT_NE(text.find("\n" + c.symbol_line + "\n"), std::string::npos) << text.substr(0, 300);
        }
    }
}

TEST(BitmapConversion, MasterPaletteSymbolAndPerImagePalettes) {
    const CorpusImage first = load_corpus(BMP8.name, BMP8.extension);
    const CorpusImage second = load_corpus(PCX.name, PCX.extension);
    ScratchDir dir;
    ProgramResult r = run_tessoir({"-fsrc", dir.stage(first.file)}, dir.path);
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(read_text(dir.path + "/master.pal.c").find("extern const unsigned short master_Palette[256] = {"),
              std::string::npos);

    ScratchDir separate;
    r = run_tessoir({"-x", "-c256", separate.stage(first.file), separate.stage(second.file)}, separate.path);
    ASSERT_EQ(r.status, 0);
    // The colour statistics belong to merging, which does not take place with -x.
    EXPECT_EQ(r.out.find("Colors used"), std::string::npos);
    // Without merging, each palette file holds its own image's colours, and the pixels keep
    // their indices.
    for (const CorpusImage* image : {&first, &second}) {
        const std::string stem = separate.path + "/" + fs::path(image->file).stem().string();
        const std::vector<uint8_t> palette = read_bytes(stem + ".pal");
        ASSERT_EQ(palette.size(), 512u);
        const std::vector<uint8_t> data = read_bytes(stem + ".raw");
        ASSERT_EQ(data.size(), image->idx.size());
        for (size_t i = 0; i < data.size(); ++i) ASSERT_EQ(u16_at(palette, data[i]), image->color15(image->idx[i]));
    }
}

TEST(BitmapConversion, ProgressLinesAndStatistics) {
    const CorpusImage image = load_corpus(BMP8.name, BMP8.extension);
    std::set<uint8_t> used(image.idx.begin(), image.idx.end());
    std::set<uint16_t> colors;
    // A set of 15-bit colours counts indices of equal colour once. Index 0 is left out here and
    // added as the 1 below, as it keeps its slot whatever its colour. Five used indices, 0 among
    // them, with two of the others alike would give before 5, after 1 + 3 = 4, saved 1.
    for (uint8_t k : used)
        if (k != 0) colors.insert(image.color15(k));
    const int before = static_cast<int>(used.size());
    const int after = 1 + static_cast<int>(colors.size());  // index 0 is always taken
    char stats[200];
    std::snprintf(stats, sizeof stats,
                  "Colors used before converting: %3d\nColors used after converting.: %3d\n"
                  "Colors saved.................: %3d\n",
                  before, after, before - after);

    ScratchDir dir;
    const std::string file = dir.stage(image.file);
    ProgramResult r = run_tessoir({file}, dir.path);
    ASSERT_EQ(r.status, 0);
    char reading[300];
    // The name is padded to 24 characters; a longer one pushes the rest of the line to the right.
    std::snprintf(reading, sizeof reading, "Reading: %-24s ( 20x 12 pixel,   5 colors)\n", file.c_str());
    const std::string name = BMP8.name;
    // Starts at "Reading:" to leave out the banner, then compares everything to the end, blank
    // lines included.
    EXPECT_EQ(r.out.substr(r.out.find("Reading:")), std::string(reading) + "Saving bitmap data to: " + name +
                                                        ".raw ... ok\n\nSaving masterpalette to..: master.pal ... ok\n"
                                                        "\nTotal files read & converted.:   1\n" +
                                                        stats);
    EXPECT_EQ(r.err, "");

    r = run_tessoir({"-q", file}, dir.path);
    EXPECT_EQ(r.status, 0);
    // -q drops the progress lines and the statistics but keeps the banner and the total.
    EXPECT_EQ(r.out, "Tessoir Converter v0.13 paletted images to GBA data\n\nTotal files read & converted.:   1\n");
}

TEST(BitmapConversion, ALoadErrorStopsTheRunBeforeAnythingIsWritten) {
    ScratchDir dir;
    // The inputs lie in a sibling directory, reached through "..", so that anything found in dir
    // was written by the run.
    ScratchDir in;
    const std::string good =
        "../" + fs::path(in.path).filename().string() + "/" + in.stage(corpus_path(std::string(BMP8.name) + ".bmp"));
    const std::string other =
        "../" + fs::path(in.path).filename().string() + "/" + in.stage(corpus_path(std::string(PCX.name) + ".pcx"));
    const std::string bad =
        "../" + fs::path(in.path).filename().string() + "/" + in.stage(corpus_path("bad_tim_truncated.tim"));
    const std::string last =
        "../" + fs::path(in.path).filename().string() + "/" + in.stage(corpus_path(std::string(SPRITES.name) + ".bmp"));
    const ProgramResult r = run_tessoir({good, other, bad, last}, dir.path);
    EXPECT_EQ(r.status, 1);
    size_t lines = 0;
    // Three lines for four pictures: the run stops at the third, the bad one, and does not start
    // on the last.
    for (size_t at = r.out.find("Reading: "); at != std::string::npos; at = r.out.find("Reading: ", at + 1)) ++lines;
    EXPECT_EQ(lines, 3u);
    EXPECT_EQ(r.out.back(), ' ');  // the third line waits for its size
    EXPECT_EQ(r.err, "\n***ERROR: unknown format\n");
    // The two good pictures ahead of the bad one leave no files either, so saving must not begin
    // until loading has succeeded.
    EXPECT_TRUE(files_in(dir.path).empty());

    const ProgramResult missing = run_tessoir({"-q", "nothing.bmp"}, dir.path);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "\n***ERROR: nothing.bmp: file not found\n");
}

// A picture the program refuses says why in words that name it, and nothing is written.
TEST(BitmapConversion, LoadErrorsNameThePictureWhereTheyKnowMore) {
    {
        ScratchDir dir;
        const std::string small = dir.stage(corpus_path(std::string(BMP8.name) + ".bmp"));
        // The counterpart of the refusals below: 240 pixels fit easily under the smallest limit
        // used here.
        const ProgramResult r = run_tessoir({"-q", "--max-memory=1", small}, dir.path);
        EXPECT_EQ(r.status, 0) << r.err;
    }
    {
        // A 18008-pixel-wide PNG header: refused before anything is read from its data.
        ScratchDir dir;
        // PNG numbers are big-endian: 0x46, 0x58 is 70 * 256 + 88 = 18008 wide, and the height is
        // 64. The file ends after the header chunk, so the size must be judged from these fields
        // alone.
        const std::vector<uint8_t> wide = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D',
                                           'R', 0, 0, 0x46, 0x58, 0, 0, 0, 64, 8, 0, 0, 0, 0, 0, 0, 0, 0};
        write_bytes(dir.file("ship.png"), wide);
        const ProgramResult r = run_tessoir({"-q", "ship.png"}, dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "\n***ERROR: ship.png is 18008 x 64 pixels; at most 16384 x 16384\n");
        // The one file is the input itself.
        EXPECT_EQ(files_in(dir.path).size(), 1u);
    }
    {
        ScratchDir dir;
        // 2048 x 1024 pixels at one byte each are exactly 2 MB, twice the limit set below.
        const std::vector<uint8_t> pixels(2048 * 1024, 1);
        const std::vector<uint8_t> rgb(6, 200);
        ASSERT_TRUE(write_bmp8(dir.file("huge.bmp"), 2048, 1024, pixels, rgb));
        const ProgramResult r = run_tessoir({"-q", "--max-memory=1", "huge.bmp"}, dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "\n***ERROR: huge.bmp needs 2 MB of memory to decode; the limit is 1 MB (--max-memory=MB)\n");
        EXPECT_EQ(files_in(dir.path).size(), 1u);
    }
}

// 16-colour data keeps the low four bits: a picture drawn in palette row 1 and kept with -x
// would come out in other colours without a word. The bytes stay; a warning names the way out.
TEST(BitmapConversion, SixteenColourDataOfIndicesAbove15Warns) {
    std::vector<uint8_t> indices(16 * 8);
    // Uses indices 16 to 31, each repeated over the 128 pixels, so none fits in four bits.
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(16 + i % 16);
    std::vector<uint8_t> rgb(32 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 5);
    struct Case {
        std::vector<std::string> options;
        bool warns;
    };
    // The warning depends on bits being lost: -c256 keeps the whole index, and --tile-banks is the
    // way out that the warning itself names.
    const Case cases[] = {
        {{"-c16", "-x"}, true},
        {{"-c16", "-x", "-m"}, true},
        {{"-c256", "-x"}, false},
        {{"-c16", "-x", "-m", "--tile-banks"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.size());
        ScratchDir dir;
        ASSERT_TRUE(write_bmp8(dir.file("ship.bmp"), 16, 8, indices, rgb));
        std::vector<std::string> args = c.options;
        args.insert(args.begin(), "-q");
        args.push_back("ship.bmp");
        const ProgramResult r = run_tessoir(args, dir.path);
        EXPECT_EQ(r.status, 0) << r.err;
        // 31 is the highest index in the picture, not the number of colours.
        EXPECT_EQ(r.err, c.warns ? "\n***WARNING: ship.bmp uses palette indices up to 31, but 16-colour data keeps "
                                   "only the low four bits; draw it in indices 0-15, or use --tile-banks for a "
                                   "picture drawn in banks\n"
                                 : "");
        // Selects the plain {"-c16", "-x"} case: the -c256 case also has two options but does not
        // warn, and the map cases have more.
        if (c.options.size() == 2 && c.warns) {
            // The low four bits, two pixels a byte, as before.
            const std::vector<uint8_t> data = read_bytes(dir.file("ship.raw"));
            // 128 pixels at two per byte. Pixels 0 and 1 hold 16 and 17, whose low bits 0 and 1
            // make 0x10; pixels 14 and 15 hold 30 and 31, which make 0xFE.
            ASSERT_EQ(data.size(), 64u);
            EXPECT_EQ(data[0], 0x10);
            EXPECT_EQ(data[7], 0xFE);
        }
    }
    // A picture drawn in 0-15 placed higher by the colour offset is no cause for a warning.
    ScratchDir dir;
    std::vector<uint8_t> low(indices);
    // The same pattern moved down to 0 to 15.
    for (uint8_t& v : low) v = static_cast<uint8_t>(v - 16);
    ASSERT_TRUE(write_bmp8(dir.file("ship.bmp"), 16, 8, low, rgb));
    const ProgramResult offset = run_tessoir({"-q", "-c16", "-x", "-C16", "ship.bmp"}, dir.path);
    EXPECT_EQ(offset.status, 0);
    EXPECT_EQ(offset.err, "");
}

TEST(BitmapConversion, TooManyColorsForSixteen) {
    ScratchDir dir;
    const std::string a = dir.stage(corpus_path(std::string(SPRITES.name) + ".bmp"));
    const std::string b = dir.stage(corpus_path(std::string(PCX.name) + ".pcx"));
    const ProgramResult r = run_tessoir({"-c16", a, b}, dir.path);
    EXPECT_EQ(r.status, 1);
    // Only the prefix is checked; the exact colour messages are covered by
    // ColorLimitsEndTheRunWithTheirMessages.
    EXPECT_NE(r.err.find("***ERROR: "), std::string::npos);
    // Just the two staged inputs remain, so nothing was saved.
    EXPECT_EQ(files_in(dir.path), (std::set<std::string>{a, b}));
}

// An 8-bit picture using the indices first .. first + count - 1, one pixel each, every index
// with its own colour (seed picks the colours).
void write_color_chart(const std::string& path, int first, int count, int seed) {
    // Pixels beyond count stay at index 0, so a chart with count below 256 uses index 0 as well as
    // its own indices.
    std::vector<uint8_t> idx(256, 0), pal(768, 0);
    for (int i = 0; i < count; ++i) idx[i] = static_cast<uint8_t>(first + i);
    // Index 0 is skipped and stays black in every chart.
    for (int i = 1; i < 256; ++i) {
        // Seed 0 gives the numbers 1 to 255 and seed 1 gives 257 to 511, so two charts share no
        // colour besides black. The number's base-32 digits become red, green and blue, and times
        // 8 puts each into the top five bits, which survive the cut to 15-bit colour. For c = 300
        // the digits are 12, 9 and 0, giving 96, 72, 0.
        const int c = i + 256 * seed;
        pal[3 * i] = static_cast<uint8_t>((c % 32) * 8);
        pal[3 * i + 1] = static_cast<uint8_t>((c / 32 % 32) * 8);
        pal[3 * i + 2] = static_cast<uint8_t>((c / 1024 % 32) * 8);
    }
    write_bmp8(path, 16, 16, idx, pal);
}

TEST(BitmapConversion, ColorLimitsEndTheRunWithTheirMessages) {
    struct Case {
        const char* title;
        std::vector<std::string> options;
        int second_first, second_count;  // the second picture's indices
        std::string err;
    };
    // The first picture uses index 0 and 199 other colours; the master palette then has 200
    // slots in use (index 0 included) and 56 free. Index 0 counts among a picture's colours in
    // the room test although it is never merged: 100 new colours "need" 101.
    const Case cases[] = {
        {"room test", {}, 1, 100, "***ERROR: need 101 free colors, only 56 available!\n"},
        {"fits", {}, 1, 56, ""},
        {"sixteen colours", {"-c16"}, 1, 16, "\n***ERROR: image has 17 unique colors, but max. color count is 16!\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ScratchDir dir;
        const bool sixteen = !c.options.empty();
        // In the sixteen-colour case the first chart must stay within the limit, so that the
        // second one causes the error: its 16 indices and the index 0 of its unused pixels make
        // 17.
        write_color_chart(dir.file("a.bmp"), 1, sixteen ? 10 : 199, 0);
        write_color_chart(dir.file("b.bmp"), c.second_first, c.second_count, 1);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"a.bmp", "b.bmp"});
        const ProgramResult r = run_tessoir(args, dir.path);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
        // The checks below are for refused runs; a successful one has written files.
        if (c.err.empty()) continue;
        // The first picture fitted, yet it is not saved either.
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.bmp", "b.bmp"}));
        // The line for b.bmp is complete, so the refusal comes after reading it. The 256 counts
        // the file's colour table, not the indices its pixels use.
        EXPECT_NE(r.out.find("Reading: b.bmp                    ( 16x 16 pixel, 256 colors)\n"), std::string::npos);
    }
}

TEST(BitmapConversion, UndefinedTransparentColorBecomesBlack) {
    // Index 200 of a five-colour image holds no colour; moved to index 0 it must not reach
    // the master palette as 0xFFFF.
    const CorpusImage image = load_corpus(BMP8.name, BMP8.extension);
    ScratchDir dir;
    ASSERT_EQ(run_tessoir({"-a200", dir.stage(image.file)}, dir.path).status, 0);
    const std::vector<uint8_t> master = read_bytes(dir.path + "/master.pal");
    ASSERT_EQ(master.size(), 512u);
    EXPECT_EQ(u16_at(master, 0), 0);
}

TEST(FailedSaves, MissingDirectoryIsReportedAndFailsTheRun) {
    const CorpusImage image = load_corpus(BMP8.name, BMP8.extension);
    ScratchDir dir;
    const std::string file = dir.stage(image.file);
    // The directory is not created beforehand, and the file list below shows that the converter
    // does not create it.
    const ProgramResult r = run_tessoir({"-o", "absent", file}, dir.path);
    EXPECT_EQ(r.status, 1);
    const std::string name = BMP8.name;
    EXPECT_NE(r.out.find("Saving bitmap data to: absent/" + name + ".raw ... FAILED!\n"), std::string::npos);
    // The first failure does not stop the run: the palette save is still tried and reported on its
    // own.
    EXPECT_NE(r.out.find("Saving masterpalette to..: absent/master.pal ... FAILED!\n"), std::string::npos);
    EXPECT_NE(r.out.find("Total files read & converted.:   1\n"), std::string::npos);
    EXPECT_EQ(r.err, "\n***ERROR: cannot write absent/" + name + ".raw: No such file or directory\n" +
                         "\n***ERROR: cannot write absent/master.pal: No such file or directory\n");
    EXPECT_EQ(files_in(dir.path), std::set<std::string>{file});

    const ProgramResult quiet = run_tessoir({"-q", "-o", "absent", file}, dir.path);
    EXPECT_EQ(quiet.status, 1);
    // -q silences the progress lines only; the error text must be the same.
    EXPECT_EQ(quiet.err, r.err);
}

TEST(FailedSaves, AWriteThatFailsPartWayKeepsThePreviousFile) {
    // 64 x 64 pixels do not fit under a 1000-byte file limit; the 512-byte palette does.
    const CorpusImage image = load_corpus(SPRITES.name, SPRITES.extension);
    ScratchDir dir;
    const std::string name = SPRITES.name;
    // Stands where the output goes, so a save that opened and cut the target at once would lose
    // it.
    write_text(dir.path + "/" + name + ".raw", "previous build");
    const std::string file = dir.stage(image.file);
    // With "-o ." the path in the error message begins with "./".
    const ProgramResult r = run_tessoir_forked({"-o", ".", file}, dir.path, [] {
        const rlimit limit{1000, 1000};
        // The limit holds for the process that sets it, so it belongs in the callback for the
        // forked child; set in the test process, it would hamper the tests that follow.
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(name + ".raw ... FAILED!\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("master.pal ... ok\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "\n***ERROR: cannot write ./" + name + ".raw: File too large\n");
    // The exact set also rules out a partly written file left under another name.
    EXPECT_EQ(files_in(dir.path), (std::set<std::string>{file, name + ".raw", "master.pal"}));
    EXPECT_EQ(read_text(dir.path + "/" + name + ".raw"), "previous build");
}

TEST(FailedSaves, ProtectedFilesAndDirectoriesAreLeftAlone) {
    // A read-only file, and a writable file in a read-only directory: the save fails and the
    // file keeps its contents (it can be neither replaced nor safely rewritten).
    const fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const fs::perms read_write = read_only | fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    // Each pair is the file's permissions, then the directory's. In the first the directory would
    // allow replacing the file; in the second the file would allow writing in place. Neither is
    // permitted to count as a way round.
    const std::pair<fs::perms, fs::perms> cases[] = {
        {read_only, fs::perms::all},
        {read_write, fs::perms::all & ~(fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)}};
    const CorpusImage image = load_corpus(BMP8.name, BMP8.extension);
    // A copy of the program that an ordinary user can run: the build may lie where only root
    // can go (a clone in /root).
    ScratchDir bin;
    const std::string program = bin.file("tessoir");
    fs::copy_file(TESSOIR_EXE, program);
    // Others need read and execute permission here to reach the copy once the child has given up
    // root.
    fs::permissions(bin.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    for (const auto& [file_perms, dir_perms] : cases) {
        ScratchDir dir;
        const std::string file = dir.stage(image.file);
        const std::string target = dir.path + "/" + BMP8.name + ".raw";
        write_text(target, "protected");
        fs::permissions(target, file_perms);
        // The directory comes last: the input and the target must be in place before write
        // permission on it is taken away.
        fs::permissions(dir.path, dir_perms);
        // As root every file is writable: run as an ordinary user then.
        const ProgramResult r = run_program_forked(program, {"tessoir", "-q", "-P", file}, dir.path, [] {
            // The group has to change first, since after setuid the process may no longer change
            // it. If either call fails, _exit(126) keeps the converter from running as root, and
            // the status check below reports it.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
        });
        EXPECT_EQ(r.status, 1);
        // -P leaves out the palette, so this is the only error line.
        EXPECT_EQ(r.err, "\n***ERROR: cannot write " + std::string(BMP8.name) + ".raw: Permission denied\n");
        EXPECT_EQ(read_text(target), "protected");
        // Write permission must come back before dir goes out of scope, or an ordinary user could
        // not remove the files in it.
        fs::permissions(dir.path, fs::perms::all);
    }
}

}  // namespace
