// Random colour sets for palette bank packing, shared by the bank tests and bench/banks_bench:
// distinct colour words, picks of them, and banks that overlap so much that first fit by
// decreasing colour count needs more of them than are planted. Only the generator's raw output
// is used, so that every standard library makes the same instances.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "palette/banks.h"

using namespace tessoir;

using PlantedTiles = std::vector<std::vector<uint16_t>>;

inline void shuffle_words(std::mt19937& rng, std::vector<uint16_t>& words) {
    for (size_t i = words.size(); i > 1; --i) std::swap(words[i - 1], words[rng() % i]);
}

// `count` distinct 15-bit colour words, in the order drawn.
inline std::vector<uint16_t> distinct_words(std::mt19937& rng, size_t count) {
    std::vector<char> seen(32768, 0);
    std::vector<uint16_t> words;
    while (words.size() < count) {
        const auto word = static_cast<uint16_t>(rng() % 32768);
        if (!seen[word]) {
            seen[word] = 1;
            words.push_back(word);
        }
    }
    return words;
}

// `count` words of `from`, ascending.
inline std::vector<uint16_t> pick(std::mt19937& rng, std::vector<uint16_t> from, size_t count) {
    shuffle_words(rng, from);
    from.resize(count);
    std::sort(from.begin(), from.end());
    return from;
}

// K banks of 15 colours, each tile `lo` to `hi` colours of one of them. With `shared` > 0 the
// banks draw from a pool of 15 K - shared colours, so they overlap.
inline PlantedTiles planted_tiles(int k, size_t tiles, int lo, int hi, unsigned seed, int shared = 0) {
    std::mt19937 rng(seed);
    const std::vector<uint16_t> pool = distinct_words(rng, 15 * k - shared);
    std::vector<std::vector<uint16_t>> banks(k);
    for (int b = 0; b < k; ++b)
        banks[b] =
            shared ? pick(rng, pool, 15) : std::vector<uint16_t>(pool.begin() + 15 * b, pool.begin() + 15 * (b + 1));
    PlantedTiles out;
    for (size_t t = 0; t < tiles; ++t) {
        const size_t size = lo + rng() % (hi - lo + 1);
        out.push_back(pick(rng, banks[rng() % k], size));
    }
    return out;
}

// Banks of 8 own colours and 7 of a pool of 10 shared ones. The 8 own colours of each bank form
// a tile, and no two of those fit one bank: K banks are needed. The other tiles take 6 to 10
// colours of one bank, 6 K tiles in all; the first seed from `seed` on (in steps of 1000) where
// first fit by decreasing colour count opens more than K banks.
inline PlantedTiles overlapping_trap(int k, unsigned seed) {
    for (;; seed += 1000) {
        std::mt19937 rng(seed);
        const std::vector<uint16_t> words = distinct_words(rng, 8 * k + 10);
        const std::vector<uint16_t> pool(words.begin() + 8 * k, words.end());
        PlantedTiles tiles;
        std::vector<std::vector<uint16_t>> banks;
        for (int b = 0; b < k; ++b) {
            std::vector<uint16_t> own(words.begin() + 8 * b, words.begin() + 8 * (b + 1));
            std::sort(own.begin(), own.end());
            tiles.push_back(own);
            banks.push_back(own);
            for (uint16_t w : pick(rng, pool, 7)) banks.back().push_back(w);
        }
        while (tiles.size() < 6u * k) {
            const size_t size = 6 + rng() % 5;
            const std::vector<uint16_t>& bank = banks[rng() % k];
            tiles.push_back(pick(rng, bank, size));
        }
        if (first_fit_decreasing_banks(tiles, BANK_CAPACITY) > k) return tiles;
    }
}
