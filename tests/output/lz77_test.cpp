#include "output/lz77.h"

#include <gtest/gtest.h>

#include "support.h"

using namespace tessoir;

namespace {

using Bytes = std::vector<uint8_t>;

// Compresses as the first block of a fresh process.
Lz77Encoder encoder;

Bytes compress_fresh(const Bytes& src) {
    encoder = Lz77Encoder{};
    Bytes dst(src.size() + src.size() / 8 + 64);
    dst.resize(lz77_compress(encoder, src, dst));
    return dst;
}

Bytes compress_next(const Bytes& src) {
    Bytes dst(src.size() + src.size() / 8 + 64);
    dst.resize(lz77_compress(encoder, src, dst));
    return dst;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(Lz77, WorkedExamples) {
    struct Case {
        const char* what;
        Bytes source;
        Bytes stream;
    };
    const Case cases[] = {
        {"four equal bytes", text("aaaa"), {0x10, 0x04, 0x00, 0x00, 0x7F, 0x61, 0x00, 0x00}},
        {"eighteen equal bytes", Bytes(18, 0x61), {0x10, 0x12, 0x00, 0x00, 0x7F, 0x61, 0xE0, 0x00}},
        {"run longer than a match", Bytes(37, 0x61), {0x10, 0x25, 0x00, 0x00, 0x7F, 0x61, 0xF0, 0x00, 0xF0, 0x00}},
        {"eight literals fill one block",
         {0, 1, 2, 3, 4, 5, 6, 7},
         {0x10, 0x08, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}},
        {"a ninth literal opens a block",
         {0, 1, 2, 3, 4, 5, 6, 7, 8},
         {0x10, 0x09, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x7F, 0x08}},
        // Behind the data lies the zero of a fresh ring: the first candidate met wins.
        {"tie at the end",
         text("abcXabcYabc"),
         {0x10, 0x0B, 0x00, 0x00, 0x0B, 0x61, 0x62, 0x63, 0x58, 0x00, 0x03, 0x59, 0x00, 0x07}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(compress_fresh(c.source), c.stream);
    }
}

TEST(Lz77, EmptySourceWritesNothing) {
    Bytes dst(64, 0xEE);
    EXPECT_EQ(lz77_compress(encoder, {}, dst), 4u);
    EXPECT_EQ(dst, Bytes(64, 0xEE));
}

TEST(Lz77, RefusesTooSmallDestination) {
    Bytes src = random_bytes(100, 5);
    Bytes dst(lz77_max_size(src.size()) - 1, 0xEE);
    EXPECT_EQ(lz77_compress(encoder, src, dst), 0u);
    EXPECT_EQ(dst, Bytes(dst.size(), 0xEE));
}

// The ring keeps what earlier blocks left behind the refilled part; such bytes decide between
// candidates that cover all remaining bytes.
TEST(Lz77, RingContentsCarryOverBetweenBlocks) {
    // Left behind the data: byte 11 of an 18-byte block, 'Y', makes the nearer copy longer.
    const Bytes tie = text("abcXabcYabc");
    compress_fresh(Bytes(18, 'Y'));
    EXPECT_EQ(compress_next(tie),
              (Bytes{0x10, 0x0B, 0x00, 0x00, 0x0B, 0x61, 0x62, 0x63, 0x58, 0x00, 0x03, 0x59, 0x00, 0x03}));

    // The mirrored tail of the ring (after position 4095) is not refilled: byte 18 of a
    // 19-byte block stays there and turns the last match of an 18-byte block.
    const Bytes block = text("abcPabcQRSTUVWXabc");
    const Bytes head = {0x10, 0x12, 0x00, 0x00, 0x08, 0x61, 0x62, 0x63, 0x50, 0x00, 0x03,
                        0x51, 0x52, 0x53, 0x07, 0x54, 0x55, 0x56, 0x57, 0x58, 0x00};
    Bytes fresh = head, after = head;
    fresh.push_back(0x0E);
    after.push_back(0x0A);
    EXPECT_EQ(compress_fresh(block), fresh);
    compress_fresh(Bytes(19, 'Q'));
    EXPECT_EQ(compress_next(block), after);
    EXPECT_EQ(lz77_decode(after), block);
}

TEST(Lz77, MatchesReachBack4078Bytes) {
    for (size_t distance : {4078u, 4079u}) {
        SCOPED_TRACE(distance);
        Bytes src = random_bytes(distance, 11);
        src.insert(src.end(), src.begin(), src.begin() + 18);
        Bytes stream = compress_fresh(src);
        ASSERT_EQ(lz77_decode(stream), src);
        std::vector<Lz77Unit> units = lz77_units(stream);
        const Lz77Unit& last = units.back();
        if (distance == 4078) {
            EXPECT_TRUE(last.match);
            EXPECT_EQ(last.length, 18);
            EXPECT_EQ(last.distance, 4078);
        } else {
            for (const Lz77Unit& unit : units) EXPECT_LT(unit.length, 18);
        }
    }
}

// The header has 24 bits for the length; a longer block is refused rather than cut.
TEST(Lz77, RefusesBlocksLongerThanTheHeaderCanSay) {
    Bytes src(LZ77_MAX_SOURCE + 1, 0);
    Bytes dst(lz77_max_size(src.size()), 0xEE);
    EXPECT_EQ(lz77_compress(encoder, src, dst), 0u);
    EXPECT_EQ(dst[0], 0xEE);
}

TEST(Lz77, RoundTrips) {
    Bytes runs;
    for (int i = 0; i < 300; ++i) runs.insert(runs.end(), size_t(i % 37), uint8_t(i * 7));
    Bytes text_like;
    for (int i = 0; i < 5000; ++i) text_like.push_back(uint8_t("the quick brown fox "[(i * i + i / 7) % 20]));
    const std::pair<const char*, Bytes> cases[] = {
        {"random", random_bytes(20000, 1)},
        {"runs", runs},
        {"text", text_like},
        {"two bytes", {1, 2}},
        {"three equal bytes", {9, 9, 9}},
        {"one byte", {0x20}},
        {"zeros over 64 KB", Bytes(70000, 0)},
        {"real tiles", fixture("logo256_16.utl4")},
        {"real map", fixture("tiled256_16.map")},
        {"real palette", fixture("logo512_256.pal")},
    };
    for (const auto& [what, src] : cases) {
        SCOPED_TRACE(what);
        Bytes stream = compress_fresh(src);
        EXPECT_LE(stream.size(), lz77_max_size(src.size()));
        EXPECT_EQ(lz77_decode(stream), src);
        // A block after another still decodes.
        EXPECT_EQ(lz77_decode(compress_next(src)), src);
    }
}

// Reference lengths of blocks from the compression benchmark, each compressed as the first
// block of a process.
TEST(Lz77, BenchmarkBlocksGiveTheReferenceLengths) {
    const std::pair<const char*, size_t> cases[] = {
        {"granite128_16.pal", 35}, {"granite128_16.til4", 8393}, {"logo256_16.utl4", 6320}, {"logo512_256.map", 1630},
        {"logo512_256.pal", 544},  {"rose128_256.map", 580},     {"tiled256_16.map", 375},  {"tiled256_16.utl4", 507},
        {"wizard240_16.map", 702}, {"wizard240_16.utl4", 6399},
    };
    for (auto [name, length] : cases) {
        SCOPED_TRACE(name);
        Bytes src = fixture(name);
        Bytes stream = compress_fresh(src);
        EXPECT_EQ(stream.size(), length);
        EXPECT_EQ(lz77_decode(stream), src);
    }
}

// A dithered gradient: few byte values, short repeats and many equal-length candidates, so
// the tie rule and the shape of the search trees decide most match positions.
Bytes dithered_gradient(int width, int height) {
    Bytes picture;
    uint32_t seed = 7;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = int(seed >> 16) % 3;
            picture.push_back(uint8_t(((x * x / 64 + y * 3) / 37 + noise) % 12));
        }
    return picture;
}

// The whole streams, not only their lengths: which of equally long matches is coded depends
// on the shape of the search trees, which must stay as it was. Checksums of the streams of
// one encoder carried through every block, as a run does.
TEST(Lz77, KeepsItsExactStreams) {
    struct Case {
        const char* name;
        size_t length;
        uint32_t crc;
    };
    const Case cases[] = {
        {"granite128_16.pal", 35, 0x7CCAFFD8},
        {"granite128_16.til4", 8393, 0xC520E4F6},
        {"logo256_16.utl4", 6320, 0x22AA2A2D},
        {"dithered", 41553, 0x793E46B6},
        {"logo512_256.map", 1630, 0x5594591A},
        {"wizard240_16.utl4", 6399, 0xFDB4E0F4},
        {"tiled256_16.map", 375, 0x0EE91F37},
    };
    Lz77Encoder chained;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes src = c.name == std::string("dithered") ? dithered_gradient(256, 384) : fixture(c.name);
        Bytes stream(lz77_max_size(src.size()));
        stream.resize(lz77_compress(chained, src, stream));
        EXPECT_EQ(stream.size(), c.length);
        EXPECT_EQ(reference_crc32(stream), c.crc);
        EXPECT_EQ(lz77_decode(stream), src);
    }
}

}  // namespace
