// The two unpackers, written from the stream descriptions, that check every packed block.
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

// aPLib stream to bytes; nullopt when malformed. `consumed` receives the stream bytes read.
std::optional<std::vector<uint8_t>> aplib_depack(std::span<const uint8_t> stream, size_t* consumed = nullptr);
