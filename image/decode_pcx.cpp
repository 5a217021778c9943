// PCX: 8-bit single-plane run-length images with the 256-colour palette trailer.
#include <algorithm>
#include <cstring>

#include "image/decoders.h"

namespace {

constexpr uint64_t HEADER_SIZE = 128;
constexpr uint64_t TRAILER_SIZE = 769;  // marker byte and 256 RGB triples
constexpr uint8_t RUN_FLAG = 0xC0;
constexpr unsigned MAX_RUN = 63;

}  // namespace

ImageError decode_pcx(ByteSpan file, ImageRecord& image) {
    const uint64_t size = file.size();
    if (size < HEADER_SIZE) return ImageError::FORMAT;
    if (file[3] != 8) return ImageError::DEPTH;
    if (file[65] != 1) return ImageError::DEPTH;  // several planes: true colour

    const uint16_t left = read_u16(file, 4);
    const uint16_t top = read_u16(file, 6);
    const uint16_t right = read_u16(file, 8);
    const uint16_t bottom = read_u16(file, 10);
    if (right < left || bottom < top) return ImageError::FORMAT;
    const uint64_t width = uint64_t{right} - left + 1;
    const uint64_t height = uint64_t{bottom} - top + 1;
    // Every row is encoded to bytes-per-line bytes; writers pad odd widths to an even length.
    const uint64_t line_bytes = read_u16(file, 66);
    if (line_bytes < width) return ImageError::FORMAT;
    if (size < HEADER_SIZE + TRAILER_SIZE) return ImageError::FORMAT;

    const uint8_t* data = file.data() + HEADER_SIZE;
    const uint64_t data_size = size - HEADER_SIZE - TRAILER_SIZE;
    // Two bytes expand to at most 63 pixels: a bigger claim cannot be held by this file.
    const uint64_t best_expansion = data_size / 2 * MAX_RUN + data_size % 2;
    if (line_bytes * height > best_expansion) return ImageError::FORMAT;

    if (ImageError e = start_record(image, ImageFormat::PCX, 8, 256, width, height); e != ImageError::NONE) return e;
    const uint8_t* rgb = file.data() + size - 768;
    for (int i = 0; i < 256; ++i) {
        image.palette[4 * i] = rgb[3 * i + 2];
        image.palette[4 * i + 1] = rgb[3 * i + 1];
        image.palette[4 * i + 2] = rgb[3 * i];
    }

    image.pixels.resize(image.pixel_count);
    uint64_t pos = 0;
    for (uint64_t r = 0; r < height; ++r) {
        uint8_t* row = image.pixels.data() + r * width;
        uint64_t x = 0;
        while (x < line_bytes) {
            if (pos >= data_size) return ImageError::FORMAT;
            const uint8_t c = data[pos++];
            if (c < RUN_FLAG) {
                if (x < width) row[x] = c;
                ++x;
                continue;
            }
            if (pos >= data_size) return ImageError::FORMAT;
            const uint8_t value = data[pos++];
            // A run is cut at the end of its row.
            const uint64_t end = std::min<uint64_t>(x + (c & MAX_RUN), line_bytes);
            if (x < width) std::memset(row + x, value, std::min(end, width) - x);
            x = end;
        }
    }
    return ImageError::NONE;
}
