#include "output/lz77_optimal.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "output/lz77.h"
#include "support.h"

using namespace tessoir;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t OLD = 0xEE;  // video memory before an unpack

bool copies_from_distance_1(const Bytes& stream) {
    const std::vector<Lz77Unit> units = lz77_units(stream);
    return std::any_of(units.begin(), units.end(), [](const Lz77Unit& u) { return u.match && u.distance == 1; });
}

// The smallest stream length, by a plain search over every unit at every position and
// every phase of the flag bytes, from the format alone.
size_t smallest_length(const Bytes& src, bool vram_safe) {
    const size_t n = src.size();
    constexpr size_t NONE = SIZE_MAX;
    std::vector<std::array<size_t, 8>> cost(n + 1);
    for (auto& c : cost) c.fill(NONE);
    cost[0][0] = 0;
    for (size_t i = 0; i < n; ++i) {
        for (size_t phase = 0; phase < 8; ++phase) {
            if (cost[i][phase] == NONE) continue;
            const size_t here = cost[i][phase] + (phase == 0 ? 1 : 0);
            const size_t next = (phase + 1) % 8;
            cost[i + 1][next] = std::min(cost[i + 1][next], here + 1);
            for (size_t distance = vram_safe ? 2 : 1; distance <= std::min<size_t>(i, 4096); ++distance) {
                size_t length = 0;
                while (length < 18 && i + length < n && src[i + length] == src[i + length - distance]) ++length;
                for (size_t l = 3; l <= length; ++l) cost[i + l][next] = std::min(cost[i + l][next], here + 2);
            }
        }
    }
    return 4 + *std::min_element(cost[n].begin(), cost[n].end());
}

// Small alphabets and repeats give many parses of nearly equal cost.
Bytes small_alphabet(size_t count, uint32_t seed, unsigned letters) {
    Bytes bytes = random_bytes(count, seed);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] %= letters;
        if (i >= 6 && bytes[i] == 0) bytes[i] = bytes[i - 5];
    }
    return bytes;
}

TEST(Lz77Optimal, SmallestPossibleStream) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        const Bytes src = small_alphabet(40 + seed * 23, seed, 2 + seed % 4);
        for (bool vram_safe : {false, true}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << (vram_safe ? " vram" : ""));
            const Bytes stream = lz77_compress_optimal(src, vram_safe);
            EXPECT_EQ(stream.size(), smallest_length(src, vram_safe));
            EXPECT_EQ(lz77_decode(stream), src);
        }
    }
}

// Reference lengths of blocks from the compression benchmark.
TEST(Lz77Optimal, BenchmarkBlocksGiveTheReferenceLengths) {
    struct Case {
        const char* name;
        size_t optimal, vram_safe;
    };
    const Case cases[] = {
        {"granite128_16.pal", 35, 36},     {"granite128_16.til4", 8381, 8381}, {"logo256_16.utl4", 6186, 6192},
        {"logo512_256.map", 1629, 1630},   {"logo512_256.pal", 543, 544},     {"rose128_256.map", 580, 580},
        {"tiled256_16.map", 374, 374},     {"tiled256_16.utl4", 504, 506},    {"wizard240_16.map", 702, 702},
        {"wizard240_16.utl4", 6314, 6322},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes src = fixture(c.name);
        const Bytes optimal = lz77_compress_optimal(src, false);
        const Bytes vram_safe = lz77_compress_optimal(src, true);
        EXPECT_EQ(optimal.size(), c.optimal);
        EXPECT_EQ(vram_safe.size(), c.vram_safe);
        EXPECT_EQ(lz77_decode(optimal), src);
        EXPECT_EQ(lz77_decode(vram_safe), src);
        EXPECT_EQ(lz77_decode_vram(vram_safe, OLD), src);
    }
}

TEST(Lz77Optimal, RoundTrips) {
    Bytes runs;
    for (int i = 0; i < 300; ++i) runs.insert(runs.end(), size_t(i % 37), uint8_t(i * 7));
    std::vector<std::pair<std::string, Bytes>> cases = {
        {"random", random_bytes(20000, 1)},
        {"runs", runs},
        {"one byte value", Bytes(5000, 0x41)},
        {"small alphabet", small_alphabet(30000, 3, 3)},
    };
    // Sizes around the edges of the flag-byte blocks, the window and 16-bit counts.
    for (size_t size : {1u, 2u, 3u, 4095u, 4096u, 4097u, 65535u, 65536u, 65537u}) {
        cases.push_back({"random " + std::to_string(size), random_bytes(size, uint32_t(size))});
        cases.push_back({"repeats " + std::to_string(size), small_alphabet(size, uint32_t(size), 4)});
    }
    for (const auto& [what, src] : cases) {
        SCOPED_TRACE(what);
        const Bytes optimal = lz77_compress_optimal(src, false);
        const Bytes vram_safe = lz77_compress_optimal(src, true);
        EXPECT_LE(optimal.size(), lz77_max_size(src.size()));
        EXPECT_LE(optimal.size(), vram_safe.size());
        EXPECT_EQ(lz77_decode(optimal), src);
        EXPECT_EQ(lz77_decode(vram_safe), src);
        EXPECT_FALSE(copies_from_distance_1(vram_safe));
        // SWI 0x12 writes whole halfwords: the last byte of an odd length stays as it was.
        Bytes in_video_memory = src;
        if (src.size() % 2 == 1) in_video_memory.back() = OLD;
        EXPECT_EQ(lz77_decode_vram(vram_safe, OLD), in_video_memory);
    }
}

// A copy from distance 1 reads the byte just written, which 16-bit writes have not put in
// memory yet when it is the even byte of its halfword.
TEST(Lz77Optimal, Distance1CopiesBreakIn16BitWrites) {
    // 'a', 'b', then a copy of 3 bytes from distance 1: b b b, as the video memory sees it.
    const Bytes stream = {0x10, 0x05, 0x00, 0x00, 0x20, 'a', 'b', 0x00, 0x00};
    EXPECT_EQ(lz77_decode(stream), (Bytes{'a', 'b', 'b', 'b', 'b'}));
    EXPECT_EQ(lz77_decode_vram(stream, OLD), (Bytes{'a', 'b', 'b', OLD, OLD}));

    const Bytes run(64, 'a');
    for (const Bytes& with_distance_1 : {lz77_compress_optimal(run, false), [&] {
             Lz77Encoder encoder;
             Bytes dst(lz77_max_size(run.size()));
             dst.resize(lz77_compress(encoder, run, dst));
             return dst;
         }()}) {
        EXPECT_TRUE(copies_from_distance_1(with_distance_1));
        EXPECT_EQ(lz77_decode(with_distance_1), run);
        EXPECT_NE(lz77_decode_vram(with_distance_1, OLD), run);
    }
    const Bytes safe = lz77_compress_optimal(run, true);
    EXPECT_FALSE(copies_from_distance_1(safe));
    EXPECT_EQ(lz77_decode_vram(safe, OLD), run);
}

// Copies reach back 4096 bytes, the most a unit can say.
TEST(Lz77Optimal, MatchesReachBack4096Bytes) {
    for (size_t distance : {4096u, 4097u}) {
        SCOPED_TRACE(distance);
        Bytes src = random_bytes(distance, 11);
        src.insert(src.end(), src.begin(), src.begin() + 18);
        const Bytes stream = lz77_compress_optimal(src, true);
        ASSERT_EQ(lz77_decode(stream), src);
        const Lz77Unit last = lz77_units(stream).back();
        if (distance == 4096) {
            EXPECT_TRUE(last.match);
            EXPECT_EQ(last.length, 18);
            EXPECT_EQ(last.distance, 4096);
        } else {
            EXPECT_FALSE(last.match);
        }
    }
}

TEST(Lz77Optimal, EmptyAndTooLongSources) {
    EXPECT_EQ(lz77_compress_optimal({}, false), (Bytes{0x10, 0, 0, 0}));
    const Bytes too_long(LZ77_MAX_SOURCE + 1, 0);
    EXPECT_TRUE(lz77_compress_optimal(too_long, false).empty());
    EXPECT_TRUE(lz77_compress_optimal(too_long, true).empty());
}

}  // namespace
