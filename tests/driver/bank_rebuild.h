// The picture that a 16-colour map in palette banks shows: 8 x 8 tiles, map entries in row
// order with their tile (bits 0-9), flips (10, 11) and bank (12-15), the palette file loaded at
// bank first_bank; nibble 0 of any bank is transparent and shows palette entry 0.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/corpus.h"

struct BankedData {
    std::vector<uint8_t> tiles, map, palette;
};

struct ShownPicture {
    std::vector<uint16_t> words;      // per pixel, rows top first
    std::vector<uint8_t> index_zero;  // per pixel: its nibble is 0 (transparent)
};

// Fails the test on an entry that points past the tiles or the palette.
inline ShownPicture shown_in_banks(const BankedData& w, uint32_t width, uint32_t height, int first_bank = 0) {
    const uint32_t across = width / 8, down = height / 8;
    const size_t tile_count = w.tiles.size() / 32;
    EXPECT_EQ(w.tiles.size() % 32, 0u);
    EXPECT_EQ(w.map.size(), 2u * across * down);
    EXPECT_EQ(w.palette.size() % 32, 0u);
    ShownPicture shown{std::vector<uint16_t>(size_t{width} * height), std::vector<uint8_t>(size_t{width} * height)};
    for (uint32_t ty = 0; ty < down; ++ty)
        for (uint32_t tx = 0; tx < across; ++tx) {
            const uint16_t entry = u16_at(w.map, ty * across + tx);
            const size_t index = entry & 0x3FF;
            const int bank = (entry >> 12) - first_bank;
            if (index >= tile_count || bank < 0 || size_t(bank + 1) * 32 > w.palette.size()) {
                ADD_FAILURE() << "entry " << entry << " points past the tiles or the palette";
                return shown;
            }
            const bool hflip = entry & 0x400, vflip = entry & 0x800;
            for (uint32_t r = 0; r < 8; ++r)
                for (uint32_t c = 0; c < 8; ++c) {
                    const size_t p = index * 64 + (vflip ? 7 - r : r) * 8 + (hflip ? 7 - c : c);
                    const int nibble = (w.tiles[p / 2] >> (4 * (p % 2))) & 15;
                    const size_t at = size_t{ty * 8 + r} * width + tx * 8 + c;
                    shown.words[at] = u16_at(w.palette, nibble == 0 ? 0 : bank * 16 + nibble);
                    shown.index_zero[at] = nibble == 0;
                }
        }
    return shown;
}
