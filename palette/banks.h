// Palette banks for 16-colour tiles: the colour sets of all tiles packed into as few banks as
// possible, each bank holding at most `capacity` colours besides the transparent one.
//
// pack_banks first takes the best of a few greedy packings and an overload-and-remove packing,
// then tries a short branch and bound and a tabu search towards fewer banks, each with a fixed
// amount of work (tens of milliseconds at most on 4096 tiles), and at last a branch and bound
// that looks for fewer banks or proves that no fewer exist, until it has spent its effort. Every
// search is bounded by counted work, never by the clock, so the same input and options give the
// same result on every machine and in every build. The time limit is an outer safety net only:
// where it runs out first, the result says so.
//
// The lower bound: all colours need a place (colours / capacity banks), and tiles that pairwise
// do not fit together need a bank each, whose room holds only so many other colours. The
// branch and bound raises it when it shows that one bank fewer cannot do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tessoir {

inline constexpr int BANK_CAPACITY = 15;
inline constexpr int MAX_BANKS = 16;

// The branch and bound's effort is counted in steps: a node, and each open tile it looks at.
// The command line gives it in units of PACK_EFFORT_STEPS; the default takes about a second on
// the hardest planted instances of bench/banks_bench on a two-core machine of 2026.
inline constexpr uint64_t PACK_EFFORT_STEPS = 1'000'000;
inline constexpr uint32_t DEFAULT_PACK_EFFORT = 80;
// Seconds after which a search still running stops all the same.
inline constexpr double DEFAULT_PACK_TIME_LIMIT = 60.0;

struct BankPackOptions {
    int capacity = BANK_CAPACITY;  // colours per bank, the transparent colour not counted; 1 to 255
    int max_banks = MAX_BANKS;     // 1 to 16
    // Steps of the branch and bound over the whole run (0: the heuristics alone), and the
    // seconds after which it stops if still running.
    uint64_t effort = uint64_t{DEFAULT_PACK_EFFORT} * PACK_EFFORT_STEPS;
    double time_limit = DEFAULT_PACK_TIME_LIMIT;
    uint64_t seed = 1;  // of the tabu search
};

enum class BankPackError {
    NONE,
    BAD_OPTIONS,      // capacity or max_banks out of range
    TOO_MANY_COLORS,  // tile error_tile holds error_color_count colours, more than the capacity
    TOO_MANY_BANKS,   // the best packing found needs banks_needed banks, more than max_banks
};

struct BankPacking {
    BankPackError error = BankPackError::NONE;
    size_t error_tile = 0;
    size_t error_color_count = 0;

    // Also set with too_many_banks. Where the lower bound alone is above max_banks the packing is
    // only a rough one (a single greedy pass) and the bound stops growing there.
    int banks_needed = 0;     // banks of the best packing found
    int lower_bound = 0;      // no packing uses fewer banks
    bool proven = false;      // banks_needed == lower_bound: the fewest possible
    int heuristic_banks = 0;  // before the last branch and bound
    // Steps the branch and bound took.
    uint64_t effort_used = 0;
    // The time limit ran out before the effort: the result may differ on a faster or slower
    // machine.
    bool timed_out = false;

    // Banks in the order of the first tile with colours (input order) that they hold, ties by
    // their colour words; the colours of a bank in the order of their first appearance over the
    // tiles in input order, each tile's colours taken in ascending order. Empty on error.
    std::vector<std::vector<uint16_t>> banks;
    // For every tile, all banks that hold every colour of it, ascending (every bank for a tile
    // without colours). Empty on error.
    std::vector<std::vector<uint8_t>> tile_banks;
};

// tile_colors: per tile its colour words, transparent colour left out; the lists may repeat,
// need not be sorted, and a word repeated within a list counts once.
BankPacking pack_banks(std::span<const std::vector<uint16_t>> tile_colors, const BankPackOptions& options);

// Plain first fit over the tiles by decreasing colour count (ties in input order): the number
// of banks it opens. Tiles over the capacity are not counted. The measure the packer is held to.
int first_fit_decreasing_banks(std::span<const std::vector<uint16_t>> tile_colors, int capacity);

}  // namespace tessoir
