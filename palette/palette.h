// A palette in 15-bit console colour: colour words, in-use flags and an index remap table.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "base/messages.h"

namespace tessoir {

inline constexpr uint16_t EMPTY_COLOR = 0xFFFF;

// How pixels are written: 4-bit indices, 8-bit indices, or one 15-bit colour word each; or
// 1- and 2-bit indices, as the BIOS's bit unpacking reads them.
enum class ColorMode { COLORS_16, COLORS_256, TRUE_COLOR, COLORS_2, COLORS_4 };

// Colours a palette of the mode can hold (true colour has none; 32768 words are possible).
constexpr int color_limit(ColorMode mode) {
    switch (mode) {
        case ColorMode::COLORS_2:
            return 2;
        case ColorMode::COLORS_4:
            return 4;
        case ColorMode::COLORS_16:
            return 16;
        case ColorMode::COLORS_256:
            return 256;
        case ColorMode::TRUE_COLOR:
            break;
    }
    return 32768;
}

// Bits one pixel takes in the data: 1, 2, 4, 8, or 16 for a colour word.
constexpr int pixel_bits(ColorMode mode) {
    switch (mode) {
        case ColorMode::COLORS_2:
            return 1;
        case ColorMode::COLORS_4:
            return 2;
        case ColorMode::COLORS_16:
            return 4;
        case ColorMode::COLORS_256:
            return 8;
        case ColorMode::TRUE_COLOR:
            break;
    }
    return 16;
}

// Several pixels to a byte: the modes whose indices are packed below 8 bits.
constexpr bool packs_pixels(ColorMode mode) { return pixel_bits(mode) < 8; }

struct PaletteRecord {
    int16_t count = 0;
    std::array<uint8_t, 256> used{};
    std::array<uint16_t, 256> remap{};
    std::array<uint16_t, 256> colors{};
};

void init_palette(PaletteRecord& palette);
void palette_from_image(std::span<const uint8_t> entries, PaletteRecord& palette, int n);
int count_used_colors(const PaletteRecord& palette);
int replace_color(uint16_t old_color, uint16_t new_color, PaletteRecord& palette);
int find_color(const PaletteRecord& palette, uint16_t color);
int find_free_index(const PaletteRecord& palette);
// Returns 0, or -1 after telling the sink why the colours do not fit.
int merge_palette(PaletteRecord& image_palette, PaletteRecord& master, const MessageSink& messages);
// The image's used colours renumbered to a palette given beforehand, whose order stays: each
// used index from 1 takes the first index from 1 below `searched` that holds its colour, which
// is marked used; index 0, the transparent colour, stays 0 as in a merge. Returns the image's
// indices whose colours are not there, ascending (none: every colour was found).
std::vector<int> map_to_palette(PaletteRecord& image_palette, PaletteRecord& palette, int searched);

}  // namespace tessoir
