// The LZ77 stream the console BIOS unpacks (type 0x10): a greedy coder over a 4096-byte
// ring with 3- to 18-byte matches, found with one binary search tree per first byte.
// Its output is fixed byte for byte, including the influence of the ring's contents left
// by the previous block of the same encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tessoir {

// Longest source the stream header can describe.
inline constexpr size_t LZ77_MAX_SOURCE = (size_t(1) << 24) - 1;

// Worst-case stream length for a source of `length` bytes (all literals).
constexpr size_t lz77_max_size(size_t length) { return 4 + length + (length + 7) / 8; }

inline constexpr size_t LZ77_WINDOW_SIZE = 4096 + 18 - 1;

// The ring that carries over from one block to the next within a run; a new encoder starts
// all zero, as a fresh process did.
struct Lz77Encoder {
    std::vector<uint8_t> window = std::vector<uint8_t>(LZ77_WINDOW_SIZE, 0);
};

// Compresses src into dst and returns the stream length; 4 for an empty source, in which case
// dst is left untouched. Returns 0 without writing when src is longer than LZ77_MAX_SOURCE or
// dst is shorter than lz77_max_size(src.size()).
size_t lz77_compress(Lz77Encoder& encoder, std::span<const uint8_t> src, std::span<uint8_t> dst);

}  // namespace tessoir
