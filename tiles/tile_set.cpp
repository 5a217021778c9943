#include "tiles/tile_set.h"

#include <algorithm>

#include "tiles/repeats.h"

namespace tessoir {

namespace {

template <typename Pixel>
std::vector<Pixel>& plane_of(TileSet& set) {
    if constexpr (sizeof(Pixel) == 1)
        return set.pixels;
    else
        return set.words;
}

// The search is made afresh for each picture over the set as it stands: the blank tiles of -B
// are those of the picture's own blank colour. Of the set's tiles that repeat one another (a
// tile file may hold some) only the first is searched, so a look-up finds the first.
template <typename Pixel>
SetMapping map_plane(const std::vector<Pixel>& picture, Pixel blank, const TiledImage& tiles, TileSet& set,
                     const MapOptions& options, bool add_missing) {
    const uint32_t size = set.tile_size;
    const size_t area = size_t{size} * size;
    const uint32_t count = tiles.grid.tile_count;
    std::vector<Pixel>& plane = plane_of<Pixel>(set);
    // Room for every tile the picture could add, so that the search's view of the set stays put.
    plane.reserve((size_t{set.count} + count) * area);
    const bool flip_check = options.flip_check && !options.rotscale_map;
    RepeatSearch<Pixel> search(plane.data(), size, flip_check, options.blank_tiles_only, blank);
    if (options.optimize_map) {
        for (uint32_t t = 0; t < set.count; ++t) {
            const auto found = search.find(plane.data() + t * area);
            if (found.flips < 0) search.keep(found, t, static_cast<uint16_t>(t));
        }
    }

    SetMapping result;
    MapResult& map = result.map;
    map.grid = tiles.grid;
    map.map.resize(count);
    map.selection.resize(count);
    const uint32_t before = set.count;
    std::vector<char> shown(set.count + count, 0);
    for (const uint32_t p : tile_visit_order(tiles.grid, options.tiles_as_columns)) {
        const Pixel* tile = picture.data() + p * area;
        uint32_t index = 0;
        int flips = 0;
        const auto found = options.optimize_map ? search.find(tile) : typename RepeatSearch<Pixel>::Found{};
        if (found.flips >= 0) {
            index = found.index;
            flips = found.flips;
            map.selection[p] = REMOVED_TILE;
        } else if (!add_missing) {
            result.missing = p;
            plane.resize(size_t{before} * area);
            set.count = before;
            map.kept.clear();
            return result;
        } else {
            index = set.count++;
            plane.insert(plane.end(), tile, tile + area);
            map.kept.push_back(p);
            map.selection[p] = p;
            if (options.optimize_map) search.keep(found, index, static_cast<uint16_t>(index));
        }
        map.map[p] = static_cast<MapEntry>(index + static_cast<uint32_t>(flips));
        if (!shown[index]) {
            shown[index] = 1;
            ++result.different;
        }
    }
    map.kept_count = set.count;
    return result;
}

}  // namespace

size_t tile_file_bytes(uint32_t tile_size, ColorMode mode) {
    // A tile of fewer pixels than a byte holds has no bytes of its own.
    return size_t{tile_size} * tile_size * static_cast<size_t>(pixel_bits(mode)) / 8;
}

std::optional<TileSet> tile_set_from_file(std::span<const uint8_t> bytes, uint32_t tile_size, ColorMode mode) {
    const size_t tile_bytes = tile_file_bytes(tile_size, mode);
    if (tile_bytes == 0 || bytes.size() % tile_bytes != 0) return std::nullopt;
    TileSet set;
    set.tile_size = tile_size;
    set.count = set.given = static_cast<uint32_t>(bytes.size() / tile_bytes);
    const int bits = pixel_bits(mode);
    if (bits == 16) {
        set.color_words = true;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            set.words.push_back(static_cast<uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
    } else if (bits == 8) {
        set.pixels.assign(bytes.begin(), bytes.end());
    } else {
        // Several pixels a byte, the earliest in the lowest bits.
        const unsigned mask = (1u << bits) - 1;
        for (const uint8_t byte : bytes)
            for (int shift = 0; shift < 8; shift += bits)
                set.pixels.push_back(static_cast<uint8_t>((byte >> shift) & mask));
    }
    return set;
}

TiledImage as_written(TiledImage tiles, ColorMode mode) {
    if (tiles.color_words) return tiles;
    if (packs_pixels(mode)) {
        const auto mask = static_cast<uint8_t>((1u << pixel_bits(mode)) - 1);
        for (uint8_t& p : tiles.pixels) p &= mask;
    } else if (mode == ColorMode::TRUE_COLOR) {
        // As the true-colour writers take them: remap holds palette indices, of which the low
        // 8 bits count.
        const PaletteRecord& palette = tiles.palette;
        tiles.words.resize(tiles.pixels.size());
        for (size_t k = 0; k < tiles.pixels.size(); ++k)
            tiles.words[k] = palette.colors[palette.remap[tiles.pixels[k]] & 0xFF];
        tiles.blank_color = palette.colors[palette.remap[0] & 0xFF];
        tiles.pixels.clear();
        tiles.color_words = true;
    }
    return tiles;
}

SetMapping map_into_tile_set(const TiledImage& tiles, TileSet& set, const MapOptions& options, bool add_missing,
                             const MessageSink& messages) {
    // An empty set takes the picture's tiles; a set with tiles is of the picture's tile size.
    if (set.count == 0) {
        set.tile_size = tiles.tile_size;
        set.color_words = tiles.color_words;
    }
    SetMapping result = tiles.color_words ? map_plane(tiles.words, tiles.blank_color, tiles, set, options, add_missing)
                                          : map_plane(tiles.pixels, uint8_t{0}, tiles, set, options, add_missing);
    if (!result.missing) lay_out_map(result.map, tiles, options, messages);
    return result;
}

TileBlock tile_block(const TileSet& set, uint32_t first) {
    TileBlock block;
    const uint32_t n = set.count > first ? set.count - first : 0;
    const size_t area = size_t{set.tile_size} * set.tile_size;
    TiledImage& tiles = block.tiles;
    tiles.width = set.tile_size;
    tiles.height = set.tile_size * n;
    tiles.tile_size = set.tile_size;
    tiles.grid = {1, n, n};
    tiles.order = {set.tile_size, 0, false};
    tiles.color_words = set.color_words;
    init_palette(tiles.palette);
    const auto from = static_cast<std::ptrdiff_t>(size_t{first} * area);
    if (set.color_words)
        tiles.words.assign(set.words.begin() + std::min<std::ptrdiff_t>(from, std::ssize(set.words)), set.words.end());
    else
        tiles.pixels.assign(set.pixels.begin() + std::min<std::ptrdiff_t>(from, std::ssize(set.pixels)),
                            set.pixels.end());
    block.map.grid = tiles.grid;
    for (uint32_t i = 0; i < n; ++i) block.map.kept.push_back(i);
    block.map.kept_count = n;
    return block;
}

}  // namespace tessoir
