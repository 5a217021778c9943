// In-place transforms of an image's pixel indices.
#pragma once

#include <cstdint>

struct ImageRecord;
struct PaletteRecord;

// Turns the rows upside down, of the pixel indices or, in a COLOR_WORDS record, of the words.
void flip_rows(ImageRecord& image);
void swap_colors(ImageRecord& image, PaletteRecord& palette, uint8_t a, uint8_t b);
void remap_pixels(ImageRecord& image, const PaletteRecord& palette);
void add_color_offset(ImageRecord& image, uint8_t offset, bool force);
