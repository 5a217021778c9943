// The unpackers, written from the stream descriptions, that check every packed block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// BIOS LZ77 (type 0x10) stream to bytes; nullopt when the stream is malformed or refers
// before the start of the output. Without `consumed`, bytes after the stream are an error;
// with it, they are allowed and it receives the stream bytes read.
std::optional<std::vector<uint8_t>> lz77_decode(std::span<const uint8_t> stream, size_t* consumed = nullptr);

// BIOS run-length (type 0x30) stream to bytes; nullopt when malformed or when a unit runs
// past the length in the header. `consumed` as for lz77_decode.
std::optional<std::vector<uint8_t>> rle_decode(std::span<const uint8_t> stream, size_t* consumed = nullptr);

// BIOS Huffman (type 0x20, 4- or 8-bit symbols) stream to bytes; nullopt when malformed: a
// node pointing outside the tree, a leaf value wider than the symbols, or bit data that ends
// before the last 32-bit unit of output is complete (the BIOS stores whole units, so it reads
// symbols up to the next multiple of 4 bytes; those past the length are dropped here).
// `consumed` as for lz77_decode.
std::optional<std::vector<uint8_t>> huffman_decode(std::span<const uint8_t> stream, size_t* consumed = nullptr);

// Any of the BIOS formats above, picked by its header byte: 0x10 LZ77, 0x2x Huffman, 0x30
// run-length; nullopt for any other byte. `consumed` as for lz77_decode.
std::optional<std::vector<uint8_t>> bios_decode(std::span<const uint8_t> stream, size_t* consumed = nullptr);

// BIOS LZ77 stream as SWI 0x12 unpacks it into video memory, which takes 16-bit writes only:
// a byte waits for the other byte of its halfword before both reach memory, and a copy reads
// memory, so it sees the old content (`old`) where a byte has not reached it yet. Returns the
// destination's bytes after the call (as many as the stream's length; the last byte of an odd
// length never reaches memory), or nullopt when the stream is malformed as for lz77_decode.
std::optional<std::vector<uint8_t>> lz77_decode_vram(std::span<const uint8_t> stream, uint8_t old);

// aPLib stream to bytes; nullopt when malformed. `consumed` receives the stream bytes read.
std::optional<std::vector<uint8_t>> aplib_depack(std::span<const uint8_t> stream, size_t* consumed = nullptr);
