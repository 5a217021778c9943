// Palette banks per tile for 16-colour maps: banks read from pictures drawn in banks, and the
// choice of bank for tiles whose colours Tessoir has packed into banks itself. Both leave each
// pixel as its index within the tile's bank (0 to 15), so that repeated tiles are found by
// their 4-bit pixels, and return the bank of every sequence position for the map.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tiles/slicing.h"

struct ImageRecord;

// A tile's place in the upright picture, in tiles from the top left.
struct TilePosition {
    uint32_t x = 0;
    uint32_t y = 0;
};

// Where sequence position `sequence` of an image prepared for a map (prepare_image) lies.
// metatile_size 0: no metatiles; otherwise a multiple of tile_size.
TilePosition tile_position(uint32_t sequence, const TileGrid& grid, uint32_t tile_size, uint32_t metatile_size);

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

DrawnBanks banks_from_indices(const ImageRecord& image, uint32_t tile_count, uint32_t tile_size);

// Keeps the low four bits of every pixel: its index within its bank.
void keep_bank_indices(ImageRecord& image);

// --- Banks packed by Tessoir -----------------------------------------------------------------

// Per tile of a prepared image, in sequence order: the colour words of its pixels, index 0 (the
// transparent colour) left out, each once, ascending. colors: the word of every palette index.
std::vector<std::vector<uint16_t>> tile_color_sets(const ImageRecord& image, uint32_t tile_count, uint32_t tile_size,
                                                   std::span<const uint16_t, 256> colors);

// How the map finds repeated tiles: the choice of bank follows it.
struct BankChoiceOptions {
    uint32_t tile_size = 8;
    bool optimize_map = true;
    bool flip_check = true;
    bool blank_tiles_only = false;
    bool tiles_as_columns = false;
};

// Gives every tile a bank among those that hold all its colours (fitting[p], ascending; an
// empty list counts as bank 0): the first under which the tile repeats, unchanged or mirrored
// as the map would find it, a tile kept earlier in the map's visit order, so that it is stored
// once; else the lowest. Rewrites the pixels as indices within the chosen bank: 0 stays 0, the
// k-th colour of banks[b] becomes k + 1. Returns the bank index (into banks) per position.
std::vector<uint8_t> assign_packed_banks(ImageRecord& image, const TileGrid& grid,
                                         std::span<const std::vector<uint8_t>> fitting,
                                         std::span<const std::vector<uint16_t>> banks,
                                         std::span<const uint16_t, 256> colors, const BankChoiceOptions& options);
