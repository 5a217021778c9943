// The preview pictures of a run, drawn from the plain data blocks exactly as the run wrote
// them (a packed block's plain bytes are what it unpacks to), never from the source picture.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "driver/settings.h"
#include "preview/render.h"
#include "tiles/slicing.h"

namespace tessoir {

// One image's written blocks, 16-bit values low byte first.
struct WrittenImage {
    uint32_t width = 0;  // the picture as loaded
    uint32_t height = 0;
    uint32_t tile_size = 1;             // of the map and the kept tiles
    TileOrder order;                    // how the picture's pixels were put before writing
    std::span<const uint8_t> pixels;    // the bitmap, or the kept tiles
    std::span<const uint8_t> map;       // map mode: the map block
    std::span<const uint16_t> palette;  // the palette words the data refers to (none in true colour)
};

// What the console shows: the bitmap, or the map with its tiles, flips, banks and palette,
// with the tile offset, column order, screen blocks and metatile order undone.
Rendered render_image_preview(const Settings& settings, const WrittenImage& image);
// Map mode: the kept tiles, SHEET_COLUMNS per row, each in the bank its map entries give it.
Rendered render_tile_sheet(const Settings& settings, const WrittenImage& image);

// Where the pictures go: the output folder, the image's base name (or the palette name up to
// its extension) and a fixed ending; the syntax adds nothing.
std::string preview_path(const Settings& settings, const std::string& base_name);
std::string tile_sheet_path(const Settings& settings, const std::string& base_name);
std::string palette_picture_path(const Settings& settings, const std::string& base_name);
std::string master_palette_picture_path(const Settings& settings);

}  // namespace tessoir
