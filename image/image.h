// One decoded image, as read: one palette index byte per pixel and a 256-entry BGR0 palette,
// or, for a true-colour file, one RGBA value per pixel (image/true_color.h reduces it to a
// palette or gives its 15-bit colour words).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessoir {

enum class ImageFormat : int32_t { NONE = 0, BMP = 1, PCX = 2, TGA = 3, SPR = 4, TIM = 5, PNG = 6 };

// INDEXED: `pixels` and `palette` hold the image. TRUE_COLOR: `rgba` holds it and `palette` is
// empty, `color_count` and `palette_size` 0, `bits_per_pixel` 32; `pixels` is empty, or, for a
// picture of few colours (a grey PNG), holds one byte per pixel that indexes `rgba`, a table of at
// most 256 colours (true_color_at reads either form).
enum class PixelKind { INDEXED, TRUE_COLOR };

struct Rgba {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;

    friend bool operator==(const Rgba&, const Rgba&) = default;
};
static_assert(sizeof(Rgba) == 4, "decoders write RGBA bytes straight into the vector");

struct ImageRecord {
    ImageFormat format = ImageFormat::NONE;
    uint16_t bits_per_pixel = 0;
    uint16_t palette_size = 0;
    uint16_t color_count = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pixel_count = 0;
    std::vector<uint8_t> pixels;   // rows of width bytes; BMP bottom row first, others top row first
    std::vector<uint8_t> palette;  // 1024 bytes: blue, green, red, fourth byte
    PixelKind kind = PixelKind::INDEXED;
    std::vector<Rgba> rgba;  // TRUE_COLOR: pixel_count values, rows in the same order as `pixels`,
                             // or the colour table that `pixels` indexes
};

// Pixel i of a TRUE_COLOR record, in either form.
inline Rgba true_color_at(const ImageRecord& image, size_t i) {
    return image.pixels.empty() ? image.rgba[i] : image.rgba[image.pixels[i]];
}

// BMP records keep the file's bottom-up row order (in `pixels` and `rgba` alike); the picture
// is turned upright when its pixels leave the record. Every other format arrives top row first.
inline bool bottom_row_first(const ImageRecord& image) { return image.format == ImageFormat::BMP; }

// The record row that holds row y of the picture as seen.
inline size_t record_row(const ImageRecord& image, uint32_t y) {
    return bottom_row_first(image) ? image.height - 1 - y : y;
}

// A part of a picture as seen (top row first): x, y of its top left pixel and its size.
struct PixelArea {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;

    friend bool operator==(const PixelArea&, const PixelArea&) = default;
};

// Whether the area lies wholly inside the picture.
inline bool area_inside(const PixelArea& area, const ImageRecord& image) {
    return uint64_t{area.x} + area.width <= image.width && uint64_t{area.y} + area.height <= image.height;
}

// Keeps the area of the picture alone, in the record's own row order; the palette stays. The
// area must lie inside the picture (area_inside).
void crop_record(ImageRecord& image, const PixelArea& area);

// Why an image could not be loaded; the values are the codes the program has always used.
enum class ImageError {
    NONE = 0,
    UNKNOWN = 1,
    NOT_FOUND = 2,
    MEMORY = 3,
    READ = 4,
    FORMAT = 5,
    COMPRESSED = 6,
    DEPTH = 7,
    PALETTES = 8,
    FRAMESIZE = 9,
    NO_CLUT = 10,
    MEMORY_LIMIT = 11,
};

const char* image_error_text(ImageError error);

inline constexpr uint32_t DEFAULT_MAX_MEMORY_MB = 2048;

// What one decode may take.
struct DecodeLimits {
    uint64_t max_memory_bytes = uint64_t{DEFAULT_MAX_MEMORY_MB} << 20;  // the decoded picture and its scratch
};

// A failed decode: its code, and for some errors the words that follow the file's name in the
// message ("is 18008 x 64 pixels; at most 16384 x 16384"), empty where the code says it all.
struct DecodeFailure {
    ImageError error = ImageError::NONE;
    std::string detail;
};

// The error line's text for a file that failed to load: "NAME DETAIL" where the decoder said
// more, else the code's text as it has always been printed.
std::string image_error_message(const DecodeFailure& failure, const std::string& name);

// Reads a whole file into bytes (NOT_FOUND, READ or MEMORY on failure).
ImageError read_image_file(const std::string& path, std::vector<uint8_t>& bytes);
// Decodes a file held in memory. On failure the record is left empty.
ImageError decode_image(std::span<const uint8_t> bytes, ImageRecord& image);
// The same within `limits`; `failure` gets the code and, where there is one, the detail.
ImageError decode_image(std::span<const uint8_t> bytes, ImageRecord& image, const DecodeLimits& limits,
                        DecodeFailure& failure);

}  // namespace tessoir
