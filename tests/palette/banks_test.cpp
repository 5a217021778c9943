#include "palette/banks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "tests/palette/planted_banks.h"

using namespace tessoir;

namespace {

using Tiles = PlantedTiles;

// An effort far above what these cases need, and a time limit that a slow build does not reach.
BankPackOptions options(int max_banks = MAX_BANKS, int capacity = BANK_CAPACITY) {
    BankPackOptions o;
    o.capacity = capacity;
    o.max_banks = max_banks;
    o.effort = 2'000'000;
    o.time_limit = 600.0;
    return o;
}

// Every bank within capacity and without repeats; every tile's list ascending and naming exactly
// the banks that hold all its colours.
void expect_valid(const Tiles& tiles, const BankPacking& r, int capacity = BANK_CAPACITY) {
    ASSERT_EQ(r.error, BankPackError::NONE);
    ASSERT_EQ(static_cast<int>(r.banks.size()), r.banks_needed);
    EXPECT_LE(r.lower_bound, r.banks_needed);
    EXPECT_EQ(r.proven, r.lower_bound == r.banks_needed);
    EXPECT_LE(r.banks_needed, r.heuristic_banks);
    std::vector<std::set<uint16_t>> banks;
    for (const auto& bank : r.banks) {
        EXPECT_FALSE(bank.empty());
        EXPECT_LE(static_cast<int>(bank.size()), capacity);
        banks.emplace_back(bank.begin(), bank.end());
        EXPECT_EQ(banks.back().size(), bank.size()) << "a colour twice in one bank";
    }
    ASSERT_EQ(r.tile_banks.size(), tiles.size());
    for (size_t t = 0; t < tiles.size(); ++t) {
        std::vector<uint8_t> fitting;
        for (size_t b = 0; b < banks.size(); ++b)
            if (std::ranges::all_of(tiles[t], [&](uint16_t c) { return banks[b].count(c) > 0; }))
                fitting.push_back(static_cast<uint8_t>(b));
        EXPECT_EQ(r.tile_banks[t], fitting) << "tile " << t;
        EXPECT_FALSE(fitting.empty()) << "tile " << t << " fits no bank";
    }
}

// K disjoint banks of 15 random colour words; each tile takes `lo` to `hi` colours of one bank.
Tiles planted(int k, size_t tiles, int lo, int hi, unsigned seed) {
    std::mt19937 rng(seed);
    const std::vector<uint16_t> words = distinct_words(rng, 15 * k);
    Tiles out;
    for (size_t t = 0; t < tiles; ++t) {
        const auto b = static_cast<ptrdiff_t>(rng() % k);
        const std::vector<uint16_t> bank(words.begin() + 15 * b, words.begin() + 15 * (b + 1));
        out.push_back(pick(rng, bank, lo + rng() % (hi - lo + 1)));
    }
    return out;
}

size_t distinct_colors(const Tiles& tiles) {
    std::set<uint16_t> all;
    for (const auto& t : tiles) all.insert(t.begin(), t.end());
    return all.size();
}

// Planted banks with tiles of 6 to 10 colours, the first seed from `seed` on where first fit by
// decreasing colour count opens more than K banks.
Tiles greedy_trap(int k, unsigned seed) {
    for (;; seed += 1000) {
        Tiles tiles = planted(k, 6 * k, 6, 10, seed);
        if (first_fit_decreasing_banks(tiles, BANK_CAPACITY) > k) return tiles;
    }
}

// Small capacity makes a readable trap: first fit puts {1,2} and {5,6} together.
TEST(PackBanks, SmallTrapThatFirstFitGetsWrong) {
    const Tiles tiles = {{1, 2}, {5, 6}, {3, 4}, {7, 8}, {1, 3}, {6, 8}};
    EXPECT_EQ(first_fit_decreasing_banks(tiles, 4), 3);
    const BankPacking r = pack_banks(tiles, options(MAX_BANKS, 4));
    expect_valid(tiles, r, 4);
    EXPECT_EQ(r.banks_needed, 2);
    EXPECT_TRUE(r.proven);
    EXPECT_EQ(r.banks, (std::vector<std::vector<uint16_t>>{{1, 2, 3, 4}, {5, 6, 7, 8}}));
}

TEST(PackBanks, ReachesTheKnownFewestWhereGreedyNeedsMore) {
    struct Case {
        const char* kind;
        int k;
        Tiles tiles;
    };
    std::vector<Case> cases;
    for (int k : {3, 5, 8, 12, 16}) cases.push_back({"disjoint banks", k, greedy_trap(k, 300 + k)});
    for (int k : {3, 4, 6, 8, 12, 16}) cases.push_back({"overlapping banks", k, overlapping_trap(k, 400 + k)});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " K=" + std::to_string(c.k));
        const BankPacking r = pack_banks(c.tiles, options());
        expect_valid(c.tiles, r);
        EXPECT_EQ(r.banks_needed, c.k);
        EXPECT_TRUE(r.proven);
    }
}

TEST(PackBanks, PlantedBanksAreFoundAndProvenWhenAllColorsAreUsed) {
    int proven = 0;
    BankPackOptions o = options();
    o.effort = 50'000;  // some cannot be proven
    for (int k = 2; k <= 16; ++k)
        for (unsigned seed : {1u, 2u})
            for (auto [lo, hi, per_bank] : {std::tuple{1, 15, 12}, std::tuple{4, 12, 5}, std::tuple{3, 8, 4}}) {
                SCOPED_TRACE("K=" + std::to_string(k) + " seed " + std::to_string(seed) + " sizes " +
                             std::to_string(lo) + "-" + std::to_string(hi));
                const Tiles tiles = planted(k, per_bank * k, lo, hi, seed * 100 + k);
                const BankPacking r = pack_banks(tiles, o);
                expect_valid(tiles, r);
                EXPECT_LE(r.banks_needed, k);
                // Every colour of every bank in use: fewer than K banks cannot hold them.
                if (distinct_colors(tiles) == 15u * k) {
                    EXPECT_EQ(r.banks_needed, k);
                    EXPECT_TRUE(r.proven);
                }
                proven += r.proven;
            }
    EXPECT_GE(proven, 70);
}

// Every pair of 5 colours, banks of 4: two banks each lack a colour, and the pair of those two
// colours fits neither, so 3 are needed; the colour count and the clique bound say only 2.
TEST(PackBanks, ExactSearchProvesWhatTheBoundsCannot) {
    Tiles tiles;
    for (uint16_t a = 1; a <= 5; ++a)
        for (uint16_t b = a + 1; b <= 5; ++b) tiles.push_back({a, b});
    const BankPacking r = pack_banks(tiles, options(MAX_BANKS, 4));
    expect_valid(tiles, r, 4);
    EXPECT_EQ(r.banks_needed, 3);
    EXPECT_EQ(r.lower_bound, 3);
    EXPECT_TRUE(r.proven);

    // The same stopped by its effort before the proof: the packing stands, unproven.
    BankPackOptions o = options(MAX_BANKS, 4);
    o.effort = 1;
    const BankPacking stopped = pack_banks(tiles, o);
    expect_valid(tiles, stopped, 4);
    EXPECT_EQ(stopped.banks_needed, 3);
    EXPECT_EQ(stopped.lower_bound, 2);
    EXPECT_FALSE(stopped.proven);

    // Two banks allowed, which the bounds do not rule out: the search shows that 3 are needed.
    const BankPacking over = pack_banks(tiles, options(2, 4));
    EXPECT_EQ(over.error, BankPackError::TOO_MANY_BANKS);
    EXPECT_EQ(over.banks_needed, 3);
    EXPECT_TRUE(over.proven);
}

// The fewest banks by trying every partition of the tiles (colours below 32 as bit masks; a tile
// opens at most the next new bank), cut at the best found so far.
void fewest_banks(std::span<const uint32_t> tiles, int capacity, std::vector<uint32_t>& banks, int& best) {
    if (static_cast<int>(banks.size()) >= best) return;
    if (tiles.empty()) {
        best = static_cast<int>(banks.size());
        return;
    }
    for (size_t b = 0; b < banks.size(); ++b) {
        const uint32_t before = banks[b];
        banks[b] |= tiles[0];
        if (std::popcount(banks[b]) <= capacity) fewest_banks(tiles.subspan(1), capacity, banks, best);
        banks[b] = before;
    }
    banks.push_back(tiles[0]);
    fewest_banks(tiles.subspan(1), capacity, banks, best);
    banks.pop_back();
}

TEST(PackBanks, SmallCasesMatchAnExhaustiveSearch) {
    std::mt19937 rng(42);
    for (int n = 0; n < 300; ++n) {
        const int capacity = 3 + static_cast<int>(rng() % 5);
        const int colors = capacity + static_cast<int>(rng() % (3 * capacity));
        Tiles tiles(4 + rng() % 8);
        std::vector<uint32_t> masks;
        for (auto& t : tiles) {
            std::set<uint16_t> set;
            const size_t size = 1 + rng() % capacity;
            while (set.size() < size) set.insert(static_cast<uint16_t>(rng() % colors));
            t.assign(set.begin(), set.end());
            masks.push_back(0);
            for (uint16_t c : set) masks.back() |= uint32_t{1} << c;
        }
        std::vector<uint32_t> banks;
        int best = INT_MAX;
        fewest_banks(masks, capacity, banks, best);
        SCOPED_TRACE("case " + std::to_string(n));
        const BankPacking r = pack_banks(tiles, options(MAX_BANKS, capacity));
        expect_valid(tiles, r, capacity);
        EXPECT_EQ(r.banks_needed, best);
        EXPECT_TRUE(r.proven);
    }
}

TEST(PackBanks, BankOrderColorOrderAndEveryFittingBank) {
    // Banks of 4: the second tile group fills one bank, the first group needs 0x0010 as well.
    const Tiles tiles = {{0x0300, 0x0100}, {},      {0x0010, 0x0020, 0x0030, 0x0040}, {0x0200, 0x0100},
                         {0x0300, 0x0010}, {0x0010}};
    const BankPacking r = pack_banks(tiles, options(MAX_BANKS, 4));
    expect_valid(tiles, r, 4);
    // Banks in the order of the first tile with colours they hold; colours in the order they first
    // appear over all tiles, each tile's colours ascending.
    EXPECT_EQ(r.banks,
              (std::vector<std::vector<uint16_t>>{{0x0100, 0x0300, 0x0010, 0x0200}, {0x0010, 0x0020, 0x0030, 0x0040}}));
    // A tile without colours and one of a colour both banks hold list both.
    EXPECT_EQ(r.tile_banks[1], (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(r.tile_banks[5], (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(r.tile_banks[4], (std::vector<uint8_t>{0}));
}

TEST(PackBanks, RepeatedAndContainedTilesAndUnsortedInput) {
    Tiles tiles;
    for (int i = 0; i < 50; ++i) tiles.push_back({0x7FFF, 0x0001, 0x0002});
    tiles.push_back({0x0002, 0x0001});
    tiles.push_back({0x0001, 0x0001, 0x0002});  // a repeated word counts once
    const BankPacking r = pack_banks(tiles, options());
    expect_valid(tiles, r);
    EXPECT_EQ(r.banks, (std::vector<std::vector<uint16_t>>{{0x0001, 0x0002, 0x7FFF}}));
    EXPECT_TRUE(r.proven);
}

TEST(PackBanks, NoColorsNoBanks) {
    for (const Tiles& tiles : {Tiles{}, Tiles{{}, {}}}) {
        const BankPacking r = pack_banks(tiles, options());
        ASSERT_EQ(r.error, BankPackError::NONE);
        EXPECT_EQ(r.banks_needed, 0);
        EXPECT_TRUE(r.banks.empty());
        EXPECT_TRUE(r.proven);
        EXPECT_EQ(r.tile_banks, std::vector<std::vector<uint8_t>>(tiles.size()));
    }
}

TEST(PackBanks, Errors) {
    Tiles tiles = planted(3, 30, 8, 15, 5);
    std::vector<uint16_t> sixteen(16);
    std::iota(sixteen.begin(), sixteen.end(), 100);
    tiles.insert(tiles.begin() + 7, sixteen);
    tiles.push_back(sixteen);
    BankPacking r = pack_banks(tiles, options());
    EXPECT_EQ(r.error, BankPackError::TOO_MANY_COLORS);
    EXPECT_EQ(r.error_tile, 7u);
    EXPECT_EQ(r.error_color_count, 16u);
    EXPECT_TRUE(r.banks.empty());

    sixteen.back() = sixteen.front();  // 15 distinct words fit
    tiles[7] = tiles.back() = sixteen;
    r = pack_banks(tiles, options());
    expect_valid(tiles, r);
    EXPECT_EQ(r.banks_needed, 4);

    // Four banks needed, three allowed: the number needed comes back.
    r = pack_banks(tiles, options(3));
    EXPECT_EQ(r.error, BankPackError::TOO_MANY_BANKS);
    EXPECT_EQ(r.banks_needed, 4);
    EXPECT_TRUE(r.banks.empty());
    EXPECT_TRUE(r.tile_banks.empty());

    for (auto [max_banks, capacity] : {std::pair{0, 15}, std::pair{17, 15}, std::pair{16, 0}}) {
        r = pack_banks(tiles, options(max_banks, capacity));
        EXPECT_EQ(r.error, BankPackError::BAD_OPTIONS) << max_banks << " banks of " << capacity;
    }
}

TEST(PackBanks, SameInputSameResult) {
    const Tiles tiles = planted(9, 40, 3, 9, 77);
    const BankPacking a = pack_banks(tiles, options());
    const BankPacking b = pack_banks(tiles, options());
    expect_valid(tiles, a);
    EXPECT_EQ(a.banks, b.banks);
    EXPECT_EQ(a.tile_banks, b.tile_banks);
    EXPECT_EQ(a.lower_bound, b.lower_bound);
}

// The hardest instances of bench/banks_bench at the default effort: the slowest one spends all
// of it (about a second), and two of other families find their proof late in it. Their whole
// results are pinned: a search that watched the clock would give other banks or another bound
// in a slower build (the sanitizer build runs these too) or under load.
struct HardInstance {
    const char* name;
    int k;
    size_t tiles;
    int lo, hi;
    unsigned seed;
    int shared;
    int banks, bound;
    uint64_t effort_used;
    uint32_t crc;  // of the banks and every tile's list of fitting banks
};

class HardestBenchInstances : public testing::TestWithParam<HardInstance> {};

TEST_P(HardestBenchInstances, GiveTheSameBanksInEveryBuild) {
    const HardInstance& c = GetParam();
    const Tiles tiles = planted_tiles(c.k, c.tiles, c.lo, c.hi, c.seed, c.shared);
    BankPackOptions o;  // the defaults of --pack-effort
    o.time_limit = 3600;
    const BankPacking r = pack_banks(tiles, o);
    expect_valid(tiles, r);
    std::vector<uint8_t> bytes;
    for (const auto& bank : r.banks) {
        for (uint16_t w : bank) bytes.insert(bytes.end(), {uint8_t(w), uint8_t(w >> 8)});
        bytes.push_back(0xFF);
    }
    for (const auto& fitting : r.tile_banks) {
        bytes.insert(bytes.end(), fitting.begin(), fitting.end());
        bytes.push_back(0xFF);
    }
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.banks_needed, c.banks);
    EXPECT_EQ(r.lower_bound, c.bound);
    EXPECT_EQ(r.effort_used, c.effort_used);
    EXPECT_EQ(reference_crc32(bytes), c.crc);
}

INSTANTIATE_TEST_SUITE_P(
    Pinned, HardestBenchInstances,
    testing::Values(HardInstance{"slowest", 15, 60, 3, 8, 315, 0, 14, 13, 80'000'000, 3442624558u},
                    HardInstance{"late_proof", 15, 60, 3, 8, 415, 0, 14, 14, 36'275'211, 1444074034u},
                    HardInstance{"overlapping_late_proof", 11, 66, 3, 8, 311, 66, 9, 9, 34'082'995, 660430540u}),
    [](const testing::TestParamInfo<HardInstance>& info) { return std::string(info.param.name); });

}  // namespace
