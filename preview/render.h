// Preview pictures drawn from the data exactly as it is written to the output files (after any
// unpacking), never from the source picture: what the console shows for a map or a bitmap, the
// kept tiles as a sheet, and the palette as swatches.
//
// Colours that cannot come from data are kept for the preview's own marks, so a program can
// tell them from the picture: every console colour expands to a byte whose low three bits
// repeat its top three, which 0x80, 0xC0 and 0xF8 do not.
//   - GRID_COLOR (grey 0x80): the one-pixel lines between tiles on the tile sheet, and the
//     sheet's cells after the last tile;
//   - MISSING_COLOR (magenta 0xF8, 0x00, 0xF8): a pixel whose palette entry was not loaded;
//     a map entry whose tile is not in the tile data is drawn as a checkerboard of 2 x 2-pixel
//     squares of MISSING_COLOR and black (starting with MISSING_COLOR at the tile's top left),
//     so the rest of the map stays readable;
//   - an empty palette slot (a word with bit 15 set, as the converter writes unused slots)
//     and the swatches after the last colour: a checkerboard of 2 x 2-pixel squares of
//     GRID_COLOR and EMPTY_SLOT_COLOR (grey 0xC0).
// Missing tiles and colours are counted in the result rather than refused: a preview is most
// useful exactly when the data is not what the user meant. Inputs that cannot be drawn at all
// (sizes that do not fit the data, tile data that is not whole tiles, a picture beyond
// MAX_PREVIEW_PIXELS) give an error and no picture.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "preview/layout.h"
#include "preview/picture.h"

namespace tessoir {

inline constexpr RgbColor GRID_COLOR{0x80, 0x80, 0x80};
inline constexpr RgbColor MISSING_COLOR{0xF8, 0x00, 0xF8};
inline constexpr RgbColor EMPTY_SLOT_COLOR{0xC0, 0xC0, 0xC0};
inline constexpr uint32_t SWATCH_SIZE = 8;      // pixels per side of a palette swatch
inline constexpr uint32_t SHEET_COLUMNS = 16;   // tiles per row on the tile sheet, swatches per row
inline constexpr uint64_t MAX_PREVIEW_PIXELS = uint64_t{1} << 26;

// A plain bitmap as written: width x height pixels put in `order` first (applied_tile_order
// gives the order the converter leaves a picture in), as many bytes as written_bytes gives (a
// pixel not written shows colour 0).
struct BitmapView {
    std::span<const uint8_t> bytes;
    PixelFormat format = PixelFormat::INDEX_8;
    uint32_t width = 0;
    uint32_t height = 0;
    TileOrder order;
};

struct Rendered {
    RgbPicture picture;
    std::string error;            // empty when the picture was drawn
    uint32_t missing_tiles = 0;   // map entries whose tile is not in the tile data
    uint32_t missing_colors = 0;  // pixels drawn through a palette entry that was not loaded
};

// What the console shows for a map: each entry's tile with its flips, its bank (16 colours)
// and the palette, colour 0 of every bank showing the backdrop (palette entry 0), with the
// tile offset, column order, screen blocks and metatile order undone so that the picture
// comes out as converted. A rotate/scale map has no flips or banks. Picture: width x height
// tiles.
Rendered render_map(const TileData& tiles, const MapView& map, const PaletteView& palette);

// A bitmap in its format, indices through the palette (no banks), put back in picture order.
Rendered render_bitmap(const BitmapView& bitmap, const PaletteView& palette);

// The kept tiles in order, SHEET_COLUMNS per row (fewer when there are fewer tiles), with a
// one-pixel GRID_COLOR line between neighbouring tiles. 16-colour tiles use bank 0, or
// banks[i] for tile i when banks is given (one per tile); colour 0 shows the backdrop as on
// the map. No tiles: an empty picture.
Rendered render_tiles(const TileData& tiles, const PaletteView& palette, std::span<const uint8_t> banks = {});

// The palette words as SWATCH_SIZE x SWATCH_SIZE swatches, SHEET_COLUMNS per row (fewer when
// there are fewer words), each row one 16-colour bank. At most 256 words; none gives an empty
// picture.
Rendered render_palette(std::span<const uint16_t> words);

}  // namespace tessoir
