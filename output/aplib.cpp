#include "output/aplib.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace tessoir {

namespace {

enum class Kind : uint8_t { LITERAL, NIBBLE, SHORT_MATCH, MATCH, REPEAT };

// One step of the parse; the bytes it covers follow from the position it starts at.
struct Token {
    Kind kind;
    uint8_t nibble;   // NIBBLE: distance back, 0 for a zero byte
    uint32_t length;  // bytes covered
    uint32_t offset;  // SHORT_MATCH, MATCH
};

// Writes tag bits interleaved with data bytes, in the order a depacker reads them.
struct BitWriter {
    std::span<uint8_t> dst;
    size_t position = 0;
    size_t tag_position = 0;
    int bits_left = 0;
    bool overflow = false;

    void put_byte(uint8_t value) {
        if (position >= dst.size()) {
            overflow = true;
            return;
        }
        dst[position++] = value;
    }
    void put_bit(unsigned bit) {
        if (bits_left == 0) {
            if (position >= dst.size()) {
                overflow = true;
                return;
            }
            tag_position = position;
            dst[position++] = 0;
            bits_left = 8;
        }
        --bits_left;
        if (bit != 0 && !overflow) dst[tag_position] |= uint8_t(1u << bits_left);
    }
    void put_bits(unsigned value, int count) {
        while (count-- > 0) put_bit((value >> count) & 1);
    }
    // v >= 2: the bits below the top one, each followed by 1 if more follow, else 0.
    void put_gamma(uint32_t value) {
        int top = int(std::bit_width(value)) - 1;
        for (int bit = top - 1; bit >= 0; --bit) {
            put_bit((value >> bit) & 1);
            put_bit(bit > 0 ? 1 : 0);
        }
    }
};

uint32_t length_adjustment(uint32_t offset) {
    return (offset >= 32000 ? 1 : 0) + (offset >= 1280 ? 1 : 0) + (offset < 128 ? 2 : 0);
}

// Writes the stream a part of the tokens at a time (the parse hands them over stretch by
// stretch, so that they are never all held at once).
struct Emitter {
    std::span<const uint8_t> src;
    BitWriter writer;
    size_t position = 1;
    bool last_was_match = false;

    Emitter(std::span<const uint8_t> data, std::span<uint8_t> dst) : src(data), writer{dst} { writer.put_byte(src[0]); }

    void put(const std::vector<Token>& tokens);

    // The end marker; the packed length, or 0 when it did not fit.
    size_t finish() {
        writer.put_bits(0b110, 3);
        writer.put_byte(0);
        return writer.overflow ? 0 : writer.position;
    }
};

void Emitter::put(const std::vector<Token>& tokens) {
    for (const Token& token : tokens) {
        switch (token.kind) {
            case Kind::LITERAL:
                writer.put_bit(0);
                writer.put_byte(src[position]);
                last_was_match = false;
                break;
            case Kind::NIBBLE:
                writer.put_bits(0b111, 3);
                writer.put_bits(token.nibble, 4);
                last_was_match = false;
                break;
            case Kind::SHORT_MATCH:
                writer.put_bits(0b110, 3);
                writer.put_byte(uint8_t((token.offset << 1) | (token.length - 2)));
                last_was_match = true;
                break;
            case Kind::REPEAT:
                writer.put_bits(0b10, 2);
                writer.put_gamma(2);
                writer.put_gamma(token.length);
                last_was_match = true;
                break;
            case Kind::MATCH:
                writer.put_bits(0b10, 2);
                writer.put_gamma((token.offset >> 8) + (last_was_match ? 2 : 3));
                writer.put_byte(uint8_t(token.offset));
                writer.put_gamma(token.length - length_adjustment(token.offset));
                last_was_match = true;
                break;
        }
        position += token.length;
    }
}

constexpr uint32_t NONE = UINT32_MAX;

// Number of equal bytes at a and b, from `start` up to `limit`.
inline size_t equal_length(const uint8_t* a, const uint8_t* b, size_t start, size_t limit) {
    size_t length = start;
    if constexpr (std::endian::native == std::endian::little) {
        while (length + 8 <= limit) {
            uint64_t x, y;
            std::memcpy(&x, a + length, 8);
            std::memcpy(&y, b + length, 8);
            if (x != y) return length + size_t(std::countr_zero(x ^ y)) / 8;
            length += 8;
        }
    }
    while (length < limit && a[length] == b[length]) ++length;
    return length;
}

constexpr uint64_t LOW_BITS = 0x7F7F7F7F7F7F7F7Full;

// The high bit of every byte in which eight bytes at a and at b differ (little-endian order).
inline uint64_t differing_bytes(const uint8_t* a, const uint8_t* b) {
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    const uint64_t diff = x ^ y;
    return (((diff & LOW_BITS) + LOW_BITS) | diff) & ~LOW_BITS;
}

// Bytes back from `end` (exclusive) down to `lowest` while a[k] and b[k] agree; returns the
// first k from the top where they differ, or `lowest`.
inline size_t scan_back(const uint8_t* a, const uint8_t* b, size_t end, size_t lowest) {
    size_t k = end;
    if constexpr (std::endian::native == std::endian::little) {
        while (k >= lowest + 8) {
            const uint64_t differs = differing_bytes(a + k - 8, b + k - 8);
            if (differs != 0) return k - 8 + size_t(63 - std::countl_zero(differs)) / 8 + 1;
            k -= 8;
        }
    }
    while (k > lowest && a[k - 1] == b[k - 1]) --k;
    return k;
}

// The end of the last pair of neighbouring positions k, k + 1 in [lowest, end) where a and b
// agree (so k + 2), looking down from `end`; `lowest` when there is none.
inline size_t last_pair_end(const uint8_t* a, const uint8_t* b, size_t end, size_t lowest) {
    size_t k = end;
    if constexpr (std::endian::native == std::endian::little) {
        while (k >= lowest + 8) {
            const uint64_t agree = ~differing_bytes(a + k - 8, b + k - 8) & ~LOW_BITS;  // high bit of equal bytes
            const uint64_t pairs = agree & (agree >> 8);                    // ... and the byte above
            if (pairs != 0) return k - 8 + size_t(63 - std::countl_zero(pairs)) / 8 + 2;
            k -= 7;  // the top byte of this word pairs with the one below it next time
        }
    }
    for (; k >= lowest + 2; --k)
        if (a[k - 1] == b[k - 1] && a[k - 2] == b[k - 2]) return k;
    return lowest;
}

// --- Match finder -------------------------------------------------------------------------
//
// One binary search tree per two-byte prefix over all earlier positions, newest at the
// root. The search path for a position passes, for every length, the nearest earlier
// position sharing at least that many bytes, so the matches reported (each longer than the
// last) carry the smallest offset for their lengths. The other positions met on the way give
// farther offsets, which may pay off later as the repeat offset.

struct Match {
    uint32_t length;
    uint32_t offset;
};

constexpr uint32_t NICE_LENGTH = 512;  // longer matches stop the search
constexpr int MAX_DEPTH = 1024;

// How many offsets a position looks at besides the nearest of each match length. Noisy
// pictures have very many at every position, few of which pay off; a block gets a budget of
// such work (AplibOptions), and a position that finds it spent looks at a few only.
struct Effort {
    size_t path_others;      // farther offsets met in the tree
    uint32_t near_pairs;     // two-byte matches
    uint32_t triple_search;  // earlier positions looked at for match starts
    size_t dear_offers;      // offsets whose match begins here, without a state, tried as matches
};
constexpr Effort FULL_EFFORT{32, 8, 192, 24};
constexpr Effort LOW_EFFORT{4, 4, 8, 4};
// The budget is counted in offsets worked on: the allowance up front (by default more than a
// picture that fills the console's video memory takes), then WORK_PER_BYTE a position, about
// what low effort takes on noisy data, which so stays at low effort.
constexpr int64_t WORK_PER_BYTE = 8;

struct MatchFinder {
    std::span<const uint8_t> data;
    std::vector<uint32_t> head;
    std::vector<uint32_t> smaller;  // per position: subtree of strings below it
    std::vector<uint32_t> larger;
    std::vector<Match> others;  // farther offsets met on the way, not longer than earlier ones

    explicit MatchFinder(std::span<const uint8_t> src)
        : data(src), head(1 << 16, NONE), smaller(src.size(), NONE), larger(src.size(), NONE) {}

    // Enters position i and, when `found` is given, lists its matches there; returns how many.
    size_t insert(uint32_t i, Match* found, size_t max_others) {
        others.clear();
        const uint32_t n = uint32_t(data.size());
        if (i + 2 > n) return 0;
        const uint32_t limit = std::min(NICE_LENGTH, n - i);
        const uint32_t key = uint32_t(data[i] << 8 | data[i + 1]);
        uint32_t current = head[key];
        head[key] = i;
        uint32_t* below = &smaller[i];
        uint32_t* above = &larger[i];
        uint32_t length_below = 2, length_above = 2;
        uint32_t best = 1;
        size_t count = 0;
        const uint8_t* here = &data[i];
        for (int depth = MAX_DEPTH; current != NONE; --depth) {
            if (depth == 0) break;
            const uint8_t* there = &data[current];
            const uint32_t length = uint32_t(equal_length(here, there, std::min(length_below, length_above), limit));
            if (length > best) {
                best = length;
                if (found != nullptr) found[count++] = {length, i - current};
            } else if (found != nullptr && others.size() < max_others) {
                others.push_back({length, i - current});
            }
            if (length == limit) {
                // The same string as far as we look: i takes current's place.
                *below = smaller[current];
                *above = larger[current];
                return count;
            }
            if (there[length] < here[length]) {
                *below = current;
                below = &larger[current];
                current = larger[current];
                length_below = length;
            } else {
                *above = current;
                above = &smaller[current];
                current = smaller[current];
                length_above = length;
            }
        }
        *below = NONE;
        *above = NONE;
        return count;
    }
};

// Earlier positions by their first two and three bytes, newest first: near two-byte matches
// (the tree reports only the nearest of each length), and the offsets whose match begins at
// a position (the byte before differs), for states made after the fact.
constexpr uint32_t PAIR_REACH = 1280;      // farther two-byte matches cannot be coded
constexpr uint32_t NEAR_PAIR_LENGTH = 32;  // their lengths are followed this far (the tree
                                           // reports the long ones)

constexpr uint32_t PAIR_RING = 2048;  // at least PAIR_REACH: older links are never followed

struct PrefixChains {
    std::span<const uint8_t> data;
    std::vector<uint32_t> pair_head = std::vector<uint32_t>(1 << 16, NONE);
    std::vector<uint32_t> pair_next = std::vector<uint32_t>(PAIR_RING, NONE);  // by position modulo PAIR_RING
    // Earlier positions by a hash of their first three bytes, newest first; other three bytes
    // of the same hash are passed over. The table is sized to the data (about a fourth of a
    // byte per position for large data).
    int triple_bits;
    std::vector<uint32_t> triple_head;
    std::vector<uint32_t> triple_next;  // per position

    explicit PrefixChains(std::span<const uint8_t> src)
        : data(src),
          triple_bits(std::clamp(int(std::bit_width(src.size() / 4)), 12, 22)),
          triple_head(size_t(1) << triple_bits, NONE),
          triple_next(src.size(), NONE) {}

    static uint32_t triple_at(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }

    // Enters position i, adding its near two-byte matches to `near` and the offsets whose
    // match of three bytes or more begins at i to `starts`.
    void insert(uint32_t i, std::vector<Match>& near, std::vector<uint32_t>& starts, const Effort& effort) {
        const uint32_t n = uint32_t(data.size());
        if (i + 2 > n) return;
        const uint8_t* here = &data[i];
        const uint32_t limit = std::min(NEAR_PAIR_LENGTH, n - i);
        uint32_t& pair = pair_head[uint32_t(here[0]) << 8 | here[1]];
        uint32_t listed = 0;
        for (uint32_t q = pair; q != NONE && i - q < PAIR_REACH && listed < effort.near_pairs;
             q = pair_next[q % PAIR_RING], ++listed)
            near.push_back({uint32_t(equal_length(here, &data[q], 2, limit)), i - q});
        pair_next[i % PAIR_RING] = pair;
        pair = i;
        if (i + 3 > n) return;
        const uint32_t three = triple_at(here);
        uint32_t& head = triple_head[(three * 2654435761u) >> (32 - triple_bits)];
        // Positions whose byte before equals ours continue an earlier match: looked at, not listed.
        uint32_t looked = 0;
        for (uint32_t q = head; q != NONE && looked < effort.triple_search; q = triple_next[q]) {
            if (triple_at(&data[q]) != three) continue;
            if (q == 0 || data[q - 1] != here[-1]) starts.push_back(i - q);
            ++looked;
        }
        triple_next[i] = head;
        head = i;
    }
};

// --- Costs in bits ------------------------------------------------------------------------

constexpr uint32_t LITERAL_COST = 9;
constexpr uint32_t NIBBLE_COST = 7;
constexpr uint32_t SHORT_MATCH_COST = 11;

inline uint32_t gamma_cost(uint32_t value) { return 2 * (uint32_t(std::bit_width(value)) - 1); }

// An explicit match up to its length's code: tag, the offset's high part (biased less after a
// match) and its low byte.
inline uint32_t match_head_cost(uint32_t offset, bool last_was_match) {
    return 2 + gamma_cost((offset >> 8) + (last_was_match ? 2 : 3)) + 8;
}

inline uint32_t match_cost(uint32_t offset, uint32_t length, bool last_was_match) {
    return match_head_cost(offset, last_was_match) + gamma_cost(length - length_adjustment(offset));
}

inline uint32_t repeat_cost(uint32_t length) { return 4 + gamma_cost(length); }

inline uint32_t min_match_length(uint32_t offset) { return length_adjustment(offset) + 2; }

// Distance back to the nearest equal byte within 15, 0 for a zero byte, -1 when neither.
inline int nibble_for(std::span<const uint8_t> src, size_t i) {
    if (src[i] == 0) return 0;
    for (size_t k = 1; k <= 15 && k <= i; ++k)
        if (src[i - k] == src[i]) return int(k);
    return -1;
}

// Lengths of matches at given offsets. Inside a long repeat, every position asks again for
// the same offsets; the ends found are remembered so that the bytes are compared once.
struct LengthOracle {
    std::span<const uint8_t> src;
    struct Known {
        uint32_t offset = 0;
        size_t end = 0;  // the match ends here (a mismatch or the end of the data)
    };
    std::array<Known, 4> known{};
    size_t next_slot = 0;

    uint32_t length(size_t i, uint32_t offset) {
        for (const Known& k : known)
            if (k.offset == offset && k.end >= i + NICE_LENGTH) return uint32_t(k.end - i);
        const size_t limit = src.size() - i;
        const uint8_t* here = &src[i];
        const uint8_t* there = here - offset;
        const size_t length = equal_length(here, there, 0, limit);
        if (length >= NICE_LENGTH) {
            known[next_slot] = {offset, i + length};
            next_slot = (next_slot + 1) % known.size();
        }
        return uint32_t(length);
    }
};

// --- Parse --------------------------------------------------------------------------------
//
// A forward dynamic program over positions whose states are (last offset, last token was a
// match). What a state can still gain over the cheapest state at the same position is
// bounded: a repeat match saves at most the difference to an explicit match of the same
// offset and length, which the cheapest state can always make (and which leads to the same
// state). A state that costs that much more than the cheapest is dropped; all others are
// kept. Literals and nibbles move every state by the same cost, so the states after a
// literal are kept once, in a live set, with costs relative to the running literal cost.
//
// Explicit matches are tried for every length at its nearest offset and at farther offsets
// for their full lengths. Where a match at an offset without a state begins, a state for it
// is made after the fact from that offset's last match a few literals before, which is how
// a repeat offset chosen for what comes later is found without trying every offset at every
// position.

// Lengths of matches and repeats up to these are tried one by one; past them, the longest of
// each coded length and the full one: a match is cut short only to let something else begin.
constexpr uint32_t ENUMERATED_LENGTH = 16;
constexpr uint32_t ENUMERATED_REPEAT = 8;

// The longest length whose gamma code is as long as that of `length`.
inline uint32_t longest_of_code(uint32_t length) { return (uint32_t(1) << std::bit_width(length)) - 1; }
// Past this, only the full length: cutting a match that long saves a bit or two at most, and
// inside a long repeat every position would otherwise leave arrivals far ahead.
constexpr uint32_t LONGEST_CUT = 1023;
// How far back a state made after the fact looks for its offset's last match, and how long
// that match may be.
constexpr size_t LITERAL_GAP = 128;
constexpr size_t SETTER_LENGTH = 1024;
constexpr size_t HISTORY = 2048;      // positions whose cheapest state is remembered
constexpr size_t SETTER_STARTS = 16;  // first positions of a run tried as the start of its match

// The most a state with this last offset can gain over the cheapest state. Repeats of 2
// bytes from 1280 on (and of 3 from 32000 on) have no explicit match in their place; for
// them the bound is what they save over two literals.
inline int64_t keep_margin(uint32_t offset) {
    if (offset == 0) return 1;  // no offset yet: worth keeping only as the cheapest
    if (offset < 128) return 8;
    const int64_t explicit_gain = 6 + gamma_cost((offset >> 8) + 3);
    return offset < 1280 ? explicit_gain : std::max<int64_t>(explicit_gain, 12);
}

// Margins are even, from 8 bits (offsets below 128) to 6 + 32 (the farthest offsets of a
// 24-bit length).
constexpr size_t REACHES = 16;
inline size_t reach_index(int64_t margin) { return std::min(size_t(margin - 8) / 2, REACHES - 1); }
inline int64_t margin_of_reach(size_t index) { return 8 + 2 * int64_t(index); }

constexpr uint32_t NO_RECORD = UINT32_MAX;

// A match, short match or repeat match that a state of the parse went through, with the
// record before it (followed by literals or nibbles up to this one's start). Records are made
// only for arrivals that become states, and go when nothing refers to them any more.
struct Record {
    uint32_t offset;
    uint32_t previous;
    uint32_t start;
    uint32_t length;
    uint32_t users;  // later records, states, remembered positions and the step holding it
    Kind kind;
};

// An arrival at a position not parsed yet: a match, short match or repeat match ending there
// (so it starts `length` bytes before). It holds one use of the record it came from. Costs
// within a stretch fit 32 bits.
struct Arrival {
    int32_t cost;
    uint32_t offset;
    uint32_t previous;
    uint32_t length;
    Kind kind;
};

// A state after a literal or nibble: its cost at position p is key + literal_cost[p].
struct LiveState {
    uint32_t offset;
    int64_t key;
    uint32_t record;
};

// The cheapest state at a position parsed.
struct Past {
    int64_t cost = 0;
    uint32_t record = NO_RECORD;
    bool after_match = false;
};

// The offsets met at one position, so that each is dealt with once. A direct-mapped table:
// an offset pushed out by another one may come again, which only repeats work.
struct OffsetFilter {
    struct Entry {
        uint32_t offset = 0;
        uint32_t stamp = 0;  // the position it was met at, plus one
    };
    std::vector<Entry> entries = std::vector<Entry>(4096);

    // False when the offset was met here already.
    bool add(uint32_t offset, uint32_t stamp) {
        Entry& e = entries[offset % entries.size()];
        if (e.stamp == stamp && e.offset == offset) return false;
        e = {offset, stamp};
        return true;
    }
};

// The state at the border of two stretches.
struct Start {
    uint32_t offset = 0;
    bool last_was_match = false;
};

// A stretch of the data parsed on its own: its records are kept until the stretch is done.
constexpr size_t STRETCH = size_t(1) << 17;
constexpr size_t RING = 1024;             // arrivals nearer than this wait in a ring of positions
constexpr size_t RESERVED_ARRIVALS = 16;  // room each position of the ring starts with

struct Parser {
    std::span<const uint8_t> src;
    MatchFinder finder;
    PrefixChains chains;
    LengthOracle oracle;
    std::vector<Match> matches = std::vector<Match>(NICE_LENGTH + 2);
    std::vector<Match> near;
    std::vector<uint32_t> starts;
    std::vector<uint32_t> dear;  // offsets whose match begins here, with no state for them
    OffsetFilter tried;          // offsets whose state was looked for at this position
    OffsetFilter offered;        // offsets offered at their full length at this position
    // The live states by offset: an open-addressing table of indices into `live`, at most half
    // full (a table per offset would take 4 bytes a byte of data).
    std::vector<uint32_t> live_table = std::vector<uint32_t>(64, NONE);
    int live_bits = 6;
    std::vector<LiveState> live;
    std::vector<Record> records;
    std::vector<uint32_t> unused_records;
    // Arrivals at the next RING positions, by position modulo RING; farther ones (long
    // matches) wait in `far` until their position is near.
    std::vector<std::vector<Arrival>> arrivals;
    std::vector<std::pair<size_t, Arrival>> far;  // a heap, nearest position first
    struct FarSeen {
        uint32_t offset = 0;
        size_t slot = 0;
        int64_t cost = 0;
    };
    std::vector<FarSeen> far_seen = std::vector<FarSeen>(256);  // the last far arrival by offset
    // Per position of the stretch (costs within a stretch fit 32 bits): the cheapest arrival so
    // far, and the cost of literals from the stretch start.
    std::vector<int32_t> best_known;
    std::vector<int32_t> literal_cost;
    std::vector<Past> past = std::vector<Past>(HISTORY);
    // The cheapest state less the literal cost never grows along the data; for each margin
    // (even, from 8 bits on), the first position from which that quantity is below the
    // present one plus the margin.
    std::array<size_t, REACHES> reach{};
    int64_t work_allowance;
    int64_t work_left;  // the block's budget of offsets to work on

    Parser(std::span<const uint8_t> data, const AplibOptions& options)
        : src(data),
          finder(data),
          chains(data),
          oracle{data},
          arrivals(std::min(RING, std::bit_ceil(data.size() + 1))),
          work_allowance(options.work_allowance),
          work_left(options.work_allowance) {
        for (std::vector<Arrival>& list : arrivals) list.reserve(RESERVED_ARRIVALS);
    }

    // Whether an arrival can pay off: not the margin of its offset dearer than the cheapest.
    bool wanted(size_t slot, int64_t cost, int64_t margin) const { return cost - best_known[slot] < margin; }

    void add_arrival(size_t slot, int64_t cost, uint32_t offset, uint32_t previous, uint32_t length, Kind kind) {
        best_known[slot] = int32_t(std::min<int64_t>(best_known[slot], cost));
        const Arrival arrival{int32_t(cost), offset, previous, length, kind};
        if (length < arrivals.size()) {
            arrivals[slot % arrivals.size()].push_back(arrival);
        } else {
            // Inside a long repeat every position reaches the same far end at the same offset;
            // all but the cheapest such arrival lead to the same state at a higher cost.
            FarSeen& seen = far_seen[offset % far_seen.size()];
            if (seen.offset == offset && seen.slot == slot && seen.cost <= cost) return;
            seen = {offset, slot, cost};
            far.push_back({slot, arrival});
            std::push_heap(far.begin(), far.end(), nearer_last);
        }
        if (previous != NO_RECORD) ++records[previous].users;
    }

    static bool nearer_last(const std::pair<size_t, Arrival>& a, const std::pair<size_t, Arrival>& b) {
        return a.first > b.first;
    }

    // The arrivals at a position, the far ones moved in.
    std::vector<Arrival>& arrivals_at(size_t slot) {
        std::vector<Arrival>& here = arrivals[slot % arrivals.size()];
        while (!far.empty() && far.front().first == slot) {
            here.push_back(far.front().second);
            std::pop_heap(far.begin(), far.end(), nearer_last);
            far.pop_back();
        }
        return here;
    }

    uint32_t make_record(const Record& record) {
        if (unused_records.empty()) {
            records.push_back(record);
            return uint32_t(records.size() - 1);
        }
        const uint32_t id = unused_records.back();
        unused_records.pop_back();
        records[id] = record;
        return id;
    }

    // The record of an arrival, taking over its use of the record before it.
    uint32_t make_record(const Arrival& a, size_t position, uint32_t users) {
        return make_record(Record{a.offset, a.previous, uint32_t(position - a.length), a.length, users, a.kind});
    }

    void hold(uint32_t id) {
        if (id != NO_RECORD) ++records[id].users;
    }

    // Drops one use of a record; a record without users goes, and with it one use of the
    // record before it.
    void release(uint32_t id) {
        while (id != NO_RECORD && --records[id].users == 0) {
            unused_records.push_back(id);
            id = records[id].previous;
        }
    }

    // The table entry of an offset: the index of its state, or the free entry where it goes.
    size_t live_entry(uint32_t offset) const {
        const size_t mask = live_table.size() - 1;
        size_t at = (offset * 2654435761u) >> (32 - live_bits);
        while (live_table[at] != NONE && live[live_table[at]].offset != offset) at = (at + 1) & mask;
        return at;
    }

    void rebuild_live_table() {
        live_bits = 6;
        while ((size_t(1) << live_bits) < 2 * live.size() + 2) ++live_bits;
        live_table.assign(size_t(1) << live_bits, NONE);
        for (size_t k = 0; k < live.size(); ++k) live_table[live_entry(live[k].offset)] = uint32_t(k);
    }

    bool improves_live(uint32_t offset, int64_t key) const {
        const uint32_t index = live_table[live_entry(offset)];
        return index == NONE || key < live[index].key;
    }

    // Makes (offset, key) the live state of that offset; it must improve on the present one.
    void set_live(uint32_t offset, int64_t key, uint32_t record) {
        hold(record);
        uint32_t& index = live_table[live_entry(offset)];
        if (index == NONE) {
            index = uint32_t(live.size());
            live.push_back({offset, key, record});
            if (2 * live.size() + 2 > live_table.size()) rebuild_live_table();
        } else {
            release(live[index].record);
            live[index].key = key;
            live[index].record = record;
        }
    }

    void clear_live() {
        live.clear();
        rebuild_live_table();
    }

    // Drops the states that cannot gain enough over the cheapest one, whose cost relative to
    // the literal cost is `lowest`.
    void prune_live(int64_t lowest) {
        const size_t before = live.size();
        for (size_t k = 0; k < live.size();) {
            if (live[k].key - lowest >= keep_margin(live[k].offset)) {
                release(live[k].record);
                live[k] = live.back();
                live.pop_back();
            } else {
                ++k;
            }
        }
        if (live.size() != before) rebuild_live_table();
    }

    Start parse_stretch(size_t begin, size_t end, Start start, std::vector<Token>& tokens);
};

Start Parser::parse_stretch(size_t begin, size_t end, Start start, std::vector<Token>& tokens) {
    const size_t size = end - begin + 1;
    records.clear();
    unused_records.clear();
    for (std::vector<Arrival>& list : arrivals) list.clear();
    far.clear();
    far_seen.assign(far_seen.size(), FarSeen{});
    best_known.assign(size, INT32_MAX / 2);
    literal_cost.assign(size, 0);
    for (size_t p = begin; p < end; ++p)
        literal_cost[p + 1 - begin] = literal_cost[p - begin] + (nibble_for(src, p) >= 0 ? NIBBLE_COST : LITERAL_COST);
    clear_live();
    if (start.last_was_match)
        arrivals[0].push_back({0, start.offset, NO_RECORD, 0, Kind::LITERAL});
    else
        set_live(start.offset, 0, NO_RECORD);
    int64_t pruned_at = INT64_MAX;
    reach.fill(begin);

    for (size_t p = begin; p < end; ++p) {
        const size_t slot = p - begin;
        const int64_t here_literal = literal_cost[slot];
        const Effort& effort = work_left > 0 ? FULL_EFFORT : LOW_EFFORT;
        size_t found = finder.insert(uint32_t(p), matches.data(), effort.path_others);
        near.clear();
        starts.clear();
        chains.insert(uint32_t(p), near, starts, effort);
        const size_t offsets = finder.others.size() + near.size() + starts.size();
        work_left = std::min(work_allowance, work_left + WORK_PER_BYTE - int64_t(offsets));
        const uint32_t left = uint32_t(end - p);

        // The cheapest state after a match, as a record held for this step.
        std::vector<Arrival>& here = arrivals_at(slot);
        int64_t after_match = INT64_MAX / 2;
        size_t cheapest_arrival = 0;
        for (size_t k = 0; k < here.size(); ++k) {
            if (here[k].cost < after_match) {
                after_match = here[k].cost;
                cheapest_arrival = k;
            }
        }
        const uint32_t after_match_record = here.empty() ? NO_RECORD : make_record(here[cheapest_arrival], p, 1);
        // The cheapest state after a literal.
        int64_t after_literal = INT64_MAX / 2;
        uint32_t after_literal_record = NO_RECORD;
        for (const LiveState& state : live) {
            if (state.key + here_literal < after_literal) {
                after_literal = state.key + here_literal;
                after_literal_record = state.record;
            }
        }
        const int64_t cheapest = std::min(after_match, after_literal);
        if (cheapest - here_literal < pruned_at) {
            pruned_at = cheapest - here_literal;
            prune_live(pruned_at);
        }
        const bool cheapest_after_match = after_match <= after_literal;
        const int64_t cheapest_relative = cheapest - here_literal;
        // For each margin, the first position from which literals reach here within it.
        for (size_t k = 0; k < reach.size(); ++k) {
            const int64_t limit = cheapest_relative + margin_of_reach(k);
            size_t& from = reach[k];
            from = std::max(from, p > LITERAL_GAP ? p - LITERAL_GAP : begin);
            while (from + 1 < p && past[(from - begin) % HISTORY].cost - literal_cost[from - begin] >= limit) ++from;
        }
        const uint32_t cheapest_record = cheapest_after_match ? after_match_record : after_literal_record;
        {
            Past& remembered = past[slot % HISTORY];
            if (slot >= HISTORY) release(remembered.record);
            remembered = {cheapest, cheapest_record, cheapest_after_match};
            hold(cheapest_record);
        }

        if (left >= 2) {
            // The search stops at NICE_LENGTH; such a match is followed to its end.
            if (found > 0 && matches[found - 1].length == NICE_LENGTH)
                matches[found - 1].length = oracle.length(p, matches[found - 1].offset);
            for (size_t m = 0; m < found; ++m) {
                if (matches[m].length >= left) {
                    matches[m].length = left;
                    found = m + 1;
                    break;
                }
            }

            // A state for an offset whose match begins here, from its last match before the
            // literals just passed: that match from the cheapest state where it begins, or a
            // short match at its end.
            auto make_state = [&](uint32_t offset) {
                const size_t lowest = std::max(begin + offset, p > LITERAL_GAP ? p - LITERAL_GAP : 0);
                const size_t lowest_start = std::max(begin + offset, p + 1 > HISTORY ? p + 1 - HISTORY : 0);
                const uint8_t* back = src.data() - offset;
                // Reaching here by literals from where the match ends must not cost the margin
                // more than the cheapest way: the cheapest cost less the literal cost never
                // grows along the data, so that bounds how far back the match may end.
                const int64_t margin = keep_margin(offset);
                const size_t end_low = reach[reach_index(margin)];
                // The last run of at least two matching bytes (single bytes that happen to
                // match are passed over as literals).
                const size_t search_low = std::max(lowest, end_low >= 2 ? end_low - 2 : 0);
                const size_t match_end = last_pair_end(src.data(), back, p - 1, search_low);
                if (match_end < search_low + 2) {
                    dear.push_back(offset);
                    return;
                }
                const size_t floor = std::max(lowest_start, match_end > SETTER_LENGTH ? match_end - SETTER_LENGTH : 0);
                if (match_end < floor + 2) {
                    dear.push_back(offset);
                    return;
                }
                const size_t match_start = scan_back(src.data(), back, match_end - 2, floor);
                const uint32_t length = uint32_t(match_end - match_start);
                int64_t cost = INT64_MAX / 2;
                size_t from = match_start;
                Kind kind = Kind::MATCH;
                // An explicit match from the cheapest of the first positions of the run.
                const uint32_t shortest = min_match_length(offset);
                for (size_t k = match_start; k + shortest <= match_end && k < match_start + SETTER_STARTS; ++k) {
                    const Past& before = past[(k - begin) % HISTORY];
                    const int64_t c = before.cost + match_cost(offset, uint32_t(match_end - k), before.after_match);
                    if (c < cost) {
                        cost = c;
                        from = k;
                    }
                }
                if (offset < 128) {
                    for (uint32_t l = 2; l <= std::min(length, 3u); ++l) {
                        const int64_t c = past[(match_end - l - begin) % HISTORY].cost + SHORT_MATCH_COST;
                        if (c < cost) {
                            cost = c;
                            from = match_end - l;
                            kind = Kind::SHORT_MATCH;
                        }
                    }
                }
                if (cost >= INT64_MAX / 2) {
                    dear.push_back(offset);
                    return;
                }
                const int64_t key = cost - literal_cost[match_end - begin];
                if (key + here_literal - cheapest >= margin) {
                    // Too dear as a state: an explicit match here at that offset does better.
                    dear.push_back(offset);
                    return;
                }
                if (!improves_live(offset, key)) return;
                const Past& before = past[(from - begin) % HISTORY];
                hold(before.record);
                const uint32_t record =
                    make_record(Record{offset, before.record, uint32_t(from), uint32_t(match_end - from), 0, kind});
                set_live(offset, key, record);
            };
            dear.clear();
            const uint32_t stamp = uint32_t(p + 1);
            auto first_try = [&](uint32_t offset) { return tried.add(offset, stamp); };
            // Only where the match begins here (the byte before differs).
            auto begins_here = [&](uint32_t offset) { return offset < p && src[p - 1] != src[p - 1 - offset]; };
            for (size_t m = 0; m < found; ++m)
                if (begins_here(matches[m].offset) && first_try(matches[m].offset)) make_state(matches[m].offset);
            for (const Match& other : finder.others)
                if (begins_here(other.offset) && first_try(other.offset)) make_state(other.offset);
            for (const Match& pair : near)
                if (begins_here(pair.offset) && first_try(pair.offset)) make_state(pair.offset);
            for (uint32_t offset : starts)
                if (first_try(offset)) make_state(offset);

            // Repeat matches from the states after a literal.
            for (const LiveState& state : live) {
                const uint32_t offset = state.offset;
                if (offset == 0 || offset > p || src[p] != src[p - offset] || src[p + 1] != src[p + 1 - offset])
                    continue;
                const uint32_t length = std::min(oracle.length(p, offset), left);
                const int64_t base = state.key + here_literal;
                const int64_t margin = keep_margin(offset);
                for (uint32_t l = 2; l <= length; ++l) {
                    if (l > ENUMERATED_REPEAT && l < length)
                        l = l > LONGEST_CUT ? length : std::min(longest_of_code(l), length);
                    const int64_t cost = base + repeat_cost(l);
                    if (wanted(slot + l, cost, margin))
                        add_arrival(slot + l, cost, offset, state.record, l, Kind::REPEAT);
                }
            }

            // Explicit and short matches, from the cheapest state after a literal or after a
            // match (the offset's high part costs less after a match).
            struct OffsetCosts {
                uint32_t offset;
                int64_t margin;
                uint32_t adjustment;
                int64_t after_literal;  // up to the length's code
                int64_t after_match;
            };
            auto costs_of = [&](uint32_t offset) {
                return OffsetCosts{offset, keep_margin(offset), length_adjustment(offset),
                                   after_literal + match_head_cost(offset, false),
                                   after_match + match_head_cost(offset, true)};
            };
            auto offer_match = [&](const OffsetCosts& c, uint32_t length) {
                if (c.offset < 128 && length <= 3) {
                    if (wanted(slot + length, cheapest + SHORT_MATCH_COST, c.margin))
                        add_arrival(slot + length, cheapest + SHORT_MATCH_COST, c.offset, cheapest_record, length,
                                    Kind::SHORT_MATCH);
                    return;
                }
                if (length < min_match_length(c.offset)) return;
                const bool from_match = c.after_match < c.after_literal;
                const int64_t cost = (from_match ? c.after_match : c.after_literal) + gamma_cost(length - c.adjustment);
                if (wanted(slot + length, cost, c.margin))
                    add_arrival(slot + length, cost, c.offset, from_match ? after_match_record : after_literal_record,
                                length, Kind::MATCH);
            };
            // Each offset once at its full length.
            auto offer_full = [&](uint32_t offset, uint32_t length) {
                if (offered.add(offset, stamp)) offer_match(costs_of(offset), length);
            };
            // For every length, the nearest offset that gives it.
            uint32_t shorter = 1;
            for (size_t m = 0; m < found; ++m) {
                const uint32_t length = matches[m].length;
                const OffsetCosts c = costs_of(matches[m].offset);
                offered.add(c.offset, stamp);
                for (uint32_t l = std::max(shorter + 1, 2u); l <= length; ++l) {
                    if (l > ENUMERATED_LENGTH && l < length)
                        l = l > LONGEST_CUT ? length
                                            : std::min(longest_of_code(l - c.adjustment) + c.adjustment, length);
                    offer_match(c, l);
                }
                shorter = length;
            }
            // Farther offsets at their full lengths.
            for (const Match& other : finder.others)
                if (other.length >= 2) offer_full(other.offset, std::min(other.length, left));
            for (const Match& pair : near) offer_full(pair.offset, std::min(pair.length, left));
            work_left -= int64_t(std::min(dear.size(), effort.dear_offers));
            for (size_t d = 0; d < dear.size() && d < effort.dear_offers; ++d)
                if (offered.add(dear[d], stamp))
                    offer_match(costs_of(dear[d]), std::min(oracle.length(p, dear[d]), left));
        }

        // The states after a match move on with a literal or nibble; the arrivals that do not
        // improve a state give up their use of the record they came from.
        for (size_t k = 0; k < here.size(); ++k) {
            const Arrival& a = here[k];
            const int64_t key = a.cost - here_literal;
            if (k == cheapest_arrival) {
                if (improves_live(a.offset, key)) set_live(a.offset, key, after_match_record);
            } else if (improves_live(a.offset, key)) {
                set_live(a.offset, key, make_record(a, p, 0));
            } else {
                release(a.previous);
            }
        }
        release(after_match_record);
        here.clear();
        // A position reached by very many arrivals keeps no room for as many afterwards.
        if (here.capacity() > 16 * RESERVED_ARRIVALS) {
            std::vector<Arrival>().swap(here);
            here.reserve(RESERVED_ARRIVALS);
        }
    }

    // The cheapest state at the end, and the way back to the start of the stretch.
    const size_t last = end - begin;
    int64_t best = INT64_MAX;
    uint32_t record = NO_RECORD;
    bool after_match = false;
    for (const Arrival& a : arrivals_at(last)) {
        if (a.cost < best) {
            best = a.cost;
            record = make_record(a, end, 1);
            after_match = true;
        }
    }
    for (const LiveState& state : live) {
        if (state.key + literal_cost[last] < best) {
            best = state.key + literal_cost[last];
            record = state.record;
            after_match = false;
        }
    }
    const Start next{record == NO_RECORD ? start.offset : records[record].offset, after_match};
    const size_t first_token = tokens.size();
    for (size_t position = end;;) {
        const size_t singles_from = record == NO_RECORD ? begin : records[record].start + records[record].length;
        for (size_t k = position; k > singles_from; --k) {
            const int nibble = nibble_for(src, k - 1);
            tokens.push_back({nibble >= 0 ? Kind::NIBBLE : Kind::LITERAL, uint8_t(std::max(nibble, 0)), 1, 0});
        }
        if (record == NO_RECORD || records[record].length == 0) break;
        const Record& r = records[record];
        tokens.push_back({r.kind, 0, r.length, r.offset});
        position = r.start;
        record = r.previous;
    }
    std::reverse(tokens.begin() + long(first_token), tokens.end());
    return next;
}

// Parses the data after the first byte and writes the stream; returns its length, or 0.
size_t parse_and_emit(std::span<const uint8_t> src, std::span<uint8_t> dst, const AplibOptions& options) {
    Parser parser(src, options);
    Emitter emitter(src, dst);
    std::vector<Token> tokens;
    parser.finder.insert(0, nullptr, 0);
    parser.chains.insert(0, parser.near, parser.starts, FULL_EFFORT);
    Start state;
    for (size_t begin = 1; begin < src.size(); begin += STRETCH) {
        tokens.clear();
        state = parser.parse_stretch(begin, std::min(src.size(), begin + STRETCH), state, tokens);
        emitter.put(tokens);
    }
    return emitter.finish();
}

void put_u32(std::span<uint8_t> dst, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) dst[at + i] = uint8_t(value >> (8 * i));
}

}  // namespace

size_t aplib_work_size(size_t) { return 0xA0000; }

size_t aplib_pack(std::span<const uint8_t> src, std::span<uint8_t> dst) { return aplib_pack(src, dst, AplibOptions{}); }

size_t aplib_pack(std::span<const uint8_t> src, std::span<uint8_t> dst, const AplibOptions& options) {
    if (src.size() < 2) return 0;
    return parse_and_emit(src, dst, options);
}

size_t aplib_safe_pack(std::span<const uint8_t> src, std::span<uint8_t> dst) {
    if (dst.size() < APLIB_HEADER_SIZE) return 0;
    size_t packed = aplib_pack(src, dst.subspan(APLIB_HEADER_SIZE));
    if (packed == 0) return 0;
    dst[0] = 'A';
    dst[1] = 'P';
    dst[2] = '3';
    dst[3] = '2';
    put_u32(dst, 4, uint32_t(APLIB_HEADER_SIZE));
    put_u32(dst, 8, uint32_t(packed));
    put_u32(dst, 12, crc32(dst.subspan(APLIB_HEADER_SIZE, packed)));
    put_u32(dst, 16, uint32_t(src.size()));
    put_u32(dst, 20, crc32(src));
    return APLIB_HEADER_SIZE + packed;
}

uint32_t crc32(std::span<const uint8_t> data) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> entries{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[i] = c;
        }
        return entries;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t byte : data) crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

}  // namespace tessoir
