// --unpack through the command line. The converter's own files in every depth, layout, bank
// mode, syntax and codec unpack to a picture that shows the source pixel for pixel and,
// converted again with the same options, gives the same files byte for byte. Data built by
// hand shows the pixels expected of it; data that is not a picture is one error line naming
// the file, exit status 1, and no picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "common/corpus.h"
#include "common/files.h"
#include "common/png_reader.h"
#include "common/run_program.h"
#include "common/scratch_dir.h"
#include "image/image.h"
#include "map_rebuild.h"
#include "output/lz77.h"
#include "tests/preview/source_picture.h"

using namespace tessoir;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

SourcePicture corpus_picture(const std::string& name, const std::string& extension) {
    return {load_corpus(name, extension), name};
}

// The data files a conversion wrote, by what they hold.
struct DataFiles {
    std::string tiles, map, palette;
};

DataFiles data_files(const ScratchDir& dir, const std::string& stem) {
    DataFiles files;
    for (const std::string& name : dir.entries()) {
        if (name.ends_with(".h")) continue;
        if (name.starts_with(stem + ".raw"))
            files.tiles = name;
        else if (name.starts_with(stem + ".map"))
            files.map = name;
        else if (name.find(".pal") != std::string::npos)
            files.palette = name;
    }
    return files;
}

bool is_text(const std::string& name) { return name.ends_with(".c") || name.ends_with(".s"); }

// Converts the picture, unpacks what was written with the same options (and, where no text
// map gives it, the width in tiles of `tile`, 0 for none) and checks that the picture shows
// the source, cut to whole tiles in map mode; then converts the picture again and compares
// every file.
void expect_round_trip(const SourcePicture& source, const std::vector<std::string>& options, uint32_t tile,
                       bool map_mode) {
    SCOPED_TRACE(source.stem + " " + testing::PrintToString(options));
    ScratchDir first;
    std::vector<std::string> args = options;
    args.push_back(first.stage(source.file));
    const ProgramResult converted = run_tessoir(args, first.path);
    ASSERT_EQ(converted.status, 0) << converted.err;

    const DataFiles files = data_files(first, source.stem);
    ASSERT_FALSE(files.tiles.empty());
    const std::string picture = source.stem + ".png";
    args = options;
    args.push_back("--unpack=" + picture);
    args.push_back("--tiles=" + files.tiles);
    if (!files.map.empty()) args.push_back("--map=" + files.map);
    if (!files.palette.empty()) args.push_back("--palette=" + files.palette);
    const uint32_t step = tile == 0 ? 1 : tile;
    if (files.map.empty() || !is_text(files.map)) args.push_back("--width=" + std::to_string(source.width / step));
    const ProgramResult unpacked = run_tessoir(args, first.path);
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    EXPECT_NE(unpacked.out.find("Saving picture to: " + picture + " ... ok\n"), std::string::npos) << unpacked.out;

    const DecodedPng png = read_png(read_bytes(first.file(picture)));
    ASSERT_EQ(png.error, 0);
    const uint32_t width = map_mode ? source.width / step * step : source.width;
    const uint32_t height = map_mode ? source.height / step * step : source.height;
    ASSERT_EQ(png.width, width);
    ASSERT_EQ(png.height, height);
    size_t mismatches = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const size_t at = 3 * (size_t{y} * width + x);
            const RgbColor shown{png.rgb[at], png.rgb[at + 1], png.rgb[at + 2]};
            if (shown != source.shown(x, y) && mismatches++ < 3)
                ADD_FAILURE() << "pixel " << x << "," << y << " differs from the source";
        }
    EXPECT_EQ(mismatches, 0u);

    ScratchDir second;
    copy_as(first.file(picture), second.file(picture));
    args = options;
    args.push_back(picture);
    const ProgramResult again = run_tessoir(args, second.path);
    ASSERT_EQ(again.status, 0) << again.err;
    const std::vector<std::string> written = first.entries();
    for (const std::string& name : written) {
        if (name == picture || first.file(name) == first.file(fs::path(source.file).filename())) continue;
        EXPECT_TRUE(read_bytes(first.file(name)) == read_bytes(second.file(name))) << name << " differs";
    }
    EXPECT_EQ(second.entries().size() + 1, written.size());
}

bool is_map_mode(const std::vector<std::string>& options) {
    for (const std::string& option : options)
        if (option == "-m" || option == "-M" || option == "-mm" || option == "-MM") return true;
    return false;
}

TEST(UnpackRoundTrip, MapOptionSetsOverTheCorpusScenes) {
    for (const auto& [name, extension] :
         {std::pair{"scene_tiles256_pcx_pil", ".pcx"}, {"scene_tiles256_bmp4_im", ".bmp"}}) {
        const SourcePicture source = corpus_picture(name, extension);
        for (const MapOptions& o : map_option_sets()) expect_round_trip(source, o.args, o.tile, true);
    }
    // A picture of 41 x 24 pixels keeps its whole tiles: 5 x 3 of them.
    expect_round_trip(corpus_picture("pcx8_pil_w41", ".pcx"), {"-m"}, 8, true);
}

TEST(UnpackRoundTrip, BitmapDepthsAndTileOrders) {
    const SourcePicture bmp8 = corpus_picture("bmp8_pil_w20_cu5", ".bmp");
    const SourcePicture bmp4 = corpus_picture("bmp4_npbm_w16", ".bmp");
    const SourcePicture pcx = corpus_picture("pcx8_pil_w41", ".pcx");
    const SourcePicture sprites = corpus_picture("scene_sprites64_bmp8_pil", ".bmp");
    expect_round_trip(bmp8, {"-c256"}, 0, false);
    expect_round_trip(pcx, {"-c256"}, 0, false);
    expect_round_trip(bmp4, {"-c16"}, 0, false);
    expect_round_trip(bmp8, {"-c32k"}, 0, false);
    expect_round_trip(bmp4, {"-c32k"}, 0, false);
    expect_round_trip(sprites, {"-x"}, 0, false);
    const std::pair<std::vector<std::string>, uint32_t> orders[] = {
        {{"-t8"}, 8},
        {{"-t16"}, 16},
        {{"-t8", "-T32"}, 8},
        {{"-T16", "-t8"}, 8},
        {{"-t8", "-tc"}, 8},
        {{"-tc"}, 0},
        {{"-c16", "-t8", "-T16", "-tc"}, 8},
        {{"-c32k", "-t16", "-tc"}, 16},
    };
    for (const auto& [options, tile] : orders) expect_round_trip(sprites, options, tile, false);
}

// Every codec over the pictures and modes the compression tests pack.
TEST(UnpackRoundTrip, EveryCodec) {
    const std::pair<SourcePicture, std::vector<std::string>> inputs[] = {
        {corpus_picture("scene_tiles256_pcx_pil", ".pcx"), {"-m"}},
        {corpus_picture("scene_tiles256_bmp4_im", ".bmp"), {"-mm", "-c16"}},
        {corpus_picture("scene_sprites64_bmp8_pil", ".bmp"), {"-x"}},
        {corpus_picture("scene_sprites64_bmp8_pil", ".bmp"), {"-c32k", "-t8"}},
    };
    for (const auto& [source, mode] : inputs) {
        for (const char* codec : {"", "-ap", "-aps", "--codec=rle", "--codec=huffman", "--codec=lz77-optimal",
                                  "--codec=lz77-vram", "--codec=smallest"}) {
            std::vector<std::string> options = mode;
            options.push_back("-Z");
            if (*codec != '\0') options.push_back(codec);
            const bool map_mode = is_map_mode(options);
            expect_round_trip(source, options, map_mode || mode.back() == "-t8" ? 8 : 0, map_mode);
        }
    }
    // Packed blocks of one part only, in the text syntaxes.
    const SourcePicture scene = tile_scene();
    expect_round_trip(scene, {"-m", "-c16", "-zt", "--codec=lz77-optimal", "-f", "src"}, 8, true);
    expect_round_trip(scene, {"-m", "-zm", "--codec=smallest", "-f", "asm"}, 8, true);
    expect_round_trip(scene, {"-m", "-rs", "-zm", "-zt", "-ap", "-f", "arm"}, 8, true);
}

// The tile scene's right half in palette bank 1 (indices 17-31, colours of their own), for the
// bank modes. Entry 16 is entry 0's colour: colour 0 of a bank shows the backdrop.
SourcePicture banked_scene(const SourcePicture& wide, const std::string& path) {
    SourcePicture banked = wide;
    banked.file = path;
    banked.stem = "banked";
    for (uint32_t y = 0; y < banked.height; ++y)
        for (uint32_t x = banked.width / 2; x < banked.width; ++x) {
            uint8_t& index = banked.idx[y * banked.width + x];
            if (index != 0) index = static_cast<uint8_t>(index + 16);
        }
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c)
            banked.pal[3 * (16 + i) + c] = static_cast<uint8_t>(i == 0 ? wide.pal[c] : 255 - wide.pal[3 * i + c]);
    write_bmp8(path, banked.width, banked.height, banked.idx, banked.pal);
    return banked;
}

// Flips, banks, tile offsets, screen blocks, metatiles, rotate/scale maps and the syntaxes.
TEST(UnpackRoundTrip, LayoutsBanksAndSyntaxes) {
    const SourcePicture scene = tile_scene();
    ScratchDir made;
    const SourcePicture wide = wide_scene(scene, made.file("wide.bmp"));
    const SourcePicture banked = banked_scene(wide, made.file("banked.bmp"));
    struct Case {
        const SourcePicture* source;
        std::vector<std::string> options;
        uint32_t tile = 8;
    };
    const Case cases[] = {
        {&scene, {"-m", "-c16", "-b3", "-v7", "-mc"}},
        {&scene, {"-M", "-c16"}},
        {&scene, {"-m", "-t16", "-c16"}, 16},
        {&scene, {"-m", "-T16"}},
        {&scene, {"-m", "-rs", "-v3"}},
        {&scene, {"-m", "-rs", "-F", "-v3"}},
        {&scene, {"-m", "-c32k", "-v100"}},
        {&wide, {"-mm", "-mc", "-c16", "-b2"}},
        {&wide, {"-m", "-tc", "-T32"}},
        {&banked, {"-c16", "-m", "--tile-banks"}},
        {&banked, {"-c16", "-m", "--pack-banks", "-b4"}},
        {&scene, {"-m", "-c16", "-f", "src"}},
        {&scene, {"-m", "-f", "src", "--header"}},
        {&scene, {"-m", "-rs", "-F", "-f", "asm"}},
        {&scene, {"-m", "-c32k", "-f", "arm"}},
        {&scene, {"-c16", "-Z", "-aps", "-f", "arm"}, 0},
    };
    for (const Case& c : cases) expect_round_trip(*c.source, c.options, c.tile, is_map_mode(c.options));
}

// The picture with its indices taken modulo `colors`: few enough for 1- and 2-bit data.
SourcePicture few_colors(const SourcePicture& source, uint8_t colors, const std::string& path,
                         const std::string& stem) {
    SourcePicture few = source;
    few.file = path;
    few.stem = stem;
    for (uint8_t& index : few.idx) index = static_cast<uint8_t>(index % colors);
    write_bmp8(path, few.width, few.height, few.idx, few.pal);
    return few;
}

// 1- and 2-bit tiles and bitmaps (a bitmap's last byte filled in part), and sprite frames.
TEST(UnpackRoundTrip, SmallPixelsAndFrames) {
    ScratchDir made;
    const SourcePicture scene = tile_scene();
    const SourcePicture scene4 = few_colors(scene, 4, made.file("scene4.bmp"), "scene4");
    const SourcePicture scene2 = few_colors(scene, 2, made.file("scene2.bmp"), "scene2");
    const SourcePicture odd = corpus_picture("pcx8_pil_w41", ".pcx");
    const SourcePicture odd2 = few_colors(odd, 2, made.file("odd2.bmp"), "odd2");
    const SourcePicture odd4 = few_colors(odd, 4, made.file("odd4.bmp"), "odd4");
    const SourcePicture sprites = corpus_picture("scene_sprites64_bmp8_pil", ".bmp");
    const SourcePicture sprites2 = few_colors(sprites, 2, made.file("sprites2.bmp"), "sprites2");
    struct Case {
        const SourcePicture* source;
        std::vector<std::string> options;
        uint32_t tile;
    };
    const Case cases[] = {
        {&scene4, {"--bpp=2", "-m"}, 8},
        {&scene4, {"--bpp=2", "-m", "-b5", "-v9", "-Z"}, 8},
        {&scene2, {"--bpp=1", "-M", "-f", "src"}, 8},
        {&odd2, {"--bpp=1"}, 0},
        {&odd4, {"--bpp=2", "-Z", "--codec=rle"}, 0},
        {&scene2, {"--bpp=1", "-t8"}, 8},
        {&sprites, {"--frame=16x32"}, 8},
        {&sprites, {"-c16", "--frame=32x16", "-Z"}, 8},
        {&sprites, {"-m", "--frame=16x16"}, 8},
        {&sprites2, {"--bpp=1", "--frame=8x16", "-f", "asm"}, 8},
    };
    for (const Case& c : cases) expect_round_trip(*c.source, c.options, c.tile, is_map_mode(c.options));
}

// --- Data built by hand -------------------------------------------------------------------

void put_u16(Bytes& bytes, uint16_t value) {
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

Bytes words(std::initializer_list<uint16_t> values) {
    Bytes bytes;
    for (const uint16_t v : values) put_u16(bytes, v);
    return bytes;
}

// A picture as the converter's PNG reader gets it back.
struct Shown {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bits = 0;                        // of the PNG: 1, 2, 4, 8, or 8 per component for RGB
    std::vector<uint8_t> indices;             // indexed pictures
    std::vector<std::array<uint8_t, 3>> rgb;  // palette colours, or the pixels of an RGB picture
};

Shown shown_picture(const std::string& path) {
    const Bytes file = read_bytes(path);
    Shown shown;
    const DecodedPng png = read_png(file);
    EXPECT_EQ(png.error, 0) << path;
    shown.width = png.width;
    shown.height = png.height;
    shown.bits = png.bit_depth;
    if (png.color_type != 3) {
        for (size_t i = 0; i + 2 < png.rgb.size(); i += 3)
            shown.rgb.push_back({png.rgb[i], png.rgb[i + 1], png.rgb[i + 2]});
        return shown;
    }
    ImageRecord image;
    EXPECT_EQ(decode_image(file, image), ImageError::NONE);
    shown.indices = image.pixels;
    const uint8_t highest = image.pixels.empty() ? 0 : *std::max_element(image.pixels.begin(), image.pixels.end());
    for (size_t i = 0; i <= highest; ++i)
        shown.rgb.push_back({image.palette[4 * i + 2], image.palette[4 * i + 1], image.palette[4 * i]});
    return shown;
}

std::array<uint8_t, 3> widened(uint16_t word) {
    const RgbColor c = expand_color(word);
    return {c.red, c.green, c.blue};
}

struct HandBuilt {
    const char* what;
    std::map<std::string, Bytes> files;
    std::vector<std::string> options;
    uint32_t width, height, bits;
    std::vector<uint8_t> indices;  // empty for an RGB picture
    std::vector<uint16_t> colors;  // the palette up to the highest index, or every pixel's colour
};

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A 4-bit 8 x 8 tile whose row r holds colours first..first+7 (mod 16).
Bytes tile4(uint8_t first) {
    Bytes tile;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; c += 2)
            tile.push_back(static_cast<uint8_t>(((first + r + c) & 15) | (((first + r + c + 1) & 15) << 4)));
    return tile;
}

// What the console shows for those tiles at (x, y) of a tile, with the flips and bank.
uint8_t tile4_index(uint8_t first, uint32_t x, uint32_t y, bool flip_h, bool flip_v, uint32_t bank) {
    const uint32_t c = flip_h ? 7 - x : x;
    const uint32_t r = flip_v ? 7 - y : y;
    const uint32_t value = (first + r + c) & 15;
    return static_cast<uint8_t>(value == 0 ? 0 : bank * 16 + value);
}

TEST(UnpackCommandLine, HandBuiltDataShowsItsPixels) {
    std::vector<HandBuilt> cases;
    {
        // Two 4-bit tiles, a 2 x 2 map with flips, banks 1 and 2 and the tile offset 5, and a
        // palette of three banks: each pixel is bank x 16 + colour, colour 0 index 0.
        Bytes tiles = tile4(0);
        const Bytes second = tile4(9);
        tiles.insert(tiles.end(), second.begin(), second.end());
        Bytes palette;
        std::vector<uint16_t> colors;
        for (uint16_t i = 0; i < 48; ++i) {
            const auto word = static_cast<uint16_t>((i * 0x0421 + i) & 0x7FFF);
            put_u16(palette, word);
            colors.push_back(word);
        }
        HandBuilt c{"4-bit map",
                    {{"t.bin", tiles}, {"m.bin", words({0x1005, 0x1406, 0x2805, 0x2C06})}, {"p.bin", palette}},
                    {"-m", "-c16", "-v5", "--width=2", "--tiles=t.bin", "--map=m.bin", "--palette=p.bin"},
                    16,
                    16,
                    8,
                    {},
                    colors};
        const bool flip_h[] = {false, true, false, true};
        const bool flip_v[] = {false, false, true, true};
        const uint8_t first[] = {0, 9, 0, 9};
        const uint32_t bank[] = {1, 1, 2, 2};
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x) {
                const size_t cell = (y / 8) * 2 + x / 8;
                c.indices.push_back(tile4_index(first[cell], x % 8, y % 8, flip_h[cell], flip_v[cell], bank[cell]));
            }
        c.colors.resize(*std::max_element(c.indices.begin(), c.indices.end()) + 1u);
        cases.push_back(c);
    }
    {
        // A 1-bit font of two 8 x 8 glyphs, the left pixel in the lowest bit, two glyphs across;
        // an option's separate value may end the command line, as no file follows.
        Bytes font;
        for (int r = 0; r < 8; ++r) font.push_back(static_cast<uint8_t>(1u << r));  // a diagonal
        for (int r = 0; r < 8; ++r) font.push_back(r % 2 == 0 ? 0xFF : 0x00);       // stripes
        HandBuilt c{"1-bit font",
                    {{"font.bin", font}, {"pal.bin", words({0x0000, 0x7FFF})}},
                    {"--bpp=1", "--width=2", "--tiles=font.bin", "--palette=pal.bin", "-t", "8"},
                    16,
                    8,
                    1,
                    {},
                    {0x0000, 0x7FFF}};
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 16; ++x) c.indices.push_back(x < 8 ? (x == y ? 1 : 0) : (y % 2 == 0 ? 1 : 0));
        cases.push_back(c);
    }
    {
        // The same font with its palette in an editor's file, JASC and GIMP, read as
        // --palette-from reads them.
        Bytes font;
        for (int r = 0; r < 8; ++r) font.push_back(static_cast<uint8_t>(1u << r));
        for (int r = 0; r < 8; ++r) font.push_back(r % 2 == 0 ? 0xFF : 0x00);
        const std::pair<const char*, std::string> editors[] = {
            {"pal.jasc.pal", "JASC-PAL\r\n0100\r\n2\r\n0 0 0\r\n255 255 255\r\n"},
            {"pal.gpl", "GIMP Palette\nName: font\n#\n  0   0   0\tblack\n255 255 255\twhite\n"},
        };
        for (const auto& [name, content] : editors) {
            HandBuilt c{name,
                        {{"font.bin", font}, {name, text(content)}},
                        {"--bpp=1", "--width=2", "--tiles=font.bin", std::string("--palette=") + name, "-t", "8"},
                        16,
                        8,
                        1,
                        {},
                        {0x0000, 0x7FFF}};
            for (uint32_t y = 0; y < 8; ++y)
                for (uint32_t x = 0; x < 16; ++x)
                    c.indices.push_back(x < 8 ? (x == y ? 1 : 0) : (y % 2 == 0 ? 1 : 0));
            cases.push_back(c);
        }
    }
    {
        // 2-bit tiles of 8 x 8 under a rotate/scale map of 8-bit entries, two of them across.
        Bytes tiles;
        for (int t = 0; t < 2; ++t)
            for (int i = 0; i < 16; ++i) tiles.push_back(t == 0 ? 0xE4 : 0x1B);  // 0,1,2,3 and 3,2,1,0
        HandBuilt c{"2-bit rotate/scale map",
                    {{"t.bin", tiles}, {"rs.bin", {1, 0, 0, 1}}, {"p.bin", words({0x001F, 0x03E0, 0x7C00, 0x7FFF})}},
                    {"-m", "-rs", "--bpp=2", "--width=2", "--tiles=t.bin", "--map=rs.bin", "--palette=p.bin"},
                    16,
                    16,
                    2,
                    {},
                    {0x001F, 0x03E0, 0x7C00, 0x7FFF}};
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x) {
                const size_t cell = (y / 8) * 2 + x / 8;
                const bool second_tile = cell == 0 || cell == 3;
                c.indices.push_back(static_cast<uint8_t>(second_tile ? 3 - x % 4 : x % 4));
            }
        cases.push_back(c);
    }
    {
        // The kept tiles of a map without their map: a sheet in the order of their numbers,
        // which -tc does not change (it numbers a map's tiles, it lays out a bitmap's).
        Bytes tiles;
        for (uint8_t t = 1; t <= 4; ++t) tiles.insert(tiles.end(), 64, t);
        HandBuilt c{"tiles of a map as a sheet",
                    {{"t.bin", tiles}, {"p.bin", words({0, 1, 2, 3, 4})}},
                    {"-m", "-tc", "--width=2", "--tiles=t.bin", "--palette=p.bin"},
                    16,
                    16,
                    8,
                    {},
                    {0, 1, 2, 3, 4}};
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x) c.indices.push_back(static_cast<uint8_t>(1 + (y / 8) * 2 + x / 8));
        cases.push_back(c);
    }
    // A 15-bit bitmap, 3 pixels across: colour words as they are, no palette.
    cases.push_back({"15-bit bitmap",
                     {{"b.bin", words({0x001F, 0x03E0, 0x7C00, 0x0000, 0x7FFF, 0x4210})}},
                     {"--bpp=16", "--width=3", "--tiles=b.bin"},
                     3,
                     2,
                     8,
                     {},
                     {0x001F, 0x03E0, 0x7C00, 0x0000, 0x7FFF, 0x4210}});
    {
        // One C file holding all three arrays, named as another converter names them: one 8 x 8
        // tile shown as it is and mirrored; the map's width from --width, its data padded by a
        // zero entry.
        std::string tile = "const unsigned char shipTiles[64] = {";
        for (uint32_t i = 0; i < 64; ++i) tile += std::to_string((i % 8 + i / 8) % 4) + (i < 63 ? ", " : "};\n");
        HandBuilt c{"one C file of three arrays",
                    {{"ship.c", text("const unsigned short shipPal[4] = {0x0000, 0x001F, 0x03E0, 0x7C00};\n" + tile +
                                     "const unsigned short shipMap[3] = {0x0000, 0x0400, 0x0000};\n")}},
                    {"--width=2", "--tiles=ship.c", "--map=ship.c", "--palette=ship.c"},
                    16,
                    8,
                    8,
                    {},
                    {0x0000, 0x001F, 0x03E0, 0x7C00}};
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 16; ++x) c.indices.push_back(static_cast<uint8_t>(((x < 8 ? x : 15 - x) + y) % 4));
        cases.push_back(c);
    }
    // A map whose comment gives its size, with zero padding past its entries, and a palette
    // padded to an odd length: the padding is dropped.
    cases.push_back({"padded GNU assembler map",
                     {{"tiles.raw", Bytes(64, 1)},
                      {"pic.map.s", text("@\n@ 1x2 map data\n@\npic_Map:\n\t.hword 0x0000, 0x0800, 0x0000, 0x0000\n")},
                      {"pal.raw", {0, 0, 0x1F, 0x00, 0}}},
                     {"-m", "--tiles=tiles.raw", "--map=pic.map.s", "--palette=pal.raw"},
                     8,
                     16,
                     8,
                     std::vector<uint8_t>(128, 1),
                     {0x0000, 0x001F}});
    for (const HandBuilt& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        for (const auto& [name, bytes] : c.files) ASSERT_TRUE(write_bytes(dir.file(name), bytes));
        std::vector<std::string> args = {"-q", "--unpack=out.png"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramResult r = run_tessoir(args, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const Shown shown = shown_picture(dir.file("out.png"));
        EXPECT_EQ(shown.width, c.width);
        EXPECT_EQ(shown.height, c.height);
        EXPECT_EQ(shown.bits, c.bits);
        EXPECT_EQ(shown.indices, c.indices);
        std::vector<std::array<uint8_t, 3>> colors;
        for (const uint16_t word : c.colors) colors.push_back(widened(word));
        EXPECT_EQ(shown.rgb, colors);
    }
}

// --- Data that is no picture, and options that make no run ---------------------------------

const std::string BANNER =
    "\n=======================\nTessoir Converter v0.13\n-----------------------\n"
    "paletted images to GBA data\n=======================\n\n";

struct Refused {
    const char* what;
    std::map<std::string, Bytes> files;
    std::vector<std::string> args;
    std::string error;  // the one error line, without its prefix
};

void expect_refused(const Refused& c) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    for (const auto& [name, bytes] : c.files) ASSERT_TRUE(write_bytes(dir.file(name), bytes));
    const std::vector<std::string> before = dir.entries();
    const ProgramResult r = run_tessoir(c.args, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, BANNER);
    EXPECT_EQ(r.err, "\n***ERROR: " + c.error + "\n");
    EXPECT_EQ(dir.entries(), before);
    for (const auto& [name, bytes] : c.files) EXPECT_EQ(read_bytes(dir.file(name)), bytes) << name;
}

TEST(UnpackCommandLine, BadDataIsOneErrorLineNamingTheFile) {
    const Bytes tile(64, 5);  // one 8 x 8 tile of index 5
    const Bytes palette = words({0, 1, 2, 3, 4, 5, 6, 7});
    const std::vector<std::string> unpack = {"--unpack=out.png", "--tiles=t.bin"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = unpack;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const Refused cases[] = {
        {"a map entry past the tiles",
         {{"t.bin", tile}, {"m.bin", words({0x0000, 0x0001})}, {"p.bin", palette}},
         with({"--map=m.bin", "--palette=p.bin", "--width=2"}),
         "m.bin: the map entry for tile (1, 0), 0x0001, shows tile 1, but the tile data holds 1 tiles"},
        {"a map entry below the tile offset",
         {{"t.bin", tile}, {"m.bin", words({0x0003})}, {"p.bin", palette}},
         with({"-v4", "--map=m.bin", "--palette=p.bin", "--width=1"}),
         "m.bin: the map entry for tile (0, 0), 0x0003, shows tile index 3, below the tile offset 4"},
        {"a palette shorter than the indices need",
         {{"t.bin", tile}, {"p.bin", words({0, 1})}},
         with({"--palette=p.bin", "--width=1", "-t8"}),
         "p.bin: pixel (0, 0) needs palette entry 5, but the palette's 2 colours fill entries 0-1"},
        {"16 colours in bank 2 past a palette of one bank",
         {{"t.bin", Bytes(32, 0x11)}, {"m.bin", words({0x2000})}, {"p.bin", palette}},
         with({"-c16", "--map=m.bin", "--palette=p.bin", "--width=1"}),
         "p.bin: pixel (0, 0) needs palette entry 33 (colour 1 of bank 2), but the palette's 8 colours fill entries "
         "0-7"},
        {"no palette at all",
         {{"t.bin", tile}},
         with({"--width=8"}),
         "t.bin: pixel (0, 0) needs palette entry 5, but no palette was given (--palette=FILE)"},
        {"a packed block that does not unpack",
         {{"t.bin", {0x10, 0x00, 0x01, 0x00, 0x00, 'a', 'b'}}, {"p.bin", palette}},
         with({"-zt", "--palette=p.bin", "--width=8"}),
         "t.bin: LZ77 stream ends at byte 7 with 2 of its 256 bytes unpacked"},
        {"tiles that are not whole tiles",
         {{"t.bin", Bytes(65, 5)}, {"m.bin", words({0})}, {"p.bin", palette}},
         with({"--map=m.bin", "--palette=p.bin", "--width=1"}),
         "t.bin: tile data of 65 bytes is not a whole number of 64-byte tiles"},
        {"a raw map without --width",
         {{"t.bin", tile}, {"m.bin", words({0})}},
         with({"--map=m.bin"}),
         "m.bin: a map without a \"WxH map data\" comment (raw data has none) needs --width=TILES, the entries "
         "across"},
        {"--width against the map's comment",
         {{"t.bin", tile}, {"m.c", text("/*\n * 2x1 map data\n */\nconst unsigned short m_Map[2] = {0, 0};\n")}},
         with({"--map=m.c", "--width=1"}),
         "m.c: its comment gives 2x1 entries, but --width is 1"},
        {"a map that is not whole rows",
         {{"t.bin", tile}, {"m.bin", words({0, 0, 1})}, {"p.bin", palette}},
         with({"--map=m.bin", "--palette=p.bin", "--width=2"}),
         "m.bin: 3 entries do not make whole rows of 2"},
        {"a file that is not there", {}, with({"--width=8"}), "t.bin: file not found"},
        {"a text file that is no array",
         {{"t.c", text("const unsigned char t_Tiles[2] = {1, two};\n")}},
         {"--unpack=out.png", "--tiles=t.c", "--width=2"},
         "t.c: line 1: 'two' is not a number"},
        {"two arrays named as the map",
         {{"t.bin", tile},
          {"m.c", text("const unsigned short a_Map[1] = {0};\nconst unsigned short b_Map[1] = {0};\n")}},
         with({"--map=m.c", "--width=1"}),
         "m.c: holds more than one array named as the map: a_Map and b_Map"},
        {"a text file of declarations only",
         {{"t.c", text("extern const unsigned char t_Tiles[64];\n")}},
         {"--unpack=out.png", "--tiles=t.c", "--width=8"},
         "t.c: holds no data array"},
        {"an empty file", {{"t.bin", {}}}, with({"--width=8"}), "t.bin: holds no data"},
        {"several arrays and none named as the part",
         {{"t.c", text("const unsigned char a[1] = {1};\nconst unsigned char b[1] = {2};\n")}},
         {"--unpack=out.png", "--tiles=t.c", "--width=1"},
         "t.c: holds the arrays a, b; none of them is named as the tiles (a name ending in Tiles or Bitmap)"},
    };
    for (const Refused& c : cases) expect_refused(c);
}

TEST(UnpackCommandLine, OptionsThatMakeNoRunAndOutputsThatWouldOverwrite) {
    const std::map<std::string, Bytes> files = {{"t.bin", Bytes(64, 1)}, {"p.bin", words({0, 0x7FFF})}};
    const Refused cases[] = {
        {"a picture to convert as well",
         files,
         {"--unpack=out.png", "--tiles=t.bin", "--width=8", "pic.bmp"},
         "--unpack reads the files that --tiles, --map and --palette name, and no others: pic.bmp is one too many"},
        {"no tiles",
         files,
         {"--unpack=out.png", "--palette=p.bin"},
         "--unpack needs --tiles=FILE, the tiles or bitmap to show"},
        {"a report",
         files,
         {"--unpack=out.png", "--tiles=t.bin", "--width=8", "--report=r.json"},
         "--report describes conversions, and --unpack converts nothing"},
        {"--tiles in a conversion",
         files,
         {"--tiles=t.bin", "pic.bmp"},
         "--tiles is an option of --unpack, which was not given"},
        {"the picture over its own tiles",
         files,
         {"--unpack=t.bin", "--tiles=t.bin", "--palette=p.bin", "--width=8"},
         "the output t.bin of --unpack would overwrite the input file t.bin"},
    };
    for (const Refused& c : cases) expect_refused(c);
}

// The picture is an output like any other: listed, named in the dependency file with the files
// read, and saved only when the whole run worked.
TEST(UnpackCommandLine, ListedAndDependedOnLikeEveryOutput) {
    ScratchDir dir;
    ASSERT_TRUE(write_bytes(dir.file("t.bin"), Bytes(64, 1)));
    ASSERT_TRUE(write_bytes(dir.file("p.bin"), words({0, 0x7FFF})));
    const std::vector<std::string> args = {"--depfile=d.d", "--unpack=out.png", "--tiles=t.bin", "--palette=p.bin",
                                           "--width=8"};
    std::vector<std::string> listing = args;
    listing.insert(listing.begin(), "--list-outputs");
    const ProgramResult listed = run_tessoir(listing, dir.path);
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, "out.png\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"p.bin", "t.bin"}));

    const ProgramResult r = run_tessoir(args, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, BANNER + "Unpacked: t.bin, p.bin (8x8 pixel, 2 colors)\nSaving picture to: out.png ... ok\n");
    EXPECT_EQ(read_text(dir.file("d.d")), "d.d \\\n out.png: \\\n t.bin \\\n p.bin\n\nt.bin:\n\np.bin:\n");
    const Shown shown = shown_picture(dir.file("out.png"));
    EXPECT_EQ(shown.indices, std::vector<uint8_t>(64, 1));
}

}  // namespace
