// Cutting a picture into square tiles, and the tiles as a record of their own.
#pragma once

#include <cstdint>
#include <vector>

#include "base/messages.h"
#include "palette/palette.h"
#include "tiles/indexed_image.h"
#include "tiles/tile_order.h"

namespace tessoir {

// A picture cut into tiles, ready to be written.
struct TiledImage {
    uint32_t width = 0;  // the picture's own size
    uint32_t height = 0;
    uint32_t tile_size = 1;       // the tiles the map and the tile data are made of
    TileGrid grid;                // of those tiles over the picture: the map's size
    TileOrder order;              // how the pixels lie: the cuts that applied
    bool color_words = false;     // the picture is its 15-bit words, else its indices
    std::vector<uint8_t> pixels;  // in that order
    std::vector<uint16_t> words;  // in that order
    PaletteRecord palette;        // the picture's own palette
    uint16_t blank_color = 0;     // words: the colour of a blank pixel
    // 16-colour tiles in palette banks: each sequence position's bank; the pixels are then
    // indices within it. Empty otherwise.
    std::vector<uint8_t> banks;
};

// What cutting a picture needs to know.
struct SliceOptions {
    uint32_t tile_size = 0;  // 0 (unset) counts as 1
    uint32_t metatile_size = 0;
    bool make_map = false;
    bool tiles_as_columns = false;
    // Sprite frames in place of metatiles: frame_width x frame_height pixels, 0 for none.
    uint32_t frame_width = 0;
    uint32_t frame_height = 0;
    // The tile grid to pad the picture to with blank tiles (index 0, or the blank colour),
    // on its right and at its bottom; 0: the picture's own. Never smaller than the picture.
    uint32_t grid_width = 0;
    uint32_t grid_height = 0;
};

// Cuts the picture into the order applied_tile_order gives, or frame by frame when the frames
// fit it; warns of every cut that does not fit.
TiledImage slice_image(IndexedImage image, const SliceOptions& options, const MessageSink& messages);

}  // namespace tessoir
