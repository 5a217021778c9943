#include "output/lz77.h"

#include <array>
#include <bit>
#include <cstring>
#include <memory>

namespace {

constexpr int RING_SIZE = 4096;
constexpr int MAX_MATCH = 18;
constexpr int THRESHOLD = 2;
constexpr int NIL = RING_SIZE;
constexpr int START = RING_SIZE - MAX_MATCH;

static_assert(LZ77_WINDOW_SIZE == RING_SIZE + MAX_MATCH - 1);

// The search trees of one call over the encoder's ring; the tails of the arrays are the root
// slots (right_child) and a harmless target for links addressed to NIL.
struct Search {
    uint8_t* window;
    std::array<int32_t, RING_SIZE + 1> left_child;
    std::array<int32_t, RING_SIZE + 257> right_child;
    std::array<int32_t, RING_SIZE + 1> parent;
    int32_t match_position = 0;
    int32_t match_length = 0;
};

// Index of the first of bytes 1 to 17 where a and b differ, or 18 when they all agree.
inline int first_difference(const uint8_t* a, const uint8_t* b) {
    if constexpr (std::endian::native == std::endian::little) {
        for (int i = 1; i < MAX_MATCH - 8; i += 8) {
            uint64_t x, y;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y) return i + std::countr_zero(x ^ y) / 8;
        }
        return a[MAX_MATCH - 1] != b[MAX_MATCH - 1] ? MAX_MATCH - 1 : MAX_MATCH;
    } else {
        int i = 1;
        while (i < MAX_MATCH && a[i] == b[i]) ++i;
        return i;
    }
}

void insert_node(Search& t, int32_t r) {
    const uint8_t* key = &t.window[r];
    int cmp = 1;
    int32_t p = RING_SIZE + 1 + key[0];
    t.left_child[r] = t.right_child[r] = NIL;
    t.match_length = 0;
    for (;;) {
        if (cmp >= 0) {
            if (t.right_child[p] != NIL) {
                p = t.right_child[p];
            } else {
                t.right_child[p] = r;
                t.parent[r] = p;
                return;
            }
        } else {
            if (t.left_child[p] != NIL) {
                p = t.left_child[p];
            } else {
                t.left_child[p] = r;
                t.parent[r] = p;
                return;
            }
        }
        const uint8_t* other = &t.window[p];
        int i = first_difference(key, other);
        cmp = i < MAX_MATCH ? int(key[i]) - int(other[i]) : 0;
        if (i > t.match_length) {
            t.match_position = p;
            t.match_length = i;
            if (i >= MAX_MATCH) break;
        }
    }
    // Same 18 bytes: the newer node takes the older one's place.
    t.parent[r] = t.parent[p];
    t.left_child[r] = t.left_child[p];
    t.right_child[r] = t.right_child[p];
    t.parent[t.left_child[p]] = r;
    t.parent[t.right_child[p]] = r;
    if (t.right_child[t.parent[p]] == p)
        t.right_child[t.parent[p]] = r;
    else
        t.left_child[t.parent[p]] = r;
    t.parent[p] = NIL;
}

void delete_node(Search& t, int32_t p) {
    if (t.parent[p] == NIL) return;
    int32_t q;
    if (t.right_child[p] == NIL) {
        q = t.left_child[p];
    } else if (t.left_child[p] == NIL) {
        q = t.right_child[p];
    } else {
        q = t.left_child[p];
        if (t.right_child[q] != NIL) {
            do {
                q = t.right_child[q];
            } while (t.right_child[q] != NIL);
            t.right_child[t.parent[q]] = t.left_child[q];
            t.parent[t.left_child[q]] = t.parent[q];
            t.left_child[q] = t.left_child[p];
            t.parent[t.left_child[p]] = q;
        }
        t.right_child[q] = t.right_child[p];
        t.parent[t.right_child[p]] = q;
    }
    t.parent[q] = t.parent[p];
    if (t.right_child[t.parent[p]] == p)
        t.right_child[t.parent[p]] = q;
    else
        t.left_child[t.parent[p]] = q;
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
    for (int i = RING_SIZE + 1; i <= RING_SIZE + 256; ++i) t.right_child[i] = NIL;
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

    insert_node(t, r);
    while (lookahead > 0) {
        if (t.match_length > lookahead) t.match_length = lookahead;
        if (t.match_length <= THRESHOLD) {
            t.match_length = 1;
            code[0] |= mask;
            code[code_length++] = t.window[r];
        } else {
            int32_t displacement = ((r - t.match_position) & (RING_SIZE - 1)) - 1;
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
            delete_node(t, s);
            t.window[s] = c;
            if (s < MAX_MATCH - 1) t.window[s + RING_SIZE] = c;
            s = (s + 1) & (RING_SIZE - 1);
            r = (r + 1) & (RING_SIZE - 1);
            insert_node(t, r);
        }
        for (; i < last; ++i) {
            delete_node(t, s);
            s = (s + 1) & (RING_SIZE - 1);
            r = (r + 1) & (RING_SIZE - 1);
            if (--lookahead != 0) insert_node(t, r);
        }
    }
    if (code_length > 1) {
        dst[out++] = uint8_t(~code[0]);
        std::memcpy(&dst[out], &code[1], code_length - 1);
        out += code_length - 1;
    }

    dst[0] = 0x10;
    dst[1] = uint8_t(length);
    dst[2] = uint8_t(length >> 8);
    dst[3] = uint8_t(length >> 16);
    return out;
}
