#include "output/lz77_optimal.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "output/lz77.h"
#include "output/bios_header.h"

namespace tessoir {

namespace {

constexpr uint32_t MIN_MATCH = 3;
constexpr uint32_t MAX_MATCH = 18;
constexpr uint32_t WINDOW = 4096;  // farthest distance a unit can say
// Sources sit this far into the buffer, so that the zero a fresh table holds is out of reach.
constexpr uint32_t LEAD = WINDOW + 1;
// Room behind the source for comparisons that run past its end in whole words.
constexpr uint32_t TAIL = 32;
constexpr uint32_t CYCLE = 8192;  // tree slots, reused once out of reach
constexpr uint32_t KEYS = 1 << 16;

// Number of equal bytes at a and b, from `length` on, at most MAX_MATCH.
inline uint32_t extend(const uint8_t* a, const uint8_t* b, uint32_t length) {
    if constexpr (std::endian::native == std::endian::little) {
        while (length < MAX_MATCH) {
            uint64_t x, y;
            std::memcpy(&x, a + length, 8);
            std::memcpy(&y, b + length, 8);
            if (x != y) return std::min(MAX_MATCH, length + uint32_t(std::countr_zero(x ^ y)) / 8);
            length += 8;
        }
        return MAX_MATCH;
    } else {
        while (length < MAX_MATCH && a[length] == b[length]) ++length;
        return length;
    }
}

struct Match {
    uint32_t length = 0;  // 0 when there is none of MIN_MATCH bytes
    uint32_t distance = 0;
};

// One binary search tree per two-byte prefix over the last WINDOW positions, the newest at
// the root and every node newer than the nodes below it, so that a node out of reach ends a
// search. Strings compare over MAX_MATCH bytes; a node equal to a newer one over all of them
// gives it its place. Searching a binary tree passes the nearest smaller and greater strings,
// which share the most bytes with the key: the longest match is exact.
struct MatchTree {
    const uint8_t* data;
    std::vector<uint32_t> head = std::vector<uint32_t>(KEYS, 0);
    std::vector<uint32_t> children = std::vector<uint32_t>(2 * CYCLE);  // smaller, greater

    uint32_t key(uint32_t p) const { return uint32_t(data[p]) << 8 | data[p + 1]; }
    uint32_t* smaller_of(uint32_t p) { return &children[2 * (p & (CYCLE - 1))]; }
    uint32_t* greater_of(uint32_t p) { return &children[2 * (p & (CYCLE - 1)) + 1]; }

    // Enters position p and returns its longest match among the positions entered before.
    Match insert(uint32_t p) {
        uint32_t& root = head[key(p)];
        uint32_t current = root;
        root = p;
        uint32_t* smaller_hole = smaller_of(p);
        uint32_t* greater_hole = greater_of(p);
        uint32_t smaller_length = 2, greater_length = 2;
        Match best;
        const uint8_t* here = data + p;
        for (;;) {
            if (p - current > WINDOW) {
                *smaller_hole = 0;
                *greater_hole = 0;
                return best;
            }
            const uint8_t* there = data + current;
            const uint32_t length = extend(here, there, std::min(smaller_length, greater_length));
            if (length > best.length) best = {length, p - current};
            if (length == MAX_MATCH) {
                *smaller_hole = *smaller_of(current);
                *greater_hole = *greater_of(current);
                return best;
            }
            if (there[length] < here[length]) {
                *smaller_hole = current;
                smaller_hole = greater_of(current);
                current = *smaller_hole;
                smaller_length = length;
            } else {
                *greater_hole = current;
                greater_hole = smaller_of(current);
                current = *greater_hole;
                greater_length = length;
            }
        }
    }

    // The longest match of position p among the positions entered, without entering p.
    Match find(uint32_t p) {
        uint32_t current = head[key(p)];
        uint32_t smaller_length = 2, greater_length = 2;
        Match best;
        const uint8_t* here = data + p;
        while (p - current <= WINDOW) {
            const uint8_t* there = data + current;
            const uint32_t length = extend(here, there, std::min(smaller_length, greater_length));
            if (length > best.length) best = {length, p - current};
            if (length == MAX_MATCH) break;
            if (there[length] < here[length]) {
                current = *greater_of(current);
                smaller_length = length;
            } else {
                current = *smaller_of(current);
                greater_length = length;
            }
        }
        return best;
    }
};

// Flag bytes make a unit's cost depend on how many units came before it, modulo 8. From any
// position, the cheapest rests for the eight phases differ by at most one byte (one parse
// needs at most one flag byte more in another phase), so a position keeps its cheapest
// rest and one bit per phase that costs one byte more.
struct Rest {
    uint32_t cost;
    uint8_t dearer;  // bit k: the phase with k units in the current block costs cost + 1
};

inline uint32_t cost_in_phase(const Rest& rest, unsigned phase) { return rest.cost + ((rest.dearer >> phase) & 1); }

}  // namespace

std::vector<uint8_t> lz77_compress_optimal(std::span<const uint8_t> src, bool vram_safe) {
    if (src.size() > LZ77_MAX_SOURCE) return {};
    const uint32_t n = uint32_t(src.size());

    // The longest match at every position, cut at the end of the source. The unit at a
    // position may take any shorter length of the same match.
    std::vector<uint8_t> longest(n, 0);
    std::vector<uint16_t> distance(n, 0);
    {
        std::vector<uint8_t> buffer(LEAD + n + TAIL, 0);
        std::copy(src.begin(), src.end(), buffer.begin() + LEAD);
        MatchTree tree{buffer.data()};
        for (uint32_t i = 0; i < n; ++i) {
            Match match;
            if (vram_safe) {
                // The tree holds the positions up to i - 2 while i looks for its match.
                match = tree.find(LEAD + i);
                if (i > 0) tree.insert(LEAD + i - 1);
            } else {
                match = tree.insert(LEAD + i);
            }
            const uint32_t length = std::min(match.length, n - i);
            if (length >= MIN_MATCH) {
                longest[i] = uint8_t(length);
                distance[i] = uint16_t(match.distance);
            }
        }
    }

    // Cheapest rest of the stream from every position, in every phase, back to front.
    std::vector<Rest> rest(n + 1);
    rest[n] = {0, 0};
    for (uint32_t i = n; i-- > 0;) {
        const Rest& literal = rest[i + 1];
        // Of all match lengths: the cheapest rest, and the phases dearer in every cheapest one.
        Rest match{UINT32_MAX, 0xFF};
        for (uint32_t length = MIN_MATCH; length <= longest[i]; ++length) {
            const Rest& after = rest[i + length];
            if (after.cost < match.cost)
                match = after;
            else if (after.cost == match.cost)
                match.dearer &= after.dearer;
        }
        uint32_t cost[8];
        uint32_t cheapest = UINT32_MAX;
        for (unsigned phase = 0; phase < 8; ++phase) {
            const unsigned next = (phase + 1) & 7;
            uint32_t c = 1 + cost_in_phase(literal, next);
            if (match.cost != UINT32_MAX) c = std::min(c, 2 + cost_in_phase(match, next));
            c += phase == 0 ? 1 : 0;  // the unit opens a block
            cost[phase] = c;
            cheapest = std::min(cheapest, c);
        }
        uint8_t dearer = 0;
        for (unsigned phase = 0; phase < 8; ++phase)
            if (cost[phase] != cheapest) dearer |= uint8_t(1u << phase);
        rest[i] = {cheapest, dearer};
    }

    std::vector<uint8_t> out;
    out.reserve(lz77_max_size(n));
    const auto header = bios_header(0x10, n);
    out.insert(out.end(), header.begin(), header.end());
    size_t flag_at = 0;
    unsigned phase = 0;
    for (uint32_t i = 0; i < n;) {
        const uint32_t target = cost_in_phase(rest[i], phase) - (phase == 0 ? 1 : 0);
        const unsigned next = (phase + 1) & 7;
        if (phase == 0) {
            flag_at = out.size();
            out.push_back(0);
        }
        uint32_t length = 1;
        if (1 + cost_in_phase(rest[i + 1], next) != target) {
            // The longest of the cheapest matches: the parse above found one of them.
            length = longest[i];
            while (length > MIN_MATCH && 2 + cost_in_phase(rest[i + length], next) != target) --length;
        }
        if (length == 1) {
            out.push_back(src[i]);
        } else {
            const uint32_t displacement = distance[i] - 1u;
            out[flag_at] |= uint8_t(0x80 >> phase);
            out.push_back(uint8_t((length - MIN_MATCH) << 4 | displacement >> 8));
            out.push_back(uint8_t(displacement));
        }
        i += length;
        phase = next;
    }
    // Units missing from the last block are marked as matches, as the fixed encoder does.
    if (phase != 0) out[flag_at] |= uint8_t(0xFF >> phase);
    return out;
}

}  // namespace tessoir
