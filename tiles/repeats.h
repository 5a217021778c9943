// The one test of whether a tile repeats a kept one, unchanged or mirrored, and the search
// that finds the kept tile a tile repeats with one table look-up. Map building and the choice
// of palette bank both use it, so that a tile the bank choice takes for a repeat is one the map
// removes. It works alike on pixel indices (bytes) and on colour words.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/gba.h"

namespace tessoir {

inline constexpr uint16_t FLIP_NONE = 0;
inline constexpr uint16_t FLIP_H = MAP_FLIP_H;
inline constexpr uint16_t FLIP_V = MAP_FLIP_V;
inline constexpr uint16_t FLIP_BOTH = MAP_FLIP_H | MAP_FLIP_V;

// The flip bits under which `candidate` shows `kept` (two size x size tiles, row by row): the
// first of unchanged, left-right, top-bottom and both ways that holds, mirrors only with
// flip_check; -1 when none does.
template <typename Pixel>
int repeat_flips(const Pixel* kept, const Pixel* candidate, size_t size, bool flip_check) {
    const size_t area = size * size;
    if (std::memcmp(kept, candidate, area * sizeof(Pixel)) == 0) return FLIP_NONE;
    if (!flip_check) return -1;
    auto mirrored = [&](bool left_right, bool top_bottom) {
        for (size_t r = 0; r < size; ++r) {
            const Pixel* row = kept + r * size;
            const Pixel* other = candidate + (top_bottom ? size - 1 - r : r) * size;
            if (!left_right) {
                if (std::memcmp(row, other, size * sizeof(Pixel)) != 0) return false;
                continue;
            }
            for (size_t c = 0; c < size; ++c)
                if (row[c] != other[size - 1 - c]) return false;
        }
        return true;
    };
    if (mirrored(true, false)) return FLIP_H;
    if (mirrored(false, true)) return FLIP_V;
    if (mirrored(true, true)) return FLIP_BOTH;
    return -1;
}

// Whether every pixel of the tile of `area` pixels is `blank`.
template <typename Pixel>
bool is_blank(const Pixel* tile, size_t area, Pixel blank) {
    return std::all_of(tile, tile + area, [blank](Pixel p) { return p == blank; });
}

// The kept tiles that later tiles may repeat, by content, in a table of their hashes. Looking
// for mirrors, a kept tile stands for itself and its three mirror images: no two searching kept
// tiles are mirror images of one another (the earlier would have claimed the later), so
// whichever entry a tile matches is the one kept tile that claims it. With blank_tiles_only
// only blank kept tiles search.
template <typename Pixel>
class RepeatSearch {
public:
    // A look-up: the kept tile the tile repeats (its map entry and the flip bits), if any.
    struct Found {
        uint32_t key = 0;
        int flips = -1;  // -1: the tile repeats no kept tile
        uint16_t index = 0;
    };

    // pixels: the tiles, size x size each, one after another; a kept tile is read from its
    // place there whenever a later tile is compared with it.
    RepeatSearch(const Pixel* pixels, uint32_t size, bool flip_check, bool blank_tiles_only, Pixel blank)
        : pixels_(pixels),
          size_(size),
          flip_check_(flip_check),
          blank_tiles_only_(blank_tiles_only),
          blank_(blank),
          scratch_(size_t{size} * size) {}

    Found find(const Pixel* tile) {
        Found found;
        found.key = static_cast<uint32_t>(hash(tile));
        const size_t area = size_t{size_} * size_;
        const size_t mask = slots_.size() - 1;
        for (size_t i = found.key & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.position == EMPTY) return found;
            if (slot.key != found.key) continue;
            const int flips = repeat_flips(pixels_ + slot.position * area, tile, size_, flip_check_);
            if (flips >= 0) {
                found.flips = flips;
                found.index = slot.index;
                return found;
            }
        }
    }

    // The tile looked up is kept at sequence position `position` (where its pixels now are)
    // under map entry `index`.
    void keep(const Found& looked_up, uint32_t position, uint16_t index) {
        const size_t area = size_t{size_} * size_;
        if (blank_tiles_only_ && !is_blank(pixels_ + position * area, area, blank_)) return;
        if (2 * (used_ + 1) > slots_.size()) {
            std::vector<Slot> old(slots_.size() * 2);
            old.swap(slots_);
            for (const Slot& s : old)
                if (s.position != EMPTY) place(s);
        }
        place({looked_up.key, position, index});
        ++used_;
    }

private:
    static constexpr uint32_t EMPTY = 0xFFFFFFFF;
    static constexpr uint64_t HASH_SEED = 0x9E3779B97F4A7C15ULL;

    static constexpr uint64_t mix64(uint64_t x) {
        x ^= x >> 30;
        x *= 0xBF58476D1CE4E5B9ULL;
        x ^= x >> 27;
        x *= 0x94D049BB133111EBULL;
        return x ^ (x >> 31);
    }

    static uint64_t hash_step(uint64_t h, uint64_t word) {
        h = (h ^ word) * 0xBF58476D1CE4E5B9ULL;
        return h ^ (h >> 29);
    }

    static uint64_t load_word(const uint8_t* p) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    }

    static uint64_t hash_bytes(const uint8_t* p, size_t n) {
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
    static uint64_t reverse_pixels(uint64_t w) {
        if constexpr (sizeof(Pixel) == 1) {
            return __builtin_bswap64(w);
        } else {
            w = (w >> 32) | (w << 32);
            return ((w >> 16) & 0x0000FFFF0000FFFFULL) | ((w & 0x0000FFFF0000FFFFULL) << 16);
        }
    }

    // Writes the tile as it looks with the given flip bits.
    void orient(const Pixel* tile, int flips, Pixel* out) const {
        for (size_t r = 0; r < size_; ++r) {
            const Pixel* src = tile + ((flips & FLIP_V) ? size_ - 1 - r : r) * size_;
            Pixel* dst = out + r * size_;
            if (flips & FLIP_H)
                std::reverse_copy(src, src + size_, dst);
            else
                std::copy(src, src + size_, dst);
        }
    }

    uint64_t hash_pixels(const Pixel* tile) const {
        return hash_bytes(reinterpret_cast<const uint8_t*>(tile), size_t{size_} * size_ * sizeof(Pixel));
    }

    // Hash of a tile's content. Looking for mirrored copies too, a tile must hash like its
    // mirror images, so the key is the smallest of the hashes of its four orientations, which
    // is the same for all of them. Rows of whole 64-bit words are hashed in place: a left-right
    // mirrored row is the row's words in reverse order, each with its pixels reversed.
    uint64_t hash(const Pixel* tile) {
        if (!flip_check_) return hash_pixels(tile);
        const size_t row_bytes = size_ * sizeof(Pixel);
        if (row_bytes % 8 != 0) {
            uint64_t key = hash_pixels(tile);
            for (const int flips : {FLIP_H, FLIP_V, FLIP_BOTH}) {
                orient(tile, flips, scratch_.data());
                key = std::min(key, hash_pixels(scratch_.data()));
            }
            return key;
        }
        const size_t words = row_bytes / 8;
        uint64_t id = HASH_SEED ^ (size_t{size_} * size_), h = id, v = id, both = id;
        for (size_t r = 0; r < size_; ++r) {
            const auto* row = reinterpret_cast<const uint8_t*>(tile + r * size_);
            const auto* mirrored_row = reinterpret_cast<const uint8_t*>(tile + (size_ - 1 - r) * size_);
            for (size_t k = 0; k < words; ++k) {
                id = hash_step(id, load_word(row + 8 * k));
                h = hash_step(h, reverse_pixels(load_word(row + 8 * (words - 1 - k))));
                v = hash_step(v, load_word(mirrored_row + 8 * k));
                both = hash_step(both, reverse_pixels(load_word(mirrored_row + 8 * (words - 1 - k))));
            }
        }
        return std::min({mix64(id), mix64(h), mix64(v), mix64(both)});
    }

    struct Slot {
        uint32_t key = 0;
        uint32_t position = EMPTY;  // the kept tile's sequence position
        uint16_t index = 0;         // its map entry
    };

    void place(const Slot& slot) {
        const size_t mask = slots_.size() - 1;
        size_t i = slot.key & mask;
        while (slots_[i].position != EMPTY) i = (i + 1) & mask;
        slots_[i] = slot;
    }

    const Pixel* pixels_;
    uint32_t size_;
    bool flip_check_;
    bool blank_tiles_only_;
    Pixel blank_;
    std::vector<Pixel> scratch_;  // a tile turned, for tiles whose rows are not whole words
    std::vector<Slot> slots_ = std::vector<Slot>(1024);
    size_t used_ = 0;
};

}  // namespace tessoir
