// BMP: 4- and 8-bit uncompressed Windows bitmaps, and 24- and 32-bit ones as true colour.
// Rows stay bottom row first in the record.
#include <algorithm>
#include <cstring>

#include "image/decoders.h"

namespace {

constexpr uint64_t FILE_HEADER_SIZE = 14;
constexpr uint64_t MIN_INFO_HEADER_SIZE = 40;
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint64_t MASKS_OFFSET = 54;  // behind a 40-byte header, or its own fields in a longer one
constexpr uint32_t ALPHA_MASK_HEADER_SIZE = 56;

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

enum class AlphaChannel { NONE, FOURTH_BYTE };

// 32-bit bit fields in the one layout writers use for 32-bit pixels: blue, green, red and
// alpha (or nothing) bytes. Returns false for any other masks.
bool standard_masks(ByteSpan file, uint32_t header_size, AlphaChannel& alpha) {
    if (MASKS_OFFSET + 12 > file.size()) return false;
    if (read_u32(file, MASKS_OFFSET) != 0x00FF0000 || read_u32(file, MASKS_OFFSET + 4) != 0x0000FF00 ||
        read_u32(file, MASKS_OFFSET + 8) != 0x000000FF) {
        return false;
    }
    const uint32_t alpha_mask = header_size >= ALPHA_MASK_HEADER_SIZE ? read_u32(file, MASKS_OFFSET + 12) : 0;
    if (alpha_mask != 0 && alpha_mask != 0xFF000000) return false;
    alpha = alpha_mask != 0 ? AlphaChannel::FOURTH_BYTE : AlphaChannel::NONE;
    return true;
}

// 24-bit blue, green, red or 32-bit blue, green, red, fourth byte.
void read_true_color_row(const uint8_t* row, uint64_t width, uint16_t depth, AlphaChannel alpha, Rgba* out) {
    const uint64_t step = depth / 8;
    for (uint64_t x = 0; x < width; ++x, row += step) {
        out[x] = Rgba{row[2], row[1], row[0], alpha == AlphaChannel::FOURTH_BYTE ? row[3] : uint8_t{255}};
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
    const uint32_t compression = read_u32(file, 30);
    const uint16_t depth = read_u16(file, 28);
    // Plain 32-bit pixels with the fourth byte as alpha where the file says so (or uses it).
    AlphaChannel alpha = depth == 32 ? AlphaChannel::FOURTH_BYTE : AlphaChannel::NONE;
    const bool plain_bit_fields =
        compression == BI_BITFIELDS && depth == 32 && standard_masks(file, header_size, alpha);
    if (compression != BI_RGB && !plain_bit_fields) return ImageError::COMPRESSED;
    const bool true_color = depth == 24 || depth == 32;
    if (depth != 4 && depth != 8 && !true_color) return ImageError::DEPTH;
    // A true-colour file may list colours for display on paletted screens; they are not read.
    const uint32_t colors_used = true_color ? 0 : read_u32(file, 46);
    if (colors_used > 256) return ImageError::FORMAT;

    const auto width_field = static_cast<int32_t>(read_u32(file, 18));
    const auto height_field = static_cast<int32_t>(read_u32(file, 22));
    if (width_field < 0) return ImageError::FORMAT;
    const bool top_down = height_field < 0;
    const uint64_t width = static_cast<uint64_t>(width_field);
    const uint64_t height =
        top_down ? static_cast<uint64_t>(-static_cast<int64_t>(height_field)) : static_cast<uint64_t>(height_field);

    uint16_t color_count = 0;
    if (!true_color) {
        color_count = colors_used != 0 ? static_cast<uint16_t>(colors_used) : static_cast<uint16_t>(1u << depth);
    }
    const uint64_t palette_offset = FILE_HEADER_SIZE + header_size;
    if (palette_offset + uint64_t{color_count} * 4 > size) return ImageError::FORMAT;

    // Rows are padded to whole 32-bit words; the last row's padding may be missing.
    const uint64_t data_offset = read_u32(file, 10);
    const uint64_t row_bytes = (width * depth + 7) / 8;
    const uint64_t stride = (width * depth + 31) / 32 * 4;
    if (width != 0 && height != 0 && data_offset + stride * (height - 1) + row_bytes > size) {
        return ImageError::FORMAT;
    }

    // Record row r is file row r of a bottom-up file and file row height-1-r of a top-down one.
    const uint8_t* data = file.data() + data_offset;
    auto file_row = [&](uint64_t r) { return data + (top_down ? height - 1 - r : r) * stride; };

    if (true_color) {
        if (ImageError e = start_true_color_record(image, ImageFormat::BMP, width, height); e != ImageError::NONE) {
            return e;
        }
        for (uint64_t r = 0; r < height; ++r) {
            read_true_color_row(file_row(r), width, depth, alpha, image.rgba.data() + r * width);
        }
        if (alpha == AlphaChannel::FOURTH_BYTE) make_opaque_if_alpha_unused(image.rgba);
        return ImageError::NONE;
    }

    if (ImageError e = start_record(image, ImageFormat::BMP, depth, color_count, width, height); e != ImageError::NONE) return e;
    std::memcpy(image.palette.data(), file.data() + palette_offset, uint64_t{color_count} * 4);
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
