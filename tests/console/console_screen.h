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

// How the converter packs blocks: no packing, the codecs of --codec (lz77 the default), and
// aPLib by -ap / -aps.
enum class Packing { none, lz77, lz77_optimal, lz77_vram, rle, huffman, smallest, aplib, aplib_safe };

using BiosCall = ConsoleCommand (*)(uint32_t stream, uint32_t destination);

// A block of data as it sits in work RAM after the console has unpacked it.
struct ConsoleData {
    uint32_t address = 0;
    uint32_t size = 0;
    std::string error;  // empty when the block is in place
    // Set when address holds a stream that this BIOS call unpacks to size bytes straight into
    // video or palette memory when the screen is loaded, as games do.
    BiosCall in_place_call = nullptr;
};

// The BIOS streams announce themselves in their header byte: 0x10 LZ77, 0x30 run-length,
// 0x24 and 0x28 Huffman with 4- and 8-bit symbols. Whether the packing writes this one.
bool packing_writes(Packing packing, uint8_t header);
// Whether the packing's streams are meant to be unpacked by the BIOS into video memory.
bool unpacks_in_video_memory(Packing packing);
// The BIOS call for a stream with this header byte: LZ77 by SWI 0x11 into work RAM or 0x12
// into video memory, run-length by 0x14 or 0x15, Huffman by 0x13 into either. Null for
// another header byte.
BiosCall bios_call(uint8_t header, bool video_memory);

// Places a file's bytes in work RAM and, for a packed block, has the console unpack it there
// (BIOS streams by the call into work RAM for their header byte, aPLib through the ROM's
// depacker, the safe variant after checking its 24-byte header). capacity bounds the unpacked
// size.
ConsoleData load_block(Console& console, WorkRamArea& area, std::span<const uint8_t> file, Packing packing,
                       uint32_t capacity);

// The packing the converter uses for these options: -Z (or -zt/-zm/-zp) with the codec chosen
// by --codec, else by -ap / -aps, LZ77 by default.
Packing packing_of(const std::vector<std::string>& options);
// The options without any compression option: the run that gives the plain bytes.
std::vector<std::string> without_packing(const std::vector<std::string>& options);

// Loads a block the converter wrote (written) whose plain form is known (plain, from the
// same conversion without compression). A packed block is unpacked by the console and must
// give exactly the plain bytes; a block equal to the plain one was stored unpacked (the
// converter does that when packing does not make it smaller) and is placed as it is.
ConsoleData load_converted(Console& console, WorkRamArea& area, const std::vector<uint8_t>& written,
                           const std::vector<uint8_t>& plain, Packing packing, bool* was_packed = nullptr);
// The same for a packing meant for video memory: a packed block is checked to be a stream of
// the codec for the plain size and placed as it is, to be unpacked in place
// (ConsoleData::in_place_call); a block stored unpacked is placed to be copied.
ConsoleData stage_converted(Console& console, WorkRamArea& area, const std::vector<uint8_t>& written,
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

// Sprite frames in work RAM, one after another, each frame's tiles row by row (1D object
// mapping), shown as OBJ sprites over the backdrop.
struct SpriteScreen {
    ConsoleData tiles;
    ConsoleData palette;     // 15-bit colour words: a 16-colour bank, or the 256-colour palette
    int bits_per_pixel = 4;  // 4 or 8
    int frame_width = 0;     // pixels: one of the console's sprite shapes, 8 x 8 to 64 x 64
    int frame_height = 0;
    int palette_bank = 0;  // the sprites' 16-colour bank (4 bits per pixel)
};

// Loads the frames into sprite video memory and palette, and shows frame i at the place it has
// on a sheet the size of the picture (frames left to right, top to bottom): one sprite each,
// colour 0 transparent over the backdrop, which gets the palette's colour 0. Compares the
// screen with the picture, which must fit on it; returns an empty text when every pixel
// matches, otherwise a report.
std::string compare_sprite_screen(Console& console, const SpriteScreen& screen, const Picture& picture);

// Loads the data into video memory (which was filled with a colour that the picture does not
// use; blocks that unpack in place are unpacked there by their BIOS calls), scrolls the background so that every map
// position is seen, and compares each frame with the picture. Returns an empty text when every pixel matches, otherwise
// a report.
std::string compare_tile_screen(Console& console, const TileScreen& screen, const Picture& picture);
std::string compare_bitmap_screen(Console& console, const BitmapScreen& screen, const Picture& picture);
