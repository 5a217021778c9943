/*
 * Runs quantize_banks on small synthetic pictures and checks what comes back against the source
 * pixels. photo() and planted() draw their pixels from a seeded mt19937 in integer steps, so a
 * test sees the same picture on every run. The quantize overloads turn pictures into
 * QuantizeSource values, and with() sets the options the tests vary. Results that should hold
 * valid banks pass through expect_valid, which recomputes the squared error itself instead of
 * relying on the reported one; the tests then add their own claims about banks, dithering, limits
 * or refusals.
 */
#include "palette/quantize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "base/gba.h"
#include "common/crc32.h"

using namespace tessoir;

namespace {

// An RGBA picture of four bytes per pixel, row by row, opaque white until set. The indices that
// at() and word() take count pixels, not bytes, and nothing checks them against the size.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;

    // size_t{4} comes first so the whole product is computed in size_t, not in uint32_t.
    // Picture(0, 0) gives an empty buffer, which the refusal test uses.
    Picture(uint32_t w, uint32_t h) : width(w), height(h), rgba(size_t{4} * w * h, 255) {}
    void set(uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        uint8_t* p = rgba.data() + 4 * (size_t{y} * width + x);
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = a;
    }
    const uint8_t* at(size_t i) const { return rgba.data() + 4 * i; }
    uint16_t word(size_t i) const { return color_word(at(i)[0], at(i)[1], at(i)[2]); }
    QuantizeSource source() const { return {rgba, width, height}; }
};

// Waves of colour with noise, in integers so the picture is the same everywhere: many colours
// in every tile, as in a photograph.
Picture photo(uint32_t width, uint32_t height, unsigned seed) {
    Picture p(width, height);
    std::mt19937 rng(seed);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // A triangle wave of period 512: t = 300 gives rise 211, then 20 + 211 * 215 / 255 =
            // 197. The noise adds -8 to 8; the cast to int before subtracting 8 keeps a small draw
            // from wrapping round as unsigned.
            auto wave = [&](uint32_t fx, uint32_t fy, uint32_t phase) {
                const uint32_t t = (x * fx + y * fy + phase) % 512;
                const int rise = static_cast<int>(t < 256 ? t : 511 - t);
                return static_cast<uint8_t>(
                    std::clamp(20 + rise * 215 / 255 + static_cast<int>(rng() % 17) - 8, 0, 255));
            };
            // One after another: the order of arguments' evaluation is the compiler's.
            const uint8_t r = wave(9, 2, seed * 40);
            const uint8_t g = wave(4, 7, 100 + seed * 40);
            const uint8_t b = wave(2, 11, 200);
            p.set(x, y, r, g, b);
        }
    return p;
}

// Takes levels of 0 to 31; a larger one would spill into the next component. Red sits in the low
// five bits, so levels 1, 2, 3 give 1 + 64 + 3072 = 3137.
uint16_t word_of_levels(unsigned r, unsigned g, unsigned b) { return static_cast<uint16_t>(r | g << 5 | b << 10); }

// K banks of 15 distinct colours, each band of tiles drawing its pixels from one of them, and a
// quarter of the pixels one step off in one component: every tile has more than 15 colours,
// and the planted banks render the picture with a small error.
struct Planted {
    Picture picture;
    std::vector<std::vector<uint16_t>> banks;
    double planted_error = 0;  // the planted banks' error in Oklab
};

Planted planted(int k, unsigned seed) {
    std::mt19937 rng(seed);
    Planted out{Picture(64, 16 * static_cast<uint32_t>(k)), {}, 0};
    // Shared by the whole loop, so no word is planted twice, neither within a bank nor in two of
    // them.
    std::set<uint16_t> taken;
    for (int b = 0; b < k; ++b) {
        std::vector<uint16_t> bank;
        while (bank.size() < 15) {
            // Levels run from 2 to 29. The step added to some pixels later makes at most 30, so it
            // can't carry into the next component. Separate statements fix the order of the draws.
            const unsigned r = 2 + rng() % 28;
            const unsigned g = 2 + rng() % 28;
            const auto w = word_of_levels(r, g, 2 + rng() % 28);
            if (taken.insert(w).second) bank.push_back(w);
        }
        out.banks.push_back(bank);
    }
    for (uint32_t y = 0; y < out.picture.height; ++y)
        for (uint32_t x = 0; x < out.picture.width; ++x) {
            const std::vector<uint16_t>& bank = out.banks[y / 16];
            uint16_t w = bank[rng() % 15];
            if (rng() % 4 == 0) w = static_cast<uint16_t>(w + (1 << (5 * (rng() % 3))));
            // Shifting each level to the top of its byte keeps it whole: level 30 becomes 240, and
            // 240 >> 3 is 30 again.
            out.picture.set(x, y, static_cast<uint8_t>((w & 31) << 3), static_cast<uint8_t>(((w >> 5) & 31) << 3),
                            static_cast<uint8_t>(((w >> 10) & 31) << 3));
            float best = 1e9f;
            // The nearest word of the band's own bank counts, even when the pixel was made from
            // another one, so the sum is the best these banks can do with this assignment.
            for (uint16_t c : bank) best = std::min(best, oklab_distance(w, c));
            out.planted_error += best;
        }
    return out;
}

// The named colour is compared as a 15-bit word, so it also takes in 8-bit colours that only share
// that word. Alpha 127 is transparent, 128 is not.
bool source_transparent(const Picture& p, size_t i, const QuantizeOptions& o) {
    return p.at(i)[3] < 128 || (o.transparent_color && p.word(i) == *o.transparent_color);
}

// Banks within their bounds, each used; every transparent pixel transparent, every other one a
// word of its tile's bank; the errors as reported.
void expect_valid(std::span<const Picture> pictures, const Quantization& q, const QuantizeOptions& o) {
    // A failed ASSERT leaves only this function; the calling test goes on. Here it stops the loops
    // below from indexing with sizes that don't match.
    ASSERT_EQ(q.error, QuantizeError::NONE);
    ASSERT_LE(static_cast<int>(q.banks.size()), o.banks);
    for (const std::vector<uint16_t>& bank : q.banks) {
        EXPECT_FALSE(bank.empty());
        EXPECT_LE(static_cast<int>(bank.size()), o.bank_colors);
        EXPECT_EQ(std::set<uint16_t>(bank.begin(), bank.end()).size(), bank.size()) << "a word twice in a bank";
        if (o.transparent_color) {
            EXPECT_EQ(std::count(bank.begin(), bank.end(), *o.transparent_color), 0);
        }
    }
    ASSERT_EQ(q.pictures.size(), pictures.size());
    std::vector<int> used(q.banks.size(), 0);
    uint64_t squared = 0, opaque = 0;
    for (size_t n = 0; n < pictures.size(); ++n) {
        const Picture& p = pictures[n];
        const QuantizedPicture& out = q.pictures[n];
        // The totals run on over all pictures; the snapshots give one picture's share by
        // subtraction.
        const uint64_t squared_before = squared, opaque_before = opaque;
        const uint32_t across = p.width / o.tile_size;
        ASSERT_EQ(out.words.size(), size_t{p.width} * p.height);
        ASSERT_EQ(out.tile_banks.size(), size_t{across} * (p.height / o.tile_size));
        for (uint32_t y = 0; y < p.height; ++y)
            for (uint32_t x = 0; x < p.width; ++x) {
                const size_t i = size_t{y} * p.width + x;
                const uint16_t w = out.words[i];
                if (source_transparent(p, i, o)) {
                    ASSERT_EQ(w, TRANSPARENT_PIXEL) << "picture " << n << " pixel " << x << ", " << y;
                    continue;
                }
                // Tiles are numbered row by row. With 8-pixel tiles and a width of 64, pixel (20,
                // 9) is in tile 1 * 8 + 2 = 10.
                const uint8_t b = out.tile_banks[(y / o.tile_size) * across + x / o.tile_size];
                ASSERT_LT(b, q.banks.size());
                ASSERT_NE(std::count(q.banks[b].begin(), q.banks[b].end(), w), 0)
                    << "picture " << n << " pixel " << x << ", " << y << " not in its tile's bank";
                ++used[b];
                // The error is measured in 15-bit levels, not in 8-bit values. The operands
                // promote to int, so a difference may be negative before it is squared.
                const int dr = (p.word(i) & 31) - (w & 31);
                const int dg = ((p.word(i) >> 5) & 31) - ((w >> 5) & 31);
                const int db = ((p.word(i) >> 10) & 31) - ((w >> 10) & 31);
                squared += static_cast<uint64_t>(dr * dr + dg * dg + db * db);
                ++opaque;
            }
        EXPECT_EQ(out.squared_error, squared - squared_before) << "picture " << n;
        EXPECT_EQ(out.opaque_pixels, opaque - opaque_before) << "picture " << n;
    }
    for (size_t b = 0; b < used.size(); ++b) EXPECT_GT(used[b], 0) << "bank " << b << " unused";
    EXPECT_EQ(q.squared_error, squared);
    EXPECT_EQ(q.opaque_pixels, opaque);
    EXPECT_EQ(q.changed, squared != 0);
}

Quantization quantize(std::span<const Picture> pictures, const QuantizeOptions& o) {
    std::vector<QuantizeSource> sources;
    for (const Picture& p : pictures) sources.push_back(p.source());
    return quantize_banks(sources, o);
}

Quantization quantize(const Picture& picture, const QuantizeOptions& o) { return quantize({&picture, 1}, o); }

// Fields not set here keep the defaults of QuantizeOptions; tests that need another bank size set
// bank_colors themselves.
QuantizeOptions with(int banks, Dither dither = Dither::NONE, uint32_t tile_size = 8) {
    QuantizeOptions o;
    o.banks = banks;
    o.dither = dither;
    o.tile_size = tile_size;
    return o;
}

constexpr Dither DITHERS[] = {Dither::NONE, Dither::ORDERED, Dither::DIFFUSION};

TEST(Quantize, ResultsKeepTheirBanksInEveryMode) {
    Picture p = photo(48, 32, 1);
    for (uint32_t x = 0; x < 20; ++x) p.set(x, 5, 0, 0, 0, 0);  // a transparent streak
    for (Dither dither : DITHERS)
        for (int banks : {1, 4, 16})
            for (uint32_t tile : {8u, 16u}) {
                SCOPED_TRACE(testing::Message()
                             << "dither " << static_cast<int>(dither) << " banks " << banks << " tile " << tile);
                const QuantizeOptions o = with(banks, dither, tile);
                const Quantization q = quantize(p, o);
                expect_valid({&p, 1}, q, o);
                EXPECT_TRUE(q.changed);
            }
}

TEST(Quantize, ColorsThatFitComeBackUnchangedWhateverTheDither) {
    // Four groups of 10 colours, each tile up to 10 colours of one group: 40 colours, 4 banks.
    Picture p(64, 32);
    std::mt19937 rng(3);
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x) {
            // The group is constant within a tile: at (40, 9) it is (2 + 1 * 2) % 4 = 0.
            const uint32_t group = (x / 16 + y / 8 * 2) % 4;
            const uint32_t c = group * 10 + rng() % 10;
            // Red moves in steps of 32 and green in steps of 40, at least four 15-bit levels
            // apart, so the 40 values of c stay 40 different words.
            p.set(x, y, static_cast<uint8_t>(c % 8 * 32), static_cast<uint8_t>(c / 8 * 40), 100);
        }
    for (Dither dither : DITHERS) {
        const QuantizeOptions o = with(4, dither);
        const Quantization q = quantize(p, o);
        expect_valid({&p, 1}, q, o);
        EXPECT_FALSE(q.changed);
        for (size_t i = 0; i < q.pictures[0].words.size(); ++i) ASSERT_EQ(q.pictures[0].words[i], p.word(i));
    }
    // With fewer banks than they need they are quantised.
    const Quantization fewer = quantize(p, with(2));
    expect_valid({&p, 1}, fewer, with(2));
    EXPECT_TRUE(fewer.changed);
}

TEST(Quantize, TransparentPixelsStayTransparentAndNoOtherPixelTakesTheirColor) {
    Picture p = photo(32, 32, 5);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            if ((x + y) % 5 == 0) p.set(x, y, 200, 10, 10, 127);  // alpha below 128
    // Opaque pixels of the transparent pixels' colour are colours like any other.
    p.set(1, 0, 200, 10, 10);
    // A colour word that many pixels would come nearest to, named transparent.
    const uint16_t named = color_word(128, 128, 128);
    // set() writes alpha 255, also over pixels the loop above had made transparent, so row 20 is
    // transparent by its colour word alone.
    for (uint32_t x = 8; x < 16; ++x) p.set(x, 20, 128, 128, 128);
    for (uint32_t x = 8; x < 16; ++x) p.set(x, 21, 130, 129, 131);
    for (Dither dither : DITHERS) {
        QuantizeOptions o = with(2, dither);
        o.transparent_color = named;
        const Quantization q = quantize(p, o);
        expect_valid({&p, 1}, q, o);
        EXPECT_NE(q.pictures[0].words[1], TRANSPARENT_PIXEL);
        for (uint32_t x = 8; x < 16; ++x) {
            EXPECT_EQ(q.pictures[0].words[20 * 32 + x], TRANSPARENT_PIXEL);
            EXPECT_NE(q.pictures[0].words[21 * 32 + x], named);
        }
    }
}

TEST(Quantize, SameResultOnEveryRunAndThread) {
    const Picture a = photo(64, 48, 7);
    const Picture b = photo(32, 32, 8);
    const Picture both[] = {a, b};
    for (Dither dither : DITHERS) {
        const QuantizeOptions o = with(6, dither);
        const Quantization first = quantize(both, o);
        // Sized before the threads start: each one writes its own element, and the elements stay
        // in place. The pictures and options are only read, and all threads are joined before the
        // comparison.
        std::vector<Quantization> others(3);
        std::vector<std::thread> threads;
        for (Quantization& other : others) threads.emplace_back([&] { other = quantize(both, o); });
        for (std::thread& t : threads) t.join();
        for (const Quantization& other : others) {
            EXPECT_EQ(other.banks, first.banks);
            ASSERT_EQ(other.pictures.size(), 2u);
            for (size_t n = 0; n < 2; ++n) {
                EXPECT_EQ(other.pictures[n].words, first.pictures[n].words);
                EXPECT_EQ(other.pictures[n].tile_banks, first.pictures[n].tile_banks);
            }
            EXPECT_EQ(other.squared_error, first.squared_error);
        }
    }
}

// The result of one picture, pinned: it may change only with the method, never with the
// machine, the compiler or the run.
TEST(Quantize, PinnedResult) {
    const Picture p = photo(64, 48, 11);
    const Quantization q = quantize(p, with(4));
    // Filled low byte first by hand, so the checksum doesn't depend on the host's byte order. The
    // tile banks go in after the words, so a change in either shows.
    std::vector<uint8_t> bytes;
    for (uint16_t w : q.pictures[0].words)
        bytes.insert(bytes.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)});
    bytes.insert(bytes.end(), q.pictures[0].tile_banks.begin(), q.pictures[0].tile_banks.end());
    EXPECT_EQ(reference_crc32(bytes), 2688505878u);
    EXPECT_EQ(q.squared_error, 29375u);
}

TEST(Quantize, FindsPlantedBanks) {
    for (int k : {2, 5, 8}) {
        SCOPED_TRACE(testing::Message() << k << " planted banks");
        const Planted in = planted(k, 20 + static_cast<unsigned>(k));
        const Quantization q = quantize(in.picture, with(k));
        expect_valid({&in.picture, 1}, q, with(k));
        EXPECT_EQ(static_cast<int>(q.banks.size()), k);
        // The planted banks are one known solution, not one proven best, so the bound is on one
        // side only: up to 2% worse passes, and so does anything better.
        EXPECT_LE(q.perceptual_error, 1.02 * in.planted_error);
    }
}

TEST(Quantize, PicturesOfOneCallShareTheirBanks) {
    // Reds and blues: one bank for both costs more than one bank each.
    Picture reds = photo(32, 32, 13), blues = photo(32, 32, 14);
    // Byte 2 of a pixel is blue and byte 0 red: one picture is left with red and green, the other
    // with green and blue. Alpha stays 255.
    for (uint32_t i = 0; i < 32 * 32; ++i) {
        reds.rgba[4 * i + 2] = 0;
        blues.rgba[4 * i] = 0;
    }
    const Picture both[] = {reds, blues};
    const Quantization together = quantize(both, with(1));
    expect_valid(both, together, with(1));
    EXPECT_EQ(together.banks.size(), 1u);
    const Quantization alone = quantize(reds, with(1));
    const Quantization reds_in_two = quantize(both, with(2));
    expect_valid(both, reds_in_two, with(2));
    EXPECT_EQ(reds_in_two.banks.size(), 2u);
    EXPECT_LT(alone.squared_error, together.squared_error);
    EXPECT_LT(reds_in_two.squared_error, together.squared_error);
}

TEST(Quantize, DitherModesMixTheBanksColors) {
    // Black and white everywhere, and a band of grey between them in every tile: one bank of two
    // colours holds black and white, and the grey must be made of them.
    Picture p(32, 16);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            // In each tile three rows are black, three white and two grey: 24, 24 and 16 pixels.
            const uint8_t v = y % 8 < 3 ? 0 : y % 8 < 6 ? 255 : 118;
            p.set(x, y, v, v, v);
        }
    auto grey_band = [&](const Quantization& q) {
        std::vector<uint16_t> band;
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 32; ++x)
                if (y % 8 >= 6) band.push_back(q.pictures[0].words[y * 32 + x]);
        return band;
    };
    auto mean_level = [](const std::vector<uint16_t>& band) {
        double sum = 0;
        for (uint16_t w : band) sum += w & 31;
        return sum / static_cast<double>(band.size());
    };
    QuantizeOptions o = with(1);
    o.bank_colors = 2;
    const Quantization none = quantize(p, o);
    expect_valid({&p, 1}, none, o);
    ASSERT_EQ(none.banks[0].size(), 2u);
    const std::vector<uint16_t> plain = grey_band(none);
    // Without dithering one source colour goes to one word, so the whole band is flat. The ordered
    // pattern below has to bring in both words.
    EXPECT_EQ(std::set<uint16_t>(plain.begin(), plain.end()).size(), 1u);

    o.dither = Dither::ORDERED;
    const Quantization ordered = quantize(p, o);
    expect_valid({&p, 1}, ordered, o);
    const std::vector<uint16_t> pattern = grey_band(ordered);
    EXPECT_EQ(std::set<uint16_t>(pattern.begin(), pattern.end()).size(), 2u);
    // The pattern goes by position: every tile's band is the same.
    for (uint32_t y = 6; y < 8; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            EXPECT_EQ(ordered.pictures[0].words[y * 32 + x], ordered.pictures[0].words[(y + 8) * 32 + (x + 8) % 32]);

    o.dither = Dither::DIFFUSION;
    const Quantization diffused = quantize(p, o);
    expect_valid({&p, 1}, diffused, o);
    // The shift is done in integers, so grey is exactly 14. If the bank holds levels 0 and 31, the
    // plain band misses it by 14 or 17, and mixing has to come closer on average.
    const double grey = 118 >> 3;
    EXPECT_LT(std::abs(mean_level(grey_band(diffused)) - grey), std::abs(mean_level(plain) - grey));
    EXPECT_LT(std::abs(mean_level(pattern) - grey), std::abs(mean_level(plain) - grey));
}

TEST(Quantize, OnePaletteOf255Colors) {
    const Picture p = photo(64, 64, 17);
    QuantizeOptions o = with(1);
    o.bank_colors = 255;
    const Quantization q = quantize(p, o);
    expect_valid({&p, 1}, q, o);
    ASSERT_EQ(q.banks.size(), 1u);
    EXPECT_GT(q.banks[0].size(), 200u);
    // A higher PSNR means less error. 4096 is 64 * 64, as every pixel of photo() is opaque.
    EXPECT_GT(psnr_15bit(q.squared_error, q.opaque_pixels), psnr_15bit(quantize(p, with(1)).squared_error, 4096));
}

// Out of work, or of time (the safety limit, which the result names), the banks are still whole.
TEST(Quantize, LessWorkOrTimeStillGivesValidBanks) {
    const Picture p = photo(64, 48, 19);
    const Quantization full = quantize(p, with(8));
    EXPECT_FALSE(full.timed_out);
    EXPECT_LE(full.work_used, DEFAULT_QUANTIZE_WORK);
    for (const bool no_time : {false, true}) {
        SCOPED_TRACE(no_time ? "no time" : "no work");
        QuantizeOptions o = with(8);
        // One limit is set to 0 and the other keeps its default, so each pass shows the effect of
        // a single limit.
        if (no_time)
            o.time_limit = 0;
        else
            o.work_limit = 0;
        const Quantization hurried = quantize(p, o);
        expect_valid({&p, 1}, hurried, o);
        // Running out of work is a normal end and must not be reported as a timeout.
        EXPECT_EQ(hurried.timed_out, no_time);
        EXPECT_LT(full.perceptual_error, hurried.perceptual_error);
    }
}

TEST(Quantize, RefusesBadOptionsAndPictures) {
    const Picture good = photo(16, 16, 1);
    // Each case breaks one thing. 17 banks and 256 colours lie one past the 16 and 255 that tests
    // above accept.
    struct Case {
        const char* what;
        QuantizeOptions options;
        Picture picture;
        QuantizeError error;
    };
    auto options = [](uint32_t tile, int banks, int colors) {
        QuantizeOptions o;
        o.tile_size = tile;
        o.banks = banks;
        o.bank_colors = colors;
        return o;
    };
    Picture short_of_bytes = good;
    short_of_bytes.rgba.pop_back();
    const Case cases[] = {
        {"tile size 0", options(0, 4, 15), good, QuantizeError::BAD_OPTIONS},
        {"no banks", options(8, 0, 15), good, QuantizeError::BAD_OPTIONS},
        {"17 banks", options(8, 17, 15), good, QuantizeError::BAD_OPTIONS},
        {"no colours", options(8, 4, 0), good, QuantizeError::BAD_OPTIONS},
        {"256 colours", options(8, 1, 256), good, QuantizeError::BAD_OPTIONS},
        {"width not whole tiles", options(8, 4, 15), photo(12, 16, 1), QuantizeError::BAD_PICTURE},
        {"height not whole tiles", options(8, 4, 15), photo(16, 20, 1), QuantizeError::BAD_PICTURE},
        {"no pixels", options(8, 4, 15), Picture(0, 0), QuantizeError::BAD_PICTURE},
        {"bytes missing", options(8, 4, 15), short_of_bytes, QuantizeError::BAD_PICTURE},
    };
    for (const Case& c : cases) {
        // The good picture comes first, so the index of the bad one has to be 1 and can't be a
        // default 0.
        const Picture both[] = {good, c.picture};
        const Quantization q = quantize(both, c.options);
        EXPECT_EQ(q.error, c.error) << c.what;
        if (c.error == QuantizeError::BAD_PICTURE) {
            EXPECT_EQ(q.error_picture, 1u) << c.what;
        }
        EXPECT_TRUE(q.pictures.empty()) << c.what;
    }
}

TEST(Psnr, OfTheFifteenBitComponents) {
    // The mean is over three components and all pixels, against a peak of 31. An error of 31 in
    // each gives a ratio of 1, hence 0 dB; a hundredth of that sum gives 100, hence 20 dB; no
    // error gives infinity.
    EXPECT_DOUBLE_EQ(psnr_15bit(3 * 31 * 31 * 100, 100), 0.0);
    EXPECT_NEAR(psnr_15bit(3 * 31 * 31, 100), 20.0, 1e-12);
    EXPECT_TRUE(std::isinf(psnr_15bit(0, 100)));
}

}  // namespace
