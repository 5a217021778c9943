// PCX: run-length images of 8 bits in one plane with the 256-colour palette trailer, and of
// up to 16 colours with the palette in the header: 1, 2 or 4 bits in one plane, or up to four
// planes of 1 bit, as old paint programs write them.
#include <algorithm>
#include <cstring>

#include "image/decoders.h"

namespace tessoir {

namespace {

constexpr uint64_t HEADER_SIZE = 128;
constexpr uint64_t TRAILER_SIZE = 769;   // marker byte and 256 RGB triples
constexpr uint64_t HEADER_PALETTE = 16;  // 16 RGB triples
constexpr uint8_t RUN_FLAG = 0xC0;
constexpr unsigned MAX_RUN = 63;

// The layouts read: 8 bits in one plane, or 1 to 4 bits a pixel from packed bits or planes.
bool header_palette_layout(uint8_t bits, uint8_t planes) {
    return (planes == 1 && (bits == 1 || bits == 2 || bits == 4)) || (bits == 1 && planes >= 2 && planes <= 4);
}

// Decodes `rows` scanlines of `scanline` bytes each into `out`, back to back. A run that
// reaches past the end of a scanline is cut there.
bool decode_runs(const uint8_t* data, uint64_t data_size, uint64_t scanline, uint64_t rows, uint8_t* out) {
    uint64_t pos = 0;
    for (uint64_t r = 0; r < rows; ++r) {
        uint8_t* row = out + r * scanline;
        uint64_t x = 0;
        while (x < scanline) {
            if (pos >= data_size) return false;
            const uint8_t c = data[pos++];
            if (c < RUN_FLAG) {
                row[x++] = c;
                continue;
            }
            if (pos >= data_size) return false;
            const uint8_t value = data[pos++];
            const uint64_t end = std::min<uint64_t>(x + (c & MAX_RUN), scanline);
            std::memset(row + x, value, end - x);
            x = end;
        }
    }
    return true;
}

// One index per pixel from a scanline of `planes` planes of `line_bytes` bytes each: plane p
// gives bit p of the index when there are several, a plane of packed bits (leftmost in the high
// bits) the whole index when there is one.
void unpack_scanline(const uint8_t* scanline, uint64_t line_bytes, unsigned bits, unsigned planes, uint64_t width,
                     uint8_t* out) {
    if (planes == 1 && bits == 4) {
        expand_nibbles(scanline, out, width, true);
        return;
    }
    const unsigned per_byte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    for (uint64_t x = 0; x < width; ++x) {
        const unsigned shift = 8 - bits * (1 + static_cast<unsigned>(x % per_byte));
        unsigned index = 0;
        for (unsigned p = 0; p < planes; ++p) {
            index |= ((scanline[p * line_bytes + x / per_byte] >> shift) & mask) << p;
        }
        out[x] = static_cast<uint8_t>(index);
    }
}

ImageError decode_header_palette_pcx(ByteSpan file, uint64_t width, uint64_t height, uint64_t line_bytes,
                                     ImageRecord& image, DecodeContext& context) {
    const unsigned bits = file[3];
    const unsigned planes = file[65];
    if (line_bytes < (width * bits + 7) / 8) return ImageError::FORMAT;
    const uint64_t scanline = line_bytes * planes;
    const uint8_t* data = file.data() + HEADER_SIZE;
    const uint64_t data_size = file.size() - HEADER_SIZE;
    const uint64_t best_expansion = data_size / 2 * MAX_RUN + data_size % 2;
    if (scanline * height > best_expansion) return ImageError::FORMAT;

    const auto colors = static_cast<uint16_t>(1u << (bits * planes));
    if (ImageError e = start_record(image, ImageFormat::PCX, 4, colors, width, height, context, scanline * height);
        e != ImageError::NONE) {
        return e;
    }
    const uint8_t* rgb = file.data() + HEADER_PALETTE;
    // A two-colour file whose header leaves its two entries alike means black and white.
    const bool black_and_white = colors == 2 && std::memcmp(rgb, rgb + 3, 3) == 0;
    for (unsigned i = 0; i < colors; ++i) {
        for (unsigned c = 0; c < 3; ++c) {
            image.palette[4 * i + 2 - c] = black_and_white ? static_cast<uint8_t>(i * 255) : rgb[3 * i + c];
        }
    }
    std::vector<uint8_t> scanlines(scanline * height);
    if (!decode_runs(data, data_size, scanline, height, scanlines.data())) return ImageError::FORMAT;
    image.pixels.resize(image.pixel_count);
    for (uint64_t r = 0; r < height; ++r) {
        unpack_scanline(scanlines.data() + r * scanline, line_bytes, bits, planes, width,
                        image.pixels.data() + r * width);
    }
    return ImageError::NONE;
}

}  // namespace

ImageError decode_pcx(ByteSpan file, ImageRecord& image, DecodeContext& context) {
    const uint64_t size = file.size();
    if (size < HEADER_SIZE) return ImageError::FORMAT;
    const uint8_t bits = file[3];
    const uint8_t planes = file[65];
    if (bits != 8 && !header_palette_layout(bits, planes)) return ImageError::DEPTH;
    if (bits == 8 && planes != 1) return ImageError::DEPTH;  // several planes: true colour

    const uint16_t left = read_u16(file, 4);
    const uint16_t top = read_u16(file, 6);
    const uint16_t right = read_u16(file, 8);
    const uint16_t bottom = read_u16(file, 10);
    if (right < left || bottom < top) return ImageError::FORMAT;
    const uint64_t width = uint64_t{right} - left + 1;
    const uint64_t height = uint64_t{bottom} - top + 1;
    // Every row is encoded to bytes-per-line bytes; writers pad odd widths to an even length.
    const uint64_t line_bytes = read_u16(file, 66);
    if (bits != 8) return decode_header_palette_pcx(file, width, height, line_bytes, image, context);
    if (line_bytes < width) return ImageError::FORMAT;
    if (size < HEADER_SIZE + TRAILER_SIZE) return ImageError::FORMAT;

    const uint8_t* data = file.data() + HEADER_SIZE;
    const uint64_t data_size = size - HEADER_SIZE - TRAILER_SIZE;
    // Two bytes expand to at most 63 pixels: a bigger claim cannot be held by this file.
    const uint64_t best_expansion = data_size / 2 * MAX_RUN + data_size % 2;
    if (line_bytes * height > best_expansion) return ImageError::FORMAT;

    if (ImageError e = start_record(image, ImageFormat::PCX, 8, 256, width, height, context); e != ImageError::NONE) {
        return e;
    }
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

}  // namespace tessoir
