/*
 * Unpacks BIOS streams (LZ77, run-length, Huffman) and aPLib data, bare or behind an AP32 header,
 * into an Unpacked that holds either the bytes and the input consumed or a fault with its message.
 * bios_unpack makes sure that the four header bytes exist and picks a decoder by the first. The
 * aPLib entries share aplib_walk and differ in the output limit and in the fault for passing it.
 * unpack_written_block sits on top and also decides whether a block is packed at all. The decoders
 * keep their state in locals, so one call does not affect the next.
 */
#include "output/unpack.h"

#include <algorithm>

#include "output/aplib.h"

namespace tessoir {

namespace {

constexpr size_t BIOS_HEADER_SIZE = 4;

std::string hex_byte(uint32_t value) {
    constexpr char DIGITS[] = "0123456789abcdef";
    return std::string("0x") + DIGITS[(value >> 4) & 15] + DIGITS[value & 15];
}

std::string hex_word(uint32_t value) {
    std::string text = "0x";
    for (int shift = 28; shift >= 0; shift -= 4) text += "0123456789abcdef"[(value >> shift) & 15];
    return text;
}

// The message must not be empty: aplib_safe_unpack and unpack_written_block recognise a failure by
// its error text, not by its fault.
Unpacked failed(UnpackFault fault, std::string error) {
    Unpacked result;
    result.fault = fault;
    result.error = std::move(error);
    return result;
}

// The output of a stream whose header gives its length: nothing is stored past it.
struct Output {
    std::vector<uint8_t> bytes;
    size_t length = 0;

    // Needs bytes.size() <= length, or the subtraction wraps. The LZ77 and run-length decoders
    // compare each count with it before storing; the Huffman decoder may store past length for a
    // while and does not call it.
    size_t left() const { return length - bytes.size(); }
};

// Reads bytes 1 to 3, low byte first, so the caller must have checked for four bytes. The bytes 00
// 10 00 give 4096.
size_t header_length(std::span<const uint8_t> stream) {
    return stream[1] | (size_t{stream[2]} << 8) | (size_t{stream[3]} << 16);
}

// Room for the output, but no more than the stream could possibly unpack to: a damaged header
// must not make a tiny stream ask for 16 MB at once.
Output start_output(std::span<const uint8_t> stream, size_t most_per_byte) {
    Output out;
    out.length = header_length(stream);
    // The factor bounds the expansion of one stream byte. Eight LZ77 copies take 17 bytes and give
    // 144, under 9 each; a run takes 2 bytes and gives 130, which is 65 each.
    out.bytes.reserve(std::min(out.length, stream.size() * most_per_byte));
    return out;
}

std::string ends_early(const char* format, size_t at, const Output& out) {
    return std::string(format) + " stream ends at byte " + std::to_string(at) + " with " +
           std::to_string(out.bytes.size()) + " of its " + std::to_string(out.length) + " bytes unpacked";
}

std::string runs_past(const char* format, const char* unit, size_t at, size_t count, const Output& out) {
    return std::string(format) + " " + unit + " at byte " + std::to_string(at) + " unpacks " + std::to_string(count) +
           " bytes where " + std::to_string(out.left()) + " of the " + std::to_string(out.length) +
           " its header gives are left";
}

std::string reaches_back(const char* format, const char* unit, size_t at, size_t distance, size_t written) {
    return std::string(format) + " " + unit + " at byte " + std::to_string(at) + " copies from " +
           std::to_string(distance) + " bytes back with " + std::to_string(written) + " bytes unpacked";
}

// Moves the bytes out of the Output, which is spent afterwards. consumed counts from the start of
// the stream, header included.
Unpacked finished(Output& out, size_t consumed) {
    Unpacked result;
    result.bytes = std::move(out.bytes);
    result.consumed = consumed;
    return result;
}

// Flag bytes, bit 7 first: 0 a literal byte, 1 a copy of 3-18 bytes from 1-4096 bytes back.
Unpacked lz77_unpack(std::span<const uint8_t> stream) {
    constexpr const char* NAME = "LZ77";
    Output out = start_output(stream, 9);
    size_t at = BIOS_HEADER_SIZE;
    // The output length alone ends the stream. Input behind the last unit is no fault, it is just
    // not counted as consumed, and a length of 0 consumes the bare header.
    while (out.left() > 0) {
        if (at >= stream.size()) return failed(UnpackFault::TRUNCATED, ends_early(NAME, at, out));
        const uint8_t flags = stream[at++];
        // The second condition stops inside a flag byte once the output is full. The bits left
        // over are not looked at, so an encoder may set them as it likes.
        for (int bit = 7; bit >= 0 && out.left() > 0; --bit) {
            if ((flags >> bit & 1) == 0) {
                if (at >= stream.size()) return failed(UnpackFault::TRUNCATED, ends_early(NAME, at, out));
                out.bytes.push_back(stream[at++]);
                continue;
            }
            if (at + 2 > stream.size()) return failed(UnpackFault::TRUNCATED, ends_early(NAME, at, out));
            // The high nibble is the count less 3; the other 12 bits are the distance less 1. The
            // bytes 20 03 copy 5 bytes from 4 back. at moves on only after the checks, so that
            // their messages name the copy's first byte.
            const size_t count = (stream[at] >> 4) + size_t{3};
            const size_t distance = (((stream[at] & 15) << 8) | stream[at + 1]) + size_t{1};
            if (distance > out.bytes.size())
                return failed(UnpackFault::BEFORE_START, reaches_back(NAME, "copy", at, distance, out.bytes.size()));
            // A copy that overshoots the length is a fault and is not shortened to fit.
            if (count > out.left()) return failed(UnpackFault::PAST_LENGTH, runs_past(NAME, "copy", at, count, out));
            // One byte at a time, because source and target may overlap: the size grows with each
            // push, so distance 1 repeats the last byte and distance 2 repeats a pair. A block
            // copy would read bytes not yet written.
            for (size_t k = 0; k < count; ++k) out.bytes.push_back(out.bytes[out.bytes.size() - distance]);
            at += 2;
        }
    }
    return finished(out, at);
}

// Units of a flag byte each: bit 7 set, the next byte 3-130 times; clear, 1-128 bytes as they are.
Unpacked rle_unpack(std::span<const uint8_t> stream) {
    constexpr const char* NAME = "run-length";
    Output out = start_output(stream, 65);
    size_t at = BIOS_HEADER_SIZE;
    while (out.left() > 0) {
        if (at >= stream.size()) return failed(UnpackFault::TRUNCATED, ends_early(NAME, at, out));
        // Kept for the message, since at has moved past the flag by the time the count is checked.
        const size_t unit = at;
        const uint8_t flag = stream[at++];
        const bool run = (flag & 0x80) != 0;
        // Flag 0x83 is a run of 6 and flag 0x03 stands for 4 literal bytes. A clear bit 7 needs no
        // mask.
        const size_t count = run ? (flag & 0x7F) + size_t{3} : flag + size_t{1};
        if (count > out.left()) return failed(UnpackFault::PAST_LENGTH, runs_past(NAME, "unit", unit, count, out));
        const size_t data = run ? 1 : count;
        // at is at most the stream's size here, so the subtraction cannot wrap. The whole unit is
        // checked before any of it is stored.
        if (data > stream.size() - at) return failed(UnpackFault::TRUNCATED, ends_early(NAME, stream.size(), out));
        if (run)
            out.bytes.insert(out.bytes.end(), count, stream[at]);
        else
            out.bytes.insert(out.bytes.end(), stream.begin() + at, stream.begin() + at + count);
        at += data;
    }
    return finished(out, at);
}

// A tree of one-byte nodes from byte 5 on, then bit data in 32-bit little-endian units read
// from bit 31 down; each symbol walks the tree from the root.
Unpacked huffman_unpack(std::span<const uint8_t> stream) {
    constexpr const char* NAME = "Huffman";
    // The low nibble of the header byte is the symbol width. bios_unpack passes on every 0x2X
    // byte, so other widths are turned away here.
    const unsigned symbol_bits = stream[0] & 15;
    if (symbol_bits != 4 && symbol_bits != 8)
        return failed(UnpackFault::UNKNOWN_TYPE, "Huffman stream of " + std::to_string(symbol_bits) +
                                                     "-bit symbols (header byte " + hex_byte(stream[0]) +
                                                     "): only 4- and 8-bit symbols are unpacked");
    if (stream.size() <= BIOS_HEADER_SIZE) return failed(UnpackFault::TRUNCATED, "Huffman stream ends before its tree");
    constexpr size_t ROOT = BIOS_HEADER_SIZE + 1;
    // The byte before the root gives the tree's size in pairs, less one, counting itself. A value
    // of 1 puts the bit data at byte 8, with the root at 5 and its two children at 6 and 7.
    const size_t data = BIOS_HEADER_SIZE + 2 * (size_t{stream[BIOS_HEADER_SIZE]} + 1);
    if (data > stream.size())
        return failed(UnpackFault::TRUNCATED, "Huffman tree runs to byte " + std::to_string(data) +
                                                  ", past the stream's " + std::to_string(stream.size()) + " bytes");
    if (data % 4 != 0)
        return failed(UnpackFault::BAD_CODE, "Huffman tree ends at byte " + std::to_string(data) +
                                                 ", which puts the bit data off a 32-bit boundary");

    // The BIOS stores whole 32-bit units, so it reads the symbols of the last unit in full.
    Output out = start_output(stream, 64);
    // Rounds the length up to a multiple of 4: 5 becomes 8, so symbols for 8 bytes must be in the
    // stream even though 5 are returned.
    const size_t units = (out.length + 3) / 4 * 4;
    const unsigned symbols_per_byte = 8 / symbol_bits;
    unsigned symbols_in_byte = 0;
    uint8_t byte = 0;
    // Declared outside the loops because a code may begin in one 32-bit unit and end in the next.
    size_t node = ROOT;
    size_t at = data;
    while (out.bytes.size() < units) {
        // data was checked against the stream's size and at grows by 4 only after this test, so
        // the subtraction cannot wrap.
        if (stream.size() - at < 4) return failed(UnpackFault::TRUNCATED, ends_early(NAME, stream.size(), out));
        uint32_t bits = stream[at] | (uint32_t{stream[at + 1]} << 8) | (uint32_t{stream[at + 2]} << 16) |
                        (uint32_t{stream[at + 3]} << 24);
        at += 4;
        // When the output is complete, the rest of this unit is dropped, but all 4 of its bytes
        // count as consumed.
        for (int k = 0; k < 32 && out.bytes.size() < units; ++k, bits <<= 1) {
            const unsigned right = bits >> 31;
            // Every child pair lies past its parent, so each walk ends within the tree.
            const size_t child = (node & ~size_t{1}) + 2 * size_t{stream[node] & 0x3Fu} + 2 + right;
            // This also covers the reads of stream[child] and, later, stream[node], as data does
            // not exceed the stream's size.
            if (child >= data)
                return failed(UnpackFault::BAD_CODE, "Huffman node at byte " + std::to_string(node) +
                                                         " points at byte " + std::to_string(child) +
                                                         ", outside the tree (bytes " + std::to_string(ROOT) + "-" +
                                                         std::to_string(data - 1) + ")");
            // Bit 7 says that the left child is a symbol, bit 6 the same for the right one. When
            // the bit is clear, the child is another node and the walk goes on from it.
            if ((stream[node] & (right ? 0x40 : 0x80)) == 0) {
                node = child;
                continue;
            }
            const uint8_t symbol = stream[child];
            // Can fail only for 4-bit symbols, as a byte shifted right by 8 is zero.
            if (symbol >> symbol_bits != 0)
                return failed(UnpackFault::BAD_CODE, "Huffman leaf at byte " + std::to_string(child) + " holds " +
                                                         hex_byte(symbol) + ", wider than the " +
                                                         std::to_string(symbol_bits) + "-bit symbols");
            node = ROOT;
            // The first symbol of a byte takes the low bits: the 4-bit symbols 0xA and then 0x5
            // make 0x5A.
            byte = static_cast<uint8_t>(byte | symbol << (symbol_bits * symbols_in_byte));
            if (++symbols_in_byte == symbols_per_byte) {
                out.bytes.push_back(byte);
                byte = 0;
                symbols_in_byte = 0;
            }
        }
    }
    // Drops the up to 3 bytes that the rounding to whole units added.
    out.bytes.resize(out.length);
    return finished(out, at);
}

// The bit and byte reader of aPLib: tag bytes are taken from the stream as bits run out.
struct AplibReader {
    std::span<const uint8_t> in;
    size_t at = 0;
    uint8_t tag = 0;
    int bits = 0;
    bool ended = false;  // a read past the stream

    // Past the end it returns 0 and sets ended, which stays set. Callers may thus make several
    // reads in a row, but must test ended before they use the values.
    uint32_t byte() {
        if (at >= in.size()) {
            ended = true;
            return 0;
        }
        return in[at++];
    }
    uint32_t bit() {
        // A tag byte is fetched only when a bit is needed and none is left. Tag and data bytes are
        // mixed in the stream, so fetching earlier would take a data byte for a tag. Bits come out
        // from bit 7 down.
        if (bits == 0) {
            tag = static_cast<uint8_t>(byte());
            bits = 8;
        }
        --bits;
        return (tag >> bits) & 1;
    }
    // A gamma code; a value past any length or distance allowed stops at GAMMA_CEILING.
    static constexpr uint64_t GAMMA_CEILING = uint64_t{1} << 40;
    // Starting from 1, each round appends one value bit and then reads a bit that says whether to
    // go on, so the least result is 2. The bits 1, 1, 0, 0 give 3, then 6. The ceiling also leaves
    // room for the shift by 8 that a match offset needs.
    uint64_t gamma() {
        uint64_t v = 1;
        do {
            v = 2 * v + bit();
            if (v >= GAMMA_CEILING) return GAMMA_CEILING;
        } while (bit() != 0 && !ended);
        return v;
    }
};

// Follows the format's description: literal (0), match (10), short match (110), nibble (111).
// past_limit is the fault of output beyond `limit`.
Unpacked aplib_walk(std::span<const uint8_t> stream, size_t limit, UnpackFault past_limit) {
    constexpr const char* NAME = "aPLib";
    AplibReader in{stream};
    std::vector<uint8_t> out;
    out.reserve(std::min(limit, stream.size() * 8));
    const auto too_long = [&](size_t at) {
        return failed(past_limit, std::string(NAME) + " stream unpacks past " + std::to_string(limit) +
                                      " bytes at byte " + std::to_string(at));
    };
    const auto truncated = [&] {
        return failed(UnpackFault::TRUNCATED, std::string(NAME) + " stream ends at byte " +
                                                  std::to_string(stream.size()) + " before its end mark, with " +
                                                  std::to_string(out.size()) + " bytes unpacked");
    };
    // Copies `length` bytes from `distance` back; the fault, or NONE.
    std::string copy_error;
    const auto copy = [&](size_t token, uint64_t distance, uint64_t length) {
        if (distance == 0) {
            copy_error = std::string(NAME) + " match at byte " + std::to_string(token) + " has distance 0";
            return UnpackFault::BAD_CODE;
        }
        if (distance > out.size()) {
            copy_error = reaches_back(NAME, "match", token, static_cast<size_t>(distance), out.size());
            return UnpackFault::BEFORE_START;
        }
        // out does not grow past limit, so this cannot wrap. copy_error stays unset here because
        // copy_failed words this fault through too_long.
        if (length > limit - out.size()) return past_limit;
        for (uint64_t k = 0; k < length; ++k) out.push_back(out[out.size() - distance]);
        return UnpackFault::NONE;
    };
    const auto copy_failed = [&](UnpackFault fault, size_t token) {
        return fault == past_limit ? too_long(token) : failed(fault, copy_error);
    };

    if (stream.empty()) return failed(UnpackFault::TRUNCATED, "aPLib stream is empty");
    if (limit == 0) return too_long(0);
    // The first output byte is stored as it stands, without a token, which is why an empty stream
    // and a limit of 0 are turned away before it.
    out.push_back(static_cast<uint8_t>(in.byte()));
    bool last_was_match = false;
    bool offset_set = false;
    uint64_t last_offset = 0;
    while (true) {
        // Position of the next unread byte, for messages. The token's own bits may still come from
        // a tag byte taken earlier.
        const size_t token = in.at;
        // Each condition in this chain reads one more prefix bit, so the order of the branches is
        // part of the decoding.
        if (in.bit() == 0) {
            const uint32_t literal = in.byte();
            if (in.ended) return truncated();
            if (out.size() == limit) return too_long(token);
            out.push_back(static_cast<uint8_t>(literal));
            last_was_match = false;
        } else if (in.bit() == 0) {
            uint64_t high = in.gamma();
            // Right after a literal or nibble, the value 2 means the last offset again. Right
            // after a match it does not, and 2 is then an ordinary high part.
            if (!last_was_match && high == 2) {
                const uint64_t length = in.gamma();
                if (in.ended) return truncated();
                if (!offset_set)
                    return failed(UnpackFault::BAD_CODE, std::string(NAME) + " repeat match at byte " +
                                                             std::to_string(token) + " comes before any match");
                if (const UnpackFault fault = copy(token, last_offset, length); fault != UnpackFault::NONE)
                    return copy_failed(fault, token);
            } else {
                // Takes off the values that cannot be a high part in this state. With a low byte
                // of 0x10, high 3 after a literal and high 2 after a match both give offset 16.
                // high is at least the number subtracted, so it cannot wrap.
                high -= last_was_match ? 2 : 3;
                const uint64_t offset = (high << 8) + in.byte();
                uint64_t length = in.gamma();
                if (in.ended) return truncated();
                // The length is stored less an amount that depends on the offset. A stored 2 means
                // 4 at offset 100, 2 at offset 500, 3 at offset 2000 and 4 at offset 40000, where
                // both increments apply.
                if (offset >= 32000) ++length;
                if (offset >= 1280) ++length;
                if (offset < 128) length += 2;
                if (const UnpackFault fault = copy(token, offset, length); fault != UnpackFault::NONE)
                    return copy_failed(fault, token);
                // Set only after the copy worked, and kept across literals, nibbles and repeats
                // for a later repeat match.
                last_offset = offset;
                offset_set = true;
            }
            last_was_match = true;
        } else if (in.bit() == 0) {
            // Seven bits of offset and one of length: 0x0B copies 3 bytes from 5 back.
            const uint32_t b = in.byte();
            if (in.ended) return truncated();
            // The low bit is not looked at, so 0x00 and 0x01 both end the stream. This is the one
            // way out of the loop without a fault.
            if (b >> 1 == 0) break;  // the end mark
            if (const UnpackFault fault = copy(token, b >> 1, 2 + (b & 1)); fault != UnpackFault::NONE)
                return copy_failed(fault, token);
            last_offset = b >> 1;
            offset_set = true;
            last_was_match = true;
        } else {
            uint32_t n = 0;
            // Four bits, highest first, give a distance of 1 to 15 for a single byte. The value 0
            // stands for a zero byte instead, and so needs no earlier output.
            for (int k = 0; k < 4; ++k) n = 2 * n + in.bit();
            if (in.ended) return truncated();
            if (n != 0 && n > out.size())
                return failed(UnpackFault::BEFORE_START, reaches_back(NAME, "nibble", token, n, out.size()));
            if (out.size() == limit) return too_long(token);
            out.push_back(n == 0 ? 0 : out[out.size() - n]);
            last_was_match = false;
        }
    }
    Unpacked result;
    result.bytes = std::move(out);
    // Input behind the end mark is not a fault here; a caller that cares compares consumed with
    // the size.
    result.consumed = in.at;
    return result;
}

// Does no bounds check: the caller must know that at + 4 bytes exist. The casts keep the shifts
// unsigned, as a top byte of 0x80 or more would not fit an int.
uint32_t u32_at(std::span<const uint8_t> bytes, size_t at) {
    return bytes[at] | (uint32_t{bytes[at + 1]} << 8) | (uint32_t{bytes[at + 2]} << 16) |
           (uint32_t{bytes[at + 3]} << 24);
}

}  // namespace

// The decoders read the header bytes without checking for them and rely on the size test here.
Unpacked bios_unpack(std::span<const uint8_t> stream) {
    if (stream.size() < BIOS_HEADER_SIZE)
        return failed(UnpackFault::TRUNCATED,
                      "stream of " + std::to_string(stream.size()) + " bytes is shorter than its 4-byte header");
    // LZ77 and run-length need a low nibble of 0, while any 0x2X goes to the Huffman decoder,
    // which names the wrong width in its message.
    switch (stream[0] & 0xF0) {
        case 0x10:
            if (stream[0] == 0x10) return lz77_unpack(stream);
            break;
        case 0x20:
            return huffman_unpack(stream);
        case 0x30:
            if (stream[0] == 0x30) return rle_unpack(stream);
            break;
        default:
            break;
    }
    return failed(UnpackFault::UNKNOWN_TYPE, "header byte " + hex_byte(stream[0]) +
                                                 " names no stream known here (0x10 LZ77, 0x24 or 0x28 Huffman, "
                                                 "0x30 run-length)");
}

Unpacked aplib_unpack(std::span<const uint8_t> stream, size_t limit) {
    return aplib_walk(stream, limit, UnpackFault::TOO_LONG);
}

Unpacked aplib_safe_unpack(std::span<const uint8_t> stream) {
    const auto bad = [](std::string why) { return failed(UnpackFault::BAD_HEADER, "AP32 header: " + why); };
    if (stream.size() < APLIB_HEADER_SIZE)
        return failed(UnpackFault::TRUNCATED,
                      "stream of " + std::to_string(stream.size()) + " bytes is shorter than the 24-byte AP32 header");
    if (!std::equal(stream.begin(), stream.begin() + 4, "AP32"))
        return bad("the stream does not begin with the tag AP32");
    const uint32_t header_size = u32_at(stream, 4);
    const uint32_t packed_size = u32_at(stream, 8);
    const uint32_t packed_crc = u32_at(stream, 12);
    const uint32_t original_size = u32_at(stream, 16);
    const uint32_t original_crc = u32_at(stream, 20);
    if (header_size != APLIB_HEADER_SIZE) return bad("header size " + std::to_string(header_size) + ", not 24");
    // Only a packed size too large is a fault. Extra bytes behind the packed data are left out of
    // the span and of the checksum.
    if (packed_size > stream.size() - APLIB_HEADER_SIZE)
        return bad("packed size " + std::to_string(packed_size) + ", but " +
                   std::to_string(stream.size() - APLIB_HEADER_SIZE) + " bytes follow the header");
    const std::span<const uint8_t> packed = stream.subspan(APLIB_HEADER_SIZE, packed_size);
    // Checked before unpacking, so that damaged packed data is reported as a checksum fault and
    // not as whatever the decoder trips over.
    if (const uint32_t crc = crc32(packed); crc != packed_crc)
        return failed(UnpackFault::CHECKSUM, "AP32 header: the packed data's CRC-32 is " + hex_word(crc) +
                                                 ", the header gives " + hex_word(packed_crc));
    // The header's size is the limit, so too much output stops inside the walk and the size test
    // further down can only meet too little.
    Unpacked result = aplib_walk(packed, original_size, UnpackFault::PAST_LENGTH);
    if (result.fault == UnpackFault::PAST_LENGTH) result.error += ", the size the AP32 header gives";
    if (!result.error.empty()) return result;
    if (result.bytes.size() != original_size)
        return bad("the stream unpacks to " + std::to_string(result.bytes.size()) + " bytes, the header gives " +
                   std::to_string(original_size));
    if (const uint32_t crc = crc32(result.bytes); crc != original_crc)
        return failed(UnpackFault::CHECKSUM, "AP32 header: the unpacked data's CRC-32 is " + hex_word(crc) +
                                                 ", the header gives " + hex_word(original_crc));
    // The walk counted from the start of the packed data; callers count from the start of the
    // header.
    result.consumed += APLIB_HEADER_SIZE;
    return result;
}

// Blocks may be packed or raw, and raw ones come back unchanged with plain set. The two formats
// with a header are judged by it first, and later faults are returned. Bare aPLib has nothing to
// judge by, so it is tried and any fault means raw.
Unpacked unpack_written_block(std::span<const uint8_t> block, PackedFormat format) {
    const auto plain = [&] {
        Unpacked result;
        result.bytes.assign(block.begin(), block.end());
        result.consumed = block.size();
        result.plain = true;
        return result;
    };
    switch (format) {
        case PackedFormat::BIOS: {
            if (block.size() < BIOS_HEADER_SIZE) return plain();
            const uint8_t type = block[0];
            // A header that gives fewer bytes than the block takes up is read as raw data: a
            // 100-byte block that begins 10 32 00 00 would unpack to 50. Equal sizes still count
            // as packed.
            if ((type != 0x10 && type != 0x24 && type != 0x28 && type != 0x30) || header_length(block) < block.size())
                return plain();
            return bios_unpack(block);
        }
        case PackedFormat::APLIB_SAFE: {
            if (block.size() < APLIB_HEADER_SIZE || !std::equal(block.begin(), block.begin() + 4, "AP32") ||
                u32_at(block, 16) < block.size())
                return plain();
            return aplib_safe_unpack(block);
        }
        case PackedFormat::APLIB:
            break;
    }
    Unpacked result = aplib_unpack(block);
    // One zero byte may follow the end mark. Any other remainder means that the data just happened
    // to decode, as raw bytes can.
    const bool whole = result.consumed == block.size() || (result.consumed + 1 == block.size() && block.back() == 0);
    // Output no longer than the block also counts as raw, so equal sizes go the other way here
    // than for the formats with a header.
    if (!result.error.empty() || !whole || result.bytes.size() <= block.size()) return plain();
    return result;
}

}  // namespace tessoir
