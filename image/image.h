// One decoded image: one palette index byte per pixel and a 256-entry BGR0 palette.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum class ImageFormat : int32_t { NONE = 0, BMP = 1, PCX = 2, TGA = 3, SPR = 4, TIM = 5 };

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
};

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
};

const char* image_error_text(ImageError error);

// Reads a whole file into bytes (NOT_FOUND, READ or MEMORY on failure).
ImageError read_image_file(const std::string& path, std::vector<uint8_t>& bytes);
// Decodes a file held in memory. On failure the record is left empty.
ImageError decode_image(std::span<const uint8_t> bytes, ImageRecord& image);
// read_image_file, then decode_image.
ImageError load_image(const std::string& path, ImageRecord& image);
