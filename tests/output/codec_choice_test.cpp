/*
 * Checks which form smallest_block picks for a block: the plain bytes, a run-length or Huffman
 * stream, or the LZ77 stream handed in by the caller. A table pairs sources and LZ77 lengths with
 * the expected codec, and one loop compares codec and stream. Lengths on both sides of a tie pin
 * down that LZ77 wins only when strictly shorter.
 */
#include "output/codec_choice.h"

#include <gtest/gtest.h>

#include <random>

#include "output/huffman.h"
#include "output/rle.h"
#include "support.h"

using namespace tessoir;

namespace {

using Bytes = std::vector<uint8_t>;

// A stand-in for the caller's LZ77 stream: only its length counts here.
Bytes lz77_of_length(size_t length) {
    // The length must be at least 1, since the first byte is written next; rows without an LZ77
    // stream pass {} instead.
    Bytes stream(length, 0);
    stream[0] = 0x10;
    return stream;
}

// Few values, no runs: Huffman shrinks it, run-length does not.
Bytes few_values(size_t size) {
    std::mt19937 random(3);
    Bytes bytes(size);
    // Three about equally common values get codes of 1, 2 and 2 bits, so 4096 bytes need roughly
    // 4096 * 5 / 3 / 8 = 853 bytes plus header and tree, more than the 500 of the LZ77 row.
    for (uint8_t& b : bytes) b = uint8_t(random() % 3);
    return bytes;
}

TEST(SmallestBlock, PicksTheShortestStreamOrThePlainBlock) {
    const Bytes runs(4096, 0x11);  // run-length: 4 + 32 * 2 bytes
    const Bytes mixed = few_values(4096);
    const Bytes noise = random_bytes(4096, 1);
    const Bytes odd_runs(4098, 0x11);
    const struct {
        const char* what;
        const Bytes& src;
        Bytes lz77;
        BlockCodec codec;
    } cases[] = {
        {"runs", runs, lz77_of_length(100), BlockCodec::RLE},
        {"runs, an equally short LZ77 stream", runs, lz77_of_length(68), BlockCodec::RLE},
        {"runs, a shorter LZ77 stream", runs, lz77_of_length(67), BlockCodec::LZ77_VRAM},
        {"few values", mixed, {}, BlockCodec::HUFFMAN},
        {"few values, a shorter LZ77 stream", mixed, lz77_of_length(500), BlockCodec::LZ77_VRAM},
        {"noise", noise, lz77_of_length(4097), BlockCodec::PLAIN},
        {"noise, LZ77 as long as the block", noise, lz77_of_length(4096), BlockCodec::PLAIN},
        {"noise, LZ77 a byte shorter", noise, lz77_of_length(4095), BlockCodec::LZ77_VRAM},
        // Not a multiple of 4: neither run-length (SWI 0x15) nor Huffman (SWI 0x13) fits exactly.
        {"runs of odd length", odd_runs, {}, BlockCodec::PLAIN},
        {"runs of odd length, LZ77", odd_runs, lz77_of_length(300), BlockCodec::LZ77_VRAM},
        {"empty", {}, {}, BlockCodec::PLAIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ChosenBlock chosen = smallest_block(c.src, c.lz77);
        EXPECT_EQ(chosen.codec, c.codec);
        // The expected codec selects the check, so a wrong choice fails on its stream as well as
        // on its codec.
        switch (c.codec) {
            case BlockCodec::PLAIN:
                EXPECT_TRUE(chosen.stream.empty());
                break;
            case BlockCodec::LZ77_VRAM:
                EXPECT_EQ(chosen.stream, c.lz77);
                break;
            case BlockCodec::RLE:
                EXPECT_EQ(chosen.stream, rle_compress(c.src));
                break;
            case BlockCodec::HUFFMAN:
                EXPECT_EQ(chosen.stream, huffman_compress(c.src));
                break;
        }
    }
}

}  // namespace
