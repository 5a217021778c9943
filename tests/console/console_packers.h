// Small packers of the tests' own, used to prove the console side (the BIOS LZ77 call and
// the ROM's aPLib depacker) before the converter produces streams. They aim at covering
// every kind of unit or token, not at small output.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// LZ77 in the console BIOS format (type 0x10): greedy longest match within 4096 bytes,
// including overlapping copies from distance 1.
std::vector<uint8_t> lz77_pack(std::span<const uint8_t> data);
// The same format with literals only.
std::vector<uint8_t> lz77_pack_literals(std::span<const uint8_t> data);

// How often the aPLib packer used each token, so a test can see that all of them occur.
struct AplibTokenCounts {
    int literals = 0;
    int matches = 0;
    int repeat_matches = 0;
    int short_matches = 0;
    int nibbles = 0;
};

// The aPLib format, greedy. Data of at least one byte.
std::vector<uint8_t> aplib_pack(std::span<const uint8_t> data, AplibTokenCounts* counts = nullptr);
