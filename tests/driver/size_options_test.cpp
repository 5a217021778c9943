// The sizes a build asks for, from the command line: --palette-count, --tile-count, --area and
// --map-size, the bytes each writes and the errors that stop a run or a picture.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/json_schema.h"
#include "small_pictures.h"

namespace {

// Checks the size options by running the program on tiny made-up pictures and comparing the bytes
// of the files it writes, the names in its headers and its error text. Pictures come from short
// lists of palette indices, so the expected tiles, maps and palettes can be worked out by hand;
// here the first colours are followed by zeros up to the entry count. Most tests walk a table of
// cases, and the failure trace names the case. Successful runs are asserted before their files are
// looked up, while failing runs are checked for status, message and what was left unwritten. The
// last test reads the JSON report instead.
std::vector<uint16_t> colors_then_zeros(int colors, size_t entries) {
    std::vector<uint16_t> words(entries, 0);
    for (int i = 0; i < colors; ++i) words[static_cast<size_t>(i)] = small_color(i);
    return words;
}

// Every palette file holds the entries asked for: the first ones, zeros past the palette.
TEST(PaletteCount, PaletteFilesHoldTheEntriesAskedFor) {
    // Three tiles of one index each, so entries 0 to 2 are in use: a count of 4 adds one zero, a
    // count of 3 fits exactly.
    const SmallPicture three = tile_picture("a.bmp", 3, 1, {0, 1, 2}, 3);
    // A palette of four colours of which the pixels show two.
    const SmallPicture two_of_four = tile_picture("a.bmp", 2, 1, {0, 1}, 4);
    // The last three cases tell the two palettes apart. The merged master palette takes just the
    // two colours the pixels show, so 14 of 16 entries are zero. With -x the picture's own palette
    // is written with all four colours, so a count of 5 adds a single zero, and a count of 2 may
    // drop entries 2 and 3 because no pixel uses them.
    const struct {
        std::vector<std::string> options;
        SmallPicture picture;
        std::string file;
        std::vector<uint16_t> palette;
    } cases[] = {
        {{"--palette-count=4"}, three, "master.pal", colors_then_zeros(3, 4)},
        {{"-c16", "--palette-count=32"}, three, "master.pal", colors_then_zeros(3, 32)},
        {{"--bpp=2", "--palette-count=3"}, three, "master.pal", colors_then_zeros(3, 3)},
        {{"--bpp=1", "--palette-count=16"}, two_of_four, "master.pal", colors_then_zeros(2, 16)},
        {{"-x", "--palette-count=2"}, two_of_four, "a.pal", colors_then_zeros(2, 2)},
        {{"-x", "-c16", "--palette-count=5"}, two_of_four, "a.pal", colors_then_zeros(4, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"-q", "--header"});
        const SmallRun run = run_on(options, {c.picture});
        // A failed run has to end the test here, since at() below throws when the palette file is
        // missing.
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        EXPECT_EQ(run.files.at(c.file), words_le(c.palette));
        // The count is declared beside the palette it describes: a picture's own palette in the
        // picture's header, the master palette in master.pal.h.
        const std::string header = text_of(run.files.at(c.file == "a.pal" ? "a.h" : "master.pal.h"));
        // The newline closes the number; without it a wrong count of 32 would pass for 3. The
        // symbol's prefix is left out because it differs between the two headers.
        EXPECT_NE(header.find("PaletteCount " + std::to_string(c.palette.size()) + "\n"), std::string::npos) << header;
    }
}

// A colour in use at an entry the count leaves out would be lost: the run stops first.
TEST(PaletteCount, AColorInUsePastTheCountStopsTheRun) {
    const SmallPicture three = tile_picture("a.bmp", 3, 1, {0, 1, 2}, 3);
    // Only entries 0 and 3 are in use. A count of 3 would have room for two colours, yet it is
    // refused: what matters is the highest entry in use, not how many there are.
    const SmallPicture past = tile_picture("a.bmp", 2, 1, {0, 3}, 4);
    const struct {
        std::vector<std::string> options;
        SmallPicture picture;
        std::string error;
    } cases[] = {
        {{"--palette-count=2"},
         three,
         "***ERROR: the master palette uses palette entry 2, but --palette-count=2 writes entries 0-1 only"},
        {{"-x", "--palette-count=3"},
         past,
         "***ERROR: a.bmp uses palette entry 3, but --palette-count=3 writes entries 0-2 only"},
        {{"-c32k", "--palette-count=16"},
         three,
         "***ERROR: --palette-count cannot be used with true color (-c32k, --bpp=16): it writes no palette"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        const SmallRun run = run_on(c.options, {c.picture});
        EXPECT_EQ(run.result.status, 1);
        EXPECT_NE(run.result.err.find(c.error), std::string::npos) << run.result.err;
        // Not even the other outputs may appear, so the check must come before the first file is
        // written.
        EXPECT_TRUE(run.files.empty());
    }
    // 0 and 257 lie just outside the range, the empty value has no number at all, and 16k shows
    // that text after a number is refused rather than cut off.
    for (const std::string value : {"0", "257", "", "16k"}) {
        const SmallRun run = run_on({"--palette-count=" + value}, {three});
        EXPECT_EQ(run.result.status, 1) << value;
        EXPECT_NE(run.result.err.find("invalid option --palette-count=" + value +
                                      ": expected a number of palette entries from 1 to 256"),
                  std::string::npos)
            << run.result.err;
    }
}

// Blank tiles are added to the tile block, or blank tiles at its end left out, to the count.
TEST(TileCount, TileBlocksComeToTheCountAskedFor) {
    const SmallPicture two = tile_picture("a.bmp", 2, 1, {1, 2}, 3);
    // One blank tile lies between the coloured ones and one at the end. A count of 3 may drop the
    // last but must keep the inner one, or the tile after it would change its number.
    const SmallPicture trailing = tile_picture("a.bmp", 4, 1, {1, 0, 2, 0}, 3);
    // The raw bytes follow the pixel depth. With 16 colours two pixels share a byte, so a tile of
    // index 1 is 32 bytes of 0x11. With 2 bits a pixel four share one: index 1 is 01 four times,
    // 0x55, and index 2 is 10 four times, 0xAA, in 16 bytes a tile.
    const struct {
        const char* name;
        std::vector<std::string> options;
        SmallPicture picture;
        std::vector<uint8_t> raw;
    } cases[] = {
        {"map, two tiles padded to four", {"-m", "--tile-count=4"}, two, tile_bytes({1, 2, 0, 0})},
        {"16-colour map", {"-m", "-c16", "--tile-count=3"}, two, tile_bytes({0x11, 0x22, 0}, 32)},
        {"map of exactly the count", {"-m", "--tile-count=2"}, two, tile_bytes({1, 2})},
        {"bitmap in tile order, blank tiles at its end left out",
         {"-t8", "--tile-count=3"},
         trailing,
         tile_bytes({1, 0, 2})},
        {"bitmap in tile order, padded", {"-t8", "--tile-count=6"}, trailing, tile_bytes({1, 0, 2, 0, 0, 0})},
        {"sprite frames, padded", {"--frame=8x8", "--bpp=2", "--tile-count=3"}, two, tile_bytes({0x55, 0xAA, 0}, 16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"-q", "--header"});
        const SmallRun run = run_on(options, {c.picture});
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        EXPECT_EQ(run.files.at("a.raw"), c.raw);
        // Map cases are known by their first option, and their last must be --tile-count: 13 is
        // the length of "--tile-count=", so the rest is the number the header should show, padding
        // included.
        if (c.options[0] == "-m") {
            const std::string header = text_of(run.files.at("a.h"));
            EXPECT_NE(header.find("#define a_TilesCount " + c.options.back().substr(13) + "\n"), std::string::npos)
                << header;
            // Padding adds tiles to the block but no entries to the map, which still names the
            // picture's two tiles.
            EXPECT_EQ(run.files.at("a.map"), words_le({0, 1}));
        }
    }
    // True colour pads with the colour of a blank pixel, the one index 0 would have.
    const SmallRun words = run_on({"-q", "-c32k", "-m", "--tile-count=2"}, {tile_picture("a.bmp", 1, 1, {1}, 2)});
    ASSERT_EQ(words.result.status, 0) << words.result.err;
    // One 8 x 8 tile is 64 pixels of one 16-bit word each; the second tile's 64 words are the
    // padding.
    std::vector<uint16_t> expected(64, small_color(1));
    expected.resize(128, small_color(0));
    EXPECT_EQ(words.files.at("a.raw"), words_le(expected));
}

// A block that cannot come to the count writes nothing of its picture; the run writes the
// others and ends with status 1.
TEST(TileCount, ABlockThatCannotComeToTheCountWritesNothingOfItsPicture) {
    const SmallPicture three = tile_picture("a.bmp", 3, 1, {1, 2, 3}, 4);
    const SmallPicture one = tile_picture("b.bmp", 1, 1, {1}, 4);
    // The first picture has three different tiles for a count of 2, the second has one and gets a
    // blank tile added. The failing picture goes first to show that the run carries on after it.
    const SmallRun map = run_on({"-q", "-m", "--tile-count=2"}, {three, one});
    EXPECT_EQ(map.result.status, 1);
    EXPECT_NE(map.result.err.find(
                  "***ERROR: a.bmp: its map needs 3 tiles, more than --tile-count=2; nothing of it is written\n"),
              std::string::npos)
        << map.result.err;
    EXPECT_FALSE(map.files.contains("a.raw"));
    EXPECT_FALSE(map.files.contains("a.map"));
    EXPECT_EQ(map.files.at("b.raw"), tile_bytes({1, 0}));
    // The master palette does not belong to the failed picture alone, so it is still written.
    EXPECT_TRUE(map.files.contains("master.pal"));

    // Tile 1 is blank and could be left out, but tile 2 is not, so the message has to name tile 2
    // and not the first tile past the count.
    const SmallRun bitmap = run_on({"-q", "-t8", "--tile-count=1"}, {tile_picture("a.bmp", 3, 1, {1, 0, 2}, 3)});
    EXPECT_EQ(bitmap.result.status, 1);
    EXPECT_NE(bitmap.result.err.find("***ERROR: a.bmp: its tile 2 (counting from 0, of 3) is not blank, but "
                                     "--tile-count=1 keeps tile 0 only; nothing of it is written\n"),
              std::string::npos)
        << bitmap.result.err;
    EXPECT_FALSE(bitmap.files.contains("a.raw"));

    // Without a map, tile size or frame there are no tiles to count. This is a mistake in the
    // options, so unlike the cases above it leaves no master palette either.
    const SmallRun pixels = run_on({"--tile-count=4"}, {one});
    EXPECT_EQ(pixels.result.status, 1);
    EXPECT_NE(pixels.result.err.find("***ERROR: --tile-count needs tiles: a map mode (-m, -M, -mm, -MM), a tile size "
                                     "(-t) or --frame"),
              std::string::npos)
        << pixels.result.err;
    EXPECT_TRUE(pixels.files.empty());
}

// Only the part asked for is converted, as if it were the whole picture: its pixels, the
// colours it uses, its top-left pixel.
TEST(Area, OnlyThePartAskedForIsConverted) {
    // 8 x 4 pixels, index = x + 8 * y (BMP rows are stored bottom up).
    SmallPicture picture{"a.bmp", 8, 4, {}, small_palette(32)};
    // With an index for each position, the output bytes show exactly which pixels were taken.
    for (uint8_t i = 0; i < 32; ++i) picture.indices.push_back(i);
    const SmallRun own = run_on({"-q", "-x", "--area=2,1,3,2"}, {picture});
    ASSERT_EQ(own.result.status, 0) << own.result.err;
    // Columns 2 to 4 of rows 1 and 2: 2 + 8 * 1 = 10 up to 12, then 2 + 8 * 2 = 18 up to 20. With
    // -x the indices stay those of the picture.
    EXPECT_EQ(own.files.at("a.raw"), (std::vector<uint8_t>{10, 11, 12, 18, 19, 20}));

    // Merged: the master palette takes the area's colours alone.
    const SmallRun merged = run_on({"--area=2,1,3,2"}, {picture});
    ASSERT_EQ(merged.result.status, 0) << merged.result.err;
    // Six different colours are renumbered from 1 in reading order; entry 0 is kept for the
    // picture's colour 0, though no pixel of the area shows it.
    EXPECT_EQ(merged.files.at("a.raw"), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    std::vector<uint16_t> master(256, 0);
    master[0] = small_color(0);
    // The area's two rows are not adjacent in the palette: i = 0 to 2 gives colours 10 to 12, and
    // i = 3 to 5 gives 15 + 3 = 18 to 20.
    for (int i = 0; i < 6; ++i) master[static_cast<size_t>(i + 1)] = small_color(i < 3 ? 10 + i : 15 + i);
    EXPECT_EQ(merged.files.at("master.pal"), words_le(master));
    // The size shown is the area's, 3 x 2, while the number of colours is still that of the
    // picture's whole palette.
    EXPECT_NE(merged.result.out.find("Reading: a.bmp                    (  3x  2 pixel,  32 colors)\n"),
              std::string::npos)
        << merged.result.out;

    // True colour: the area's top-left pixel is the transparent colour, and only its colours count.
    ScratchDir dir;
    std::vector<uint8_t> rgb;
    for (uint32_t x = 0; x < 8; ++x) {
        // The left half holds greys 0, 60, 120 and 180, the right half black, white, black, white.
        // Counting the greys would give more colours than one bit a pixel can tell apart.
        const uint8_t shade = x < 4 ? static_cast<uint8_t>(x * 60) : (x % 2 ? 255 : 0);
        rgb.insert(rgb.end(), {shade, shade, shade});
    }
    ASSERT_TRUE(write_bmp24(dir.file("rgb.bmp"), 8, 1, rgb));
    const ProgramResult r = run_tessoir({"-q", "--bpp=1", "--area=4,0,4,1", "rgb.bmp"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    // Black, the area's first pixel, becomes index 0 and white index 1. The first pixel goes into
    // the lowest bit, so 0, 1, 0, 1 reads as binary 1010, 0x0A.
    EXPECT_EQ(read_bytes(dir.file("rgb.raw")), (std::vector<uint8_t>{0x0A}));
    EXPECT_EQ(read_bytes(dir.file("master.pal")), words_le({0x0000, 0x7FFF}));
}

TEST(Area, AnAreaPastThePictureStopsTheRun) {
    const SmallPicture picture = tile_picture("a.bmp", 2, 1, {1, 2}, 3);
    // The picture is 16 x 8 pixels. Across, 10 + 8 = 18 is too far; down, 2 + 6 = 8 just fits, so
    // one side past the edge is enough to stop the run.
    const SmallRun past = run_on({"--area=10,2,8,6"}, {picture});
    EXPECT_EQ(past.result.status, 1);
    EXPECT_NE(past.result.err.find("***ERROR: a.bmp is 16 x 8 pixels: --area=10,2,8,6 reaches past it (to x 18, y 8); "
                                   "the area must lie inside the picture"),
              std::string::npos)
        << past.result.err;
    EXPECT_TRUE(past.files.empty());
    // Too few and too many numbers, a zero width, a zero height, letters, a negative width and
    // nothing at all.
    for (const std::string value : {"1,2,3", "0,0,0,4", "0,0,4,0", "0,0,4,4,4", "a,b,c,d", "0,0,-4,4", ""}) {
        const SmallRun run = run_on({"--area=" + value}, {picture});
        EXPECT_EQ(run.result.status, 1) << value;
        EXPECT_NE(run.result.err.find("invalid option --area=" + value + ": expected X,Y,W,H in pixels"),
                  std::string::npos)
            << run.result.err;
    }
}

// The map is padded on its right and at its bottom with the blank tile, which -m stores once
// (the picture's own blank tile when it has one) and -M once per position.
TEST(MapSize, MapsArePaddedWithTheBlankTile) {
    const SmallPicture two = tile_picture("a.bmp", 2, 1, {1, 2}, 3);
    // The blank tile comes first here, so the padding must point at tile 0 and add no tile to the
    // block.
    const SmallPicture with_blank = tile_picture("a.bmp", 2, 1, {0, 1}, 3);
    // Padding entries are built like the others: with -v5 and -b3 the blank tile 2 becomes 0x3000
    // + 5 + 2 = 0x3007. Rotate/scale maps have one byte an entry, hence the plain bytes. In column
    // order the 2 x 2 map is written down the left column, 0 and 2, then down the right one, 1 and
    // 2.
    const struct {
        const char* name;
        std::vector<std::string> options;
        SmallPicture picture;
        std::vector<uint8_t> raw;
        std::vector<uint8_t> map;
    } cases[] = {
        {"a blank tile added",
         {"-m", "--map-size=4x2"},
         two,
         tile_bytes({1, 2, 0}),
         words_le({0, 1, 2, 2, 2, 2, 2, 2})},
        {"the picture's blank tile",
         {"-m", "--map-size=3x2"},
         with_blank,
         tile_bytes({0, 1}),
         words_le({0, 1, 0, 0, 0, 0})},
        {"not optimised", {"-M", "--map-size=4x1"}, two, tile_bytes({1, 2, 0, 0}), words_le({0, 1, 2, 3})},
        {"offset and bank",
         {"-m", "-v5", "-b3", "--map-size=3x1"},
         two,
         tile_bytes({1, 2, 0}),
         words_le({0x3005, 0x3006, 0x3007})},
        {"rotate/scale", {"-m", "-rs", "--map-size=2x2"}, two, tile_bytes({1, 2, 0}), {0, 1, 2, 2}},
        {"column order", {"-m", "-mc", "--map-size=2x2"}, two, tile_bytes({1, 2, 0}), words_le({0, 2, 1, 2})},
        {"exactly the picture's map", {"-m", "--map-size=2x1"}, two, tile_bytes({1, 2}), words_le({0, 1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"-q", "--header"});
        const SmallRun run = run_on(options, {c.picture});
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        EXPECT_EQ(run.files.at("a.raw"), c.raw);
        EXPECT_EQ(run.files.at("a.map"), c.map);
        // 11 is the length of "--map-size=", so that option must stay last in each case; what
        // remains, such as 4x2, is split at the x for the header check.
        const std::string size = c.options.back().substr(11);
        const std::string header = text_of(run.files.at("a.h"));
        EXPECT_NE(header.find("#define a_MapWidth " + size.substr(0, size.find('x')) + "\n#define a_MapHeight " +
                              size.substr(size.find('x') + 1) + "\n"),
                  std::string::npos)
            << header;
    }
}

// A 240 x 160 screen's picture fills a 32 x 32 screen block, in screen-block order with -mm.
TEST(MapSize, AScreenFillsAScreenBlock) {
    std::vector<uint8_t> ids(30 * 20);
    // Indices run from 1 to 7 and never reach 0, so the picture has no blank tile of its own and
    // the padding has to add one.
    for (size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<uint8_t>(1 + i % 7);
    const SmallRun run = run_on({"-q", "-mm", "--map-size=32x32"}, {tile_picture("a.bmp", 30, 20, ids, 8)});
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    const std::vector<uint8_t>& map = run.files.at("a.map");
    // Asserted, since the loop below reads two bytes for each of the 1024 entries and would run
    // past a shorter map.
    ASSERT_EQ(map.size(), 32u * 32 * 2);
    EXPECT_EQ(run.files.at("a.raw"), tile_bytes({1, 2, 3, 4, 5, 6, 7, 0}));
    for (size_t y = 0; y < 32; ++y)
        for (size_t x = 0; x < 32; ++x) {
            const size_t at = 2 * (y * 32 + x);
            // Inside the picture the tile number repeats every seven positions, counted along rows
            // of 30: x 0, y 1 is position 30, and 30 % 7 = 2. Everywhere else stands tile 7, the
            // added blank one.
            const uint16_t expected = x < 30 && y < 20 ? static_cast<uint16_t>((y * 30 + x) % 7) : 7;
            ASSERT_EQ(map[at] | (map[at + 1] << 8), expected) << x << "," << y;
        }
}

TEST(MapSize, AMapLargerThanTheSizeOrNoMapIsAnError) {
    const SmallPicture two = tile_picture("a.bmp", 2, 1, {1, 2}, 3);
    // A size of 1x4 has more entries than the 2 x 1 map but is too narrow, so width and height
    // must each be large enough. In the memory case 1024 tiles of 64 pixels make 65536 pixels a
    // side, 4096 MB at one byte a pixel, which has to be refused from the numbers alone.
    const struct {
        std::vector<std::string> options;
        std::string error;
    } cases[] = {
        {{"-m", "--map-size=1x4"},
         "***ERROR: a.bmp needs a map of 2 x 1 entries, larger than --map-size=1x4; the map is padded, never cut"},
        {{"--map-size=4x4"}, "***ERROR: --map-size needs a map: -m, -M, -mm or -MM"},
        {{"-m", "--map-size=0x4"}, "invalid option --map-size=0x4: expected WxH in map entries, each from 1 to 1024"},
        {{"-m", "--map-size=1025x4"}, "invalid option --map-size=1025x4: expected WxH in map entries"},
        {{"-m", "-t64", "--map-size=1024x1024", "--max-memory=100"},
         "***ERROR: a.bmp padded to --map-size=1024x1024 of 64-pixel tiles needs 4096 MB of memory; the limit is "
         "100 MB (--max-memory=MB)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        const SmallRun run = run_on(c.options, {two});
        EXPECT_EQ(run.result.status, 1);
        EXPECT_NE(run.result.err.find(c.error), std::string::npos) << run.result.err;
        EXPECT_TRUE(run.files.empty());
    }
}

// The report tells what was asked for, in the schema's terms, and the picture's own size.
TEST(SizeOptions, TheReportShowsWhatWasAskedFor) {
    using Json = nlohmann::json;
    // The options are chosen to act together: the picture is 32 x 16 pixels, the area keeps its
    // first two tiles, the map grows from 2 x 1 to 4 x 4 entries, and the two tiles and a blank
    // one are padded to five.
    const SmallRun run = run_on(
        {"-q", "-m", "--area=0,0,16,8", "--map-size=4x4", "--palette-count=8", "--tile-count=5", "--report=r.json"},
        {tile_picture("a.bmp", 4, 2, {1, 2, 3, 4, 5, 6, 7, 0}, 8)});
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    const Json report = Json::parse(text_of(run.files.at("r.json")));
    EXPECT_EQ(json_schema::validate(Json::parse(read_text(TESSOIR_REPORT_SCHEMA)), report), std::vector<std::string>{});
    const Json& options = report["options"];
    EXPECT_EQ(options["area"], Json({{"x", 0}, {"y", 0}, {"width", 16}, {"height", 8}}));
    EXPECT_EQ(options["map_size"], Json({{"width", 4}, {"height", 4}}));
    EXPECT_EQ(options["palette_count"], 8);
    EXPECT_EQ(options["tile_count"], 5);
    EXPECT_EQ(options["frame"], nullptr);
    EXPECT_EQ(report["inputs"][0]["width"], 32);  // the picture as the file holds it
    EXPECT_EQ(report["inputs"][0]["map"]["width"], 4);
    // The area shows far fewer colours than eight, so this size can only come from
    // --palette-count.
    EXPECT_EQ(report["master_palette"]["colors"].size(), 8u);

    const SmallRun frames =
        run_on({"-q", "--bpp=2", "--frame=16x8", "--report=r.json"}, {tile_picture("a.bmp", 2, 1, {1, 2}, 3)});
    ASSERT_EQ(frames.result.status, 0) << frames.result.err;
    const Json framed = Json::parse(text_of(frames.files.at("r.json")));
    EXPECT_EQ(framed["options"]["frame"], Json({{"width", 16}, {"height", 8}}));
    // --bpp=2 is reported as its number of colours, 4, and --frame alone brings a tile size of 8,
    // with no -t given.
    EXPECT_EQ(framed["options"]["colors"], 4);
    EXPECT_EQ(framed["options"]["tile_size"], 8);
    // An option that was not given is reported as null, as frame was in the first run.
    EXPECT_EQ(framed["options"]["area"], nullptr);
}

}  // namespace
