// A small PNG writer for crafted files: chunk by chunk, so that tests can break any part.
// Rows are given unfiltered (filter type 0 is written in front of each).
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace png_files {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t GREY = 0;
constexpr uint8_t RGB = 2;
constexpr uint8_t INDEXED = 3;
constexpr uint8_t GREY_ALPHA = 4;
constexpr uint8_t RGBA = 6;

inline void put_u32_big(Bytes& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}

inline uint32_t chunk_crc(const std::string& type, const Bytes& data) {
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
    // zlib takes a null buffer as a request for the initial value.
    if (data.empty()) return static_cast<uint32_t>(crc);
    return static_cast<uint32_t>(crc32(crc, data.data(), static_cast<uInt>(data.size())));
}

// Sized once and filled in place: grown piece by piece, it makes GCC 12 at -O3 warn falsely
// (-Wstringop-overflow, -Warray-bounds) wherever this is inlined.
inline Bytes chunk(const std::string& type, const Bytes& data) {
    Bytes b(4 + type.size() + data.size() + 4);
    const auto put_u32_big_at = [&b](size_t at, uint32_t v) {
        for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    put_u32_big_at(0, static_cast<uint32_t>(data.size()));
    std::copy(type.begin(), type.end(), b.begin() + 4);
    std::copy(data.begin(), data.end(), b.begin() + 4 + static_cast<std::ptrdiff_t>(type.size()));
    put_u32_big_at(b.size() - 4, chunk_crc(type, data));
    return b;
}

inline Bytes deflate(const Bytes& raw, int level = 6) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level);
    out.resize(size);
    return out;
}

inline Bytes ihdr(uint32_t width, uint32_t height, uint8_t depth, uint8_t color_type, uint8_t interlace = 0) {
    Bytes d;
    put_u32_big(d, width);
    put_u32_big(d, height);
    d.insert(d.end(), {depth, color_type, 0, 0, interlace});
    return d;
}

// Each row of `rows` is row_bytes long; a zero filter byte goes in front of each.
inline Bytes filtered(const Bytes& rows, size_t row_bytes) {
    Bytes raw;
    raw.reserve(rows.size() + rows.size() / (row_bytes ? row_bytes : 1) + 1);
    for (size_t at = 0; at < rows.size(); at += row_bytes) {
        raw.push_back(0);
        raw.insert(raw.end(), rows.begin() + static_cast<ptrdiff_t>(at),
                   rows.begin() + static_cast<ptrdiff_t>(at + row_bytes));
    }
    return raw;
}

struct PngParts {
    Bytes header;        // IHDR data
    Bytes before_image;  // whole chunks between IHDR and IDAT (PLTE, tRNS, ...)
    Bytes image;         // zlib stream, written as one IDAT chunk
    Bytes after_image;   // whole chunks between IDAT and IEND
};

inline const Bytes SIGNATURE = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

inline Bytes assemble(const PngParts& p) {
    Bytes b = SIGNATURE;
    const Bytes parts[] = {chunk("IHDR", p.header), p.before_image, chunk("IDAT", p.image), p.after_image,
                           chunk("IEND", {})};
    for (const Bytes& part : parts) b.insert(b.end(), part.begin(), part.end());
    return b;
}

// Packs one index or grey sample per byte into rows of `depth` bits, leftmost in the high bits.
inline Bytes pack_samples(const Bytes& samples, uint32_t width, uint32_t height, uint8_t depth) {
    const size_t row_bytes = (size_t{width} * depth + 7) / 8;
    Bytes rows(row_bytes * height, 0);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const size_t bit = size_t{x} * depth;
            const uint8_t v = samples[size_t{y} * width + x];
            if (depth == 8) {
                rows[y * row_bytes + x] = v;
            } else {
                rows[y * row_bytes + bit / 8] |= static_cast<uint8_t>(v << (8 - depth - bit % 8));
            }
        }
    }
    return rows;
}

// PLTE data from RGB triples.
inline PngParts indexed_png(uint32_t width, uint32_t height, uint8_t depth, const Bytes& indices, const Bytes& rgb) {
    PngParts p;
    p.header = ihdr(width, height, depth, INDEXED);
    p.before_image = chunk("PLTE", rgb);
    p.image = deflate(filtered(pack_samples(indices, width, height, depth), (size_t{width} * depth + 7) / 8));
    return p;
}

// Samples of any colour type, bytes as they stand in a row (16-bit samples high byte first).
inline PngParts sample_png(uint32_t width, uint32_t height, uint8_t depth, uint8_t color_type, const Bytes& rows,
                           int level = 6) {
    const int channels = color_type == RGB ? 3 : color_type == GREY_ALPHA ? 2 : color_type == RGBA ? 4 : 1;
    PngParts p;
    p.header = ihdr(width, height, depth, color_type);
    p.image = deflate(filtered(rows, (size_t{width} * channels * depth + 7) / 8), level);
    return p;
}

}  // namespace png_files
