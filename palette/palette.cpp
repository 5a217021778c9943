/*
 * Fills, counts and searches palette records of 256 fixed slots. Counting and both searches stop
 * at `count`, clamped to the array size, while resetting and replacing colours go over all slots.
 */
#include "palette/palette.h"

#include <algorithm>

#include "base/gba.h"

namespace tessoir {

namespace {

// Indices 0 .. count-1, with count kept inside the 256 slots.
int valid_count(const PaletteRecord& palette) { return std::clamp<int>(palette.count, 0, 256); }

}  // namespace

void init_palette(PaletteRecord& palette) {
    for (int i = 0; i < 256; ++i) {
        // Identity mapping: an index that is never remapped stands for itself.
        palette.remap[i] = static_cast<uint16_t>(i);
        palette.colors[i] = EMPTY_COLOR;
        palette.used[i] = 0;
    }
    palette.count = 0;
}

void palette_from_image(std::span<const uint8_t> entries, PaletteRecord& palette, int n) {
    n = std::clamp(n, 0, 256);
    // Four bytes make an entry and a partial one at the end is dropped: 10 bytes give 2 colours.
    n = std::min(n, static_cast<int>(entries.size() / 4));
    for (int i = 0; i < n; ++i) {
        const uint8_t* entry = entries.data() + 4 * i;
        palette.colors[i] = color_word(entry[2], entry[1], entry[0]);
        palette.used[i] = 1;
    }
    palette.count = static_cast<int16_t>(n);
}

int count_used_colors(const PaletteRecord& palette) {
    int used = 0;
    for (int i = 0; i < valid_count(palette); ++i) used += palette.used[i] != 0;
    return used;
}

int replace_color(uint16_t old_color, uint16_t new_color, PaletteRecord& palette) {
    int changed = 0;
    for (uint16_t& color : palette.colors) {
        if (color == old_color) {
            color = new_color;
            ++changed;
        }
    }
    return changed;
}

int find_color(const PaletteRecord& palette, uint16_t color) {
    for (int i = 1; i < valid_count(palette); ++i) {
        if (palette.colors[i] == color) return i;
    }
    return -1;
}

// Only slots below `count` are offered, so a palette with a count of 16 has at most 15 to give,
// and one just reset has none.
int find_free_index(const PaletteRecord& palette) {
    for (int i = 1; i < valid_count(palette); ++i) {
        if (palette.used[i] == 0) return i;
    }
    return -1;
}

}  // namespace tessoir
