/*
 * Draws maps, bitmaps, tile sheets and palettes as RGB preview pictures. Input that does not fit
 * together gives an error, but a tile or colour the data lacks is drawn as a visible mark and
 * counted, so the rest can still be seen. Each renderer sizes its picture before writing through a
 * Canvas. The three that draw tiles or bitmaps also share one Colorist per call, which looks
 * colours up in the loaded palette and adds up the missing ones.
 */
#include "preview/render.h"

#include <array>
#include <vector>

#include "base/gba.h"

namespace tessoir {

namespace {

constexpr RgbColor BLACK{0, 0, 0};
constexpr uint32_t PALETTE_ENTRIES = PALETTE_COLORS;
constexpr uint32_t BANKS = 16;
// Bit 15 does not show on screen, so render_palette can read it as the mark of an unused slot.
constexpr uint16_t UNUSED_SLOT_BIT = 0x8000;

// A checkerboard of 2 x 2-pixel squares, for the preview's own marks.
RgbColor checker(uint32_t x, uint32_t y, RgbColor even, RgbColor odd) {
    // Halving both coordinates makes the squares: (2, 0) gives 1 + 0, odd, and (2, 2) gives 1 + 1,
    // even.
    return ((x / 2 + y / 2) % 2 == 0) ? even : odd;
}

// Writes pixels into a picture it refers to but does not own. The picture must be sized beforehand
// and outlive the canvas, and set does not check its coordinates.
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
    // Each side is tested before the product, so oversized sides are rejected without being
    // multiplied. A side of 0 passes and gives an empty picture.
    if (width > MAX_PREVIEW_PIXELS || height > MAX_PREVIEW_PIXELS || width * height > MAX_PREVIEW_PIXELS)
        return "preview of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is too large";
    picture.width = static_cast<uint32_t>(width);
    picture.height = static_cast<uint32_t>(height);
    picture.rgb.assign(3 * width * height, 0);
    return "";
}

// Turns pixel values into screen colours and counts the ones the palette cannot give.
struct Colorist {
    PixelFormat format;
    // A reference, so the palette memory has to outlive the Colorist.
    const PaletteMemory& palette;
    // Counts pixels, not distinct palette entries: one absent colour used by 40 pixels adds 40.
    uint32_t missing = 0;

    RgbColor entry(uint32_t index) {
        if (palette.loaded[index]) return expand_color(palette.words[index]);
        ++missing;
        return MISSING_COLOR;
    }

    // Colour 0 of a 16-colour bank is transparent: the backdrop, entry 0, shows through.
    RgbColor operator()(uint32_t value, uint32_t bank) {
        // A colour word is its own colour, so it neither reads the palette nor adds to missing.
        if (format == PixelFormat::COLOR_15) return expand_color(static_cast<uint16_t>(value));
        if (!banked(format)) return entry(value);
        // Value 5 in bank 3 reads entry 3 x 16 + 5 = 53. Value 0 reads entry 0 whatever the bank,
        // and counts as missing if that entry is not loaded.
        return entry(value == 0 ? 0 : bank * BANK_COLORS + value);
    }
};

// The tile must lie within the tile data, which the callers ensure. Flips are left to tile_pixel,
// so the destination is filled in plain order.
void draw_tile(Canvas& canvas, uint32_t x0, uint32_t y0, const TileData& tiles, uint32_t tile, bool flip_h, bool flip_v,
               uint32_t bank, Colorist& colorist) {
    const uint32_t s = tiles.tile_size;
    for (uint32_t r = 0; r < s; ++r)
        for (uint32_t c = 0; c < s; ++c)
            canvas.set(x0 + c, y0 + r, colorist(tile_pixel(tiles, tile, c, r, flip_h, flip_v), bank));
}

// The pattern is counted from the tile's own corner, so the mark looks the same at each place.
void draw_missing_tile(Canvas& canvas, uint32_t x0, uint32_t y0, uint32_t size) {
    for (uint32_t r = 0; r < size; ++r)
        for (uint32_t c = 0; c < size; ++c) canvas.set(x0 + c, y0 + r, checker(c, r, MISSING_COLOR, BLACK));
}

Rendered failed(std::string error) {
    Rendered rendered;
    rendered.error = std::move(error);
    return rendered;
}

}  // namespace

// Validates tiles, map and palette in turn before sizing the picture, since the map check needs
// the tile size.
Rendered render_map(const TileData& tiles, const MapView& map, const PaletteView& palette) {
    uint32_t tile_count = 0;
    if (std::string error = count_tiles(tiles, tile_count); !error.empty()) return failed(error);
    const uint32_t s = tiles.tile_size;
    if (std::string error = check_map(map, s); !error.empty()) return failed(error);
    PaletteMemory memory;
    if (std::string error = load_palette(palette, memory); !error.empty()) return failed(error);

    Rendered rendered;
    if (std::string error = make_picture(uint64_t{map.width} * s, uint64_t{map.height} * s, rendered.picture);
        !error.empty())
        return failed(error);
    Canvas canvas(rendered.picture);
    // One Colorist serves all the tiles, so its count covers the whole map when it is read after
    // the loop.
    Colorist colorist{tiles.format, memory};
    const std::vector<uint16_t> grid = map_entries_on_grid(map, s);
    for (uint32_t place = 0; place < grid.size(); ++place) {
        // On a map 32 tiles wide with 8-pixel tiles, place 33 is column 1, row 1, and so starts at
        // (8, 8).
        const uint32_t x0 = place % map.width * s;
        const uint32_t y0 = place / map.width * s;
        const MapCell cell = map_cell(map, grid[place]);
        // A tile below 0 comes from an index under the map's tile offset. Either way the cell gets
        // the mark, is counted, and drawing goes on with the next one.
        if (cell.tile < 0 || cell.tile >= tile_count) {
            draw_missing_tile(canvas, x0, y0, s);
            ++rendered.missing_tiles;
            continue;
        }
        draw_tile(canvas, x0, y0, tiles, static_cast<uint32_t>(cell.tile), cell.flip_h, cell.flip_v, cell.bank,
                  colorist);
    }
    rendered.missing_colors = colorist.missing;
    return rendered;
}

Rendered render_bitmap(const BitmapView& bitmap, const PaletteView& palette) {
    const TileOrder& order = bitmap.order;
    const uint32_t s = order.tile_size;
    // Rules out 0 before the tile size is used as a divisor.
    if (s == 0 || s > MAX_TILE_SIZE)
        return failed("tile size " + std::to_string(s) + " is not 1-" + std::to_string(MAX_TILE_SIZE));
    if (bitmap.width % s != 0 || bitmap.height % s != 0)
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
    const uint64_t expected = written_bytes(bitmap.format, pixels);
    // The data must have exactly the length a written bitmap of this size has; both shorter and
    // longer data are refused.
    if (bitmap.bytes.size() != expected)
        return failed("bitmap holds " + std::to_string(bitmap.bytes.size()) + " bytes, not " +
                      std::to_string(expected) + " for " + std::to_string(bitmap.width) + " x " +
                      std::to_string(bitmap.height) + " pixels");
    PaletteMemory memory;
    if (std::string error = load_palette(palette, memory); !error.empty()) return failed(error);

    Canvas canvas(rendered.picture);
    Colorist colorist{bitmap.format, memory};
    const uint32_t across = bitmap.width / s;
    const std::vector<uint32_t> places = written_tile_places(order, across, bitmap.height / s);
    const uint64_t area = uint64_t{s} * s;
    const uint64_t stored = read.pixel_count();
    // places maps each tile's position in the data to its cell in the picture, counted row by row.
    for (uint32_t written = 0; written < places.size(); ++written) {
        const uint32_t x0 = places[written] % across * s;
        const uint32_t y0 = places[written] / across * s;
        for (uint32_t i = 0; i < area; ++i) {
            const uint64_t n = written * area + i;
            // The bitmap may have more pixels than the data stores; those past the end are shown
            // as value 0.
            const uint32_t value = n < stored ? read(n) : 0;
            // Bank 0 applies throughout, so values of banked formats use the palette's first
            // entries.
            canvas.set(x0 + i % s, y0 + i / s, colorist(value, 0));
        }
    }
    rendered.missing_colors = colorist.missing;
    return rendered;
}

// Lays the tiles out on a sheet in data order, unflipped. An empty banks draws them all in bank 0;
// otherwise it holds one bank for each tile.
Rendered render_tiles(const TileData& tiles, const PaletteView& palette, std::span<const uint8_t> banks) {
    uint32_t count = 0;
    if (std::string error = count_tiles(tiles, count); !error.empty()) return failed(error);
    if (!banks.empty() && banks.size() != count)
        return failed(std::to_string(banks.size()) + " banks for " + std::to_string(count) + " tiles");
    // Keeps the palette lookup in range: bank 15 with value 15 is entry 255, the last one.
    for (const uint8_t bank : banks)
        if (bank >= BANKS) return failed("tile bank " + std::to_string(bank) + " is not 0-15");
    PaletteMemory memory;
    if (std::string error = load_palette(palette, memory); !error.empty()) return failed(error);

    const uint32_t s = tiles.tile_size;
    // Fewer tiles than a full row narrow the sheet instead of leaving blank columns.
    const uint64_t columns = count < SHEET_COLUMNS ? count : SHEET_COLUMNS;
    const uint64_t rows = (uint64_t{count} + SHEET_COLUMNS - 1) / SHEET_COLUMNS;
    // One grid pixel separates neighbours and none follows the last: 3 columns of 8-pixel tiles
    // are 3 x 9 - 1 = 26 wide. Zero is handled apart because the unsigned - 1 would wrap.
    const uint64_t width = columns == 0 ? 0 : columns * (s + 1) - 1;
    const uint64_t height = rows == 0 ? 0 : rows * (s + 1) - 1;
    Rendered rendered;
    if (std::string error = make_picture(width, height, rendered.picture); !error.empty()) return failed(error);
    Canvas canvas(rendered.picture);
    // Painting the grid colour first means the tiles drawn over it leave the lines, and the unused
    // cells of the last row, in that colour.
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

// Draws one square swatch per word, and a checkerboard for slots that are unused or past the last
// word.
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
    // Runs to the end of the last row, past the words if that row is not full. With no words there
    // are no slots, so the divisions by columns are not reached.
    for (uint32_t slot = 0; slot < rows * columns; ++slot) {
        // The order matters: testing the slot against count first keeps words from being read past
        // its end.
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
