/*
 * Rebuilds a picture from console data in two stages. First the tiles are placed, by a map or in
 * their written order, into a plain grid of pixel values; then that grid becomes RGB for 15-bit
 * colour, or indices with a palette for the other formats. The palette is loaded before any
 * drawing, but whether it covers the pixels is tested afterwards, on the finished indices. The
 * first fault ends the work and is returned with the part of the data it concerns.
 */
#include "preview/rebuild.h"

#include <algorithm>
#include <vector>

#include "base/gba.h"

namespace tessoir {

namespace {

RebuiltPicture failed(DataPart part, std::string error) {
    RebuiltPicture picture;
    picture.error = std::move(error);
    picture.fault = part;
    return picture;
}

// What is wrong, and with which part of the data.
struct Fault {
    // Means something when error is not empty; the drawing functions return a default Fault for
    // success.
    DataPart part = DataPart::TILES;
    std::string error;
};

// Built by appending: GCC 12 at -O3 warns falsely of text put in front of a temporary string.
std::string place(uint32_t x, uint32_t y) {
    std::string text = "(";
    text += std::to_string(x);
    text += ", ";
    text += std::to_string(y);
    text += ')';
    return text;
}

// Four digits, highest first, with leading zeros kept: 0x3A becomes 0x003a.
std::string hex_entry(uint16_t entry) {
    std::string text = "0x";
    for (int shift = 12; shift >= 0; shift -= 4) text += "0123456789abcdef"[(entry >> shift) & 15];
    return text;
}

// Takes 64-bit sides so that products of tile counts and tile sizes arrive unwrapped. Passing it
// is what makes the later narrowing to 32 bits lossless.
std::string check_size(uint64_t width, uint64_t height) {
    if (width == 0 || height == 0) return "the data makes a picture of no pixels";
    if (width > MAX_REBUILT_SIDE || height > MAX_REBUILT_SIDE)
        return "the data makes a picture of " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels, larger than " + std::to_string(MAX_REBUILT_SIDE) + " x " + std::to_string(MAX_REBUILT_SIDE);
    return "";
}

// The pixel values of the picture being built: palette indices (bank x 16 + value for tiles in
// banks, 0 for their transparent value 0), or colour words.
struct Pixels {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint16_t> values;
    // False for value 0 of a banked format: that pixel is transparent, so rebuild_picture accepts
    // it even if palette entry 0 was not loaded.
    std::vector<bool> needs_color;

    // Expects sides that passed check_size, as it narrows them and allocates a value for each
    // pixel.
    void size(uint64_t w, uint64_t h) {
        width = static_cast<uint32_t>(w);
        height = static_cast<uint32_t>(h);
        values.assign(w * h, 0);
        needs_color.assign(w * h, true);
    }
    void set(uint32_t x, uint32_t y, uint32_t value, PixelFormat format, uint32_t bank) {
        const size_t at = size_t{y} * width + x;
        // Value 5 in bank 3 is stored as 3 x 16 + 5 = 53, while value 0 stays 0 in any bank.
        // Formats without banks keep their value as it is and ignore the bank argument.
        if (banked(format)) {
            needs_color[at] = value != 0;
            if (value != 0) value += bank * BANK_COLORS;
        }
        values[at] = static_cast<uint16_t>(value);
    }
};

// Checks the tiles before the map, because the map's checks and the picture's size both depend on
// a valid tile size. Pixels is sized once all of them have passed.
Fault draw_map(const TileData& tiles, const MapView& map, Pixels& pixels) {
    uint32_t count = 0;
    if (std::string error = count_tiles(tiles, count); !error.empty()) return {DataPart::TILES, error};
    const uint32_t s = tiles.tile_size;
    if (std::string error = check_map(map, s); !error.empty()) return {DataPart::MAP, error};
    if (std::string error = check_size(uint64_t{map.width} * s, uint64_t{map.height} * s); !error.empty())
        return {DataPart::MAP, error};
    pixels.size(uint64_t{map.width} * s, uint64_t{map.height} * s);
    // Puts the entries into plain row order, so that a position in the grid gives the tile's
    // column and row directly.
    const std::vector<uint16_t> grid = map_entries_on_grid(map, s);
    for (uint32_t at = 0; at < grid.size(); ++at) {
        const uint32_t x = at % map.width;
        const uint32_t y = at / map.width;
        const MapCell cell = map_cell(map, grid[at]);
        const std::string entry = "the map entry for tile " + place(x, y) + ", " + hex_entry(grid[at]);
        // cell.tile already has the tile offset taken off. With an offset of 100, an entry showing
        // index 98 gives tile -2, and adding the offset back puts the stored 98 in the message.
        if (cell.tile < 0)
            return {DataPart::MAP, entry + ", shows tile index " + std::to_string(cell.tile + map.tile_offset) +
                                       ", below the tile offset " + std::to_string(map.tile_offset)};
        if (cell.tile >= count)
            return {DataPart::MAP,
                    entry + ", shows tile " + std::to_string(cell.tile) +
                        (map.tile_offset != 0 ? " (index " + std::to_string(cell.tile + map.tile_offset) +
                                                    " less the offset " + std::to_string(map.tile_offset) + ")"
                                              : std::string()) +
                        ", but the tile data holds " + std::to_string(count) + " tiles"};
        // 256-colour tiles and rotate/scale entries have no banks.
        const uint32_t bank = cell.bank;
        // Column and row run straight over the destination; tile_pixel is given the flips and
        // picks the matching source pixel.
        for (uint32_t r = 0; r < s; ++r)
            for (uint32_t c = 0; c < s; ++c)
                pixels.set(x * s + c, y * s + r,
                           tile_pixel(tiles, static_cast<uint32_t>(cell.tile), c, r, cell.flip_h, cell.flip_v),
                           tiles.format, bank);
    }
    return {};
}

// Without a map, the height follows from the amount of data: stored pixels make tiles, and tiles
// make rows of tiles_across. Each check guards a later step, such as a division by the tile area
// or by the width.
Fault draw_sequence(const ConsoleData& data, Pixels& pixels) {
    const TileData& tiles = data.tiles;
    const uint32_t s = tiles.tile_size;
    if (s == 0 || s > MAX_TILE_SIZE)
        return {DataPart::TILES, "tile size " + std::to_string(s) + " is not 1-" + std::to_string(MAX_TILE_SIZE)};
    if (data.tiles_across == 0) return {DataPart::TILES, "without a map the picture's width in tiles is needed"};
    const PixelReader read{tiles.bytes, tiles.format};
    const uint64_t area = uint64_t{s} * s;
    const uint64_t stored = read.pixel_count();
    if (stored % area != 0)
        return {DataPart::TILES, "tile data of " + std::to_string(tiles.bytes.size()) +
                                     " bytes is not a whole number of " + std::to_string(s) + " x " +
                                     std::to_string(s) + "-pixel tiles at " + std::to_string(pixel_bits(tiles.format)) +
                                     " bits"};
    uint64_t count = stored / area;
    const uint32_t across = data.tiles_across;
    // A bitmap of single pixels ends as the writer ends it.
    if (s == 1) {
        // The row count worked out from the byte size replaces the plain pixel count, which need
        // not be a multiple of the width when the last byte is partly used. If no row count comes
        // back, the pixel count stands and has to divide evenly.
        if (const std::optional<uint64_t> rows = bitmap_rows(tiles.format, across, tiles.bytes.size()))
            count = *rows * across;
    }
    if (count == 0 || count % across != 0)
        return {DataPart::TILES,
                std::to_string(count) + " tiles do not make whole rows of " + std::to_string(across) + " tiles"};
    const uint64_t down = count / across;
    // Has to precede the narrowing of down and the sizing of the pixels below.
    if (std::string error = check_size(uint64_t{across} * s, down * s); !error.empty()) return {DataPart::TILES, error};
    if (std::string error = check_metatiles(data.metatile_size, s, uint64_t{across} * s, down * s); !error.empty())
        return {DataPart::TILES, error};
    if (std::string error = check_frames(data.frame_width, data.frame_height, s, uint64_t{across} * s, down * s);
        !error.empty())
        return {DataPart::TILES, error};
    const TileOrder order{s, data.metatile_size, data.tiles_as_columns, data.frame_width, data.frame_height};
    const std::vector<uint32_t> places = written_tile_places(order, across, static_cast<uint32_t>(down));
    pixels.size(uint64_t{across} * s, down * s);
    // Tiles are read in written order, and places gives each one's cell in the picture, counted
    // row by row. With 4 tiles across and 8-pixel tiles, cell 6 starts at x = 6 % 4 x 8 = 16, y =
    // 6 / 4 x 8 = 8.
    for (uint32_t written = 0; written < places.size(); ++written) {
        const uint32_t x0 = places[written] % across * s;
        const uint32_t y0 = places[written] / across * s;
        for (uint32_t i = 0; i < area; ++i) {
            // Pixels of one tile lie together in the data, so n counts through whole tiles. A
            // pixel past the stored ones gets value 0, and with no map entry to name a bank, the
            // palette's own bank applies to the whole picture.
            const uint64_t n = written * area + i;
            pixels.set(x0 + i % s, y0 + i / s, n < stored ? read(n) : 0, tiles.format, data.palette.bank);
        }
    }
    return {};
}

// For the error about an uncovered pixel: 16 words in bank 2 read as entries 32-47 (and entry 0).
// The early return for no words keeps the - 1 from going below zero in bank 0.
std::string palette_text(const PaletteView& view) {
    if (view.words.empty()) return "no palette was given";
    const size_t first = size_t{view.bank} * BANK_COLORS;
    const size_t last = std::min<size_t>(first + view.words.size(), PALETTE_COLORS) - 1;
    return "the palette's " + std::to_string(view.words.size()) + " colours fill entries " + std::to_string(first) +
           "-" + std::to_string(last) + (first != 0 ? " (and entry 0)" : "");
}

}  // namespace

RebuiltPicture rebuild_picture(const ConsoleData& data) {
    const PixelFormat format = data.tiles.format;
    const bool true_color = format == PixelFormat::COLOR_15;
    PaletteMemory memory;
    // True-colour tiles carry their colours themselves, so an unusable palette does not stop them.
    if (!true_color) {
        if (std::string error = load_palette(data.palette, memory); !error.empty())
            return failed(DataPart::PALETTE, error);
    }
    Pixels pixels;
    if (Fault fault = data.map ? draw_map(data.tiles, *data.map, pixels) : draw_sequence(data, pixels);
        !fault.error.empty())
        return failed(fault.part, fault.error);

    RebuiltPicture picture;
    picture.true_color = true_color;
    // Here the values are colour words, not indices, and leave before the palette check below.
    if (true_color) {
        picture.rgb = {pixels.width, pixels.height, {}};
        picture.rgb.rgb.reserve(3 * pixels.values.size());
        for (const uint16_t word : pixels.values) {
            const RgbColor color = expand_color(word);
            picture.rgb.rgb.insert(picture.rgb.rgb.end(), {color.red, color.green, color.blue});
        }
        return picture;
    }
    uint32_t highest = 0;
    for (size_t at = 0; at < pixels.values.size(); ++at) {
        const uint16_t index = pixels.values[at];
        // Taken before the skip below, so highest covers every pixel, including those that need no
        // colour.
        highest = std::max<uint32_t>(highest, index);
        if (!pixels.needs_color[at] || memory.loaded[index]) continue;
        const uint32_t x = static_cast<uint32_t>(at % pixels.width);
        const uint32_t y = static_cast<uint32_t>(at / pixels.width);
        const std::string which = banked(format) ? " (colour " + std::to_string(index % BANK_COLORS) + " of bank " +
                                                       std::to_string(index / BANK_COLORS) + ")"
                                                 : "";
        // Pixels are scanned row by row, so this names the topmost uncovered pixel, the leftmost
        // one in its row.
        return failed(DataPart::PALETTE, "pixel " + place(x, y) + " needs palette entry " + std::to_string(index) +
                                             which + ", but " + palette_text(data.palette));
    }
    IndexedPicture& indexed = picture.indexed;
    indexed.width = pixels.width;
    indexed.height = pixels.height;
    indexed.bit_depth = pixel_bits(format);
    // Banks can push indices past the tiles' own depth: for 4-bit tiles, 53 >> 4 is 3, so the
    // picture becomes 8-bit, while a highest index of 15 leaves it at 4.
    if (highest >> indexed.bit_depth != 0) indexed.bit_depth = 8;
    size_t loaded_end = 0;
    for (size_t i = 0; i < memory.loaded.size(); ++i)
        if (memory.loaded[i]) loaded_end = i + 1;
    // Long enough for the highest index, which encode_indexed_png insists on, and for the loaded
    // colours, but capped by the depth. A 4-bit picture with highest index 9 and 256 loaded
    // entries gets min(max(10, 256), 16) = 16.
    const size_t entries = std::min(std::max<size_t>(highest + 1, loaded_end), size_t{1} << indexed.bit_depth);
    for (size_t i = 0; i < entries; ++i)
        indexed.palette.push_back(memory.loaded[i] ? expand_color(memory.words[i]) : RgbColor{});
    indexed.indices.assign(pixels.values.begin(), pixels.values.end());
    return picture;
}

}  // namespace tessoir
