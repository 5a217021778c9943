#include "tiles/tile_map.h"

#include <algorithm>
#include <cstring>

#include "base/gba.h"
#include "base/messages.h"
#include "image/image.h"

namespace {

// The comparisons, hashes and the search work alike on pixel indices (bytes) and on the
// colour words of a COLOR_WORDS record.
template <typename Pixel>
bool identical(const Pixel* a, const Pixel* b, size_t size) {
    return std::memcmp(a, b, size * size * sizeof(Pixel)) == 0;
}

template <typename Pixel>
bool mirrored_h(const Pixel* a, const Pixel* b, size_t size) {
    for (size_t r = 0; r < size; ++r) {
        const Pixel* row_a = a + r * size;
        const Pixel* row_b = b + r * size;
        for (size_t c = 0; c < size; ++c)
            if (row_a[c] != row_b[size - 1 - c]) return false;
    }
    return true;
}

template <typename Pixel>
bool mirrored_v(const Pixel* a, const Pixel* b, size_t size) {
    for (size_t r = 0; r < size; ++r)
        if (std::memcmp(a + r * size, b + (size - 1 - r) * size, size * sizeof(Pixel)) != 0) return false;
    return true;
}

template <typename Pixel>
bool rotated_180(const Pixel* a, const Pixel* b, size_t size) {
    const size_t area = size * size;
    for (size_t i = 0; i < area; ++i)
        if (a[i] != b[area - 1 - i]) return false;
    return true;
}

// The first of the tests, in the order identical, left-right, top-bottom, both ways, that
// finds b to be kept tile a as it stands or mirrored; -1 when none does.
template <typename Pixel>
int first_match(const Pixel* a, const Pixel* b, size_t size, bool flip_check) {
    if (identical(a, b, size)) return FLIP_NONE;
    if (!flip_check) return -1;
    if (mirrored_h(a, b, size)) return FLIP_H;
    if (mirrored_v(a, b, size)) return FLIP_V;
    if (rotated_180(a, b, size)) return FLIP_BOTH;
    return -1;
}

constexpr uint64_t mix64(uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

constexpr uint64_t HASH_SEED = 0x9E3779B97F4A7C15ULL;

uint64_t hash_step(uint64_t h, uint64_t word) {
    h = (h ^ word) * 0xBF58476D1CE4E5B9ULL;
    return h ^ (h >> 29);
}

uint64_t load_word(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

uint64_t hash_bytes(const uint8_t* p, size_t n) {
    uint64_t h = HASH_SEED ^ n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) h = hash_step(h, load_word(p + i));
    if (i < n) {
        uint64_t w = 0;
        std::memcpy(&w, p + i, n - i);
        h = hash_step(h, w);
    }
    return mix64(h);
}

// The pixels of a 64-bit word in reverse order.
uint64_t reverse_pixels(uint64_t w, uint8_t) { return __builtin_bswap64(w); }
uint64_t reverse_pixels(uint64_t w, uint16_t) {
    w = (w >> 32) | (w << 32);
    return ((w >> 16) & 0x0000FFFF0000FFFFULL) | ((w & 0x0000FFFF0000FFFFULL) << 16);
}

// Writes tile a as it looks with the given flip bits.
template <typename Pixel>
void orient(const Pixel* a, size_t size, int flips, Pixel* out) {
    for (size_t r = 0; r < size; ++r) {
        const Pixel* src = a + ((flips & FLIP_V) ? size - 1 - r : r) * size;
        Pixel* dst = out + r * size;
        if (flips & FLIP_H)
            std::reverse_copy(src, src + size, dst);
        else
            std::copy(src, src + size, dst);
    }
}

// Hash of a tile's content. Looking for mirrored copies too, a tile must hash like its mirror
// images, so the key is the smallest of the hashes of its four orientations, which is the same
// for all of them. Rows of whole 64-bit words are hashed in place: a left-right mirrored row
// is the row's words in reverse order, each with its pixels reversed.
template <typename Pixel>
class TileHasher {
public:
    TileHasher(uint32_t size, bool flip_check)
        : size_(size), area_(size_t{size} * size), flip_check_(flip_check), scratch_(area_) {}

    uint64_t operator()(const Pixel* tile) {
        if (!flip_check_) return hash_pixels(tile);
        const size_t row_bytes = size_ * sizeof(Pixel);
        if (row_bytes % 8 != 0) return slow(tile);
        const size_t words = row_bytes / 8;
        uint64_t id = HASH_SEED ^ area_, h = id, v = id, both = id;
        for (size_t r = 0; r < size_; ++r) {
            const auto* row = reinterpret_cast<const uint8_t*>(tile + r * size_);
            const auto* mirrored_row = reinterpret_cast<const uint8_t*>(tile + (size_ - 1 - r) * size_);
            for (size_t k = 0; k < words; ++k) {
                id = hash_step(id, load_word(row + 8 * k));
                h = hash_step(h, reverse_pixels(load_word(row + 8 * (words - 1 - k)), Pixel{}));
                v = hash_step(v, load_word(mirrored_row + 8 * k));
                both = hash_step(both, reverse_pixels(load_word(mirrored_row + 8 * (words - 1 - k)), Pixel{}));
            }
        }
        return std::min({mix64(id), mix64(h), mix64(v), mix64(both)});
    }

private:
    uint64_t hash_pixels(const Pixel* tile) const {
        return hash_bytes(reinterpret_cast<const uint8_t*>(tile), area_ * sizeof(Pixel));
    }

    uint64_t slow(const Pixel* tile) {
        uint64_t key = hash_pixels(tile);
        for (const int flips : {FLIP_H, FLIP_V, FLIP_BOTH}) {
            orient(tile, size_, flips, scratch_.data());
            key = std::min(key, hash_pixels(scratch_.data()));
        }
        return key;
    }

    uint32_t size_;
    size_t area_;
    bool flip_check_;
    std::vector<Pixel> scratch_;
};

// The kept tiles that search, by content. Looking for mirrors, a kept tile stands for itself
// and its three mirror images: no two searching kept tiles are mirror images of one another
// (the earlier would have claimed the later), so whichever entry a tile matches is the one
// kept tile that claims it.
struct Slot {
    uint32_t check = 0;
    uint32_t position = REMOVED_TILE;  // kept tile's sequence position; REMOVED_TILE = empty
    MapEntry index = 0;                // the kept tile's map entry
};

struct Claim {
    MapEntry index;
    int flips;  // -1: no kept tile claims the tile
};

template <typename Pixel>
struct TileTable {
    const Pixel* pixels;
    size_t size;
    bool flip_check;
    std::vector<Slot> slots = std::vector<Slot>(1024);
    size_t used = 0;

    Claim find(uint32_t check, const Pixel* tile) const {
        const size_t area = size * size;
        const size_t mask = slots.size() - 1;
        for (size_t i = check & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots[i];
            if (slot.position == REMOVED_TILE) return {0, -1};
            if (slot.check != check) continue;
            const int flips = first_match(pixels + slot.position * area, tile, size, flip_check);
            if (flips >= 0) return {slot.index, flips};
        }
    }

    void place(const Slot& slot) {
        const size_t mask = slots.size() - 1;
        size_t i = slot.check & mask;
        while (slots[i].position != REMOVED_TILE) i = (i + 1) & mask;
        slots[i] = slot;
    }

    void add(const Slot& slot) {
        if (2 * (used + 1) > slots.size()) {
            std::vector<Slot> old(slots.size() * 2);
            old.swap(slots);
            for (const Slot& s : old)
                if (s.position != REMOVED_TILE) place(s);
        }
        place(slot);
        ++used;
    }
};

template <typename Pixel>
bool is_blank(const Pixel* tile, size_t area, Pixel blank) {
    return std::all_of(tile, tile + area, [blank](Pixel p) { return p == blank; });
}

// Gives the same result as comparing every kept tile with every later tile in the selection,
// with one table look-up per tile.
template <typename Pixel>
uint32_t remove_duplicates(const Pixel* pixels, Pixel blank, uint32_t tile_size, std::span<const uint32_t> order,
                           const MapOptions& options, MapResult& result) {
    const size_t area = size_t{tile_size} * tile_size;
    TileHasher<Pixel> hash(tile_size, options.flip_check);
    TileTable<Pixel> table{pixels, tile_size, options.flip_check};
    uint32_t next = 0;
    uint32_t removed = 0;
    for (const uint32_t p : order) {
        const Pixel* tile = pixels + p * area;
        const auto check = static_cast<uint32_t>(hash(tile));
        const Claim claim = table.find(check, tile);
        if (claim.flips >= 0) {
            result.map[p] = static_cast<MapEntry>(claim.index + claim.flips);
            result.selection[p] = REMOVED_TILE;
            ++removed;
            continue;
        }
        const auto index = static_cast<MapEntry>(next);
        result.map[p] = index;
        result.kept.push_back(p);
        ++next;
        if (!options.blank_tiles_only || is_blank(tile, area, blank)) table.add({check, p, index});
    }
    return removed;
}

void check_limits(uint32_t kept_count, const MapOptions& options, const MessageSink& messages) {
    const uint32_t limit = options.rotscale_map ? MAX_ROTSCALE_TILES : MAX_TEXT_TILES;
    if (kept_count > limit) {
        messages(Stream::ERR, format_text("\n%snumber of tiles (%d) exceeds %u!\n", PREFIX_WARNING,
                                          static_cast<int>(kept_count), limit));
    } else if (kept_count + static_cast<uint32_t>(options.vram_offset) > limit) {
        messages(Stream::ERR, format_text("\n%sadding offset %d will exceed max tile index of %u!\n", PREFIX_WARNING,
                                          static_cast<int>(options.vram_offset), limit));
    }
}

}  // namespace

bool tiles_identical(std::span<const uint8_t> a, std::span<const uint8_t> b, uint32_t size) {
    return identical(a.data(), b.data(), size);
}
bool tiles_mirrored_h(std::span<const uint8_t> a, std::span<const uint8_t> b, uint32_t size) {
    return mirrored_h(a.data(), b.data(), size);
}
bool tiles_mirrored_v(std::span<const uint8_t> a, std::span<const uint8_t> b, uint32_t size) {
    return mirrored_v(a.data(), b.data(), size);
}
bool tiles_rotated_180(std::span<const uint8_t> a, std::span<const uint8_t> b, uint32_t size) {
    return rotated_180(a.data(), b.data(), size);
}

bool tile_is_blank(std::span<const uint8_t> tile, uint32_t size) {
    return is_blank(tile.data(), tile.first(size_t{size} * size).size(), uint8_t{0});
}

uint32_t count_blank_tiles(const ImageRecord& image, uint32_t tile_size, uint32_t count, uint16_t blank_color) {
    const size_t area = size_t{tile_size} * tile_size;
    const bool words = image.kind == PixelKind::COLOR_WORDS;
    uint32_t blank = 0;
    for (uint32_t t = 0; t < count; ++t)
        blank += words ? is_blank(image.words.data() + t * area, area, blank_color)
                       : is_blank(image.pixels.data() + t * area, area, uint8_t{0});
    return blank;
}

std::vector<uint32_t> tile_visit_order(const TileGrid& grid, bool tiles_as_columns) {
    std::vector<uint32_t> order;
    order.reserve(grid.tile_count);
    if (tiles_as_columns) {
        for (uint32_t c = 0; c < grid.tiles_across; ++c)
            for (uint32_t r = 0; r < grid.tiles_down; ++r) order.push_back(r * grid.tiles_across + c);
    } else {
        for (uint32_t p = 0; p < grid.tile_count; ++p) order.push_back(p);
    }
    return order;
}

MapResult build_tile_map(const ImageRecord& image, const TileGrid& grid, const MapOptions& options,
                         const MessageSink& messages) {
    const uint32_t tile_size = options.tile_size;
    const uint32_t count = grid.tile_count;
    MapResult result;
    result.map.resize(count);
    result.selection.resize(count);
    result.kept.reserve(count);
    for (uint32_t p = 0; p < count; ++p) result.selection[p] = p;
    const std::vector<uint32_t> order = tile_visit_order(grid, options.tiles_as_columns);

    if (options.optimize_map) {
        const uint32_t removed =
            image.kind == PixelKind::COLOR_WORDS
                ? remove_duplicates(image.words.data(), options.blank_color, tile_size, order, options, result)
                : remove_duplicates(image.pixels.data(), uint8_t{0}, tile_size, order, options, result);
        result.kept_count = count - removed;
        if (!options.quiet) {
            messages(Stream::OUT, format_text("Number of tiles before optimization: %04u\n"
                                              "Number of tiles after  optimization: %04u\n",
                                              count, result.kept_count));
        }
    } else {
        for (uint32_t i = 0; i < count; ++i) result.map[order[i]] = static_cast<MapEntry>(i);
        result.kept = order;
        result.kept_count = count;
    }

    if (options.limit_warnings) check_limits(result.kept_count, options, messages);

    if (options.vram_offset != 0) add_tile_offset(options.vram_offset, result.map);
    if (!options.tile_banks.empty())
        set_palette_banks(options.tile_banks, result.map);
    else if (options.map_bank != 0)
        set_palette_bank(options.map_bank, result.map);
    if (options.map_column_order) map_to_column_order(result.map, grid.tiles_across, grid.tiles_down);
    if (options.screen_blocks) map_to_screen_blocks(result.map, grid.tiles_across, grid.tiles_down, messages);
    return result;
}

void add_tile_offset(int32_t offset, std::span<MapEntry> map) {
    const auto add = static_cast<MapEntry>(offset);
    for (MapEntry& e : map) e = static_cast<MapEntry>(e + add);
}

void set_palette_bank(uint32_t bank, std::span<MapEntry> map) {
    const auto bits = static_cast<MapEntry>(bank << MAP_BANK_SHIFT);
    for (MapEntry& e : map) e = static_cast<MapEntry>((e & ~MAP_BANK_MASK) | bits);
}

void set_palette_banks(std::span<const uint8_t> banks, std::span<MapEntry> map) {
    const size_t n = std::min(banks.size(), map.size());
    for (size_t p = 0; p < n; ++p)
        map[p] = static_cast<MapEntry>((map[p] & ~MAP_BANK_MASK) | ((banks[p] & MAX_BANK) << MAP_BANK_SHIFT));
}

void map_to_column_order(std::span<MapEntry> map, uint32_t tiles_across, uint32_t tiles_down) {
    const TileMap old(map.begin(), map.end());
    for (size_t c = 0; c < tiles_across; ++c)
        for (size_t r = 0; r < tiles_down; ++r) map[c * tiles_down + r] = old[r * tiles_across + c];
}

void map_to_screen_blocks(std::span<MapEntry> map, uint32_t tiles_across, uint32_t tiles_down,
                          const MessageSink& messages) {
    constexpr size_t SIDE = SCREEN_BLOCK_SIDE;
    if (tiles_across % SIDE != 0 || tiles_down % SIDE != 0) {
        messages(Stream::ERR, format_text("\n%seither height or width is not a multiple of 256!\n", PREFIX_WARNING));
        return;
    }
    const TileMap old(map.begin(), map.end());
    size_t i = 0;
    for (size_t y = 0; y < tiles_down / SIDE; ++y)
        for (size_t x = 0; x < tiles_across / SIDE; ++x)
            for (size_t r = 0; r < SIDE; ++r)
                for (size_t c = 0; c < SIDE; ++c) map[i++] = old[(SIDE * y + r) * tiles_across + SIDE * x + c];
}
