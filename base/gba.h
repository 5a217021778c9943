// The console's fixed facts that the converter's data must match.
#pragma once

#include <cstdint>

namespace tessoir {

// Text background map entry: tile index, flip bits, palette bank.
inline constexpr uint16_t MAP_INDEX_MASK = 0x03FF;
inline constexpr uint16_t MAP_FLIP_H = 0x0400;
inline constexpr uint16_t MAP_FLIP_V = 0x0800;
inline constexpr uint16_t MAP_FLIP_MASK = MAP_FLIP_H | MAP_FLIP_V;
inline constexpr int MAP_BANK_SHIFT = 12;
inline constexpr uint16_t MAP_BANK_MASK = 0xF000;
inline constexpr uint32_t MAX_BANK = 15;

// Tile indices a map can reach: text backgrounds 10 bits, rotate/scale backgrounds 8 bits.
inline constexpr uint32_t MAX_TEXT_TILES = 1024;
inline constexpr uint32_t MAX_ROTSCALE_TILES = 256;

// A screen block holds 32 x 32 map entries.
inline constexpr uint32_t SCREEN_BLOCK_SIDE = 32;

// Colours per palette bank and in a whole palette.
inline constexpr uint32_t BANK_COLORS = 16;
inline constexpr uint32_t PALETTE_COLORS = 256;

// 15-bit colour word: red in bits 0-4, green in bits 5-9, blue in bits 10-14, bit 15 clear;
// an 8-bit component keeps its top five bits.
constexpr uint16_t color_word(uint8_t red, uint8_t green, uint8_t blue) {
    return static_cast<uint16_t>((red >> 3) | ((green >> 3) << 5) | ((blue >> 3) << 10));
}

}  // namespace tessoir
