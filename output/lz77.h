// The LZ77 stream the console BIOS unpacks (type 0x10): a greedy coder over a 4096-byte
// ring with 3- to 18-byte matches, found with one binary search tree per first byte.
// Its output is fixed byte for byte, including the influence of the ring's contents left
// by the previous call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Longest source the stream header can describe.
inline constexpr size_t LZ77_MAX_SOURCE = (size_t(1) << 24) - 1;

// Worst-case stream length for a source of `length` bytes (all literals).
constexpr size_t lz77_max_size(size_t length) { return 4 + length + (length + 7) / 8; }

// Compresses src into dst and returns the stream length; 4 for an empty source, in which case
// dst is left untouched. Returns 0 without writing when src is longer than LZ77_MAX_SOURCE or
// dst is shorter than lz77_max_size(src.size()).
size_t lz77_compress(std::span<const uint8_t> src, std::span<uint8_t> dst);

// Puts the ring back into its state at program start (all zero). For tests and benchmarks
// that need every block compressed as the first one of a process.
void lz77_reset_window();
