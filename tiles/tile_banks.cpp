#include "tiles/tile_banks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>

#include "image/image.h"
#include "tiles/tile_map.h"

namespace {

constexpr uint8_t NO_COLOR = 0xFF;

// The tile as it looks with the given flip bits.
std::vector<uint8_t> oriented(const std::vector<uint8_t>& tile, size_t size, int flips) {
    std::vector<uint8_t> out(tile.size());
    for (size_t r = 0; r < size; ++r)
        for (size_t c = 0; c < size; ++c) {
            const size_t from_r = (flips & FLIP_V) ? size - 1 - r : r;
            const size_t from_c = (flips & FLIP_H) ? size - 1 - c : c;
            out[r * size + c] = tile[from_r * size + from_c];
        }
    return out;
}

// One key for a tile and every tile the map would take for a repeat of it: with mirrors, the
// smallest of its four orientations.
std::vector<uint8_t> repeat_key(const std::vector<uint8_t>& tile, size_t size, bool flip_check) {
    if (!flip_check) return tile;
    std::vector<uint8_t> key = tile;
    for (const int flips : {FLIP_H, FLIP_V, FLIP_BOTH}) key = std::min(key, oriented(tile, size, flips));
    return key;
}

// Orders keys by length, then bytes. Not std::vector's own order: GCC 12 at -O3 takes the
// length that one passes to memcmp as unbounded and warns (-Wstringop-overread).
struct KeyLess {
    bool operator()(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const {
        if (a.size() != b.size()) return a.size() < b.size();
        return !a.empty() && std::memcmp(a.data(), b.data(), a.size()) < 0;
    }
};

}  // namespace

TilePosition tile_position(uint32_t sequence, const TileGrid& grid, uint32_t tile_size, uint32_t metatile_size) {
    if (metatile_size == 0 || tile_size == 0 || grid.tiles_across == 0) {
        if (grid.tiles_across == 0) return {};
        return {sequence % grid.tiles_across, sequence / grid.tiles_across};
    }
    const uint32_t per = std::max<uint32_t>(1, metatile_size / tile_size);
    const uint32_t metatiles_across = std::max<uint32_t>(1, grid.tiles_across / per);
    const uint32_t metatile = sequence / (per * per);
    const uint32_t within = sequence % (per * per);
    return {(metatile % metatiles_across) * per + within % per, (metatile / metatiles_across) * per + within / per};
}

DrawnBanks banks_from_indices(const ImageRecord& image, uint32_t tile_count, uint32_t tile_size) {
    const size_t area = size_t{tile_size} * tile_size;
    DrawnBanks result;
    result.banks.assign(tile_count, 0);
    for (uint32_t t = 0; t < tile_count; ++t) {
        const uint8_t* p = image.pixels.data() + t * area;
        int group = -1;
        for (size_t i = 0; i < area; ++i) {
            if (p[i] % 16 == 0) continue;
            const int g = p[i] / 16;
            if (group < 0) {
                group = g;
            } else if (g != group) {
                if (!result.spanning_tile) {
                    result.spanning_tile = t;
                    result.first_group = static_cast<uint8_t>(group);
                    result.second_group = static_cast<uint8_t>(g);
                }
                break;
            }
        }
        if (group < 0) continue;
        result.banks[t] = static_cast<uint8_t>(group);
        result.highest_bank = std::max(result.highest_bank, group);
    }
    return result;
}

void keep_bank_indices(ImageRecord& image) {
    for (uint8_t& p : image.pixels) p &= 0x0F;
}

std::vector<std::vector<uint16_t>> tile_color_sets(const ImageRecord& image, uint32_t tile_count, uint32_t tile_size,
                                                   std::span<const uint16_t, 256> colors) {
    const size_t area = size_t{tile_size} * tile_size;
    std::vector<std::vector<uint16_t>> sets(tile_count);
    std::array<bool, 256> present{};
    for (uint32_t t = 0; t < tile_count; ++t) {
        present.fill(false);
        const uint8_t* p = image.pixels.data() + t * area;
        for (size_t i = 0; i < area; ++i) present[p[i]] = true;
        std::vector<uint16_t>& set = sets[t];
        for (size_t i = 1; i < 256; ++i)
            if (present[i]) set.push_back(colors[i]);
        std::sort(set.begin(), set.end());
        set.erase(std::unique(set.begin(), set.end()), set.end());
    }
    return sets;
}

std::vector<uint8_t> assign_packed_banks(ImageRecord& image, const TileGrid& grid,
                                         std::span<const std::vector<uint8_t>> fitting,
                                         std::span<const std::vector<uint16_t>> banks,
                                         std::span<const uint16_t, 256> colors, const BankChoiceOptions& options) {
    const size_t size = options.tile_size;
    const size_t area = size * size;
    // Per bank, the index within it of every palette index (NO_COLOR where the bank lacks the
    // colour); index 0 is the transparent colour in every bank.
    std::vector<std::array<uint8_t, 256>> local(banks.size());
    for (size_t b = 0; b < banks.size(); ++b) {
        local[b].fill(NO_COLOR);
        local[b][0] = 0;
        for (size_t i = 1; i < 256; ++i) {
            const auto at = std::find(banks[b].begin(), banks[b].end(), colors[i]);
            if (at != banks[b].end()) local[b][i] = static_cast<uint8_t>(1 + (at - banks[b].begin()));
        }
    }

    std::vector<uint8_t> chosen(grid.tile_count, 0);
    std::set<std::vector<uint8_t>, KeyLess> kept;
    std::vector<uint8_t> tile(area);
    for (const uint32_t p : tile_visit_order(grid, options.tiles_as_columns)) {
        if (p >= fitting.size()) continue;
        uint8_t* pixels = image.pixels.data() + p * area;
        auto in_bank = [&](uint8_t b) {
            for (size_t i = 0; i < area; ++i) tile[i] = local[b][pixels[i]];
        };
        const std::vector<uint8_t>& candidates = fitting[p];
        uint8_t bank = candidates.empty() ? 0 : candidates.front();
        bool repeat = false;
        if (options.optimize_map && !local.empty()) {
            for (const uint8_t b : candidates) {
                in_bank(b);
                if (kept.count(repeat_key(tile, size, options.flip_check)) != 0) {
                    bank = b;
                    repeat = true;
                    break;
                }
            }
        }
        chosen[p] = bank;
        if (local.empty()) {
            std::fill(tile.begin(), tile.end(), 0);
        } else {
            in_bank(bank);
        }
        if (options.optimize_map && !repeat &&
            (!options.blank_tiles_only || std::all_of(tile.begin(), tile.end(), [](uint8_t v) { return v == 0; })))
            kept.insert(repeat_key(tile, size, options.flip_check));
        std::copy(tile.begin(), tile.end(), pixels);
    }
    return chosen;
}
