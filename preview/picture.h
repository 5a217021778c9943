// Preview pictures: 8-bit RGB pixels, and the console's 15-bit colours as its screen shows them.
#pragma once

#include <cstdint>
#include <vector>

namespace tessoir {

struct RgbColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;

    friend bool operator==(const RgbColor&, const RgbColor&) = default;
};

struct RgbPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;  // red, green, blue per pixel, rows top first, no padding
};

// A picture of palette indices, one byte per pixel, and the palette's colours; bit_depth (1,
// 2, 4 or 8) is what a file of it stores per pixel, so every index is below 2^bit_depth.
struct IndexedPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bit_depth = 8;
    std::vector<uint8_t> indices;   // rows top first, no padding
    std::vector<RgbColor> palette;  // at most 2^bit_depth colours
};

// A 5-bit component widened the way the screen does it: the top bits repeat in the low bits,
// so 0 stays black and 31 becomes full 255.
constexpr uint8_t expand_component(uint32_t component) {
    const uint32_t c = component & 0x1F;
    return static_cast<uint8_t>((c << 3) | (c >> 2));
}

// Red in bits 0-4, green 5-9, blue 10-14; bit 15 does not show on screen.
constexpr RgbColor expand_color(uint16_t word) {
    return {expand_component(word), expand_component(word >> 5u), expand_component(word >> 10u)};
}

inline RgbColor pixel_at(const RgbPicture& picture, uint32_t x, uint32_t y) {
    const size_t at = 3 * (size_t{y} * picture.width + x);
    return {picture.rgb[at], picture.rgb[at + 1], picture.rgb[at + 2]};
}

}  // namespace tessoir
