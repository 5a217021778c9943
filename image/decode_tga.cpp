// TGA: colour-mapped images, uncompressed (type 1) or run-length encoded (type 9), and 24- and
// 32-bit true-colour images (types 2 and 10).
#include <algorithm>
#include <cstring>

#include "image/decoders.h"

namespace tessoir {

namespace {

constexpr uint64_t HEADER_SIZE = 18;
constexpr uint64_t FOOTER_SIZE = 26;
constexpr uint8_t TYPE_MAPPED = 1;
constexpr uint8_t TYPE_MAPPED_RLE = 9;
constexpr uint8_t TYPE_TRUE_COLOR = 2;
constexpr uint8_t TYPE_TRUE_COLOR_RLE = 10;
constexpr uint8_t DESCRIPTOR_ALPHA_BITS = 0x0F;
constexpr uint8_t DESCRIPTOR_INTERLEAVE = 0xC0;
constexpr uint8_t DESCRIPTOR_RIGHT_TO_LEFT = 0x10;
constexpr uint8_t DESCRIPTOR_TOP_FIRST = 0x20;
// A packet keeps its length less one in seven bits, so it holds 1 to 128 pixels.
constexpr uint64_t MAX_PACKET_PIXELS = 128;

// Header fields as stored, unchecked. The offsets are worked out in 64 bits so that they cannot
// wrap, but they may lie past the end of the file: callers compare them with its size before using
// them.
struct TgaHeader {
    uint8_t id_length;
    uint8_t map_type;
    uint8_t image_type;
    uint16_t first_entry;
    uint16_t map_length;
    uint8_t entry_bits;
    uint16_t width;
    uint16_t height;
    uint8_t depth;
    uint8_t descriptor;

    // Adding one bit gives a 15-bit entry its two bytes, (15 + 1) / 8 = 2, and leaves 16, 24 and
    // 32 bits at 2, 3 and 4.
    uint64_t entry_bytes() const { return (uint64_t{entry_bits} + 1) / 8; }
    uint64_t map_offset() const { return HEADER_SIZE + id_length; }
    // Counts all the stored entries, including those read_color_map drops for lying past index
    // 255. first_entry plays no part, as the entries before it are not stored.
    uint64_t data_offset() const { return map_offset() + map_length * entry_bytes(); }
    // A true-colour image has a colour map only when the map type says so.
    uint64_t true_color_data_offset() const { return map_type == 1 ? data_offset() : map_offset(); }
};

// Needs at least HEADER_SIZE bytes, which both callers check first. The values stand in the order
// of the struct's fields; bytes 8 to 11 are skipped.
TgaHeader read_header(ByteSpan file) {
    return TgaHeader{file[0],
                     file[1],
                     file[2],
                     read_u16(file, 3),
                     read_u16(file, 5),
                     file[7],
                     read_u16(file, 12),
                     read_u16(file, 14),
                     file[16],
                     file[17]};
}

bool known_entry_size(uint8_t bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

// Fills palette entries from first_entry on, four bytes apart: a map of 16 entries that starts at
// 240 sets 240 to 255, and the rest stay as start_record left them. The palette must already have
// room for 256 entries, and the caller must have checked that the map ends inside the file.
void read_color_map(ByteSpan file, const TgaHeader& header, std::vector<uint8_t>& palette) {
    const uint64_t entry_bytes = header.entry_bytes();
    for (uint64_t i = 0; i < header.map_length; ++i) {
        const uint64_t index = header.first_entry + i;
        if (index >= 256) break;
        const uint64_t at = header.map_offset() + i * entry_bytes;
        uint8_t* entry = palette.data() + 4 * index;
        switch (header.entry_bits) {
            case 24:
            case 32:
                entry[0] = file[at];
                entry[1] = file[at + 1];
                entry[2] = file[at + 2];
                break;
            case 15:
            case 16: {
                const uint16_t v = read_u16(file, at);
                // Five bits a channel, blue lowest, moved to the top of each byte: 0x7C00 gives
                // red 31 << 3 = 248 and no green or blue. The highest bit is ignored.
                entry[0] = static_cast<uint8_t>((v & 31) << 3);
                entry[1] = static_cast<uint8_t>(((v >> 5) & 31) << 3);
                entry[2] = static_cast<uint8_t>(((v >> 10) & 31) << 3);
                break;
            }
            default:
                return;  // refused by decode_tga
        }
    }
}

// Decodes the packets of the whole image as one stream: packets may cross row boundaries.
// Pixels are `pixel_bytes` bytes each, `count` of them.
bool decode_packets(const uint8_t* data, uint64_t data_size, uint8_t* out, uint64_t count, uint64_t pixel_bytes = 1) {
    uint64_t pos = 0;
    uint64_t done = 0;
    while (done < count) {
        if (pos >= data_size) return false;
        const uint8_t h = data[pos++];
        // The low seven bits plus one are the length: 0x83 is a run of 4 pixels. A packet longer
        // than the rest of the image is cut, so `out` is never written past `count` pixels.
        const uint64_t n = std::min<uint64_t>((h & 0x7F) + 1, count - done);
        if (h & 0x80) {
            if (data_size - pos < pixel_bytes) return false;
            if (pixel_bytes == 1) {
                std::memset(out + done, data[pos], n);
            } else {
                for (uint64_t i = 0; i < n; ++i) std::memcpy(out + (done + i) * pixel_bytes, data + pos, pixel_bytes);
            }
            pos += pixel_bytes;
        } else {
            // Dividing what is left keeps the test free of overflow: 10 bytes hold 3 whole pixels
            // of 3 bytes, so 4 are refused. A packet cut above needs only the pixels that are
            // kept.
            if ((data_size - pos) / pixel_bytes < n) return false;
            std::memcpy(out + done * pixel_bytes, data + pos, n * pixel_bytes);
            pos += n * pixel_bytes;
        }
        done += n;
    }
    return true;
}

// Swaps rows from the outside in; the middle one of an odd number stays. The height must be at
// least 1, because height - 1 is unsigned.
void flip_row_order(std::vector<uint8_t>& pixels, uint64_t width, uint64_t height) {
    for (uint64_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::swap_ranges(pixels.begin() + static_cast<ptrdiff_t>(top * width),
                         pixels.begin() + static_cast<ptrdiff_t>((top + 1) * width),
                         pixels.begin() + static_cast<ptrdiff_t>(bottom * width));
    }
}

bool is_true_color_type(uint8_t image_type) {
    return image_type == TYPE_TRUE_COLOR || image_type == TYPE_TRUE_COLOR_RLE;
}

// 24-bit blue, green, red or 32-bit blue, green, red, alpha pixels from `data_size` bytes at
// `data`; a colour map, if the file has one, lies before them and is not read.
ImageError decode_true_color(const uint8_t* data, uint64_t data_size, const TgaHeader& header, ImageRecord& image,
                             DecodeContext& context) {
    if (header.map_type > 1) return ImageError::FORMAT;
    if (header.depth != 24 && header.depth != 32) return ImageError::DEPTH;
    const uint64_t width = header.width;
    const uint64_t height = header.height;
    const uint64_t count = width * height;
    const uint64_t pixel_bytes = header.depth / 8;
    const bool rle = header.image_type == TYPE_TRUE_COLOR_RLE;
    // A run packet of one header byte and one pixel is the most a run-length file can expand to.
    const uint64_t best_expansion = rle ? data_size / (1 + pixel_bytes) * MAX_PACKET_PIXELS : data_size / pixel_bytes;
    // Tested before any buffer is sized from the header. At 24 bits, 400 bytes of packets make at
    // most 400 / 4 * 128 = 12800 pixels.
    if (count > best_expansion) return ImageError::FORMAT;

    if (ImageError e = start_true_color_record(image, ImageFormat::TGA, width, height, context, rle ? count * pixel_bytes : 0); e != ImageError::NONE) return e;
    std::vector<uint8_t> unpacked;
    const uint8_t* stream = data;
    if (rle) {
        unpacked.resize(count * pixel_bytes);
        if (!decode_packets(data, data_size, unpacked.data(), count, pixel_bytes)) return ImageError::FORMAT;
        stream = unpacked.data();
    }
    // A 32-bit pixel's fourth byte is alpha only when the descriptor gives it alpha bits.
    const bool has_alpha = pixel_bytes == 4 && (header.descriptor & DESCRIPTOR_ALPHA_BITS) != 0;
    const bool top_first = header.descriptor & DESCRIPTOR_TOP_FIRST;
    const bool right_to_left = header.descriptor & DESCRIPTOR_RIGHT_TO_LEFT;
    for (uint64_t j = 0; j < height; ++j) {
        // Stored row j belongs at height - 1 - j unless the top row comes first: of 4 rows, the
        // first one stored lands in row 3.
        Rgba* row = image.rgba.data() + (top_first ? j : height - 1 - j) * width;
        const uint8_t* p = stream + j * width * pixel_bytes;
        for (uint64_t k = 0; k < width; ++k, p += pixel_bytes) {
            row[right_to_left ? width - 1 - k : k] = Rgba{p[2], p[1], p[0], has_alpha ? p[3] : uint8_t{255}};
        }
    }
    // Without alpha bits each pixel was already given 255 above.
    if (has_alpha) make_opaque_if_alpha_unused(image.rgba);
    return ImageError::NONE;
}

}  // namespace

// TGA has no signature at its start, so the header fields are tested for values that fit together.
// The pixel depth of a colour-mapped file is not tested here, which leaves decode_tga to answer an
// unsupported one with DEPTH.
bool looks_like_tga(ByteSpan file) {
    if (file.size() < HEADER_SIZE) return false;
    const TgaHeader header = read_header(file);
    const bool known_entry = known_entry_size(header.entry_bits);
    if (is_true_color_type(header.image_type)) {
        // No colour map and an empty map description, whole pixels, no interleaving.
        const bool no_map =
            header.map_type == 0 && header.first_entry == 0 && header.map_length == 0 && header.entry_bits == 0;
        const bool plausible = (no_map || (header.map_type == 1 && known_entry)) &&
                               (header.depth == 24 || header.depth == 32) && header.width != 0 && header.height != 0 &&
                               (header.descriptor & DESCRIPTOR_INTERLEAVE) == 0;
        if (!plausible || header.true_color_data_offset() > file.size()) return false;
        // Uncompressed pixels must all be there: 100 x 50 at 24 bits needs 15000 bytes after the
        // offset. The length of packets is known only by decoding them, so type 10 passes without
        // this test.
        const uint64_t raw_size = uint64_t{header.width} * header.height * (header.depth / 8);
        return header.image_type == TYPE_TRUE_COLOR_RLE || raw_size <= file.size() - header.true_color_data_offset();
    }
    return header.map_type == 1 && (header.image_type == TYPE_MAPPED || header.image_type == TYPE_MAPPED_RLE) &&
           known_entry && header.data_offset() <= file.size();
}

ImageError decode_tga(ByteSpan file, ImageRecord& image, bool has_footer, DecodeContext& context) {
    // The footer is no image data; nothing may be read from it.
    const uint64_t end = has_footer ? (file.size() >= FOOTER_SIZE ? file.size() - FOOTER_SIZE : 0) : file.size();
    if (end < HEADER_SIZE) return ImageError::FORMAT;
    const TgaHeader header = read_header(file);
    if (is_true_color_type(header.image_type)) {
        const uint64_t offset = header.true_color_data_offset();
        if (offset > end) return ImageError::FORMAT;
        return decode_true_color(file.data() + offset, end - offset, header, image, context);
    }
    // The order of these checks decides the error: a mapped image of 16-bit indices gives DEPTH
    // whatever its type.
    if (header.map_type != 1) return ImageError::FORMAT;
    if (header.depth != 8) return ImageError::DEPTH;
    if (header.image_type != TYPE_MAPPED && header.image_type != TYPE_MAPPED_RLE) {
        return ImageError::FORMAT;
    }
    // Colour-map entries of another size (8 bits, say) cannot be read into colours.
    if (!known_entry_size(header.entry_bits)) return ImageError::DEPTH;
    const uint64_t data_offset = header.data_offset();
    // This also covers the colour map, which ends at data_offset, so read_color_map needs no
    // bounds check of its own.
    if (data_offset > end) return ImageError::FORMAT;

    const uint64_t width = header.width;
    const uint64_t height = header.height;
    const uint64_t count = width * height;
    const uint64_t data_size = end - data_offset;
    const bool rle = header.image_type == TYPE_MAPPED_RLE;
    // A run packet of two bytes is the most a run-length file can expand to.
    const uint64_t best_expansion = rle ? data_size / 2 * MAX_PACKET_PIXELS : data_size;
    if (count > best_expansion) return ImageError::FORMAT;

    if (ImageError e = start_record(image, ImageFormat::TGA, 8, 256, width, height, context); e != ImageError::NONE) return e;
    // Comes after start_record because it writes into the palette in place.
    read_color_map(file, header, image.palette);

    const uint8_t* data = file.data() + data_offset;
    const bool top_first = header.descriptor & DESCRIPTOR_TOP_FIRST;
    // Packets may cross rows, so the last row cannot be found in the stream without decoding what
    // precedes it: runs are unpacked in file order and flipped afterwards. Uncompressed rows can
    // be copied from the last to the first directly.
    if (rle) {
        image.pixels.resize(count);
        if (!decode_packets(data, data_size, image.pixels.data(), count)) {
            return ImageError::FORMAT;
        }
        if (!top_first) flip_row_order(image.pixels, width, height);
    } else if (top_first) {
        image.pixels.assign(data, data + count);
    } else {
        for (uint64_t r = height; r-- > 0;) {
            image.pixels.insert(image.pixels.end(), data + r * width, data + (r + 1) * width);
        }
    }
    // Mirroring works within each row, so it is the same for either row order and comes last for
    // all three paths.
    if (header.descriptor & DESCRIPTOR_RIGHT_TO_LEFT) {
        for (uint64_t r = 0; r < height; ++r) {
            auto row = image.pixels.begin() + static_cast<ptrdiff_t>(r * width);
            std::reverse(row, row + static_cast<ptrdiff_t>(width));
        }
    }
    return ImageError::NONE;
}

}  // namespace tessoir
