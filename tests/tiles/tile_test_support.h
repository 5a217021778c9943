// Helpers shared by the tile tests: tiles built and mirrored independently of the library.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "image/image.h"

namespace tile_test {

using Tile = std::vector<uint8_t>;

inline Tile mirror_h(const Tile& t, uint32_t s) {
    Tile out(t.size());
    for (uint32_t r = 0; r < s; ++r)
        for (uint32_t c = 0; c < s; ++c) out[r * s + c] = t[r * s + (s - 1 - c)];
    return out;
}

inline Tile mirror_v(const Tile& t, uint32_t s) {
    Tile out(t.size());
    for (uint32_t r = 0; r < s; ++r)
        for (uint32_t c = 0; c < s; ++c) out[r * s + c] = t[(s - 1 - r) * s + c];
    return out;
}

inline Tile random_tile(std::mt19937& rng, uint32_t s, int values) {
    std::uniform_int_distribution<int> d(0, values - 1);
    Tile t(size_t{s} * s);
    for (auto& p : t) p = static_cast<uint8_t>(d(rng));
    return t;
}

// An image already in tile order: the tiles one after another, a strip one tile wide.
inline ImageRecord strip_image(const std::vector<Tile>& tiles, uint32_t s) {
    ImageRecord image;
    image.format = ImageFormat::PCX;
    image.width = s;
    image.height = s * static_cast<uint32_t>(tiles.size());
    for (const Tile& t : tiles) image.pixels.insert(image.pixels.end(), t.begin(), t.end());
    image.pixel_count = static_cast<uint32_t>(image.pixels.size());
    return image;
}

// An upright image given row by row (top row first); not a BMP.
inline ImageRecord plain_image(uint32_t width, uint32_t height, std::vector<uint8_t> pixels) {
    ImageRecord image;
    image.format = ImageFormat::PCX;
    image.width = width;
    image.height = height;
    image.pixel_count = width * height;
    image.pixels = std::move(pixels);
    return image;
}

}  // namespace tile_test
