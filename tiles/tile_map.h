// Tile de-duplication and map building: a map entry per tile position, the selection of the
// tiles that are written, and the transforms that fit the map to its place in video memory.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/gba.h"
#include "base/messages.h"
#include "tiles/slicing.h"

struct ImageRecord;

// What map building needs to know.
struct MapOptions {
    uint32_t tile_size = 8;
    bool optimize_map = true;      // remove repeated tiles
    bool flip_check = true;        // mirrored tiles count as repeats
    bool blank_tiles_only = false; // only blank tiles are reused
    uint16_t blank_color = 0;      // a COLOR_WORDS image's blank pixel (an indexed one's is index 0)
    bool tiles_as_columns = false;
    bool rotscale_map = false;
    int32_t vram_offset = 0;
    uint32_t map_bank = 0;
    bool map_column_order = false;
    bool screen_blocks = false;
    bool quiet = false;            // no tile counts
    bool limit_warnings = true;    // warn when the tile numbers do not fit (else the caller says so)
    // Per sequence position its palette bank, in place of map_bank (16-colour tiles in banks).
    std::span<const uint8_t> tile_banks;
};

// One map cell: bits 0-9 tile index, bit 10 horizontal flip, bit 11 vertical flip, bits 12-15
// palette bank. A rotate/scale map keeps only the low 8 bits.
using MapEntry = uint16_t;
using TileMap = std::vector<MapEntry>;
// Per sequence position: the position's own tile number while the tile is kept, REMOVED_TILE
// once it has been removed as a duplicate.
using TileSelection = std::vector<uint32_t>;

inline constexpr uint32_t REMOVED_TILE = 0xFFFFFFFF;

inline constexpr MapEntry FLIP_NONE = 0;
inline constexpr MapEntry FLIP_H = MAP_FLIP_H;
inline constexpr MapEntry FLIP_V = MAP_FLIP_V;
inline constexpr MapEntry FLIP_BOTH = MAP_FLIP_H | MAP_FLIP_V;

struct MapResult {
    TileMap map;
    TileSelection selection;
    // The kept tiles' sequence positions in the order of their indices: kept[i] carries index i
    // (before the offset). This is the order the tile data is written in.
    std::vector<uint32_t> kept;
    uint32_t kept_count = 0;
};

// Tile comparisons over two size x size tiles in row order; a is the earlier, kept tile and
// b the candidate.
bool tiles_identical(std::span<const uint8_t> a, std::span<const uint8_t> b, uint32_t size);
bool tiles_mirrored_h(std::span<const uint8_t> a, std::span<const uint8_t> b, uint32_t size);
bool tiles_mirrored_v(std::span<const uint8_t> a, std::span<const uint8_t> b, uint32_t size);
bool tiles_rotated_180(std::span<const uint8_t> a, std::span<const uint8_t> b, uint32_t size);
bool tile_is_blank(std::span<const uint8_t> tile, uint32_t size);
// How many of the first `count` tiles of a sliced image are blank: all index 0, or in a
// COLOR_WORDS record all `blank_color` (the test -B uses).
uint32_t count_blank_tiles(const ImageRecord& image, uint32_t tile_size, uint32_t count, uint16_t blank_color);

// The order in which the duplicate search and the numbering visit the sequence positions:
// ascending, or with tiles_as_columns column by column over the grid.
std::vector<uint32_t> tile_visit_order(const TileGrid& grid, bool tiles_as_columns);

// Builds the map and the selection of a sliced image (pixel indices, or the words of a
// COLOR_WORDS record), reports the tile counts (unless quiet) and the limit warnings, and
// applies the map transforms the options ask for.
MapResult build_tile_map(const ImageRecord& image, const TileGrid& grid, const MapOptions& options,
                         const MessageSink& messages);

// The tiles a map entry can number: 1024 in a text map, 256 in a rotate/scale map.
inline uint32_t map_tile_limit(bool rotscale_map) { return rotscale_map ? MAX_ROTSCALE_TILES : MAX_TEXT_TILES; }

// Whether every kept tile's number, counted from the offset, fits the map's entries: below the
// limit and not below 0, where it would run into the flip and bank bits.
inline bool tile_numbers_fit(uint32_t kept_count, const MapOptions& options) {
    const int64_t highest = int64_t{options.vram_offset} + kept_count - 1;
    return kept_count == 0 || (options.vram_offset >= 0 && highest < map_tile_limit(options.rotscale_map));
}

// Map transforms over a map of tiles_across x tiles_down entries, in place.
void add_tile_offset(int32_t offset, std::span<MapEntry> map);
void set_palette_bank(uint32_t bank, std::span<MapEntry> map);
// Entry p takes bank banks[p].
void set_palette_banks(std::span<const uint8_t> banks, std::span<MapEntry> map);
void map_to_column_order(std::span<MapEntry> map, uint32_t tiles_across, uint32_t tiles_down);
// Warns and leaves the map alone unless both sides are multiples of 32 entries.
void map_to_screen_blocks(std::span<MapEntry> map, uint32_t tiles_across, uint32_t tiles_down,
                          const MessageSink& messages);
