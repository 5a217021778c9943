#include "output/lz77.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#include "output/bios_header.h"

namespace tessoir {

namespace {

constexpr int RING_SIZE = 4096;
constexpr int MAX_MATCH = 18;
constexpr int THRESHOLD = 2;
constexpr int NIL = RING_SIZE;
constexpr int START = RING_SIZE - MAX_MATCH;

static_assert(LZ77_WINDOW_SIZE == RING_SIZE + MAX_MATCH - 1);

constexpr int ROOTS = RING_SIZE + 1;  // slot ROOTS + c stands above the root of tree c
constexpr int SLOTS = ROOTS + 256;
constexpr int LAST = RING_SIZE - 1;
constexpr int MIRROR_END = int(LZ77_WINDOW_SIZE) - 1;

// The search trees of one call over the encoder's ring. Slots 0 to 4095 are the nodes, NIL a
// harmless target for links addressed to it, and the last 256 stand above the roots (a root
// is its slot's greater child). 16-bit links keep the trees in the first level cache.
struct Search {
    uint8_t* window;
    // The ring backwards, so that eight bytes of a string load as an ordered number with no
    // byte swap: node q is the string at ring position LAST - q, its byte j at mirror[q + 17 - j].
    // The trees and match_position speak of nodes, the coding loop of ring positions.
    std::array<uint8_t, LZ77_WINDOW_SIZE> mirror;
    std::array<std::array<uint16_t, 2>, SLOTS> child;  // smaller, greater
    std::array<uint16_t, SLOTS> parent;
    int32_t match_position = 0;
    int32_t match_length = 0;

    uint16_t& smaller(int p) { return child[p][0]; }
    uint16_t& greater(int p) { return child[p][1]; }
};

// Eight bytes stored backwards as a number that orders like the bytes compared one by one.
inline uint64_t load_ordered(const uint8_t* bytes) {
    uint64_t value;
    std::memcpy(&value, bytes, 8);
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
    return value;
}

// Moves `index` and `head` to `above_index` and `above_head` when `ours` > `theirs`, with
// conditional moves written out, as compilers turn them back into a branch: the side a search
// step takes is as good as random, so a branch would be mispredicted half the time.
inline void pick_if_above(uint64_t ours, uint64_t theirs, size_t& index, size_t above_index, uint64_t& head,
                          uint64_t above_head) {
#if defined(__x86_64__)
    asm("cmp %[theirs], %[ours]\n\t"
        "cmova %[above_index], %[index]\n\t"
        "cmova %[above_head], %[head]"
        : [index] "+r"(index), [head] "+r"(head)
        : [ours] "r"(ours), [theirs] "r"(theirs), [above_index] "r"(above_index), [above_head] "r"(above_head)
        : "cc");
#else
    const uint64_t mask = uint64_t(0) - uint64_t(ours > theirs);
    index ^= (index ^ above_index) & mask;
    head ^= (head ^ above_head) & mask;
#endif
}

// Enters node r into its tree. With FIND, also sets the match to the longest string met on
// the way; inside a match only the tree's shape matters.
//
// A search step reads the first bytes of both children of the node it stands on before it
// knows which side it takes, so that the next step need not wait for a read after the choice.
template <bool FIND>
void insert_node(Search& t, int r) {
    const uint8_t* key = &t.mirror[r];
    // Bytes 1 to 16 of the key as two words; byte 0 chose the tree.
    const uint64_t key_head = load_ordered(key + 9);
    const uint64_t key_body = load_ordered(key + 1);
    size_t p = ROOTS + key[MAX_MATCH - 1];
    unsigned side = 1;  // greater or equal strings go right
    size_t next = t.greater(p);
    uint64_t next_head = load_ordered(&t.mirror[next + 9]);  // NIL reads harmless bytes
    t.child[r] = {NIL, NIL};
    int length = 0;
    int position = t.match_position;
    for (;;) {
        if (next == NIL) {
            t.child[p][side] = uint16_t(r);
            t.parent[r] = uint16_t(p);
            if constexpr (FIND) {
                t.match_length = length;
                t.match_position = position;
            }
            return;
        }
        p = next;
        const uint64_t head = next_head;
        const size_t smaller = t.child[p][0];
        const size_t greater = t.child[p][1];
        const uint64_t smaller_head = load_ordered(&t.mirror[smaller + 9]);
        const uint64_t greater_head = load_ordered(&t.mirror[greater + 9]);
        // The first differing word of the two strings, and the byte it starts at.
        uint64_t ours = key_head, theirs = head;
        int base = 1;
        if (head == key_head) [[unlikely]] {
            const uint8_t* other = &t.mirror[p];
            ours = key_body;
            theirs = load_ordered(other + 1);
            base = 9;
            if (ours == theirs) {
                ours = key[0];
                theirs = other[0];
                base = MAX_MATCH - 1 - 7;
                if (ours == theirs) {
                    length = MAX_MATCH;
                    position = int(p);
                    break;
                }
            }
        }
        next = smaller;
        next_head = smaller_head;
        pick_if_above(ours, theirs, next, greater, next_head, greater_head);
        side = ours > theirs;
        if constexpr (FIND) {
            const int i = base + std::countl_zero(ours ^ theirs) / 8;
            // Among equally long matches the first met on the path wins.
            const bool longer = i > length;
            position = longer ? int(p) : position;
            length = longer ? i : length;
        }
    }
    if constexpr (FIND) {
        t.match_length = length;
        t.match_position = position;
    }
    // Same 18 bytes: the newer node takes the older one's place.
    t.parent[r] = t.parent[p];
    t.child[r] = t.child[p];
    t.parent[t.smaller(p)] = uint16_t(r);
    t.parent[t.greater(p)] = uint16_t(r);
    t.child[t.parent[p]][t.greater(t.parent[p]) == p ? 1 : 0] = uint16_t(r);
    t.parent[p] = NIL;
}

void delete_node(Search& t, size_t p) {
    const size_t up = t.parent[p];
    if (up == NIL) return;
    const size_t smaller = t.child[p][0];
    const size_t greater = t.child[p][1];
    size_t q;
    if (smaller != NIL && greater != NIL) {
        // The greatest node below the smaller child takes p's place.
        q = smaller;
        if (t.greater(q) != NIL) {
            do {
                q = t.greater(q);
            } while (t.greater(q) != NIL);
            t.greater(t.parent[q]) = t.smaller(q);
            t.parent[t.smaller(q)] = t.parent[q];
            t.smaller(q) = uint16_t(smaller);
            t.parent[smaller] = uint16_t(q);
        }
        t.greater(q) = uint16_t(greater);
        t.parent[greater] = uint16_t(q);
    } else {
        q = std::min(smaller, greater);  // the one that is not NIL
    }
    t.parent[q] = uint16_t(up);
    t.child[up][t.greater(up) == p ? 1 : 0] = uint16_t(q);
    t.parent[p] = NIL;
}

}  // namespace

size_t lz77_compress(Lz77Encoder& encoder, std::span<const uint8_t> src, std::span<uint8_t> dst) {
    const size_t length = src.size();
    // The header holds 24 bits of length: a longer block could not be unpacked whole.
    if (length > LZ77_MAX_SOURCE || dst.size() < lz77_max_size(length)) return 0;

    size_t out = 4;
    auto search = std::make_unique<Search>();
    Search& t = *search;
    t.window = encoder.window.data();
    for (int c = 0; c < 256; ++c) t.greater(ROOTS + c) = NIL;
    for (int i = 0; i < RING_SIZE; ++i) t.parent[i] = NIL;
    t.match_position = 0;
    t.match_length = 0;

    std::array<uint8_t, 17> code{};
    int code_length = 1;
    uint8_t mask = 0x80;

    int32_t s = 0;
    int32_t r = START;
    std::memset(t.window, ' ', START);

    size_t next = 0;
    int lookahead = 0;
    while (lookahead < MAX_MATCH && next < length) t.window[r + lookahead++] = src[next++];
    if (lookahead == 0) return 4;
    for (int i = 0; i <= MIRROR_END; ++i) t.mirror[i] = t.window[MIRROR_END - i];

    insert_node<true>(t, LAST - r);
    while (lookahead > 0) {
        if (t.match_length > lookahead) t.match_length = lookahead;
        if (t.match_length <= THRESHOLD) {
            t.match_length = 1;
            code[0] |= mask;
            code[code_length++] = t.window[r];
        } else {
            int32_t displacement = ((r - (LAST - t.match_position)) & (RING_SIZE - 1)) - 1;
            code[code_length++] = uint8_t(((t.match_length - 3) << 4) | (displacement >> 8));
            code[code_length++] = uint8_t(displacement & 0xFF);
        }
        mask >>= 1;
        if (mask == 0) {
            // Literals were marked while collecting; the stream wants them as 0.
            dst[out++] = uint8_t(~code[0]);
            std::memcpy(&dst[out], &code[1], code_length - 1);
            out += code_length - 1;
            code[0] = 0;
            code_length = 1;
            mask = 0x80;
        }

        const int last = t.match_length;
        int i = 0;
        for (; i < last && next < length; ++i) {
            uint8_t c = src[next++];
            delete_node(t, LAST - s);
            t.window[s] = c;
            t.mirror[MIRROR_END - s] = c;
            if (s < MAX_MATCH - 1) {
                t.window[s + RING_SIZE] = c;
                t.mirror[MIRROR_END - RING_SIZE - s] = c;
            }
            s = (s + 1) & (RING_SIZE - 1);
            r = (r + 1) & (RING_SIZE - 1);
            // Only the position after the unit looks for a match.
            if (i + 1 < last)
                insert_node<false>(t, LAST - r);
            else
                insert_node<true>(t, LAST - r);
        }
        for (; i < last; ++i) {
            delete_node(t, LAST - s);
            s = (s + 1) & (RING_SIZE - 1);
            r = (r + 1) & (RING_SIZE - 1);
            if (--lookahead != 0) insert_node<true>(t, LAST - r);
        }
    }
    if (code_length > 1) {
        dst[out++] = uint8_t(~code[0]);
        std::memcpy(&dst[out], &code[1], code_length - 1);
        out += code_length - 1;
    }

    const auto header = bios_header(0x10, length);
    std::copy(header.begin(), header.end(), dst.begin());
    return out;
}

}  // namespace tessoir
