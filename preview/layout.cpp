/*
 * Turns written tile data, maps and palettes back into what shows on the picture, by computing
 * positions and reading pixel values, without drawing anything. Errors come back as text, an empty
 * string meaning success. The checks run first, because the functions that place or read tiles and
 * entries test no bounds themselves. A map goes through two steps: its written layout is undone
 * into the tile sequence, then metatile or frame order is undone onto the grid. Nothing is kept
 * between calls, so results depend on the arguments alone, except that load_palette adds to the
 * memory it is given.
 */
#include "preview/layout.h"

#include <algorithm>

#include "base/gba.h"
#include "tiles/tile_map.h"

namespace tessoir {

namespace {

// The map's entries in tile sequence order: the 32 x 32 blocks and the column order undone.
std::vector<uint16_t> sequence_order(const MapView& map) {
    // written[i] is the sequence position of the i-th entry in the data, so the loop scatters
    // rather than gathers; swapping the two indices would apply the layout again instead of
    // undoing it.
    const std::vector<uint32_t> written = written_map_order(map.width, map.height, map.column_order, map.screen_blocks);
    std::vector<uint16_t> sequence(map.entries.size());
    for (size_t i = 0; i < written.size(); ++i) sequence[written[i]] = map.entries[i];
    return sequence;
}

}  // namespace

uint32_t pixel_bits(PixelFormat format) {
    switch (format) {
        case PixelFormat::INDEX_1:
            return 1;
        case PixelFormat::INDEX_2:
            return 2;
        case PixelFormat::INDEX_4:
            return 4;
        case PixelFormat::INDEX_8:
            return 8;
        case PixelFormat::COLOR_15:
            break;
    }
    return 16;
}

PixelFormat pixel_format_of_depth(uint32_t color_depth) {
    if (color_depth == 2) return PixelFormat::INDEX_1;
    if (color_depth == 4) return PixelFormat::INDEX_2;
    if (color_depth == 16) return PixelFormat::INDEX_4;
    if (color_depth == 256) return PixelFormat::INDEX_8;
    return PixelFormat::COLOR_15;
}

// Tries row counts upwards and compares each with written_bytes, since rounding makes a plain
// division ambiguous. Three 1-bit pixels a row in 1 byte give 1 row, though 2 rows would also take
// 1 byte.
std::optional<uint64_t> bitmap_rows(PixelFormat format, uint64_t width, uint64_t bytes) {
    if (width == 0) return std::nullopt;
    // At most a byte's pixels fewer than the bytes hold, or one more (an odd 16-colour pixel).
    const uint64_t pixels = bytes * 8 / pixel_bits(format);
    // The extra pixel in the upper bound matters for 4-bit data: width 3 in 4 bytes gives 8
    // pixels, yet 3 rows are 9 pixels, written in 4 bytes with the last dropped. Starting at 1
    // keeps zero rows from being an answer.
    for (uint64_t rows = std::max<uint64_t>(1, (pixels >= 8 ? pixels - 8 : 0) / width); rows <= (pixels + 1) / width;
         ++rows)
        if (written_bytes(format, rows * width) == bytes) return rows;
    return std::nullopt;
}

// No bounds check: n must be below pixel_count(). For 4-bit data, n = 5 reads byte 2 and shifts by
// 4, giving the high nibble.
uint32_t PixelReader::operator()(uint64_t n) const {
    const uint32_t bits = pixel_bits(format);
    if (bits == 16) return bytes[2 * n] | (uint32_t{bytes[2 * n + 1]} << 8);
    const uint32_t per_byte = 8 / bits;
    return (bytes[n / per_byte] >> (n % per_byte * bits)) & ((1u << bits) - 1);
}

std::string count_tiles(const TileData& tiles, uint32_t& count) {
    if (tiles.tile_size == 0 || tiles.tile_size > MAX_TILE_SIZE)
        return "tile size " + std::to_string(tiles.tile_size) + " is not 1-" + std::to_string(MAX_TILE_SIZE);
    // Tiles follow each other without padding, so one must fill whole bytes: 3 x 3 pixels at 1 bit
    // make 9 bits and are refused, 8 x 8 at 4 bits make 32 bytes. With the size check above, this
    // also keeps the divisor below from being zero.
    const uint64_t bits = uint64_t{tiles.tile_size} * tiles.tile_size * pixel_bits(tiles.format);
    if (bits % 8 != 0)
        return std::to_string(1u << pixel_bits(tiles.format)) + "-colour tiles of " + std::to_string(tiles.tile_size) +
               " pixels a side hold no whole byte";
    const uint64_t size = bits / 8;
    if (tiles.bytes.size() % size != 0)
        return "tile data of " + std::to_string(tiles.bytes.size()) + " bytes is not a whole number of " +
               std::to_string(size) + "-byte tiles";
    // Set only on success; empty data is accepted and counts 0 tiles.
    count = static_cast<uint32_t>(tiles.bytes.size() / size);
    return "";
}

uint32_t tile_pixel(const TileData& tiles, uint32_t tile, uint32_t column, uint32_t row, bool flip_h, bool flip_v) {
    const uint32_t s = tiles.tile_size;
    // Flips mirror the coordinate read, not the data: with 8-pixel tiles, a flipped column 0 reads
    // column 7. Column and row must be below the tile size, or the subtraction wraps.
    const uint64_t r = flip_v ? s - 1 - row : row;
    const uint64_t c = flip_h ? s - 1 - column : column;
    return PixelReader{tiles.bytes, tiles.format}(uint64_t{tile} * s * s + r * s + c);
}

std::string check_metatiles(uint32_t metatile_size, uint32_t tile_size, uint64_t width, uint64_t height) {
    // Zero means no metatiles and has to leave before the remainders below, which would divide by
    // it.
    if (metatile_size == 0) return "";
    if (metatile_size % tile_size != 0 || width % metatile_size != 0 || height % metatile_size != 0)
        return "metatiles of " + std::to_string(metatile_size) + " pixels do not fit tiles of " +
               std::to_string(tile_size) + " in " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    return "";
}

std::string check_frames(uint32_t frame_width, uint32_t frame_height, uint32_t tile_size, uint64_t width,
                         uint64_t height) {
    if (frame_width == 0 && frame_height == 0) return "";
    // One side zero is an error, not "no frames"; testing it first also short-circuits the
    // divisions by the frame sides.
    if (frame_width == 0 || frame_height == 0 || frame_width % tile_size != 0 || frame_height % tile_size != 0 ||
        width % frame_width != 0 || height % frame_height != 0)
        return "frames of " + std::to_string(frame_width) + " x " + std::to_string(frame_height) +
               " pixels do not fit tiles of " + std::to_string(tile_size) + " in " + std::to_string(width) + " x " +
               std::to_string(height) + " pixels";
    return "";
}

std::vector<uint32_t> written_tile_places(const TileOrder& order, uint32_t across, uint32_t down) {
    const TileGrid grid{across, down, across * down};
    std::vector<uint32_t> places(grid.tile_count);
    for (uint32_t written = 0; written < grid.tile_count; ++written) {
        // visited_position accounts for tiles taken column by column, then tile_position for the
        // order's metatiles or frames; the result is indexed by written number.
        const TilePosition place =
            tile_position(visited_position(written, grid, order.tiles_as_columns), grid.tiles_across, order);
        places[written] = place.y * across + place.x;
    }
    return places;
}

std::string check_map(const MapView& map, uint32_t tile_size) {
    // Widened before multiplying, so a huge width and height cannot wrap round to match a small
    // entry count.
    const uint64_t entries = uint64_t{map.width} * map.height;
    if (map.entries.size() != entries)
        return "map holds " + std::to_string(map.entries.size()) + " entries, not " + std::to_string(map.width) +
               " x " + std::to_string(map.height);
    const uint64_t width = uint64_t{map.width} * tile_size;
    const uint64_t height = uint64_t{map.height} * tile_size;
    if (std::string error = check_metatiles(map.metatile_size, tile_size, width, height); !error.empty()) return error;
    return check_frames(map.frame_width, map.frame_height, tile_size, width, height);
}

std::vector<uint16_t> map_entries_on_grid(const MapView& map, uint32_t tile_size) {
    const std::vector<uint16_t> sequence = sequence_order(map);
    // The column order is already undone by sequence_order, so only the metatile or frame order is
    // left here, and p goes to tile_position directly.
    const TileOrder order{tile_size, map.metatile_size, false, map.frame_width, map.frame_height};
    std::vector<uint16_t> grid(sequence.size());
    for (uint32_t p = 0; p < sequence.size(); ++p) {
        const TilePosition place = tile_position(p, map.width, order);
        grid[size_t{place.y} * map.width + place.x] = sequence[p];
    }
    return grid;
}

// The subtraction is signed, so an index below the offset gives a negative tile that callers must
// test for. Entry 0x1405 of a regular map is index 5, flipped horizontally, bank 1; with offset 10
// its tile is -5. Rotate/scale entries keep the default flips and bank 0.
MapCell map_cell(const MapView& map, uint16_t entry) {
    if (map.rotate_scale) return {int64_t{entry & 0xFF} - map.tile_offset};
    return {int64_t{entry & MAP_INDEX_MASK} - map.tile_offset, (entry & MAP_FLIP_H) != 0, (entry & MAP_FLIP_V) != 0,
            static_cast<uint32_t>(entry >> MAP_BANK_SHIFT)};
}

// Both checks come before any write, so an error leaves the memory untouched. Entries not reached
// keep what they held, so memory passed in again accumulates.
std::string load_palette(const PaletteView& view, PaletteMemory& memory) {
    if (view.words.size() > PALETTE_COLORS)
        return "palette of " + std::to_string(view.words.size()) + " colours, more than 256";
    if (view.bank > MAX_BANK) return "palette bank " + std::to_string(view.bank) + " is not 0-15";
    const size_t first = size_t{view.bank} * BANK_COLORS;
    // Words past the end are dropped without an error: 20 words in bank 15 start at entry 240, and
    // only the first 16 land.
    for (size_t i = 0; i < view.words.size() && first + i < PALETTE_COLORS; ++i) {
        memory.words[first + i] = view.words[i];
        memory.loaded[first + i] = true;
    }
    // For a bank other than 0, the first word thus lands twice: in bank 2, at entries 32 and 0.
    if (!view.words.empty()) {
        memory.words[0] = view.words[0];
        memory.loaded[0] = true;
    }
    return "";
}

}  // namespace tessoir
