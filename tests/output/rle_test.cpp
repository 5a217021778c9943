/*
 * Checks that rle_compress gives exact streams for small blocks, the least possible length for
 * mixed ones, and output that rle_decode turns back into the source. shortest_length works out
 * that least length on its own, and runs_and_noise supplies seeded blocks for it to judge. Lengths
 * rather than bytes are compared there, since different codings can be equally short.
 */
#include "output/rle.h"

#include <gtest/gtest.h>

#include <random>

#include "support.h"

using namespace tessoir;

namespace {

using Bytes = std::vector<uint8_t>;

// The shortest coding length by the plain dynamic programme, every unit tried at every
// position.
size_t shortest_length(const Bytes& src) {
    const size_t n = src.size();
    std::vector<size_t> cost(n + 1, 0);
    // Works from the end so that cost[i + k] is final when position i needs it; cost[i] is the
    // fewest unit bytes for src[i..]. For {1, 2, 5, 5, 5, 5, 3} that is 3 for two literals, 2 for
    // the run and 2 for the last literal: 7, where a single literal unit would take 8.
    for (size_t i = n; i-- > 0;) {
        cost[i] = SIZE_MAX;
        for (size_t k = 1; k <= 128 && i + k <= n; ++k) cost[i] = std::min(cost[i], 1 + k + cost[i + k]);
        for (size_t k = 1; k <= 130 && i + k <= n && src[i + k - 1] == src[i]; ++k)
            if (k >= 3) cost[i] = std::min(cost[i], 2 + cost[i + k]);
    }
    return 4 + cost[0];
}

// Runs of all lengths between literal stretches of all lengths, by seed.
Bytes runs_and_noise(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes;
    // One draw in four allows up to 299 equal bytes or 199 noise bytes, past the unit limits of
    // 130 and 128, so units have to be split.
    while (bytes.size() < size) {
        const size_t run = random() % 4 == 0 ? random() % 300 : random() % 6;
        bytes.insert(bytes.end(), run, uint8_t(random() % 3));
        const size_t noise = random() % 4 == 0 ? random() % 200 : random() % 4;
        for (size_t k = 0; k < noise; ++k) bytes.push_back(uint8_t(random()));
    }
    bytes.resize(size);
    return bytes;
}

TEST(Rle, WorkedExamples) {
    const struct {
        const char* what;
        Bytes source;
        Bytes stream;
    } cases[] = {
        {"empty", {}, {0x30, 0x00, 0x00, 0x00}},
        {"one byte", {0x61}, {0x30, 0x01, 0x00, 0x00, 0x00, 0x61}},
        {"two equal bytes are literals", {0x61, 0x61}, {0x30, 0x02, 0x00, 0x00, 0x01, 0x61, 0x61}},
        {"three equal bytes are a run", {0x61, 0x61, 0x61}, {0x30, 0x03, 0x00, 0x00, 0x80, 0x61}},
        {"longest run", Bytes(130, 7), {0x30, 0x82, 0x00, 0x00, 0xFF, 0x07}},
        {"literals around a run",
         {1, 2, 5, 5, 5, 5, 3},
         {0x30, 0x07, 0x00, 0x00, 0x01, 0x01, 0x02, 0x81, 0x05, 0x00, 0x03}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rle_compress(c.source), c.stream);
        EXPECT_EQ(rle_decode(c.stream), c.source);
    }
    // Two runs, where taking the longest run first leaves 2 bytes for a literal unit (5 bytes).
    EXPECT_EQ(rle_compress(Bytes(132, 7)).size(), 4 + 4u);
    // 70000 = 0x011170; 539 runs.
    const Bytes long_run = rle_compress(Bytes(70000, 0));
    EXPECT_EQ(Bytes(long_run.begin(), long_run.begin() + 4), (Bytes{0x30, 0x70, 0x11, 0x01}));
    // 70000 = 538 * 130 + 60, hence 539 runs of 2 bytes each behind the header.
    EXPECT_EQ(long_run.size(), 4 + 2 * 539u);
}

TEST(Rle, IsTheShortestCoding) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        const Bytes src = runs_and_noise(100 + seed * 37, seed);
        const Bytes stream = rle_compress(src);
        EXPECT_EQ(stream.size(), shortest_length(src));
        EXPECT_EQ(rle_decode(stream), src);
    }
    for (const char* name :
         {"granite128_16.til4", "logo512_256.map", "wizard240_16.utl4", "tiled256_16.map", "granite128_16.pal"}) {
        SCOPED_TRACE(name);
        const Bytes src = fixture(name);
        const Bytes stream = rle_compress(src);
        EXPECT_EQ(stream.size(), shortest_length(src));
        EXPECT_EQ(rle_decode(stream), src);
    }
}

TEST(Rle, RoundTripsAtUnitAndSizeBoundaries) {
    for (size_t size : {1, 2, 3, 4095, 4096, 4097, 65535, 65536, 65537}) {
        for (int kind = 0; kind < 3; ++kind) {
            SCOPED_TRACE(std::to_string(size) + (kind == 0 ? " random" : kind == 1 ? " runs" : " one value"));
            const Bytes src = kind == 0   ? random_bytes(size, uint32_t(size))
                              : kind == 1 ? runs_and_noise(size, uint32_t(size))
                                          : Bytes(size, 0xA5);
            const Bytes stream = rle_compress(src);
            EXPECT_EQ(rle_decode(stream), src);
            // Literals alone cost one extra byte per 128 bytes begun, 513 for 65537, so no block
            // may need more.
            EXPECT_LE(stream.size(), 4 + size + (size + 127) / 128);
        }
    }
}

// An empty source still gives 4 header bytes, so an empty result is distinct from any coded block.
TEST(Rle, RefusesBlocksLongerThanTheHeaderCanSay) { EXPECT_TRUE(rle_compress(Bytes(RLE_MAX_SOURCE + 1, 0)).empty()); }

}  // namespace
