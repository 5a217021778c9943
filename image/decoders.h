// Shared by the format decoders; not part of the image interface.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "image/image.h"

using ByteSpan = std::span<const uint8_t>;

// Callers check the bounds before reading.
inline uint16_t read_u16(ByteSpan bytes, uint64_t offset) {
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline uint32_t read_u32(ByteSpan bytes, uint64_t offset) {
    return static_cast<uint32_t>(bytes[offset]) | (static_cast<uint32_t>(bytes[offset + 1]) << 8) |
           (static_cast<uint32_t>(bytes[offset + 2]) << 16) | (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

// Expands 4-bit pixels to one byte each, two per source byte; `high_first` says which nibble
// is the left pixel. An odd count takes only the first pixel of the last byte.
void expand_nibbles(const uint8_t* src, uint8_t* dst, uint64_t count, bool high_first);

// Sets the fields every format shares and the zeroed 1024-byte palette; the pixel buffer is
// only reserved, each decoder fills it. Fails with FORMAT for an image without pixels or one
// whose pixel count does not fit the record. May throw std::bad_alloc; decode_image catches it.
ImageError start_record(ImageRecord& image, ImageFormat format, uint16_t bits_per_pixel, uint16_t color_count, uint64_t width,
                  uint64_t height);

// The true-colour counterpart of start_record: `rgba` gets pixel_count opaque black values.
ImageError start_true_color_record(ImageRecord& image, ImageFormat format, uint64_t width, uint64_t height);

// Many 32-bit writers leave the fourth byte zero: an image in which no pixel has any alpha
// is taken as opaque, not as wholly transparent.
void make_opaque_if_alpha_unused(std::vector<Rgba>& rgba);

ImageError decode_spr(ByteSpan file, ImageRecord& image);
// A TGA file detected by its 2.0 footer keeps the 26 footer bytes out of the image data.
ImageError decode_tga(ByteSpan file, ImageRecord& image, bool has_footer);
ImageError decode_pcx(ByteSpan file, ImageRecord& image);
ImageError decode_bmp(ByteSpan file, ImageRecord& image);
ImageError decode_tim(ByteSpan file, ImageRecord& image);
ImageError decode_png(ByteSpan file, ImageRecord& image);

// The footer-less TGA test: a plausible colour-mapped TGA header with its colour map in the
// file, or a plausible true-colour header.
bool looks_like_tga(ByteSpan file);
