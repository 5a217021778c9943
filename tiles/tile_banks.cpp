#include "tiles/tile_banks.h"

#include <algorithm>
#include <array>
#include <utility>

#include "tiles/repeats.h"

namespace tessoir {

namespace {

constexpr uint8_t NO_COLOR = 0xFF;

}  // namespace

DrawnBanks banks_from_indices(const TiledImage& tiles) {
    const size_t area = size_t{tiles.tile_size} * tiles.tile_size;
    DrawnBanks result;
    result.banks.assign(tiles.grid.tile_count, 0);
    for (uint32_t t = 0; t < tiles.grid.tile_count; ++t) {
        const uint8_t* p = tiles.pixels.data() + t * area;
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

TiledImage in_drawn_banks(TiledImage tiles, std::vector<uint8_t> banks) {
    for (uint8_t& p : tiles.pixels) p &= 0x0F;
    tiles.banks = std::move(banks);
    return tiles;
}

std::vector<std::vector<uint16_t>> tile_color_sets(const TiledImage& tiles, std::span<const uint16_t, 256> colors) {
    const size_t area = size_t{tiles.tile_size} * tiles.tile_size;
    std::vector<std::vector<uint16_t>> sets(tiles.grid.tile_count);
    std::array<bool, 256> present{};
    for (uint32_t t = 0; t < tiles.grid.tile_count; ++t) {
        present.fill(false);
        const uint8_t* p = tiles.pixels.data() + t * area;
        for (size_t i = 0; i < area; ++i) present[p[i]] = true;
        std::vector<uint16_t>& set = sets[t];
        for (size_t i = 1; i < 256; ++i)
            if (present[i]) set.push_back(colors[i]);
        std::sort(set.begin(), set.end());
        set.erase(std::unique(set.begin(), set.end()), set.end());
    }
    return sets;
}

TiledImage in_packed_banks(TiledImage tiles, std::span<const std::vector<uint8_t>> fitting,
                           std::span<const std::vector<uint16_t>> banks, std::span<const uint16_t, 256> colors,
                           const MapOptions& options, uint8_t first_bank) {
    const uint32_t size = tiles.tile_size;
    const size_t area = size_t{size} * size;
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

    std::vector<uint8_t> chosen(tiles.grid.tile_count, first_bank);
    // The tiles are rewritten in the map's visit order, so a kept tile is in its bank by the
    // time a later one is compared with it.
    RepeatSearch<uint8_t> search(tiles.pixels.data(), size, options.flip_check, options.blank_tiles_only, 0);
    uint16_t kept = 0;
    std::vector<uint8_t> tile(area);
    for (const uint32_t p : tile_visit_order(tiles.grid, options.tiles_as_columns)) {
        if (p >= fitting.size()) continue;
        uint8_t* pixels = tiles.pixels.data() + p * area;
        auto in_bank = [&](uint8_t b) {
            for (size_t i = 0; i < area; ++i) tile[i] = local[b][pixels[i]];
        };
        const std::vector<uint8_t>& candidates = fitting[p];
        uint8_t bank = candidates.empty() ? 0 : candidates.front();
        bool repeat = false;
        if (options.optimize_map && !local.empty()) {
            for (const uint8_t b : candidates) {
                in_bank(b);
                if (search.find(tile.data()).flips >= 0) {
                    bank = b;
                    repeat = true;
                    break;
                }
            }
        }
        chosen[p] = static_cast<uint8_t>(first_bank + bank);
        if (local.empty()) {
            std::fill(tile.begin(), tile.end(), 0);
        } else {
            in_bank(bank);
        }
        std::copy(tile.begin(), tile.end(), pixels);
        if (options.optimize_map && !repeat) search.keep(search.find(pixels), p, kept++);
    }
    tiles.banks = std::move(chosen);
    return tiles;
}

}  // namespace tessoir
