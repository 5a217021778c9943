// Writes a plain 8-bit or 24-bit BMP, so tests can make exactly the picture they need.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

// indices: width x height palette indices, top row first; rgb: the palette as RGB triples,
// 1 to 256 entries (fewer than 256 are marked as the colours used). False when the file
// cannot be written.
bool write_bmp8(const std::filesystem::path& path, uint32_t width, uint32_t height, std::span<const uint8_t> indices,
                std::span<const uint8_t> rgb);

// rgb: width x height RGB triples, top row first.
bool write_bmp24(const std::filesystem::path& path, uint32_t width, uint32_t height, std::span<const uint8_t> rgb);
