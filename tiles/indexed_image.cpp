#include "tiles/indexed_image.h"

#include <algorithm>
#include <array>
#include <utility>

#include "image/image.h"
#include "image/true_color.h"

namespace tessoir {

namespace {

constexpr size_t COLOR_SPACE = size_t{1} << 15;

// Rewrites every pixel through a 256-entry table.
void apply_table(IndexedImage& image, const std::array<uint8_t, 256>& table) {
    for (uint8_t& pixel : image.pixels) pixel = table[pixel];
}

std::array<uint8_t, 256> identity_table() {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
    return table;
}

template <typename Pixel>
void pad_plane(std::vector<Pixel>& pixels, uint32_t width, uint32_t height, uint32_t new_width, uint32_t new_height,
               Pixel blank) {
    if (pixels.empty() && uint64_t{width} * height != 0) return;
    std::vector<Pixel> out(size_t{new_width} * new_height, blank);
    for (uint32_t y = 0; y < height; ++y)
        std::copy_n(pixels.begin() + static_cast<ptrdiff_t>(size_t{y} * width), width,
                    out.begin() + static_cast<ptrdiff_t>(size_t{y} * new_width));
    pixels = std::move(out);
}

}  // namespace

IndexedImage index_image(ImageRecord image) {
    IndexedImage out;
    out.width = image.width;
    out.height = image.height;
    out.color_count = image.color_count;
    const size_t width = image.width;
    image.pixels.resize(width * image.height);
    if (bottom_row_first(image) && image.height > 1) {
        auto row = [&](size_t y) { return image.pixels.begin() + static_cast<ptrdiff_t>(y * width); };
        for (size_t top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(row(top), row(top + 1), row(bottom));
    }
    out.pixels = std::move(image.pixels);
    init_palette(out.palette);
    palette_from_image(image.palette, out.palette, image.color_count);
    return out;
}

IndexedImage color_word_image(const ImageRecord& image, std::optional<uint32_t> transparent_rgb) {
    IndexedImage out;
    out.width = image.width;
    out.height = image.height;
    out.color_words = true;
    out.words = to_color_words(image);
    out.blank_color = backdrop_color(image, transparent_rgb);
    init_palette(out.palette);
    std::vector<bool> seen(COLOR_SPACE, false);
    for (const uint16_t word : out.words) {
        if (seen[word]) continue;
        seen[word] = true;
        ++out.color_count;
    }
    return out;
}

void swap_colors(IndexedImage& image, uint8_t a, uint8_t b) {
    if (a == b) return;
    std::array<uint8_t, 256> table = identity_table();
    table[a] = b;
    table[b] = a;
    apply_table(image, table);
    std::swap(image.palette.colors[a], image.palette.colors[b]);
}

int mark_used_colors(IndexedImage& image) {
    PaletteRecord& palette = image.palette;
    std::array<bool, 256> present{};
    for (const uint8_t pixel : image.pixels) present[pixel] = true;
    const int count = std::clamp<int>(palette.count, 0, 256);
    int marked = 0;
    for (int i = 0; i < count; ++i) {
        palette.used[i] = present[i] ? 1 : 0;
        marked += present[i];
    }
    return marked;
}

void remap_pixels(IndexedImage& image) {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(image.palette.remap[i] & 0xFF);
    apply_table(image, table);
}

void add_color_offset(IndexedImage& image, uint8_t offset, bool force) {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i + offset);
    if (!force) table[0] = 0;
    apply_table(image, table);
}

void pad_image(IndexedImage& image, uint32_t width, uint32_t height) {
    width = std::max(width, image.width);
    height = std::max(height, image.height);
    if (width == image.width && height == image.height) return;
    if (image.color_words)
        pad_plane(image.words, image.width, image.height, width, height, image.blank_color);
    else
        pad_plane(image.pixels, image.width, image.height, width, height, uint8_t{0});
    image.width = width;
    image.height = height;
}

}  // namespace tessoir
