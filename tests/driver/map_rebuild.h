// The picture that a conversion's tiles, map and palette show, for the map-mode tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/corpus.h"

struct MapOptions {
    std::vector<std::string> args;  // map and colour options
    int depth = 256;                // 16, 256 or 0 for true colour
    uint32_t tile = 8;
    bool columns = false;  // -mc
    bool blocks = false;   // -mm
    int offset = 0;        // -v
    int bank = 0;          // -b
};

// The map-mode option sets the conversion tests run over their scenes.
inline const std::vector<MapOptions>& map_option_sets() {
    static const std::vector<MapOptions> table = {
        {{"-m"}},
        {{"-m", "-c16"}, 16},
        {{"-m", "-c32k"}, 0},
        {{"-M"}},
        {{"-m", "-F"}},
        {{"-m", "-B"}},
        {{"-m", "-mc"}, 256, 8, true},
        {{"-mm"}, 256, 8, false, true},
        {{"-MM", "-c16", "-mc"}, 16, 8, true, true},
        {{"-m", "-v", "100", "-b3"}, 256, 8, false, false, 100, 3},
        {{"-m", "-c16", "-b15", "-v7"}, 16, 8, false, false, 7, 15},
        {{"-m", "-tc"}},
        {{"-M", "-tc", "-c16"}, 16},
        {{"-m", "-t16"}, 256, 16},
    };
    return table;
}

struct Written {
    std::vector<uint8_t> tiles, map, palette;
};

// Rebuilds the picture in 15-bit colour from what a conversion wrote; fails the test on any
// entry that points outside the tiles.
inline std::vector<uint16_t> rebuild(const Written& w, const MapOptions& o, uint32_t width, uint32_t height) {
    const uint32_t s = o.tile, across = width / s, down = height / s;
    const size_t tile_bytes = o.depth == 16 ? s * s / 2 : o.depth == 256 ? s * s : 2 * s * s;
    EXPECT_EQ(w.tiles.size() % tile_bytes, 0u);
    const size_t tile_count = w.tiles.size() / tile_bytes;
    EXPECT_EQ(w.map.size(), 2u * across * down);
    std::vector<uint16_t> entries(across * down);
    for (size_t i = 0; i < entries.size(); ++i) entries[i] = u16_at(w.map, i);
    // Undo the layout: screen blocks, then column order.
    std::vector<uint16_t> grid(entries.size());
    for (uint32_t y = 0; y < down; ++y)
        for (uint32_t x = 0; x < across; ++x) {
            size_t at = y * across + x;
            if (o.blocks) at = ((y / 32) * (across / 32) + x / 32) * 1024 + (y % 32) * 32 + x % 32;
            if (o.columns) at = x * down + y;
            grid[y * across + x] = entries[at];
        }
    std::vector<uint16_t> picture(width * height);
    for (uint32_t ty = 0; ty < down; ++ty)
        for (uint32_t tx = 0; tx < across; ++tx) {
            const uint16_t entry = static_cast<uint16_t>(grid[ty * across + tx] - o.offset);
            EXPECT_EQ(entry >> 12, o.bank);
            const size_t index = entry & 0x3FF;
            if (index >= tile_count) {
                ADD_FAILURE() << "map entry points past the tiles: " << index;
                return picture;
            }
            const bool hflip = entry & 0x400, vflip = entry & 0x800;
            for (uint32_t r = 0; r < s; ++r)
                for (uint32_t c = 0; c < s; ++c) {
                    const size_t p = index * s * s + (vflip ? s - 1 - r : r) * s + (hflip ? s - 1 - c : c);
                    uint16_t color;
                    if (o.depth == 16)
                        color = u16_at(w.palette, (w.tiles[p / 2] >> (4 * (p % 2))) & 15);
                    else if (o.depth == 256)
                        color = u16_at(w.palette, w.tiles[p]);
                    else
                        color = u16_at(w.tiles, p);
                    picture[(ty * s + r) * width + tx * s + c] = color;
                }
        }
    return picture;
}
