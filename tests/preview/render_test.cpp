// Preview renderers on small hand-made data, every pixel checked.
#include "preview/render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tessoir;

namespace {

// A distinct colour word for every palette entry.
std::vector<uint16_t> test_palette(size_t count = 256) {
    std::vector<uint16_t> words(count);
    for (size_t i = 0; i < count; ++i) words[i] = static_cast<uint16_t>((i * 0x0843 + 0x1234) & 0x7FFF);
    return words;
}

// Expected pixels: a palette entry, or one of the preview's own marks.
constexpr int MISSING = -1;       // pixel through an entry that was not loaded
constexpr int MISSING_TILE = -2;  // part of a missing 4 x 4 tile's checkerboard
constexpr int GRID = -3;

RgbColor expected_color(int value, uint32_t x, uint32_t y, const std::vector<uint16_t>& palette) {
    if (value == MISSING) return MISSING_COLOR;
    if (value == GRID) return GRID_COLOR;
    if (value == MISSING_TILE) return ((x % 4 / 2 + y % 4 / 2) % 2 == 0) ? MISSING_COLOR : RgbColor{0, 0, 0};
    return expand_color(palette.at(static_cast<size_t>(value)));
}

void expect_pixels(const Rendered& rendered, uint32_t width, uint32_t height, const std::vector<int>& expected,
                   const std::vector<uint16_t>& palette) {
    ASSERT_EQ(rendered.error, "");
    ASSERT_EQ(rendered.picture.width, width);
    ASSERT_EQ(rendered.picture.height, height);
    ASSERT_EQ(rendered.picture.rgb.size(), 3u * width * height);
    ASSERT_EQ(expected.size(), size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const RgbColor want = expected_color(expected[y * width + x], x, y, palette);
            EXPECT_EQ(pixel_at(rendered.picture, x, y), want) << "pixel " << x << "," << y;
        }
}

// Tiles of one pixel whose value is their own number: a map's picture is its tile numbers.
std::vector<uint8_t> numbered_pixels(size_t count) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}

std::vector<int> as_ints(const std::vector<uint16_t>& values) { return {values.begin(), values.end()}; }

TEST(PreviewColor, ExpandsEveryComponentLikeTheScreen) {
    for (uint32_t c = 0; c < 32; ++c) EXPECT_EQ(expand_component(c), (c << 3) | (c >> 2)) << c;
    EXPECT_EQ(expand_component(0), 0);
    EXPECT_EQ(expand_component(16), 132);
    EXPECT_EQ(expand_component(31), 255);
    // Red low, blue high; bit 15 does not show.
    EXPECT_EQ(expand_color(0x001F), (RgbColor{255, 0, 0}));
    EXPECT_EQ(expand_color(0x03E0), (RgbColor{0, 255, 0}));
    EXPECT_EQ(expand_color(0x7C00), (RgbColor{0, 0, 255}));
    EXPECT_EQ(expand_color(0x8000 | (1 << 10) | (2 << 5) | 3), (RgbColor{24, 16, 8}));
}

TEST(PreviewColor, MarksAreNoConsoleColor) {
    for (uint32_t c = 0; c < 32; ++c)
        for (const uint8_t mark : {GRID_COLOR.red, MISSING_COLOR.red, EMPTY_SLOT_COLOR.red})
            EXPECT_NE(expand_component(c), mark);
}

// Tiles of 2 x 2 pixels, 256 colours: tile 0 is 1 2 / 3 4, tile 1 is 5 6 / 7 8.
const std::vector<uint8_t> TWO_TILES = {1, 2, 3, 4, 5, 6, 7, 8};

TEST(PreviewMap, FlipsAndTileOffset) {
    const auto palette = test_palette();
    const TileData tiles{TWO_TILES, PixelFormat::INDEX_8, 2};
    // Left-right, top-bottom, both ways, plain; bank bits do nothing with 256 colours.
    const std::vector<uint16_t> entries = {0x0400, 0x0801, 0x0C00, 0x7001};
    expect_pixels(render_map(tiles, {entries, 4, 1}, {palette}), 8, 2,
                  {2, 1, 7, 8, 4, 3, 5, 6,  //
                   4, 3, 5, 6, 2, 1, 7, 8},
                  palette);

    // Loaded at tile 5: entries 5 and 6 are the two tiles; 4 and 7 fall outside the data (a
    // missing tile of 2 x 2 pixels is one square of the mark).
    MapView offset{{}, 4, 1};
    const std::vector<uint16_t> shifted = {0x0405, 4, 6, 7};
    offset.entries = shifted;
    offset.tile_offset = 5;
    const Rendered rendered = render_map(tiles, offset, {palette});
    expect_pixels(rendered, 8, 2,
                  {2, 1, MISSING, MISSING, 5, 6, MISSING, MISSING,  //
                   4, 3, MISSING, MISSING, 7, 8, MISSING, MISSING},
                  palette);
    EXPECT_EQ(rendered.missing_tiles, 2u);
}

TEST(PreviewMap, SixteenColorBanksAndTransparentColorZero) {
    const auto palette = test_palette();
    // Two tiles of 2 x 2, left pixel in the low nibble: 0 1 / 2 15 and 3 0 / 0 4.
    const std::vector<uint8_t> bytes = {0x10, 0xF2, 0x03, 0x40};
    const TileData tiles{bytes, PixelFormat::INDEX_4, 2};
    const std::vector<uint16_t> entries = {0x2000, 0xF001};
    expect_pixels(render_map(tiles, {entries, 2, 1}, {palette}), 4, 2,
                  {0, 33, 243, 0,  //
                   34, 47, 0, 244},
                  palette);

    // A 16-colour palette loaded into bank 2: entries in bank 2 find it, other banks do not.
    const std::vector<uint16_t> sixteen(palette.begin(), palette.begin() + 16);
    std::vector<uint16_t> memory(256);
    for (int i = 0; i < 16; ++i) memory[32 + i] = sixteen[i];
    memory[0] = sixteen[0];
    const Rendered loaded = render_map(tiles, {entries, 2, 1}, {sixteen, 2});
    expect_pixels(loaded, 4, 2,
                  {0, 33, MISSING, 0,  //
                   34, 47, 0, MISSING},
                  memory);
    EXPECT_EQ(loaded.missing_colors, 2u);
}

TEST(PreviewMap, RotateScaleEntriesKeepOnlyTheirTileIndex) {
    const auto palette = test_palette();
    // Two tiles of 4 x 4 pixels numbered 0-15 and 16-31.
    const std::vector<uint8_t> pixels = numbered_pixels(32);
    const TileData tiles{pixels, PixelFormat::INDEX_8, 4};
    // The high byte (flips, bank, or an index past 255) is not part of the entry.
    const std::vector<uint16_t> entries = {0x0C01, 0x0100, 0x0003};
    MapView map{entries, 3, 1};
    map.rotate_scale = true;
    map.tile_offset = 1;
    const Rendered rendered = render_map(tiles, map, {palette});
    std::vector<int> expected(12 * 4, MISSING_TILE);
    for (int i = 0; i < 16; ++i) expected[i / 4 * 12 + i % 4] = i;
    expect_pixels(rendered, 12, 4, expected, palette);
    EXPECT_EQ(rendered.missing_tiles, 2u);
}

TEST(PreviewMap, ColumnOrderScreenBlocksAndMetatilesAreUndone) {
    const auto palette = test_palette();
    const std::vector<uint8_t> pixels = numbered_pixels(256);
    const TileData tiles{pixels, PixelFormat::INDEX_8, 1};

    // 3 x 2 map written column by column.
    MapView columns{{}, 3, 2};
    const std::vector<uint16_t> by_column = {10, 13, 11, 14, 12, 15};
    columns.entries = by_column;
    columns.column_order = true;
    expect_pixels(render_map(tiles, columns, {palette}), 3, 2, {10, 11, 12, 13, 14, 15}, palette);

    // 64 x 32 map in screen blocks: the left 32 columns row by row, then the right 32.
    std::vector<int> picture(64 * 32);
    std::vector<uint16_t> blocks(64 * 32);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            const auto value = static_cast<uint16_t>((x * 7 + y * 3) % 256);
            picture[y * 64 + x] = value;
            blocks[(x / 32) * 1024 + y * 32 + x % 32] = value;
        }
    MapView screen{blocks, 64, 32};
    screen.screen_blocks = true;
    expect_pixels(render_map(tiles, screen, {palette}), 64, 32, picture, palette);

    // Sides that are not multiples of 32 were left in row order by the converter.
    const std::vector<uint16_t> rows = {1, 2, 3, 4, 5, 6};
    MapView small{rows, 3, 2};
    small.screen_blocks = true;
    expect_pixels(render_map(tiles, small, {palette}), 3, 2, as_ints(rows), palette);

    // Column order over the whole grid, then blocks over the transposed entries, as written.
    const uint32_t across = 64, down = 32;
    std::vector<int> tall(across * down);
    std::vector<uint16_t> written(across * down);
    std::vector<uint16_t> transposed(across * down);
    for (uint32_t y = 0; y < down; ++y)
        for (uint32_t x = 0; x < across; ++x) {
            tall[y * across + x] = static_cast<int>((x * 5 + y) % 256);
            transposed[x * down + y] = static_cast<uint16_t>(tall[y * across + x]);
        }
    size_t i = 0;
    for (uint32_t block_y = 0; block_y < down / 32; ++block_y)
        for (uint32_t block_x = 0; block_x < across / 32; ++block_x)
            for (uint32_t r = 0; r < 32; ++r)
                for (uint32_t c = 0; c < 32; ++c)
                    written[i++] = transposed[(32 * block_y + r) * across + 32 * block_x + c];
    MapView both{written, across, down};
    both.column_order = true;
    both.screen_blocks = true;
    expect_pixels(render_map(tiles, both, {palette}), across, down, tall, palette);

    // Metatiles of 2 x 2 tiles: the sequence runs metatile by metatile.
    const std::vector<uint16_t> sequence = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};
    MapView meta{sequence, 4, 4};
    meta.metatile_size = 2;
    expect_pixels(render_map(tiles, meta, {palette}), 4, 4,
                  {0, 1, 2, 3,    //
                   4, 5, 6, 7,    //
                   8, 9, 10, 11,  //
                   12, 13, 14, 15},
                  palette);
}

TEST(PreviewBitmap, EachFormatAndTileOrder) {
    const auto palette = test_palette();
    // 16 colours, left pixel low; an odd last pixel was not written and shows colour 0.
    const std::vector<uint8_t> nibbles = {0x21, 0x43, 0x65, 0x87};
    expect_pixels(render_bitmap({nibbles, PixelFormat::INDEX_4, 4, 2, {}}, {palette}), 4, 2, {1, 2, 3, 4, 5, 6, 7, 8},
                  palette);
    const std::vector<uint8_t> odd = {0x21, 0x43, 0x65, 0x87};
    expect_pixels(render_bitmap({odd, PixelFormat::INDEX_4, 3, 3, {}}, {palette}), 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 0},
                  palette);

    // 2 and 1 bits, left pixel lowest; they show colour 0 as the backdrop, as 16 colours do.
    const std::vector<uint8_t> pairs = {0xE4};
    expect_pixels(render_bitmap({pairs, PixelFormat::INDEX_2, 2, 2, {}}, {palette}), 2, 2, {0, 1, 2, 3}, palette);
    const std::vector<uint8_t> bits = {0x96};
    expect_pixels(render_bitmap({bits, PixelFormat::INDEX_1, 4, 2, {}}, {palette}), 4, 2, {0, 1, 1, 0, 1, 0, 0, 1},
                  palette);

    // True colour: words low byte first, no palette needed.
    const std::vector<uint8_t> words = {0x1F, 0x00, 0xE0, 0x83};
    const Rendered color = render_bitmap({words, PixelFormat::COLOR_15, 2, 1, {}}, {});
    ASSERT_EQ(color.error, "");
    EXPECT_EQ(pixel_at(color.picture, 0, 0), (RgbColor{255, 0, 0}));
    EXPECT_EQ(pixel_at(color.picture, 1, 0), (RgbColor{0, 255, 0}));

    const std::vector<uint8_t> pixels = numbered_pixels(24);
    // 2 x 2 tiles over 6 x 4 pixels, row by row.
    expect_pixels(render_bitmap({pixels, PixelFormat::INDEX_8, 6, 4, {2}}, {palette}), 6, 4,
                  {0,  1,  4,  5,  8,  9,   //
                   2,  3,  6,  7,  10, 11,  //
                   12, 13, 16, 17, 20, 21,  //
                   14, 15, 18, 19, 22, 23},
                  palette);
    // The same tiles written column by column.
    expect_pixels(render_bitmap({pixels, PixelFormat::INDEX_8, 6, 4, {2, 0, true}}, {palette}), 6, 4,
                  {0, 1, 8,  9,  16, 17,  //
                   2, 3, 10, 11, 18, 19,  //
                   4, 5, 12, 13, 20, 21,  //
                   6, 7, 14, 15, 22, 23},
                  palette);
    // One-pixel tiles in 2 x 2 metatiles; then that sequence written as the columns of a 4 x 2
    // grid, as the converter does, treating it as if it were in row order.
    const auto eight = std::span(pixels).first(8);
    expect_pixels(render_bitmap({eight, PixelFormat::INDEX_8, 4, 2, {1, 2}}, {palette}), 4, 2,
                  {0, 1, 4, 5,  //
                   2, 3, 6, 7},
                  palette);
    expect_pixels(render_bitmap({eight, PixelFormat::INDEX_8, 4, 2, {1, 2, true}}, {palette}), 4, 2,
                  {0, 2, 1, 3,  //
                   4, 6, 5, 7},
                  palette);
}

// 1 and 2 bits: the leftmost pixel in the lowest bits; in a map they take their 16-colour
// bank, colour 0 showing the backdrop, as once unpacked to 4 bits.
TEST(PreviewBitmap, OneAndTwoBitPixels) {
    const auto palette = test_palette();
    const std::vector<uint8_t> bits = {0x81, 0x02};  // 1 0 0 0 0 0 0 1, 0 1
    expect_pixels(render_bitmap({bits, PixelFormat::INDEX_1, 5, 2, {}}, {palette}), 5, 2,
                  {1, 0, 0, 0, 0, 0, 0, 1, 0, 1}, palette);
    const std::vector<uint8_t> pairs = {0xE4, 0x1B};  // 0 1 2 3, 3 2 1 0
    expect_pixels(render_bitmap({pairs, PixelFormat::INDEX_2, 4, 2, {}}, {palette}), 4, 2, {0, 1, 2, 3, 3, 2, 1, 0},
                  palette);
    // Three pixels fill a byte in part.
    const std::vector<uint8_t> part = {0x39};
    expect_pixels(render_bitmap({part, PixelFormat::INDEX_2, 3, 1, {}}, {palette}), 3, 1, {1, 2, 3}, palette);
    EXPECT_NE(render_bitmap({bits, PixelFormat::INDEX_1, 5, 4, {}}, {palette}).error, "");

    // Two 8 x 8 one-bit tiles of one row each set; the map shows them in banks 2 and 3.
    std::vector<uint8_t> tiles(16, 0);
    tiles[0] = 0x01;
    tiles[8] = 0xFF;
    const std::vector<uint16_t> entries = {0x2000, 0x3001};
    std::vector<int> expected(16 * 8, 0);
    expected[0] = 2 * 16 + 1;
    for (uint32_t x = 8; x < 16; ++x) expected[x] = 3 * 16 + 1;
    expect_pixels(render_map({tiles, PixelFormat::INDEX_1, 8}, {entries, 2, 1}, {palette}), 16, 8, expected, palette);
    EXPECT_EQ(pixel_bits(PixelFormat::INDEX_2), 2u);
    EXPECT_EQ(pixel_format_of_depth(2), PixelFormat::INDEX_1);
    EXPECT_EQ(pixel_format_of_depth(4), PixelFormat::INDEX_2);
}

// Sprite frames: the tiles (and a map's entries) run frame by frame.
TEST(PreviewBitmap, FramesAreUndone) {
    const auto palette = test_palette();
    const std::vector<uint8_t> pixels = numbered_pixels(24);
    // One-pixel tiles in frames of 2 x 3 over 4 x 3 pixels, then frames of 4 x 1.
    expect_pixels(
        render_bitmap({std::span(pixels).first(12), PixelFormat::INDEX_8, 4, 3, {1, 0, false, 2, 3}}, {palette}), 4, 3,
        {0, 1, 6, 7,  //
         2, 3, 8, 9,  //
         4, 5, 10, 11},
        palette);
    const std::vector<uint16_t> sequence = {0, 3, 1, 4, 2, 5};
    MapView frames{sequence, 3, 2};
    frames.frame_width = 1;
    frames.frame_height = 2;
    expect_pixels(render_map({pixels, PixelFormat::INDEX_8, 1}, frames, {palette}), 3, 2, {0, 1, 2, 3, 4, 5}, palette);
    // Frames that do not fit cannot be drawn.
    EXPECT_NE(
        render_bitmap({std::span(pixels).first(12), PixelFormat::INDEX_8, 4, 3, {1, 0, false, 3, 3}}, {palette}).error,
        "");
}

TEST(PreviewTiles, SheetWithGridAndBanks) {
    const auto palette = test_palette();
    // 17 tiles of 2 x 2: 16 in the first row, one in the second, grid lines between.
    const std::vector<uint8_t> pixels = numbered_pixels(17 * 4);
    const Rendered sheet = render_tiles({pixels, PixelFormat::INDEX_8, 2}, {palette});
    std::vector<int> expected(47 * 5, GRID);
    for (uint32_t t = 0; t < 17; ++t)
        for (uint32_t i = 0; i < 4; ++i) expected[(t / 16 * 3 + i / 2) * 47 + t % 16 * 3 + i % 2] = t * 4 + i;
    expect_pixels(sheet, 47, 5, expected, palette);

    // 16 colours, each tile in its own bank; colour 0 shows the backdrop.
    const std::vector<uint8_t> nibbles = {0x10, 0x32, 0x10, 0x32};
    const std::vector<uint8_t> banks = {0, 5};
    expect_pixels(render_tiles({nibbles, PixelFormat::INDEX_4, 2}, {palette}, banks), 5, 2,
                  {0, 1, GRID, 0, 81,  //
                   2, 3, GRID, 82, 83},
                  palette);
    EXPECT_EQ(render_tiles({nibbles, PixelFormat::INDEX_4, 2}, {palette}).picture.width, 5u);

    const Rendered none = render_tiles({{}, PixelFormat::INDEX_8, 8}, {palette});
    EXPECT_EQ(none.error, "");
    EXPECT_EQ(none.picture.width * none.picture.height, 0u);
}

TEST(PreviewPalette, SwatchesSixteenPerRowAndEmptySlots) {
    std::vector<uint16_t> words = test_palette(18);
    words[3] = 0xFFFF;  // a slot the converter left empty
    const Rendered rendered = render_palette(words);
    ASSERT_EQ(rendered.error, "");
    ASSERT_EQ(rendered.picture.width, 16 * SWATCH_SIZE);
    ASSERT_EQ(rendered.picture.height, 2 * SWATCH_SIZE);
    for (uint32_t slot = 0; slot < 32; ++slot) {
        const uint32_t x0 = slot % 16 * SWATCH_SIZE, y0 = slot / 16 * SWATCH_SIZE;
        for (uint32_t y = 0; y < SWATCH_SIZE; ++y)
            for (uint32_t x = 0; x < SWATCH_SIZE; ++x) {
                const bool empty = slot == 3 || slot >= 18;
                const RgbColor want = !empty                       ? expand_color(words[slot])
                                      : ((x / 2 + y / 2) % 2 == 0) ? GRID_COLOR
                                                                   : EMPTY_SLOT_COLOR;
                ASSERT_EQ(pixel_at(rendered.picture, x0 + x, y0 + y), want) << "slot " << slot;
            }
    }
    EXPECT_EQ(render_palette(test_palette(3)).picture.width, 3 * SWATCH_SIZE);
}

TEST(PreviewErrors, InvalidInputsGiveAnErrorValue) {
    const auto palette = test_palette();
    const std::vector<uint8_t> bytes(64);
    const std::vector<uint16_t> four = {0, 0, 0, 0};
    const std::vector<uint16_t> too_many(257);
    const std::vector<uint8_t> bad_banks = {16};
    const struct {
        const char* what;
        Rendered rendered;
    } cases[] = {
        {"tile data not whole tiles",
         render_map({std::span(bytes).first(63), PixelFormat::INDEX_8, 8}, {four, 2, 2}, {palette})},
        {"map size", render_map({bytes, PixelFormat::INDEX_8, 8}, {four, 3, 2}, {palette})},
        {"16-colour one-pixel tiles", render_map({bytes, PixelFormat::INDEX_4, 1}, {four, 2, 2}, {palette})},
        {"tile size 0", render_tiles({bytes, PixelFormat::INDEX_8, 0}, {palette})},
        {"palette too long", render_map({bytes, PixelFormat::INDEX_8, 8}, {four, 2, 2}, {too_many})},
        {"palette bank", render_map({bytes, PixelFormat::INDEX_8, 8}, {four, 2, 2}, {palette, 16})},
        {"metatile not fitting",
         render_map({bytes, PixelFormat::INDEX_8, 1}, MapView{four, 2, 2, false, 0, false, false, 3}, {palette})},
        {"bitmap byte count", render_bitmap({bytes, PixelFormat::INDEX_8, 8, 9, {}}, {palette})},
        {"bitmap tile size", render_bitmap({bytes, PixelFormat::INDEX_8, 8, 8, {3}}, {palette})},
        {"bitmap too large", render_bitmap({bytes, PixelFormat::INDEX_8, 1u << 15, 1u << 15, {}}, {palette})},
        {"bank list length", render_tiles({bytes, PixelFormat::INDEX_4, 8}, {palette}, bad_banks)},
        {"bank number", render_tiles({std::span(bytes).first(32), PixelFormat::INDEX_4, 8}, {palette}, bad_banks)},
        {"palette swatches", render_palette(too_many)},
    };
    for (const auto& c : cases) {
        EXPECT_NE(c.rendered.error, "") << c.what;
        EXPECT_TRUE(c.rendered.picture.rgb.empty()) << c.what;
    }
}

}  // namespace
