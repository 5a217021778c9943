/*
 * Turns the kept tiles of a sliced image into the block of data to be written, at four bits, eight
 * bits or one colour word per pixel. Each encoder walks kept in order, so the n-th tile written is
 * the one that map index n refers to, and it finds a tile's pixels at its sequence position times
 * the tile area.
 */
#include "tiles/tile_data.h"

#include "image/image.h"
#include "palette/palette.h"

std::vector<uint8_t> encode_tiles_16(const ImageRecord& image, std::span<const uint32_t> kept, uint32_t tile_size) {
    const size_t area = size_t{tile_size} * tile_size;
    std::vector<uint8_t> data;
    data.reserve(kept.size() * area / 2);
    // Pairs run on across tile boundaries, so odd-sized tiles pack without gaps.
    bool have_low = false;
    // Pixels 0x13 and 0x2A leave 3 here and then give the byte 0xA3. With 3 x 3 tiles, the ninth
    // pixel of the first tile waits here for the first pixel of the second.
    uint8_t low = 0;
    for (const uint32_t tile : kept) {
        const uint8_t* p = image.pixels.data() + tile * area;
        for (size_t i = 0; i < area; ++i) {
            if (have_low)
                data.push_back(static_cast<uint8_t>(low | ((p[i] & 0x0F) << 4)));
            else
                low = p[i] & 0x0F;
            have_low = !have_low;
        }
    }
    return data;
}

std::vector<uint8_t> encode_tiles_256(const ImageRecord& image, std::span<const uint32_t> kept, uint32_t tile_size) {
    const size_t area = size_t{tile_size} * tile_size;
    std::vector<uint8_t> data;
    data.reserve(kept.size() * area);
    for (const uint32_t tile : kept) {
        const uint8_t* p = image.pixels.data() + tile * area;
        data.insert(data.end(), p, p + area);
    }
    return data;
}

std::vector<uint16_t> encode_tiles_truecolor(const ImageRecord& image, const PaletteRecord& palette,
                                             std::span<const uint32_t> kept, uint32_t tile_size) {
    const size_t area = size_t{tile_size} * tile_size;
    std::vector<uint16_t> data;
    data.reserve(kept.size() * area);
    // These pixels are already colours, so they are copied without the palette look-up used for
    // indices below.
    if (image.kind == PixelKind::COLOR_WORDS) {
        for (const uint32_t tile : kept) {
            const uint16_t* p = image.words.data() + tile * area;
            data.insert(data.end(), p, p + area);
        }
        return data;
    }
    for (const uint32_t tile : kept) {
        const uint8_t* p = image.pixels.data() + tile * area;
        // remap holds palette indices; like the pixel remap, only their low 8 bits count.
        for (size_t i = 0; i < area; ++i) data.push_back(palette.colors[palette.remap[p[i]] & 0xFF]);
    }
    return data;
}
