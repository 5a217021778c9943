#include "output/aplib.h"

#include <gtest/gtest.h>

#include "support.h"

using namespace tessoir;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes pack(const Bytes& src) {
    Bytes dst(src.size() + src.size() / 8 + 64);
    dst.resize(aplib_pack(src, dst));
    return dst;
}

TEST(Aplib, RefusesSourcesOfLessThanTwoBytes) {
    Bytes dst(64, 0xEE);
    EXPECT_EQ(aplib_pack({}, dst), 0u);
    EXPECT_EQ(aplib_pack(Bytes{7}, dst), 0u);
    EXPECT_EQ(aplib_safe_pack({}, dst), 0u);
    EXPECT_EQ(aplib_safe_pack(Bytes{7}, dst), 0u);
    EXPECT_EQ(aplib_work_size(1000), 0xA0000u);
}

TEST(Aplib, RoundTrips) {
    Bytes runs;
    for (int i = 0; i < 400; ++i) runs.insert(runs.end(), size_t(1 + i % 41), uint8_t(i % 5));
    // Long repeats far back: 40000 random bytes, then pieces of them again.
    Bytes far = random_bytes(40000, 21);
    for (size_t start : {100u, 5000u, 39000u, 20u})
        far.insert(far.end(), far.begin() + start, far.begin() + start + 300);
    Bytes big = random_bytes(70000, 22);
    for (size_t i = 0; i < 5000; ++i) big.push_back(big[i * 7 + 3]);
    big.insert(big.end(), big.begin() + 10, big.begin() + 2000);
    // Short repeats at every kind of distance.
    Bytes distances = random_bytes(3000, 23);
    for (size_t d : {1u, 2u, 15u, 16u, 127u, 128u, 255u, 256u, 1279u, 1280u, 2999u}) {
        for (size_t length : {2u, 3u, 4u, 5u})
            distances.insert(distances.end(), distances.end() - d, distances.end() - d + std::min(length, d));
        distances.push_back(uint8_t(d));
    }
    const std::pair<const char*, Bytes> cases[] = {
        {"two bytes", {1, 2}},
        {"two equal bytes", {0, 0}},
        {"three bytes", {5, 5, 5}},
        {"random", random_bytes(10000, 1)},
        {"zeros", Bytes(5000, 0)},
        {"one value", Bytes(30000, 0xA5)},
        {"runs", runs},
        {"far repeats", far},
        {"over 64 KB", big},
        {"distances", distances},
        {"real tiles", fixture("logo256_16.utl4")},
        {"real 4-bit tiles", fixture("granite128_16.til4")},
        {"real map", fixture("wizard240_16.map")},
        {"repetitive map", fixture("tiled256_16.map")},
        {"real palette", fixture("logo512_256.pal")},
        {"small palette", fixture("granite128_16.pal")},
    };
    for (const auto& [what, src] : cases) {
        SCOPED_TRACE(what);
        Bytes packed = pack(src);
        ASSERT_GT(packed.size(), 0u);
        size_t consumed = 0;
        EXPECT_EQ(aplib_depack(packed, &consumed), src);
        EXPECT_EQ(consumed, packed.size());
    }
}

// The packer must use what the format offers: far matches, repeats, nibbles.
TEST(Aplib, UsesTheFormatWell) {
    EXPECT_LT(pack(Bytes(30000, 0xA5)).size(), 20u);
    // The second half is one match (literals would take 9 bits a byte).
    Bytes twice = random_bytes(33000, 2);
    twice.insert(twice.end(), twice.begin(), twice.end());
    EXPECT_LT(pack(twice).size(), 33000u * 9 / 8 + 64);
    // Small values near each other: nibbles beat literals.
    Bytes nibbles = random_bytes(4000, 3);
    for (uint8_t& b : nibbles) b %= 12;
    EXPECT_LT(pack(nibbles).size(), 4000u * 7 / 8 + 40);
}

// Blocks from the compression benchmark pack about as small as with the best-known packer
// (its sizes in the comments): the parse keeps every state that can still pay off and finds
// repeat offsets chosen for what follows, which maps and tiles need most.
TEST(Aplib, BenchmarkBlocksPackSmall) {
    const std::pair<const char*, size_t> cases[] = {
        {"granite128_16.til4", 7238},  // 7238
        {"logo256_16.utl4", 5141},     // 5138
        {"logo512_256.map", 1226},     // 1225
        {"tiled256_16.utl4", 400},     // 400
        {"wizard240_16.map", 583},     // 580 (an earlier parse with a few states kept: 586)
    };
    for (const auto& [name, limit] : cases) {
        SCOPED_TRACE(name);
        const Bytes src = fixture(name);
        const Bytes packed = pack(src);
        EXPECT_LE(packed.size(), limit);
        EXPECT_EQ(aplib_depack(packed), src);
    }
}

// Long data is parsed in stretches of 128 K positions; a match running over the border
// goes on from the state reached there.
TEST(Aplib, LongDataRoundTrips) {
    Bytes src = random_bytes(70000, 4);
    src.insert(src.end(), src.begin(), src.end());
    Bytes packed = pack(src);
    EXPECT_LT(packed.size(), 70000u * 9 / 8 + 64);
    EXPECT_EQ(aplib_depack(packed), src);
}

// A block that spends its allowance of searching goes on at low effort: still a valid
// stream, and not much larger (busy 4-bit tiles, a map, noisy 8-bit pixels).
TEST(Aplib, BlocksPastTheirSearchAllowanceStayValidAndSmall) {
    Bytes noisy = random_bytes(20000, 31);
    for (size_t i = 0; i < noisy.size(); ++i) noisy[i] = uint8_t(noisy[i] % 24 + (i / 64) % 200);
    const std::pair<const char*, Bytes> cases[] = {
        {"4-bit tiles", fixture("granite128_16.til4")},
        {"map", fixture("wizard240_16.map")},
        {"noisy pixels", noisy},
    };
    for (const auto& [what, src] : cases) {
        SCOPED_TRACE(what);
        const size_t full = pack(src).size();
        for (int64_t allowance : {int64_t(0), int64_t(20000)}) {
            SCOPED_TRACE(allowance);
            Bytes dst(src.size() + src.size() / 8 + 64);
            dst.resize(aplib_pack(src, dst, AplibOptions{allowance}));
            ASSERT_GT(dst.size(), 0u);
            EXPECT_EQ(aplib_depack(dst), src);
            EXPECT_LE(dst.size(), full + full / 50);
        }
    }
}

// The search allowance is counted in offsets worked on, never in time: the streams of the
// busiest benchmark blocks, within their allowance and past a small one or none, are pinned, so a slower
// build (the sanitizer build runs this too) or a loaded machine that packed otherwise fails here.
TEST(Aplib, StreamsAreTheSameInEveryBuild) {
    const struct {
        const char* name;
        int64_t allowance;
        uint32_t crc;
    } cases[] = {
        {"granite128_16.til4", AplibOptions{}.work_allowance, 1698550666u},
        {"granite128_16.til4", 0, 67069516u},
        {"wizard240_16.map", AplibOptions{}.work_allowance, 3267344479u},
        {"wizard240_16.map", 2000, 3407516386u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", allowance " + std::to_string(c.allowance));
        const Bytes src = fixture(c.name);
        Bytes dst(src.size() + src.size() / 8 + 64);
        dst.resize(aplib_pack(src, dst, AplibOptions{c.allowance}));
        EXPECT_EQ(reference_crc32(dst), c.crc);
    }
}

TEST(Aplib, NeverWritesPastTheDestination) {
    const Bytes src = random_bytes(1000, 9);
    const size_t needed = pack(src).size();
    for (size_t room : {needed - 1, needed / 2, size_t(1), size_t(0)}) {
        Bytes dst(room + 16, 0xEE);
        EXPECT_EQ(aplib_pack(src, std::span<uint8_t>(dst).first(room)), 0u) << room;
        EXPECT_EQ(Bytes(dst.begin() + room, dst.end()), Bytes(16, 0xEE)) << room;
    }
    Bytes exact(needed);
    EXPECT_EQ(aplib_pack(src, exact), needed);
    Bytes safe(needed + APLIB_HEADER_SIZE - 1);
    EXPECT_EQ(aplib_safe_pack(src, safe), 0u);
}

TEST(Aplib, SafePackHeader) {
    const Bytes src = fixture("tiled256_16.utl4");
    Bytes dst(src.size() + src.size() / 8 + 64 + APLIB_HEADER_SIZE);
    size_t total = aplib_safe_pack(src, dst);
    const Bytes packed = pack(src);
    ASSERT_EQ(total, packed.size() + 24);
    auto u32 = [&](size_t at) {
        return uint32_t(dst[at] | dst[at + 1] << 8 | dst[at + 2] << 16 | uint32_t(dst[at + 3]) << 24);
    };
    EXPECT_EQ(Bytes(dst.begin(), dst.begin() + 4), (Bytes{'A', 'P', '3', '2'}));
    EXPECT_EQ(u32(4), 24u);
    EXPECT_EQ(u32(8), packed.size());
    EXPECT_EQ(u32(12), reference_crc32(packed));
    EXPECT_EQ(u32(16), src.size());
    EXPECT_EQ(u32(20), reference_crc32(src));
    EXPECT_EQ(Bytes(dst.begin() + 24, dst.begin() + long(total)), packed);
}

}  // namespace
