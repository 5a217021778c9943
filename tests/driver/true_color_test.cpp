// True-colour pictures through the whole program: the palette they become, the colour limit,
// the named transparent colour and true-colour output of any number of colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/bmp_writer.h"
#include "common/corpus.h"
#include "common/files.h"
#include "common/run_program.h"
#include "common/scratch_dir.h"
#include "common/unpack.h"
#include "map_rebuild.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint16_t>;

std::string png_fixture(const std::string& name) { return std::string(TESSOIR_FIXTURES) + "/png/" + name; }

Words words_of(const Bytes& bytes) {
    Words words;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) words.push_back(static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8));
    return words;
}

// The 5 x 3 fixture, as seen (T1, T2 fully transparent, black and magenta underneath):
//   A  B  A  C  D
//   B  T1 E  A  T2
//   F  A' B  G  A      (A' has the same 15-bit colour as A)
constexpr uint16_t A = 0x1999, B = 0x0000, C = 0x7FFF, D = 0x0F21, E = 0x7D6B, F = 0x001F, G = 0x7C00, T2 = 0x7C1F;

TEST(TrueColorInput, BecomesAPaletteOfItsColorsInOrderOfAppearance) {
    struct Case {
        const char* what;
        std::vector<std::string> options;
        Bytes pixels;
        Words palette;
    };
    const Case cases[] = {
        {"transparent pixels take index 0", {}, {1, 2, 1, 3, 4, 2, 0, 5, 1, 0, 6, 1, 2, 7, 1}, {B, A, B, C, D, E, F, G}},
        {"a named colour takes index 0",
         {"--transparent=FFFFFF"},
         {1, 2, 1, 0, 3, 2, 0, 4, 1, 0, 5, 1, 2, 6, 1},
         {C, A, B, D, E, F, G}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        std::vector<std::string> args{"-q", "-x"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(dir.stage(png_fixture("small_rgba_pil.png")));
        const ProgramResult r = run_tessoir(args, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_bytes(dir.file("small_rgba_pil.raw")), c.pixels);
        Words palette = c.palette;
        palette.resize(256, 0);
        EXPECT_EQ(words_of(read_bytes(dir.file("small_rgba_pil.pal"))), palette);
    }
}

TEST(TrueColorInput, TrueColorOutputIsThePicturesOwnWords) {
    ScratchDir dir;
    const ProgramResult r = run_tessoir({"-q", "-c32k", dir.stage(png_fixture("small_rgba_pil.png"))}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(words_of(read_bytes(dir.file("small_rgba_pil.raw"))), (Words{A, B, A, C, D, B, B, E, A, T2, F, A, B, G, A}));
}

TEST(TrueColorInput, TooManyColorsNamesThePictureTheCountAndThePixel) {
    ScratchDir dir;
    const std::string name = dir.stage(png_fixture("grey8_pil.png"));
    const ProgramResult r = run_tessoir({"-q", "-c16", name}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "\n***ERROR: grey8_pil.png has 32 colors, but max. color count is 16; the first pixel that does not fit is "
              "at (3, 1)\n\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{name});

    const ProgramResult bad = run_tessoir({"-q", "--transparent=12345", name}, dir.path);
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err.substr(0, bad.err.find('\n')),
              "invalid option --transparent=12345: expected six hexadecimal digits RRGGBB, as in --transparent=FF00FF");
}

// A picture of 8 x 8 tiles, tiles_across x tiles_down of them, given by a colour per pixel of
// each base tile and where each position takes its tile from: base tile and flips.
struct TilePicture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB per pixel, top row first

    Words words() const {
        Words out;
        for (const uint32_t c : rgb)
            out.push_back(static_cast<uint16_t>((c >> 19 & 31) | (c >> 11 & 31) << 5 | (c >> 3 & 31) << 10));
        return out;
    }
    Bytes rgb_bytes() const {
        Bytes out;
        for (const uint32_t c : rgb) out.insert(out.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        return out;
    }
};

struct Placement {
    int base;
    bool h, v;
};

TilePicture tile_picture(uint32_t across, const std::vector<std::vector<uint32_t>>& bases,
                         const std::vector<Placement>& places) {
    TilePicture p;
    p.width = across * 8;
    p.height = static_cast<uint32_t>(places.size()) / across * 8;
    p.rgb.resize(size_t{p.width} * p.height);
    for (size_t t = 0; t < places.size(); ++t) {
        const Placement& place = places[t];
        for (uint32_t r = 0; r < 8; ++r)
            for (uint32_t c = 0; c < 8; ++c)
                p.rgb[(t / across * 8 + r) * p.width + t % across * 8 + c] =
                    bases[place.base][(place.v ? 7 - r : r) * 8 + (place.h ? 7 - c : c)];
    }
    return p;
}

// Six tiles of 64 colours each, 384 in all, each colour apart from the others in its top five bits.
TilePicture many_color_picture() {
    std::vector<std::vector<uint32_t>> bases(6);
    for (uint32_t b = 0; b < 6; ++b)
        for (uint32_t i = 0; i < 64; ++i) {
            const uint32_t w = 1 + b * 64 + i;
            bases[b].push_back((w & 31) << 19 | ((w >> 5) & 31) << 11 | 0x070000 | (w * 7 & 31) << 3);
        }
    std::vector<Placement> places;
    for (int t = 0; t < 32; ++t) places.push_back({t * 5 % 6, t / 6 % 2 == 1, t / 12 % 2 == 1});
    return tile_picture(8, bases, places);
}

TEST(TrueColorOutput, PicturesOfManyColorsComeOutAsTheirOwnWords) {
    const TilePicture picture = many_color_picture();
    const Words words = picture.words();
    ScratchDir dir;
    ASSERT_TRUE(write_bmp24(dir.file("many.bmp"), picture.width, picture.height, picture.rgb_bytes()));

    ProgramResult r = run_tessoir({"-c32k", "many.bmp"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("( 64x 32 pixel, 384 colors)"), std::string::npos) << r.out;
    EXPECT_EQ(words_of(read_bytes(dir.file("many.raw"))), words);
    EXPECT_FALSE(fs::exists(dir.file("master.pal")));

    // In tile order: tile t holds its 64 pixels row by row.
    r = run_tessoir({"-q", "-c32k", "-t8", "many.bmp"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    const Words tiled = words_of(read_bytes(dir.file("many.raw")));
    ASSERT_EQ(tiled.size(), words.size());
    for (size_t i = 0; i < tiled.size(); ++i) {
        const size_t t = i / 64, y = t / 8 * 8 + i % 64 / 8, x = t % 8 * 8 + i % 8;
        ASSERT_EQ(tiled[i], words[y * 64 + x]) << "tile " << t << ", pixel " << i % 64;
    }

    // Maps: repeats and mirror images of the six tiles are found, and the map shows the picture.
    const struct {
        std::vector<std::string> options;
        size_t kept;
    } maps[] = {{{"-m"}, 6}, {{"-m", "-F"}, 24}, {{"-M"}, 32}};
    const MapOptions true_color{{}, 0};  // depth 0: the tiles hold colour words
    for (const auto& m : maps) {
        SCOPED_TRACE(testing::PrintToString(m.options));
        std::vector<std::string> args{"-q", "-c32k"};
        args.insert(args.end(), m.options.begin(), m.options.end());
        args.push_back("many.bmp");
        r = run_tessoir(args, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        const Bytes tiles = read_bytes(dir.file("many.raw"));
        EXPECT_EQ(tiles.size(), m.kept * 128);
        EXPECT_EQ(rebuild({tiles, read_bytes(dir.file("many.map")), {}}, true_color, picture.width, picture.height),
                  words);
    }

    // Compressed, the same data comes back (a block that does not shrink is stored as it is).
    const Bytes tiles = read_bytes(dir.file("many.raw")), map = read_bytes(dir.file("many.map"));
    r = run_tessoir({"-q", "-c32k", "-M", "-Z", "many.bmp"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes packed_tiles = read_bytes(dir.file("many.raw"));
    EXPECT_LT(packed_tiles.size(), tiles.size());
    EXPECT_EQ(lz77_decode(packed_tiles), tiles);
    const Bytes packed_map = read_bytes(dir.file("many.map"));
    EXPECT_TRUE(packed_map == map || lz77_decode(packed_map) == map);

    // The text syntaxes and the header carry the whole array.
    r = run_tessoir({"-q", "-c32k", "-m", "-fsrc", "--header", "many.bmp"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(read_text(dir.file("many.raw.c")).find("many_Tiles[384]"), std::string::npos);
    EXPECT_NE(read_text(dir.file("many.h")).find("many_Tiles"), std::string::npos);
}

// A picture of 21 colours in 4 x 4 tiles: a blank tile of the top-left colour, and three tiles,
// repeated and mirrored. Its bottom-left pixel is not of the top-left colour.
TilePicture few_color_picture(std::vector<uint32_t>& palette) {
    palette.clear();
    for (uint32_t j = 0; j < 21; ++j) palette.push_back((j * 12) << 16 | (255 - j * 11) << 8 | (j * 37 & 255));
    std::vector<std::vector<uint32_t>> bases(4);
    for (uint32_t b = 0; b < 4; ++b)
        for (uint32_t i = 0; i < 64; ++i) bases[b].push_back(palette[b == 0 ? 0 : 1 + (i * (b + 3) + b) % 20]);
    return tile_picture(4, bases,
                        {{0, false, false}, {1, false, false}, {2, false, false}, {1, true, false},
                         {3, false, false}, {0, false, false}, {2, false, true}, {1, true, true},
                         {3, false, false}, {2, true, false}, {0, false, false}, {1, false, false},
                         {2, true, true},   {0, false, false}, {3, true, false}, {1, false, true}});
}

TEST(TrueColorOutput, PicturesOfFewColorsConvertAsTheSamePalettedPictureDoes) {
    // The same picture as a 24-bit BMP and as an 8-bit BMP whose index 0 is the top-left colour.
    std::vector<uint32_t> palette;
    const TilePicture picture = few_color_picture(palette);
    Bytes indices, palette_rgb;
    for (const uint32_t c : picture.rgb)
        indices.push_back(static_cast<uint8_t>(std::find(palette.begin(), palette.end(), c) - palette.begin()));
    for (const uint32_t c : palette)
        palette_rgb.insert(palette_rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    ScratchDir true_color, paletted;
    ASSERT_TRUE(write_bmp24(true_color.file("pic.bmp"), picture.width, picture.height, picture.rgb_bytes()));
    ASSERT_TRUE(write_bmp8(paletted.file("pic.bmp"), picture.width, picture.height, indices, palette_rgb));

    const std::vector<std::vector<std::string>> option_sets = {
        {},
        {"-t8"},
        {"-t8", "-tc"},
        {"-m"},
        {"-M"},
        {"-mm"},
        {"-MM", "-T16"},
        {"-m", "-F"},
        {"-m", "-B"},
        {"-m", "-rs"},
        {"-m", "-mc", "-v5", "-b3"},
        {"-m", "-Z"},
        {"-Z", "-ap"},
        {"-m", "-Z", "-aps"},
        {"-fsrc", "--header"},
        {"-m", "-fasm", "-zt"},
        {"-m", "-farm", "-align"},
    };
    for (const std::vector<std::string>& options : option_sets) {
        SCOPED_TRACE(testing::PrintToString(options));
        std::vector<std::string> args{"-q", "-c32k"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("pic.bmp");
        ASSERT_EQ(run_tessoir(args, true_color.path).status, 0);
        ASSERT_EQ(run_tessoir(args, paletted.path).status, 0);
        const std::vector<std::string> files = true_color.entries();
        ASSERT_EQ(files, paletted.entries());
        for (const std::string& file : files) {
            if (file == "pic.bmp") continue;
            EXPECT_EQ(read_bytes(true_color.file(file)), read_bytes(paletted.file(file))) << file;
            fs::remove(true_color.file(file));
            fs::remove(paletted.file(file));
        }
    }
}

}  // namespace
