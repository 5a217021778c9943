// The console side on its own, with data made here: the ROM's copies, the BIOS LZ77 call,
// the ROM's aPLib depacker, and the screen comparison, including that a single wrong map
// bit, palette entry or packed byte is caught.
#include <gtest/gtest.h>

#include <random>

#include "common/crc32.h"
#include "tests/console/console_machine.h"
#include "tests/console/console_packers.h"
#include "tests/console/console_screen.h"

namespace {

// Declares the console reference in the caller's scope, which is why it is not wrapped in a block.
// ASSERT_NE returns from the function on failure, so the macro fits only functions returning void,
// and the fixed name console_failure_ allows one use in a scope. The caller writes the last
// semicolon.
#define GET_CONSOLE(name)                                    \
    std::string console_failure_;                            \
    Console* name##_ptr = shared_console(&console_failure_); \
    ASSERT_NE(name##_ptr, nullptr) << console_failure_;      \
    Console& name = *name##_ptr

// A tile scene made here in the console's own formats: tiles, map entries with flips, bank
// and offset, a palette, and the picture they must give.
struct MadeScene {
    // What the screen must show, held as palette indices with their colours and worked out without
    // the console.
    Picture picture;
    // 32 bytes a tile at 4 bits a pixel, 64 at 8 bits.
    std::vector<uint8_t> tiles;
    std::vector<uint8_t> map;  // 16-bit entries, little-endian, in the requested order
    // 16 or 256 colours, two bytes each.
    std::vector<uint8_t> palette;
};

// Draws the tiles and the map from the seed and paints the expected picture alongside, so both
// come from the same choices. With block_order both map sides must be multiples of 32, because the
// reordering below visits whole blocks only. The offset plus 23, the last tile's number, must stay
// below 1024 to fit its ten bits.
MadeScene make_scene(int map_width, int map_height, int bits_per_pixel, int bank, int offset, bool block_order,
                     uint32_t seed) {
    // The standard fixes this generator's sequence, and the values are taken with plain masks and
    // remainders, so a seed gives the same scene with any standard library.
    std::mt19937 random(seed);
    const int colors = bits_per_pixel == 4 ? 16 : 256;
    MadeScene scene;
    std::vector<uint16_t> palette(static_cast<size_t>(colors));
    // Colours have 5 bits a channel, so bit 15 stays clear.
    for (uint16_t& c : palette) c = static_cast<uint16_t>(random() & 0x7FFF);
    scene.palette = bytes_of(palette);

    // Tiles of random pixels, a quarter of them 0 (transparent: the backdrop shows).
    constexpr int TILE_COUNT = 24;
    // One byte a pixel here, whatever the depth, so the picture can be painted from these without
    // unpacking nibbles.
    std::vector<std::vector<uint8_t>> tiles(TILE_COUNT, std::vector<uint8_t>(64));
    for (auto& tile : tiles) {
        for (uint8_t& p : tile) p = (random() % 4 == 0) ? 0 : static_cast<uint8_t>(random() % colors);
        if (bits_per_pixel == 4) {
            // The left pixel of each pair goes into the low nibble: pixels 3 and 10 give the byte
            // 0xA3.
            for (int j = 0; j < 32; j++)
                scene.tiles.push_back(static_cast<uint8_t>(tile[2 * j] | (tile[2 * j + 1] << 4)));
        } else {
            scene.tiles.insert(scene.tiles.end(), tile.begin(), tile.end());
        }
    }

    Picture& picture = scene.picture;
    picture.width = map_width * 8;
    picture.height = map_height * 8;
    picture.indices.assign(static_cast<size_t>(picture.width) * picture.height, 0);
    // The picture keeps the tiles' own values, 0 to 15 at 4 bits a pixel, without the bank added.
    // The bank appears only in the map entries and in the screen description.
    for (int i = 0; i < colors; i++) picture.colors[i] = palette[i];
    std::vector<uint16_t> entries;
    for (int cy = 0; cy < map_height; cy++) {
        for (int cx = 0; cx < map_width; cx++) {
            const int tile = static_cast<int>(random() % TILE_COUNT);
            const int flips = static_cast<int>(random() % 4);
            // Bits 0-9 hold the tile number, 10 and 11 the flips, 12-15 the bank. Tile 3 with
            // offset 37, a vertical flip and bank 5 gives 0x28 | 0x800 | 0x5000 = 0x5828.
            entries.push_back(static_cast<uint16_t>((tile + offset) | (flips << 10) | (bank << 12)));
            for (int y = 0; y < 8; y++) {
                for (int x = 0; x < 8; x++) {
                    // A flip mirrors the coordinate that is read, not the one written: with the
                    // horizontal flip, screen column 0 takes tile column 7.
                    const int tx = (flips & 1) ? 7 - x : x;
                    const int ty = (flips & 2) ? 7 - y : y;
                    picture.indices[static_cast<size_t>(cy * 8 + y) * picture.width + cx * 8 + x] =
                        tiles[tile][ty * 8 + tx];
                }
            }
        }
    }
    // The console reads large maps as blocks of 32x32 entries, left to right and then down. In a
    // map 64 wide, entry 1024 of the new order is therefore the cell at column 32, row 0, which
    // was entry 32 in row order.
    if (block_order) {
        std::vector<uint16_t> blocks;
        for (int by = 0; by < map_height / 32; by++)
            for (int bx = 0; bx < map_width / 32; bx++)
                for (int r = 0; r < 32; r++)
                    for (int c = 0; c < 32; c++) blocks.push_back(entries[(32 * by + r) * map_width + 32 * bx + c]);
        entries = blocks;
    }
    // Converted only now, so the bytes follow whichever order was asked for.
    scene.map = bytes_of(entries);
    return scene;
}

// Loads the scene unpacked and describes it for the comparison. The sizes, depth, bank, offset and
// order must be those given to make_scene, as the scene does not record them. The tiles are loaded
// without the offset, which goes into the description.
TileScreen place_scene(Console& console, const MadeScene& scene, int map_width, int map_height, int bits_per_pixel,
                       int bank, int offset, bool block_order) {
    WorkRamArea area;
    TileScreen screen;
    screen.tiles = load_block(console, area, scene.tiles, Packing::none, 0);
    screen.map = load_block(console, area, scene.map, Packing::none, 0);
    screen.palette = load_block(console, area, scene.palette, Packing::none, 0);
    screen.bits_per_pixel = bits_per_pixel;
    screen.map_width = map_width;
    screen.map_height = map_height;
    screen.screen_block_order = block_order;
    screen.tile_offset = offset;
    screen.palette_bank = bank;
    return screen;
}

// Values run from 0 to spread - 1, so spread must be at least 1. A small spread makes short
// sequences recur, which gives the packers copies to find; 256 gives noise.
std::vector<uint8_t> random_bytes(size_t size, uint32_t seed, int spread = 256) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() % spread);
    return bytes;
}

// Blocks that exercise the packers' units: runs (distance-1 copies), repeats near and far,
// noise, and sizes around the 8-unit blocks, odd ones included.
std::vector<std::pair<std::string, std::vector<uint8_t>>> sample_blocks() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> blocks;
    blocks.push_back({"one byte", {0x5A}});
    blocks.push_back({"two bytes", {0x01, 0x02}});
    blocks.push_back({"aaaa", {0x61, 0x61, 0x61, 0x61}});
    // One literal followed by 18 equal bytes, the longest copy a single LZ77 unit can hold.
    blocks.push_back({"run of 19", std::vector<uint8_t>(19, 0x61)});
    // Far longer than one LZ77 copy, so the run has to continue across many units, and its length
    // is odd.
    blocks.push_back({"run of 1001", std::vector<uint8_t>(1001, 0x00)});
    blocks.push_back({"noise 17", random_bytes(17, 1)});
    blocks.push_back({"noise 999", random_bytes(999, 2)});
    blocks.push_back({"few values 3001", random_bytes(3001, 3, 5)});
    std::vector<uint8_t> far = random_bytes(2500, 4);
    far.insert(far.end(), far.begin(), far.begin() + 700);  // repeats 2500 bytes back
    blocks.push_back({"far repeat", far});
    std::vector<uint8_t> pattern;
    // Repeats every 7 bytes, but all values rise by one at each multiple of 300, so a long copy
    // from 7 bytes back breaks there: byte 0 is 0, while byte 301, also a multiple of 7, is 1.
    for (int i = 0; i < 1500; i++) pattern.push_back(static_cast<uint8_t>((i % 7) * 3 + (i / 300)));
    blocks.push_back({"pattern", pattern});
    return blocks;
}

// Returns an empty vector and fills why when the load reports an error; on success why keeps its
// old value. The capacity is the size expected after unpacking.
std::vector<uint8_t> unpack_and_read(Console& console, std::span<const uint8_t> stream, Packing packing,
                                     uint32_t capacity, std::string* why) {
    WorkRamArea area;
    const ConsoleData data = load_block(console, area, stream, packing, capacity);
    if (!data.error.empty()) {
        *why = data.error;
        return {};
    }
    // Reads the size that the load reported, not the capacity, so a result of the wrong length
    // also fails the callers' comparisons.
    return read_memory(console, data.address, data.size);
}

TEST(ConsoleRom, CopiesExactBytesIntoVideoAndPaletteMemory) {
    GET_CONSOLE(console);
    WorkRamArea area;
    const std::vector<uint8_t> data = random_bytes(41, 7);
    const uint32_t source = place(console, area, data);
    std::string why;
    // Odd addresses and odd lengths: video and palette memory take only 16-bit stores.
    ASSERT_FALSE(
        run_commands(console,
                     {fill16_command(VRAM_ADDRESS, 0xEEEE, 64), fill16_command(PALETTE_ADDRESS, 0xDDDD, 64),
                      copy_command(source, VRAM_ADDRESS + 3, 41), copy_command(source + 1, PALETTE_ADDRESS + 8, 40),
                      copy_rect_command(source, VRAM_ADDRESS + 0x1001, 5, 3, 7, 16)},
                     &why)
            .empty())
        << why;
    // The copy covers bytes 3 to 43. Byte 2 shares a 16-bit unit with the first copied byte and
    // must keep its 0xEE, so the console has to merge the old byte into that store.
    std::vector<uint8_t> want(128, 0xEE);
    std::copy(data.begin(), data.end(), want.begin() + 3);
    EXPECT_EQ(read_memory(console, VRAM_ADDRESS, 128), want);
    want.assign(128, 0xDD);
    // This copy began one byte into the data, hence data.begin() + 1, and fills bytes 8 to 47.
    std::copy(data.begin() + 1, data.end(), want.begin() + 8);
    EXPECT_EQ(read_memory(console, PALETTE_ADDRESS, 128), want);
    // Read from one byte before the rectangle, so column 0 of a row is index 1. The rows are 5
    // bytes wide, 7 apart in the source and 16 apart in video memory.
    const std::vector<uint8_t> rect = read_memory(console, VRAM_ADDRESS + 0x1000, 48);
    for (int row = 0; row < 3; row++) {
        for (int i = 0; i < 5; i++) EXPECT_EQ(rect[1 + 16 * row + i], data[7 * row + i]) << row << "," << i;
        // The 0xEE fill ended at byte 128, well before this area, so the check relies on the
        // memory here being zero before the copy.
        EXPECT_EQ(rect[16 * row], 0) << "byte before row " << row << " touched";
        EXPECT_EQ(rect[16 * row + 6], 0) << "byte after row " << row << " touched";
    }
}

struct SceneCase {
    const char* name;
    // The bank is 0 to 15. With 24 tiles, offset 1000 is not a round number by chance: its last
    // tile is 1023, the highest an entry can name.
    int map_width, map_height, bits_per_pixel, bank, offset;
    bool block_order;
};

TEST(ConsoleRom, ShowsTileMapsPixelExact) {
    GET_CONSOLE(console);
    // The cases cover both depths, both map orders and a map smaller than a screen block. At 8
    // bits a pixel the console ignores the bank bits, so the case that sets them must look as if
    // they were clear.
    const SceneCase cases[] = {
        {"4bpp 32x32", 32, 32, 4, 0, 0, false},
        {"4bpp 64x32 rows, bank 5, offset 37", 64, 32, 4, 5, 37, false},
        {"4bpp 64x64 blocks, bank 15, offset 1000", 64, 64, 4, 15, 1000, true},
        {"8bpp 30x20", 30, 20, 8, 0, 0, false},
        {"8bpp 32x64 blocks, bank bits set, offset 100", 32, 64, 8, 3, 100, true},
        {"8bpp 64x64 rows", 64, 64, 8, 0, 1, false},
    };
    // Each case takes the next seed, so inserting one changes the scenes of those after it.
    uint32_t seed = 100;
    for (const SceneCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MadeScene scene =
            make_scene(c.map_width, c.map_height, c.bits_per_pixel, c.bank, c.offset, c.block_order, seed++);
        const TileScreen screen =
            place_scene(console, scene, c.map_width, c.map_height, c.bits_per_pixel, c.bank, c.offset, c.block_order);
        // An empty string means that the screens agree; otherwise the text appears in the failure
        // message.
        EXPECT_EQ(compare_tile_screen(console, screen, scene.picture), "");
    }
}

TEST(ConsoleRom, ShowsBitmapsPixelExact) {
    GET_CONSOLE(console);
    // The full screen, a small picture with odd sides, and a square one. The width seeds the
    // pixels and the height seeds the colours.
    for (const auto& [width, height] : {std::pair{240, 160}, std::pair{37, 25}, std::pair{64, 64}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        Picture picture;
        picture.width = width;
        picture.height = height;
        picture.indices = random_bytes(static_cast<size_t>(width) * height, static_cast<uint32_t>(width));
        std::mt19937 random(static_cast<uint32_t>(height));
        for (uint16_t& c : picture.colors) c = static_cast<uint16_t>(random() & 0x7FFF);

        std::vector<uint16_t> true_color;
        // Mode 3 stores a colour for each pixel while mode 4 stores indices and a palette, so the
        // same picture serves both once its indices are looked up here.
        for (uint8_t index : picture.indices) true_color.push_back(picture.colors[index]);
        WorkRamArea area;
        BitmapScreen mode3;
        mode3.pixels = load_block(console, area, bytes_of(true_color), Packing::none, 0);
        mode3.width = width;
        mode3.height = height;
        EXPECT_EQ(compare_bitmap_screen(console, mode3, picture), "") << "mode 3";

        // Takes over the width and height, then replaces the pixels with indices and adds the
        // palette that mode 4 needs.
        BitmapScreen mode4 = mode3;
        mode4.mode = 4;
        mode4.pixels = load_block(console, area, picture.indices, Packing::none, 0);
        mode4.palette = load_block(console, area, bytes_of(picture.colors), Packing::none, 0);
        EXPECT_EQ(compare_bitmap_screen(console, mode4, picture), "") << "mode 4";
    }
}

// The comparison must catch one wrong bit of the map and one wrong palette entry.
TEST(ConsoleRom, CatchesOneWrongMapBitOrPaletteEntry) {
    GET_CONSOLE(console);
    const MadeScene scene = make_scene(64, 32, 4, 2, 5, false, 7);
    // The intact scene must match first, otherwise the mismatches expected below would prove
    // nothing.
    ASSERT_EQ(compare_tile_screen(console, place_scene(console, scene, 64, 32, 4, 2, 5, false), scene.picture), "");

    // An entry takes two bytes, so entry n starts at byte 2 * n, and its flips and bank lie in the
    // second one: bit 10 of the entry is 0x04 there. Entry 2047 is the last of the 64x32 map.
    const struct {
        const char* what;
        size_t byte;
        uint8_t mask;
    } map_breaks[] = {
        {"tile index bit 0", 2 * 1234, 0x01},
        {"horizontal flip", 2 * 1500 + 1, 0x04},
        {"vertical flip", 2 * 77 + 1, 0x08},
        {"palette bank bit", 2 * 2047 + 1, 0x10},
    };
    for (const auto& b : map_breaks) {
        SCOPED_TRACE(b.what);
        MadeScene broken = scene;
        // Flips a single bit in a copy; the expected picture stays that of the intact scene.
        broken.map[b.byte] ^= b.mask;
        EXPECT_NE(compare_tile_screen(console, place_scene(console, broken, 64, 32, 4, 2, 5, false), scene.picture),
                  "");
    }
    // Entry 0 is the backdrop seen through transparent pixels, and entry 9 is an ordinary colour,
    // so both ways a colour reaches the screen are tried.
    for (size_t entry : {size_t{0}, size_t{9}}) {
        SCOPED_TRACE("palette entry " + std::to_string(entry));
        MadeScene broken = scene;
        broken.palette[2 * entry] ^= 0x01;  // lowest bit of red
        EXPECT_NE(compare_tile_screen(console, place_scene(console, broken, 64, 32, 4, 2, 5, false), scene.picture),
                  "");
    }
}

TEST(ConsoleBios, Lz77UnpacksIntoWorkRamExactly) {
    GET_CONSOLE(console);
    // The stream of the format's own example: a literal "a", then 3 bytes from distance 1.
    const std::vector<uint8_t> aaaa = {0x10, 0x04, 0x00, 0x00, 0x7F, 0x61, 0x00, 0x00};
    std::string why;
    // The header gives type 0x10 and size 4. The flags 0x7F start with a 0 bit, so 0x61 is a
    // literal; the next bit is 1, and the pair 00 00 means length 0 + 3 at distance 0 + 1. That
    // makes 4 bytes, and the remaining flags go unused.
    EXPECT_EQ(unpack_and_read(console, aaaa, Packing::lz77, 4, &why), std::vector<uint8_t>(4, 0x61)) << why;

    for (const auto& [name, block] : sample_blocks()) {
        // The literal streams contain no copies, so a failure in the packed ones alone points to
        // the copies.
        for (bool literals_only : {false, true}) {
            SCOPED_TRACE(name + (literals_only ? ", literals only" : ""));
            const std::vector<uint8_t> stream = literals_only ? lz77_pack_literals(block) : lz77_pack(block);
            EXPECT_EQ(unpack_and_read(console, stream, Packing::lz77, static_cast<uint32_t>(block.size()), &why), block)
                << why;
        }
    }
}

TEST(ConsoleBios, CatchesOneWrongLz77Byte) {
    GET_CONSOLE(console);
    const std::vector<uint8_t> block = random_bytes(999, 2, 7);
    std::vector<uint8_t> stream = lz77_pack(block);
    std::string why;
    ASSERT_EQ(unpack_and_read(console, stream, Packing::lz77, 999, &why), block) << why;
    // Byte 5 follows the four header bytes and the first flag byte, so the change alters the first
    // output byte and leaves the structure of the stream intact.
    stream[5] ^= 0x01;  // the first unit of every stream is a literal
    EXPECT_NE(unpack_and_read(console, stream, Packing::lz77, 999, &why), block);
}

// SWI 0x10 takes the lowest bits of each byte first and widens every value to the
// destination's width, adding the offset to all but 0 (to 0 too with bit 31).
TEST(ConsoleBios, BitUnpackWidensTheLowestBitsFirst) {
    GET_CONSOLE(console);
    // In the first case 0x21 gives the bits 1,0,0,0,0,1,0,0 from the lowest up, and each pair of
    // nibbles fills a byte low nibble first: 01 00 10 00. With offset 16, 0xE4 gives 0, 1, 2, 3
    // and then 00 11 12 13, the zero left alone.
    const struct {
        const char* name;
        std::vector<uint8_t> source;
        uint32_t source_bits, destination_bits, offset;
        // Its length must be the source length times destination_bits / source_bits, and even,
        // since the fill below counts 16-bit units.
        std::vector<uint8_t> expected;
    } cases[] = {
        {"1 to 4 bits", {0x21, 0x80}, 1, 4, 0, {0x01, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x10}},
        {"2 to 8 bits", {0xE4, 0x1B}, 2, 8, 0, {0x00, 0x01, 0x02, 0x03, 0x03, 0x02, 0x01, 0x00}},
        {"2 to 8 bits, offset 16", {0xE4, 0x1B}, 2, 8, 16, {0x00, 0x11, 0x12, 0x13, 0x13, 0x12, 0x11, 0x00}},
        {"1 to 8 bits, offset 5 on zeros too", {0x01}, 1, 8, 0x80000005u, {6, 5, 5, 5, 5, 5, 5, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkRamArea area;
        const uint32_t source = place(console, area, c.source);
        // Reserved from the same area as the source, so the two do not overlap.
        const uint32_t target = reserve(area, c.expected.size());
        std::string why;
        // The target is filled with a pattern first, so that bytes the BIOS call fails to write
        // cannot pass for the expected zeros.
        const std::vector<uint32_t> results =
            run_commands(console,
                         {fill16_command(target, 0xA55A, static_cast<uint32_t>(c.expected.size() / 2)),
                          bit_unpack_command(source, target, static_cast<uint32_t>(c.source.size()), c.source_bits,
                                             c.destination_bits, c.offset)},
                         &why);
        // One result for each command; a different count means that the run failed, and indexing
        // would then be wrong.
        ASSERT_EQ(results.size(), 2u) << why;
        EXPECT_EQ(results[1], c.source.size());
        EXPECT_EQ(read_memory(console, target, c.expected.size()), c.expected);
    }
}

TEST(ConsoleDepacker, AplibUnpacksExactly) {
    GET_CONSOLE(console);
    // Summed over the blocks, because a single block need not contain every kind of token.
    AplibTokenCounts total;
    for (const auto& [name, block] : sample_blocks()) {
        SCOPED_TRACE(name);
        AplibTokenCounts counts;
        const std::vector<uint8_t> stream = aplib_pack(block, &counts);
        total.literals += counts.literals;
        total.matches += counts.matches;
        total.repeat_matches += counts.repeat_matches;
        total.short_matches += counts.short_matches;
        total.nibbles += counts.nibbles;
        std::string why;
        EXPECT_EQ(unpack_and_read(console, stream, Packing::aplib, static_cast<uint32_t>(block.size()), &why), block)
            << why;

        // The same behind the 24-byte "AP32" header.
        std::vector<uint8_t> safe = {'A', 'P', '3', '2'};
        // The magic and five 32-bit fields, low byte first, make 4 + 5 * 4 = 24 bytes, the value
        // of the first field. Then come the size and CRC of the packed data and the size and CRC
        // of the unpacked data.
        for (uint32_t field : {24u, static_cast<uint32_t>(stream.size()), reference_crc32(stream),
                               static_cast<uint32_t>(block.size()), reference_crc32(block)})
            for (int i = 0; i < 4; i++) safe.push_back(static_cast<uint8_t>(field >> (8 * i)));
        safe.insert(safe.end(), stream.begin(), stream.end());
        EXPECT_EQ(unpack_and_read(console, safe, Packing::aplib_safe, static_cast<uint32_t>(block.size()), &why), block)
            << why;
    }
    // Every kind of token went through the depacker.
    EXPECT_GT(total.literals, 0);
    // If a change to the sample blocks or the packer dropped a kind of token, these checks would
    // fail instead of leaving it silently untested.
    EXPECT_GT(total.matches, 0);
    EXPECT_GT(total.repeat_matches, 0);
    EXPECT_GT(total.short_matches, 0);
    EXPECT_GT(total.nibbles, 0);
}

TEST(ConsoleDepacker, CatchesOneWrongOrMissingAplibByte) {
    GET_CONSOLE(console);
    // Only 7 different values, so the stream contains copies as well as literals.
    const std::vector<uint8_t> block = random_bytes(999, 2, 7);
    const std::vector<uint8_t> stream = aplib_pack(block);
    std::string why;
    ASSERT_EQ(unpack_and_read(console, stream, Packing::aplib, 999, &why), block) << why;

    std::vector<uint8_t> broken = stream;
    broken[0] ^= 0x01;  // the first byte is copied as it is
    EXPECT_NE(unpack_and_read(console, broken, Packing::aplib, 999, &why), block);
    broken = stream;
    broken.pop_back();  // the end marker's byte is missing: the depacker reads past the end
    // Stricter than the check above: other bytes are not enough here, the load must report an
    // error, which is when the helper returns nothing for a block of this size.
    EXPECT_TRUE(unpack_and_read(console, broken, Packing::aplib, 999, &why).empty());
    EXPECT_NE(why, "");
}

}  // namespace
