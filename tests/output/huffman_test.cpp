#include "output/huffman.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <queue>
#include <random>

#include "support.h"

using namespace tessoir;

namespace {

using Bytes = std::vector<uint8_t>;

// The length of the stream an optimal code gives: the bits are the sum of the weights of
// all merged nodes of Huffman's construction; the tree takes 2 bytes per leaf (with the size
// byte) rounded up to 4, and a lone symbol still has two leaves.
size_t optimal_size(const Bytes& src, int symbol_bits) {
    std::vector<uint64_t> counts(size_t(1) << symbol_bits, 0);
    for (uint8_t b : src) {
        if (symbol_bits == 8) {
            ++counts[b];
        } else {
            ++counts[b & 15];
            ++counts[b >> 4];
        }
    }
    std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<>> queue;
    for (uint64_t c : counts)
        if (c != 0) queue.push(c);
    const size_t leaves = std::max<size_t>(2, queue.size());
    uint64_t bits = queue.size() == 1 ? queue.top() : 0;
    while (queue.size() > 1) {
        const uint64_t a = queue.top();
        queue.pop();
        const uint64_t b = queue.top();
        queue.pop();
        bits += a + b;
        queue.push(a + b);
    }
    return 4 + ((2 * leaves + 3) & ~size_t(3)) + 4 * ((bits + 31) / 32);
}

// Bytes with the given count of each value, shuffled.
Bytes with_counts(const std::vector<size_t>& counts, uint32_t seed) {
    Bytes bytes;
    for (size_t v = 0; v < counts.size(); ++v) bytes.insert(bytes.end(), counts[v], uint8_t(v));
    std::shuffle(bytes.begin(), bytes.end(), std::mt19937(seed));
    bytes.resize(bytes.size() / 4 * 4);
    return bytes;
}

// Counts that grow like the Fibonacci numbers: the deepest tree for its total.
std::vector<size_t> fibonacci_counts(int values) {
    std::vector<size_t> counts = {1, 1};
    while (int(counts.size()) < values) counts.push_back(counts[counts.size() - 1] + counts[counts.size() - 2]);
    return counts;
}

void expect_optimal_round_trip(const Bytes& src) {
    for (auto [symbols, bits] : {std::pair{HuffmanSymbols::FOUR_BITS, 4}, std::pair{HuffmanSymbols::EIGHT_BITS, 8}}) {
        SCOPED_TRACE(bits);
        const Bytes stream = huffman_compress(src, symbols);
        ASSERT_FALSE(stream.empty());
        EXPECT_EQ(stream[0], 0x20 | bits);
        EXPECT_EQ(stream.size(), optimal_size(src, bits));
        EXPECT_EQ(huffman_decode(stream), src);
    }
    const Bytes stream = huffman_compress(src);
    EXPECT_EQ(stream.size(), std::min(optimal_size(src, 4), optimal_size(src, 8)));
    EXPECT_EQ(huffman_decode(stream), src);
}

TEST(Huffman, WorkedExamples) {
    const struct {
        const char* what;
        HuffmanSymbols symbols;
        Bytes source;
        Bytes stream;
    } cases[] = {
        // Root (offset 0, both children leaves), the two leaves; four 0 bits in one unit.
        {"one symbol",
         HuffmanSymbols::SMALLER,
         {0, 0, 0, 0},
         {0x28, 0x04, 0x00, 0x00, 0x01, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        // Bits 0 0 0 1 from the top of a little-endian unit.
        {"two symbols",
         HuffmanSymbols::SMALLER,
         {1, 1, 1, 2},
         {0x28, 0x04, 0x00, 0x00, 0x01, 0xC0, 0x01, 0x02, 0x00, 0x00, 0x00, 0x10}},
        // Nibble 3 has code 1, nibble 0 code 0: bits 1 0 per byte, the low nibble first.
        {"4-bit symbols",
         HuffmanSymbols::FOUR_BITS,
         Bytes(16, 0x03),
         {0x24, 0x10, 0x00, 0x00, 0x01, 0xC0, 0x00, 0x03, 0xAA, 0xAA, 0xAA, 0xAA}},
        {"empty", HuffmanSymbols::SMALLER, {}, {0x28, 0x00, 0x00, 0x00, 0x01, 0xC0, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(huffman_compress(c.source, c.symbols), c.stream);
        EXPECT_EQ(huffman_decode(c.stream), c.source);
    }
}

TEST(Huffman, OptimalForRealAndMadeBlocks) {
    Bytes runs;
    for (int i = 0; i < 400; ++i) runs.insert(runs.end(), size_t(i % 37), uint8_t(i * 7));
    runs.resize(runs.size() / 4 * 4);
    const std::pair<const char*, Bytes> cases[] = {
        {"tiles", fixture("granite128_16.til4")},
        {"unique tiles", fixture("logo256_16.utl4")},
        {"map", fixture("wizard240_16.map")},
        {"palette", fixture("logo512_256.pal")},
        {"random", random_bytes(20000, 1)},
        {"runs", runs},
        {"256 values, equal counts", with_counts(std::vector<size_t>(256, 16), 2)},
        {"one value", Bytes(4096, 0x5A)},
        {"65536 bytes of few values", with_counts({30000, 20000, 10000, 5000, 536}, 4)},
        // 23 levels.
        {"deep tree", with_counts(fibonacci_counts(24), 5)},
    };
    for (const auto& [what, src] : cases) {
        SCOPED_TRACE(what);
        expect_optimal_round_trip(src);
    }
}

// Every node must reach its child pair within 63 pairs, whatever the shape of the tree. A
// breadth-first table overflows already for 256 values of equal counts; equal counts for
// any number of values give the trees that the encoder falls back on, were its placement ever
// to fail for an optimal tree.
TEST(Huffman, TreesOfEveryShapeFitTheNodeOffsets) {
    for (size_t values = 1; values <= 256; ++values) {
        SCOPED_TRACE(std::to_string(values) + " values");
        const Bytes src = with_counts(std::vector<size_t>(values, 4), uint32_t(values));
        for (HuffmanSymbols symbols : {HuffmanSymbols::FOUR_BITS, HuffmanSymbols::EIGHT_BITS})
            EXPECT_EQ(huffman_decode(huffman_compress(src, symbols)), src);
    }
    std::mt19937 random(9);
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        std::vector<size_t> counts(size_t(random() % 256 + 1));
        const double skew = double(random() % 400) / 100;
        for (size_t& c : counts) c = size_t(std::pow(double(random() % 1000 + 1) / 1000, -skew)) % 100 + 1;
        const Bytes src = with_counts(counts, trial);
        if (src.empty()) continue;
        const Bytes stream = huffman_compress(src, HuffmanSymbols::EIGHT_BITS);
        EXPECT_EQ(stream.size(), optimal_size(src, 8));
        EXPECT_EQ(huffman_decode(stream), src);
    }
}

// The BIOS stores whole 32-bit units, so only lengths that are multiples of 4 unpack
// without touching what follows the data.
TEST(Huffman, RefusesLengthsThatAreNotMultiplesOf4) {
    for (size_t size : {1, 2, 3, 4095, 4097, 65535, 65537}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(huffman_compress(random_bytes(size, 7)).empty());
    }
    for (size_t size : {4, 4096, 65536}) {
        SCOPED_TRACE(size);
        expect_optimal_round_trip(random_bytes(size, uint32_t(size)));
    }
    EXPECT_TRUE(huffman_compress(Bytes(HUFFMAN_MAX_SOURCE + 1, 0)).empty());
}

}  // namespace
