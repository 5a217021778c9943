// The Huffman stream the console BIOS unpacks (SWI 0x13):
// - header: one byte 0x20 | symbol size in bits (4 or 8), then the unpacked length in 24
//   bits, little-endian;
// - the tree: a size byte s, then 2 * s + 1 bytes of nodes, so that the bit data starts on
//   a 32-bit boundary. The root comes first, then the child pairs. An inner node holds in
//   bits 0-5 the distance to its child pair, which starts at (node address rounded down to
//   even) + 2 * distance + 2; bit 7 marks the left child as a leaf, bit 6 the right one. A
//   leaf holds the symbol;
// - the bit data in 32-bit little-endian units, read from the most significant bit down,
//   0 choosing the left child and 1 the right. 4-bit symbols fill each byte low nibble first.
// The BIOS stores what it unpacks 32 bits at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tessoir {

// Longest source the stream header can describe.
inline constexpr size_t HUFFMAN_MAX_SOURCE = (size_t(1) << 24) - 1;

enum class HuffmanSymbols { SMALLER, FOUR_BITS, EIGHT_BITS };

// The stream for src with an optimal code, with 4- or 8-bit symbols as asked (by default
// whichever gives the shorter stream, 8 bits on a tie). Empty when src is longer than
// HUFFMAN_MAX_SOURCE, or when its length is not a multiple of 4: the BIOS would then store
// whole 32-bit units past the end of the data.
std::vector<uint8_t> huffman_compress(std::span<const uint8_t> src, HuffmanSymbols symbols = HuffmanSymbols::SMALLER);

}  // namespace tessoir
