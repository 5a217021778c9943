/*
 * Numbers a picture's tiles and turns them into 16-bit map entries, one per sequence position.
 * Tiles are visited in the order tile_visit_order gives; with optimization on, a RepeatSearch
 * points repeats to the index of an earlier tile, and otherwise each tile takes its own.
 * lay_out_map then rewrites the numbered map in place: offset, bank, column order, screen blocks.
 * The two reordering steps share their templates with written_map_order, so the order it reports
 * matches the map as laid out.
 */
#include "tiles/tile_map.h"

#include <algorithm>

#include "base/gba.h"
#include "base/messages.h"

namespace tessoir {

namespace {

template <typename Entry>
void to_column_order(std::span<Entry> map, uint32_t tiles_across, uint32_t tiles_down) {
    // The copy is needed because source and target cells overlap: on a map 3 across and 2 down,
    // cells 0 1 2 3 4 5 become 0 3 1 4 2 5.
    const std::vector<Entry> old(map.begin(), map.end());
    for (size_t c = 0; c < tiles_across; ++c)
        for (size_t r = 0; r < tiles_down; ++r) map[c * tiles_down + r] = old[r * tiles_across + c];
}

bool fits_screen_blocks(uint32_t tiles_across, uint32_t tiles_down) {
    return tiles_across % SCREEN_BLOCK_SIDE == 0 && tiles_down % SCREEN_BLOCK_SIDE == 0;
}

template <typename Entry>
void to_screen_blocks(std::span<Entry> map, uint32_t tiles_across, uint32_t tiles_down) {
    constexpr size_t SIDE = SCREEN_BLOCK_SIDE;
    const std::vector<Entry> old(map.begin(), map.end());
    size_t i = 0;
    // Cells past the last whole block would not be rewritten, so callers check fits_screen_blocks
    // first. On a map 64 across and 32 down, entry 32 comes from old[64], the left block's second
    // row, and entry 1024 from old[32], where the right block starts.
    for (size_t y = 0; y < tiles_down / SIDE; ++y)
        for (size_t x = 0; x < tiles_across / SIDE; ++x)
            for (size_t r = 0; r < SIDE; ++r)
                for (size_t c = 0; c < SIDE; ++c) map[i++] = old[(SIDE * y + r) * tiles_across + SIDE * x + c];
}

// Gives the same result as comparing every kept tile with every later tile in the selection,
// with one table look-up per tile.
template <typename Pixel>
uint32_t remove_duplicates(const Pixel* pixels, Pixel blank, uint32_t tile_size, std::span<const uint32_t> order,
                           const MapOptions& options, MapResult& result) {
    const size_t area = size_t{tile_size} * tile_size;
    // A rotate/scale map's 8-bit entries have no flip bits to show a mirrored tile with.
    const bool flip_check = options.flip_check && !options.rotscale_map;
    RepeatSearch<Pixel> search(pixels, tile_size, flip_check, options.blank_tiles_only, blank);
    uint32_t next = 0;
    uint32_t removed = 0;
    for (const uint32_t p : order) {
        const auto found = search.find(pixels + p * area);
        if (found.flips >= 0) {
            // For a repeat, flips holds the flip bits already in their entry positions, so adding
            // it to the index is enough.
            result.map[p] = static_cast<MapEntry>(found.index + found.flips);
            result.selection[p] = REMOVED_TILE;
            ++removed;
            continue;
        }
        const auto index = static_cast<MapEntry>(next);
        result.map[p] = index;
        result.kept.push_back(p);
        ++next;
        // Later repeats get index, while p tells the search where the pixels lie; the two can
        // differ once a tile is removed or the visit runs by columns.
        search.keep(found, p, index);
    }
    return removed;
}

}  // namespace

void warn_tile_limits(uint32_t kept_count, const MapOptions& options, const MessageSink& messages) {
    // At most one warning is given. In a text map, 1000 kept tiles fit by themselves, but with an
    // offset of 30 they reach 1030, past 1024, and give the second.
    const uint32_t limit = options.rotscale_map ? MAX_ROTSCALE_TILES : MAX_TEXT_TILES;
    if (kept_count > limit) {
        messages({MessageKind::TOO_MANY_TILES, {kept_count, limit}});
    } else if (kept_count + static_cast<uint32_t>(options.vram_offset) > limit) {
        messages({MessageKind::OFFSET_PAST_TILE_LIMIT, {options.vram_offset, limit}});
    }
}

uint32_t count_blank_tiles(const TiledImage& tiles) {
    const size_t area = size_t{tiles.tile_size} * tiles.tile_size;
    uint32_t blank = 0;
    for (uint32_t t = 0; t < tiles.grid.tile_count; ++t)
        blank += tiles.color_words ? is_blank(tiles.words.data() + t * area, area, tiles.blank_color)
                                   : is_blank(tiles.pixels.data() + t * area, area, uint8_t{0});
    return blank;
}

MapResult build_tile_map(const TiledImage& tiles, const MapOptions& options, const MessageSink& messages) {
    const uint32_t tile_size = tiles.tile_size;
    const TileGrid& grid = tiles.grid;
    const uint32_t count = grid.tile_count;
    MapResult result;
    result.grid = grid;
    result.map.resize(count);
    result.selection.resize(count);
    result.kept.reserve(count);
    // Every position starts as kept; remove_duplicates overwrites just the ones it removes.
    for (uint32_t p = 0; p < count; ++p) result.selection[p] = p;
    const std::vector<uint32_t> order = tile_visit_order(grid, options.tiles_as_columns);

    if (options.optimize_map) {
        const uint32_t removed =
            tiles.color_words
                ? remove_duplicates(tiles.words.data(), tiles.blank_color, tile_size, order, options, result)
                : remove_duplicates(tiles.pixels.data(), uint8_t{0}, tile_size, order, options, result);
        result.kept_count = count - removed;
        if (!options.quiet) {
            messages({MessageKind::TILE_COUNTS, {count, result.kept_count}});
        }
    } else {
        // The map is indexed by position but numbered by visit: by columns on a grid 3 across and
        // 2 down, order[1] is 3, so position 3 gets index 1.
        for (uint32_t i = 0; i < count; ++i) result.map[order[i]] = static_cast<MapEntry>(i);
        result.kept = order;
        result.kept_count = count;
    }

    if (options.limit_warnings) warn_tile_limits(result.kept_count, options, messages);
    lay_out_map(result, tiles, options, messages);
    return result;
}

void lay_out_map(MapResult& map, const TiledImage& tiles, const MapOptions& options, const MessageSink& messages) {
    const TileGrid& grid = map.grid;
    if (options.vram_offset != 0) add_tile_offset(options.vram_offset, map.map);
    // Banks are listed by sequence position, so they must be set before the entries move. Setting
    // them after the offset overwrites any carry into the bank bits.
    if (!tiles.banks.empty())
        set_palette_banks(tiles.banks, map.map);
    else if (options.map_bank != 0)
        set_palette_bank(options.map_bank, map.map);
    if (options.map_column_order) map_to_column_order(map.map, grid.tiles_across, grid.tiles_down);
    if (options.screen_blocks) map_to_screen_blocks(map.map, grid.tiles_across, grid.tiles_down, messages);
}

void add_tile_offset(int32_t offset, std::span<MapEntry> map) {
    // A negative offset works by 16-bit wrapping: -1 adds 65535, which takes one off. The sum
    // covers the whole entry, so the flip bits stay intact only while the index stays within 0 to
    // 1023.
    const auto add = static_cast<MapEntry>(offset);
    for (MapEntry& e : map) e = static_cast<MapEntry>(e + add);
}

void set_palette_bank(uint32_t bank, std::span<MapEntry> map) {
    // Bank 3 turns entry 0x0405 into 0x3405, with index and flip kept.
    const auto bits = static_cast<MapEntry>(bank << MAP_BANK_SHIFT);
    for (MapEntry& e : map) e = static_cast<MapEntry>((e & ~MAP_BANK_MASK) | bits);
}

void set_palette_banks(std::span<const uint8_t> banks, std::span<MapEntry> map) {
    const size_t n = std::min(banks.size(), map.size());
    for (size_t p = 0; p < n; ++p)
        map[p] = static_cast<MapEntry>((map[p] & ~MAP_BANK_MASK) | ((banks[p] & MAX_BANK) << MAP_BANK_SHIFT));
}

void map_to_column_order(std::span<MapEntry> map, uint32_t tiles_across, uint32_t tiles_down) {
    to_column_order(map, tiles_across, tiles_down);
}

void map_to_screen_blocks(std::span<MapEntry> map, uint32_t tiles_across, uint32_t tiles_down,
                          const MessageSink& messages) {
    if (!fits_screen_blocks(tiles_across, tiles_down)) {
        messages({MessageKind::MAP_NOT_SCREEN_BLOCKS});
        return;
    }
    to_screen_blocks(map, tiles_across, tiles_down);
}

std::vector<uint32_t> written_map_order(uint32_t tiles_across, uint32_t tiles_down, bool column_order,
                                        bool screen_blocks) {
    std::vector<uint32_t> order(size_t{tiles_across} * tiles_down);
    // Each cell starts with its own position and goes through the same moves as the map, which
    // must stay in the order lay_out_map uses.
    for (size_t p = 0; p < order.size(); ++p) order[p] = static_cast<uint32_t>(p);
    if (column_order) to_column_order(std::span<uint32_t>(order), tiles_across, tiles_down);
    if (screen_blocks && fits_screen_blocks(tiles_across, tiles_down))
        to_screen_blocks(std::span<uint32_t>(order), tiles_across, tiles_down);
    return order;
}

}  // namespace tessoir
