// BMP: 1-, 2-, 4- and 8-bit Windows and OS/2 bitmaps, uncompressed or run-length encoded (RLE8,
// RLE4), and 24- and 32-bit ones as true colour. Rows stay bottom row first in the record.
#include <algorithm>
#include <cstring>

#include "image/decoders.h"

namespace tessoir {

namespace {

constexpr uint64_t FILE_HEADER_SIZE = 14;
constexpr uint32_t CORE_HEADER_SIZE = 12;  // OS/2 1.x: 16-bit sizes, 3-byte palette entries
constexpr uint64_t MIN_INFO_HEADER_SIZE = 40;
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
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

// Pixels of 1 or 2 bits, leftmost in the high bits, to one byte each.
void expand_bits(const uint8_t* src, uint8_t* dst, uint64_t count, unsigned depth) {
    const unsigned per_byte = 8 / depth;
    const unsigned mask = (1u << depth) - 1;
    for (uint64_t x = 0; x < count; ++x) {
        const unsigned shift = 8 - depth * (1 + static_cast<unsigned>(x % per_byte));
        dst[x] = static_cast<uint8_t>((src[x / per_byte] >> shift) & mask);
    }
}

// The fields of either header kind that the decoder uses.
struct BmpHeader {
    uint32_t header_size = 0;
    uint16_t depth = 0;
    uint32_t compression = BI_RGB;
    uint32_t colors_used = 0;
    uint64_t width = 0;
    uint64_t height = 0;
    bool top_down = false;
    uint64_t entry_size = 4;  // palette entry bytes: blue, green, red and, but for OS/2 1.x, a fourth
};

bool read_header(ByteSpan file, BmpHeader& header) {
    header.header_size = read_u32(file, FILE_HEADER_SIZE);
    if (header.header_size == CORE_HEADER_SIZE) {
        if (FILE_HEADER_SIZE + CORE_HEADER_SIZE > file.size()) return false;
        header.width = read_u16(file, 18);
        header.height = read_u16(file, 20);
        header.depth = read_u16(file, 24);
        header.entry_size = 3;
        return true;
    }
    if (FILE_HEADER_SIZE + std::max<uint64_t>(header.header_size, MIN_INFO_HEADER_SIZE) > file.size()) return false;
    if (!accepted_header_size(header.header_size)) return false;
    const auto width_field = static_cast<int32_t>(read_u32(file, 18));
    const auto height_field = static_cast<int32_t>(read_u32(file, 22));
    if (width_field < 0) return false;
    header.top_down = height_field < 0;
    header.width = static_cast<uint64_t>(width_field);
    header.height = header.top_down ? static_cast<uint64_t>(-static_cast<int64_t>(height_field))
                                    : static_cast<uint64_t>(height_field);
    header.depth = read_u16(file, 28);
    header.compression = read_u32(file, 30);
    header.colors_used = read_u32(file, 46);
    return true;
}

// The run-length streams of RLE8 and RLE4 into a zeroed buffer of width x height indices, rows
// in file order (bottom row first). Pixels the stream skips (end of line, delta, an early end
// of picture) keep index 0. Writers encode each row's padding too, so pixels past a row's end
// are dropped until the end of line; a pixel above the top row, a delta that leaves the
// picture and a stream without its end-of-picture mark are errors.
bool decode_rle(const uint8_t* data, uint64_t size, bool four_bit, uint64_t width, uint64_t height, uint8_t* out) {
    uint64_t x = 0;
    uint64_t y = 0;
    uint64_t pos = 0;
    auto put = [&](uint64_t count, auto value_of) {
        if (y >= height) return false;
        uint8_t* row = out + y * width;
        for (uint64_t i = 0; i < count && x + i < width; ++i) row[x + i] = value_of(i);
        x += count;
        return true;
    };
    auto nibble = [](uint8_t byte, uint64_t i) { return static_cast<uint8_t>(i % 2 ? byte & 15 : byte >> 4); };
    while (pos + 2 <= size) {
        const uint8_t count = data[pos];
        const uint8_t value = data[pos + 1];
        pos += 2;
        if (count != 0) {
            const bool ok = four_bit ? put(count, [&](uint64_t i) { return nibble(value, i); })
                                     : put(count, [&](uint64_t) { return value; });
            if (!ok) return false;
            continue;
        }
        switch (value) {
            case 0:  // end of line
                x = 0;
                ++y;
                break;
            case 1:  // end of picture
                return true;
            case 2: {  // delta: right and up
                if (pos + 2 > size) return false;
                x += data[pos];
                y += data[pos + 1];
                pos += 2;
                if (x > width || y >= height) return false;
                break;
            }
            default: {  // an absolute block of `value` pixels, padded to a 16-bit boundary
                const uint64_t bytes = four_bit ? (uint64_t{value} + 1) / 2 : value;
                if (bytes > size - pos) return false;
                const uint8_t* block = data + pos;
                const bool ok = four_bit ? put(value, [&](uint64_t i) { return nibble(block[i / 2], i); })
                                         : put(value, [&](uint64_t i) { return block[i]; });
                if (!ok) return false;
                pos += bytes + bytes % 2;
                break;
            }
        }
    }
    return false;
}

}  // namespace

ImageError decode_bmp(ByteSpan file, ImageRecord& image, DecodeContext& context) {
    const uint64_t size = file.size();
    if (size < FILE_HEADER_SIZE + 4) return ImageError::FORMAT;
    BmpHeader header;
    if (!read_header(file, header)) return ImageError::FORMAT;
    const uint16_t depth = header.depth;
    const uint32_t compression = header.compression;
    // Plain 32-bit pixels with the fourth byte as alpha where the file says so (or uses it).
    AlphaChannel alpha = depth == 32 ? AlphaChannel::FOURTH_BYTE : AlphaChannel::NONE;
    const bool plain_bit_fields =
        compression == BI_BITFIELDS && depth == 32 && standard_masks(file, header.header_size, alpha);
    const bool rle = (compression == BI_RLE8 && depth == 8) || (compression == BI_RLE4 && depth == 4);
    if (compression != BI_RGB && !plain_bit_fields && !rle) return ImageError::COMPRESSED;
    const bool true_color = depth == 24 || depth == 32;
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && !true_color) return ImageError::DEPTH;
    // A run-length picture is stored bottom row first only.
    if (rle && header.top_down) return ImageError::FORMAT;
    // A true-colour file may list colours for display on paletted screens; they are not read.
    const uint32_t colors_used = true_color ? 0 : header.colors_used;
    if (colors_used > 256) return ImageError::FORMAT;

    const uint64_t width = header.width;
    const uint64_t height = header.height;
    const uint64_t palette_offset = FILE_HEADER_SIZE + header.header_size;
    const uint64_t data_offset = read_u32(file, 10);
    uint16_t color_count = 0;
    if (!true_color) {
        color_count = colors_used != 0 ? static_cast<uint16_t>(colors_used) : static_cast<uint16_t>(1u << depth);
        // OS/2 1.x has no count: the palette is what lies between the header and the pixels.
        if (header.entry_size == 3 && data_offset > palette_offset) {
            color_count = static_cast<uint16_t>(std::min<uint64_t>(color_count, (data_offset - palette_offset) / 3));
        }
    }
    if (palette_offset + uint64_t{color_count} * header.entry_size > size) return ImageError::FORMAT;
    if (data_offset > size) return ImageError::FORMAT;

    // Rows are padded to whole 32-bit words; the last row's padding may be missing.
    const uint64_t row_bytes = (width * depth + 7) / 8;
    const uint64_t stride = (width * depth + 31) / 32 * 4;
    if (!rle && width != 0 && height != 0 && data_offset + stride * (height - 1) + row_bytes > size) {
        return ImageError::FORMAT;
    }

    // Record row r is file row r of a bottom-up file and file row height-1-r of a top-down one.
    const uint8_t* data = file.data() + data_offset;
    auto file_row = [&](uint64_t r) { return data + (header.top_down ? height - 1 - r : r) * stride; };

    if (true_color) {
        if (ImageError e = start_true_color_record(image, ImageFormat::BMP, width, height, context);
            e != ImageError::NONE) {
            return e;
        }
        for (uint64_t r = 0; r < height; ++r) {
            read_true_color_row(file_row(r), width, depth, alpha, image.rgba.data() + r * width);
        }
        if (alpha == AlphaChannel::FOURTH_BYTE) make_opaque_if_alpha_unused(image.rgba);
        return ImageError::NONE;
    }

    // A two-byte code gives at most 255 pixels: a bigger claim cannot be held by this file.
    if (rle && width * height > (size - data_offset) / 2 * 255) return ImageError::FORMAT;

    // 1- and 2-bit pictures take the 4-bit form: the rest of the program knows only 4 and 8.
    const uint16_t record_depth = depth == 8 ? 8 : 4;
    if (ImageError e = start_record(image, ImageFormat::BMP, record_depth, color_count, width, height, context);
        e != ImageError::NONE) {
        return e;
    }
    const uint8_t* entries = file.data() + palette_offset;
    for (uint32_t i = 0; i < color_count; ++i) {
        std::memcpy(image.palette.data() + 4 * i, entries + i * header.entry_size, header.entry_size);
    }
    if (rle) {
        image.pixels.resize(image.pixel_count);
        if (!decode_rle(data, size - data_offset, depth == 4, width, height, image.pixels.data())) {
            return ImageError::FORMAT;
        }
    } else if (depth == 8) {
        if (!header.top_down && stride == width) {
            image.pixels.assign(data, data + width * height);
        } else {
            for (uint64_t r = 0; r < height; ++r) {
                image.pixels.insert(image.pixels.end(), file_row(r), file_row(r) + width);
            }
        }
    } else {
        image.pixels.resize(image.pixel_count);
        for (uint64_t r = 0; r < height; ++r) {
            uint8_t* out = image.pixels.data() + r * width;
            if (depth == 4) {
                expand_nibbles(file_row(r), out, width, true);
            } else {
                expand_bits(file_row(r), out, width, depth);
            }
        }
    }
    return ImageError::NONE;
}

}  // namespace tessoir
