// Graphics shared between pictures and with other tools, on the command line: one tile block
// for many maps (--shared-tiles), maps against a tile file (--tiles-from), the master palette
// from a palette file (--palette-from) and palettes for an editor (--palette-format).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/bmp_writer.h"
#include "common/corpus.h"
#include "common/files.h"
#include "common/json_schema.h"
#include "common/run_program.h"
#include "common/scratch_dir.h"
#include "map_rebuild.h"
#include "preview/png.h"

using namespace tessoir;

namespace {

using Tile = std::vector<uint8_t>;  // 8 x 8 palette indices, row by row

// The pixel function is called with row first, then column. It is a plain function pointer, so
// only lambdas without captures can be passed.
Tile make_tile(uint8_t (*pixel)(int r, int c)) {
    Tile t(64);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) t[static_cast<size_t>(r * 8 + c)] = pixel(r, c);
    return t;
}

// Each output pixel is read from the opposite side of the source, so both flags together turn the
// tile by 180 degrees. Mirroring twice with the same flags gives the first tile back.
Tile mirrored(const Tile& t, bool left_right, bool top_bottom) {
    Tile out(64);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            out[static_cast<size_t>(r * 8 + c)] =
                t[static_cast<size_t>((top_bottom ? 7 - r : r) * 8 + (left_right ? 7 - c : c))];
    return out;
}

// Three tiles, none a mirror image of another; T3 is the same mirrored left-right.
const Tile T1 = make_tile([](int r, int c) { return static_cast<uint8_t>((r + 2 * c) % 4); });
// The values run from 1 to 5, so this tile has no index 0 and is the only one of the three with
// index 5. Row 0 is all 1 and row 1 begins 1 2 3 4 5, so the first pixel of index 5 is at column 4
// of row 1. The palette error tests name exactly that pixel.
const Tile T2 = make_tile([](int r, int c) { return static_cast<uint8_t>((r * c) % 5 + 1); });
// Every row is one value, so a left-right flip changes nothing and a copy turned upside down needs
// the vertical flip bit alone: map entry 0x0802 when this is tile 2.
const Tile T3 = make_tile([](int r, int) { return static_cast<uint8_t>(r < 4 ? 3 : 2); });

// The palette of the pictures: index i, 8-bit RGB.
const std::vector<uint8_t> RGB = {0, 0, 0, 248, 0, 0, 0, 248, 0, 0, 0, 248, 248, 248, 0, 0, 248, 248};

// A picture of tiles, `across` of them a row, as an 8-bit BMP.
void write_tiles_bmp(const std::string& path, const std::vector<Tile>& tiles, uint32_t across,
                     const std::vector<uint8_t>& rgb = RGB) {
    // The tile count must be a whole multiple of `across`: the height comes from this division,
    // while the loop below places every tile.
    const uint32_t down = static_cast<uint32_t>(tiles.size()) / across;
    std::vector<uint8_t> pixels(size_t{across} * down * 64);
    // Tile t goes to tile column t % across and tile row t / across. With two tiles across, pixel
    // (row 1, column 4) of tile 1 lands at 1 * 16 + 8 + 4 = 28, which is picture pixel (12, 1).
    for (size_t t = 0; t < tiles.size(); ++t)
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                pixels[((t / across) * 8 + r) * across * 8 + (t % across) * 8 + c] = tiles[t][r * 8 + c];
    // A failed ASSERT returns from this helper only; the calling test carries on with the failure
    // recorded.
    ASSERT_TRUE(write_bmp8(path, across * 8, down * 8, pixels, rgb));
}

// A: T1 T2. B: T2 mirrored left-right, T3. C (one tile wide): T3 upside down over T1 turned.
// D: A's tiles turned.
void write_three_pictures(const ScratchDir& dir) {
    // The order matters as much as the content. Read as a, b, c, the pictures number T1 as 0 and
    // T2 as 1, then b adds T3 as 2 and c adds nothing, when mirrored tiles count as one.
    write_tiles_bmp(dir.file("a.bmp"), {T1, T2}, 2);
    write_tiles_bmp(dir.file("b.bmp"), {mirrored(T2, true, false), T3}, 2);
    // One tile across makes this picture 8 x 16, so its map runs downwards: 0x0802 for T3 flipped
    // vertically, then 0x0C00 for T1 with both flips.
    write_tiles_bmp(dir.file("c.bmp"), {mirrored(T3, false, true), mirrored(T1, true, true)}, 1);
}

// Kept apart from write_three_pictures because several tests compare the whole directory listing,
// which a fourth picture would change.
void write_turned_picture(const ScratchDir& dir) {
    write_tiles_bmp(dir.file("d.bmp"), {mirrored(T1, true, true), mirrored(T2, true, false)}, 2);
}

// Gives the tiles one after another, a byte a pixel, which is how uncompressed 256-colour tile
// data is laid out: tile n starts at byte 64 * n.
std::vector<uint8_t> cat(std::initializer_list<Tile> tiles) {
    std::vector<uint8_t> out;
    for (const Tile& t : tiles) out.insert(out.end(), t.begin(), t.end());
    return out;
}

// 16-colour data: two pixels a byte, the left one in the low nibble.
std::vector<uint8_t> packed_16(const std::vector<uint8_t>& pixels) {
    // Indices must be below 16, or the left pixel would spill into the right one's nibble. The
    // first pixels of T1, 0 and 2, give 0x20. A last pixel without a partner is left out, which
    // whole tiles never have.
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < pixels.size(); i += 2)
        out.push_back(static_cast<uint8_t>(pixels[i] | (pixels[i + 1] << 4)));
    return out;
}

// Writes each 16-bit word low byte first, so 0x0401 becomes 01 04. Text map entries and palette
// colours share this layout, so both kinds of expected file are built here.
std::vector<uint8_t> entries(std::initializer_list<uint16_t> words) {
    std::vector<uint8_t> out;
    for (const uint16_t w : words) out.insert(out.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)});
    return out;
}

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// The program runs inside the scratch directory, so tests pass bare file names and expect the same
// bare names in messages and listings.
ProgramResult run_in(const ScratchDir& dir, std::vector<std::string> args) { return run_tessoir(args, dir.path); }

// Streamed after status checks, so that a run that failed unexpectedly shows its own error text in
// the test log.
std::string describe(const ProgramResult& r) { return "status " + std::to_string(r.status) + "\n" + r.err; }

// --- One tile block for many maps --------------------------------------------------------

TEST(SharedTiles, PicturesShareOneBlockAndTheirMapsPointIntoIt) {
    // In a text map entry the tile number takes bits 0 to 9, the left-right flip is bit 10, the
    // vertical flip bit 11 and the palette bank bits 12 to 15. With -v10 and -b2, T3 upside down
    // is 0x2000 + 0x0800 + 10 + 2 = 0x280C. A rotate/scale entry is one byte holding just the
    // number, so those maps are written as plain bytes.
    const struct {
        const char* name;
        std::vector<std::string> options;
        std::string tiles_file;
        std::vector<uint8_t> tiles;
        std::vector<uint8_t> a_map, b_map, c_map;
    } cases[] = {
        {"256 colors",
         {"-m", "--shared-tiles=level.raw"},
         "level.raw",
         cat({T1, T2, T3}),
         entries({0x0000, 0x0001}),
         entries({0x0401, 0x0002}),
         entries({0x0802, 0x0C00})},
        {"16 colors, offset and bank",
         {"-m", "-c16", "-v10", "-b2", "--shared-tiles=level"},
         "level",
         packed_16(cat({T1, T2, T3})),
         entries({0x200A, 0x200B}),
         entries({0x240B, 0x200C}),
         entries({0x280C, 0x2C0A})},
        // Without mirrors every turned tile is a tile of its own.
        {"-F",
         {"-m", "-F", "--shared-tiles=level.raw"},
         "level.raw",
         cat({T1, T2, mirrored(T2, true, false), T3, mirrored(T3, false, true), mirrored(T1, true, true)}),
         entries({0, 1}),
         entries({2, 3}),
         entries({4, 5})},
        // Not optimised: every position's tile, picture after picture.
        {"-M",
         {"-M", "--shared-tiles=level.raw"},
         "level.raw",
         cat({T1, T2, mirrored(T2, true, false), T3, mirrored(T3, false, true), mirrored(T1, true, true)}),
         entries({0, 1}),
         entries({2, 3}),
         entries({4, 5})},
        // A rotate/scale map has no flip bits: mirrored tiles are tiles of their own.
        {"rotate/scale",
         {"-m", "-rs", "--shared-tiles=level.raw"},
         "level.raw",
         cat({T1, T2, mirrored(T2, true, false), T3, mirrored(T3, false, true), mirrored(T1, true, true)}),
         {0, 1},
         {2, 3},
         {4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a directory of its own, so a file left by one case cannot satisfy the
        // checks of the next.
        ScratchDir dir;
        write_three_pictures(dir);
        std::vector<std::string> args = c.options;
        // The expected numbers depend on this order: a tile takes its number from the first
        // picture that brings it.
        args.insert(args.end(), {"a.bmp", "b.bmp", "c.bmp"});
        const ProgramResult r = run_in(dir, args);
        ASSERT_EQ(r.status, 0) << describe(r);
        EXPECT_EQ(read_bytes(dir.file(c.tiles_file)), c.tiles);
        EXPECT_EQ(read_bytes(dir.file("a.map")), c.a_map);
        EXPECT_EQ(read_bytes(dir.file("b.map")), c.b_map);
        EXPECT_EQ(read_bytes(dir.file("c.map")), c.c_map);
        // No picture has a tile file of its own.
        for (const char* own : {"a.raw", "b.raw", "c.raw"}) EXPECT_FALSE(std::filesystem::exists(dir.file(own)));
        // The second option decides the size, so a 16-colour case must keep -c16 in that place. 16
        // entries of two bytes make 32 bytes, 256 make 512.
        EXPECT_EQ(read_bytes(dir.file("master.pal")).size(), c.options[1] == "-c16" ? 32u : 512u);
    }
}

TEST(SharedTiles, StatusLinesHeaderAndListingNameTheBlockOnce) {
    ScratchDir dir;
    write_three_pictures(dir);
    const std::vector<std::string> args = {"-m",    "-fsrc", "--header", "--preview", "--shared-tiles=gfx.tiles",
                                           "a.bmp", "b.bmp", "c.bmp"};
    // The listing and the real run start from the same arguments, so the names listed are checked
    // for the very options whose files are examined below.
    std::vector<std::string> listing = args;
    listing.insert(listing.begin(), "--list-outputs");
    const ProgramResult list = run_in(dir, listing);
    ASSERT_EQ(list.status, 0) << describe(list);
    // Each picture's files come first in command-line order, then the block, then the palette. The
    // block's name keeps its own .tiles and the endings are added to it. No picture lists a tile
    // file.
    EXPECT_EQ(list.out,
              "a.map.c\na.h\na.preview.png\nb.map.c\nb.h\nb.preview.png\nc.map.c\nc.h\nc.preview.png\n"
              "gfx.tiles.c\ngfx.tiles.h\ngfx.tiles.png\nmaster.pal.c\nmaster.pal.h\nmaster.palette.png\n");
    std::vector<std::string> reported = args;
    // The report is asked for in this run only, which is why run.json is absent from the listing
    // above.
    reported.insert(reported.begin(), "--report=run.json");
    const ProgramResult r = run_in(dir, reported);
    ASSERT_EQ(r.status, 0) << describe(r);
    const auto report = nlohmann::json::parse(read_text(dir.file("run.json")));
    EXPECT_TRUE(json_schema::validate(nlohmann::json::parse(read_text(TESSOIR_REPORT_SCHEMA)), report).empty());
    // Keyed by path so that the checks below do not depend on the order of the outputs in the
    // report.
    std::map<std::string, nlohmann::json> outputs;
    for (const auto& output : report["outputs"]) outputs[output["path"]] = output;
    EXPECT_EQ(outputs["gfx.tiles.c"]["kind"], "shared_tiles");
    EXPECT_EQ(outputs["gfx.tiles.c"]["symbol"], "gfx_Tiles");
    // The block belongs to no single picture, so its outputs carry a null input instead of a
    // picture's name.
    EXPECT_TRUE(outputs["gfx.tiles.c"]["input"].is_null());
    EXPECT_TRUE(outputs["gfx.tiles.h"]["input"].is_null());
    EXPECT_EQ(report["options"]["shared_tiles"], "gfx.tiles");
    // Each picture's kept tiles are those it added to the block.
    EXPECT_EQ(report["inputs"][1]["tiles"]["kept"], 1);
    // Inputs stand in command-line order: b.bmp finds T2 mirrored in the block and adds T3 only,
    // and c.bmp finds both its tiles there. The status lines below count the same tiles as 0001
    // and 0000 new.
    EXPECT_EQ(report["inputs"][2]["tiles"]["kept"], 0);
    // Matched as one piece of text, this also fixes the order: all three pictures are counted into
    // the block before the first map is saved.
    EXPECT_NE(r.out.find("Tiles of a.bmp: 0002 positions, 0002 different, 0002 new; the tile set holds 0002\n"
                         "Tiles of b.bmp: 0002 positions, 0002 different, 0001 new; the tile set holds 0003\n"
                         "Tiles of c.bmp: 0002 positions, 0002 different, 0000 new; the tile set holds 0003\n"
                         "Saving map data to: a.map.c ... ok\n"),
              std::string::npos)
        << r.out;
    // The block is saved after the last picture's files and before the palette, and the blank
    // lines between the groups are part of the match.
    EXPECT_NE(r.out.find("Saving preview to: c.preview.png ... ok\n\nSaving shared tiles to: gfx.tiles.c ... ok\n"
                         "Saving header to: gfx.tiles.h ... ok\nSaving tile sheet to: gfx.tiles.png ... ok\n\n"
                         "Saving masterpalette to..: master.pal.c ... ok\nSaving header to: master.pal.h ... ok\n"),
              std::string::npos)
        << r.out;
    const std::string source = read_text(dir.file("gfx.tiles.c"));
    // Searching backwards from position 0 can match only at the very start, so this requires the
    // include to be the first line of the source.
    EXPECT_EQ(source.rfind("#include \"gfx.tiles.h\"\n", 0), 0u) << source;
    // Three tiles of 64 bytes make 192, although the pictures have six tile positions between
    // them.
    EXPECT_NE(source.find("const unsigned char gfx_Tiles[192]"), std::string::npos) << source;
    const std::string header = read_text(dir.file("gfx.tiles.h"));
    EXPECT_NE(header.find("#define gfx_TilesLen 192\n"), std::string::npos) << header;
    EXPECT_NE(header.find("#define gfx_TilesCount 3\n"), std::string::npos) << header;
    // The block's header declares no palette and a picture's header no tiles, so code that
    // includes them all sees each array declared in one place.
    EXPECT_EQ(header.find("Palette"), std::string::npos) << header;
    EXPECT_EQ(read_text(dir.file("master.pal.c")).rfind("#include \"master.pal.h\"\n", 0), 0u);
    const std::string a_header = read_text(dir.file("a.h"));
    EXPECT_NE(a_header.find("extern const unsigned short a_Map[2];"), std::string::npos) << a_header;
    EXPECT_EQ(a_header.find("Tiles"), std::string::npos) << a_header;
}

// The brute-force count of tiles: every 8 x 8 tile of the pictures in 15-bit colour, a tile
// and its mirror images being one.
size_t distinct_tiles(const std::vector<CorpusImage>& pictures) {
    // Holds one chosen form for each kind of tile, so its size at the end is the count. Pixels are
    // compared as 15-bit colours, not as indices, so two palette entries of equal colour do not
    // make two tiles.
    std::set<std::vector<uint16_t>> kinds;
    for (const CorpusImage& p : pictures) {
        // The divisions round down, so only whole tiles are counted; the pictures used here have
        // sides that are multiples of 8.
        for (uint32_t ty = 0; ty < p.height / 8; ++ty)
            for (uint32_t tx = 0; tx < p.width / 8; ++tx) {
                std::array<std::vector<uint16_t>, 4> turned;
                for (int r = 0; r < 8; ++r)
                    for (int c = 0; c < 8; ++c)
                        for (int k = 0; k < 4; ++k) {
                            // Bit 0 of k mirrors left-right and bit 1 top-bottom, so k = 0 is the
                            // tile as it stands and k = 3 is the tile turned by 180 degrees.
                            const int rr = (k & 2) ? 7 - r : r, cc = (k & 1) ? 7 - c : c;
                            turned[static_cast<size_t>(k)].push_back(
                                p.color15(p.idx[(ty * 8 + rr) * p.width + tx * 8 + cc]));
                        }
                // All mirror images of a tile produce the same four candidates, so the smallest of
                // them is the same whichever way round the tile appears. That makes it a key the
                // set can compare.
                kinds.insert(*std::min_element(turned.begin(), turned.end()));
            }
    }
    return kinds.size();
}

void write_corpus_bmp(const std::string& path, const CorpusImage& image) {
    ASSERT_TRUE(write_bmp8(path, image.width, image.height, image.idx, image.pal));
}

// The tile scene and a second level made of it: mirrored left-right, its top rows of tiles
// moved to the bottom, and eight new tiles (each also mirrored) along its top.
CorpusImage second_level(const CorpusImage& scene) {
    // Copying first keeps the scene's size and palette, so both levels share one set of colours.
    CorpusImage level = scene;
    const uint32_t w = scene.width, h = scene.height;
    // With a height of 256, row 0 shows the scene's row 64 and row 192 shows its row 0. The shift
    // of 64 is a multiple of 8, and so is the width, so tiles stay on the 8 x 8 grid. Any other
    // shift would cut them and create tiles the expected count does not know.
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) level.idx[y * w + x] = scene.idx[((y + 64) % h) * w + (w - 1 - x)];
    // Tile k stands at tile column k and its mirror image at column 15 - k, so the eight pairs
    // fill columns 0 to 15 of the top tile row. The picture must be at least 128 pixels wide.
    for (uint32_t k = 0; k < 8; ++k)
        for (uint32_t r = 0; r < 8; ++r)
            for (uint32_t c = 0; c < 8; ++c) {
                // The remainder keeps every index below 16, so the level can still be converted
                // with -c16. The step k + 2 and the start k vary the pattern from tile to tile.
                const auto v = static_cast<uint8_t>((c * (k + 2) + r * 3 + k) % 16);
                level.idx[r * w + k * 8 + c] = v;
                level.idx[r * w + (15 - k) * 8 + (7 - c)] = v;
            }
    return level;
}

// Random pictures of tiles from one pool, mirrored at random, in one palette of 64 colours.
std::vector<CorpusImage> random_pictures(int count) {
    // The fixed seed makes a failure repeatable. The number of tiles to expect is not written down
    // anywhere: distinct_tiles counts it from the pictures.
    std::mt19937 random(2024);
    std::vector<uint8_t> pal(768, 0);
    // Clearing the low three bits leaves channel values that 15-bit colour can hold exactly, so no
    // two different colours merge by rounding.
    for (size_t i = 0; i < 64 * 3; ++i) pal[i] = static_cast<uint8_t>(random() & 0xF8);
    std::vector<Tile> pool(120);
    for (Tile& t : pool) {
        t.resize(64);
        // About a quarter of the pixels are forced to index 0, so the tiles mix the first palette
        // entry with the other colours.
        for (uint8_t& p : t) p = static_cast<uint8_t>(random() % 4 == 0 ? 0 : random() % 64);
    }
    std::vector<CorpusImage> pictures;
    // Picture i draws from pool tiles 5 * i to 5 * i + 19, so picture 0 uses 0 to 19 and picture 1
    // uses 5 to 24, with 15 in common. For 20 pictures the last window ends at 114, inside the
    // pool of 120; a longer series would wrap round to its start.
    for (int i = 0; i < count; ++i) {
        CorpusImage p;
        // Between 2 and 11 tiles wide and 2 and 9 high, always in whole tiles, as distinct_tiles
        // and the copying below require.
        p.width = 8 * (2 + random() % 10);
        p.height = 8 * (2 + random() % 8);
        p.pal = pal;
        p.idx.resize(size_t{p.width} * p.height);
        for (uint32_t ty = 0; ty < p.height / 8; ++ty)
            for (uint32_t tx = 0; tx < p.width / 8; ++tx) {
                // Each picture takes from a window of the pool: neighbours share tiles.
                const Tile t = mirrored(pool[(static_cast<size_t>(i) * 5 + random() % 20) % pool.size()],
                                        random() % 2 == 0, random() % 2 == 0);
                for (int r = 0; r < 8; ++r)
                    for (int c = 0; c < 8; ++c) p.idx[(ty * 8 + r) * p.width + tx * 8 + c] = t[r * 8 + c];
            }
        pictures.push_back(std::move(p));
    }
    return pictures;
}

// Each picture shows exactly from the shared tiles, its map and the master palette, and the
// block holds one tile of every kind the pictures have.
void expect_shared_block_of(const std::vector<CorpusImage>& pictures, const std::vector<std::string>& modes) {
    for (const std::string& mode : modes) {
        SCOPED_TRACE(mode);
        ScratchDir dir;
        std::vector<std::string> args = {"-m", "--shared-tiles=all.raw"};
        // The empty mode stands for the default of 256 colours and must add no argument at all,
        // not an empty one.
        if (!mode.empty()) args.push_back(mode);
        for (size_t i = 0; i < pictures.size(); ++i) {
            const std::string name = "p" + std::to_string(i) + ".bmp";
            write_corpus_bmp(dir.file(name), pictures[i]);
            // The pictures are named by their place in the list, so p0.map is later checked
            // against the first picture.
            args.push_back(name);
        }
        const ProgramResult r = run_in(dir, args);
        ASSERT_EQ(r.status, 0) << describe(r);
        const int depth = mode == "-c16" ? 16 : 256;
        const std::vector<uint8_t> tiles = read_bytes(dir.file("all.raw"));
        const size_t tile_bytes = depth == 16 ? 32 : 64;
        // An exact match rules out both faults of a shared block: a kind of tile stored twice, and
        // two different tiles taken for one.
        EXPECT_EQ(tiles.size() / tile_bytes, distinct_tiles(pictures));
        for (size_t i = 0; i < pictures.size(); ++i) {
            SCOPED_TRACE("picture " + std::to_string(i));
            // Every picture is rebuilt from the same tiles and palette, and only the map is its
            // own. A map numbered as if its picture stood alone would therefore show wrong tiles.
            const Written w{tiles, read_bytes(dir.file("p" + std::to_string(i) + ".map")),
                            read_bytes(dir.file("master.pal"))};
            // The rebuilt picture is compared as 15-bit colours, because indices need not survive
            // when the master palette is laid out. The loop below stops at the first wrong pixel,
            // so one bad tile does not flood the log.
            const std::vector<uint16_t> shown = rebuild(w, {{}, depth}, pictures[i].width, pictures[i].height);
            for (size_t k = 0; k < shown.size(); ++k)
                ASSERT_EQ(shown[k], pictures[i].color15(pictures[i].idx[k])) << "pixel " << k;
        }
    }
}

TEST(SharedTiles, TwoMapsKeepEveryDifferentTileOnce) {
    const CorpusImage scene = load_corpus("scene_tiles256_bmp4_im", ".bmp");
    // second_level needs 16 tiles of width and more than 64 rows, so the size is confirmed before
    // the scene is used.
    ASSERT_EQ(scene.idx.size(), 256u * 256u);
    const std::vector<CorpusImage> maps = {scene, second_level(scene)};
    // A check on the test's own pictures: the mirrored and moved scene adds no kind of tile to the
    // first 12, and the eight new ones are all different, their mirrored copies not counting.
    EXPECT_EQ(distinct_tiles(maps), 12u + 8u);
    expect_shared_block_of(maps, {"", "-c16"});
}

// Runs in 256 colours only, since these pictures use a palette of 64 colours.
TEST(SharedTiles, TwentyPicturesKeepEveryDifferentTileOnce) { expect_shared_block_of(random_pictures(20), {""}); }

// --tile-count sizes the shared block, as it does one picture's.
TEST(SharedTiles, TheTileCountIsTheBlocks) {
    ScratchDir dir;
    write_three_pictures(dir);
    // The two pictures bring three different tiles, so a count of 5 leaves room for two more.
    ProgramResult r = run_in(dir, {"-q", "-m", "--header", "--tile-count=5", "--shared-tiles=set", "a.bmp", "b.bmp"});
    ASSERT_EQ(r.status, 0) << describe(r);
    std::vector<uint8_t> padded = cat({T1, T2, T3});
    // The missing tiles are appended as zero bytes: 3 * 64 = 192 grows to 320.
    padded.resize(5 * 64, 0);
    EXPECT_EQ(read_bytes(dir.file("set")), padded);
    EXPECT_NE(read_text(dir.file("set.h")).find("#define set_TilesCount 5\n"), std::string::npos);
    // The second run writes to another name, so that the file left by the first run cannot be
    // mistaken for its output.
    r = run_in(dir, {"-q", "-m", "--tile-count=2", "--shared-tiles=set2", "a.bmp", "b.bmp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "\n***ERROR: the shared tiles set2 come to 3 tiles, more than --tile-count=2; nothing is written\n\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("set2")));
}

// With palette banks a tile is stored once by its 4-bit pixels, whatever bank each picture
// shows it in: the banks are in the map entries.
TEST(SharedTiles, TilesInOtherBanksAreStoredOnce) {
    // A 48-colour palette of three banks, bank 1 and bank 2 of other colours at the same places.
    std::vector<uint8_t> rgb(48 * 3, 0);
    for (int i = 1; i < 48; ++i) {
        // Entries 16 and 32 stay black like entry 0, because colour 0 of each bank is the
        // transparent one and in_bank sends pixel 0 to index 0.
        if (i % 16 == 0) continue;
        rgb[static_cast<size_t>(3 * i)] = static_cast<uint8_t>(8 * (i % 16));
        // Entry 17 becomes (8, 0, 248) and entry 33 becomes (8, 248, 0). Bank 0 has the same
        // colours as bank 1, so the maps can show bank 1 only if the bank is taken from the
        // picture's indices, not looked up by colour.
        rgb[static_cast<size_t>(3 * i + 1)] = static_cast<uint8_t>(i < 32 ? 0 : 248);
        rgb[static_cast<size_t>(3 * i + 2)] = static_cast<uint8_t>(i < 32 ? 248 : 0);
    }
    // Moves a tile's pixels into a bank: pixel 3 in bank 2 becomes index 35. Pixel 0 stays 0 in
    // every bank.
    auto in_bank = [](const Tile& t, uint8_t bank) {
        Tile out = t;
        for (uint8_t& p : out) p = p == 0 ? 0 : static_cast<uint8_t>(16 * bank + p);
        return out;
    };
    ScratchDir dir;
    write_tiles_bmp(dir.file("a.bmp"), {in_bank(T1, 1), in_bank(T2, 1)}, 2, rgb);
    write_tiles_bmp(dir.file("b.bmp"), {in_bank(mirrored(T2, true, false), 2), in_bank(T1, 2)}, 2, rgb);
    const ProgramResult r =
        run_in(dir, {"-q", "-m", "-c16", "--tile-banks", "--shared-tiles=set.raw", "a.bmp", "b.bmp"});
    ASSERT_EQ(r.status, 0) << describe(r);
    // Four tile positions with different indices come down to two stored tiles, since only the low
    // four bits of an index are tile data.
    EXPECT_EQ(read_bytes(dir.file("set.raw")), packed_16(cat({T1, T2})));
    EXPECT_EQ(read_bytes(dir.file("a.map")), entries({0x1000, 0x1001}));
    // 0x2401 is bank 2, flipped left-right, tile 1, and 0x2000 is bank 2, tile 0: the tiles a.bmp
    // stored, in other colours.
    EXPECT_EQ(read_bytes(dir.file("b.map")), entries({0x2401, 0x2000}));
    // All three banks are written, not just the first 16 colours: 48 entries of two bytes.
    EXPECT_EQ(read_bytes(dir.file("master.pal")).size(), 48u * 2);
}

// The block's numbers run on from picture to picture, but the files are the same for any
// number of threads.
TEST(SharedTiles, AnyNumberOfThreadsWritesTheSameFiles) {
    const std::vector<CorpusImage> pictures = random_pictures(20);
    std::map<std::string, std::map<std::string, std::vector<uint8_t>>> files;
    std::map<std::string, ProgramResult> runs;
    for (const std::string jobs : {"--jobs=1", "--jobs=4"}) {
        ScratchDir dir;
        std::vector<std::string> args = {"-m", "-fsrc", "--header", "--preview", "--shared-tiles=all", jobs};
        for (size_t i = 0; i < pictures.size(); ++i) {
            const std::string name = "p" + std::to_string(i) + ".bmp";
            write_corpus_bmp(dir.file(name), pictures[i]);
            args.push_back(name);
        }
        runs[jobs] = run_in(dir, args);
        ASSERT_EQ(runs[jobs].status, 0) << describe(runs[jobs]);
        // The contents are kept in memory because each pass has its own directory, which goes out
        // of scope before the two runs are compared.
        for (const std::string& name : dir.entries()) files[jobs][name] = read_bytes(dir.file(name));
    }
    // The messages must match as well, so status lines have to follow picture order even when the
    // pictures are worked on side by side.
    EXPECT_EQ(runs["--jobs=4"].out, runs["--jobs=1"].out);
    EXPECT_EQ(runs["--jobs=4"].err, runs["--jobs=1"].err);
    // Counting the files first keeps the comparison below from passing on two empty sets.
    EXPECT_EQ(files["--jobs=4"].size(), 20u * 4 + 3 + 3);  // pictures and their map, header, preview; block; palette
    // Compared as one truth value, so a difference does not print the contents of 86 files.
    EXPECT_TRUE(files["--jobs=4"] == files["--jobs=1"]);
}

// A shared block that the maps cannot number stops the run before anything is written; without
// maps the numbers land nowhere and it is a warning.
TEST(SharedTiles, ABlockPastTheMapsReachIsAnErrorNamingWhereItPassed) {
    std::mt19937 random(9);
    auto noise = [&](const std::string& path) {
        // 160 tiles a picture is fewer than the 256 a one-byte entry can number, but two pictures
        // make 320. The limit is thus crossed inside b.bmp, which is the picture the message must
        // name.
        std::vector<Tile> tiles(16 * 10);
        for (Tile& t : tiles) {
            t.resize(64);
            // Six colours because the default palette has six entries. Over 64 random pixels a
            // repeated tile is out of practical reach, so the error can quote exactly 320.
            for (uint8_t& p : t) p = static_cast<uint8_t>(random() % 6);
        }
        write_tiles_bmp(path, tiles, 16);
    };
    ScratchDir dir;
    noise(dir.file("a.bmp"));
    noise(dir.file("b.bmp"));
    const ProgramResult r = run_in(dir, {"-q", "-m", "-rs", "--shared-tiles=set", "a.bmp", "b.bmp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "\n***ERROR: the shared tiles set cannot be numbered by the maps: they come to 320 tiles (past the limit "
              "from b.bmp on), numbered from offset 0 (-v), but map entries hold tile numbers 0 to 255; nothing is "
              "written. What helps: a text map, without -rs (1024 tiles); fewer pictures in the shared tile set\n");
    // Only the two inputs remain: a.map could have been numbered on its own, yet the whole run is
    // dropped.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.bmp", "b.bmp"}));

    // The same run with -D writes no maps, so no entry has to hold a number above 255 and the run
    // ends with status 0.
    const ProgramResult unmapped = run_in(dir, {"-q", "-m", "-rs", "-D", "--shared-tiles=set", "a.bmp", "b.bmp"});
    EXPECT_EQ(unmapped.status, 0) << describe(unmapped);
    EXPECT_EQ(unmapped.err, "\n***WARNING: number of tiles (320) exceeds 256!\n");
    // The warning costs no data: all 320 tiles are in the block, 20480 bytes.
    EXPECT_EQ(read_bytes(dir.file("set")).size(), 320u * 64u);
}

// --- Maps against a tile file ------------------------------------------------------------

TEST(TilesFrom, MapsPointIntoTheTileFileMirroredToo) {
    // In every colour mode: the tile file as a first run wrote it, the second picture's map
    // against it, and with ,append the one tile it lacks in a file of its own.
    const struct {
        const char* mode;
        // The 64 pixels of a tile at half a byte, one byte and two bytes each.
        size_t tile_bytes;
    } modes[] = {{"-c16", 32}, {"-c256", 64}, {"-c32k", 128}};
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.mode);
        ScratchDir dir;
        write_three_pictures(dir);
        // The tile file comes from the program itself, which proves that each mode can read back
        // what it writes.
        ProgramResult r = run_in(dir, {"-q", "-m", mode.mode, "a.bmp"});
        ASSERT_EQ(r.status, 0) << describe(r);
        const std::vector<uint8_t> tile_file = read_bytes(dir.file("a.raw"));
        ASSERT_EQ(tile_file.size(), 2 * mode.tile_bytes);
        // The new name differs from every picture's own tile file, so no later run has it among
        // its outputs.
        std::filesystem::rename(dir.file("a.raw"), dir.file("set.raw"));

        // D repeats A's tiles, turned: no tile of its own.
        write_turned_picture(dir);
        r = run_in(dir, {"-q", "-m", mode.mode, "--tiles-from=set.raw", "d.bmp"});
        ASSERT_EQ(r.status, 0) << describe(r);
        // d.bmp begins with T1 turned by 180 degrees, which is tile 0 with both flip bits, then T2
        // mirrored left-right, tile 1 with bit 10.
        EXPECT_EQ(read_bytes(dir.file("d.map")), entries({0x0C00, 0x0401}));
        EXPECT_FALSE(std::filesystem::exists(dir.file("d.raw")));

        // B lacks T3: an error naming it, and nothing written.
        r = run_in(dir, {"-q", "-m", mode.mode, "--tiles-from=set.raw", "b.bmp"});
        EXPECT_EQ(r.status, 1);
        // Tile T2 of b.bmp is found mirrored, so the first tile missing is T3 in tile column 1,
        // row 0. Times 8 that gives pixel (8, 0).
        EXPECT_EQ(r.err,
                  "\n***ERROR: b.bmp: tile (1, 0), at pixel (8, 0), is not in set.raw (--tiles-from), unchanged or "
                  "mirrored; --tiles-from=set.raw,append adds the tiles it lacks\n\n");
        EXPECT_FALSE(std::filesystem::exists(dir.file("b.map")));

        r = run_in(dir, {"-q", "-m", mode.mode, "--header", "--tiles-from=set.raw,append", "b.bmp"});
        ASSERT_EQ(r.status, 0) << describe(r);
        // The appended tile is numbered after the two in the file, so T3 becomes 2, while the tile
        // already there keeps its number and flip.
        EXPECT_EQ(read_bytes(dir.file("b.map")), entries({0x0401, 0x0002}));
        EXPECT_EQ(read_bytes(dir.file("b.raw")).size(), mode.tile_bytes);
        EXPECT_NE(read_text(dir.file("b.h")).find("#define b_TilesCount 1\n"), std::string::npos);
        // Appending continues the numbering only: the added tile goes into b.raw and set.raw keeps
        // its bytes. A user of the map has to load the two one after the other.
        EXPECT_EQ(read_bytes(dir.file("set.raw")), tile_file);
    }
}

// Tiles of 1 and 2 bits a pixel are read as the BIOS's bit unpacking reads them.
TEST(TilesFrom, SmallPixelsAreReadAsTheyAreWritten) {
    // The top row and the diagonal are ink. Turning the tile by 180 degrees keeps the diagonal and
    // moves the full row to the bottom, so no mirror image equals the tile and the flip bits
    // expected below are the only possible ones.
    const Tile ink = make_tile([](int r, int c) { return static_cast<uint8_t>(r == c || r == 0 ? 1 : 0); });
    const std::vector<uint8_t> two_colors = {0, 0, 0, 248, 248, 248};
    for (const char* bpp : {"--bpp=1", "--bpp=2"}) {
        SCOPED_TRACE(bpp);
        ScratchDir dir;
        write_tiles_bmp(dir.file("font.bmp"), {ink}, 1, two_colors);
        write_tiles_bmp(dir.file("turned.bmp"), {mirrored(ink, true, true), ink}, 2, two_colors);
        ProgramResult r = run_in(dir, {"-q", "-m", bpp, "font.bmp"});
        ASSERT_EQ(r.status, 0) << describe(r);
        // 64 pixels at one bit take 8 bytes, at two bits 16.
        EXPECT_EQ(read_bytes(dir.file("font.raw")).size(), std::string(bpp) == "--bpp=1" ? 8u : 16u);
        r = run_in(dir, {"-q", "-m", bpp, "--tiles-from=font.raw", "turned.bmp"});
        ASSERT_EQ(r.status, 0) << describe(r);
        // The lookup succeeds only if the packed pixels are unpacked in the order they were
        // written: a wrong bit order would mirror each row and change the flips.
        EXPECT_EQ(read_bytes(dir.file("turned.map")), entries({0x0C00, 0x0000}));
    }
}

TEST(TilesFrom, AppendedTilesOfSharedMapsRunOnFromTheFile) {
    ScratchDir dir;
    write_three_pictures(dir);
    // The file holds T2 alone, so T2 is tile 0 here and new tiles start at 1, unlike in the tests
    // where T1 comes first.
    ASSERT_TRUE(write_bytes(dir.file("base.raw"), cat({T2})));
    const ProgramResult r =
        run_in(dir, {"-q", "-m", "--tiles-from=base.raw,append", "--shared-tiles=more.raw", "a.bmp", "b.bmp", "c.bmp"});
    ASSERT_EQ(r.status, 0) << describe(r);
    // The block receives only what the file lacks. T1 is at place 0 in it but the maps call it 1,
    // and T3 is 2, because numbers run on from base.raw's single tile.
    EXPECT_EQ(read_bytes(dir.file("more.raw")), cat({T1, T3}));
    EXPECT_EQ(read_bytes(dir.file("a.map")), entries({0x0001, 0x0000}));
    EXPECT_EQ(read_bytes(dir.file("b.map")), entries({0x0400, 0x0002}));
    // c.bmp is mapped entirely from tiles that a.bmp and b.bmp added: T3 flipped vertically as
    // tile 2 and T1 with both flips as tile 1.
    EXPECT_EQ(read_bytes(dir.file("c.map")), entries({0x0802, 0x0C01}));
}

TEST(TilesFrom, FilesAndOptionsThatCannotWorkAreErrors) {
    ScratchDir dir;
    write_three_pictures(dir);
    // 100 bytes are one tile of 64 and 36 left over. The cases that combine this file with an
    // unsuitable mode expect the message about the mode, so options are checked before the file's
    // size.
    ASSERT_TRUE(write_bytes(dir.file("odd.raw"), std::vector<uint8_t>(100, 0)));
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-m", "--tiles-from=odd.raw", "a.bmp"},
         "\n***ERROR: odd.raw (--tiles-from) is 100 bytes, not a whole number of tiles: a 8x8 tile in 256 colors "
         "takes 64 bytes (the tile file must be raw and not compressed, of the same tile size and colors as this "
         "run)\n\n"},
        {{"-m", "--tiles-from=none.raw", "a.bmp"},
         "\n***ERROR: cannot read the tile file none.raw (--tiles-from): file not found\n\n"},
        {{"-M", "--tiles-from=odd.raw", "a.bmp"},
         "\n***ERROR: --tiles-from looks the tiles up in the tile file, which -M and -MM do not: use -m or -mm\n\n"},
        {{"--tiles-from=odd.raw", "a.bmp"},
         "\n***ERROR: --tiles-from needs map mode (-m or -mm): only maps point into a tile file's tiles\n\n"},
        {{"-c16", "--shared-tiles=x", "a.bmp"},
         "\n***ERROR: --shared-tiles needs map mode (-m, -mm, -M or -MM): only maps point into a shared tile set\n\n"},
        // The run's outputs may not replace the tile file it reads.
        {{"-m", "--tiles-from=a.raw,append", "a.bmp"},
         "\n***ERROR: the output a.raw of a.bmp would overwrite the input file a.raw\n"},
        {{"-m", "--tiles-from=x.raw", "--shared-tiles=x.raw", "a.bmp"},
         "\n***ERROR: the output x.raw of the shared tiles would overwrite the input file x.raw\n"},
    };
    // These two files are proper tile files, so the overwrite cases can fail only because an
    // output has the same name as the file being read.
    ASSERT_TRUE(write_bytes(dir.file("a.raw"), cat({T1})));
    ASSERT_TRUE(write_bytes(dir.file("x.raw"), cat({T1})));
    for (const auto& c : cases) {
        // The first two arguments name the case in a failure, so each case needs at least two.
        SCOPED_TRACE(c.args.front() + " " + c.args[1]);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "-q");
        const ProgramResult r = run_in(dir, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        // Checked after each case, as all of them share one directory: a file written by a failed
        // run would show at once.
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.bmp", "a.raw", "b.bmp", "c.bmp", "odd.raw", "x.raw"}));
    }
    // A matching listing would not reveal a file replaced under its own name, so the contents are
    // compared too.
    EXPECT_EQ(read_bytes(dir.file("a.raw")), cat({T1}));
}

// The tile and palette files are what the outputs depend on, as much as the pictures.
TEST(TilesFrom, TheDependencyFileNamesTheFilesRead) {
    ScratchDir dir;
    write_three_pictures(dir);
    ASSERT_TRUE(write_bytes(dir.file("set.raw"), cat({T1, T2})));
    // The same colours in the same order as the pictures' palette, so the palette lookup cannot be
    // what fails here.
    ASSERT_TRUE(write_text(dir.file("colors.gpl"),
                           "GIMP Palette\n0 0 0\n248 0 0\n0 248 0\n0 0 248\n248 248 0\n"
                           "0 248 248\n"));
    const ProgramResult r =
        run_in(dir, {"-q", "-m", "--tiles-from=set.raw", "--palette-from=colors.gpl", "--depfile=run.d", "a.bmp"});
    ASSERT_EQ(r.status, 0) << describe(r);
    // The targets include the dependency file itself, so it is remade when an input changes. The
    // empty rule for each input keeps make from stopping when that file is later deleted. There is
    // no a.raw, because set.raw already has both tiles.
    EXPECT_EQ(read_text(dir.file("run.d")),
              "run.d \\\n a.map \\\n master.pal: \\\n a.bmp \\\n set.raw \\\n "
              "colors.gpl\n\na.bmp:\n\nset.raw:\n\ncolors.gpl:\n");
}

// --- Palettes from files -------------------------------------------------------------------

// The pictures' six colours in another order, among two the pictures do not use.
const std::vector<std::array<uint8_t, 3>> FILE_COLORS = {{0, 0, 0},   {0, 248, 248}, {8, 8, 8},   {248, 248, 0},
                                                         {0, 0, 248}, {0, 248, 0},   {248, 0, 0}, {16, 16, 16}};

// The third line is the number of colours and must be changed together with FILE_COLORS. Lines end
// in CR LF here, while bad.pal in a later test uses LF alone.
std::string jasc_text() {
    std::string text = "JASC-PAL\r\n0100\r\n8\r\n";
    for (const auto& c : FILE_COLORS)
        text += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\r\n";
    return text;
}

// Each colour line carries a name after a tab and comes after header lines, so the reader has to
// pass over both to find the numbers.
std::string gpl_text() {
    std::string text = "GIMP Palette\nName: level\nColumns: 8\n#\n";
    for (const auto& c : FILE_COLORS)
        text += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\tUntitled\n";
    return text;
}

// The table always has room for 256 colours of three bytes, 768 in all. The counted form adds four
// bytes, of which the first two give the number of colours in use, high byte first, for a total of
// 772.
std::vector<uint8_t> act_bytes(bool counted) {
    std::vector<uint8_t> bytes(768, 0);
    for (size_t i = 0; i < FILE_COLORS.size(); ++i)
        std::copy(FILE_COLORS[i].begin(), FILE_COLORS[i].end(), &bytes[3 * i]);
    if (counted) bytes.insert(bytes.end(), {0, static_cast<uint8_t>(FILE_COLORS.size()), 0xFF, 0xFF});
    return bytes;
}

// Each channel keeps its upper five bits, red lowest: (0, 248, 248) becomes 31 * 32 + 31 * 1024 =
// 0x7FE0.
std::vector<uint8_t> raw_bytes() {
    std::vector<uint16_t> words;
    for (const auto& c : FILE_COLORS)
        words.push_back(static_cast<uint16_t>((c[0] >> 3) | ((c[1] >> 3) << 5) | ((c[2] >> 3) << 10)));
    // The eight words are listed one by one, so a colour added to FILE_COLORS must be added here
    // as well.
    return entries({words[0], words[1], words[2], words[3], words[4], words[5], words[6], words[7]});
}

std::vector<uint8_t> png_bytes() {
    // One pixel for each colour, row by row. The size of 4 x 2 must match the eight entries of
    // FILE_COLORS.
    RgbPicture picture{4, 2, {}};
    for (const auto& c : FILE_COLORS) picture.rgb.insert(picture.rgb.end(), c.begin(), c.end());
    return encode_png(picture).bytes;
}

TEST(PaletteFrom, EveryFormatGivesTheSameMasterPaletteAndPictures) {
    // The master palette is the file's colours in their order; the pictures are renumbered to
    // it: picture index 1 (red) is entry 6, 2 (green) 5, 3 (blue) 4, 4 (yellow) 3, 5 (cyan) 1.
    const std::vector<uint8_t> master = [] {
        std::vector<uint8_t> words = entries({0x0000, 0x7FE0, 0x0421, 0x03FF, 0x7C00, 0x03E0, 0x001F, 0x0842});
        // The remaining 248 entries are zero, since a 256-colour palette is written at its full
        // 512 bytes.
        words.resize(512, 0);
        return words;
    }();
    // Indexed by the picture's index. Index 0 stays 0, and row 1 of T2, beginning 1 2 3 4 5,
    // becomes 6 5 4 3 1.
    const uint8_t to_file[] = {0, 6, 5, 4, 3, 1};
    std::vector<uint8_t> tiles;
    for (const Tile* t : {&T1, &T2})
        for (const uint8_t p : *t) tiles.push_back(to_file[p]);

    // Two of the files end in .pal but one is text and the other raw words, so the ending alone
    // does not tell the formats apart.
    const struct {
        const char* file;
        std::vector<uint8_t> bytes;
    } files[] = {{"level.pal", bytes_of(jasc_text())}, {"level.gpl", bytes_of(gpl_text())},
                 {"level.act", act_bytes(false)},      {"counted.act", act_bytes(true)},
                 {"master.pal", raw_bytes()},          {"level.png", png_bytes()}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        ScratchDir dir;
        write_three_pictures(dir);
        ASSERT_TRUE(write_bytes(dir.file(f.file), f.bytes));
        // The palette goes to out.pal because one case reads master.pal, the default output name,
        // and an output may not replace an input.
        const ProgramResult r =
            run_in(dir, {"-q", "-m", "-p", "out.pal", "--palette-from=" + std::string(f.file), "a.bmp"});
        ASSERT_EQ(r.status, 0) << describe(r);
        EXPECT_EQ(read_bytes(dir.file("out.pal")), master);
        EXPECT_EQ(read_bytes(dir.file("a.raw")), tiles);
    }
}

TEST(PaletteFrom, AColorThePaletteLacksIsAnErrorNamingThePixel) {
    // The reported pixel is the first one of index 5: column 4 of row 1 in T2, which stands 8
    // pixels in, so (12, 1). Row 0 and the T1 half hold no such colour.
    const struct {
        const char* name;
        std::vector<std::string> options;
        std::string palette;
        std::string err;
    } cases[] = {
        {"missing",
         {"-m"},
         "GIMP Palette\n0 0 0\n248 0 0\n0 248 0\n0 0 248\n248 248 0\n",
         "\n***ERROR: a.bmp: pixel (12, 1) has the color 0x7FE0 (red 0, green 31, blue 31 of 31), which the palette "
         "p.gpl (--palette-from) does not hold\n\n"},
        {"only at entry 0",
         {"-m"},
         "GIMP Palette\n0 248 248\n248 0 0\n0 248 0\n0 0 248\n248 248 0\n",
         "\n***ERROR: a.bmp: pixel (12, 1) has the color 0x7FE0 (red 0, green 31, blue 31 of 31), which the palette "
         "p.gpl (--palette-from) does not hold; its entry 0 holds it, which is the transparent color that only index "
         "0 of a picture takes\n\n"},
        {"past 16 colors",
         {"-m", "-c16"},
         "GIMP Palette\n0 0 0\n248 0 0\n0 248 0\n0 0 248\n248 248 0\n" + std::string(11 * 6, ' ') + "\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        write_three_pictures(dir);
        std::string palette = c.palette;
        std::string err = c.err;
        // An empty error marks the case whose palette is built here, and the palette text given in
        // the table is then not used.
        if (err.empty()) {
            // Eleven more colours, then cyan at entry 16: beyond what 16-colour data reaches.
            palette = "GIMP Palette\n0 0 0\n248 0 0\n0 248 0\n0 0 248\n248 248 0\n";
            // Entries 0 to 4 are already there and these eleven fill 5 to 15, from (8, 8, 8) to
            // (88, 8, 8). None is a colour of the pictures, so cyan is found at entry 16 only, one
            // past the reach of 16-colour data.
            for (int i = 0; i < 11; ++i) palette += std::to_string(8 + 8 * i) + " 8 8\n";
            palette += "0 248 248\n";
            err =
                "\n***ERROR: a.bmp: pixel (12, 1) has the color 0x7FE0 (red 0, green 31, blue 31 of 31), which the "
                "palette p.gpl (--palette-from) does not hold; its entry 16 holds it, but 16-color data uses its "
                "first 16 entries\n\n";
        }
        ASSERT_TRUE(write_text(dir.file("p.gpl"), palette));
        std::vector<std::string> args = c.options;
        args.insert(args.begin(), "-q");
        args.insert(args.end(), {"--palette-from=p.gpl", "a.bmp", "b.bmp"});
        const ProgramResult r = run_in(dir, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, err);
        // b.bmp was on the command line as well, and neither picture left an output.
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.bmp", "b.bmp", "c.bmp", "p.gpl"}));
    }
}

TEST(PaletteFrom, FilesAndOptionsThatCannotWorkAreErrors) {
    ScratchDir dir;
    write_three_pictures(dir);
    // A valid palette with all the pictures' colours, so the cases using it are refused for the
    // option beside it and not for the file.
    ASSERT_TRUE(write_text(dir.file("p.gpl"), gpl_text()));
    ASSERT_TRUE(write_bytes(dir.file("three.bin"), std::vector<uint8_t>{1, 2, 3}));
    ASSERT_TRUE(write_text(dir.file("bad.pal"), "JASC-PAL\n0100\n2\n0 0 0\n1 2\n"));
    ASSERT_TRUE(write_bytes(dir.file("wide.png"), [] {
        // 17 * 16 is 272 pixels, just above the 256 colours a palette can have, while each side
        // alone would be acceptable.
        RgbPicture picture{17, 16, std::vector<uint8_t>(17 * 16 * 3, 0)};
        return encode_png(picture).bytes;
    }()));
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-m", "-x", "--palette-from=p.gpl"},
         "--palette-from cannot be used with -x: it gives all pictures the one palette of the file"},
        {{"-c32k", "--palette-from=p.gpl"}, "--palette-from cannot be used with -c32k: true-color data has no palette"},
        {{"-m", "-c16", "--pack-banks", "--palette-from=p.gpl"},
         "--palette-from cannot be used with --tile-banks or --pack-banks: they lay out the palette themselves"},
        {{"-m", "--quantize", "--palette-from=p.gpl"},
         "--palette-from cannot be used with --quantize: it makes the palette itself"},
        {{"--palette-from=three.bin"},
         "three.bin (--palette-from): it is no palette file Tessoir reads (3 bytes): a JASC-PAL or GIMP palette, an "
         "Adobe .act table (768 or 772 bytes), a PNG whose pixels are the colors in order, or raw 15-bit color words "
         "(an even size up to 512 bytes)"},
        {{"--palette-from=bad.pal"},
         "bad.pal (--palette-from): line 5 is no color: expected red, green and blue, each "
         "0-255"},
        {{"--palette-from=wide.png"},
         "wide.png (--palette-from) is 17 x 16 pixels, but a PNG palette gives one color a pixel, at most 256"},
        {{"--palette-from=none.gpl"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "-q");
        args.push_back("a.bmp");
        const ProgramResult r = run_in(dir, args);
        EXPECT_EQ(r.status, 1);
        // An empty expectation selects the message for a file that is not there, which starts with
        // other words than the rest.
        EXPECT_EQ(r.err, c.err.empty() ? "\n***ERROR: cannot read the palette file none.gpl (--palette-from): file not "
                                         "found\n\n"
                                       : "\n***ERROR: " + c.err + "\n\n");
    }
    // The cases share one directory and are checked together at the end: none of the failed runs
    // may have left a file.
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"a.bmp", "b.bmp", "bad.pal", "c.bmp", "p.gpl", "three.bin", "wide.png"}));
}

// --- Palettes for an editor ----------------------------------------------------------------

TEST(PaletteFormat, EveryWrittenPaletteGetsAnEditorsFileThatReadsBack) {
    ScratchDir dir;
    write_three_pictures(dir);
    ProgramResult r = run_in(dir, {"-q", "-m", "-c16", "-fsrc", "--palette-format=jasc", "--report=run.json", "a.bmp"});
    ASSERT_EQ(r.status, 0) << describe(r);
    // The picture's 248 is 31 in five bits and is written as 255, so full intensity stays full in
    // an editor. The name master.jasc.pal keeps the file apart from the palette the program writes
    // for itself.
    std::string jasc = "JASC-PAL\r\n0100\r\n16\r\n0 0 0\r\n255 0 0\r\n0 255 0\r\n0 0 255\r\n255 255 0\r\n0 255 255\r\n";
    // Six entries are in use, and black fills the rest up to the 16 announced in the header.
    for (int i = 6; i < 16; ++i) jasc += "0 0 0\r\n";
    EXPECT_EQ(read_text(dir.file("master.jasc.pal")), jasc);
    const auto report = nlohmann::json::parse(read_text(dir.file("run.json")));
    EXPECT_TRUE(json_schema::validate(nlohmann::json::parse(read_text(TESSOIR_REPORT_SCHEMA)), report).empty());
    // The editor's palette is expected as the very last output in the report.
    const auto& last = report["outputs"].back();
    EXPECT_EQ(last["kind"], "editor_palette");
    EXPECT_EQ(last["syntax"], "jasc");
    EXPECT_EQ(last["path"], "master.jasc.pal");
    EXPECT_EQ(last["file_bytes"], jasc.size());
    EXPECT_EQ(report["options"]["palette_format"], "jasc");

    // With -x each picture's own palette, named after it; GIMP's file names the palette.
    r = run_in(dir, {"-q", "-m", "-x", "-p", "x", "--palette-format=gpl", "a.bmp", "b.bmp"});
    ASSERT_EQ(r.status, 0) << describe(r);
    const std::string gpl = read_text(dir.file("b.gpl"));
    // Only the start of the file is compared: the header with the picture's name and the first two
    // entries, with numbers padded to three places.
    EXPECT_EQ(gpl.rfind("GIMP Palette\nName: b\nColumns: 16\n#\n  0   0   0\tIndex 0\n255   0   0\tIndex 1\n", 0), 0u)
        << gpl;
    EXPECT_TRUE(std::filesystem::exists(dir.file("a.gpl")));

    // The editor's file, read back, gives the palette it was written from.
    r = run_in(dir, {"-q", "-m", "--palette-format=act", "-p", "first.pal", "a.bmp", "b.bmp"});
    ASSERT_EQ(r.status, 0) << describe(r);
    // The .act file is the longer, counted form: 768 bytes of colours and four more.
    EXPECT_EQ(read_bytes(dir.file("first.act")).size(), 772u);
    r = run_in(dir, {"-q", "-m", "--palette-from=first.act", "-p", "second.pal", "a.bmp", "b.bmp"});
    ASSERT_EQ(r.status, 0) << describe(r);
    // The editor's file stores channels stretched to 255, so equal bytes show that reading them
    // back gives the same five-bit values, and that every colour keeps its place.
    EXPECT_EQ(read_bytes(dir.file("second.pal")), read_bytes(dir.file("first.pal")));
}

}  // namespace
