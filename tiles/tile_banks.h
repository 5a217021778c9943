// Palette banks per tile for 16-colour maps: banks read from pictures drawn in banks, and the
// choice of bank for tiles whose colours Tessoir has packed into banks itself. Both give back
// the tiles with each pixel as its index within its tile's bank (0 to 15), so that repeated
// tiles are found by their 4-bit pixels, and with the bank of every sequence position for the
// map.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tiles/slicing.h"
#include "tiles/tile_map.h"

namespace tessoir {

// --- Banks drawn into the picture ----------------------------------------------------------

// Index i belongs to group i / 16. Indices that are multiples of 16 are entry 0 of a bank,
// which the console shows as transparent whatever the bank: they count for no group.
struct DrawnBanks {
    std::vector<uint8_t> banks;  // per sequence position; a tile of no group takes bank 0
    int highest_bank = -1;       // -1: no tile has a group
    // The first tile, in sequence order, whose indices lie in two groups, and two of them.
    std::optional<uint32_t> spanning_tile;
    uint8_t first_group = 0;
    uint8_t second_group = 0;
};

DrawnBanks banks_from_indices(const TiledImage& tiles);

// The tiles in the banks found: each pixel keeps its low four bits, its index within its bank.
TiledImage in_drawn_banks(TiledImage tiles, std::vector<uint8_t> banks);

// --- Banks packed by Tessoir -----------------------------------------------------------------

// Per tile, in sequence order: the colour words of its pixels, index 0 (the transparent
// colour) left out, each once, ascending. colors: the word of every palette index.
std::vector<std::vector<uint16_t>> tile_color_sets(const TiledImage& tiles, std::span<const uint16_t, 256> colors);

// Gives every tile a bank among those that hold all its colours (fitting[p], ascending; an
// empty list counts as bank 0): the first under which the tile repeats, unchanged or mirrored
// as the map (options) would find it, a tile kept earlier in the map's visit order, so that it
// is stored once; else the lowest. Rewrites the pixels as indices within the chosen bank: 0
// stays 0, the k-th colour of banks[b] becomes k + 1. Each position's bank is first_bank plus
// its index into banks.
TiledImage in_packed_banks(TiledImage tiles, std::span<const std::vector<uint8_t>> fitting,
                           std::span<const std::vector<uint16_t>> banks, std::span<const uint16_t, 256> colors,
                           const MapOptions& options, uint8_t first_bank);

}  // namespace tessoir
