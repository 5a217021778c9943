// Turning a true-colour image into a paletted one of 15-bit colours, or into 15-bit words;
// either form of a TRUE_COLOR record (RGBA pixels, or bytes over a colour table) is taken.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "image/image.h"

namespace tessoir {

// What a true-colour image may become.
struct TrueColorOptions {
    uint32_t max_colors = 256;                // 16 or 256, index 0 included
    std::optional<uint32_t> transparent_rgb;  // 0xRRGGBB: the colour that takes index 0
};

// More colours than `max_colors`: no palette is made.
struct ColorLimitError {
    uint32_t color_count = 0;  // colours of the whole image, index 0 included
    uint32_t x = 0;            // the first pixel, as seen (origin top left), whose colour got no index
    uint32_t y = 0;
};

struct TrueColorReduction {
    ImageRecord image;  // INDEXED; empty when `error` is set
    std::optional<ColorLimitError> error;
};

// Pixels of alpha below this are transparent.
inline constexpr uint8_t OPAQUE_FROM_ALPHA = 128;

// A TRUE_COLOR record as a paletted record of its 15-bit colours, rows in the source record's
// order, format kept. Index 0: the named transparent colour, else the colour of the first
// transparent pixel, else that of the top-left pixel; transparent pixels always get index 0,
// and with no colour named, opaque pixels get index 0 only in an image without transparent
// pixels. Other colours take 1, 2, ... in the order they first appear, rows from the top,
// pixels from the left. Palette entries are each 5-bit component << 3; bits_per_pixel 8,
// palette_size 256, color_count the number of entries.
TrueColorReduction reduce_true_color(const ImageRecord& image, const TrueColorOptions& options);

// The colour a true-colour picture keeps for index 0, as a 15-bit word: the named colour
// (0xRRGGBB), else that of the first transparent pixel (rows from the top), else that of the
// top-left pixel as seen. 0 for a record that is not TRUE_COLOR.
uint16_t backdrop_color(const ImageRecord& image, std::optional<uint32_t> transparent_rgb);

// A TRUE_COLOR record's pixels for true-colour output: one 15-bit word per pixel (alpha
// ignored), rows top first, with no palette and no colour limit. Empty for a record that is
// not TRUE_COLOR.
std::vector<uint16_t> to_color_words(const ImageRecord& image);

// A TRUE_COLOR record's pixels upright as red, green, blue and alpha bytes, alpha 0 for every
// pixel reduce_true_color gives index 0 (the transparent ones, and those of the named colour
// or, in a picture with neither, of the top-left pixel's colour) and 255 for the others.
// Empty for a record that is not TRUE_COLOR.
std::vector<uint8_t> index_zero_as_alpha(const ImageRecord& image, std::optional<uint32_t> transparent_rgb);

}  // namespace tessoir
