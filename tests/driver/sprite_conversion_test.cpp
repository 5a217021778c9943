// Sprite frames (--frame) and 1- and 2-bit pixels (--bpp) from the command line: the bytes each
// writes, the header's frame facts and the errors that stop a run before anything is written.
#include <gtest/gtest.h>

#include "small_pictures.h"

namespace {

// 1, 2, ... n: the tile ids of a sheet whose tiles all differ.
std::vector<uint8_t> numbered(size_t n) {
    std::vector<uint8_t> ids;
    for (size_t i = 1; i <= n; ++i) ids.push_back(static_cast<uint8_t>(i));
    return ids;
}

// Each frame's tiles row by row, the frames left to right, top to bottom: the ids below are
// the sheets' tiles (numbered row by row from 1) in the order written.
TEST(SpriteFrames, TilesComeFrameByFrameInEveryShape) {
    const struct {
        const char* name;
        uint32_t across, down;  // the sheet, in tiles
        std::vector<std::string> options;
        std::vector<uint8_t> order;
    } cases[] = {
        {"16 x 32", 4, 4, {"--frame=16x32"}, {1, 2, 5, 6, 9, 10, 13, 14, 3, 4, 7, 8, 11, 12, 15, 16}},
        {"32 x 16", 8, 4, {"--frame=32x16"}, {1,  2,  3,  4,  9,  10, 11, 12, 5,  6,  7,  8,  13, 14, 15, 16,
                                              17, 18, 19, 20, 25, 26, 27, 28, 21, 22, 23, 24, 29, 30, 31, 32}},
        {"16 x 16, as -T16 orders squares",
         4,
         4,
         {"--frame=16x16"},
         {1, 2, 5, 6, 3, 4, 7, 8, 9, 10, 13, 14, 11, 12, 15, 16}},
        {"8 x 8: row order", 4, 2, {"--frame=8x8"}, numbered(8)},
        {"24 x 24 metasprites",
         6,
         3,
         {"--frame=24x24"},
         {1, 2, 3, 7, 8, 9, 13, 14, 15, 4, 5, 6, 10, 11, 12, 16, 17, 18}},
        {"one frame the size of the sheet", 3, 2, {"--frame=24x16"}, numbered(6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t tiles = size_t{c.across} * c.down;
        std::vector<std::string> options = c.options;
        options.push_back("-q");
        const SmallRun run = run_on(options, {tile_picture("sheet.bmp", c.across, c.down, numbered(tiles), 64)});
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        EXPECT_EQ(run.files.at("sheet.raw"), tile_bytes(c.order));
    }
    // 16 colours: each 8 x 8 tile 32 bytes of two pixels each.
    const SmallRun run = run_on({"-q", "-c16", "--frame=8x16"}, {tile_picture("sheet.bmp", 2, 2, {1, 2, 3, 4}, 16)});
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_EQ(run.files.at("sheet.raw"), tile_bytes({0x11, 0x33, 0x22, 0x44}, 32));
}

// In map mode the frames order the tile positions: repeats are kept once, and the map's
// entries run frame by frame.
TEST(SpriteFrames, MapEntriesRunFrameByFrame) {
    const SmallRun run = run_on({"-q", "-m", "--frame=16x16", "--header"},
                                {tile_picture("sheet.bmp", 4, 2, {1, 2, 1, 3, 4, 5, 4, 6}, 8)});
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    // Frame 0 holds tiles 1 2 / 4 5, frame 1 tiles 1 3 / 4 6.
    EXPECT_EQ(run.files.at("sheet.raw"), tile_bytes({1, 2, 4, 5, 3, 6}));
    EXPECT_EQ(run.files.at("sheet.map"), words_le({0, 1, 2, 3, 0, 4, 2, 5}));
    const std::string header = text_of(run.files.at("sheet.h"));
    EXPECT_NE(header.find("#define sheet_MapFrameCount 2\n#define sheet_MapFrameBytes 8\n"), std::string::npos)
        << header;
}

// The header gives the frames written and the bytes of one, in every depth.
TEST(SpriteFrames, HeaderTellsTheFrameCountAndBytesPerFrame) {
    const struct {
        std::string depth;
        int colors;
        int frame_bytes;
    } cases[] = {{"--bpp=1", 2, 64}, {"--bpp=2", 4, 128}, {"-c16", 16, 256}, {"-c256", 16, 512}, {"-c32k", 16, 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        std::vector<uint8_t> ids(16);
        for (size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<uint8_t>(i % static_cast<size_t>(c.colors));
        const SmallRun run = run_on({"-q", c.depth, "--frame=16x32", "--header", "-fsrc"},
                                    {tile_picture("sheet.bmp", 4, 4, ids, c.colors)});
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        const std::string header = text_of(run.files.at("sheet.h"));
        EXPECT_NE(header.find("#define sheet_BitmapFrameCount 2\n#define sheet_BitmapFrameBytes " +
                              std::to_string(c.frame_bytes) + "\n"),
                  std::string::npos)
            << header;
        EXPECT_NE(header.find("#define sheet_BitmapLen " + std::to_string(2 * c.frame_bytes) + "\n"),
                  std::string::npos);
    }
    // Without --frame there are no frames to tell of.
    const SmallRun plain = run_on({"-q", "-t8", "--header"}, {tile_picture("sheet.bmp", 2, 2, {1, 2, 3, 4}, 8)});
    EXPECT_EQ(text_of(plain.files.at("sheet.h")).find("Frame"), std::string::npos);
}

// A sheet of part frames, or options that would order its tiles another way, stop the run
// before anything is written; a frame size that is none the option takes is a usage error.
TEST(SpriteFrames, SheetsOfPartFramesAndOtherOrdersAreErrors) {
    const SmallPicture sheet = tile_picture("sheet.bmp", 5, 4, numbered(20), 32);
    const struct {
        std::vector<std::string> options;
        std::string error;
    } cases[] = {
        {{"--frame=16x32"}, "sheet.bmp is 40 x 32 pixels, which is no whole number of 16 x 32 frames (--frame=16x32)"},
        {{"--frame=8x8", "-T16"}, "-T cannot be used with --frame=8x8: the frames give the order of the tiles"},
        {{"--frame=8x8", "-tc"}, "-tc cannot be used with --frame=8x8"},
        {{"-mm", "--frame=8x8"}, "-mm cannot be used with --frame=8x8"},
        {{"-MM", "--frame=8x8"}, "-MM cannot be used with --frame=8x8"},
        {{"-m", "-mc", "--frame=8x8"}, "-mc cannot be used with --frame=8x8"},
        {{"-m", "--map-size=8x8", "--frame=8x8"}, "--map-size cannot be used with --frame=8x8"},
        {{"--frame=8x8", "-t16"}, "--frame=8x8 is no whole number of 16 x 16 tiles (-t16)"},
        {{"-t16", "--frame=24x16"}, "--frame=24x16 is no whole number of 16 x 16 tiles (-t16)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        const SmallRun run = run_on(c.options, {sheet});
        EXPECT_EQ(run.result.status, 1);
        EXPECT_NE(run.result.err.find("***ERROR: " + c.error), std::string::npos) << run.result.err;
        EXPECT_TRUE(run.files.empty());
    }
    for (const std::string value : {"12x8", "72x8", "0x8", "16", "16x32x8", "x16", "16x-8", "sixteen"}) {
        SCOPED_TRACE(value);
        const SmallRun run = run_on({"--frame=" + value}, {sheet});
        EXPECT_EQ(run.result.status, 1);
        EXPECT_NE(run.result.err.find("invalid option --frame=" + value +
                                      ": expected WxH in pixels, each side a multiple of 8 from 8 to 64"),
                  std::string::npos)
            << run.result.err;
        EXPECT_TRUE(run.files.empty());
    }
}

// A picture of two 8 x 8 tiles in two colours: a diagonal from the top left, then one from
// the top right.
SmallPicture diagonals() {
    SmallPicture p{"font.bmp", 16, 8, {}, small_palette(2)};
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 16; ++x) p.indices.push_back(x < 8 ? x == y : 15 - x == y);
    return p;
}

// Eight or four pixels to a byte, the leftmost in the lowest bits, as SWI 0x10 reads them;
// a last byte the pixels do not fill is filled with index 0.
TEST(SmallPixels, PixelsGoLeftmostInTheLowestBits) {
    SmallPicture shades{"font.bmp", 8, 8, {}, small_palette(4)};
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) shades.indices.push_back(static_cast<uint8_t>((x + y) % 4));
    SmallPicture odd{"font.bmp", 5, 3, std::vector<uint8_t>(15, 1), small_palette(2)};
    odd.indices[0] = 0;
    const SmallPicture three{"font.bmp", 3, 1, {1, 2, 3}, small_palette(4)};
    const struct {
        const char* name;
        std::vector<std::string> options;
        SmallPicture picture;
        std::vector<uint8_t> raw;
        std::vector<uint8_t> map;
    } cases[] = {
        {"1 bit, tiles",
         {"--bpp=1", "-t8"},
         diagonals(),
         {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},
         {}},
        {"1 bit, rows",
         {"--bpp=1"},
         diagonals(),
         {0x01, 0x80, 0x02, 0x40, 0x04, 0x20, 0x08, 0x10, 0x10, 0x08, 0x20, 0x04, 0x40, 0x02, 0x80, 0x01},
         {}},
        {"1 bit, map: the second tile is the first mirrored",
         {"--bpp=1", "-m"},
         diagonals(),
         {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},
         words_le({0x0000, 0x0400})},
        {"2 bits, a tile",
         {"--bpp=2", "-t8"},
         shades,
         {0xE4, 0xE4, 0x39, 0x39, 0x4E, 0x4E, 0x93, 0x93, 0xE4, 0xE4, 0x39, 0x39, 0x4E, 0x4E, 0x93, 0x93},
         {}},
        {"1 bit, 15 pixels: the last byte in part", {"--bpp=1"}, odd, {0xFE, 0x7F}, {}},
        {"2 bits, 3 pixels", {"--bpp=2"}, three, {0x39}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = c.options;
        options.push_back("-q");
        const SmallRun run = run_on(options, {c.picture});
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        EXPECT_EQ(run.files.at("font.raw"), c.raw);
        if (!c.map.empty()) {
            EXPECT_EQ(run.files.at("font.map"), c.map);
        }
        // The palette holds the depth's colours: 2 or 4.
        const size_t colors = c.options[0] == "--bpp=1" ? 2 : 4;
        std::vector<uint16_t> palette;
        for (size_t i = 0; i < colors; ++i) palette.push_back(small_color(static_cast<int>(i)));
        EXPECT_EQ(run.files.at("master.pal"), words_le(palette));
    }
}

// More colours than the depth holds is the usual error, before anything is written; with -x,
// as with -c16, indices past the depth are a warning.
TEST(SmallPixels, MoreColorsThanTheDepthHolds) {
    SmallPicture three{"font.bmp", 4, 1, {0, 1, 2, 1}, small_palette(3)};
    SmallPicture five{"font.bmp", 5, 1, {0, 1, 2, 3, 4}, small_palette(5)};
    const struct {
        std::vector<std::string> options;
        SmallPicture picture;
        std::string error;
    } cases[] = {
        {{"--bpp=1"}, three, "***ERROR: image has 3 unique colors, but max. color count is 2!"},
        {{"--bpp=2"}, five, "***ERROR: image has 5 unique colors, but max. color count is 4!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const SmallRun run = run_on(c.options, {c.picture});
        EXPECT_EQ(run.result.status, 1);
        EXPECT_NE(run.result.err.find(c.error), std::string::npos) << run.result.err;
        EXPECT_TRUE(run.files.empty());
    }
    // A true-colour picture names itself and the first pixel that does not fit.
    ScratchDir dir;
    const std::vector<uint8_t> rgb = {0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0};
    ASSERT_TRUE(write_bmp24(dir.file("rgb.bmp"), 4, 1, rgb));
    const ProgramResult r = run_tessoir({"--bpp=1", "rgb.bmp"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("***ERROR: rgb.bmp has 3 colors, but max. color count is 2; the first pixel that does not "
                         "fit is at (3, 0)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"rgb.bmp"});

    const SmallRun kept = run_on({"-q", "-x", "--bpp=2"}, {five});
    EXPECT_EQ(kept.result.status, 0);
    EXPECT_NE(kept.result.err.find("***WARNING: font.bmp uses palette indices up to 4, but 4-colour data keeps only "
                                   "the low two bits; draw it in indices 0-3\n"),
              std::string::npos)
        << kept.result.err;
    EXPECT_EQ(kept.files.at("font.raw"), (std::vector<uint8_t>{0xE4, 0x00}));
}

}  // namespace
