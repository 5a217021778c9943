// The library's unpackers: every packer's streams come back to their blocks, and damaged
// streams give the fault that describes them, never a read or write outside the data.
#include "output/unpack.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "common/message_log.h"
#include "output/aplib.h"
#include "output/array_writer.h"
#include "output/huffman.h"
#include "output/lz77.h"
#include "output/lz77_optimal.h"
#include "output/rle.h"
#include "support.h"

using namespace tessoir;

namespace {

using Bytes = std::vector<uint8_t>;

struct Packer {
    const char* name;
    std::function<Bytes(const Bytes&)> pack;
    bool aplib = false;  // unpacked with aplib_unpack, else bios_unpack
    bool safe = false;   // behind the AP32 header
};

Bytes with_buffer(const Bytes& src, size_t (*pack)(std::span<const uint8_t>, std::span<uint8_t>), size_t extra) {
    Bytes dst(src.size() + src.size() / 8 + 64 + extra);
    dst.resize(pack(src, dst));
    return dst;
}

const Packer PACKERS[] = {
    {"lz77 fixed",
     [](const Bytes& src) {
         Lz77Encoder encoder;
         Bytes dst(lz77_max_size(src.size()));
         dst.resize(lz77_compress(encoder, src, dst));
         return dst;
     }},
    {"lz77 optimal", [](const Bytes& src) { return lz77_compress_optimal(src, false); }},
    {"lz77 vram", [](const Bytes& src) { return lz77_compress_optimal(src, true); }},
    {"rle", [](const Bytes& src) { return rle_compress(src); }},
    {"huffman 4", [](const Bytes& src) { return huffman_compress(src, HuffmanSymbols::FOUR_BITS); }},
    {"huffman 8", [](const Bytes& src) { return huffman_compress(src, HuffmanSymbols::EIGHT_BITS); }},
    {"aplib", [](const Bytes& src) { return with_buffer(src, aplib_pack, 0); }, true},
    {"aplib safe", [](const Bytes& src) { return with_buffer(src, aplib_safe_pack, APLIB_HEADER_SIZE); }, true, true},
};

Bytes map_like() { return fixture("tiled256_16.map"); }

Unpacked unpack_with(const Packer& packer, std::span<const uint8_t> stream) {
    if (!packer.aplib) return bios_unpack(stream);
    return packer.safe ? aplib_safe_unpack(stream) : aplib_unpack(stream);
}

// Blocks of the kinds the converter packs, and the shapes that show faults.
std::vector<std::pair<std::string, Bytes>> blocks() {
    Bytes runs;
    for (int i = 0; i < 300; ++i) runs.insert(runs.end(), size_t(1 + i % 37), uint8_t(i % 7));
    runs.resize(runs.size() / 4 * 4);  // Huffman streams are made for whole 32-bit units only
    Bytes far = random_bytes(36000, 5);
    for (size_t start : {10u, 4000u, 35000u}) far.insert(far.end(), far.begin() + start, far.begin() + start + 200);
    return {
        {"four bytes", {1, 2, 3, 4}},
        {"zeros", Bytes(4096, 0)},
        {"random", random_bytes(5000, 1)},
        {"runs", runs},
        {"far repeats", far},
        {"4-bit tiles", fixture("granite128_16.til4")},
        {"unique tiles", fixture("logo256_16.utl4")},
        {"map", fixture("wizard240_16.map")},
        {"repetitive map", fixture("tiled256_16.map")},
        {"palette", fixture("logo512_256.pal")},
    };
}

TEST(Unpack, EveryPackersStreamsComeBack) {
    for (const auto& [what, src] : blocks()) {
        for (const Packer& packer : PACKERS) {
            SCOPED_TRACE(what + ", " + packer.name);
            const Bytes stream = packer.pack(src);
            ASSERT_FALSE(stream.empty());
            const Unpacked unpacked = unpack_with(packer, stream);
            ASSERT_EQ(unpacked.error, "");
            EXPECT_EQ(unpacked.fault, UnpackFault::NONE);
            EXPECT_TRUE(unpacked.bytes == src);
            EXPECT_EQ(unpacked.consumed, stream.size());
        }
    }
}

// What follows a stream (the zero byte of a 16-bit array of odd packed length, padding) is
// not read; an empty block unpacks from the bare header.
TEST(Unpack, BytesAfterTheStreamAndEmptyBlocks) {
    const Bytes src = fixture("granite128_16.pal");
    for (const Packer& packer : PACKERS) {
        SCOPED_TRACE(packer.name);
        Bytes stream = packer.pack(src);
        const size_t length = stream.size();
        stream.insert(stream.end(), {0, 0xFF, 0x10});
        const Unpacked unpacked = unpack_with(packer, stream);
        ASSERT_EQ(unpacked.error, "");
        EXPECT_TRUE(unpacked.bytes == src);
        EXPECT_EQ(unpacked.consumed, length);
    }
    for (const Bytes& header : {Bytes{0x10, 0, 0, 0}, Bytes{0x30, 0, 0, 0}}) {
        const Unpacked empty = bios_unpack(header);
        EXPECT_EQ(empty.error, "");
        EXPECT_TRUE(empty.bytes.empty());
    }
}

// Every stream cut short says so; none unpacks to anything.
TEST(Unpack, EveryCutStreamIsAnError) {
    const Bytes src = fixture("wizard240_16.map");
    for (const Packer& packer : PACKERS) {
        SCOPED_TRACE(packer.name);
        const Bytes stream = packer.pack(src);
        for (size_t cut = 0; cut < stream.size(); ++cut) {
            const Unpacked unpacked = unpack_with(packer, std::span(stream).first(cut));
            ASSERT_NE(unpacked.error, "") << "cut at " << cut;
            EXPECT_TRUE(unpacked.bytes.empty());
            // A safe header that still stands names more packed bytes than follow.
            const UnpackFault expected =
                packer.safe && cut >= APLIB_HEADER_SIZE ? UnpackFault::BAD_HEADER : UnpackFault::TRUNCATED;
            ASSERT_EQ(unpacked.fault, expected) << "cut at " << cut << ": " << unpacked.error;
        }
    }
}

// The bits of aPLib tokens, tag bytes interleaved as the format places them.
struct AplibTokens {
    Bytes out;
    size_t tag = 0;
    int free_bits = 0;

    explicit AplibTokens(uint8_t first) : out{first} {}
    AplibTokens& bit(unsigned b) {
        if (free_bits == 0) {
            tag = out.size();
            out.push_back(0);
            free_bits = 8;
        }
        out[tag] = static_cast<uint8_t>(out[tag] | b << --free_bits);
        return *this;
    }
    AplibTokens& bits(std::initializer_list<unsigned> list) {
        for (unsigned b : list) bit(b);
        return *this;
    }
    AplibTokens& byte(uint8_t b) {
        out.push_back(b);
        return *this;
    }
    AplibTokens& gamma(uint32_t v) {
        int top = 31;
        while ((v >> top & 1) == 0) --top;
        for (int k = top - 1; k >= 0; --k) bit(v >> k & 1).bit(k > 0 ? 1 : 0);
        return *this;
    }
    AplibTokens& literal(uint8_t b) { return bit(0).byte(b); }
    AplibTokens& end() { return bits({1, 1, 0}).byte(0); }
};

struct Damaged {
    const char* what;
    Bytes stream;
    UnpackFault fault;
};

TEST(Unpack, DamagedBiosStreams) {
    const Damaged cases[] = {
        {"shorter than a header", {0x10, 4, 0}, UnpackFault::TRUNCATED},
        {"unknown type", {0x40, 4, 0, 0, 1, 2, 3, 4}, UnpackFault::UNKNOWN_TYPE},
        {"LZ77 type of another console", {0x11, 4, 0, 0, 0, 1, 2, 3, 4}, UnpackFault::UNKNOWN_TYPE},
        // A literal, then a copy from 2 back.
        {"LZ77 copy before the start", {0x10, 5, 0, 0, 0x40, 'a', 0x00, 0x01}, UnpackFault::BEFORE_START},
        // A literal, then 5 bytes from 1 back where 3 are left.
        {"LZ77 copy past the length", {0x10, 4, 0, 0, 0x40, 'a', 0x20, 0x00}, UnpackFault::PAST_LENGTH},
        {"LZ77 copy cut in half", {0x10, 8, 0, 0, 0x40, 'a', 0x20}, UnpackFault::TRUNCATED},
        {"run-length run past the length", {0x30, 3, 0, 0, 0x81, 7}, UnpackFault::PAST_LENGTH},
        {"run-length literals past the length", {0x30, 2, 0, 0, 0x02, 1, 2, 3}, UnpackFault::PAST_LENGTH},
        {"run-length literals cut", {0x30, 3, 0, 0, 0x02, 1, 2}, UnpackFault::TRUNCATED},
        {"Huffman of 2-bit symbols", {0x22, 4, 0, 0, 1, 0xC0, 0, 1, 0, 0, 0, 0}, UnpackFault::UNKNOWN_TYPE},
        // Root with leaves 0 and 1 at bytes 6 and 7; bit data from byte 8.
        {"Huffman tree past the stream", {0x28, 4, 0, 0, 9, 0xC0, 0, 1}, UnpackFault::TRUNCATED},
        {"Huffman bit data off a word", {0x28, 4, 0, 0, 2, 0xC0, 0, 1, 0, 0, 0, 0, 0, 0}, UnpackFault::BAD_CODE},
        {"Huffman node outside the tree", {0x28, 4, 0, 0, 1, 0xC1, 0, 1, 0, 0, 0, 0}, UnpackFault::BAD_CODE},
        {"Huffman leaf wider than 4 bits", {0x24, 4, 0, 0, 1, 0xC0, 0x13, 1, 0, 0, 0, 0}, UnpackFault::BAD_CODE},
        {"Huffman bits run out", {0x28, 40, 0, 0, 1, 0xC0, 0, 1, 0, 0, 0, 0}, UnpackFault::TRUNCATED},
    };
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.what);
        const Unpacked unpacked = bios_unpack(c.stream);
        EXPECT_EQ(unpacked.fault, c.fault) << unpacked.error;
        EXPECT_NE(unpacked.error, "");
        EXPECT_TRUE(unpacked.bytes.empty());
    }
    // The same tree gives 0 for bit 0 and 1 for bit 1, from bit 31 of each unit down.
    const Unpacked good = bios_unpack(Bytes{0x28, 4, 0, 0, 1, 0xC0, 0, 1, 0x00, 0x00, 0x00, 0x50});
    ASSERT_EQ(good.error, "");
    EXPECT_EQ(good.bytes, (Bytes{0, 1, 0, 1}));
    // 4-bit symbols fill each byte low nibble first.
    const Unpacked nibbles = bios_unpack(Bytes{0x24, 2, 0, 0, 1, 0xC0, 3, 5, 0x00, 0x00, 0x00, 0x40});
    ASSERT_EQ(nibbles.error, "");
    EXPECT_EQ(nibbles.bytes, (Bytes{0x53, 0x33}));
}

TEST(Unpack, DamagedAplibStreams) {
    const Damaged cases[] = {
        {"empty", {}, UnpackFault::TRUNCATED},
        {"no end mark", AplibTokens('a').literal('b').out, UnpackFault::TRUNCATED},
        {"repeat match before any match", AplibTokens('a').bits({1, 0}).gamma(2).gamma(2).end().out,
         UnpackFault::BAD_CODE},
        {"match before the start", AplibTokens('a').bits({1, 0}).gamma(3).byte(5).gamma(2).end().out,
         UnpackFault::BEFORE_START},
        {"match at distance 0", AplibTokens('a').bits({1, 0}).gamma(3).byte(0).gamma(2).end().out,
         UnpackFault::BAD_CODE},
        {"short match before the start", AplibTokens('a').bits({1, 1, 0}).byte(4 << 1).end().out,
         UnpackFault::BEFORE_START},
        {"nibble before the start", AplibTokens('a').bits({1, 1, 1, 0, 0, 1, 0}).end().out, UnpackFault::BEFORE_START},
        {"gamma code cut off", AplibTokens('a').bits({1, 0, 1, 1, 1, 1, 1, 1, 1, 1}).out, UnpackFault::TRUNCATED},
    };
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.what);
        const Unpacked unpacked = aplib_unpack(c.stream);
        EXPECT_EQ(unpacked.fault, c.fault) << unpacked.error;
        EXPECT_NE(unpacked.error, "");
    }
    // Tokens that are fine: a run from a short match, a repeat match after it, a nibble of 0.
    const Bytes tokens = AplibTokens('a')
                             .literal('b')
                             .bits({1, 1, 0})
                             .byte(2 << 1 | 1)  // 3 bytes from 2 back
                             .literal('c')
                             .bits({1, 0})
                             .gamma(2)
                             .gamma(2)  // repeat: 2 bytes from 2 back
                             .bits({1, 1, 1, 0, 0, 0, 0})
                             .end()
                             .out;
    const Unpacked good = aplib_unpack(tokens);
    ASSERT_EQ(good.error, "");
    EXPECT_EQ(good.bytes, (Bytes{'a', 'b', 'a', 'b', 'a', 'c', 'a', 'c', 0}));
    EXPECT_EQ(good.consumed, tokens.size());
    // The caller's limit: all of it may be used, not one byte more.
    EXPECT_EQ(aplib_unpack(tokens, 9).error, "");
    EXPECT_EQ(aplib_unpack(tokens, 8).fault, UnpackFault::TOO_LONG);
    EXPECT_EQ(aplib_unpack(tokens, 4).fault, UnpackFault::TOO_LONG);
    const Bytes runs_long =
        AplibTokens('a').bits({1, 1, 0}).byte(1 << 1).bits({1, 0}).gamma(2).byte(1).gamma(1u << 30).end().out;
    EXPECT_EQ(aplib_unpack(runs_long).fault, UnpackFault::TOO_LONG);
}

void put_u32(Bytes& bytes, size_t at, uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<uint8_t>(value >> (8 * k));
}

TEST(Unpack, DamagedAplibSafeHeaders) {
    const Bytes src = fixture("granite128_16.pal");
    const Bytes good = with_buffer(src, aplib_safe_pack, APLIB_HEADER_SIZE);
    const uint32_t packed = static_cast<uint32_t>(good.size() - APLIB_HEADER_SIZE);
    const std::pair<const char*, std::function<void(Bytes&)>> edits[] = {
        {"tag", [](Bytes& s) { s[3] = '3'; }},
        {"header size", [](Bytes& s) { put_u32(s, 4, 16); }},
        {"packed size past the stream", [&](Bytes& s) { put_u32(s, 8, packed + 1); }},
        {"packed size short of the end mark", [&](Bytes& s) { put_u32(s, 8, packed - 1); }},
        {"packed CRC-32", [](Bytes& s) { s[12] ^= 1; }},
        {"packed byte", [](Bytes& s) { s[30] ^= 0x40; }},
        {"original size larger", [&](Bytes& s) { put_u32(s, 16, uint32_t(src.size() + 1)); }},
        {"original size smaller", [&](Bytes& s) { put_u32(s, 16, uint32_t(src.size() - 1)); }},
        {"original CRC-32", [](Bytes& s) { s[23] ^= 0x80; }},
    };
    const UnpackFault faults[] = {UnpackFault::BAD_HEADER, UnpackFault::BAD_HEADER,  UnpackFault::BAD_HEADER,
                                  UnpackFault::CHECKSUM,   UnpackFault::CHECKSUM,    UnpackFault::CHECKSUM,
                                  UnpackFault::BAD_HEADER, UnpackFault::PAST_LENGTH, UnpackFault::CHECKSUM};
    for (size_t k = 0; k < std::size(edits); ++k) {
        SCOPED_TRACE(edits[k].first);
        Bytes stream = good;
        edits[k].second(stream);
        const Unpacked unpacked = aplib_safe_unpack(stream);
        EXPECT_EQ(unpacked.fault, faults[k]) << unpacked.error;
        EXPECT_TRUE(unpacked.bytes.empty());
    }
}

// Mutated streams: each either unpacks or is an error (out-of-bounds access shows under the
// sanitizers); what unpacks agrees with the tests' own unpackers wherever they unpack it too.
TEST(Unpack, MutatedStreamsAgreeWithTheIndependentUnpackers) {
    std::mt19937 engine(77);
    const Bytes src = fixture("tiled256_16.map");
    for (const Packer& packer : PACKERS) {
        if (packer.safe) continue;  // its CRC-32 stops every mutation
        SCOPED_TRACE(packer.name);
        const Bytes stream = packer.pack(src);
        int unpacked_count = 0;
        for (int round = 0; round < 3000; ++round) {
            Bytes damaged = stream;
            for (int k = 0, n = 1 + round % 3; k < n; ++k)
                damaged[engine() % damaged.size()] ^= static_cast<uint8_t>(1u << (engine() % 8));
            if (round % 5 == 0) damaged.resize(engine() % damaged.size());
            const Unpacked mine = unpack_with(packer, damaged);
            if (!mine.error.empty()) {
                EXPECT_TRUE(mine.bytes.empty());
                continue;
            }
            ++unpacked_count;
            size_t consumed = 0;
            const auto theirs = packer.aplib ? aplib_depack(damaged, &consumed) : bios_decode(damaged, &consumed);
            if (theirs) {
                EXPECT_TRUE(*theirs == mine.bytes) << "round " << round;
                EXPECT_EQ(consumed, mine.consumed) << "round " << round;
            }
        }
        EXPECT_GT(unpacked_count, 0);
    }
}

// Blocks as the array writers leave them: packed when that made them smaller, else plain;
// either way the block comes back as given (with the zeros some codecs pack behind it).
TEST(Unpack, WrittenBlocksPackedOrKeptPlain) {
    const std::pair<Compressor, PackedFormat> codecs[] = {
        {Compressor::LZ77, PackedFormat::BIOS},      {Compressor::LZ77_OPTIMAL, PackedFormat::BIOS},
        {Compressor::LZ77_VRAM, PackedFormat::BIOS}, {Compressor::RLE, PackedFormat::BIOS},
        {Compressor::HUFFMAN, PackedFormat::BIOS},   {Compressor::SMALLEST, PackedFormat::BIOS},
        {Compressor::APLIB, PackedFormat::APLIB},    {Compressor::APLIB_SAFE, PackedFormat::APLIB_SAFE},
    };
    const Bytes map = fixture("wizard240_16.map");
    const std::pair<std::string, Bytes> cases[] = {
        {"map", map},
        {"odd map", Bytes(map.begin(), map.begin() + 601)},
        {"palette", fixture("granite128_16.pal")},
        {"random", random_bytes(200, 3)},
        {"one byte", {0x10}},
    };
    for (const auto& [compressor, format] : codecs) {
        for (const auto& [what, src] : cases) {
            for (const bool wide : {false, true}) {
                if (wide && src.size() % 2 != 0) continue;
                SCOPED_TRACE(what + (wide ? " as 16-bit values, codec " : ", codec ") +
                             std::to_string(int(compressor)));
                MessageLog log;
                ArrayWriter writer{{Syntax::RAW, compressor}, {}, log.sink()};
                std::string out;
                if (wide) {
                    std::vector<uint16_t> values(src.size() / 2);
                    for (size_t i = 0; i < values.size(); ++i) values[i] = uint16_t(src[2 * i] | src[2 * i + 1] << 8);
                    write_u16_array(writer, out, "block", "block", values, true);
                } else {
                    write_u8_array(writer, out, "block", "block", src, true);
                }
                const Bytes block(out.begin(), out.end());
                const Unpacked unpacked = unpack_written_block(block, format);
                ASSERT_EQ(unpacked.error, "");
                EXPECT_EQ(unpacked.plain, !writer.written.back().compressed);
                Bytes expected = src;
                expected.resize(packing_length(compressor, src.size()), 0);
                if (unpacked.plain) expected = src;
                EXPECT_TRUE(unpacked.bytes == expected);
            }
        }
    }
}

// Only a block that claims to be a stream it could be is unpacked; a damaged one is an error.
TEST(Unpack, WrittenBlocksThatClaimToBeStreams) {
    // A plain block beginning with 0x10 whose "length" is within the block.
    const Bytes plain = {0x10, 5, 0, 0, 9, 9};
    EXPECT_TRUE(unpack_written_block(plain, PackedFormat::BIOS).plain);
    EXPECT_TRUE(unpack_written_block(Bytes{0x11, 90, 0, 0, 9}, PackedFormat::BIOS).plain);
    const Unpacked cut = unpack_written_block(Bytes{0x10, 90, 0, 0, 0, 1, 2}, PackedFormat::BIOS);
    EXPECT_EQ(cut.fault, UnpackFault::TRUNCATED);
    Bytes safe(64);
    ASSERT_GT(safe.size(), APLIB_HEADER_SIZE);
    std::copy_n("AP32", 4, safe.begin());
    safe[16] = 200;  // unpacks to 200 bytes
    EXPECT_EQ(unpack_written_block(safe, PackedFormat::APLIB_SAFE).fault, UnpackFault::BAD_HEADER);
    // Bare aPLib: a stream whose end mark is not at the block's end is taken as plain data.
    Bytes stream = with_buffer(map_like(), aplib_pack, 0);
    stream.push_back(7);
    EXPECT_TRUE(unpack_written_block(stream, PackedFormat::APLIB).plain);
    stream.back() = 0;
    EXPECT_FALSE(unpack_written_block(stream, PackedFormat::APLIB).plain);
}

}  // namespace
