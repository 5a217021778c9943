/*
 * Edits an image's pixels in place. The index changes each build a 256-entry table and run it
 * through one shared loop, so a pixel is looked up once, from its old value. Flipping works on
 * whole rows of indices or colour words.
 */
#include "image/transforms.h"

#include <algorithm>
#include <array>
#include <vector>

#include "image/image.h"
#include "palette/palette.h"

namespace {

// Rewrites every pixel through a 256-entry table.
void apply_table(ImageRecord& image, const std::array<uint8_t, 256>& table) {
    const size_t count = std::min<size_t>(image.pixel_count, image.pixels.size());
    uint8_t* pixels = image.pixels.data();
    for (size_t i = 0; i < count; ++i) pixels[i] = table[pixels[i]];
}

std::array<uint8_t, 256> identity_table() {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
    return table;
}

template <typename Pixel>
void flip_plane(std::vector<Pixel>& plane, size_t width, size_t height) {
    if (width == 0) return;
    // A trailing part row is left out. With fewer than two rows there is nothing to swap, and for
    // none rows - 1 would wrap round.
    const size_t rows = std::min<size_t>(height, plane.size() / width);
    if (rows < 2) return;
    auto row = [&](size_t r) { return plane.begin() + static_cast<ptrdiff_t>(r * width); };
    // Of 5 rows, 0 and 4 then 1 and 3 trade places, and row 2 stays.
    for (size_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
        std::swap_ranges(row(top), row(top + 1), row(bottom));
    }
}

}  // namespace

void flip_rows(ImageRecord& image) {
    if (image.kind == PixelKind::COLOR_WORDS)
        flip_plane(image.words, image.width, image.height);
    else
        flip_plane(image.pixels, image.width, image.height);
}

// Indices and palette.colors change together, so the picture keeps its look; image.palette is not
// touched.
void swap_colors(ImageRecord& image, PaletteRecord& palette, uint8_t a, uint8_t b) {
    if (a == b) return;
    std::array<uint8_t, 256> table = identity_table();
    table[a] = b;
    table[b] = a;
    apply_table(image, table);
    std::swap(palette.colors[a], palette.colors[b]);
}

void remap_pixels(ImageRecord& image, const PaletteRecord& palette) {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(palette.remap[i] & 0xFF);
    apply_table(image, table);
}

void add_color_offset(ImageRecord& image, uint8_t offset, bool force) {
    std::array<uint8_t, 256> table{};
    // The sum wraps at 256: with offset 16, index 250 becomes 10.
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i + offset);
    if (!force) table[0] = 0;
    apply_table(image, table);
}
