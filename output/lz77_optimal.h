// The smallest LZ77 stream of the console BIOS format (type 0x10, 24-bit length, flag-byte
// blocks of 8 units), found by an exact shortest-path parse over every match of 3 to 18
// bytes at distances 1 to 4096.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tessoir {

// The whole stream, header included; empty when src is longer than LZ77_MAX_SOURCE. With
// vram_safe the stream never copies from distance 1: SWI 0x12 writes video memory 16 bits at
// a time, so the byte just before the one it writes may not have reached memory yet.
std::vector<uint8_t> lz77_compress_optimal(std::span<const uint8_t> src, bool vram_safe);

}  // namespace tessoir
