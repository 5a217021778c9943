// Cutting an image's pixel buffer into square tiles, and the per-image preparation that puts
// every image into tile order before anything of it is written.
#pragma once

#include <cstdint>
#include <span>

#include "base/messages.h"

struct ImageRecord;

// What the preparation of an image needs to know.
struct SliceOptions {
    uint32_t tile_size = 0;  // 0 (unset) counts as 1
    uint32_t metatile_size = 0;
    bool make_map = false;
    bool tiles_as_columns = false;
};

// The tile grid of an image as loaded: the map is tiles_across entries wide and tiles_down
// entries high.
struct TileGrid {
    uint32_t tiles_across = 0;
    uint32_t tiles_down = 0;
    uint32_t tile_count = 0;
};

TileGrid compute_tile_grid(const ImageRecord& image, uint32_t tile_size);

// These work on the pixel indices, or on the colour words of a COLOR_WORDS record.

// Reorders the pixels so that every size x size tile is one contiguous block, tiles row by row;
// the image becomes a strip one tile wide. When size does not divide the image, warns and
// leaves the image as it is.
void slice_tiles(ImageRecord& image, uint32_t size, const MessageSink& messages);

// Reorders the tiles of a sliced image from row order into column order over the given grid.
// Same divisibility check and warning as slice_tiles, on the current width and height.
void order_tiles_by_column(ImageRecord& image, uint32_t tile_size, uint32_t tiles_across, uint32_t tiles_down,
                           const MessageSink& messages);

// Copies the tile_size^2 bytes of tile `tile` into out (which must hold that many bytes).
// The caller keeps tile below the image's tile count. Pixel indices only.
void copy_tile(const ImageRecord& image, uint32_t tile, uint32_t tile_size, std::span<uint8_t> out);

// Everything done to one image before its output is written: tile grid, upright rows for BMP,
// metatile and tile slicing and, without a map, tile columns. Returns the tile grid.
TileGrid prepare_image(ImageRecord& image, const SliceOptions& options, const MessageSink& messages);
