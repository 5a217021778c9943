#include "output/lz77.h"

#include <array>
#include <bit>
#include <cstring>

namespace {

constexpr int RING_SIZE = 4096;
constexpr int MAX_MATCH = 18;
constexpr int THRESHOLD = 2;
constexpr int NIL = RING_SIZE;
constexpr int START = RING_SIZE - MAX_MATCH;

// The ring keeps its contents from one call to the next; the tails of the arrays are the
// root slots (right_child) and a harmless target for links addressed to NIL.
std::array<uint8_t, RING_SIZE + MAX_MATCH - 1> window{};
std::array<int32_t, RING_SIZE + 1> left_child;
std::array<int32_t, RING_SIZE + 257> right_child;
std::array<int32_t, RING_SIZE + 1> parent;
int32_t match_position;
int32_t match_length;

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

void insert_node(int32_t r) {
    const uint8_t* key = &window[r];
    int cmp = 1;
    int32_t p = RING_SIZE + 1 + key[0];
    left_child[r] = right_child[r] = NIL;
    match_length = 0;
    for (;;) {
        if (cmp >= 0) {
            if (right_child[p] != NIL) {
                p = right_child[p];
            } else {
                right_child[p] = r;
                parent[r] = p;
                return;
            }
        } else {
            if (left_child[p] != NIL) {
                p = left_child[p];
            } else {
                left_child[p] = r;
                parent[r] = p;
                return;
            }
        }
        const uint8_t* other = &window[p];
        int i = first_difference(key, other);
        cmp = i < MAX_MATCH ? int(key[i]) - int(other[i]) : 0;
        if (i > match_length) {
            match_position = p;
            match_length = i;
            if (i >= MAX_MATCH) break;
        }
    }
    // Same 18 bytes: the newer node takes the older one's place.
    parent[r] = parent[p];
    left_child[r] = left_child[p];
    right_child[r] = right_child[p];
    parent[left_child[p]] = r;
    parent[right_child[p]] = r;
    if (right_child[parent[p]] == p)
        right_child[parent[p]] = r;
    else
        left_child[parent[p]] = r;
    parent[p] = NIL;
}

void delete_node(int32_t p) {
    if (parent[p] == NIL) return;
    int32_t q;
    if (right_child[p] == NIL) {
        q = left_child[p];
    } else if (left_child[p] == NIL) {
        q = right_child[p];
    } else {
        q = left_child[p];
        if (right_child[q] != NIL) {
            do {
                q = right_child[q];
            } while (right_child[q] != NIL);
            right_child[parent[q]] = left_child[q];
            parent[left_child[q]] = parent[q];
            left_child[q] = left_child[p];
            parent[left_child[p]] = q;
        }
        right_child[q] = right_child[p];
        parent[right_child[p]] = q;
    }
    parent[q] = parent[p];
    if (right_child[parent[p]] == p)
        right_child[parent[p]] = q;
    else
        left_child[parent[p]] = q;
    parent[p] = NIL;
}

}  // namespace

size_t lz77_compress(std::span<const uint8_t> src, std::span<uint8_t> dst) {
    const size_t length = src.size();
    // The header holds 24 bits of length: a longer block could not be unpacked whole.
    if (length > LZ77_MAX_SOURCE || dst.size() < lz77_max_size(length)) return 0;

    size_t out = 4;
    for (int i = RING_SIZE + 1; i <= RING_SIZE + 256; ++i) right_child[i] = NIL;
    for (int i = 0; i < RING_SIZE; ++i) parent[i] = NIL;
    match_position = 0;
    match_length = 0;

    std::array<uint8_t, 17> code{};
    int code_length = 1;
    uint8_t mask = 0x80;

    int32_t s = 0;
    int32_t r = START;
    std::memset(window.data(), ' ', START);

    size_t next = 0;
    int lookahead = 0;
    while (lookahead < MAX_MATCH && next < length) window[r + lookahead++] = src[next++];
    if (lookahead == 0) return 4;

    insert_node(r);
    while (lookahead > 0) {
        if (match_length > lookahead) match_length = lookahead;
        if (match_length <= THRESHOLD) {
            match_length = 1;
            code[0] |= mask;
            code[code_length++] = window[r];
        } else {
            int32_t displacement = ((r - match_position) & (RING_SIZE - 1)) - 1;
            code[code_length++] = uint8_t(((match_length - 3) << 4) | (displacement >> 8));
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

        const int last = match_length;
        int i = 0;
        for (; i < last && next < length; ++i) {
            uint8_t c = src[next++];
            delete_node(s);
            window[s] = c;
            if (s < MAX_MATCH - 1) window[s + RING_SIZE] = c;
            s = (s + 1) & (RING_SIZE - 1);
            r = (r + 1) & (RING_SIZE - 1);
            insert_node(r);
        }
        for (; i < last; ++i) {
            delete_node(s);
            s = (s + 1) & (RING_SIZE - 1);
            r = (r + 1) & (RING_SIZE - 1);
            if (--lookahead != 0) insert_node(r);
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

void lz77_reset_window() { window.fill(0); }
