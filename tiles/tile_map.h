// Tile de-duplication and map building: a map entry per tile position, the selection of the
// tiles that are written, and the transforms that fit the map to its place in video memory.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/gba.h"
#include "base/messages.h"
#include "tiles/repeats.h"
#include "tiles/slicing.h"

namespace tessoir {

// What map building needs to know besides the tiles.
struct MapOptions {
    bool optimize_map = true;       // remove repeated tiles
    bool flip_check = true;         // mirrored tiles count as repeats
    bool blank_tiles_only = false;  // only blank tiles are reused
    bool tiles_as_columns = false;
    bool rotscale_map = false;
    int32_t vram_offset = 0;
    uint32_t map_bank = 0;  // every entry's bank, unless the tiles carry banks of their own
    bool map_column_order = false;
    bool screen_blocks = false;
    bool quiet = false;          // no tile counts
    bool limit_warnings = true;  // warn when the tile numbers do not fit (else the caller says so)
};

// One map cell: bits 0-9 tile index, bit 10 horizontal flip, bit 11 vertical flip, bits 12-15
// palette bank. A rotate/scale map keeps only the low 8 bits.
using MapEntry = uint16_t;
using TileMap = std::vector<MapEntry>;
// Per sequence position: the position's own tile number while the tile is kept, REMOVED_TILE
// once it has been removed as a duplicate.
using TileSelection = std::vector<uint32_t>;

inline constexpr uint32_t REMOVED_TILE = 0xFFFFFFFF;

// The map of a picture's tiles.
struct MapResult {
    TileGrid grid;  // the entries: tiles_across x tiles_down, in sequence order until the transforms
    TileMap map;
    TileSelection selection;
    // The kept tiles' sequence positions in the order of their indices: kept[i] carries index i
    // (before the offset). This is the order the tile data is written in.
    std::vector<uint32_t> kept;
    uint32_t kept_count = 0;
};

// How many of the map's tiles are blank: all index 0, or in colour words all the blank colour
// (the test -B uses).
uint32_t count_blank_tiles(const TiledImage& tiles);

// Builds the map and the selection of the tiles, reports the tile counts (unless quiet) and the
// limit warnings, and applies the map transforms the options ask for. Tiles that carry banks
// give each entry its bank.
MapResult build_tile_map(const TiledImage& tiles, const MapOptions& options, const MessageSink& messages);

// The warnings of a map whose kept tiles, counted from the offset, pass the limit of its entries.
void warn_tile_limits(uint32_t kept_count, const MapOptions& options, const MessageSink& messages);

// The layout build_tile_map gives a numbered map, in place: the offset, the banks (the tiles'
// own, else the options' bank), then column order and screen blocks.
void lay_out_map(MapResult& map, const TiledImage& tiles, const MapOptions& options, const MessageSink& messages);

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

// The order those two transforms write a map of sequence positions in: entry i as written
// holds sequence position result[i] (the screen blocks only where both sides fit them). What
// undoing the layout of a written map goes by.
std::vector<uint32_t> written_map_order(uint32_t tiles_across, uint32_t tiles_down, bool column_order,
                                        bool screen_blocks);

}  // namespace tessoir
