// Writers of small image files in the five input formats, for tests and benchmarks.
// Pixels are given top row first, one index per byte; palettes as RGB triples.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace image_files {

using Bytes = std::vector<uint8_t>;

// Stores the low byte first and drops bits above 16, so 0x1234 becomes 34 12. It overwrites bytes
// that must already exist: b has to reach at + 2 before the call.
inline void put_u16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void put_u32(Bytes& b, size_t at, uint32_t v) {
    put_u16(b, at, v & 0xFFFF);
    put_u16(b, at + 2, v >> 16);
}

inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// A palette whose entries are all different and recognisable: entry i = (i, 255 - i, i * 7).
inline Bytes rgb_palette(int entries) {
    Bytes rgb;
    // Up to 256 entries stay distinct. The casts wrap beyond that, so entry 256 equals entry 0;
    // within range, entry 40 is (40, 215, 24), since 280 wraps to 24.
    for (int i = 0; i < entries; ++i) {
        rgb.push_back(static_cast<uint8_t>(i));
        rgb.push_back(static_cast<uint8_t>(255 - i));
        rgb.push_back(static_cast<uint8_t>(i * 7));
    }
    return rgb;
}

// Pixels with short runs and changes, limited to `colors` values.
inline Bytes pattern_pixels(uint32_t width, uint32_t height, int colors) {
    Bytes pixels(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // x / 3 gives runs of three, and (x * y) % 7 breaks them below the top row. With 16
            // colors, row 0 starts 0 0 0 5 5 5 and row 1 starts 3 4 5 11.
            pixels[size_t{y} * width + x] = static_cast<uint8_t>(((x / 3) * 5 + y * 3 + (x * y) % 7) % colors);
        }
    }
    return pixels;
}

struct BmpOptions {
    uint16_t depth = 8;
    // The palette starts right after this many bytes, while header fields are written up to byte
    // 49 of the file, so a value below 36 would let the palette overwrite them.
    uint32_t header_size = 40;
    bool top_down = false;
    uint32_t colors_used = 0;  // 0: a full palette of 1 << depth entries
    uint8_t reserved = 0;      // fourth byte of every palette entry
};

inline Bytes make_bmp(uint32_t width, uint32_t height, const Bytes& pixels, const BmpOptions& o = {}) {
    const uint32_t entries = o.colors_used ? o.colors_used : (1u << o.depth);
    // Rows are padded to whole 32-bit words: 9 pixels at 4 bits are 36 bits, which gives a stride
    // of 8 bytes.
    const uint32_t stride = (width * o.depth + 31) / 32 * 4;
    const uint32_t palette_offset = 14 + o.header_size;
    const uint32_t data_offset = palette_offset + entries * 4;
    // The zero fill matters: pixels below 8 bits are ORed into their bytes, and the compression
    // field at offset 30 is never written, so it reads as uncompressed.
    Bytes b(data_offset + size_t{stride} * height, 0);
    b[0] = 'B';
    b[1] = 'M';
    put_u32(b, 2, static_cast<uint32_t>(b.size()));
    put_u32(b, 10, data_offset);
    put_u32(b, 14, o.header_size);
    put_u32(b, 18, width);
    // A negative height marks rows stored top first; a height of 3 is written as 0xFFFFFFFD.
    put_u32(b, 22, o.top_down ? static_cast<uint32_t>(-static_cast<int32_t>(height)) : height);
    put_u16(b, 26, 1);
    put_u16(b, 28, o.depth);
    // Written as given, so the default leaves 0 in the header although 1 << depth entries follow.
    put_u32(b, 46, o.colors_used);
    const Bytes rgb = rgb_palette(static_cast<int>(entries));
    for (uint32_t i = 0; i < entries; ++i) {
        // BMP palette entries run blue, green, red, so the triple is turned round here.
        b[palette_offset + 4 * i] = rgb[3 * i + 2];
        b[palette_offset + 4 * i + 1] = rgb[3 * i + 1];
        b[palette_offset + 4 * i + 2] = rgb[3 * i];
        b[palette_offset + 4 * i + 3] = o.reserved;
    }
    for (uint32_t y = 0; y < height; ++y) {
        // Source rows come top first but the file is bottom-up by default: with height 3, row 0
        // lands in file row 2.
        const uint32_t file_row = o.top_down ? y : height - 1 - y;
        uint8_t* row = b.data() + data_offset + size_t{file_row} * stride;
        const uint8_t* src = pixels.data() + size_t{y} * width;
        for (uint32_t x = 0; x < width; ++x) {
            if (o.depth == 8) {
                row[x] = src[x];
            } else {
                const uint32_t bit = x * o.depth;
                // The leftmost pixel takes the high bits: at depth 4, x = 0 shifts by 4 and x = 1
                // by 0. The mask keeps an index too large for the depth from spilling into its
                // neighbour.
                row[bit / 8] |= static_cast<uint8_t>((src[x] & ((1u << o.depth) - 1)) << (8 - o.depth - bit % 8));
            }
        }
    }
    return b;
}

// An RLE8 (depth 8) or RLE4 (depth 4) BMP of the given code stream, palette rgb_palette(1 << depth).
inline Bytes make_rle_bmp(uint32_t width, uint32_t height, uint16_t depth, const Bytes& stream) {
    const uint32_t entries = 1u << depth;
    const uint32_t data_offset = 14 + 40 + entries * 4;
    // Holds just the headers and palette, so the stream appended at the end begins exactly at
    // data_offset.
    Bytes b(data_offset, 0);
    b[0] = 'B';
    b[1] = 'M';
    put_u32(b, 2, static_cast<uint32_t>(data_offset + stream.size()));
    put_u32(b, 10, data_offset);
    put_u32(b, 14, 40);
    put_u32(b, 18, width);
    put_u32(b, 22, height);
    put_u16(b, 26, 1);
    put_u16(b, 28, depth);
    // Compression 1 is RLE8 and 2 is RLE4, so each depth other than 8 is labelled RLE4.
    put_u32(b, 30, depth == 8 ? 1 : 2);
    put_u32(b, 34, static_cast<uint32_t>(stream.size()));
    const Bytes rgb = rgb_palette(static_cast<int>(entries));
    for (uint32_t i = 0; i < entries; ++i) {
        b[54 + 4 * i] = rgb[3 * i + 2];
        b[54 + 4 * i + 1] = rgb[3 * i + 1];
        b[54 + 4 * i + 2] = rgb[3 * i];
    }
    append(b, stream);
    return b;
}

// Run-length encodes one PCX row; runs never leave the row.
inline void pcx_encode_row(const uint8_t* row, size_t length, Bytes& out) {
    size_t x = 0;
    while (x < length) {
        // A run stops at 63 because the count has only the low six bits of its byte.
        size_t n = 1;
        while (x + n < length && n < 63 && row[x + n] == row[x]) ++n;
        // A byte with both top bits set reads as a count, so even a single pixel of 0xC0 or more
        // needs one in front: 0xC5 becomes C1 C5, while a lone 7 stays 07.
        if (n > 1 || row[x] >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | n));
        out.push_back(row[x]);
        x += n;
    }
}

// RLE8 codes of a picture given top row first: runs of up to 255, an end of line after every
// row and the end of picture.
inline Bytes rle8_encode(uint32_t width, uint32_t height, const Bytes& pixels) {
    Bytes stream;
    // Rows go out bottom first, as RLE bitmaps are stored. The test comes before the decrement, so
    // the unsigned counter ends cleanly and a height of 0 gives no rows.
    for (uint32_t r = height; r-- > 0;) {
        const uint8_t* row = pixels.data() + size_t{r} * width;
        for (uint32_t x = 0; x < width;) {
            uint32_t n = 1;
            while (x + n < width && n < 255 && row[x + n] == row[x]) ++n;
            // The count is always 1 to 255; a zero here would be read as an escape code.
            stream.push_back(static_cast<uint8_t>(n));
            stream.push_back(row[x]);
            x += n;
        }
        stream.insert(stream.end(), {0, 0});
    }
    stream.insert(stream.end(), {0, 1});
    return stream;
}

// A PCX of `planes` planes of `bits` bits with rgb_palette(16) in the header; each scanline's
// planes are run-length encoded together.
inline Bytes make_planar_pcx(uint32_t width, uint32_t height, const Bytes& pixels, uint8_t bits, uint8_t planes) {
    // Bytes per plane row, rounded up to an even number: 17 pixels at 1 bit need 3 bytes and get
    // 4.
    const uint32_t line = (width * bits + 15) / 16 * 2;
    Bytes b(128, 0);
    b[0] = 10;
    b[1] = 5;
    b[2] = 1;
    b[3] = bits;
    // The header stores the last column and row, not the size, so both dimensions must be at least
    // 1.
    put_u16(b, 8, width - 1);
    put_u16(b, 10, height - 1);
    const Bytes rgb = rgb_palette(16);
    std::copy(rgb.begin(), rgb.end(), b.begin() + 16);
    b[65] = planes;
    put_u16(b, 66, line);
    for (uint32_t y = 0; y < height; ++y) {
        Bytes scanline(size_t{line} * planes, 0);
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned v = pixels[size_t{y} * width + x];
            for (unsigned p = 0; p < planes; ++p) {
                // With several planes, each one takes a single bit of the index, plane 0 the
                // lowest: 5 over four planes sets planes 0 and 2. With one plane the value is used
                // unmasked and must fit in `bits`.
                const unsigned sample = planes > 1 ? (v >> p) & 1 : v;
                scanline[p * line + x * bits / 8] |= static_cast<uint8_t>(sample << (8 - bits - (x * bits) % 8));
            }
        }
        pcx_encode_row(scanline.data(), scanline.size(), b);
    }
    return b;
}

struct PcxOptions {
    // A value given here must be at least the width, because each row of that many bytes receives
    // a copy of width pixels.
    uint32_t bytes_per_line = 0;  // 0: width rounded up to even
    uint16_t left = 0;
    uint16_t top = 0;
    uint8_t pad = 0;  // value of the bytes past the width in each encoded row
};

inline Bytes make_pcx(uint32_t width, uint32_t height, const Bytes& pixels, const PcxOptions& o = {}) {
    const uint32_t line = o.bytes_per_line ? o.bytes_per_line : (width + 1) / 2 * 2;
    Bytes b(128, 0);
    b[0] = 10;
    b[1] = 5;
    b[2] = 1;
    b[3] = 8;
    put_u16(b, 4, o.left);
    put_u16(b, 6, o.top);
    put_u16(b, 8, o.left + width - 1);
    put_u16(b, 10, o.top + height - 1);
    b[65] = 1;
    put_u16(b, 66, line);
    Bytes row(line, 0);
    for (uint32_t y = 0; y < height; ++y) {
        // The copy covers only the first width bytes, so the rest of the line keeps the pad value
        // and is encoded with the row.
        std::fill(row.begin(), row.end(), o.pad);
        std::memcpy(row.data(), pixels.data() + size_t{y} * width, width);
        pcx_encode_row(row.data(), line, b);
    }
    // The byte 12 announces the 256-colour palette, which readers find by counting back 769 bytes
    // from the end, so nothing may follow it.
    b.push_back(12);
    append(b, rgb_palette(256));
    return b;
}

// Run-length encodes a TGA pixel stream into packets of at most 128 pixels.
inline void tga_encode(const uint8_t* p, size_t length, Bytes& out) {
    size_t x = 0;
    while (x < length) {
        size_t run = 1;
        while (x + run < length && run < 128 && p[x + run] == p[x]) ++run;
        if (run > 1) {
            // The high bit marks a run and the low seven hold its length less one: three equal
            // pixels give 82 and the value, 128 give FF.
            out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
            out.push_back(p[x]);
            x += run;
            continue;
        }
        // A literal packet ends just before two equal pixels so that they can start a run: 1 2 3 3
        // becomes 01 01 02, then 81 03.
        size_t n = 1;
        while (x + n < length && n < 128 && !(x + n + 1 < length && p[x + n] == p[x + n + 1])) ++n;
        out.push_back(static_cast<uint8_t>(n - 1));
        out.insert(out.end(), p + x, p + x + n);
        x += n;
    }
}

struct TgaOptions {
    bool rle = false;
    bool rows_cross = true;  // packets run over row ends (else each row is encoded alone)
    bool top_first = false;
    bool right_to_left = false;
    // Goes into the header only; neither the map entries nor the pixel values are shifted by it.
    uint16_t first_entry = 0;
    uint16_t map_length = 256;
    uint8_t entry_bits = 24;
    std::string id;
    bool footer = true;
};

inline Bytes make_tga(uint32_t width, uint32_t height, const Bytes& pixels, const TgaOptions& o = {}) {
    Bytes b(18, 0);
    // The length has one byte, so an id must not exceed 255 characters.
    b[0] = static_cast<uint8_t>(o.id.size());
    b[1] = 1;
    b[2] = o.rle ? 9 : 1;
    put_u16(b, 3, o.first_entry);
    put_u16(b, 5, o.map_length);
    b[7] = o.entry_bits;
    put_u16(b, 12, width);
    put_u16(b, 14, height);
    b[16] = 8;
    // Bit 5 says the top row comes first, bit 4 that rows run right to left. The stream below is
    // ordered by the same two options, so the picture seen stays the same.
    b[17] = static_cast<uint8_t>((o.top_first ? 0x20 : 0) | (o.right_to_left ? 0x10 : 0));
    for (char c : o.id) b.push_back(static_cast<uint8_t>(c));
    const Bytes rgb = rgb_palette(o.map_length);
    for (int i = 0; i < o.map_length; ++i) {
        const uint8_t r = rgb[3 * i], g = rgb[3 * i + 1], bl = rgb[3 * i + 2];
        if (o.entry_bits == 15 || o.entry_bits == 16) {
            // Five bits per channel with red highest: entry 40, (40, 215, 24), becomes 5, 26 and
            // 3, packed as 0x1743 and stored as 43 17.
            const uint16_t v = static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (bl >> 3));
            b.push_back(static_cast<uint8_t>(v));
            b.push_back(static_cast<uint8_t>(v >> 8));
        } else {
            b.push_back(bl);
            b.push_back(g);
            b.push_back(r);
            if (o.entry_bits == 32) b.push_back(255);
        }
    }
    // The pixel stream in file order.
    Bytes stream;
    for (uint32_t j = 0; j < height; ++j) {
        const uint32_t y = o.top_first ? j : height - 1 - j;
        const uint8_t* row = pixels.data() + size_t{y} * width;
        for (uint32_t k = 0; k < width; ++k) stream.push_back(row[o.right_to_left ? width - 1 - k : k]);
    }
    if (!o.rle) {
        append(b, stream);
    } else if (o.rows_cross) {
        tga_encode(stream.data(), stream.size(), b);
    } else {
        for (uint32_t j = 0; j < height; ++j) tga_encode(stream.data() + size_t{j} * width, width, b);
    }
    if (o.footer) {
        // The footer is 26 bytes: two zero offsets, meaning no extension or developer area, then
        // the 17-character signature and a closing zero.
        b.insert(b.end(), 8, 0);
        const char signature[] = "TRUEVISION-XFILE.";
        b.insert(b.end(), signature, signature + 17);
        b.push_back(0);
    }
    return b;
}

// 15-bit colour with red in the low bits, as TIM lookup tables store it.
inline uint16_t tim_color(int i) {
    const Bytes rgb = rgb_palette(i + 1);
    // Entry 40 gives 5, 26 and 3, packed as 0x0F45; the top bit stays clear.
    return static_cast<uint16_t>((rgb[3 * i] >> 3) | ((rgb[3 * i + 1] >> 3) << 5) | ((rgb[3 * i + 2] >> 3) << 10));
}

inline Bytes make_tim(uint32_t width, uint32_t height, const Bytes& pixels, uint16_t depth, int tables = 1) {
    const int colors = 1 << depth;
    Bytes b(8, 0);
    put_u32(b, 0, 0x10);
    // The low bits give the pixel mode, 0 for 4-bit and 1 for 8-bit; the 8 says that a lookup
    // table block comes before the pixels.
    put_u32(b, 4, (depth == 4 ? 0 : 1) | 8);
    Bytes clut(12 + size_t{2} * colors * tables, 0);
    // A block's length counts its own 12-byte header.
    put_u32(clut, 0, static_cast<uint32_t>(clut.size()));
    put_u16(clut, 8, colors);
    put_u16(clut, 10, tables);
    for (int t = 0; t < tables; ++t) {
        for (int i = 0; i < colors; ++i) {
            // Tables after the first hold quite different colours, so a reader that picks the
            // wrong one shows it.
            put_u16(clut, 12 + 2 * (t * colors + i), t == 0 ? tim_color(i) : 0x7FFF - i);
        }
    }
    append(b, clut);
    const uint32_t data_bytes = width * height * depth / 8;
    Bytes block(12 + data_bytes, 0);
    put_u32(block, 0, static_cast<uint32_t>(block.size()));
    // Block width is counted in 16-bit units: 32 pixels are 8 units at 4 bits and 16 at 8 bits.
    // The width should therefore be a multiple of 4 or 2, as the division drops any rest.
    put_u16(block, 8, width / (depth == 4 ? 4 : 2));
    put_u16(block, 10, height);
    for (size_t i = 0; i < data_bytes; ++i) {
        // At 4 bits the left pixel sits in the low nibble, the opposite of BMP: pixels 3 and 10
        // make 0xA3.
        block[12 + i] = depth == 8 ? pixels[i] : static_cast<uint8_t>((pixels[2 * i] & 15) | (pixels[2 * i + 1] << 4));
    }
    append(b, block);
    return b;
}

// Frames of frame_width x frame_height taken from the stacked picture; later frames get other palettes.
inline Bytes make_spr(uint32_t frame_width, uint32_t frame_height, uint32_t frames, const Bytes& pixels) {
    Bytes b(9, 0);
    b[0] = 'S';
    b[1] = 'P';
    b[2] = 'R';
    put_u16(b, 3, frames);
    put_u16(b, 5, frame_width);
    put_u16(b, 7, frame_height);
    const size_t frame_pixels = size_t{frame_width} * frame_height;
    for (uint32_t f = 0; f < frames; ++f) {
        b.push_back(static_cast<uint8_t>(f));
        b.push_back(0);
        Bytes rgb = rgb_palette(256);
        // Reversing the bytes swaps red with blue as well as the entry order: entry 0 becomes
        // (249, 0, 255).
        if (f > 0) std::reverse(rgb.begin(), rgb.end());
        append(b, rgb);
        // The picture must hold frames * frame_pixels bytes; with 32 x 24 frames, frame 1 covers
        // bytes 768 to 1535.
        b.insert(b.end(), pixels.begin() + static_cast<ptrdiff_t>(f * frame_pixels),
                 pixels.begin() + static_cast<ptrdiff_t>((f + 1) * frame_pixels));
    }
    return b;
}

}  // namespace image_files
