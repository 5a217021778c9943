// Putting converted data on the console: unpacking blocks there, loading tiles, maps,
// palettes and bitmaps into video memory, and comparing what the screen shows with the
// source picture in 15-bit colour.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tests/console/console_machine.h"
#include "tests/console/console_support.h"

enum class Packing { none, lz77, aplib, aplib_safe };

// A block of data as it sits in work RAM after the console has unpacked it.
struct ConsoleData {
    uint32_t address = 0;
    uint32_t size = 0;
    std::string error;  // empty when the block is in place
};

// Places a file's bytes in work RAM and, for a packed block, has the console unpack it there
// (LZ77 through the BIOS call into work RAM, aPLib through the ROM's depacker, the safe
// variant after checking its 24-byte header). capacity bounds the unpacked size.
ConsoleData load_block(Console& console, WorkRamArea& area, std::span<const uint8_t> file, Packing packing,
                       uint32_t capacity);

// The packing the converter uses for these options: -Z (or -zt/-zm/-zp) with the
// compressor chosen by -ap / -aps, LZ77 by default.
Packing packing_of(const std::vector<std::string>& options);
// The options without any compression option: the run that gives the plain bytes.
std::vector<std::string> without_packing(const std::vector<std::string>& options);

// Loads a block the converter wrote (written) whose plain form is known (plain, from the
// same conversion without compression). A packed block is unpacked by the console and must
// give exactly the plain bytes; a block equal to the plain one was stored unpacked (the
// converter does that when packing does not make it smaller) and is placed as it is.
ConsoleData load_converted(Console& console, WorkRamArea& area, const std::vector<uint8_t>& written,
                           const std::vector<uint8_t>& plain, Packing packing, bool* was_packed = nullptr);

// Tiles, map and palette in work RAM, shown on background 0 in text mode.
struct TileScreen {
    ConsoleData tiles;                // the kept tiles back to back
    ConsoleData map;                  // 16-bit entries, map_width x map_height of them
    ConsoleData palette;              // 15-bit colour words
    int bits_per_pixel = 8;           // 4 or 8
    int map_width = 0;                // entries, at most 64
    int map_height = 0;               // entries, at most 64
    bool screen_block_order = false;  // the map comes in 32 x 32 blocks, ready to copy
    int tile_offset = 0;              // tile number at which the tiles are loaded (-v)
    int palette_bank = 0;             // 16-colour bank the palette is loaded into (-b)
};

// A bitmap in work RAM shown in mode 3 (15-bit colour words) or mode 4 (8-bit indices).
struct BitmapScreen {
    ConsoleData pixels;
    ConsoleData palette;  // mode 4 only
    int mode = 3;
    int width = 0;
    int height = 0;
};

// Loads the data into video memory (which was filled with a colour that the picture does not
// use), scrolls the background so that every map position is seen, and compares each frame
// with the picture. Returns an empty text when every pixel matches, otherwise a report.
std::string compare_tile_screen(Console& console, const TileScreen& screen, const Picture& picture);
std::string compare_bitmap_screen(Console& console, const BitmapScreen& screen, const Picture& picture);
