#include "output/aplib.h"

#include <array>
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

    void put_byte(uint8_t value)
    {
        if (position >= dst.size()) {
            overflow = true;
            return;
        }
        dst[position++] = value;
    }
    void put_bit(unsigned bit)
    {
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
        if (bit != 0 && !overflow)
            dst[tag_position] |= uint8_t(1u << bits_left);
    }
    void put_bits(unsigned value, int count)
    {
        while (count-- > 0)
            put_bit((value >> count) & 1);
    }
    // v >= 2: the bits below the top one, each followed by 1 if more follow, else 0.
    void put_gamma(uint32_t value)
    {
        int top = 31 - __builtin_clz(value);
        for (int bit = top - 1; bit >= 0; --bit) {
            put_bit((value >> bit) & 1);
            put_bit(bit > 0 ? 1 : 0);
        }
    }
};

uint32_t length_adjustment(uint32_t offset)
{
    return (offset >= 32000 ? 1 : 0) + (offset >= 1280 ? 1 : 0) + (offset < 128 ? 2 : 0);
}

size_t emit(std::span<const uint8_t> src, const std::vector<Token>& tokens, std::span<uint8_t> dst)
{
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

std::vector<Token> parse(std::span<const uint8_t> src);

void put_u32(std::span<uint8_t> dst, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        dst[at + i] = uint8_t(value >> (8 * i));
}

}  // namespace

size_t aplib_work_size(size_t) { return 0xA0000; }

size_t aplib_pack(std::span<const uint8_t> src, std::span<uint8_t> dst)
{
    if (src.size() < 2)
        return 0;
    return emit(src, parse(src), dst);
}

size_t aplib_safe_pack(std::span<const uint8_t> src, std::span<uint8_t> dst)
{
    if (dst.size() < APLIB_HEADER_SIZE)
        return 0;
    size_t packed = aplib_pack(src, dst.subspan(APLIB_HEADER_SIZE));
    if (packed == 0)
        return 0;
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

uint32_t crc32(std::span<const uint8_t> data)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> entries{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[i] = c;
        }
        return entries;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t byte : data)
        crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

namespace {

// First version: greedy, nearest match from a hash chain.
std::vector<Token> parse(std::span<const uint8_t> src)
{
    const size_t n = src.size();
    std::vector<Token> tokens;
    std::vector<int32_t> head(1 << 16, -1), chain(n, -1);
    auto hash = [&](size_t i) { return (src[i] << 8) | src[i + 1]; };
    size_t i = 1;
    auto insert = [&](size_t p) {
        if (p + 1 < n) {
            chain[p] = head[hash(p)];
            head[hash(p)] = int32_t(p);
        }
    };
    insert(0);
    bool lwm = false;
    uint32_t r0 = 0;
    while (i < n) {
        size_t best_len = 0, best_off = 0;
        if (i + 1 < n) {
            int steps = 64;
            for (int32_t p = head[hash(i)]; p >= 0 && steps-- > 0; p = chain[p]) {
                size_t len = 0;
                while (i + len < n && src[p + len] == src[i + len])
                    ++len;
                size_t off = i - size_t(p);
                if (len > best_len) {
                    best_len = len;
                    best_off = off;
                }
            }
        }
        Token token{};
        if (best_len >= 2 && !lwm && best_off == r0) {
            token = {Kind::REPEAT, 0, uint32_t(best_len), uint32_t(best_off)};
        } else if (best_len >= 2 && best_len <= 3 && best_off < 128) {
            token = {Kind::SHORT_MATCH, 0, uint32_t(best_len), uint32_t(best_off)};
        } else if (best_len >= 2 && best_len >= length_adjustment(uint32_t(best_off)) + 2) {
            token = {Kind::MATCH, 0, uint32_t(best_len), uint32_t(best_off)};
        } else {
            token = {Kind::LITERAL, 0, 1, 0};
            if (src[i] == 0) {
                token = {Kind::NIBBLE, 0, 1, 0};
            } else {
                for (uint8_t k = 1; k <= 15 && k <= i; ++k)
                    if (src[i - k] == src[i]) {
                        token = {Kind::NIBBLE, k, 1, 0};
                        break;
                    }
            }
        }
        if (token.kind == Kind::MATCH || token.kind == Kind::SHORT_MATCH)
            r0 = token.offset;
        lwm = token.kind != Kind::LITERAL && token.kind != Kind::NIBBLE;
        tokens.push_back(token);
        for (size_t k = 0; k < token.length; ++k)
            insert(i + k);
        i += token.length;
    }
    return tokens;
}

}  // namespace
