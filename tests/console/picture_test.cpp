// Pictures are exact: the converter's raw output (tiles, map and palette, or a bitmap),
// unpacked on the console where it is packed, loaded into video memory and shown, must equal
// the source picture in 15-bit colour, pixel for pixel, at every map position.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "tests/console/console_conversion.h"
#include "tests/console/console_machine.h"
#include "tests/console/console_screen.h"

namespace {

struct PictureCase {
    const char* name;
    const char* fixture;
    std::vector<std::string> options;
};

std::vector<PictureCase> picture_cases() {
    return {
        // Map mode: 4 and 8 bits per pixel, mirrored tiles, banks, offsets, both map orders.
        {"tile scene, 16 colours", "scene_tiles256_bmp4_im.bmp", {"-m", "-c16"}},
        {"tile scene, 256 colours, offset 300", "scene_tiles256_tga_pil.tga", {"-m", "-v300"}},
        {"tile scene, 16 colours, screen blocks, bank 7, offset 100",
         "scene_tiles256_pcx_pil.pcx",
         {"-mm", "-c16", "-b7", "-v100"}},
        {"tile scene, 16 colours, not optimised, LZ77", "scene_tiles256_tim4.tim", {"-M", "-c16", "-Z"}},
        {"wide scene, 16 colours, screen blocks, bank 15", "wide.bmp", {"-mm", "-c16", "-b15"}},
        {"wide scene, 256 colours, row order", "wide.bmp", {"-m"}},
        {"square scene, 256 colours, screen blocks, aPLib", "square.bmp", {"-mm", "-Z", "-ap"}},
        {"square scene, 16 colours, row order, bank 1, offset 1, aPLib safe",
         "square.bmp",
         {"-m", "-c16", "-b1", "-v1", "-Z", "-aps"}},
        {"picture, 256 colours, LZ77", "scene_pic240_bmp8_im.bmp", {"-m", "-Z"}},
        {"picture, 256 colours, aPLib", "scene_pic240_pcx_npbm.pcx", {"-m", "-Z", "-ap"}},
        {"picture, 256 colours, offset 200, aPLib safe", "scene_pic240_tga_im.tga", {"-m", "-v200", "-Z", "-aps"}},
        {"sprites, 16 colours, bank 15, offset 900", "scene_sprites64_bmp8_pil.bmp", {"-m", "-c16", "-b15", "-v900"}},
        {"sprites, 256 colours, not optimised", "scene_sprites64_spr.spr", {"-M"}},
        {"sprites, 16 colours, screen blocks asked, 8 x 8 map", "scene_sprites64_tga_pil.tga", {"-mm", "-c16"}},
        // 16-colour tiles in palette banks of their own: packed by the converter, or drawn so.
        {"60 colours packed into palette banks, first bank 2", "banks.bmp", {"-m", "-c16", "--pack-banks", "-b2"}},
        {"picture drawn in palette banks", "drawn_banks.bmp", {"-m", "-c16", "--tile-banks"}},
        // Photo-like pictures of 28 to 99 colours in 15 bits, at most 6 in a tile (made by
        // tests/fixtures/photos/make_photos.sh): banks packed by the converter, from indexed and
        // from true-colour PNG files. The packing search is kept short; any packing must show
        // the picture exactly.
        {"photograph, 46 colours, palette banks packed",
         "rose_48.png",
         {"-m", "-c16", "--pack-banks", "--pack-time=0.1"}},
        {"plasma, 99 colours, palette banks packed, first bank 2",
         "plasma_100.png",
         {"-m", "-c16", "--pack-banks", "-b2", "--pack-time=0.1"}},
        {"corpus scene, 58 colours, palette banks packed, screen blocks",
         "scene_pic240_64.png",
         {"-mm", "-c16", "--pack-banks", "--pack-time=0.1"}},
        {"drawing from a true-colour PNG, 28 colours, palette banks packed",
         "wizard_64_rgb.png",
         {"-m", "-c16", "--pack-banks", "--pack-time=0.1"}},
        {"photograph, palette banks packed, blocks by the smallest codec",
         "rose_48.png",
         {"-m", "-c16", "--pack-banks", "--pack-time=0.1", "-Z", "--codec=smallest"}},
        // Bitmaps: mode 4 (256 colours), mode 3 (true colour), odd widths.
        {"picture bitmap, mode 4", "scene_pic240_bmp8_im.bmp", {}},
        {"picture bitmap, mode 4, aPLib safe", "scene_pic240_pcx_npbm.pcx", {"-Z", "-aps"}},
        {"picture bitmap, mode 3", "scene_pic240_tga_im.tga", {"-c32k"}},
        {"picture bitmap, mode 3, LZ77", "scene_pic240_pcx_npbm.pcx", {"-c32k", "-Z"}},
        {"sprite bitmap, mode 3, aPLib", "scene_sprites64_tga_pil.tga", {"-c32k", "-Z", "-ap"}},
        {"odd width bitmap, mode 4", "bmp8_im3_w37.bmp", {}},
        {"odd width bitmap, mode 3, LZ77", "bmp8_im3_w37.bmp", {"-c32k", "-Z"}},
        // True-colour PNG: beyond any palette in mode 3, and of few colours in a 16-colour map.
        {"true-colour picture of 3471 colours, mode 3", "tc_many_im.png", {"-c32k"}},
        {"true-colour picture of 3471 colours, mode 3, aPLib", "tc_many_im.png", {"-c32k", "-Z", "-ap"}},
        {"true-colour picture of 12 colours, 16-colour map", "tc_few_im.png", {"-m", "-c16"}},
        {"true-colour picture of 12 colours, 256-colour map, LZ77", "tc_few_im.png", {"-m", "-Z"}},
        // 16-colour bitmaps in tile order, shown through a map of their own.
        {"tile scene bitmap, 16 colours, tile order", "scene_tiles256_bmp4_im.bmp", {"-c16", "-t8"}},
        {"sprite bitmap, 16 colours, tile order, LZ77", "scene_sprites64_spr.spr", {"-c16", "-t8", "-Z"}},
    };
}

TEST(ConsolePictures, ConvertedPicturesShowPixelExact) {
    std::string why;
    Console* console = shared_console(&why);
    ASSERT_NE(console, nullptr) << why;
    for (const PictureCase& pc : picture_cases()) {
        SCOPED_TRACE(pc.name);
        const Picture picture = fixture_picture(pc.fixture);
        ASSERT_GT(picture.width, 0) << "no expected picture for " << pc.fixture;
        const Conversion c = conversion_of(pc.fixture, pc.options);
        ScratchDir scratch;
        Converted converted;
        why = convert(scratch.path, pc.fixture, c, &converted);
        if (!produced_files(why)) continue;
        EXPECT_EQ(show_and_compare(*console, c, converted, picture), "");
    }
}

// A 16-colour map-mode picture packed by every codec and loaded as a game loads it: the codecs
// meant for video memory unpacked straight into video and palette memory by the BIOS (LZ77 by
// SWI 0x12, run-length by 0x15, Huffman by 0x13, each block of the smallest codec by the call
// its header names), LZ77 by SWI 0x11 into work RAM and copied from there.
TEST(ConsolePictures, EveryCodecUnpacksA16ColorPictureOnTheConsole) {
    std::string why;
    Console* console = shared_console(&why);
    ASSERT_NE(console, nullptr) << why;
    const std::string fixture = "scene_tiles256_bmp4_im.bmp";
    const Picture picture = fixture_picture(fixture);
    ASSERT_GT(picture.width, 0);
    const struct {
        const char* codec;
        bool map_shrinks;  // the map's entries seldom repeat: run-length leaves it plain
    } codecs[] = {{"lz77", true}, {"lz77-optimal", true}, {"lz77-vram", true},
                  {"rle", false}, {"huffman", true},      {"smallest", true}};
    // The plain files, made once, that every codec's blocks must unpack to.
    const std::vector<std::string> options{"-m", "-c16", "-b3", "-v16"};
    ScratchDir plain_scratch;
    Converted plain;
    if (!produced_files(convert(plain_scratch.path, fixture, conversion_of(fixture, options), &plain))) return;
    for (const auto& codec : codecs) {
        SCOPED_TRACE(codec.codec);
        std::vector<std::string> packed = options;
        packed.insert(packed.end(), {"-Z", "--codec=" + std::string(codec.codec)});
        const Conversion c = conversion_of(fixture, packed);
        ScratchDir scratch;
        Converted converted;
        if (!produced_files(convert(scratch.path, fixture, c, &converted, &plain.written))) continue;
        EXPECT_TRUE(converted.written[0] != converted.plain[0]) << "tiles stored unpacked";
        EXPECT_EQ(converted.written[1] != converted.plain[1], codec.map_shrinks) << "map";
        EXPECT_EQ(show_and_compare(*console, c, converted, picture), "");

        // The negative control: the fixed encoder's blocks, unpacked in place by SWI 0x12 as
        // if they were safe for video memory, do not show the picture.
        if (c.packing == Packing::lz77) {
            Conversion as_if_safe = c;
            as_if_safe.packing = Packing::lz77_vram;
            EXPECT_NE(show_and_compare(*console, as_if_safe, converted, picture), "");
        }
    }
}

// The comparison stands on the converted data: one wrong map bit or palette entry in the
// converter's output must show.
TEST(ConsolePictures, CatchesOneWrongBitInConvertedMapOrPalette) {
    std::string why;
    Console* console = shared_console(&why);
    ASSERT_NE(console, nullptr) << why;
    const std::string fixture = "scene_tiles256_bmp4_im.bmp";
    const Picture picture = fixture_picture(fixture);
    const Conversion c = conversion_of(fixture, {"-m", "-c16", "-b3"});
    ScratchDir scratch;
    Converted converted;
    if (!produced_files(convert(scratch.path, fixture, c, &converted))) return;
    ASSERT_EQ(show_and_compare(*console, c, converted, picture), "");

    // Tile index bit 0 of the first entry that does not show tile 0: all kept tiles differ.
    Converted broken = converted;
    std::vector<uint8_t>& map = broken.written[1];
    size_t entry = 0;
    while (2 * entry + 1 < map.size() && (map[2 * entry] | ((map[2 * entry + 1] & 3) << 8)) == 0) entry++;
    ASSERT_LT(2 * entry + 1, map.size());
    map[2 * entry] ^= 0x01;
    broken.plain = broken.written;
    EXPECT_NE(show_and_compare(*console, c, broken, picture), "") << "map entry " << entry;

    // The lowest bit of red of the colour of the first coloured pixel of the first tile.
    broken = converted;
    const std::vector<uint8_t>& tiles = broken.written[0];
    size_t index = 0;
    for (uint8_t byte : tiles) {
        if (byte) {
            index = (byte & 0x0F) ? (byte & 0x0F) : (byte >> 4);
            break;
        }
    }
    ASSERT_NE(index, 0u);
    broken.written[2][2 * index] ^= 0x01;
    broken.plain = broken.written;
    EXPECT_NE(show_and_compare(*console, c, broken, picture), "") << "palette entry " << index;
}

// A photograph quantised with dithering keeps more than 15 colours in some tiles: --pack-banks
// refuses it, naming a tile that has that many, and writes nothing.
TEST(ConsolePictures, PhotographWithTooManyColorsInATileIsRefused) {
    const std::string fixture = "rose_dither_64.png";
    const Picture picture = fixture_picture(fixture);
    ASSERT_GT(picture.width, 0);
    ScratchDir scratch;
    ASSERT_TRUE(prepare_fixture(scratch.path, fixture));
    const ProgramResult r = run_tessoir({"-m", "-c16", "--pack-banks", fixture}, scratch.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(std::filesystem::exists(scratch.file("rose_dither_64.raw")));
    std::smatch named;
    ASSERT_TRUE(
        std::regex_search(r.err, named, std::regex(R"(rose_dither_64\.png: tile \((\d+), (\d+)\) has (\d+) colors)")))
        << r.err;
    const int tx = std::stoi(named[1]), ty = std::stoi(named[2]), count = std::stoi(named[3]);
    ASSERT_LT(tx, picture.width / 8);
    ASSERT_LT(ty, picture.height / 8);
    EXPECT_GT(count, 15);
    std::set<uint16_t> colors;  // the transparent colour among them when the tile shows it
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) colors.insert(picture_color(picture, tx * 8 + x, ty * 8 + y));
    EXPECT_TRUE(colors.size() == static_cast<size_t>(count) || colors.size() == static_cast<size_t>(count) + 1)
        << colors.size() << " colours in that tile";
}

}  // namespace
