// Palette banks for 16-colour tiles: the colour sets of all tiles packed into as few banks as
// possible, each bank holding at most `capacity` colours besides the transparent one.
//
// pack_banks runs fast constructive heuristics and a local search with a fixed amount of work
// (so their result depends on the input and options only), then a branch and bound that tries
// to use fewer banks or to prove that no fewer exist, until the time budget runs out. Only that
// last step depends on the clock: on a slower machine it may stop before it finds a better
// packing or the proof. With a node limit in place of the time budget the whole run is
// deterministic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

inline constexpr int BANK_CAPACITY = 15;
inline constexpr int MAX_BANKS = 16;

struct BankPackOptions {
    int capacity = BANK_CAPACITY;  // colours per bank, the transparent colour not counted
    int max_banks = MAX_BANKS;     // 1 to 16
    double time_budget = 1.0;      // seconds for the whole run; the exact search stops there
    uint64_t node_limit = 0;       // exact search nodes; 0: no limit but the time budget
    uint64_t seed = 1;             // of the local search
};

enum class BankPackError {
    none,
    bad_options,      // capacity below 1, or max_banks outside 1 to 16
    too_many_colors,  // error_tile holds error_color_count colours, more than the capacity
    too_many_banks,   // the best packing found needs banks_needed banks, more than max_banks
};

struct BankPacking {
    BankPackError error = BankPackError::none;
    size_t error_tile = 0;
    size_t error_color_count = 0;

    int banks_needed = 0;  // banks of the best packing found (also when above max_banks)
    int lower_bound = 0;   // no packing uses fewer banks
    bool proven = false;   // banks_needed == lower_bound: the fewest possible
    int heuristic_banks = 0;  // before the exact search

    // Banks in the order of the first tile (input order) whose colours they hold, ties by
    // their colour words; the colours of a bank in the order of their first appearance over
    // the tiles in input order. Empty on error.
    std::vector<std::vector<uint16_t>> banks;
    // For every tile, all banks that hold every colour of it, ascending (every bank for a
    // tile without colours). Empty on error.
    std::vector<std::vector<uint8_t>> tile_banks;
};

// tile_colors: per tile its colour words, transparent colour left out; the lists may repeat.
BankPacking pack_banks(std::span<const std::vector<uint16_t>> tile_colors, const BankPackOptions& options);

// Plain first fit over the tiles by decreasing colour count (ties in input order): the number
// of banks it opens. Tiles over the capacity are not counted. The measure the packer is held to.
int first_fit_decreasing_banks(std::span<const std::vector<uint16_t>> tile_colors, int capacity);
