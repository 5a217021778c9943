// Shared graphics on the console: two maps over the one tile set --shared-tiles writes, each
// showing its picture pixel for pixel, and a picture converted against a palette file, whose
// colours keep the file's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/bmp_writer.h"
#include "tests/console/console_conversion.h"
#include "tests/console/console_machine.h"
#include "tests/console/console_screen.h"

namespace {

namespace fs = std::filesystem;

// The picture as an 8-bit BMP of its first `colors` colours.
bool write_picture(const fs::path& path, const Picture& picture, int colors) {
    // Each colour word holds red in bits 0-4, green in 5-9 and blue in 10-14. Shifting a channel
    // left by 3 gives its byte, so 31 becomes 248, and shifting right by 3 again returns the same
    // word.
    std::vector<uint8_t> rgb;
    // The pixel indices are written unchanged, so `colors` must exceed the highest index in the
    // picture.
    for (int i = 0; i < colors; i++) {
        const uint16_t c = picture.colors[static_cast<size_t>(i)];
        rgb.insert(rgb.end(), {static_cast<uint8_t>((c & 31) << 3), static_cast<uint8_t>(((c >> 5) & 31) << 3),
                               static_cast<uint8_t>(((c >> 10) & 31) << 3)});
    }
    return write_bmp8(path, static_cast<uint32_t>(picture.width), static_cast<uint32_t>(picture.height),
                      picture.indices, rgb);
}

// A second level of the tile scene: mirrored left-right, its top rows of tiles moved to the
// bottom, and eight new tiles, each also mirrored, along its top. It shares every tile but those.
Picture second_level(const Picture& scene) {
    // The copy keeps the size and colours. Pixels are read from `scene`, not from `level`, so the
    // moves below cannot pick up pixels already overwritten.
    Picture level = scene;
    const int w = scene.width, h = scene.height;
    // Row 0 reads row 64 and column 0 reads column w - 1. The shift of 64 is eight whole tiles, so
    // with sides that are multiples of 8 the result stays on the tile grid and each moved tile is
    // a plain mirror image of a scene tile.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            level.indices[static_cast<size_t>(y * w + x)] =
                scene.indices[static_cast<size_t>(((y + 64) % h) * w + w - 1 - x)];
    for (int k = 0; k < 8; k++)
        for (int r = 0; r < 8; r++)
            for (int c = 0; c < 8; c++) {
                // The remainder keeps new pixels within the 16 colours written to the BMP. For k =
                // 7, r = 1, c = 2 the sum is 18 + 3 + 7 = 28, giving index 12.
                const auto v = static_cast<uint8_t>((c * (k + 2) + r * 3 + k) % 16);
                level.indices[static_cast<size_t>(r * w + k * 8 + c)] = v;
                // Tile k is mirrored into tile column 15 - k: for k = 0, pixel column 0 lands at x
                // = 127. The picture must therefore be at least 128 pixels wide.
                level.indices[static_cast<size_t>(r * w + (15 - k) * 8 + 7 - c)] = v;
            }
    return level;
}

ConsoleData plain_block(Console& console, WorkRamArea& area, const fs::path& file) {
    return load_block(console, area, read_bytes(file), Packing::none, 0);
}

TEST(ConsoleSharing, TwoMapsShowTheirPicturesFromOneSharedTileSet) {
    std::string why;
    Console* console = shared_console(&why);
    ASSERT_NE(console, nullptr) << why;
    const Picture scene = fixture_picture("scene_tiles256_bmp4_im.bmp");
    // The screens below use a fixed map width of 32 tiles, which is 256 / 8.
    ASSERT_EQ(scene.width, 256);
    const Picture level = second_level(scene);
    const struct {
        const char* name;
        std::vector<std::string> options;
        // These repeat by hand what the options ask for, -b3 as bank 3 and -v40 as offset 40.
        // Change both together, or the screen is set up for other data than was converted.
        int bits_per_pixel, bank, offset;
    } cases[] = {
        {"16 colours, bank 3", {"-m", "-c16", "-b3"}, 4, 3, 0},
        {"256 colours, offset 40", {"-m", "-v40"}, 8, 0, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        const fs::path dir(scratch.path);
        ASSERT_TRUE(write_picture(dir / "scene.bmp", scene, 16));
        ASSERT_TRUE(write_picture(dir / "level.bmp", level, 16));
        std::vector<std::string> options = c.options;
        options.push_back("--shared-tiles=levels.raw");
        if (!produced_files(convert_to_files(dir, options, {"scene.bmp", "level.bmp"},
                                             {"levels.raw", "scene.map", "level.map", "master.pal"})))
            continue;
        // The block holds the scene's twelve tiles and the level's eight new ones, once.
        EXPECT_EQ(read_bytes(dir / "levels.raw").size(), 20u * 8 * c.bits_per_pixel);
        // Both maps are shown with the same tile block and palette, so a map that numbered tiles
        // for a set of its own would show the wrong picture. The work RAM area is new for each
        // map.
        for (const auto& [map, picture] : {std::pair{"scene.map", &scene}, std::pair{"level.map", &level}}) {
            SCOPED_TRACE(map);
            WorkRamArea area;
            TileScreen screen;
            screen.tiles = plain_block(*console, area, dir / "levels.raw");
            screen.map = plain_block(*console, area, dir / map);
            screen.palette = plain_block(*console, area, dir / "master.pal");
            screen.bits_per_pixel = c.bits_per_pixel;
            screen.map_width = 32;
            screen.map_height = 32;
            screen.palette_bank = c.bank;
            screen.tile_offset = c.offset;
            EXPECT_EQ(compare_tile_screen(*console, screen, *picture), "");
        }
    }
}

TEST(ConsoleSharing, APictureConvertedAgainstAPaletteFileShowsInTheFilesColors) {
    std::string why;
    Console* console = shared_console(&why);
    ASSERT_NE(console, nullptr) << why;
    const std::string fixture = "scene_tiles256_bmp4_im.bmp";
    const Picture scene = fixture_picture(fixture);
    ASSERT_EQ(scene.width, 256);
    // The scene's colours, index 0 first, the others the wrong way round; in 256 colours with
    // colours the picture does not use between them.
    const struct {
        const char* name;
        std::vector<std::string> options;
        int bits_per_pixel;
        bool spaced;
    } cases[] = {{"16 colours", {"-m", "-c16"}, 4, false}, {"256 colours", {"-m"}, 8, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In 16 colours the order is 0, 15, 14, ..., 1. With spacing, a filler precedes each of
        // the last fifteen, making 31 entries.
        std::vector<uint16_t> order = {scene.colors[0]};
        for (int i = 15; i >= 1; i--) {
            // 0x0421 is 1 in each channel, so the fillers are greys: i = 15 gives 7 * 0x0421 =
            // 0x1CE7. Levels repeat, as for i = 15 and i = 7, so the file also has duplicate
            // colours that must keep their places.
            if (c.spaced) order.push_back(static_cast<uint16_t>(0x0421 * (i % 8)));
            order.push_back(scene.colors[static_cast<size_t>(i)]);
        }
        std::string gpl = "GIMP Palette\nName: scene\n#\n";
        for (const uint16_t w : order)
            gpl += std::to_string((w & 31) << 3) + " " + std::to_string(((w >> 5) & 31) << 3) + " " +
                   std::to_string(((w >> 10) & 31) << 3) + "\n";
        ScratchDir scratch;
        const fs::path dir(scratch.path);
        ASSERT_TRUE(prepare_fixture(dir, fixture));
        ASSERT_TRUE(write_text(dir / "scene.gpl", gpl));
        std::vector<std::string> options = c.options;
        options.push_back("--palette-from=scene.gpl");
        if (!produced_files(convert_to_files(
                dir, options, {fixture}, {"scene_tiles256_bmp4_im.raw", "scene_tiles256_bmp4_im.map", "master.pal"})))
            continue;
        const std::vector<uint16_t> written = words_of(read_bytes(dir / "master.pal"));
        // The comparison below reads order.size() words from the start of `written`, so a shorter
        // palette has to stop the test here. Further entries after them are accepted.
        ASSERT_GE(written.size(), order.size());
        // The screen check alone would not prove the order, since tiles and palette rearranged
        // together still show the right colours.
        EXPECT_EQ(std::vector<uint16_t>(written.begin(), written.begin() + static_cast<long>(order.size())), order);
        WorkRamArea area;
        TileScreen screen;
        screen.tiles = plain_block(*console, area, dir / "scene_tiles256_bmp4_im.raw");
        screen.map = plain_block(*console, area, dir / "scene_tiles256_bmp4_im.map");
        screen.palette = plain_block(*console, area, dir / "master.pal");
        screen.bits_per_pixel = c.bits_per_pixel;
        screen.map_width = 32;
        screen.map_height = 32;
        // The comparison is by what is shown: the tiles' indices now follow the file's order, not
        // the source picture's.
        EXPECT_EQ(compare_tile_screen(*console, screen, scene), "");
    }
}

}  // namespace
