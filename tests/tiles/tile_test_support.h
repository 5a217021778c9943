// Helpers shared by the tile tests: tiles built and mirrored independently of the library.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tiles/indexed_image.h"
#include "tiles/slicing.h"

using namespace tessoir;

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

// Tiles already in their order, one after another, over the grid.
inline TiledImage tiled_image(const std::vector<Tile>& tiles, uint32_t s, TileGrid grid) {
    TiledImage image;
    image.width = grid.tiles_across * s;
    image.height = grid.tiles_down * s;
    image.tile_size = s;
    image.grid = grid;
    image.order = {s, 0, false};
    for (const Tile& t : tiles) image.pixels.insert(image.pixels.end(), t.begin(), t.end());
    init_palette(image.palette);
    return image;
}

// Tiles in one row.
inline TiledImage tile_row(const std::vector<Tile>& tiles, uint32_t s) {
    const auto n = static_cast<uint32_t>(tiles.size());
    return tiled_image(tiles, s, {n, n == 0 ? 0u : 1u, n});
}

// An upright picture given row by row (top row first).
inline IndexedImage plain_image(uint32_t width, uint32_t height, std::vector<uint8_t> pixels) {
    IndexedImage image;
    image.width = width;
    image.height = height;
    image.pixels = std::move(pixels);
    init_palette(image.palette);
    return image;
}

}  // namespace tile_test
