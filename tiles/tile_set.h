// A tile set that maps point into: the tiles of a tile file given beforehand, then the tiles the
// pictures add to it. One set serves the maps of many pictures (a shared tile block), or one
// picture's map against a tile file. A picture's tile that repeats one of the set, unchanged or
// mirrored as its map allows, points at it; one that does not is added, or is missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/messages.h"
#include "palette/palette.h"
#include "tiles/slicing.h"
#include "tiles/tile_map.h"

namespace tessoir {

struct TileSet {
    uint32_t tile_size = 8;
    bool color_words = false;     // the tiles are 15-bit colour words, else palette indices
    std::vector<uint8_t> pixels;  // the tiles one after another, each row by row
    std::vector<uint16_t> words;  // the same for colour words
    uint32_t count = 0;           // tiles in the set
    uint32_t given = 0;           // the first of them, which came from a tile file
};

// Bytes of one tile in a data file of the colour mode: 2, 4 and 16 colours 1, 2 and 4 bits a
// pixel, 256 colours a byte, true colour a 16-bit word; 0 for a tile smaller than a byte.
size_t tile_file_bytes(uint32_t tile_size, ColorMode mode);

// The tiles of a raw tile file as Tessoir writes them in the colour mode (pixels packed below 8
// bits with the leftmost in the lowest bits, words low byte first). None when the file's size is
// not a whole number of tiles.
std::optional<TileSet> tile_set_from_file(std::span<const uint8_t> bytes, uint32_t tile_size, ColorMode mode);

// The picture's tiles as its data is written and a set compares them: in true colour the colour
// words (a paletted picture's through its palette, the colour of index 0 its blank colour), in
// 2, 4 and 16 colours the low bits of each index that the data keeps.
TiledImage as_written(TiledImage tiles, ColorMode mode);

struct SetMapping {
    // The map numbers the set's tiles (then laid out as build_tile_map lays out a map); kept: the
    // sequence positions whose tiles were added, in the order they were; kept_count: the tiles
    // of the set.
    MapResult map;
    uint32_t different = 0;  // different tiles of the set the map shows
    // With add_missing off: the first sequence position, in the map's visit order, whose tile
    // the set lacks; the map is then incomplete and nothing was added.
    std::optional<uint32_t> missing;
};

// Maps the picture (as_written, cut with the set's tile size; an empty set takes the picture's)
// into the set. The search goes by the options as map building does (-M: every tile added, -F,
// -B, a rotate/scale map without mirrors); tiles of the set that repeat earlier ones are found
// as the earlier ones. Prints no tile counts.
SetMapping map_into_tile_set(const TiledImage& tiles, TileSet& set, const MapOptions& options, bool add_missing,
                             const MessageSink& messages);

// The set's tiles from `first` on as a picture one tile wide, with the map that keeps them all:
// what the tile data writers take.
struct TileBlock {
    TiledImage tiles;
    MapResult map;
};
TileBlock tile_block(const TileSet& set, uint32_t first);

}  // namespace tessoir
