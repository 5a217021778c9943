#include "output/codec_choice.h"

#include <gtest/gtest.h>

#include <random>

#include "output/huffman.h"
#include "output/rle.h"
#include "support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A stand-in for the caller's LZ77 stream: only its length counts here.
Bytes lz77_of_length(size_t length) {
    Bytes stream(length, 0);
    stream[0] = 0x10;
    return stream;
}

// Few values, no runs: Huffman shrinks it, run-length does not.
Bytes few_values(size_t size) {
    std::mt19937 random(3);
    Bytes bytes(size);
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
        {"runs", runs, lz77_of_length(100), BlockCodec::rle},
        {"runs, an equally short LZ77 stream", runs, lz77_of_length(68), BlockCodec::rle},
        {"runs, a shorter LZ77 stream", runs, lz77_of_length(67), BlockCodec::lz77_vram},
        {"few values", mixed, {}, BlockCodec::huffman},
        {"few values, a shorter LZ77 stream", mixed, lz77_of_length(500), BlockCodec::lz77_vram},
        {"noise", noise, lz77_of_length(4097), BlockCodec::plain},
        {"noise, LZ77 as long as the block", noise, lz77_of_length(4096), BlockCodec::plain},
        {"noise, LZ77 a byte shorter", noise, lz77_of_length(4095), BlockCodec::lz77_vram},
        // Not a multiple of 4: neither run-length (SWI 0x15) nor Huffman (SWI 0x13) fits exactly.
        {"runs of odd length", odd_runs, {}, BlockCodec::plain},
        {"runs of odd length, LZ77", odd_runs, lz77_of_length(300), BlockCodec::lz77_vram},
        {"empty", {}, {}, BlockCodec::plain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ChosenBlock chosen = smallest_block(c.src, c.lz77);
        EXPECT_EQ(chosen.codec, c.codec);
        switch (c.codec) {
            case BlockCodec::plain:
                EXPECT_TRUE(chosen.stream.empty());
                break;
            case BlockCodec::lz77_vram:
                EXPECT_EQ(chosen.stream, c.lz77);
                break;
            case BlockCodec::rle:
                EXPECT_EQ(chosen.stream, rle_compress(c.src));
                break;
            case BlockCodec::huffman:
                EXPECT_EQ(chosen.stream, huffman_compress(c.src));
                break;
        }
    }
}

}  // namespace
