#include "tiles/tile_map.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "driver/messages.h"
#include "driver/settings.h"
#include "image/image.h"

namespace {

// Rows of one tile, for the comparisons below.
struct TileView {
    const uint8_t* pixels;
    size_t size;
    const uint8_t* row(size_t r) const { return pixels + r * size; }
};

bool same_rows_reversed(TileView a, TileView b) {
    for (size_t r = 0; r < a.size; ++r) {
        const uint8_t* ra = a.row(r);
        const uint8_t* rb = b.row(r) + a.size;
        for (size_t c = 0; c < a.size; ++c)
            if (ra[c] != *--rb) return false;
    }
    return true;
}

bool identical(const uint8_t* a, const uint8_t* b, size_t size) { return std::memcmp(a, b, size * size) == 0; }

bool mirrored_h(const uint8_t* a, const uint8_t* b, size_t size) { return same_rows_reversed({a, size}, {b, size}); }

bool mirrored_v(const uint8_t* a, const uint8_t* b, size_t size) {
    for (size_t r = 0; r < size; ++r)
        if (std::memcmp(a + r * size, b + (size - 1 - r) * size, size) != 0) return false;
    return true;
}

bool rotated_180(const uint8_t* a, const uint8_t* b, size_t size) {
    const size_t area = size * size;
    for (size_t i = 0; i < area; ++i)
        if (a[i] != b[area - 1 - i]) return false;
    return true;
}

// True when b is a seen with the given flip bits.
bool matches(const uint8_t* a, const uint8_t* b, size_t size, MapEntry flips) {
    switch (flips) {
    case FLIP_NONE: return identical(a, b, size);
    case FLIP_H: return mirrored_h(a, b, size);
    case FLIP_V: return mirrored_v(a, b, size);
    default: return rotated_180(a, b, size);
    }
}

// Writes tile a as it looks with the given flip bits, so that matches(a, out, flips) holds.
void orient(const uint8_t* a, size_t size, MapEntry flips, uint8_t* out) {
    for (size_t r = 0; r < size; ++r) {
        const size_t from_row = (flips & FLIP_V) ? size - 1 - r : r;
        const uint8_t* src = a + from_row * size;
        uint8_t* dst = out + r * size;
        if (flips & FLIP_H)
            std::reverse_copy(src, src + size, dst);
        else
            std::copy(src, src + size, dst);
    }
}

uint64_t hash_tile(const uint8_t* p, size_t n) {
    constexpr uint64_t K = 0xBF58476D1CE4E5B9ULL;
    uint64_t h = 0x9E3779B97F4A7C15ULL ^ n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * K;
        h ^= h >> 29;
    }
    if (i < n) {
        uint64_t w = 0;
        std::memcpy(&w, p + i, n - i);
        h = (h ^ w) * K;
        h ^= h >> 29;
    }
    h *= 0x94D049BB133111EBULL;
    return h ^ (h >> 32);
}

// Open-addressing table from tile content to the kept tile (and its flip bits) that claims
// tiles with that content. Entries are never replaced, so the earliest kept tile, and within
// it the first orientation in test order, keeps a content once it holds it.
struct Slot {
    uint32_t check = 0;
    uint32_t position = REMOVED_TILE;  // kept tile's sequence position; REMOVED_TILE = empty
    MapEntry entry = 0;                // what a claimed tile's map entry becomes
    MapEntry flips = 0;
};

struct TileTable {
    const uint8_t* pixels;
    size_t size;
    size_t area;
    std::vector<Slot> slots = std::vector<Slot>(64);
    size_t used = 0;

    const Slot* find(uint32_t check, const uint8_t* content) const {
        const size_t mask = slots.size() - 1;
        for (size_t i = check & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots[i];
            if (slot.position == REMOVED_TILE) return nullptr;
            if (slot.check == check && matches(pixels + slot.position * area, content, size, slot.flips))
                return &slot;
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

uint32_t check_of(uint64_t hash) { return static_cast<uint32_t>(hash); }

uint32_t remove_duplicates(const ImageRecord& image, uint32_t tile_size, std::span<const uint32_t> order,
                           const Settings& settings, MapResult& result) {
    const size_t area = size_t{tile_size} * tile_size;
    TileTable table{image.pixels.data(), tile_size, area};
    std::vector<uint8_t> oriented(area);
    uint32_t next = 0;
    uint32_t removed = 0;
    for (const uint32_t p : order) {
        const uint8_t* tile = image.pixels.data() + p * area;
        const uint32_t check = check_of(hash_tile(tile, area));
        if (const Slot* claim = table.find(check, tile)) {
            result.map[p] = claim->entry;
            result.selection[p] = REMOVED_TILE;
            ++removed;
            continue;
        }
        const auto index = static_cast<MapEntry>(next);
        result.map[p] = index;
        result.kept.push_back(p);
        ++next;
        if (settings.blank_tiles_only && !tile_is_blank({tile, area}, tile_size)) continue;
        // The content itself was just looked up and is not in the table.
        table.add({check, p, index, FLIP_NONE});
        if (!settings.flip_check) continue;
        for (const MapEntry flips : {FLIP_H, FLIP_V, FLIP_BOTH}) {
            orient(tile, tile_size, flips, oriented.data());
            const uint32_t oriented_check = check_of(hash_tile(oriented.data(), area));
            if (table.find(oriented_check, oriented.data()) == nullptr)
                table.add({oriented_check, p, static_cast<MapEntry>(index + flips), flips});
        }
    }
    return removed;
}

void check_limits(uint32_t kept_count, const Settings& settings) {
    const uint32_t limit = settings.rotscale_map ? 256 : 1024;
    if (kept_count > limit) {
        std::fprintf(stderr,
                     settings.rotscale_map ? "\n%snumber of tiles (%d) exceeds 256!\n"
                                           : "\n%snumber of tiles (%d) exceeds 1024!\n",
                     PREFIX_WARNING, static_cast<int>(kept_count));
    } else if (kept_count + static_cast<uint32_t>(settings.vram_offset) > limit) {
        std::fprintf(stderr,
                     settings.rotscale_map ? "\n%sadding offset %d will exceed max tile index of 256!\n"
                                           : "\n%sadding offset %d will exceed max tile index of 1024!\n",
                     PREFIX_WARNING, static_cast<int>(settings.vram_offset));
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
    const auto pixels = tile.first(size_t{size} * size);
    return std::all_of(pixels.begin(), pixels.end(), [](uint8_t p) { return p == 0; });
}

std::vector<uint32_t> tile_visit_order(const TileGrid& grid, const Settings& settings) {
    std::vector<uint32_t> order;
    order.reserve(grid.tile_count);
    if (settings.tiles_as_columns) {
        for (uint32_t c = 0; c < grid.tiles_across; ++c)
            for (uint32_t r = 0; r < grid.tiles_down; ++r) order.push_back(r * grid.tiles_across + c);
    } else {
        for (uint32_t p = 0; p < grid.tile_count; ++p) order.push_back(p);
    }
    return order;
}

MapResult build_tile_map(const ImageRecord& image, const TileGrid& grid, uint32_t tile_size,
                         const Settings& settings) {
    const uint32_t count = grid.tile_count;
    MapResult result;
    result.map.resize(count);
    result.selection.resize(count);
    result.kept.reserve(count);
    for (uint32_t p = 0; p < count; ++p) result.selection[p] = p;
    const std::vector<uint32_t> order = tile_visit_order(grid, settings);

    if (settings.optimize_map) {
        const uint32_t removed = remove_duplicates(image, tile_size, order, settings, result);
        result.kept_count = count - removed;
        if (!settings.quiet) {
            std::printf("Number of tiles before optimization: %04u\n", count);
            std::printf("Number of tiles after  optimization: %04u\n", result.kept_count);
        }
    } else {
        for (uint32_t i = 0; i < count; ++i) result.map[order[i]] = static_cast<MapEntry>(i);
        result.kept = order;
        result.kept_count = count;
    }

    check_limits(result.kept_count, settings);

    if (settings.vram_offset != 0) add_tile_offset(settings.vram_offset, result.map);
    if (settings.map_bank != 0) set_palette_bank(settings.map_bank, result.map);
    if (settings.map_column_order) map_to_column_order(result.map, grid.tiles_across, grid.tiles_down);
    if (settings.metatile_map) map_to_screen_blocks(result.map, grid.tiles_across, grid.tiles_down);
    return result;
}

void add_tile_offset(int32_t offset, std::span<MapEntry> map) {
    const auto add = static_cast<MapEntry>(offset);
    for (MapEntry& e : map) e = static_cast<MapEntry>(e + add);
}

void set_palette_bank(uint32_t bank, std::span<MapEntry> map) {
    const auto bits = static_cast<MapEntry>(bank << 12);
    for (MapEntry& e : map) e = static_cast<MapEntry>((e & 0x0FFF) | bits);
}

void map_to_column_order(std::span<MapEntry> map, uint32_t tiles_across, uint32_t tiles_down) {
    const TileMap old(map.begin(), map.end());
    for (size_t c = 0; c < tiles_across; ++c)
        for (size_t r = 0; r < tiles_down; ++r) map[c * tiles_down + r] = old[r * tiles_across + c];
}

void map_to_screen_blocks(std::span<MapEntry> map, uint32_t tiles_across, uint32_t tiles_down) {
    if (tiles_across % 32 != 0 || tiles_down % 32 != 0) {
        std::fprintf(stderr, "\n%seither height or width is not a multiple of 256!\n", PREFIX_WARNING);
        return;
    }
    const TileMap old(map.begin(), map.end());
    size_t i = 0;
    for (size_t y = 0; y < tiles_down / 32; ++y)
        for (size_t x = 0; x < tiles_across / 32; ++x)
            for (size_t r = 0; r < 32; ++r)
                for (size_t c = 0; c < 32; ++c) map[i++] = old[(32 * y + r) * tiles_across + 32 * x + c];
}
