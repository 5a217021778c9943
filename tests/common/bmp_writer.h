// Writes an 8-bit BMP, so tests can make exactly the picture they need.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// idx: width x height indices, top row first; pal: 256 RGB triples.
inline void write_bmp8(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& idx,
                       const std::vector<uint8_t>& pal) {
    const uint32_t stride = (width + 3) / 4 * 4;
    const uint32_t offset = 14 + 40 + 1024;
    std::vector<uint8_t> file(offset + stride * height, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, offset);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    file[26] = 1;
    file[28] = 8;
    put32(34, stride * height);
    for (int i = 0; i < 256; ++i) {
        file[54 + 4 * i] = pal[3 * i + 2];
        file[54 + 4 * i + 1] = pal[3 * i + 1];
        file[54 + 4 * i + 2] = pal[3 * i];
    }
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) file[offset + (height - 1 - y) * stride + x] = idx[y * width + x];
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}
