// The order a picture's tiles are put in before anything of it is written, and where each
// tile of that order lies in the picture: the one description the cutting, the map, the bank
// messages and the previews of written data all go by.
#pragma once

#include <cstdint>
#include <vector>

namespace tessoir {

// How the pixels of a picture lie once cut: tiles of tile_size pixels a side (1: single
// pixels), each tile's pixels row by row. Without metatiles the tiles run row by row over the
// picture; with metatile_size (a multiple of tile_size; 0 for none) metatile by metatile, the
// metatiles row by row and the tiles inside each one row by row. With tiles_as_columns the
// tiles of that sequence go out as the columns of the picture's tile grid, each column top to
// bottom. With frame_width and frame_height (multiples of tile_size; 0 for none) the tiles
// run frame by frame instead of metatile by metatile: frames of that shape left to right, top
// to bottom, the tiles inside each one row by row, as a sprite of that shape reads them in 1D
// object mapping.
struct TileOrder {
    uint32_t tile_size = 1;
    uint32_t metatile_size = 0;
    bool tiles_as_columns = false;
    uint32_t frame_width = 0;
    uint32_t frame_height = 0;
};

// Whether frames of frame_width x frame_height pixels (0: none) cut a picture of width x height
// pixels without a remainder, and are made of whole tiles of tile_size.
bool frames_fit(uint32_t width, uint32_t height, uint32_t tile_size, uint32_t frame_width, uint32_t frame_height);

// Which cuts fit a picture of width x height pixels: the metatile cut (metatile_size 0: none)
// over the picture, the tile cut over what that leaves, a strip one metatile wide or the
// picture itself. A size that does not divide what it cuts does not fit.
struct FittingCuts {
    bool metatiles = false;
    bool tiles = false;
};

FittingCuts fitting_cuts(uint32_t width, uint32_t height, uint32_t tile_size, uint32_t metatile_size);

// The order a picture of width x height pixels is left in for the tile size (0 counts as 1),
// metatile size and tiles-as-columns asked for: a cut whose size does not divide what it cuts
// is skipped (and then the pixels are in the order of the cuts that did apply). In map mode
// the map's tile size stays tile_size and tiles-as-columns only numbers the tiles.
TileOrder applied_tile_order(uint32_t width, uint32_t height, uint32_t tile_size, uint32_t metatile_size,
                             bool tiles_as_columns, bool map_mode);

// The tile grid of a picture: tiles_across x tiles_down tiles of one size.
struct TileGrid {
    uint32_t tiles_across = 0;
    uint32_t tiles_down = 0;
    uint32_t tile_count = 0;
};

// A tile's place in the upright picture, in tiles from the top left.
struct TilePosition {
    uint32_t x = 0;
    uint32_t y = 0;
};

// Where tile `sequence` of the order lies on a grid `tiles_across` tiles wide (columns aside):
// within its metatile or frame, the metatiles or frames row by row.
TilePosition tile_position(uint32_t sequence, uint32_t tiles_across, const TileOrder& order);

// The sequence position visited k-th: k, or with tiles_as_columns the k-th of a walk column by
// column over the grid, each column top to bottom. The order the tiles of a bitmap go out in,
// and the order in which a map's tiles are searched for repeats and numbered.
inline uint32_t visited_position(uint32_t k, const TileGrid& grid, bool tiles_as_columns) {
    return tiles_as_columns ? k % grid.tiles_down * grid.tiles_across + k / grid.tiles_down : k;
}

// All sequence positions in the order they are visited.
std::vector<uint32_t> tile_visit_order(const TileGrid& grid, bool tiles_as_columns);

}  // namespace tessoir
