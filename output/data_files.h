// The content of the data files: bitmaps, kept tiles, maps and palettes, one function per kind
// with the colour mode and syntax as parameters. Each returns the whole file as it is to be
// written; warnings go to the writer's sink.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "output/array_writer.h"
#include "palette/palette.h"

struct ImageRecord;

// Two pixels per byte, the earlier one in the low nibble; an odd last pixel is dropped.
std::vector<uint8_t> pack_pixels_16(std::span<const uint8_t> pixels);
// One colour word per pixel: colors[remap[p]].
std::vector<uint16_t> pixels_to_colors(std::span<const uint8_t> pixels, const PaletteRecord& palette);

// A COLOR_WORDS record is written in true colour whatever the mode: its words as they are.

// The prepared pixel buffer as one plain bitmap under "<name>_Bitmap".
std::string bitmap_file(ArrayWriter& writer, const std::string& name, const ImageRecord& image,
                        const PaletteRecord& palette, ColorMode mode, bool compress);

// The kept tiles (their sequence positions, in index order) under "<name>_Tiles".
std::string tiles_file(ArrayWriter& writer, const std::string& name, const ImageRecord& image,
                       const PaletteRecord& palette, std::span<const uint32_t> kept, uint32_t tile_size,
                       ColorMode mode, bool compress);

// The map of tiles_across x tiles_down entries under "<name>_Map" behind its size header; a
// rotate/scale map keeps the low byte of each entry.
std::string map_file(ArrayWriter& writer, const std::string& name, std::span<const uint16_t> map,
                     uint32_t tiles_across, uint32_t tiles_down, bool rotscale, bool compress);

// The first count colour words of the palette (0: its own count) under symbol.
std::string palette_file(ArrayWriter& writer, const std::string& name, const std::string& symbol,
                         const PaletteRecord& palette, uint16_t count, bool compress);
