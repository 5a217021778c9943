/*
 * Decides which cuts apply to a picture of a given size and finds where each tile of the resulting
 * sequence lies. applied_tile_order turns the result of fitting_cuts into a TileOrder, which
 * tile_position reads to go from a sequence number to a place on the grid. The functions keep no
 * state and work from their arguments alone.
 */
#include "tiles/tile_order.h"

#include <algorithm>

namespace tessoir {

namespace {

bool divides(uint64_t size, uint64_t width, uint64_t height) {
    return size != 0 && width % size == 0 && height % size == 0;
}

}  // namespace

FittingCuts fitting_cuts(uint32_t width, uint32_t height, uint32_t tile_size, uint32_t metatile_size) {
    FittingCuts cuts;
    cuts.metatiles = metatile_size != 0 && divides(metatile_size, width, height);
    uint64_t strip_width = width;
    uint64_t strip_height = height;
    if (cuts.metatiles) {
        strip_width = metatile_size;
        // The metatile cut restacks the picture into one column of metatiles, and the tile cut is
        // tested on that. A 24 x 24 picture with metatiles of 12 gives a strip of 12 x 48, so
        // tiles of 8 do not fit although 8 divides 24.
        strip_height = metatile_size * (uint64_t{width} * height / (uint64_t{metatile_size} * metatile_size));
    }
    cuts.tiles = divides(tile_size, strip_width, strip_height);
    return cuts;
}

TileOrder applied_tile_order(uint32_t width, uint32_t height, uint32_t tile_size, uint32_t metatile_size,
                             bool tiles_as_columns, bool map_mode) {
    const uint32_t s = tile_size == 0 ? 1 : tile_size;
    const FittingCuts cuts = fitting_cuts(width, height, s, metatile_size);
    if (map_mode) return {s, cuts.metatiles && cuts.tiles ? metatile_size : 0, false};
    if (cuts.tiles) return {s, cuts.metatiles ? metatile_size : 0, tiles_as_columns};
    // Without the tile cut, the metatiles themselves become the tiles; with neither cut, the order
    // falls back to single pixels.
    return {cuts.metatiles ? metatile_size : 1, 0, false};
}

bool frames_fit(uint32_t width, uint32_t height, uint32_t tile_size, uint32_t frame_width, uint32_t frame_height) {
    if (frame_width == 0 || frame_height == 0 || tile_size == 0) return false;
    return width % frame_width == 0 && height % frame_height == 0 && frame_width % tile_size == 0 &&
           frame_height % tile_size == 0;
}

TilePosition tile_position(uint32_t sequence, uint32_t tiles_across, const TileOrder& order) {
    if (tiles_across == 0) return {};
    // The group the tiles run through one after another: a frame, a metatile, or one tile.
    uint32_t across = 1;
    uint32_t down = 1;
    if (order.tile_size != 0 && order.frame_width != 0 && order.frame_height != 0) {
        across = order.frame_width / order.tile_size;
        down = order.frame_height / order.tile_size;
    } else if (order.tile_size != 0) {
        across = down = order.metatile_size / order.tile_size;
    }
    // Without metatiles or frames, across is 0 here, which means plain rows.
    if (across == 0 || down == 0 || across * down == 1) return {sequence % tiles_across, sequence / tiles_across};
    const uint32_t per_group = across * down;
    const uint32_t groups_across = std::max<uint32_t>(1, tiles_across / across);
    const uint32_t group = sequence / per_group;
    const uint32_t inside = sequence % per_group;
    // With 8 tiles across and groups of 2 x 2, sequence 6 has group 1 and inside 2, and lands at x
    // 2, y 1.
    return {group % groups_across * across + inside % across, group / groups_across * down + inside / across};
}

std::vector<uint32_t> tile_visit_order(const TileGrid& grid, bool tiles_as_columns) {
    std::vector<uint32_t> order(grid.tile_count);
    for (uint32_t k = 0; k < grid.tile_count; ++k) order[k] = visited_position(k, grid, tiles_as_columns);
    return order;
}

}  // namespace tessoir
