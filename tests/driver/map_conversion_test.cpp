// Whole conversions in map mode: the written tiles and map must rebuild the source picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "common/bmp_writer.h"
#include "common/corpus.h"
#include "common/files.h"
#include "common/run_program.h"
#include "common/scratch_dir.h"
#include "map_rebuild.h"

namespace {

// Runs the converter on a picture in a fresh scratch directory, reads back what it wrote, and has
// rebuild turn that into 15-bit pixels which must equal the source one by one. The corpus scenes
// and the random pictures go through this helper, once for each option set that fits them. The
// later tests call the program directly and check its messages, file contents and which files
// exist. stem must be the base name the program derives from the image file, since the output
// paths start with it. With depth 0 no master.pal is read, because the tiles then hold the colours
// themselves.
void expect_rebuilds(const CorpusImage& image, const MapOptions& o, const std::string& stem) {
    ScratchDir dir;
    std::vector<std::string> args = o.args;
    args.push_back(dir.stage(image.file));
    const ProgramResult r = run_tessoir(args, dir.path);
    // ASSERT leaves only this helper, so after a failed conversion the caller's loop still goes on
    // to its next option set.
    ASSERT_EQ(r.status, 0) << r.err;
    Written w{read_bytes(dir.path + "/" + stem + ".raw"), read_bytes(dir.path + "/" + stem + ".map"),
              o.depth != 0 ? read_bytes(dir.path + "/master.pal") : std::vector<uint8_t>{}};
    // Width and height must be multiples of the tile size: rebuild fills whole tiles only and
    // leaves other pixels 0, which would still be compared below.
    const std::vector<uint16_t> picture = rebuild(w, o, image.width, image.height);
    for (size_t i = 0; i < picture.size(); ++i)
        ASSERT_EQ(picture[i], image.color15(image.idx[i])) << "pixel " << i % image.width << "," << i / image.width;
}

TEST(MapConversion, CorpusScenesRebuildExactly) {
    // The first string is both the corpus name and the stem of the written files.
    const std::pair<const char*, const char*> scenes[] = {{"scene_tiles256_pcx_pil", ".pcx"},
                                                          {"scene_tiles256_bmp4_im", ".bmp"}};
    for (const auto& [name, extension] : scenes) {
        const CorpusImage image = load_corpus(name, extension);
        for (const MapOptions& o : map_option_sets()) {
            SCOPED_TRACE(std::string(name) + " " + testing::PrintToString(o.args));
            expect_rebuilds(image, o, name);
        }
    }
}

TEST(MapConversion, RandomPicturesOfMirroredTilesRebuildExactly) {
    // A fixed seed gives the same pictures on every run, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 6; ++round) {
        // A few 8 x 8 tiles (one symmetric, one blank) placed in all four orientations.
        const uint32_t across = 4 + random() % 36, down = 4 + random() % 20;
        // At most 39 x 23 = 897 map positions, so even -M, which keeps repeated tiles, stays
        // within the 1024 tile numbers of an entry.
        const uint32_t width = across * 8, height = down * 8;
        std::vector<std::vector<uint8_t>> tiles(4, std::vector<uint8_t>(64));
        // Indices stay below 16, so the same picture also suits the -c16 option sets.
        for (auto& t : tiles)
            for (auto& p : t) p = static_cast<uint8_t>(random() % 16);
        // Columns 0 to 3 are copied onto 7 to 4 (c = 1 fills column 6), so this tile equals its
        // own horizontal mirror image and either setting of that flip bit rebuilds it.
        for (uint32_t r = 0; r < 8; ++r)
            for (uint32_t c = 0; c < 4; ++c) tiles[1][r * 8 + 7 - c] = tiles[1][r * 8 + c];
        tiles[2].assign(64, 0);
        std::vector<uint8_t> idx(width * height);
        for (uint32_t ty = 0; ty < down; ++ty)
            for (uint32_t tx = 0; tx < across; ++tx) {
                const auto& t = tiles[random() % tiles.size()];
                const bool h = random() % 2, v = random() % 2;
                for (uint32_t r = 0; r < 8; ++r)
                    for (uint32_t c = 0; c < 8; ++c)
                        idx[(ty * 8 + r) * width + tx * 8 + c] = t[(v ? 7 - r : r) * 8 + (h ? 7 - c : c)];
            }
        std::vector<uint8_t> pal(768);
        for (auto& p : pal) p = static_cast<uint8_t>(random());
        // Must outlive the option loop, since every conversion stages the picture from here into a
        // directory of its own.
        ScratchDir source;
        CorpusImage image;
        image.file = source.path + "/random.bmp";
        image.width = width;
        image.height = height;
        image.idx = idx;
        image.pal = pal;
        write_bmp8(image.file, width, height, idx, pal);
        for (const MapOptions& o : map_option_sets()) {
            // Sizes are any multiple of 8, so 16-pixel tiles could leave a strip over (40 pixels
            // hold two and a half). Screen blocks need multiples of 32 tiles: with 20 across,
            // rebuild's across / 32 would be 0.
            if (o.tile != 8 || o.blocks) continue;
            SCOPED_TRACE(testing::PrintToString(o.args) + " round " + std::to_string(round));
            expect_rebuilds(image, o, "random");
        }
    }
}

TEST(MapConversion, RemovedDuplicatesAndCountLines) {
    // Four copies of one tile side by side: one tile written, every entry 0.
    std::vector<uint8_t> idx(32 * 8), pal(768, 0);
    // The value depends on x % 8, so x = 1 and x = 9 agree in every row and the four tiles are
    // identical.
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 32; ++x) idx[y * 32 + x] = static_cast<uint8_t>(1 + (x % 8 + y) % 3);
    for (int i = 0; i < 768; ++i) pal[i] = static_cast<uint8_t>(i * 7);
    ScratchDir dir;
    write_bmp8(dir.path + "/four.bmp", 32, 8, idx, pal);
    const ProgramResult r = run_tessoir({"-m", "four.bmp"}, dir.path);
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Number of tiles before optimization: 0004\nNumber of tiles after  optimization: 0001\n"),
              std::string::npos);
    EXPECT_EQ(read_bytes(dir.path + "/four.raw").size(), 64u);
    // Four entries of two bytes each.
    EXPECT_EQ(read_bytes(dir.path + "/four.map"), std::vector<uint8_t>(8, 0));

    // This run writes four.map.c and four.raw.c, names the first run did not use, so leftovers
    // cannot satisfy the checks below.
    const ProgramResult c = run_tessoir({"-m", "-f", "src", "four.bmp"}, dir.path);
    ASSERT_EQ(c.status, 0);
    const std::string map = read_text(dir.path + "/four.map.c");
    EXPECT_EQ(map.substr(0, 23), "/*\n * 4x1 map data\n */\n");
    EXPECT_NE(map.find("extern const unsigned short four_Map[4] = {\n0x0000, 0x0000, 0x0000, 0x0000\n};\n"),
              std::string::npos);
    EXPECT_NE(read_text(dir.path + "/four.raw.c").find("// four (64 uncompressed bytes)\n"), std::string::npos);
}

// A map whose tile numbers, counted from the -v offset, do not fit its entries (10 bits, 8 with
// -rs) would show garbage: that picture's tiles and map are not written, the run goes on with
// the others and fails. Without a map (-D) the numbers land nowhere and stay a warning.
TEST(MapConversion, AMapThatCannotHoldItsTilesIsNotWritten) {
    ScratchDir dir;
    // 33 x 32 tiles, every one different; and one tile alone.
    std::vector<uint8_t> noise(264 * 256), pal(768);
    std::mt19937 rng(3);
    for (uint8_t& p : noise) p = static_cast<uint8_t>(rng() % 200);
    for (int i = 0; i < 768; ++i) pal[i] = static_cast<uint8_t>(i * 7);
    // 264 / 8 = 33 by 256 / 8 = 32 gives 1056 tiles, 32 more than 10-bit entries can number.
    write_bmp8(dir.file("busy.bmp"), 264, 256, noise, pal);
    write_bmp8(dir.file("one.bmp"), 8, 8, std::vector<uint8_t>(64, 1), pal);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> written;  // besides the inputs
        std::string err;                   // a part of standard error, or the whole of it when empty is wanted
    };
    // The highest number used is offset + tiles kept - 1. One tile at offset 1023 therefore just
    // fits, while 256 with -rs is one past the limit of 255.
    const Case cases[] = {
        {{"-m", "busy.bmp", "one.bmp"},
         1,
         {"master.pal", "one.map", "one.raw"},
         "\n***ERROR: busy.bmp: its map cannot hold its tiles: 1056 tiles kept, numbered from offset 0 (-v), but map "
         "entries hold tile numbers 0 to 1023; its tiles and map are not written. What helps: a larger tile size (-t); "
         "the picture in parts\n"},
        {{"-m", "-rs", "-v", "256", "one.bmp"},
         1,
         {"master.pal"},
         "1 tiles kept, numbered from offset 256 (-v), but map entries hold tile numbers 0 to 255; its tiles and map "
         "are not written. What helps: an offset of at most 255; a text map, without -rs (1024 tiles);"},
        {{"-m", "-v", "-1", "one.bmp"}, 1, {"master.pal"}, "What helps: an offset of 0 or more;"},
        {{"-M", "-F", "-x", "busy.bmp"}, 1, {}, "What helps: -m in place of -M (repeated tiles stored once); a larger"},
        {{"-m", "-B", "-F", "busy.bmp"},
         1,
         {"master.pal"},
         "What helps: leaving out -B (every repeated tile stored once); leaving out -F (mirrored tiles stored once);"},
        {{"-m", "-v", "1023", "one.bmp"}, 0, {"master.pal", "one.map", "one.raw"}, ""},
        {{"-m", "-D", "busy.bmp"},
         0,
         {"busy.raw", "master.pal"},
         "\n***WARNING: busy.bmp: number of tiles (1056) exceeds 1024!\n"},
    };
    for (const Case& c : cases) {
        // The last argument but one differs in every case and so names it; a new case needs at
        // least two arguments.
        SCOPED_TRACE(c.args[c.args.size() - 2]);
        // The cases share one directory, so outputs of the case before must go, or the listing at
        // the end would count them.
        for (const std::string& name : dir.entries())
            if (!name.ends_with(".bmp")) std::filesystem::remove(dir.file(name));
        std::vector<std::string> args = {"-q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult r = run_tessoir(args, dir.path);
        EXPECT_EQ(r.status, c.status);
        if (c.err.empty() || c.status == 0)
            EXPECT_EQ(r.err, c.err);
        else
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        std::vector<std::string> written = c.written;
        // Both inputs stay in place throughout; sorting is needed because the listing is compared
        // element by element.
        written.insert(written.end(), {"busy.bmp", "one.bmp"});
        std::sort(written.begin(), written.end());
        EXPECT_EQ(dir.entries(), written);
    }
}

}  // namespace
