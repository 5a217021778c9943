#include "tiles/tile_data.h"

#include <algorithm>

#include "image/image.h"
#include "palette/palette.h"

namespace {

// Calls emit(pixel) for every pixel of the kept tiles, in writing order.
template <typename Emit>
void for_each_kept_pixel(const ImageRecord& image, std::span<const uint32_t> kept, uint32_t tile_size, Emit emit) {
    const size_t area = size_t{tile_size} * tile_size;
    for (const uint32_t tile : kept) {
        const uint8_t* p = image.pixels.data() + tile * area;
        for (size_t i = 0; i < area; ++i) emit(p[i]);
    }
}

}  // namespace

std::vector<uint8_t> encode_tiles_16(const ImageRecord& image, std::span<const uint32_t> kept, uint32_t tile_size) {
    const size_t pixel_total = kept.size() * tile_size * tile_size;
    std::vector<uint8_t> data(pixel_total / 2);
    size_t i = 0;
    for_each_kept_pixel(image, kept, tile_size, [&](uint8_t p) {
        const size_t j = i / 2;
        if (j < data.size()) data[j] |= static_cast<uint8_t>((p & 0x0F) << ((i & 1) * 4));
        ++i;
    });
    return data;
}

std::vector<uint8_t> encode_tiles_256(const ImageRecord& image, std::span<const uint32_t> kept, uint32_t tile_size) {
    std::vector<uint8_t> data;
    data.reserve(kept.size() * tile_size * tile_size);
    for_each_kept_pixel(image, kept, tile_size, [&](uint8_t p) { data.push_back(p); });
    return data;
}

std::vector<uint16_t> encode_tiles_truecolor(const ImageRecord& image, const PaletteRecord& palette,
                                             std::span<const uint32_t> kept, uint32_t tile_size) {
    std::vector<uint16_t> data;
    data.reserve(kept.size() * tile_size * tile_size);
    // remap holds palette indices; like the pixel remap, only their low 8 bits count.
    for_each_kept_pixel(image, kept, tile_size,
                        [&](uint8_t p) { data.push_back(palette.colors[palette.remap[p] & 0xFF]); });
    return data;
}
