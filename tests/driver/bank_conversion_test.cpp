// 16-colour maps with palette banks per tile (--tile-banks, --pack-banks): the written tiles,
// map and palette must rebuild the source picture, and the errors must stop the run before
// anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "bank_rebuild.h"
#include "common/bmp_writer.h"
#include "common/corpus.h"
#include "common/files.h"
#include "common/run_program.h"
#include "common/scratch_dir.h"
#include "palette/banks.h"
#include "tests/palette/planted_banks.h"

using namespace tessoir;

namespace {

// A picture made for a test: indices top row first, 256 RGB triples.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> idx;
    std::vector<uint8_t> pal = std::vector<uint8_t>(768, 0);

    uint16_t color15(uint8_t i) const {
        return static_cast<uint16_t>((pal[3 * i] >> 3) | ((pal[3 * i + 1] >> 3) << 5) | ((pal[3 * i + 2] >> 3) << 10));
    }
    void set_word(uint8_t i, uint16_t word) {
        pal[3 * i] = static_cast<uint8_t>((word & 31) << 3);
        pal[3 * i + 1] = static_cast<uint8_t>(((word >> 5) & 31) << 3);
        pal[3 * i + 2] = static_cast<uint8_t>(((word >> 10) & 31) << 3);
    }
};

// Tiles of 8 x 8 laid out `across` to a row, each drawn by its own function of (row, column).
Picture tiled_picture(uint32_t across, const std::vector<std::vector<uint8_t>>& tiles) {
    Picture p;
    p.width = 8 * across;
    p.height = 8 * static_cast<uint32_t>((tiles.size() + across - 1) / across);
    p.idx.assign(size_t{p.width} * p.height, 0);
    for (size_t t = 0; t < tiles.size(); ++t)
        for (uint32_t r = 0; r < 8; ++r)
            for (uint32_t c = 0; c < 8; ++c)
                p.idx[(t / across * 8 + r) * p.width + t % across * 8 + c] = tiles[t][r * 8 + c];
    return p;
}

// A tile showing each of `indices` and some transparent pixels, in an unsymmetric pattern.
std::vector<uint8_t> tile_of(const std::vector<uint8_t>& indices, unsigned seed = 0) {
    std::vector<uint8_t> t(64, 0);
    for (size_t i = 0; i < 64; ++i) {
        const size_t k = (i * 5 + seed + i / 9) % (indices.size() + 2);
        t[i] = k < indices.size() ? indices[k] : 0;
    }
    for (size_t k = 0; k < indices.size(); ++k) t[(k * 3 + seed) % 61 + 1] = indices[k];
    return t;
}

using Written = BankedData;

struct Conversion {
    ProgramResult result;
    Written written;
    std::vector<std::string> entries;  // files in the directory afterwards
};

Conversion convert(const Picture& picture, std::vector<std::string> args) {
    ScratchDir dir;
    write_bmp8(dir.file("pic.bmp"), picture.width, picture.height, picture.idx, picture.pal);
    args.push_back("pic.bmp");
    Conversion c;
    c.result = run_tessoir(args, dir.path);
    c.entries = dir.entries();
    c.written = {read_bytes(dir.file("pic.raw")), read_bytes(dir.file("pic.map")), read_bytes(dir.file("master.pal"))};
    return c;
}

uint16_t map_entry(const Written& w, size_t i) { return u16_at(w.map, i); }

// Rebuilds the picture as the console shows it, the palette file loaded at bank first_bank.
std::vector<uint16_t> rebuild(const Written& w, uint32_t width, uint32_t height, int first_bank = 0) {
    return shown_in_banks(w, width, height, first_bank).words;
}

void expect_rebuilds(const Picture& picture, const Written& w, int first_bank = 0) {
    const std::vector<uint16_t> shown = rebuild(w, picture.width, picture.height, first_bank);
    for (size_t i = 0; i < shown.size(); ++i)
        ASSERT_EQ(shown[i], picture.color15(picture.idx[i]))
            << "pixel " << i % picture.width << "," << i / picture.width;
}

// Distinct colour words; index 0 of every test picture is 0x7FFF, which none of them is.
std::vector<uint16_t> distinct_words_but_white(std::mt19937& rng, size_t count) {
    std::set<uint16_t> seen{0x7FFF};
    std::vector<uint16_t> words;
    while (words.size() < count) {
        const auto w = static_cast<uint16_t>(rng() % 32768);
        if (seen.insert(w).second) words.push_back(w);
    }
    return words;
}

// --- --tile-banks ----------------------------------------------------------------------------

// Four tiles: bank 0, bank 2 with the same 4-bit pixels, blank, bank 5 mirrored.
Picture drawn_in_banks() {
    const std::vector<uint8_t> low = tile_of({1, 2, 3, 9});
    std::vector<uint8_t> bank2 = low, bank5(64);
    for (auto& p : bank2) p = p ? static_cast<uint8_t>(p + 32) : 0;
    for (uint32_t r = 0; r < 8; ++r)
        for (uint32_t c = 0; c < 8; ++c) bank5[r * 8 + c] = low[r * 8 + 7 - c] ? low[r * 8 + 7 - c] + 80 : 0;
    Picture p = tiled_picture(4, {low, bank2, std::vector<uint8_t>(64, 0), bank5});
    for (int i = 0; i < 256; ++i) p.set_word(static_cast<uint8_t>(i), static_cast<uint16_t>(i * 97 % 32768));
    return p;
}

TEST(TileBanks, BankBitsFromThePixelsAndOneStoredTileForAllBanks) {
    const Picture picture = drawn_in_banks();
    const Conversion c = convert(picture, {"-c16", "-m", "--tile-banks"});
    ASSERT_EQ(c.result.status, 0) << c.result.err;
    EXPECT_EQ(c.result.err, "");
    // One tile of data for the three coloured tiles, one blank.
    EXPECT_EQ(c.written.tiles.size(), 64u);
    EXPECT_EQ(map_entry(c.written, 0), 0x0000);
    EXPECT_EQ(map_entry(c.written, 1), 0x2000);
    EXPECT_EQ(map_entry(c.written, 2), 0x0001);
    EXPECT_EQ(map_entry(c.written, 3), 0x5400);
    // Up to the highest bank used: banks 0 to 5.
    EXPECT_EQ(c.written.palette.size(), 6u * 32);
    expect_rebuilds(picture, c.written);

    // -M keeps every tile; the bank bits stay.
    const Conversion all = convert(picture, {"-c16", "-M", "--tile-banks"});
    ASSERT_EQ(all.result.status, 0) << all.result.err;
    EXPECT_EQ(all.written.tiles.size(), 4u * 32);
    EXPECT_EQ(map_entry(all.written, 1), 0x2001);
    expect_rebuilds(picture, all.written);
}

TEST(TileBanks, ATileSpanningTwoGroupsStopsTheRun) {
    Picture picture = drawn_in_banks();
    picture.idx[5 * picture.width + 8 * 3 + 2] = 0x31;  // tile (3, 0): bank 5 and bank 3
    const Conversion c = convert(picture, {"-c16", "-m", "--tile-banks"});
    EXPECT_EQ(c.result.status, 1);
    EXPECT_NE(c.result.err.find("pic.bmp: tile (3, 0) has colors of banks "), std::string::npos) << c.result.err;
    EXPECT_EQ(c.entries, std::vector<std::string>{"pic.bmp"});
}

// Pictures drawn in banks share one palette at their own indices: a second picture may add
// indices, but not give one another colour.
TEST(TileBanks, PicturesShareOnePaletteAtTheirOwnIndices) {
    ScratchDir dir;
    const Picture a = drawn_in_banks();
    Picture b = tiled_picture(1, {tile_of({0x71, 0x72})});
    b.pal = a.pal;
    b.set_word(0x71, 0x1234);  // unused by a
    write_bmp8(dir.file("a.bmp"), a.width, a.height, a.idx, a.pal);
    write_bmp8(dir.file("b.bmp"), b.width, b.height, b.idx, b.pal);
    const ProgramResult r = run_tessoir({"-c16", "-m", "--tile-banks", "a.bmp", "b.bmp"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> palette = read_bytes(dir.file("master.pal"));
    EXPECT_EQ(palette.size(), 8u * 32);
    expect_rebuilds(a, {read_bytes(dir.file("a.raw")), read_bytes(dir.file("a.map")), palette});
    expect_rebuilds(b, {read_bytes(dir.file("b.raw")), read_bytes(dir.file("b.map")), palette});

    b.set_word(0x21, 0x4321);  // used by a as another colour
    b.idx[9] = 0x21;
    b.idx[10] = 0x22;
    for (uint8_t& p : b.idx)
        if (p >= 0x70) p = static_cast<uint8_t>(p - 0x50);
    write_bmp8(dir.file("b.bmp"), b.width, b.height, b.idx, b.pal);
    const ProgramResult bad = run_tessoir({"-c16", "-m", "--tile-banks", "a.bmp", "b.bmp"}, dir.path);
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("b.bmp gives palette index 33 another color (0x4321) than an earlier picture"),
              std::string::npos)
        << bad.err;
}

TEST(TileBanks, TrueColorPicturesHaveNoIndicesToTakeBanksFrom) {
    ScratchDir dir;
    const std::string name = dir.stage(std::string(TESSOIR_FIXTURES) + "/png/rgb8_pil.png");
    const ProgramResult r = run_tessoir({"-q", "-c16", "-m", "--tile-banks", name}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "\n***ERROR: rgb8_pil.png is a true-color picture: --tile-banks takes the banks from palette "
              "indices, which it has none of (--pack-banks arranges its colors)\n\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{name});
}

// --- --pack-banks ----------------------------------------------------------------------------

// A picture whose tiles show these colour sets (words), 8 tiles to a row.
Picture picture_of_sets(const std::vector<std::vector<uint16_t>>& sets) {
    Picture p;
    p.set_word(0, 0x7FFF);
    std::map<uint16_t, uint8_t> index;
    std::vector<std::vector<uint8_t>> tiles;
    for (size_t t = 0; t < sets.size(); ++t) {
        std::vector<uint8_t> indices;
        for (const uint16_t w : sets[t]) {
            auto [at, added] = index.emplace(w, static_cast<uint8_t>(index.size() + 1));
            if (added) p.set_word(at->second, w);
            indices.push_back(at->second);
        }
        tiles.push_back(tile_of(indices, static_cast<unsigned>(t)));
    }
    EXPECT_LT(index.size(), 256u);
    Picture laid = tiled_picture(8, tiles);
    laid.pal = p.pal;
    return laid;
}

// K banks of 8 own colours and 7 of a shared pool of 10; each bank's own 8 form a tile, and no
// two of those fit one bank, so K banks are needed. Other tiles take 6 to 10 colours of one
// bank. The first seed from `seed` on where first fit by decreasing colour count needs more.
std::vector<std::vector<uint16_t>> greedy_trap(int k, unsigned seed) {
    for (;; seed += 1000) {
        std::mt19937 rng(seed);
        const std::vector<uint16_t> words = distinct_words_but_white(rng, 8 * k + 10);
        const std::vector<uint16_t> pool(words.begin() + 8 * k, words.end());
        std::vector<std::vector<uint16_t>> tiles, banks;
        for (int b = 0; b < k; ++b) {
            std::vector<uint16_t> own(words.begin() + 8 * b, words.begin() + 8 * (b + 1));
            tiles.push_back(own);
            std::vector<uint16_t> shared = pool;
            std::shuffle(shared.begin(), shared.end(), rng);
            own.insert(own.end(), shared.begin(), shared.begin() + 7);
            banks.push_back(own);
        }
        while (tiles.size() < 6u * k) {
            std::vector<uint16_t> bank = banks[rng() % k];
            std::shuffle(bank.begin(), bank.end(), rng);
            bank.resize(6 + rng() % 5);
            tiles.push_back(bank);
        }
        if (first_fit_decreasing_banks(tiles, BANK_CAPACITY) > k) return tiles;
    }
}

TEST(PackBanks, ReachesTheFewestBanksWhereGreedyNeedsMoreAndRebuildsThePicture) {
    for (const int k : {3, 5}) {
        SCOPED_TRACE("K=" + std::to_string(k));
        const Picture picture = picture_of_sets(greedy_trap(k, 40 + k));
        const Conversion c = convert(picture, {"-c16", "-m", "--pack-banks"});
        ASSERT_EQ(c.result.status, 0) << c.result.err;
        EXPECT_NE(c.result.out.find("Palette banks used: " + std::to_string(k) + " (proven fewest)\n"),
                  std::string::npos)
            << c.result.out;
        EXPECT_EQ(c.written.palette.size(), size_t(k) * 32);
        for (int b = 0; b < k; ++b) EXPECT_EQ(u16_at(c.written.palette, 16 * b), 0x7FFF);
        expect_rebuilds(picture, c.written);
    }
}

TEST(PackBanks, FirstBankFromMinusB) {
    const Picture picture = picture_of_sets(greedy_trap(3, 43));
    const Conversion c = convert(picture, {"-c16", "-m", "--pack-banks", "-b13", "-q"});
    ASSERT_EQ(c.result.status, 0) << c.result.err;
    EXPECT_EQ(c.result.out.find("Palette banks"), std::string::npos);
    std::set<int> banks;
    for (size_t i = 0; i < c.written.map.size() / 2; ++i) banks.insert(map_entry(c.written, i) >> 12);
    EXPECT_EQ(banks, (std::set<int>{13, 14, 15}));
    expect_rebuilds(picture, c.written, 13);
}

TEST(PackBanks, ErrorsStopTheRunBeforeAnythingIsWritten) {
    std::vector<uint16_t> sixteen(16);
    for (size_t i = 0; i < 16; ++i) sixteen[i] = static_cast<uint16_t>(100 + i);
    std::vector<std::vector<uint16_t>> over = {{1, 2}, {3}, {4, 5}, {6}, {7}, {8}, {9}, {10}, {11, 12}, sixteen};
    const Picture trap = picture_of_sets(greedy_trap(3, 43));
    struct Case {
        const char* name;
        Picture picture;
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {"a tile of 16 colours",
         picture_of_sets(over),
         {"-c16", "-m", "--pack-banks"},
         "***ERROR: pic.bmp: tile (1, 1) has 16 colors, but a palette bank holds at most 15 besides the transparent "
         "color\n"},
        {"more banks than allowed",
         trap,
         {"-c16", "-m", "--pack-banks=2"},
         "***ERROR: the tiles need 3 palette banks, but --pack-banks allows 2\n"},
        {"no room above -b",
         trap,
         {"-c16", "-m", "--pack-banks", "-b14"},
         "***ERROR: the tiles need 3 palette banks, but from first bank 14 (-b) only 2 are left\n"},
        {"256 colours",
         trap,
         {"-m", "--pack-banks"},
         "***ERROR: --pack-banks needs 16-color map mode (-c16 with -m or -M)\n"},
        {"no map",
         trap,
         {"-c16", "--tile-banks"},
         "***ERROR: --tile-banks needs 16-color map mode (-c16 with -m or -M)\n"},
        {"both",
         trap,
         {"-c16", "-m", "--tile-banks", "--pack-banks"},
         "***ERROR: --tile-banks and --pack-banks cannot be used together\n"},
        {"-b with --tile-banks",
         trap,
         {"-c16", "-m", "--tile-banks", "-b1"},
         "***ERROR: -b cannot be used with --tile-banks: the picture's indices give the banks\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Conversion r = convert(c.picture, c.args);
        EXPECT_EQ(r.result.status, 1);
        EXPECT_NE(r.result.err.find(c.message), std::string::npos) << r.result.err;
        EXPECT_EQ(r.entries, std::vector<std::string>{"pic.bmp"});
    }
}

// The first two tiles fill bank 0 = {10, 20, ..., 150} and bank 1 = {30, 40, 1000, ..., 1012}.
// Tile 2 shows 10 and 20 (indices 1 and 2 of bank 0); tile 3 shows 30 and 40 in the same
// pattern: it fits both banks, and under bank 1 (indices 1 and 2) it repeats tile 2.
TEST(PackBanks, ATileThatFitsTwoBanksTakesTheOneWhereItRepeatsAKeptTile) {
    std::vector<uint16_t> first, second = {30, 40};
    for (uint16_t w = 10; w <= 150; w += 10) first.push_back(w);
    for (uint16_t w = 1000; w <= 1012; ++w) second.push_back(w);
    Picture picture = picture_of_sets({first, second, {10, 20}, {30, 40}});
    // Tiles 2 and 3 in one pattern: the colours 10 and 20 are indices 1 and 2, 30 and 40 are 3, 4.
    for (uint32_t r = 0; r < 8; ++r)
        for (uint32_t c = 0; c < 8; ++c) {
            const uint8_t v = picture.idx[r * picture.width + 16 + c];
            picture.idx[r * picture.width + 24 + c] = v == 0 ? 0 : static_cast<uint8_t>(v + 2);
        }
    ASSERT_EQ(picture.color15(3), 30);
    for (const char* bank : {"-b0", "-b4"}) {
        SCOPED_TRACE(bank);
        const int first_bank = bank[2] - '0';
        const Conversion c = convert(picture, {"-c16", "-m", "--pack-banks", bank});
        ASSERT_EQ(c.result.status, 0) << c.result.err;
        EXPECT_NE(c.result.out.find("Palette banks used: 2 (proven fewest)\n"), std::string::npos);
        EXPECT_EQ(c.written.tiles.size(), 4u * 32);  // three coloured tiles and the blank ones
        EXPECT_EQ(map_entry(c.written, 2), 0x0002 | first_bank << 12);
        EXPECT_EQ(map_entry(c.written, 3), 0x0002 | (first_bank + 1) << 12);
        expect_rebuilds(picture, c.written, first_bank);
    }
}

// The search is bounded by its effort, never by the clock: a planted instance whose proof takes
// 1.3 units of effort is not proven with 1 and is with the default, on any machine. A time limit
// that runs out first stops it all the same, with a warning that names the effort reached.
TEST(PackBanks, TheEffortBoundsTheSearchAndTheTimeLimitOnlyWarns) {
    const PlantedTiles sets = planted_tiles(13, 52, 3, 8, 413);
    for (const auto& set : sets) ASSERT_EQ(std::count(set.begin(), set.end(), 0x7FFF), 0);
    const Picture picture = picture_of_sets(sets);
    struct Case {
        std::vector<std::string> options;
        const char* line;
        const char* warning;  // empty: none
    };
    const Case cases[] = {
        {{}, "Palette banks used: 12 (proven fewest)\n", ""},
        {{"--pack-effort=1"}, "Palette banks used: 12 (not proven fewest)\n", ""},
        {{"--pack-effort=0", "--pack-time=0"}, "Palette banks used: 12 (not proven fewest)\n", ""},
        {{"--pack-time=0"},
         "Palette banks used: 12 (not proven fewest)\n",
         "\n***WARNING: --pack-banks stopped at the time limit (--pack-time=0) after effort 0.0 of 80 (--pack-effort): "
         "its banks may differ on a faster or slower machine; give it more time, or less effort for the same banks "
         "everywhere\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-c16", "-m", "--pack-banks"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(args.back());
        const Conversion r = convert(picture, args);
        ASSERT_EQ(r.result.status, 0) << r.result.err;
        EXPECT_NE(r.result.out.find(c.line), std::string::npos) << r.result.out;
        EXPECT_EQ(r.result.err, c.warning);
        expect_rebuilds(picture, r.written);
    }
}

// --- Real pictures -----------------------------------------------------------------------------

TEST(PackBanks, CorpusScenes) {
    // 16 colours: one bank, the picture rebuilt exactly.
    const CorpusImage tiles256 = load_corpus("scene_tiles256_pcx_pil", ".pcx");
    {
        ScratchDir dir;
        const ProgramResult r = run_tessoir({"-c16", "-m", "--pack-banks", dir.stage(tiles256.file)}, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("Palette banks used: 1 (proven fewest)\n"), std::string::npos);
        Picture picture{tiles256.width, tiles256.height, tiles256.idx, tiles256.pal};
        expect_rebuilds(picture,
                        {read_bytes(dir.file("scene_tiles256_pcx_pil.raw")),
                         read_bytes(dir.file("scene_tiles256_pcx_pil.map")), read_bytes(dir.file("master.pal"))});
    }

    // 226 colours, tiles of up to 47: the first tile in reading order over 15 is named.
    const CorpusImage scene = load_corpus("scene_pic240_bmp8_im", ".bmp");
    Picture picture{240, 160, scene.idx, scene.pal};
    std::string expected;
    for (uint32_t t = 0; t < 30 * 20 && expected.empty(); ++t) {
        std::set<uint16_t> colors;
        for (uint32_t r = 0; r < 8; ++r)
            for (uint32_t c = 0; c < 8; ++c) {
                const uint8_t i = picture.idx[(t / 30 * 8 + r) * 240 + t % 30 * 8 + c];
                if (i != 0) colors.insert(picture.color15(i));
            }
        if (colors.size() > 15)
            expected = "tile (" + std::to_string(t % 30) + ", " + std::to_string(t / 30) + ") has " +
                       std::to_string(colors.size()) + " colors";
    }
    ScratchDir dir;
    const ProgramResult r = run_tessoir({"-c16", "-m", "--pack-banks", dir.stage(scene.file)}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("scene_pic240_bmp8_im.bmp: " + expected), std::string::npos) << r.err;

    // The top left 120 x 80 of the scene with each tile kept to its four most common colours:
    // 91 colours, packed into banks (no more than first fit needs) and rebuilt exactly.
    Picture reduced{120, 80, std::vector<uint8_t>(120 * 80), scene.pal};
    std::vector<std::vector<uint16_t>> sets;
    for (uint32_t t = 0; t < 15 * 10; ++t) {
        auto source = [&](uint32_t r, uint32_t c) { return picture.idx[(t / 15 * 8 + r) * 240 + t % 15 * 8 + c]; };
        std::map<uint8_t, int> counts;
        for (uint32_t r = 0; r < 8; ++r)
            for (uint32_t c = 0; c < 8; ++c) ++counts[source(r, c)];
        std::vector<std::pair<int, uint8_t>> order;
        for (const auto& [i, n] : counts) order.push_back({-n, i});
        std::sort(order.begin(), order.end());
        order.resize(std::min<size_t>(4, order.size()));
        std::set<uint16_t> colors;
        for (uint32_t r = 0; r < 8; ++r)
            for (uint32_t c = 0; c < 8; ++c) {
                uint8_t i = source(r, c);
                if (std::none_of(order.begin(), order.end(), [&](const auto& o) { return o.second == i; }))
                    i = order.front().second;
                reduced.idx[(t / 15 * 8 + r) * 120 + t % 15 * 8 + c] = i;
                if (i != 0) colors.insert(reduced.color15(i));
            }
        sets.emplace_back(colors.begin(), colors.end());
    }
    const Conversion c = convert(reduced, {"-c16", "-m", "--pack-banks", "--pack-time=0.5"});
    ASSERT_EQ(c.result.status, 0) << c.result.err;
    const size_t at = c.result.out.find("Palette banks used: ");
    ASSERT_NE(at, std::string::npos);
    const int used = std::stoi(c.result.out.substr(at + 20));
    EXPECT_LE(used, first_fit_decreasing_banks(sets, BANK_CAPACITY));
    EXPECT_EQ(c.written.palette.size(), size_t(used) * 32);
    expect_rebuilds(reduced, c.written);
}

// With -x every picture has banks of its own, in its own palette file.
TEST(PackBanks, PerImageBanksWithoutMerging) {
    ScratchDir dir;
    const Picture a = picture_of_sets(greedy_trap(3, 43));
    const Picture b = drawn_in_banks();
    write_bmp8(dir.file("a.bmp"), a.width, a.height, a.idx, a.pal);
    write_bmp8(dir.file("b.bmp"), b.width, b.height, b.idx, b.pal);
    const ProgramResult r = run_tessoir({"-c16", "-m", "-x", "--pack-banks", "a.bmp", "b.bmp"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Palette banks used: 3 (proven fewest)\nPalette banks used: 1 (proven fewest)\n"),
              std::string::npos)
        << r.out;
    expect_rebuilds(a, {read_bytes(dir.file("a.raw")), read_bytes(dir.file("a.map")), read_bytes(dir.file("a.pal"))});
    expect_rebuilds(b, {read_bytes(dir.file("b.raw")), read_bytes(dir.file("b.map")), read_bytes(dir.file("b.pal"))});
}

}  // namespace
