// The content of the data files: bitmaps, kept tiles, maps and palettes, one function per kind
// with the colour mode and syntax as parameters. Each returns the whole file as it is to be
// written; warnings go to the writer's sink.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "output/array_writer.h"
#include "palette/palette.h"
#include "tiles/slicing.h"
#include "tiles/tile_map.h"

namespace tessoir {

// Pixels go out by the colour mode: 16 colours two to a byte, the earlier in the low nibble (an
// odd last pixel is dropped); 2 and 4 colours eight and four to a byte, the earliest in the
// lowest bits (a last byte they do not fill is filled with index 0); 256 colours one byte
// each; true colour one colour word each, colors[remap[p]] of the picture's palette. Colour
// words are written in true colour whatever the mode: as they are.
//
// With tile_count the block holds exactly that many tiles: blank tiles (index 0, or the
// blank colour) are added at its end, or its last tiles are left out; the caller sees to it
// that those are blank.

// The tiled picture's pixels, all of them in their order, as one plain bitmap under
// "<name>_Bitmap".
std::string bitmap_file(ArrayWriter& writer, const std::string& name, const TiledImage& image, ColorMode mode,
                        bool compress, std::optional<uint32_t> tile_count = std::nullopt);

// The map's kept tiles, in the order of their indices, under "<name>_Tiles".
std::string tiles_file(ArrayWriter& writer, const std::string& name, const TiledImage& image, const MapResult& map,
                       ColorMode mode, bool compress, std::optional<uint32_t> tile_count = std::nullopt);

// The map under "<name>_Map" behind its size header; a rotate/scale map keeps the low byte of
// each entry.
std::string map_file(ArrayWriter& writer, const std::string& name, const MapResult& map, bool rotscale, bool compress);

// The entries across and down that a map file's comment gives ("WxH map data", as map_file
// writes it in the text syntaxes); nothing when the text has none.
struct MapSize {
    uint32_t width = 0;
    uint32_t height = 0;
};
std::optional<MapSize> map_size_of(std::string_view text);

// The first count colour words of the palette (0: its own count) under symbol.
std::string palette_file(ArrayWriter& writer, const std::string& name, const std::string& symbol,
                         const PaletteRecord& palette, uint16_t count, bool compress);

}  // namespace tessoir
