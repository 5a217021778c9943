// Real conversions turned back into pictures: the built program converts a fixture in every
// depth, layout, syntax and codec; the files it wrote are read back (arrays parsed, streams
// unpacked) and rebuilt into a picture that must show the source pixel for pixel. Saved as a
// PNG and converted again with the same options, that picture gives the same files, byte for
// byte.
#include <gtest/gtest.h>

#include <optional>

#include "common/bmp_writer.h"
#include "common/files.h"
#include "common/run_program.h"
#include "common/scratch_dir.h"
#include "output/array_reader.h"
#include "output/unpack.h"
#include "preview/png.h"
#include "preview/rebuild.h"
#include "tests/preview/source_picture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Selects the source picture, and with it the stem of the output files.
enum class Scene { TILES, WIDE, BANKED };

// The defaults describe a plain -m conversion of the tile scene, so a row names just the fields
// its options change. Designated initialisers must follow the order of declaration, which matters
// when a field is added or moved.
struct Case {
    std::vector<std::string> options;
    Scene scene = Scene::TILES;
    PixelFormat format = PixelFormat::INDEX_8;
    bool map = true;
    uint32_t tile = 8;
    uint32_t metatile = 0;
    bool tiles_as_columns = false;
    bool map_columns = false;
    bool screen_blocks = false;
    int32_t offset = 0;
    uint32_t bank = 0;  // where a 16-colour palette is loaded
    bool rotate_scale = false;
    // Empty means binary files. Any other value is appended to the names, as in .raw.c, and makes
    // read_block parse the contents as text.
    std::string suffix = "";                            // of the text syntaxes
    // Left unset, blocks are taken as read. When set, at least one block of the conversion must
    // really have been packed.
    std::optional<PackedFormat> packed = std::nullopt;  // every block packed
};

// The wide scene with its right half in palette bank 1 (indices 17-31, colours of their own),
// for --tile-banks. Entry 16 is entry 0's colour: colour 0 of a bank shows the backdrop.
SourcePicture banked_scene(const SourcePicture& wide, const std::string& path) {
    SourcePicture banked = wide;
    banked.file = path;
    banked.stem = "banked";
    for (uint32_t y = 0; y < banked.height; ++y)
        for (uint32_t x = banked.width / 2; x < banked.width; ++x) {
            uint8_t& index = banked.idx[y * banked.width + x];
            // Moves the pixel to the same colour number in the next bank: 5 becomes 21, and 15
            // becomes 31. Index 0 stays, since it shows the backdrop in either bank. This relies
            // on the wide scene using indices below 16.
            if (index != 0) index = static_cast<uint8_t>(index + 16);
        }
    // Each colour of bank 1 after the first is the inverse of its counterpart in bank 0, so 40
    // becomes 215. No byte equals its own inverse, nor do its upper five bits, so a tile drawn
    // from the wrong bank shows in 15-bit colour too.
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c)
            banked.pal[3 * (16 + i) + c] = static_cast<uint8_t>(i == 0 ? wide.pal[c] : 255 - wide.pal[3 * i + c]);
    // The converter reads files, so the changed picture has to be on disk before a case stages it.
    write_bmp8(path, banked.width, banked.height, banked.idx, banked.pal);
    return banked;
}

// One written block: the array of a text file, unpacked when the blocks were packed (counted in
// `packed`; a block that packing did not shrink was written plain).
Bytes read_block(const std::string& path, const Case& c, int& packed) {
    // Parsing comes before unpacking because in a text file the packed bytes are the contents of
    // the array. Binary files skip the first step and unpacked cases the second.
    Bytes bytes = read_bytes(path);
    EXPECT_FALSE(bytes.empty()) << path;
    if (!c.suffix.empty()) {
        const std::string text(bytes.begin(), bytes.end());
        // The syntax is detected from the text itself; the suffix could not tell, as both asm and
        // arm output end in .s.
        const ReadArrays read = read_arrays(text, detect_syntax(text));
        EXPECT_EQ(read.error, "") << path;
        EXPECT_EQ(read.arrays.size(), 1u) << path;
        // EXPECT_EQ does not leave the function, so this return keeps arrays[0] from being read
        // when there is none.
        if (read.arrays.size() != 1) return {};
        bytes = read.arrays[0].bytes;
    }
    if (!c.packed) return bytes;
    // The format names a family, not a codec: the LZ77, run-length and Huffman cases all pass BIOS
    // here.
    Unpacked unpacked = unpack_written_block(bytes, *c.packed);
    EXPECT_EQ(unpacked.error, "") << path;
    packed += unpacked.plain ? 0 : 1;
    // A member of a local is not moved implicitly on return, so without std::move the bytes would
    // be copied.
    return std::move(unpacked.bytes);
}

// Takes the low byte first: 0x1F, 0x7C becomes 0x7C1F. An odd byte at the end is ignored.
std::vector<uint16_t> words_of(const Bytes& bytes) {
    std::vector<uint16_t> words(bytes.size() / 2);
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return words;
}

// Reads the blocks of one conversion and describes them to rebuild_picture. `packed` is added to
// by each block read, so the caller has to start it at 0.
RebuiltPicture rebuild_output(const ScratchDir& dir, const std::string& stem, const Case& c, const SourcePicture& image,
                              int& packed) {
    const Bytes tiles = read_block(dir.file(stem + ".raw" + c.suffix), c, packed);
    const std::vector<uint16_t> palette = c.format == PixelFormat::COLOR_15
                                              ? std::vector<uint16_t>{}
                                              : words_of(read_block(dir.file("master.pal" + c.suffix), c, packed));
    // From here on the tile size comes from the order, not from c.tile, which is 0 in some bitmap
    // cases and would make the division for tiles_across one by zero.
    const TileOrder order =
        applied_tile_order(image.width, image.height, c.tile, c.metatile, c.tiles_as_columns, c.map);
    ConsoleData data{{tiles, c.format, order.tile_size}};
    // Only a 16-colour map case loads its palette at a bank. A bitmap has no map entries to name
    // one, so its palette starts at entry 0.
    data.palette = {palette, c.map && c.format == PixelFormat::INDEX_4 ? c.bank : 0};
    // With no map to place the tiles, the arrangement has to be given directly: how many tiles
    // make a row, and how they are grouped and ordered.
    if (!c.map) {
        data.tiles_across = image.width / order.tile_size;
        data.metatile_size = order.metatile_size;
        data.tiles_as_columns = order.tiles_as_columns;
        return rebuild_picture(data);
    }
    const Bytes map_bytes = read_block(dir.file(stem + ".map" + c.suffix), c, packed);
    // Rotate/scale entries are single bytes and are widened one by one; pairing them with words_of
    // would merge two entries into one.
    const std::vector<uint16_t> entries =
        c.rotate_scale ? std::vector<uint16_t>(map_bytes.begin(), map_bytes.end()) : words_of(map_bytes);
    // Here c.tile is safe to divide by only because each case with a map has a tile size of 8 or
    // 16.
    MapView map{entries, image.width / c.tile, image.height / c.tile};
    map.rotate_scale = c.rotate_scale;
    map.tile_offset = c.offset;
    map.column_order = c.map_columns;
    map.screen_blocks = c.screen_blocks;
    map.metatile_size = order.metatile_size;
    data.map = map;
    return rebuild_picture(data);
}

// Gives the colour at a position for either kind of rebuilt picture. An indexed one is looked up
// row by row, so (1, 2) in a picture 256 wide is index number 513. Coordinates are not checked
// here, so the caller must stay inside the picture.
RgbColor shown_at(const RebuiltPicture& picture, uint32_t x, uint32_t y) {
    if (picture.true_color) return pixel_at(picture.rgb, x, y);
    return picture.indexed.palette[picture.indexed.indices[size_t{y} * picture.indexed.width + x]];
}

TEST(RebuildConversion, ShowsTheSourceAndConvertsBackToTheSameFiles) {
    using enum PixelFormat;
    const std::string Z = "-Z";
    // The fields restate by hand what the options ask for: -t16 needs tile = 16, -T16 needs
    // metatile = 16 and -v7 needs offset = 7. A row where the two disagree fails although the
    // program may be right.
    const Case cases[] = {
        // Depths, flips, banks, offsets and layouts.
        {.options = {"-m"}},
        {.options = {"-M", "-c16"}, .format = INDEX_4},
        {.options = {"-m", "-c16", "-b3", "-v7", "-mc"},
         .format = INDEX_4,
         .map_columns = true,
         .offset = 7,
         .bank = 3},
        {.options = {"-m", "-T16"}, .metatile = 16},
        {.options = {"-m", "-t16", "-c16"}, .format = INDEX_4, .tile = 16},
        {.options = {"-m", "-rs", "-F", "-v3"}, .offset = 3, .rotate_scale = true},
        {.options = {"-m", "-c32k", "-v100"}, .format = COLOR_15, .offset = 100},
        {.options = {"-mm", "-mc", "-c16", "-b2"},
         .scene = Scene::WIDE,
         .format = INDEX_4,
         .map_columns = true,
         .screen_blocks = true,
         .bank = 2},
        {.options = {"-m", "-tc", "-T32"}, .scene = Scene::WIDE, .metatile = 32, .tiles_as_columns = true},
        {.options = {"-c16", "-m", "--tile-banks"}, .scene = Scene::BANKED, .format = INDEX_4},
        {.options = {"-c16", "-m", "--pack-banks", "-b4"}, .scene = Scene::BANKED, .format = INDEX_4, .bank = 4},
        // Bitmaps.
        {.options = {}, .map = false, .tile = 0},
        {.options = {"-c16", "-t8", "-T16", "-tc"},
         .format = INDEX_4,
         .map = false,
         .metatile = 16,
         .tiles_as_columns = true},
        {.options = {"-c32k", "-t16", "-tc"},
         .scene = Scene::WIDE,
         .format = COLOR_15,
         .map = false,
         .tile = 16,
         .tiles_as_columns = true},
        // Syntaxes.
        {.options = {"-m", "-c16", "-f", "src"}, .format = INDEX_4, .suffix = ".c"},
        {.options = {"-m", "-f", "src", "--header"}, .suffix = ".c"},
        {.options = {"-m", "-rs", "-F", "-f", "asm"}, .rotate_scale = true, .suffix = ".s"},
        {.options = {"-m", "-c32k", "-f", "arm"}, .format = COLOR_15, .suffix = ".s"},
        // Codecs, every block packed (or kept plain where that does not shrink it).
        {.options = {"-m", Z}, .packed = PackedFormat::BIOS},
        {.options = {"-m", "-c16", Z, "--codec=lz77-optimal", "-f", "src"},
         .format = INDEX_4,
         .suffix = ".c",
         .packed = PackedFormat::BIOS},
        {.options = {"-m", Z, "--codec=lz77-vram"}, .packed = PackedFormat::BIOS},
        {.options = {"-m", "-c16", Z, "--codec=smallest", "-f", "asm"},
         .format = INDEX_4,
         .suffix = ".s",
         .packed = PackedFormat::BIOS},
        {.options = {"-m", Z, "--codec=rle"}, .packed = PackedFormat::BIOS},
        {.options = {"-m", "-c32k", Z, "--codec=huffman"}, .format = COLOR_15, .packed = PackedFormat::BIOS},
        {.options = {"-m", "-rs", "-F", Z, "-ap"}, .rotate_scale = true, .packed = PackedFormat::APLIB},
        {.options = {"-c16", Z, "-aps", "-f", "arm"},
         .format = INDEX_4,
         .map = false,
         .tile = 0,
         .suffix = ".s",
         .packed = PackedFormat::APLIB_SAFE},
    };
    const SourcePicture scene = tile_scene();
    // Holds both derived pictures and stays in scope for all cases, as each run stages its input
    // from there.
    ScratchDir source;
    const SourcePicture wide = wide_scene(scene, source.file("wide.bmp"));
    const SourcePicture banked = banked_scene(wide, source.file("banked.bmp"));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        const SourcePicture& image = c.scene == Scene::TILES ? scene : c.scene == Scene::WIDE ? wide : banked;
        const std::string stem = c.scene == Scene::TILES ? "scene_tiles256_bmp4_im" : image.stem;
        ScratchDir first;
        // A copy that is kept for the second run, where only its last element, the input, is
        // replaced.
        std::vector<std::string> args = c.options;
        args.push_back(first.stage(image.file));
        const ProgramResult run = run_tessoir(args, first.path);
        ASSERT_EQ(run.status, 0) << run.err;

        int packed = 0;
        const RebuiltPicture rebuilt = rebuild_output(first, stem, c, image, packed);
        ASSERT_EQ(rebuilt.error, "");
        // One packed block is enough, since a small one such as a palette may be written plain.
        // With none packed, the case would pass without having tested the codec.
        EXPECT_TRUE(!c.packed || packed > 0) << "no block was packed";
        EXPECT_EQ(rebuilt.true_color, c.format == PixelFormat::COLOR_15);
        const uint32_t width = rebuilt.true_color ? rebuilt.rgb.width : rebuilt.indexed.width;
        const uint32_t height = rebuilt.true_color ? rebuilt.rgb.height : rebuilt.indexed.height;
        // shown_at indexes without a bounds check, so a picture of the wrong size must end the
        // test before the loop.
        ASSERT_EQ(width, image.width);
        ASSERT_EQ(height, image.height);
        size_t mismatches = 0;
        for (uint32_t y = 0; y < image.height; ++y)
            for (uint32_t x = 0; x < image.width; ++x)
                if (shown_at(rebuilt, x, y) != image.shown(x, y) && mismatches++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << " differs from the source";
        EXPECT_EQ(mismatches, 0u);

        // An indexed picture is saved as indexed, so its palette order and pixel indices reach the
        // second run. As plain colours they would be lost, and the palette file could come out
        // different.
        const EncodedPng png = rebuilt.true_color ? encode_png(rebuilt.rgb) : encode_indexed_png(rebuilt.indexed);
        ASSERT_EQ(png.error, "");
        // A separate directory keeps the second run from overwriting the files it is to be
        // compared with.
        ScratchDir second;
        ASSERT_TRUE(write_bytes(second.file(stem + ".png"), png.bytes));
        // Keeping the stem gives the second run's files the same names, which the comparison by
        // name needs. The bare name is enough because the program runs in the directory the PNG
        // was written to.
        args.back() = stem + ".png";
        const ProgramResult again = run_tessoir(args, second.path);
        ASSERT_EQ(again.status, 0) << again.err;
        const std::vector<std::string> files = first.entries();
        for (const std::string& name : files) {
            if (name.ends_with(".bmp")) continue;  // the input
            // Comparing inside EXPECT_TRUE keeps the contents of both files out of the failure
            // message; the name is what is reported.
            EXPECT_TRUE(read_bytes(first.file(name)) == read_bytes(second.file(name))) << name << " differs";
        }
        // The loop walks only the first directory and would miss a file that just the second run
        // wrote. Each directory holds one input besides the output, .bmp in one and .png in the
        // other, so the counts must match.
        EXPECT_EQ(second.entries().size(), files.size());
    }
}

}  // namespace
