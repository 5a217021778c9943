/*
 * Writes two packed formats for tests: the console BIOS's LZ77 stream and an aPLib stream. Both
 * walk the input once from front to back and take their copies from longest_match, which searches
 * the input itself instead of the packed output. LZ77 groups eight units under a flag byte, while
 * BitWriter mixes single tag bits with whole bytes for aPLib. The aPLib loop also carries the last
 * distance and whether the last token was a match, because those change how the next token is
 * coded.
 */
#include "tests/console/console_packers.h"

#include <algorithm>

namespace {

struct Match {
    size_t offset = 0;
    size_t length = 0;
};

// Longest earlier copy of the bytes at pos (overlap allowed), nearest first on ties.
Match longest_match(std::span<const uint8_t> data, size_t pos, size_t window, size_t max_length) {
    Match best;
    const size_t limit = std::min(max_length, data.size() - pos);
    for (size_t offset = 1; offset <= std::min(pos, window); offset++) {
        size_t length = 0;
        while (length < limit && data[pos + length] == data[pos + length - offset]) length++;
        // Only a strictly longer match replaces the best one, so the smallest distance wins. With
        // "aaaa" at pos 1, distance 1 gives length 3, because the comparison may run past pos.
        if (length > best.length) best = {offset, length};
        if (length == limit) break;
    }
    return best;
}

std::vector<uint8_t> lz77_stream(std::span<const uint8_t> data, bool use_matches) {
    // The size field has three bytes, low byte first, so data must be shorter than 16 MB.
    std::vector<uint8_t> out = {0x10, static_cast<uint8_t>(data.size()), static_cast<uint8_t>(data.size() >> 8),
                                static_cast<uint8_t>(data.size() >> 16)};
    size_t flag_at = 0;
    // Starting at 8 makes the first unit open a flag byte; empty input therefore gives the four
    // header bytes alone.
    int units = 8;
    for (size_t pos = 0; pos < data.size();) {
        if (units == 8) {
            flag_at = out.size();
            out.push_back(0);
            units = 0;
        }
        const Match match = use_matches ? longest_match(data, pos, 4096, 18) : Match{};
        if (match.length >= 3) {
            // Length 3 at distance 1 becomes bytes 00 00, and length 18 at distance 4096 becomes
            // FF FF, the two ends of what the fields can hold.
            const size_t displacement = match.offset - 1;
            out[flag_at] |= static_cast<uint8_t>(0x80 >> units);
            out.push_back(static_cast<uint8_t>(((match.length - 3) << 4) | (displacement >> 8)));
            out.push_back(static_cast<uint8_t>(displacement));
            pos += match.length;
        } else {
            out.push_back(data[pos++]);
        }
        units++;
    }
    return out;
}

// A tag byte is reserved when its first bit is written, and later whole bytes go behind it. It is
// kept as an index because the vector may move as it grows.
struct BitWriter {
    std::vector<uint8_t> out;
    size_t tag_at = 0;
    int bits_left = 0;

    void bit(int value) {
        if (bits_left == 0) {
            tag_at = out.size();
            out.push_back(0);
            bits_left = 8;
        }
        bits_left--;
        if (value) out[tag_at] |= static_cast<uint8_t>(1 << bits_left);
    }
    void bits(const char* pattern) {
        for (; *pattern; pattern++) bit(*pattern == '1');
    }
    void byte(uint8_t value) { out.push_back(value); }
    // The bits below the top one, most significant first, each followed by "more follow".
    void gamma(size_t value) {
        // Values must be at least 2, since 1 would write no bits. 2 becomes "00", 3 becomes "10"
        // and 6 becomes "1100".
        int top = 0;
        while ((value >> (top + 1)) != 0) top++;
        for (int i = top - 1; i >= 0; i--) {
            bit(static_cast<int>((value >> i) & 1));
            bit(i > 0);
        }
    }
};

size_t match_length_at(std::span<const uint8_t> data, size_t pos, size_t offset) {
    size_t length = 0;
    while (pos + length < data.size() && data[pos + length] == data[pos + length - offset]) length++;
    return length;
}

}  // namespace

std::vector<uint8_t> lz77_pack(std::span<const uint8_t> data) { return lz77_stream(data, true); }

std::vector<uint8_t> lz77_pack_literals(std::span<const uint8_t> data) { return lz77_stream(data, false); }

std::vector<uint8_t> aplib_pack(std::span<const uint8_t> data, AplibTokenCounts* counts) {
    AplibTokenCounts tally;
    BitWriter w;
    if (data.empty()) return {};
    w.byte(data[0]);
    bool last_was_match = false;
    size_t last_offset = 0;
    for (size_t pos = 1; pos < data.size();) {
        const Match best = longest_match(data, pos, 65535, data.size());
        // The old distance can be reused only after a literal or nibble token. After a match, the
        // same code means a new distance, hence the 2 or 3 added below.
        const size_t repeat =
            (!last_was_match && last_offset && last_offset <= pos) ? match_length_at(data, pos, last_offset) : 0;
        // The length the match token carries, after the depacker's additions for the offset.
        long long adjusted = static_cast<long long>(best.length);
        // Length 5 at distance 100 is carried as 3, at distance 2000 as 4. A result below 2 cannot
        // be written as a match.
        if (best.offset >= 32000) adjusted--;
        if (best.offset >= 1280) adjusted--;
        if (best.offset < 128) adjusted -= 2;

        if (repeat >= 2 && repeat >= best.length) {
            w.bits("10");
            w.gamma(2);
            w.gamma(repeat);
            pos += repeat;
            last_was_match = true;
            tally.repeat_matches++;
        } else if (best.length >= 2 && best.length <= 3 && best.offset < 128) {
            w.bits("110");
            // Distance 5 with length 3 gives 0x0B. The distance is at least 1 here, which keeps
            // the token apart from the end mark.
            w.byte(static_cast<uint8_t>((best.offset << 1) | (best.length - 2)));
            pos += best.length;
            last_offset = best.offset;
            last_was_match = true;
            tally.short_matches++;
        } else if (best.length >= 2 && adjusted >= 2) {
            w.bits("10");
            w.gamma((best.offset >> 8) + (last_was_match ? 2 : 3));
            w.byte(static_cast<uint8_t>(best.offset));
            w.gamma(static_cast<size_t>(adjusted));
            pos += best.length;
            last_offset = best.offset;
            last_was_match = true;
            tally.matches++;
        } else {
            // A back value of 0 stands for a zero byte, so the search for an equal byte covers
            // distances 1 to 15.
            size_t back = 0;
            if (data[pos] != 0) {
                for (size_t n = 1; n <= 15 && n <= pos && !back; n++)
                    if (data[pos - n] == data[pos]) back = n;
            }
            if (data[pos] == 0 || back) {
                w.bits("111");
                for (int i = 3; i >= 0; i--) w.bit(static_cast<int>((back >> i) & 1));
                tally.nibbles++;
            } else {
                w.bit(0);
                w.byte(data[pos]);
                tally.literals++;
            }
            pos++;
            last_was_match = false;
        }
    }
    // A short match with distance 0 ends the stream; it is not tallied, and neither is the raw
    // first byte.
    w.bits("110");
    w.byte(0);
    if (counts) *counts = tally;
    return w.out;
}
