// Shared by the format decoders; not part of the image interface.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/image.h"

namespace tessoir {

using ByteSpan = std::span<const uint8_t>;

// Callers check the bounds before reading.
inline uint16_t read_u16(ByteSpan bytes, uint64_t offset) {
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline uint32_t read_u32(ByteSpan bytes, uint64_t offset) {
    return static_cast<uint32_t>(bytes[offset]) | (static_cast<uint32_t>(bytes[offset + 1]) << 8) |
           (static_cast<uint32_t>(bytes[offset + 2]) << 16) | (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

// What a decoder is given beside the file, and what it may say beyond its error code.
struct DecodeContext {
    DecodeLimits limits;
    std::string detail;  // see DecodeFailure
};

// Refuses, before anything is allocated, a picture whose decoding needs more than the limit:
// MEMORY_LIMIT with the need and the limit in the detail.
ImageError check_memory(DecodeContext& context, uint64_t bytes);

// Expands 4-bit pixels to one byte each, two per source byte; `high_first` says which nibble
// is the left pixel. An odd count takes only the first pixel of the last byte.
void expand_nibbles(const uint8_t* src, uint8_t* dst, uint64_t count, bool high_first);

// Sets the fields every format shares and the zeroed 1024-byte palette; the pixel buffer is
// only reserved, each decoder fills it. Fails with FORMAT for an image without pixels or one
// whose pixel count does not fit the record, and with MEMORY_LIMIT where the pixels and
// `scratch_bytes` (the decoder's own buffers) pass the limit. May throw std::bad_alloc;
// decode_image catches it.
ImageError start_record(ImageRecord& image, ImageFormat format, uint16_t bits_per_pixel, uint16_t color_count, uint64_t width,
                  uint64_t height, DecodeContext& context, uint64_t scratch_bytes = 0);

// The true-colour counterpart of start_record: `rgba` gets pixel_count opaque black values.
ImageError start_true_color_record(ImageRecord& image, ImageFormat format, uint64_t width, uint64_t height,
                                   DecodeContext& context, uint64_t scratch_bytes = 0);

// A true-colour record of one byte per pixel indexing a table of `table_size` colours (at most
// 256), which start opaque black; the pixels are only reserved.
ImageError start_color_table_record(ImageRecord& image, ImageFormat format, uint64_t width, uint64_t height,
                                    uint32_t table_size, DecodeContext& context, uint64_t scratch_bytes = 0);

// Many 32-bit writers leave the fourth byte zero: an image in which no pixel has any alpha
// is taken as opaque, not as wholly transparent.
void make_opaque_if_alpha_unused(std::vector<Rgba>& rgba);

ImageError decode_spr(ByteSpan file, ImageRecord& image, DecodeContext& context);
// A TGA file detected by its 2.0 footer keeps the 26 footer bytes out of the image data.
ImageError decode_tga(ByteSpan file, ImageRecord& image, bool has_footer, DecodeContext& context);
ImageError decode_pcx(ByteSpan file, ImageRecord& image, DecodeContext& context);
ImageError decode_bmp(ByteSpan file, ImageRecord& image, DecodeContext& context);
ImageError decode_tim(ByteSpan file, ImageRecord& image, DecodeContext& context);
ImageError decode_png(ByteSpan file, ImageRecord& image, DecodeContext& context);

// The footer-less TGA test: a plausible colour-mapped TGA header with its colour map in the
// file, or a plausible true-colour header.
bool looks_like_tga(ByteSpan file);

}  // namespace tessoir
