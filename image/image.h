// One decoded image: one palette index byte per pixel and a 256-entry BGR0 palette.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

inline constexpr int32_t IMAGE_BMP = 1;
inline constexpr int32_t IMAGE_PCX = 2;
inline constexpr int32_t IMAGE_TGA = 3;
inline constexpr int32_t IMAGE_SPR = 4;
inline constexpr int32_t IMAGE_TIM = 5;

struct ImageRecord {
    int32_t format = 0;
    uint16_t bits_per_pixel = 0;
    uint16_t palette_size = 0;
    uint16_t color_count = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pixel_count = 0;
    std::vector<uint8_t> pixels;   // rows of width bytes; BMP bottom row first, others top row first
    std::vector<uint8_t> palette;  // 1024 bytes: blue, green, red, fourth byte
};

// Error codes of the last failed load.
inline constexpr int IMAGE_ERROR_NONE = 0;
inline constexpr int IMAGE_ERROR_UNKNOWN = 1;
inline constexpr int IMAGE_ERROR_NOT_FOUND = 2;
inline constexpr int IMAGE_ERROR_MEMORY = 3;
inline constexpr int IMAGE_ERROR_READ = 4;
inline constexpr int IMAGE_ERROR_FORMAT = 5;
inline constexpr int IMAGE_ERROR_COMPRESSED = 6;
inline constexpr int IMAGE_ERROR_DEPTH = 7;
inline constexpr int IMAGE_ERROR_PALETTES = 8;
inline constexpr int IMAGE_ERROR_FRAMESIZE = 9;
inline constexpr int IMAGE_ERROR_NO_CLUT = 10;

// Returns no record on failure, with last_image_error() set.
std::unique_ptr<ImageRecord> load_image(const std::string& path);
void destroy_image(std::unique_ptr<ImageRecord>& image);
bool decode_image(std::span<const uint8_t> bytes, ImageRecord& image);
int last_image_error();
const char* image_error_text();
