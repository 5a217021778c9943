#include "output/aplib.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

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

size_t emit(std::span<const uint8_t> src, const std::vector<Token>& tokens, std::span<uint8_t> dst) {
    BitWriter writer{dst};
    writer.put_byte(src[0]);
    size_t position = 1;
    bool last_was_match = false;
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
    writer.put_bits(0b110, 3);
    writer.put_byte(0);
    return writer.overflow ? 0 : writer.position;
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

// --- Match finder -------------------------------------------------------------------------
//
// One binary search tree per two-byte prefix over all earlier positions, newest at the
// root. The search path for a position passes, for every length, the nearest earlier
// position sharing at least that many bytes, so the matches reported (each longer than the
// last) carry the smallest offset for their lengths.

struct Match {
    uint32_t length;
    uint32_t offset;
};

constexpr uint32_t NICE_LENGTH = 256;  // longer matches stop the search
constexpr int MAX_DEPTH = 1024;
constexpr size_t MAX_OTHERS = 8;

struct MatchFinder {
    std::span<const uint8_t> data;
    std::vector<uint32_t> head;
    std::vector<uint32_t> smaller;  // per position: subtree of strings below it
    std::vector<uint32_t> larger;

    explicit MatchFinder(std::span<const uint8_t> src)
        : data(src), head(1 << 16, NONE), smaller(src.size(), NONE), larger(src.size(), NONE) {}

    // Other matches met on the way (not longer than an earlier one), for their offsets.
    std::vector<Match> others;

    // Enters position i and, when `found` is given, lists its matches there; returns how many.
    size_t insert(uint32_t i, Match* found) {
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
            } else if (found != nullptr && length >= 3 && others.size() < MAX_OTHERS) {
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

// --- Costs in bits ------------------------------------------------------------------------

constexpr uint32_t LITERAL_COST = 9;
constexpr uint32_t NIBBLE_COST = 7;
constexpr uint32_t SHORT_MATCH_COST = 11;

inline uint32_t gamma_cost(uint32_t value) { return 2 * (uint32_t(std::bit_width(value)) - 1); }

// Explicit match; last_was_match selects the offset's high part bias.
inline uint32_t match_cost(uint32_t offset, uint32_t length, bool last_was_match) {
    return 2 + gamma_cost((offset >> 8) + (last_was_match ? 2 : 3)) + 8 +
           gamma_cost(length - length_adjustment(offset));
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

// --- Parse --------------------------------------------------------------------------------
//
// A forward dynamic program over positions. The cost of what follows depends on the state
// (the last offset and whether the last token was a match), so each position keeps its best
// few arrivals with distinct states, each linked to the arrival it came from.

constexpr int STATES = 8;
// Lengths up to this are tried one by one; of a longer match only its full length.
constexpr uint32_t ENUMERATED_LENGTH = 64;

struct Arrival {
    uint32_t cost;
    uint32_t offset;  // r0; 0 before the first match
    uint32_t from;    // position of the token's start
    uint8_t from_state;
    Kind kind;
};

inline bool ends_in_match(Kind kind) {
    return kind == Kind::SHORT_MATCH || kind == Kind::MATCH || kind == Kind::REPEAT;
}

struct Arrivals {
    std::unique_ptr<Arrival[]> slots;  // only the first counts[p] of a position are set
    std::vector<uint8_t> counts;
    std::vector<uint32_t> worst;  // cost of the worst kept arrival once a position is full

    explicit Arrivals(size_t positions)
        : slots(std::make_unique_for_overwrite<Arrival[]>(positions * STATES)),
          counts(positions, 0),
          worst(positions, 0) {}

    Arrival* at(size_t position) { return &slots[position * STATES]; }

    // Keeps the arrival if it is among the best STATES of distinct states at `position`.
    void offer(size_t position, const Arrival& arrival) {
        uint8_t& count = counts[position];
        if (count == STATES && arrival.cost >= worst[position]) return;
        Arrival* list = at(position);
        const bool match = ends_in_match(arrival.kind);
        int k = 0;
        while (k < count && !(list[k].offset == arrival.offset && ends_in_match(list[k].kind) == match)) ++k;
        if (k < count) {
            if (arrival.cost >= list[k].cost) return;
        } else if (count < STATES) {
            ++count;
        } else {
            k = 0;
            for (int j = 1; j < STATES; ++j)
                if (list[j].cost > list[k].cost) k = j;
        }
        list[k] = arrival;
        if (count == STATES) {
            uint32_t highest = 0;
            for (int j = 0; j < STATES; ++j) highest = std::max(highest, list[j].cost);
            worst[position] = highest;
        }
    }
};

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

// A stretch of the data parsed on its own: the arrivals of every position are kept until
// the stretch is done, so long data is cut into pieces of this many positions.
constexpr size_t STRETCH = size_t(1) << 16;

// The state at the start of a stretch.
struct Start {
    uint32_t offset = 0;
    bool last_was_match = false;
};

// Parses src[begin, end) from the state `start` and appends the tokens; returns the state
// at the end. Matches do not reach past end.
Start parse_stretch(std::span<const uint8_t> src, size_t begin, size_t end, Start start, MatchFinder& finder,
                    LengthOracle& oracle, std::vector<Token>& tokens) {
    Arrivals arrivals(end - begin + 1);
    std::vector<Match> matches(NICE_LENGTH + 2);
    auto slot = [&](size_t position) { return position - begin; };
    arrivals.offer(0, {0, start.offset, uint32_t(begin), 0, start.last_was_match ? Kind::MATCH : Kind::LITERAL});

    for (size_t i = begin; i < end; ++i) {
        size_t found = finder.insert(uint32_t(i), matches.data());
        const Arrival* here = arrivals.at(slot(i));
        const int count = arrivals.counts[slot(i)];
        const uint32_t left = uint32_t(end - i);

        // The search stops at NICE_LENGTH; such a match is followed to its end.
        if (found > 0 && matches[found - 1].length == NICE_LENGTH)
            matches[found - 1].length = oracle.length(i, matches[found - 1].offset);
        for (size_t m = 0; m < found; ++m) {
            if (matches[m].length >= left) {
                matches[m].length = left;
                found = m + 1;
                break;
            }
        }

        // Best arrivals after a literal and after a match.
        int best_any = 0, best_literal = -1, best_match = -1;
        for (int k = 0; k < count; ++k) {
            if (here[k].cost < here[best_any].cost) best_any = k;
            int& best = ends_in_match(here[k].kind) ? best_match : best_literal;
            if (best < 0 || here[k].cost < here[best].cost) best = k;
        }
        // An explicit match from the better of the two.
        auto offer_match = [&](uint32_t offset, uint32_t length) {
            uint32_t cost = UINT32_MAX;
            int from = 0;
            if (best_literal >= 0) {
                cost = here[best_literal].cost + match_cost(offset, length, false);
                from = best_literal;
            }
            if (best_match >= 0) {
                uint32_t c = here[best_match].cost + match_cost(offset, length, true);
                if (c < cost) {
                    cost = c;
                    from = best_match;
                }
            }
            arrivals.offer(slot(i + length), {cost, offset, uint32_t(i), uint8_t(from), Kind::MATCH});
        };

        // Literal or nibble.
        const uint32_t single = nibble_for(src, i) >= 0 ? NIBBLE_COST : LITERAL_COST;
        const Kind single_kind = single == NIBBLE_COST ? Kind::NIBBLE : Kind::LITERAL;
        for (int k = 0; k < count; ++k)
            arrivals.offer(slot(i + 1), {here[k].cost + single, here[k].offset, uint32_t(i), uint8_t(k), single_kind});

        // Repeat of the last offset, after a literal.
        for (int k = 0; k < count; ++k) {
            const Arrival& a = here[k];
            if (ends_in_match(a.kind) || a.offset == 0 || a.offset > i) continue;
            if (left < 2 || src[i] != src[i - a.offset] || src[i + 1] != src[i + 1 - a.offset]) continue;
            const uint32_t length = std::min(oracle.length(i, a.offset), left);
            for (uint32_t l = 2; l <= length; ++l) {
                if (l > ENUMERATED_LENGTH && l < length) l = length;
                arrivals.offer(slot(i + l), {a.cost + repeat_cost(l), a.offset, uint32_t(i), uint8_t(k), Kind::REPEAT});
            }
        }

        // Explicit matches: for every length, the nearest offset that gives it.
        uint32_t shorter = 1;
        for (size_t m = 0; m < found; ++m) {
            const uint32_t offset = matches[m].offset;
            const uint32_t length = matches[m].length;
            for (uint32_t l = std::max(shorter + 1, 2u); l <= length; ++l) {
                if (l > ENUMERATED_LENGTH && l < length) l = length;
                if (offset < 128 && l <= 3)
                    arrivals.offer(slot(i + l), {here[best_any].cost + SHORT_MATCH_COST, offset, uint32_t(i),
                                                 uint8_t(best_any), Kind::SHORT_MATCH});
                else if (l >= min_match_length(offset))
                    offer_match(offset, l);
            }
            shorter = length;
        }
        // Farther offsets at their full lengths: they may pay off as the repeat offset.
        for (const Match& other : finder.others) {
            const uint32_t length = std::min(other.length, left);
            if (length >= min_match_length(other.offset) && !(other.offset < 128 && length <= 3))
                offer_match(other.offset, length);
        }
    }

    // Walk back from the cheapest arrival at the end.
    const Arrival* last = arrivals.at(slot(end));
    int k = 0;
    for (int j = 1; j < arrivals.counts[slot(end)]; ++j)
        if (last[j].cost < last[k].cost) k = j;
    const Start next{last[k].offset, ends_in_match(last[k].kind)};
    const size_t first_token = tokens.size();
    for (size_t position = end; position > begin;) {
        const Arrival& a = arrivals.at(slot(position))[k];
        Token token{a.kind, 0, uint32_t(position - a.from), a.offset};
        if (a.kind == Kind::NIBBLE) token.nibble = uint8_t(nibble_for(src, a.from));
        tokens.push_back(token);
        position = a.from;
        k = a.from_state;
    }
    std::reverse(tokens.begin() + long(first_token), tokens.end());
    return next;
}

// The tokens after the first byte.
std::vector<Token> parse(std::span<const uint8_t> src) {
    MatchFinder finder(src);
    LengthOracle oracle{src};
    std::vector<Token> tokens;
    finder.insert(0, nullptr);
    Start state;
    for (size_t begin = 1; begin < src.size(); begin += STRETCH)
        state = parse_stretch(src, begin, std::min(src.size(), begin + STRETCH), state, finder, oracle, tokens);
    return tokens;
}

void put_u32(std::span<uint8_t> dst, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) dst[at + i] = uint8_t(value >> (8 * i));
}

}  // namespace

size_t aplib_work_size(size_t) { return 0xA0000; }

size_t aplib_pack(std::span<const uint8_t> src, std::span<uint8_t> dst) {
    if (src.size() < 2) return 0;
    return emit(src, parse(src), dst);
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
