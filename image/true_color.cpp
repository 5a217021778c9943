/*
 * Works on true-colour records in two passes at most: one settles the colour of index 0, the next
 * walks the pixels and emits palette indices, 15-bit words or RGBA bytes. Each public function
 * first checks the record with is_true_color and hands back an empty result or 0 if it fails, so
 * the loops index without further checks. Rows are visited as seen, through record_row, whatever
 * their order in the buffer. The choice of index 0 sits in find_backdrop alone, which keeps the
 * reduction, the backdrop query and the alpha output in agreement.
 */
#include "image/true_color.h"

#include <algorithm>
#include <array>
#include <optional>

#include "base/gba.h"

namespace tessoir {

namespace {

// index_of holds an index, or one of these.
constexpr uint16_t NO_INDEX = 0xFFFF;
// Kept apart from NO_INDEX so that a colour refused once is not counted again when it comes back.
constexpr uint16_t BEYOND_LIMIT = 0xFFFE;
constexpr size_t COLOR_SPACE = size_t{1} << 15;
constexpr uint32_t MAX_PALETTE = 256;

uint16_t word_of(Rgba p) { return color_word(p.red, p.green, p.blue); }
// 0xRRGGBB.
uint16_t word_of_rgb(uint32_t rgb) {
    return color_word(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb));
}

bool is_true_color(const ImageRecord& image) {
    // Without indices there must be one RGBA value per pixel; with them, rgba is a colour table
    // and the largest index must lie inside it. pixels is not empty in that second case, so
    // max_element has an element to point at.
    const bool whole = image.pixels.empty()
                           ? image.rgba.size() == image.pixel_count
                           : image.pixels.size() == image.pixel_count && !image.rgba.empty() &&
                                 image.rgba.size() <= MAX_PALETTE &&
                                 *std::max_element(image.pixels.begin(), image.pixels.end()) < image.rgba.size();
    // Multiplied in 64 bits, so that a product wrapped at 32 bits cannot pass for pixel_count.
    return image.kind == PixelKind::TRUE_COLOR && image.pixel_count != 0 && whole &&
           uint64_t{image.width} * image.height == image.pixel_count;
}

std::optional<Rgba> first_transparent_pixel(const ImageRecord& image) {
    for (uint32_t y = 0; y < image.height; ++y) {
        const size_t row = record_row(image, y) * image.width;
        for (size_t i = row; i < row + image.width; ++i) {
            const Rgba p = true_color_at(image, i);
            if (p.alpha < OPAQUE_FROM_ALPHA) return p;
        }
    }
    return std::nullopt;
}

// Index 0's colour, and whether it is that of transparent pixels.
struct Backdrop {
    // A 15-bit word, not 0xRRGGBB.
    uint16_t color = 0;
    bool of_transparent_pixels = false;
};

Backdrop find_backdrop(const ImageRecord& image, std::optional<uint32_t> transparent_rgb) {
    if (transparent_rgb) return {word_of_rgb(*transparent_rgb), false};
    if (const std::optional<Rgba> transparent = first_transparent_pixel(image)) return {word_of(*transparent), true};
    // Goes through record_row because the top row as seen need not be the first one stored.
    return {word_of(true_color_at(image, record_row(image, 0) * image.width)), false};
}

void put_palette_entry(std::vector<uint8_t>& palette, uint32_t index, uint16_t color) {
    // The palette must already hold at least 4 * index + 4 bytes; nothing is grown here.
    uint8_t* entry = palette.data() + 4 * index;
    // Bits 10 to 14 go to the first byte and bits 0 to 4 to the third: 0x7C00 becomes 248, 0, 0,
    // 0.
    entry[0] = static_cast<uint8_t>(((color >> 10) & 31) << 3);
    entry[1] = static_cast<uint8_t>(((color >> 5) & 31) << 3);
    entry[2] = static_cast<uint8_t>((color & 31) << 3);
    entry[3] = 0;
}

}  // namespace

TrueColorReduction reduce_true_color(const ImageRecord& image, const TrueColorOptions& options) {
    TrueColorReduction result;
    if (!is_true_color(image)) return result;
    // A limit of 0 becomes 1, as index 0 is always taken; the upper bound keeps indices within
    // `colors` and within a byte.
    const uint32_t max_colors = std::clamp<uint32_t>(options.max_colors, 1, MAX_PALETTE);

    // Every possible 15-bit colour has its slot: no search of the palette per pixel.
    std::vector<uint16_t> index_of(COLOR_SPACE, NO_INDEX);
    std::array<uint16_t, MAX_PALETTE> colors{};
    const Backdrop backdrop = find_backdrop(image, options.transparent_rgb);
    colors[0] = backdrop.color;
    // Opaque pixels of the transparent pixels' colour stay visible: they get an index of their own.
    if (!backdrop.of_transparent_pixels) index_of[colors[0]] = 0;

    ImageRecord& out = result.image;
    out.pixels.resize(image.pixel_count);
    uint32_t next = 1;
    // Goes on counting past the limit, where `next` stops, so that an error can report the total
    // for the whole image.
    uint32_t color_count = 1;
    for (uint32_t y = 0; y < image.height; ++y) {
        const size_t row = record_row(image, y) * image.width;
        uint8_t* pixels = out.pixels.data() + row;
        for (uint32_t x = 0; x < image.width; ++x) {
            const Rgba p = true_color_at(image, row + x);
            if (p.alpha < OPAQUE_FROM_ALPHA) {
                pixels[x] = 0;
                continue;
            }
            const uint16_t color = word_of(p);
            uint16_t index = index_of[color];
            // First sight of this colour. With a limit of 16, indices 1 to 15 are handed out; the
            // next new colour makes color_count 17 and is marked BEYOND_LIMIT.
            if (index == NO_INDEX) {
                ++color_count;
                if (next < max_colors) {
                    index = static_cast<uint16_t>(next++);
                    colors[index] = color;
                } else {
                    index = BEYOND_LIMIT;
                    // Only the first refused pixel is recorded; its count stays 0 until the walk
                    // is over.
                    if (!result.error) result.error = ColorLimitError{0, x, y};
                }
                index_of[color] = index;
            }
            // BEYOND_LIMIT is cut to a byte here, which does no harm because the image is
            // discarded on error.
            pixels[x] = static_cast<uint8_t>(index);
        }
    }
    if (result.error) {
        result.error->color_count = color_count;
        out = ImageRecord{};
        return result;
    }

    out.format = image.format;
    out.kind = PixelKind::INDEXED;
    out.bits_per_pixel = 8;
    out.palette_size = 256;
    // Includes index 0, so it can be 256, one more than a byte holds.
    out.color_count = static_cast<uint16_t>(next);
    out.width = image.width;
    out.height = image.height;
    out.pixel_count = image.pixel_count;
    // 256 entries of 4 bytes; those from `next` on stay zero.
    out.palette.assign(1024, 0);
    for (uint32_t i = 0; i < next; ++i) put_palette_entry(out.palette, i, colors[i]);
    return result;
}

uint16_t backdrop_color(const ImageRecord& image, std::optional<uint32_t> transparent_rgb) {
    return is_true_color(image) ? find_backdrop(image, transparent_rgb).color : 0;
}

std::vector<uint16_t> to_color_words(const ImageRecord& image) {
    std::vector<uint16_t> words;
    if (!is_true_color(image)) return words;
    words.reserve(image.pixel_count);
    for (uint32_t y = 0; y < image.height; ++y) {
        const size_t row = record_row(image, y) * image.width;
        // Appended in viewing order, unlike the indices of reduce_true_color, which stay at their
        // source positions.
        for (size_t i = row; i < row + image.width; ++i) words.push_back(word_of(true_color_at(image, i)));
    }
    return words;
}

std::vector<uint8_t> index_zero_as_alpha(const ImageRecord& image, std::optional<uint32_t> transparent_rgb) {
    std::vector<uint8_t> rgba;
    if (!is_true_color(image)) return rgba;
    const Backdrop backdrop = find_backdrop(image, transparent_rgb);
    rgba.reserve(size_t{4} * image.pixel_count);
    for (uint32_t y = 0; y < image.height; ++y) {
        const size_t row = record_row(image, y) * image.width;
        for (size_t i = row; i < row + image.width; ++i) {
            const Rgba p = true_color_at(image, i);
            // Colours are compared as 15-bit words, so an opaque pixel whose RGB differs from the
            // backdrop's but gives the same word also becomes transparent.
            const bool zero =
                p.alpha < OPAQUE_FROM_ALPHA || (!backdrop.of_transparent_pixels && word_of(p) == backdrop.color);
            // The colour bytes are kept even under alpha 0, and partial alpha is lost: 200 becomes
            // 255, 100 becomes 0.
            rgba.insert(rgba.end(), {p.red, p.green, p.blue, static_cast<uint8_t>(zero ? 0 : 255)});
        }
    }
    return rgba;
}

}  // namespace tessoir
