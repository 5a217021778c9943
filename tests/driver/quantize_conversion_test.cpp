// --quantize through the whole program: true-colour pictures of too many colours come out as
// 16-colour maps in palette banks or 256-colour data, the same bytes on every run and for any
// --jobs; transparent pixels stay index 0; pictures that fit are converted as without it; the
// banks are the run's unless -x; the status line and the report tell the banks and the PSNR
// the written data really show.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "bank_rebuild.h"
#include "common/bmp_writer.h"
#include "common/files.h"
#include "common/json_schema.h"
#include "common/run_program.h"
#include "common/scratch_dir.h"

namespace {

using Json = nlohmann::json;

// A true-colour picture made for a test: RGBA bytes, rows top first.
struct Rgba {
    // Four bytes a pixel, so pixels holds 4 x width x height bytes and pixel (x, y) has index y *
    // width + x.
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;

    // The pixel as a 15-bit colour word: the top five bits of each channel, red lowest and blue
    // highest. F8 00 F8 gives 31 | 0 << 5 | 31 << 10 = 0x7C1F. Alpha plays no part.
    uint16_t word(size_t i) const {
        const uint8_t* p = pixels.data() + 4 * i;
        return static_cast<uint16_t>((p[0] >> 3) | (p[1] >> 3) << 5 | (p[2] >> 3) << 10);
    }
    bool opaque(size_t i) const { return pixels[4 * i + 3] >= 128; }
};

// Smooth gradients under a fixed pattern of noise, hundreds of 15-bit colours; `hue` turns it
// towards red (0) or blue (1). Pixels where (x + 2y) % transparent_every == 0 have alpha 0.
Rgba photo(uint32_t width, uint32_t height, int hue, uint32_t transparent_every = 0) {
    // Nothing here is random: the same arguments give the same bytes, which the comparisons
    // between runs rely on. The noise is taken modulo 23 and so lies between 0 and 22.
    Rgba p{width, height, {}};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t noise = (x * 7919u + y * 104729u + x * y * 31u) % 23u;
            const int warm = hue == 0 ? 200 : 40, cool = hue == 0 ? 40 : 200;
            const auto c = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
            // The sums are done in int, so they can fall below zero and be clamped instead of
            // wrapping round. At (0, 0) the noise is 0: hue 0 gives red 200 - 60 = 140 and blue 40
            // - 80 = -40, clamped to 0, while hue 1 gives red 0 and blue 120.
            const uint8_t r = c(warm + static_cast<int>(x * 3 + noise) - 60);
            const uint8_t g = c(static_cast<int>(y * 4 + noise * 2));
            const uint8_t b = c(cool + static_cast<int>((x + y) * 2) - 80 + static_cast<int>(noise));
            // The test for zero comes first and keeps the modulo from dividing by zero. With 7,
            // the pixels (0, 0), (7, 0), (5, 1) and (3, 2) are among the clear ones. Their colour
            // bytes stay as computed; only alpha changes.
            const bool clear = transparent_every != 0 && (x + 2 * y) % transparent_every == 0;
            p.pixels.insert(p.pixels.end(), {r, g, b, static_cast<uint8_t>(clear ? 0 : 255)});
        }
    return p;
}

// An uncompressed 32-bit TGA, rows top first (descriptor bit 5), 8 bits of alpha.
void write_tga32(const std::string& path, const Rgba& picture) {
    // The header has 18 bytes, and those left at zero mean no identification field, no colour map
    // and an origin of 0.
    std::vector<uint8_t> bytes(18, 0);
    // Type 2 is uncompressed true colour. The sizes that follow are 16-bit values with the low
    // byte first.
    bytes[2] = 2;
    bytes[12] = static_cast<uint8_t>(picture.width);
    bytes[13] = static_cast<uint8_t>(picture.width >> 8);
    bytes[14] = static_cast<uint8_t>(picture.height);
    bytes[15] = static_cast<uint8_t>(picture.height >> 8);
    bytes[16] = 32;
    // 0x20 is descriptor bit 5, rows from the top, and the low four bits give the 8 alpha bits.
    // Without bit 5 a reader would turn the picture upside down.
    bytes[17] = 0x28;
    // TGA stores a pixel as blue, green, red, alpha, so red and blue change places here.
    for (size_t i = 0; i < picture.pixels.size(); i += 4)
        bytes.insert(bytes.end(),
                     {picture.pixels[i + 2], picture.pixels[i + 1], picture.pixels[i], picture.pixels[i + 3]});
    ASSERT_TRUE(write_bytes(path, bytes));
}

// Every file a run left in the folder but its inputs, by name.
std::map<std::string, std::vector<uint8_t>> outputs_of(const ScratchDir& dir, const std::set<std::string>& inputs) {
    // Names and contents together, so comparing two of these maps finds a missing file and an
    // extra one as well as a changed byte.
    std::map<std::string, std::vector<uint8_t>> files;
    for (const std::string& name : dir.entries())
        if (!inputs.contains(name)) files[name] = read_bytes(dir.file(name));
    return files;
}

// The base has no extension but the palette is a full file name, since it may be the shared
// master.pal or a picture's own file.
BankedData banked(const ScratchDir& dir, const std::string& base, const std::string& palette) {
    return {read_bytes(dir.file(base + ".raw")), read_bytes(dir.file(base + ".map")), read_bytes(dir.file(palette))};
}

// The 256-colour bitmap as its palette shows it, and where it is index 0.
ShownPicture shown_256(const std::vector<uint8_t>& pixels, const std::vector<uint8_t>& palette) {
    // Index 0 is recorded separately from the colour, because another palette entry may hold the
    // same word as entry 0, and then the words alone could not tell a transparent pixel from an
    // opaque one.
    ShownPicture shown;
    for (const uint8_t index : pixels) {
        shown.words.push_back(u16_at(palette, index));
        shown.index_zero.push_back(index == 0);
    }
    return shown;
}

// 10 log10(31^2 x 3 x pixels / squared error) over the opaque pixels of the sources, in
// hundredths as the status line shows it.
double shown_psnr(const std::vector<const Rgba*>& sources, const std::vector<const ShownPicture*>& shown) {
    // Errors and pixels are pooled over the pictures, so a larger picture weighs more. Callers
    // pass pictures in which some colour changed; with no error at all the quotient below would
    // not be finite.
    uint64_t error = 0, pixels = 0;
    for (size_t k = 0; k < sources.size(); ++k)
        for (size_t i = 0; i < shown[k]->words.size(); ++i) {
            if (!sources[k]->opaque(i)) continue;
            const uint16_t a = sources[k]->word(i), b = shown[k]->words[i];
            // The shifts pick red, green and blue in turn, each 0 to 31. The difference is a
            // signed int between -31 and 31 and is squared before it joins the unsigned sum.
            for (int shift : {0, 5, 10}) {
                const int d = ((a >> shift) & 31) - ((b >> shift) & 31);
                error += static_cast<uint64_t>(d * d);
            }
            ++pixels;
        }
    // 1000 is the 10 of the decibel formula times 100, so round() works on hundredths. If every
    // channel were off by one, the quotient would be 961 and the result 29.83.
    return std::round(1000.0 *
                      std::log10(31.0 * 31.0 * 3.0 * static_cast<double>(pixels) / static_cast<double>(error))) /
           100.0;
}

std::string psnr_text(double psnr) {
    char text[32];
    std::snprintf(text, sizeof text, "PSNR %.2f dB", psnr);
    return text;
}

// The run must have been given --report=r.json.
Json report_of(const ScratchDir& dir) { return Json::parse(read_text(dir.file("r.json"))); }

// The first run of an option set becomes the reference. The second, again with one job, checks
// that a repeat gives the same bytes, and the runs with 2 and 8 jobs check the threads.
TEST(Quantize, SameBytesOnEveryRunAndForAnyJobs) {
    const std::vector<std::vector<std::string>> option_sets = {
        {"-m", "-c16", "--quantize=6"},
        {"-mm", "-c16", "--quantize", "--dither=ordered", "-Z", "--quantize-effort=50"},
        {"-m", "-c16", "-x", "--quantize=3", "--dither=diffusion", "--quantize-effort=50"},
        {"-c256", "--quantize", "--dither=diffusion", "--preview", "--quantize-effort=50"},
    };
    for (const std::vector<std::string>& options : option_sets) {
        SCOPED_TRACE(testing::PrintToString(options));
        std::map<std::string, std::vector<uint8_t>> first;
        // Enough pixels for the write pass to hand the pictures to threads in more than one batch.
        const std::vector<std::string> names{"a.tga", "b.tga", "c.tga", "d.tga"};
        for (const char* jobs : {"--jobs=1", "--jobs=1", "--jobs=2", "--jobs=8"}) {
            // A fresh folder for each run, so that files of an earlier one cannot stand in for
            // files this run failed to write.
            ScratchDir dir;
            // All sides are multiples of 8, as --quantize needs in map mode. The four pictures
            // differ in size, hue and transparency.
            write_tga32(dir.file("a.tga"), photo(128, 96, 0, 7));
            write_tga32(dir.file("b.tga"), photo(64, 48, 1));
            write_tga32(dir.file("c.tga"), photo(128, 96, 1, 3));
            write_tga32(dir.file("d.tga"), photo(96, 64, 0));
            std::vector<std::string> args = options;
            args.insert(args.end(), {"-q", jobs});
            args.insert(args.end(), names.begin(), names.end());
            const ProgramResult r = run_tessoir(args, dir.path);
            ASSERT_EQ(r.status, 0) << r.err;
            const std::map<std::string, std::vector<uint8_t>> files = outputs_of(dir, {names.begin(), names.end()});
            if (first.empty()) {
                first = files;
                // Four pictures with a .raw and a .map each and one shared palette make 4 x 2 + 1
                // = 9 files. The bound keeps the later comparisons from passing on empty sets.
                EXPECT_GE(first.size(), 9u);
            } else {
                // Compared inside EXPECT_TRUE, so a failure names the jobs option and does not
                // print the contents of all the files.
                EXPECT_TRUE(files == first) << jobs;
            }
        }
    }
}

TEST(Quantize, TransparentPixelsStayIndexZeroAndNoOtherPixelBecomesTransparent) {
    // Alpha 0 on a pattern of pixels, and the opaque pixels of one named colour.
    Rgba picture = photo(64, 48, 0, 5);
    const uint8_t named[3] = {0xF8, 0x00, 0xF8};
    // Paints every eleventh pixel from index 3. Only three bytes are copied, so alpha is kept and
    // a pixel may be transparent for both reasons at once.
    for (size_t i = 3; i < picture.pixels.size() / 4; i += 11) std::copy_n(named, 3, picture.pixels.data() + 4 * i);
    std::vector<uint8_t> transparent;
    // The expected mask: alpha below 128, or the named colour, which is 0x7C1F as a 15-bit word.
    // The comparison is on words, so a source pixel that reduces to the same word counts as the
    // named colour too.
    for (size_t i = 0; i < picture.pixels.size() / 4; ++i)
        transparent.push_back(!picture.opaque(i) || picture.word(i) == 0x7C1F);
    for (const bool banks : {true, false}) {
        SCOPED_TRACE(banks ? "16-colour map" : "256-colour bitmap");
        ScratchDir dir;
        write_tga32(dir.file("t.tga"), picture);
        std::vector<std::string> args = banks ? std::vector<std::string>{"-m", "-c16", "--quantize=4"}
                                              : std::vector<std::string>{"-c256", "--quantize"};
        args.insert(args.end(), {"--dither=diffusion", "--transparent=F800F8", "t.tga"});
        const ProgramResult r = run_tessoir(args, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        const ShownPicture shown = banks ? shown_in_banks(banked(dir, "t", "master.pal"), 64, 48)
                                         : shown_256(read_bytes(dir.file("t.raw")), read_bytes(dir.file("master.pal")));
        ASSERT_EQ(shown.index_zero.size(), transparent.size());
        // Equality checks both directions: a transparent pixel that got a colour fails, and so
        // does an opaque one that got index 0.
        EXPECT_TRUE(shown.index_zero == transparent);
    }
}

// A picture whose colours fit is written byte for byte as without --quantize, and the run says
// that no colour changed.
TEST(Quantize, PicturesThatFitAreConvertedAsWithoutIt) {
    const std::string photos = std::string(TESSOIR_FIXTURES) + "/photos/";
    // Each case pairs the options with --quantize with those that should give the same files. For
    // the maps the counterpart is --pack-banks; with -b2 both are limited to 14 banks, the 16 - 2
    // that remain.
    const struct {
        std::vector<std::string> quantized, plain;
        std::vector<std::string> files;
        const char* line;
    } cases[] = {
        {{"-m", "-c16", "--quantize"},
         {"-m", "-c16", "--pack-banks"},
         {"rose_48.png"},
         "Palette banks used: 8 (not proven fewest; no colors changed)\n"},
        {{"-mm", "-c16", "-x", "-b2", "--pack-effort=4", "--quantize=14"},
         {"-mm", "-c16", "-x", "-b2", "--pack-effort=4", "--pack-banks=14"},
         {"rose_48.png", "wizard_64_rgb.png"},
         "(not proven fewest; no colors changed)\n"},
        {{"-c256", "--quantize", "--dither=ordered"},
         {"-c256"},
         {"wizard_64_rgb.png", "scene_pic240_64.png"},
         "Palette colors: as they are (no colors changed)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.quantized));
        // Element 0 holds the files of the plain run and element 1 those of the run with
        // --quantize.
        std::map<std::string, std::vector<uint8_t>> written[2];
        for (int quantize = 0; quantize < 2; ++quantize) {
            ScratchDir dir;
            std::vector<std::string> args = quantize != 0 ? c.quantized : c.plain;
            args.push_back("--report=r.json");
            for (const std::string& file : c.files) args.push_back(dir.stage(photos + file));
            const ProgramResult r = run_tessoir(args, dir.path);
            ASSERT_EQ(r.status, 0) << r.err;
            written[quantize] = outputs_of(dir, {c.files.begin(), c.files.end()});
            // The report shows the options, which differ between the two runs, so it is left out
            // of the comparison.
            written[quantize].erase("r.json");
            if (quantize == 0) continue;
            // The second case gives just the end of its line, which leaves the number of banks
            // unchecked there.
            EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
            const Json report = report_of(dir);
            for (const Json& input : report["inputs"]) {
                EXPECT_EQ(input["quantized"]["colors_changed"], false);
                // With no changed colour the squared error is zero and the ratio has no finite
                // value, so the report holds null.
                EXPECT_TRUE(input["quantized"]["psnr"].is_null());
            }
        }
        EXPECT_TRUE(written[0] == written[1]);
    }
}

// The pictures of a run share their banks, at most --quantize of them; with -x each picture has
// its own; -b moves them up and leaves fewer.
TEST(Quantize, BanksAreTheRunsUnlessMinusX) {
    const Rgba reds = photo(64, 48, 0), blues = photo(64, 48, 1);
    // With -b13 and no number after --quantize, banks 13, 14 and 15 remain, hence at most 3. The
    // two cases limited to 2 banks differ only in -x.
    const struct {
        std::vector<std::string> options;
        bool own;  // -x
        int first_bank;
        size_t most_banks;
    } cases[] = {
        {{"--quantize=2"}, false, 0, 2},
        {{"--quantize=2", "-x"}, true, 0, 2},
        {{"--quantize", "-b13"}, false, 13, 3},
    };
    // Filled by different cases of the loop and compared after it, so the first two cases must
    // both run.
    double shared_psnr = 0, own_psnr = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        ScratchDir dir;
        write_tga32(dir.file("reds.tga"), reds);
        write_tga32(dir.file("blues.tga"), blues);
        std::vector<std::string> args{"-m", "-c16", "--report=r.json"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"reds.tga", "blues.tga"});
        const ProgramResult r = run_tessoir(args, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        const bool own = c.own;
        const Json report = report_of(dir);
        std::vector<ShownPicture> shown;
        for (const Json& input : report["inputs"]) {
            const std::string base = input["base_name"];
            const std::string palette = own ? base + ".pal" : "master.pal";
            // A bank is 16 colours of 2 bytes, 32 bytes in all, so a palette file of 64 bytes
            // holds 2 banks.
            const size_t banks = read_bytes(dir.file(palette)).size() / 32;
            EXPECT_LE(banks, c.most_banks) << palette;
            EXPECT_EQ(input["quantized"]["banks"], banks);
            shown.push_back(shown_in_banks(banked(dir, base, palette), 64, 48, c.first_bank));
        }
        ASSERT_EQ(shown.size(), 2u);
        // The shared palette file must exist exactly when the pictures have no palettes of their
        // own.
        EXPECT_EQ(own, !std::filesystem::exists(dir.file("master.pal")));
        for (const Json& input : report["inputs"])
            for (const Json& bank : input["map"]["banks"]) EXPECT_GE(bank.get<int>(), c.first_bank);
        // The -b13 case has another limit on its banks, so its PSNR would not be comparable. It
        // also starts above bank 0, which is what singles it out here.
        if (c.first_bank != 0) continue;
        (own ? own_psnr : shared_psnr) = shown_psnr({&reds, &blues}, {&shown[0], &shown[1]});
    }
    // Two banks each render the two pictures better than two banks for both.
    EXPECT_GT(own_psnr, shared_psnr);
}

TEST(Quantize, StatusLineAndReportTellTheBanksAndThePsnrShown) {
    // Both with transparent pixels: no colour of theirs takes index 0.
    const Rgba a = photo(64, 48, 0, 9), b = photo(32, 32, 1, 11);
    const struct {
        std::vector<std::string> options;
        bool banks;
        int quantize, effort;  // as the report's options show them
    } cases[] = {
        {{"-m", "-c16", "--quantize=4"}, true, 4, 200},
        {{"-c256", "--quantize", "--quantize-effort=20"}, false, 16, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        ScratchDir dir;
        write_tga32(dir.file("a.tga"), a);
        write_tga32(dir.file("b.tga"), b);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--report=r.json", "a.tga", "b.tga"});
        const ProgramResult r = run_tessoir(args, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        const bool banks = c.banks;
        const std::vector<uint8_t> palette = read_bytes(dir.file("master.pal"));
        const ShownPicture shown_a = banks ? shown_in_banks(banked(dir, "a", "master.pal"), 64, 48)
                                           : shown_256(read_bytes(dir.file("a.raw")), palette);
        const ShownPicture shown_b = banks ? shown_in_banks(banked(dir, "b", "master.pal"), 32, 32)
                                           : shown_256(read_bytes(dir.file("b.raw")), palette);
        // One figure for the whole run, with the errors of both pictures added before the
        // logarithm. It is not the mean of the two figures checked at the end.
        const double run_psnr = shown_psnr({&a, &b}, {&shown_a, &shown_b});
        // The banks of the palette file, or the colours the pictures show.
        std::set<uint16_t> colors;
        // Distinct colour words over both pictures, so a colour they share counts once. Pixels of
        // index 0 are transparent and add none.
        for (const ShownPicture* shown : {&shown_a, &shown_b})
            for (size_t i = 0; i < shown->words.size(); ++i)
                if (!shown->index_zero[i]) colors.insert(shown->words[i]);
        const std::string line = banks ? "Palette banks used: " + std::to_string(palette.size() / 32)
                                       : "Palette colors used: " + std::to_string(colors.size());
        EXPECT_NE(r.out.find(line + " (quantized; " + psnr_text(run_psnr) + ")\n"), std::string::npos) << r.out;
        if (banks) {
            // Exactly the four banks asked for, 128 bytes, although the option sets only an upper
            // limit.
            EXPECT_EQ(palette.size(), 4u * 32);
        }

        const Json report = report_of(dir);
        EXPECT_TRUE(json_schema::validate(Json::parse(read_text(TESSOIR_REPORT_SCHEMA)), report).empty());
        // A bare --quantize is reported as 16, and an effort that was not given as 200.
        EXPECT_EQ(report["options"]["quantize"], c.quantize);
        EXPECT_EQ(report["options"]["dither"], "none");
        EXPECT_EQ(report["options"]["quantize_effort"], c.effort);
        const ShownPicture* shown[] = {&shown_a, &shown_b};
        const Rgba* sources[] = {&a, &b};
        for (size_t k = 0; k < 2; ++k) {
            const Json& q = report["inputs"][k]["quantized"];
            // Data of 256 colours has no palette banks, so the report has null there and not 0.
            EXPECT_EQ(q["banks"], banks ? Json(4) : Json(nullptr));
            EXPECT_EQ(q["colors_changed"], true);
            // Here the figure covers a single picture. Both sides are rounded to hundredths, so
            // they should agree as doubles.
            EXPECT_DOUBLE_EQ(q["psnr"].get<double>(), shown_psnr({sources[k]}, {shown[k]}));
            EXPECT_LE(report["inputs"][k]["colors"].get<int>(), 256);
        }
    }
}

// Where the work runs out, or the time limit, the result is still whole; the time limit warns.
TEST(Quantize, NoWorkOrNoTimeStillGivesWholeData) {
    const Rgba picture = photo(64, 48, 1, 13);
    const struct {
        const char* option;
        bool warns;
    } cases[] = {{"--quantize-effort=0", false}, {"--pack-time=0", true}};
    // The two ways of stopping early are told apart by the warning: it must appear for the time
    // limit and must be absent for an effort of 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        ScratchDir dir;
        write_tga32(dir.file("p.tga"), picture);
        const ProgramResult r = run_tessoir({"-m", "-c16", "--quantize=5", c.option, "p.tga"}, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("--quantize stopped at the time limit (--pack-time=0) after effort ") != std::string::npos,
                  c.warns)
            << r.err;
        const ShownPicture shown = shown_in_banks(banked(dir, "p", "master.pal"), 64, 48);
        EXPECT_LE(read_bytes(dir.file("master.pal")).size(), 5u * 32);
        // A low bar that only separates a usable picture from a broken one: 15 dB is a mean
        // squared error of about 30 per channel, or roughly 5.5 of the 31 steps.
        EXPECT_GT(shown_psnr({&picture}, {&shown}), 15.0);
    }
}

TEST(Quantize, SettingsThatDoNotGoWithItStopTheRunBeforeAnythingIsWritten) {
    const struct {
        std::vector<std::string> options;
        const char* error;
    } cases[] = {
        {{"--dither=ordered"}, "--dither=ordered needs --quantize"},
        {{"-c32k", "--quantize"}, "--quantize needs 16-color map mode (-c16 with -m or -M) or 256 colors (-c256)"},
        {{"-c16", "--quantize"}, "--quantize needs 16-color map mode (-c16 with -m or -M) or 256 colors (-c256)"},
        {{"-c256", "--quantize=4"}, "--quantize=4 names palette banks, which -c256 has none of"},
        {{"-m", "-c16", "--quantize", "--pack-banks"}, "--quantize and --pack-banks cannot be used together"},
        {{"-m", "-c16", "--quantize", "--tile-banks"}, "--quantize and --tile-banks cannot be used together"},
        {{"-m", "-c16", "-rs", "--quantize"}, "--quantize needs a text background map"},
        {{"-m", "-c16", "-C16", "--quantize"}, "-C cannot be used with --quantize"},
        {{"-m", "-c16", "-a3", "--quantize"}, "too many for -a to name one by its palette index"},
        {{"-m", "-c16", "-t16", "--quantize"}, "--quantize needs the width and height to be multiples of the tile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        ScratchDir dir;
        // 40 x 24 is 5 x 3 tiles of 8, so the size is no obstacle in the other cases. With -t16 it
        // would be 2.5 x 1.5 tiles, which is the error the last case expects.
        write_tga32(dir.file("p.tga"), photo(40, 24, 0));
        std::vector<std::string> args = c.options;
        args.push_back("p.tga");
        const ProgramResult r = run_tessoir(args, dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        // The input must be the sole file left, which shows that the run stopped before it created
        // any output.
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"p.tga"});
    }
}

}  // namespace
