/*
 * Decoders for LZ77, run-length, Huffman and aPLib streams that return nullopt on malformed input,
 * so a test can tell a bad stream from wrong contents. bios_decode picks one of the first three by
 * the type in the first byte. The two LZ77 decoders share walk_lz77 and differ in how they store
 * bytes and read them back. The aPLib decoder has no length header; it pulls bits and bytes
 * through BitReader until an end marker.
 */
#include "common/unpack.h"

namespace {

// What follows a stream: allowed only when the caller asks how much was read.
bool finish_stream(std::span<const uint8_t> stream, size_t at, size_t* consumed) {
    // With consumed set, the position is handed out and trailing bytes are the caller's matter;
    // without it the stream must end exactly here.
    if (consumed != nullptr) {
        *consumed = at;
        return true;
    }
    return at == stream.size();
}

// The length is 24 bits, low byte first: 10 00 01 00 means 256 bytes. Callers check for four bytes
// beforehand.
size_t header_length(std::span<const uint8_t> stream) { return stream[1] | (stream[2] << 8) | (stream[3] << 16); }

// The units of an LZ77 stream, as far as its header's length: each output byte goes to `put`,
// and a copy takes its bytes from `back(distance)`. Returns the stream bytes read, or nullopt
// when malformed. A copy may run past the length unless `copies_within_length`.
template <typename Put, typename Back>
std::optional<size_t> walk_lz77(std::span<const uint8_t> stream, bool copies_within_length, Put put, Back back) {
    if (stream.size() < 4 || stream[0] != 0x10) return std::nullopt;
    const size_t length = header_length(stream);
    size_t written = 0;
    size_t at = 4;
    while (written < length) {
        if (at >= stream.size()) return std::nullopt;
        uint8_t flags = stream[at++];
        // Flags are used from the top bit down, and those left over once the length is reached are
        // ignored.
        for (int bit = 7; bit >= 0 && written < length; --bit) {
            if ((flags >> bit & 1) == 0) {
                if (at >= stream.size()) return std::nullopt;
                put(stream[at++]);
                ++written;
            } else {
                if (at + 1 >= stream.size()) return std::nullopt;
                // The high four bits of the first byte give the count, the other twelve the
                // distance: 20 03 copies 2 + 3 = 5 bytes from 3 + 1 = 4 back.
                size_t count = (stream[at] >> 4) + 3;
                size_t distance = (((stream[at] & 15) << 8) | stream[at + 1]) + 1;
                at += 2;
                // A distance beyond what is written would reach before the start of the output.
                // The subtraction cannot wrap, because the loop condition keeps written below
                // length.
                if (distance > written || (copies_within_length && count > length - written)) return std::nullopt;
                // Copying byte by byte lets source and target overlap: distance 1 repeats the last
                // byte count times.
                for (size_t k = 0; k < count; ++k) put(back(distance));
                written += count;
            }
        }
    }
    return at;
}

}  // namespace

std::optional<std::vector<uint8_t>> lz77_decode(std::span<const uint8_t> stream, size_t* consumed) {
    std::vector<uint8_t> out;
    const std::optional<size_t> at = walk_lz77(
        stream, false, [&](uint8_t byte) { out.push_back(byte); },
        [&](size_t distance) { return out[out.size() - distance]; });
    // Without `consumed`: the encoder never leaves bytes behind the last unit.
    if (!at || !finish_stream(stream, *at, consumed)) return std::nullopt;
    return out;
}

// Models memory that takes only whole halfwords: an even byte waits until its odd partner arrives,
// and copies read what memory holds by then. A copy with distance 1 that starts at an odd position
// therefore reads old, not the byte just decoded, and the result differs from that of lz77_decode.
std::optional<std::vector<uint8_t>> lz77_decode_vram(std::span<const uint8_t> stream, uint8_t old) {
    if (stream.size() < 4 || stream[0] != 0x10) return std::nullopt;
    const size_t length = header_length(stream);
    std::vector<uint8_t> memory(length + (length & 1), old);
    size_t written = 0;
    uint8_t waiting = 0;  // the even byte of the halfword being collected
    auto put = [&](uint8_t byte) {
        if (written % 2 == 0) {
            waiting = byte;
        } else {
            memory[written - 1] = waiting;
            memory[written] = byte;
        }
        ++written;
    };
    // Copies are held within the length because put writes straight into memory, which does not
    // grow.
    const std::optional<size_t> at =
        walk_lz77(stream, true, put, [&](size_t distance) { return memory[written - distance]; });
    if (!at || *at != stream.size()) return std::nullopt;
    memory.resize(length);
    return memory;
}

std::optional<std::vector<uint8_t>> bios_decode(std::span<const uint8_t> stream, size_t* consumed) {
    // Only the high half selects the decoder; each decoder checks the whole first byte itself. An
    // empty stream gets type 0, which matches none.
    const uint8_t type = stream.empty() ? 0 : stream[0] & 0xF0;
    if (type == 0x10) return lz77_decode(stream, consumed);
    if (type == 0x20) return huffman_decode(stream, consumed);
    if (type == 0x30) return rle_decode(stream, consumed);
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> rle_decode(std::span<const uint8_t> stream, size_t* consumed) {
    if (stream.size() < 4 || stream[0] != 0x30) return std::nullopt;
    const size_t length = header_length(stream);
    std::vector<uint8_t> out;
    size_t at = 4;
    while (out.size() < length) {
        if (at >= stream.size()) return std::nullopt;
        const uint8_t flag = stream[at++];
        // With the top bit set, one byte is repeated: 82 means 2 + 3 = 5 times. Otherwise flag + 1
        // bytes follow as they are: 02 means three.
        if (flag & 0x80) {
            const size_t count = (flag & 0x7F) + 3;
            if (at >= stream.size() || out.size() + count > length) return std::nullopt;
            out.insert(out.end(), count, stream[at++]);
        } else {
            const size_t count = flag + 1;
            if (at + count > stream.size() || out.size() + count > length) return std::nullopt;
            out.insert(out.end(), stream.begin() + at, stream.begin() + at + count);
            at += count;
        }
    }
    if (!finish_stream(stream, at, consumed)) return std::nullopt;
    return out;
}

std::optional<std::vector<uint8_t>> huffman_decode(std::span<const uint8_t> stream, size_t* consumed) {
    if (stream.size() < 5 || (stream[0] != 0x24 && stream[0] != 0x28)) return std::nullopt;
    const unsigned symbol_bits = stream[0] & 15;
    const size_t length = header_length(stream);
    const size_t tree = 5;                        // the root node
    // The size byte counts halfwords less one and is part of the tree area: a 3 there puts the bit
    // data at 4 + 2 * 4 = 12.
    const size_t data = 4 + 2 * (stream[4] + 1);  // the bit data follows the tree
    if (data % 4 != 0 || data > stream.size()) return std::nullopt;

    // Symbols are gathered into 32-bit units as the BIOS stores them, first symbol lowest.
    const size_t units = (length + 3) / 4;
    std::vector<uint8_t> out;
    uint32_t word = 0;
    unsigned filled = 0;
    size_t at = data;
    size_t node = tree;
    // Runs to whole units: a length of 5 decodes 8 bytes, so the stream must hold codes for the
    // padding too, which the resize below cuts off.
    while (out.size() < 4 * units) {
        if (at + 4 > stream.size()) return std::nullopt;
        // Each word is stored low byte first, but its bits are used from bit 31 down.
        uint32_t bits = stream[at] | (stream[at + 1] << 8) | (stream[at + 2] << 16) | (uint32_t{stream[at + 3]} << 24);
        at += 4;
        for (int k = 0; k < 32 && out.size() < 4 * units; ++k, bits <<= 1) {
            const unsigned right = bits >> 31;
            // Children sit in pairs at even addresses. The root at 5 with offset 0 has them at 6
            // and 7; a node at 6 with offset 1 has them at 6 + 2 + 2 = 10 and 11.
            const size_t child = (node & ~size_t(1)) + 2 * (stream[node] & 0x3F) + 2 + right;
            if (child >= data) return std::nullopt;
            // Bit 7 marks the left child as a symbol, bit 6 the right one.
            const bool leaf = stream[node] & (right ? 0x40 : 0x80);
            if (!leaf) {
                node = child;
                continue;
            }
            // A symbol wider than symbol_bits would spill into its neighbour in word.
            if (stream[child] >> symbol_bits != 0) return std::nullopt;
            word |= uint32_t{stream[child]} << filled;
            filled += symbol_bits;
            node = tree;
            // Symbols have 4 or 8 bits, so a unit fills to exactly 32.
            if (filled == 32) {
                for (int b = 0; b < 4; ++b) out.push_back(uint8_t(word >> (8 * b)));
                word = 0;
                filled = 0;
            }
        }
    }
    out.resize(length);
    if (!finish_stream(stream, at, consumed)) return std::nullopt;
    return out;
}

namespace {

// Reads single bits and whole bytes from one position. Running off the end sets bad, which is
// never cleared, and yields zeros, so the decoder need not test each read.
struct BitReader {
    std::span<const uint8_t> in;
    size_t at = 0;
    uint8_t tag = 0;
    int bits = 0;
    bool bad = false;

    int byte() {
        if (at >= in.size()) {
            bad = true;
            return 0;
        }
        return in[at++];
    }
    unsigned bit() {
        // A new tag byte is fetched only when a bit is needed, so tag bytes lie between the data
        // bytes in the order of use; reading ahead would take the wrong byte.
        if (bits == 0) {
            tag = uint8_t(byte());
            bits = 8;
        }
        --bits;
        return (tag >> bits) & 1;
    }
    // Starts from 1 and reads pairs of a value bit and a continue bit, so the smallest result is
    // 2. The bits 1, 1, 0, 0 give 3, go on, give 6 and stop.
    uint32_t gamma() {
        uint32_t v = 1;
        do {
            v = 2 * v + bit();
            // This limit keeps the next doubling within 32 bits.
            if (v > (1u << 30)) {
                bad = true;
                return 0;
            }
        } while (bit() != 0 && !bad);
        return v;
    }
};

}  // namespace

// The first byte is always a literal. After it, the prefixes 0, 10, 110 and 111 select a literal
// byte, a long match, a short match or end marker, and a single byte from close by. r0 keeps the
// offset of the latest match for reuse.
std::optional<std::vector<uint8_t>> aplib_depack(std::span<const uint8_t> stream, size_t* consumed) {
    BitReader in{stream};
    std::vector<uint8_t> out;
    out.push_back(uint8_t(in.byte()));
    bool last_was_match = false;
    bool offset_set = false;
    uint32_t r0 = 0;
    auto copy = [&](uint32_t offset, uint32_t length) {
        if (offset == 0 || offset > out.size()) return false;
        for (uint32_t k = 0; k < length; ++k) out.push_back(out[out.size() - offset]);
        return true;
    };
    while (!in.bad) {
        if (in.bit() == 0) {
            out.push_back(uint8_t(in.byte()));
            last_was_match = false;
        } else if (in.bit() == 0) {
            uint32_t high = in.gamma();
            // After a literal, the value 2 means "same offset again".
            if (!last_was_match && high == 2) {
                if (!offset_set || !copy(r0, in.gamma())) return std::nullopt;
            } else {
                // Straight after a match, 2 is an ordinary value, so one less is subtracted. High
                // 3 after a literal and high 2 after a match, each followed by byte 10 hex, both
                // give offset 16.
                high -= last_was_match ? 2 : 3;
                uint32_t offset = (high << 8) + uint32_t(in.byte());
                uint32_t length = in.gamma();
                // The coded length is adjusted by distance: 2 more below 128, nothing up to 1279,
                // 1 more from 1280 and 2 more from 32000.
                if (offset >= 32000) ++length;
                if (offset >= 1280) ++length;
                if (offset < 128) length += 2;
                if (!copy(offset, length)) return std::nullopt;
                r0 = offset;
                offset_set = true;
            }
            last_was_match = true;
        } else if (in.bit() == 0) {
            // One byte holds offset and length: 0B hex is offset 5 and length 2 + 1 = 3. Offset 0
            // ends the stream.
            uint32_t b = uint32_t(in.byte());
            uint32_t offset = b >> 1;
            if (offset == 0) break;
            if (!copy(offset, 2 + (b & 1))) return std::nullopt;
            r0 = offset;
            offset_set = true;
            last_was_match = true;
        } else {
            uint32_t n = 0;
            // Four bits give a distance of 1 to 15 for copying one byte; 0 stands for a zero byte,
            // which needs no earlier copy. r0 stays as it was.
            for (int k = 0; k < 4; ++k) n = 2 * n + in.bit();
            if (n == 0) {
                out.push_back(0);
            } else {
                if (n > out.size()) return std::nullopt;
                out.push_back(out[out.size() - n]);
            }
            last_was_match = false;
        }
    }
    // Zeros read past the end may have gone into out, so the whole result is dropped.
    if (in.bad) return std::nullopt;
    if (consumed != nullptr) *consumed = in.at;
    return out;
}
