// How written pixel data and maps are laid out, and the undoing of that layout: where each
// written tile or map entry lands on the picture. The preview and the rebuilding of pictures
// from console data share it, so both put every tile back in the same place.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tiles/tile_order.h"

namespace tessoir {

inline constexpr uint32_t MAX_TILE_SIZE = 256;  // pixels per tile side

// How pixels are stored: 16 colours (4-bit indices, two per byte, the left pixel in the low
// nibble), 256 colours (one index per byte), true colour (one 15-bit word per pixel, low byte
// first); 2 and 4 colours (1- and 2-bit indices, eight and four per byte, the left pixel in
// the lowest bits), shown like 16 colours: in a 16-colour bank, colour 0 transparent, as the
// BIOS's bit unpacking turns them into 4-bit tiles.
enum class PixelFormat { INDEX_4, INDEX_8, COLOR_15, INDEX_1, INDEX_2 };

// Bits a pixel takes: 1, 2, 4, 8 or 16.
uint32_t pixel_bits(PixelFormat format);

// The format of a colour depth setting: 2, 4, 16, 256, anything else true colour.
PixelFormat pixel_format_of_depth(uint32_t color_depth);

// 1-, 2- and 4-bit pixels take their colours from a 16-colour bank.
inline bool banked(PixelFormat format) { return pixel_bits(format) < 8; }

// The bytes a bitmap of that many pixels is written in: 16 colours drop an odd last pixel; 2
// and 4 colours fill their last byte in part.
inline uint64_t written_bytes(PixelFormat format, uint64_t pixels) {
    return format == PixelFormat::INDEX_4 ? pixels / 2 : (pixels * pixel_bits(format) + 7) / 8;
}

// The rows of `width` pixels a bitmap written in `bytes` bytes holds: the fewest whose
// written_bytes that is (a last byte filled in part may leave room for more); nothing when no
// number of whole rows is written so.
std::optional<uint64_t> bitmap_rows(PixelFormat format, uint64_t width, uint64_t bytes);

// The pixel values of data laid out pixel after pixel in one format: indices, or colour words.
struct PixelReader {
    std::span<const uint8_t> bytes;
    PixelFormat format = PixelFormat::INDEX_8;

    uint64_t pixel_count() const { return uint64_t{bytes.size()} * 8 / pixel_bits(format); }
    uint32_t operator()(uint64_t n) const;
};

// The kept tiles back to back, tile_size x tile_size pixels each, row by row.
struct TileData {
    std::span<const uint8_t> bytes;
    PixelFormat format = PixelFormat::INDEX_8;
    uint32_t tile_size = 8;
};

// Checks that the tile data is whole tiles of a size it can hold, and gives their count.
std::string count_tiles(const TileData& tiles, uint32_t& count);

// Value of pixel (column, row) of tile `tile`, shown with the flips given.
uint32_t tile_pixel(const TileData& tiles, uint32_t tile, uint32_t column, uint32_t row, bool flip_h, bool flip_v);

// Metatiles of metatile_size (0: none) must be whole tiles and fill width x height pixels.
std::string check_metatiles(uint32_t metatile_size, uint32_t tile_size, uint64_t width, uint64_t height);
// Frames of frame_width x frame_height pixels (0: none) must be whole tiles and fill width x
// height pixels.
std::string check_frames(uint32_t frame_width, uint32_t frame_height, uint32_t tile_size, uint64_t width,
                         uint64_t height);

// For the n-th tile written in `order` (applied_tile_order gives the order the converter
// leaves a picture in), its place y * across + x on a grid of across x down tiles. The order
// is checked first (check_metatiles, check_frames).
std::vector<uint32_t> written_tile_places(const TileOrder& order, uint32_t across, uint32_t down);

// A map as written, with the layout options that shaped it.
struct MapView {
    // Regular maps: bits 0-9 tile index, bit 10 horizontal flip, bit 11 vertical flip, bits
    // 12-15 palette bank. Rotate/scale maps: only the low 8 bits count, the tile index; the
    // file's bytes can be passed one per entry.
    std::span<const uint16_t> entries;
    uint32_t width = 0;   // entries across (the picture's tile columns)
    uint32_t height = 0;  // entries down
    bool rotate_scale = false;
    // Tile number at which the tiles are loaded (-v): entry index minus offset is the tile in
    // the data.
    int32_t tile_offset = 0;
    bool column_order = false;  // written column by column, each column top to bottom (-mc)
    // Written as 32 x 32-entry blocks, block by block, rows inside each block (-mm, -MM).
    // Like the converter, only when both sides are multiples of 32; otherwise in row order.
    bool screen_blocks = false;
    // The tile sequence ran metatile by metatile (-T, when the converter applied it), or frame
    // by frame (--frame, frame_width x frame_height pixels): the entries, after the layout
    // above is undone, follow that sequence.
    uint32_t metatile_size = 0;
    uint32_t frame_width = 0;
    uint32_t frame_height = 0;
};

// The entry count must be width x height, and the metatiles or frames must fit tiles of
// tile_size.
std::string check_map(const MapView& map, uint32_t tile_size);

// The map's entries where they show: entry y * width + x of the result is the one for tile
// (x, y) of the picture, with the column order, the screen blocks and the metatile or frame
// order undone, for tiles of tile_size pixels. The map is checked first (check_map).
std::vector<uint16_t> map_entries_on_grid(const MapView& map, uint32_t tile_size);

// What one entry shows: the tile in the data (its index less the tile offset; outside 0 to
// the tile count when the data lacks it), the flips and the 16-colour bank.
struct MapCell {
    int64_t tile = 0;
    bool flip_h = false;
    bool flip_v = false;
    uint32_t bank = 0;
};
MapCell map_cell(const MapView& map, uint16_t entry);

// Palette memory as the console holds it once the palette is loaded: the words go in from
// entry 16 * bank on (the 16-colour bank the palette is loaded into; 0 for a whole palette),
// and entry 0, the backdrop, always gets words[0]. Entries the words do not reach, and words
// that would land past entry 255, are not loaded. At most 256 words.
struct PaletteView {
    std::span<const uint16_t> words;
    uint32_t bank = 0;
};

struct PaletteMemory {
    std::array<uint16_t, 256> words{};
    std::array<bool, 256> loaded{};
};

// Palette memory with the view loaded; an error for more than 256 words or a bank past 15.
std::string load_palette(const PaletteView& view, PaletteMemory& memory);

}  // namespace tessoir
