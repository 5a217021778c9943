#include "preview/render.h"

#include <array>
#include <vector>

#include "base/gba.h"

namespace tessoir {

namespace {

constexpr RgbColor BLACK{0, 0, 0};
constexpr uint32_t PALETTE_ENTRIES = PALETTE_COLORS;
constexpr uint32_t BANKS = 16;
constexpr uint16_t UNUSED_SLOT_BIT = 0x8000;

bool divides(uint32_t size, uint32_t width, uint32_t height) {
    return size != 0 && width % size == 0 && height % size == 0;
}

// A checkerboard of 2 x 2-pixel squares, for the preview's own marks.
RgbColor checker(uint32_t x, uint32_t y, RgbColor even, RgbColor odd) {
    return ((x / 2 + y / 2) % 2 == 0) ? even : odd;
}

class Canvas {
public:
    explicit Canvas(RgbPicture& picture) : picture_(picture) {}

    void set(uint32_t x, uint32_t y, RgbColor color) {
        const size_t at = 3 * (size_t{y} * picture_.width + x);
        picture_.rgb[at] = color.red;
        picture_.rgb[at + 1] = color.green;
        picture_.rgb[at + 2] = color.blue;
    }

private:
    RgbPicture& picture_;
};

// Sizes the picture, or says why it cannot be drawn.
std::string make_picture(uint64_t width, uint64_t height, RgbPicture& picture) {
    if (width > MAX_PREVIEW_PIXELS || height > MAX_PREVIEW_PIXELS || width * height > MAX_PREVIEW_PIXELS)
        return "preview of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is too large";
    picture.width = static_cast<uint32_t>(width);
    picture.height = static_cast<uint32_t>(height);
    picture.rgb.assign(3 * width * height, 0);
    return "";
}

struct PaletteMemory {
    std::array<uint16_t, PALETTE_ENTRIES> words{};
    std::array<bool, PALETTE_ENTRIES> loaded{};
};

std::string load_palette(const PaletteView& view, PaletteMemory& memory) {
    if (view.words.size() > PALETTE_ENTRIES)
        return "palette of " + std::to_string(view.words.size()) + " colours, more than 256";
    if (view.bank >= BANKS) return "palette bank " + std::to_string(view.bank) + " is not 0-15";
    const size_t first = size_t{view.bank} * BANK_COLORS;
    for (size_t i = 0; i < view.words.size() && first + i < PALETTE_ENTRIES; ++i) {
        memory.words[first + i] = view.words[i];
        memory.loaded[first + i] = true;
    }
    if (!view.words.empty()) {
        memory.words[0] = view.words[0];
        memory.loaded[0] = true;
    }
    return "";
}

// Bytes per tile, 0 when the format cannot hold the tile (packed pixels fill whole bytes).
uint64_t tile_bytes(PixelFormat format, uint32_t tile_size) {
    return uint64_t{tile_size} * tile_size * pixel_bits(format) / 8;
}

// Checks the tile data and gives its tile count.
std::string check_tiles(const TileData& tiles, uint32_t& count) {
    if (tiles.tile_size == 0 || tiles.tile_size > MAX_TILE_SIZE)
        return "tile size " + std::to_string(tiles.tile_size) + " is not 1-" + std::to_string(MAX_TILE_SIZE);
    const uint64_t size = tile_bytes(tiles.format, tiles.tile_size);
    if (size == 0)
        return std::to_string(1u << pixel_bits(tiles.format)) + "-colour tiles of " + std::to_string(tiles.tile_size) +
               " pixels a side hold no whole byte";
    if (tiles.bytes.size() % size != 0)
        return "tile data of " + std::to_string(tiles.bytes.size()) + " bytes is not a whole number of " +
               std::to_string(size) + "-byte tiles";
    count = static_cast<uint32_t>(tiles.bytes.size() / size);
    return "";
}

// Reads pixel values (indices, or colour words in true colour) from data laid out pixel after
// pixel in one format.
struct PixelReader {
    std::span<const uint8_t> bytes;
    PixelFormat format;

    uint64_t pixel_count() const { return uint64_t{bytes.size()} * 8 / pixel_bits(format); }

    uint32_t operator()(uint64_t n) const {
        switch (format) {
            case PixelFormat::INDEX_1:
            case PixelFormat::INDEX_2:
            case PixelFormat::INDEX_4: {
                // The earliest pixel in the lowest bits.
                const uint32_t bits = pixel_bits(format);
                const uint64_t per_byte = 8 / bits;
                return (bytes[n / per_byte] >> (n % per_byte * bits)) & ((1u << bits) - 1);
            }
            case PixelFormat::INDEX_8:
                return bytes[n];
            case PixelFormat::COLOR_15:
                return bytes[2 * n] | (uint32_t{bytes[2 * n + 1]} << 8);
        }
        return 0;
    }
};

// Turns pixel values into screen colours and counts the ones the palette cannot give.
struct Colorist {
    PixelFormat format;
    const PaletteMemory& palette;
    uint32_t missing = 0;

    RgbColor entry(uint32_t index) {
        if (palette.loaded[index]) return expand_color(palette.words[index]);
        ++missing;
        return MISSING_COLOR;
    }

    // Colour 0 of a 16-colour bank is transparent: the backdrop, entry 0, shows through.
    RgbColor operator()(uint32_t value, uint32_t bank) {
        switch (format) {
            case PixelFormat::INDEX_1:
            case PixelFormat::INDEX_2:
            case PixelFormat::INDEX_4:
                return entry(value == 0 ? 0 : bank * BANK_COLORS + value);
            case PixelFormat::INDEX_8:
                return entry(value);
            case PixelFormat::COLOR_15:
                return expand_color(static_cast<uint16_t>(value));
        }
        return MISSING_COLOR;
    }
};

void draw_tile(Canvas& canvas, uint32_t x0, uint32_t y0, const TileData& tiles, uint32_t tile, bool flip_h, bool flip_v,
               uint32_t bank, Colorist& colorist) {
    const uint32_t s = tiles.tile_size;
    const PixelReader read{tiles.bytes, tiles.format};
    const uint64_t first = uint64_t{tile} * s * s;
    for (uint32_t r = 0; r < s; ++r) {
        const uint32_t from_row = flip_v ? s - 1 - r : r;
        for (uint32_t c = 0; c < s; ++c) {
            const uint32_t from_column = flip_h ? s - 1 - c : c;
            canvas.set(x0 + c, y0 + r, colorist(read(first + uint64_t{from_row} * s + from_column), bank));
        }
    }
}

void draw_missing_tile(Canvas& canvas, uint32_t x0, uint32_t y0, uint32_t size) {
    for (uint32_t r = 0; r < size; ++r)
        for (uint32_t c = 0; c < size; ++c) canvas.set(x0 + c, y0 + r, checker(c, r, MISSING_COLOR, BLACK));
}

// The map's entries in tile sequence order: the 32 x 32 blocks and the column order undone.
std::vector<uint16_t> sequence_order(const MapView& map) {
    const size_t across = map.width;
    const size_t down = map.height;
    std::vector<uint16_t> rows(map.entries.begin(), map.entries.end());
    constexpr size_t SIDE = SCREEN_BLOCK_SIDE;
    if (map.screen_blocks && across % SIDE == 0 && down % SIDE == 0) {
        size_t i = 0;
        for (size_t y = 0; y < down / SIDE; ++y)
            for (size_t x = 0; x < across / SIDE; ++x)
                for (size_t r = 0; r < SIDE; ++r)
                    for (size_t c = 0; c < SIDE; ++c) rows[(SIDE * y + r) * across + SIDE * x + c] = map.entries[i++];
    }
    if (!map.column_order) return rows;
    std::vector<uint16_t> sequence(rows.size());
    for (size_t c = 0; c < across; ++c)
        for (size_t r = 0; r < down; ++r) sequence[r * across + c] = rows[c * down + r];
    return sequence;
}

std::string check_metatiles(uint32_t metatile_size, uint32_t tile_size, uint64_t width, uint64_t height) {
    if (metatile_size == 0) return "";
    if (metatile_size % tile_size != 0 || width % metatile_size != 0 || height % metatile_size != 0)
        return "metatiles of " + std::to_string(metatile_size) + " pixels do not fit tiles of " +
               std::to_string(tile_size) + " in " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    return "";
}

// Frames of frame_width x frame_height pixels (0: none) must be whole tiles and fill width x
// height pixels.
std::string check_frames(uint32_t frame_width, uint32_t frame_height, uint32_t tile_size, uint64_t width,
                         uint64_t height) {
    if (frame_width == 0 && frame_height == 0) return "";
    if (frame_width == 0 || frame_height == 0 || frame_width % tile_size != 0 || frame_height % tile_size != 0 ||
        width % frame_width != 0 || height % frame_height != 0)
        return "frames of " + std::to_string(frame_width) + " x " + std::to_string(frame_height) +
               " pixels do not fit tiles of " + std::to_string(tile_size) + " in " + std::to_string(width) + " x " +
               std::to_string(height) + " pixels";
    return "";
}

Rendered failed(std::string error) {
    Rendered rendered;
    rendered.error = std::move(error);
    return rendered;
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

Rendered render_map(const TileData& tiles, const MapView& map, const PaletteView& palette) {
    uint32_t tile_count = 0;
    if (std::string error = check_tiles(tiles, tile_count); !error.empty()) return failed(error);
    const uint32_t s = tiles.tile_size;
    const uint64_t entries = uint64_t{map.width} * map.height;
    if (map.entries.size() != entries)
        return failed("map holds " + std::to_string(map.entries.size()) + " entries, not " + std::to_string(map.width) +
                      " x " + std::to_string(map.height));
    const uint64_t width = uint64_t{map.width} * s;
    const uint64_t height = uint64_t{map.height} * s;
    if (std::string error = check_metatiles(map.metatile_size, s, width, height); !error.empty()) return failed(error);
    if (std::string error = check_frames(map.frame_width, map.frame_height, s, width, height); !error.empty())
        return failed(error);
    PaletteMemory memory;
    if (std::string error = load_palette(palette, memory); !error.empty()) return failed(error);

    Rendered rendered;
    if (std::string error = make_picture(width, height, rendered.picture); !error.empty()) return failed(error);
    Canvas canvas(rendered.picture);
    Colorist colorist{tiles.format, memory};
    const std::vector<uint16_t> sequence = sequence_order(map);
    const TileOrder order{s, map.metatile_size, false, map.frame_width, map.frame_height};
    for (uint32_t p = 0; p < sequence.size(); ++p) {
        const uint16_t entry = sequence[p];
        const TilePosition place = tile_position(p, map.width, order);
        const uint32_t index = map.rotate_scale ? entry & 0xFF : entry & MAP_INDEX_MASK;
        const int64_t tile = int64_t{index} - map.tile_offset;
        if (tile < 0 || tile >= tile_count) {
            draw_missing_tile(canvas, place.x * s, place.y * s, s);
            ++rendered.missing_tiles;
            continue;
        }
        const bool flip_h = !map.rotate_scale && (entry & MAP_FLIP_H) != 0;
        const bool flip_v = !map.rotate_scale && (entry & MAP_FLIP_V) != 0;
        const uint32_t bank = map.rotate_scale ? 0 : entry >> MAP_BANK_SHIFT;
        draw_tile(canvas, place.x * s, place.y * s, tiles, static_cast<uint32_t>(tile), flip_h, flip_v, bank, colorist);
    }
    rendered.missing_colors = colorist.missing;
    return rendered;
}

Rendered render_bitmap(const BitmapView& bitmap, const PaletteView& palette) {
    const TileOrder& order = bitmap.order;
    const uint32_t s = order.tile_size;
    if (s == 0 || s > MAX_TILE_SIZE)
        return failed("tile size " + std::to_string(s) + " is not 1-" + std::to_string(MAX_TILE_SIZE));
    if (!divides(s, bitmap.width, bitmap.height))
        return failed("tiles of " + std::to_string(s) + " pixels do not fit " + std::to_string(bitmap.width) + " x " +
                      std::to_string(bitmap.height) + " pixels");
    if (std::string error = check_metatiles(order.metatile_size, s, bitmap.width, bitmap.height); !error.empty())
        return failed(error);
    if (std::string error = check_frames(order.frame_width, order.frame_height, s, bitmap.width, bitmap.height);
        !error.empty())
        return failed(error);
    Rendered rendered;
    if (std::string error = make_picture(bitmap.width, bitmap.height, rendered.picture); !error.empty())
        return failed(error);
    const uint64_t pixels = uint64_t{bitmap.width} * bitmap.height;
    const PixelReader read{bitmap.bytes, bitmap.format};
    // 16 colours drop an odd last pixel; 2 and 4 colours fill their last byte in part.
    const uint64_t bits = pixel_bits(bitmap.format);
    const uint64_t expected = bitmap.format == PixelFormat::INDEX_4 ? pixels / 2 : (pixels * bits + 7) / 8;
    if (bitmap.bytes.size() != expected)
        return failed("bitmap holds " + std::to_string(bitmap.bytes.size()) + " bytes, not " +
                      std::to_string(expected) + " for " + std::to_string(bitmap.width) + " x " +
                      std::to_string(bitmap.height) + " pixels");
    PaletteMemory memory;
    if (std::string error = load_palette(palette, memory); !error.empty()) return failed(error);

    Canvas canvas(rendered.picture);
    Colorist colorist{bitmap.format, memory};
    const TileGrid grid{bitmap.width / s, bitmap.height / s, (bitmap.width / s) * (bitmap.height / s)};
    const uint64_t area = uint64_t{s} * s;
    const uint64_t stored = read.pixel_count();
    for (uint32_t written = 0; written < grid.tile_count; ++written) {
        const TilePosition place =
            tile_position(visited_position(written, grid, order.tiles_as_columns), grid.tiles_across, order);
        for (uint32_t i = 0; i < area; ++i) {
            const uint64_t n = written * area + i;
            const uint32_t value = n < stored ? read(n) : 0;
            canvas.set(place.x * s + i % s, place.y * s + i / s, colorist(value, 0));
        }
    }
    rendered.missing_colors = colorist.missing;
    return rendered;
}

Rendered render_tiles(const TileData& tiles, const PaletteView& palette, std::span<const uint8_t> banks) {
    uint32_t count = 0;
    if (std::string error = check_tiles(tiles, count); !error.empty()) return failed(error);
    if (!banks.empty() && banks.size() != count)
        return failed(std::to_string(banks.size()) + " banks for " + std::to_string(count) + " tiles");
    for (const uint8_t bank : banks)
        if (bank >= BANKS) return failed("tile bank " + std::to_string(bank) + " is not 0-15");
    PaletteMemory memory;
    if (std::string error = load_palette(palette, memory); !error.empty()) return failed(error);

    const uint32_t s = tiles.tile_size;
    const uint64_t columns = count < SHEET_COLUMNS ? count : SHEET_COLUMNS;
    const uint64_t rows = (uint64_t{count} + SHEET_COLUMNS - 1) / SHEET_COLUMNS;
    const uint64_t width = columns == 0 ? 0 : columns * (s + 1) - 1;
    const uint64_t height = rows == 0 ? 0 : rows * (s + 1) - 1;
    Rendered rendered;
    if (std::string error = make_picture(width, height, rendered.picture); !error.empty()) return failed(error);
    Canvas canvas(rendered.picture);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) canvas.set(x, y, GRID_COLOR);
    Colorist colorist{tiles.format, memory};
    for (uint32_t t = 0; t < count; ++t) {
        const uint32_t bank = banks.empty() ? 0 : banks[t];
        draw_tile(canvas, t % SHEET_COLUMNS * (s + 1), t / SHEET_COLUMNS * (s + 1), tiles, t, false, false, bank,
                  colorist);
    }
    rendered.missing_colors = colorist.missing;
    return rendered;
}

Rendered render_palette(std::span<const uint16_t> words) {
    if (words.size() > PALETTE_ENTRIES)
        return failed("palette of " + std::to_string(words.size()) + " colours, more than 256");
    const uint32_t count = static_cast<uint32_t>(words.size());
    const uint32_t columns = count < SHEET_COLUMNS ? count : SHEET_COLUMNS;
    const uint32_t rows = (count + SHEET_COLUMNS - 1) / SHEET_COLUMNS;
    Rendered rendered;
    if (std::string error = make_picture(columns * SWATCH_SIZE, rows * SWATCH_SIZE, rendered.picture); !error.empty())
        return failed(error);
    Canvas canvas(rendered.picture);
    for (uint32_t slot = 0; slot < rows * columns; ++slot) {
        const bool empty = slot >= count || (words[slot] & UNUSED_SLOT_BIT) != 0;
        const RgbColor color = empty ? GRID_COLOR : expand_color(words[slot]);
        const uint32_t x0 = slot % columns * SWATCH_SIZE;
        const uint32_t y0 = slot / columns * SWATCH_SIZE;
        for (uint32_t r = 0; r < SWATCH_SIZE; ++r)
            for (uint32_t c = 0; c < SWATCH_SIZE; ++c)
                canvas.set(x0 + c, y0 + r, empty ? checker(c, r, GRID_COLOR, EMPTY_SLOT_COLOR) : color);
    }
    return rendered;
}

}  // namespace tessoir
