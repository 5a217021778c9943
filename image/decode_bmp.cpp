// BMP: 4- and 8-bit uncompressed Windows bitmaps. Rows stay bottom row first in the record.
#include <algorithm>
#include <cstring>

#include "image/decoders.h"

namespace {

constexpr uint64_t FILE_HEADER_SIZE = 14;
constexpr uint64_t MIN_INFO_HEADER_SIZE = 40;

// The information header sizes image editors write: the classic 40 bytes, the two
// bit-field variants, the OS/2 2.x header and the 108 and 124 byte versions.
bool accepted_header_size(uint32_t size) {
    switch (size) {
        case 40:
        case 52:
        case 56:
        case 64:
        case 108:
        case 124:
            return true;
        default:
            return false;
    }
}

}  // namespace

ImageError decode_bmp(ByteSpan file, ImageRecord& image) {
    const uint64_t size = file.size();
    if (size < FILE_HEADER_SIZE + 4) return ImageError::FORMAT;
    const uint32_t header_size = read_u32(file, FILE_HEADER_SIZE);
    if (FILE_HEADER_SIZE + std::max<uint64_t>(header_size, MIN_INFO_HEADER_SIZE) > size) {
        return ImageError::FORMAT;
    }
    if (!accepted_header_size(header_size)) return ImageError::FORMAT;
    if (read_u32(file, 30) != 0) return ImageError::COMPRESSED;
    const uint16_t depth = read_u16(file, 28);
    if (depth != 4 && depth != 8) return ImageError::DEPTH;
    const uint32_t colors_used = read_u32(file, 46);
    if (colors_used > 256) return ImageError::FORMAT;

    const auto width_field = static_cast<int32_t>(read_u32(file, 18));
    const auto height_field = static_cast<int32_t>(read_u32(file, 22));
    if (width_field < 0) return ImageError::FORMAT;
    const bool top_down = height_field < 0;
    const uint64_t width = static_cast<uint64_t>(width_field);
    const uint64_t height =
        top_down ? static_cast<uint64_t>(-static_cast<int64_t>(height_field)) : static_cast<uint64_t>(height_field);

    const uint16_t color_count =
        colors_used != 0 ? static_cast<uint16_t>(colors_used) : static_cast<uint16_t>(1u << depth);
    const uint64_t palette_offset = FILE_HEADER_SIZE + header_size;
    if (palette_offset + uint64_t{color_count} * 4 > size) return ImageError::FORMAT;

    // Rows are padded to whole 32-bit words; the last row's padding may be missing.
    const uint64_t data_offset = read_u32(file, 10);
    const uint64_t row_bytes = (width * depth + 7) / 8;
    const uint64_t stride = (width * depth + 31) / 32 * 4;
    if (width != 0 && height != 0 && data_offset + stride * (height - 1) + row_bytes > size) {
        return ImageError::FORMAT;
    }

    if (ImageError e = start_record(image, ImageFormat::BMP, depth, color_count, width, height); e != ImageError::NONE) return e;
    std::memcpy(image.palette.data(), file.data() + palette_offset, uint64_t{color_count} * 4);

    // Record row r is file row r of a bottom-up file and file row height-1-r of a top-down one.
    const uint8_t* data = file.data() + data_offset;
    auto file_row = [&](uint64_t r) { return data + (top_down ? height - 1 - r : r) * stride; };
    if (depth == 8) {
        if (!top_down && stride == width) {
            image.pixels.assign(data, data + width * height);
        } else {
            for (uint64_t r = 0; r < height; ++r) {
                image.pixels.insert(image.pixels.end(), file_row(r), file_row(r) + width);
            }
        }
    } else {
        image.pixels.resize(image.pixel_count);
        for (uint64_t r = 0; r < height; ++r) {
            expand_nibbles(file_row(r), image.pixels.data() + r * width, width, true);
        }
    }
    return ImageError::NONE;
}
