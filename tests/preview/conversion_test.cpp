// Previews of real conversions: the built program converts a fixture, the preview is drawn from
// the files it wrote, and (the conversions being lossless) it must show the source picture in
// 15-bit colour, pixel for pixel.
#include <gtest/gtest.h>

#include "common/bmp_writer.h"
#include "common/files.h"
#include "common/run_program.h"
#include "common/scratch_dir.h"
#include "preview/render.h"
#include "tests/preview/source_picture.h"
#include "tiles/tile_order.h"

using namespace tessoir;

namespace {

// One conversion to run, with what its options mean for reading the files back. Nothing derives
// the later fields from the options, so both must be kept in agreement by hand: a row with -c16
// also has to say INDEX_4, or the written pixels would be decoded at the wrong depth.
struct Case {
    std::vector<std::string> options;
    bool wide = false;  // the 512 x 256 picture (a 64 x 32 map) in place of the 256 x 256 scene
    PixelFormat format = PixelFormat::INDEX_8;
    bool map = true;
    // May be 0 only where map is false, since render_output divides the picture's size by it to
    // get the map's size.
    uint32_t tile = 8;
    uint32_t metatile = 0;
    bool tiles_as_columns = false;
    bool map_columns = false;
    bool screen_blocks = false;
    int32_t offset = 0;
    uint32_t bank = 0;
    bool rotate_scale = false;
};

// Joins byte pairs low byte first, so 0x34, 0x12 becomes 0x1234. A last byte without a partner is
// dropped.
std::vector<uint16_t> words_of(const std::vector<uint8_t>& bytes) {
    std::vector<uint16_t> words(bytes.size() / 2);
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return words;
}

// Draws the preview from the files the conversion wrote.
Rendered render_output(const ScratchDir& dir, const std::string& stem, const Case& c, const SourcePicture& image) {
    const std::vector<uint8_t> pixels = read_bytes(dir.file(stem + ".raw"));
    // 15-bit pixels carry their own colour, so the palette stays empty and master.pal is not read.
    const std::vector<uint16_t> palette =
        c.format == PixelFormat::COLOR_15 ? std::vector<uint16_t>{} : words_of(read_bytes(dir.file("master.pal")));
    const TileOrder order =
        applied_tile_order(image.width, image.height, c.tile, c.metatile, c.tiles_as_columns, c.map);
    // Without a map the tile order alone places the pixels, so this returns before a .map file is
    // looked for.
    if (!c.map) return render_bitmap({pixels, c.format, image.width, image.height, order}, {palette});

    const std::vector<uint8_t> map_bytes = read_bytes(dir.file(stem + ".map"));
    // A rotate/scale map has one byte per entry, the other kind two. The single bytes are widened
    // here so that one MapView type takes both.
    const std::vector<uint16_t> entries =
        c.rotate_scale ? std::vector<uint16_t>(map_bytes.begin(), map_bytes.end()) : words_of(map_bytes);
    // The map's size counts tiles, not pixels: 512 x 256 in tiles of 8 gives 64 x 32, and 256 x
    // 256 in tiles of 16 gives 16 x 16.
    MapView map{entries, image.width / c.tile, image.height / c.tile};
    map.rotate_scale = c.rotate_scale;
    map.tile_offset = c.offset;
    map.column_order = c.map_columns;
    map.screen_blocks = c.screen_blocks;
    map.metatile_size = order.metatile_size;
    // A 16-colour palette goes into the bank the map names; a whole palette from entry 0.
    const PaletteView loaded{palette, c.format == PixelFormat::INDEX_4 ? c.bank : 0};
    return render_map({pixels, c.format, order.tile_size}, map, loaded);
}

TEST(PreviewConversion, ShowsTheSourcePicture) {
    using enum PixelFormat;
    // The values follow the order of Case's fields. In the third row -c16 stands behind INDEX_4,
    // -mc behind the second true (map_columns), -v7 behind the offset 7 and -b3 behind the bank 3.
    // A field inserted in the middle of Case would shift every value after it.
    const Case cases[] = {
        {{"-m"}},
        {{"-m", "-c16"}, false, INDEX_4},
        {{"-m", "-c16", "-b3", "-v7", "-mc"}, false, INDEX_4, true, 8, 0, false, true, false, 7, 3},
        {{"-m", "-T16"}, false, INDEX_8, true, 8, 16},
        {{"-m", "-t16", "-c16"}, false, INDEX_4, true, 16},
        {{"-m", "-rs", "-F", "-v3"}, false, INDEX_8, true, 8, 0, false, false, false, 3, 0, true},
        {{"-m", "-c32k", "-v100"}, false, COLOR_15, true, 8, 0, false, false, false, 100},
        {{"-mm", "-mc", "-c16", "-b2"}, true, INDEX_4, true, 8, 0, false, true, true, 0, 2},
        {{"-m", "-tc", "-T32"}, true, INDEX_8, true, 8, 32, true},
        {{}, false, INDEX_8, false, 0},
        {{"-c16", "-t8", "-T16", "-tc"}, false, INDEX_4, false, 8, 16, true},
        {{"-c32k", "-t16", "-tc"}, true, COLOR_15, false, 16, 0, true},
    };
    const SourcePicture scene = tile_scene();
    ASSERT_EQ(scene.idx.size(), 256u * 256);
    ASSERT_EQ(scene.pal.size(), 3u * 256);
    // Declared outside the loop because the wide picture's path lies in it, and later cases still
    // stage that picture.
    ScratchDir source;
    const SourcePicture wide = wide_scene(scene, source.file("wide.bmp"));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options) + (c.wide ? " wide" : ""));
        const SourcePicture& image = c.wide ? wide : scene;
        // render_output appends .raw and .map to this stem; master.pal has the same name for
        // either picture.
        const std::string stem = c.wide ? "wide" : "scene_tiles256_bmp4_im";
        ScratchDir dir;
        std::vector<std::string> args = c.options;
        args.push_back(dir.stage(image.file));
        const ProgramResult run = run_tessoir(args, dir.path);
        ASSERT_EQ(run.status, 0) << run.err;

        const Rendered rendered = render_output(dir, stem, c, image);
        // A failed preview ends the test here, and the size checks below do the same, so the pixel
        // loop never runs over a picture of another size.
        ASSERT_EQ(rendered.error, "");
        EXPECT_EQ(rendered.missing_tiles, 0u);
        EXPECT_EQ(rendered.missing_colors, 0u);
        ASSERT_EQ(rendered.picture.width, image.width);
        ASSERT_EQ(rendered.picture.height, image.height);
        size_t mismatches = 0;
        for (uint32_t y = 0; y < image.height; ++y)
            for (uint32_t x = 0; x < image.width; ++x) {
                // The counter moves only when a pixel differs, because && stops early otherwise.
                // The first three differences are reported by position and the rest are just
                // counted, so a wholly wrong scene gives three messages and a total of 65536.
                if (pixel_at(rendered.picture, x, y) != image.shown(x, y) && mismatches++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << " differs from the source";
            }
        EXPECT_EQ(mismatches, 0u);
    }
}

}  // namespace
