// Pixel data blocks (bitmaps and tiles) as files: the size comment of the syntax, then the
// block under the symbol name + suffix ("_Bitmap", "_Tiles"); raw files get the bare data.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "driver/settings.h"

struct ImageRecord;
struct PaletteRecord;

// Two pixels per byte, the earlier one in the low nibble; an odd last pixel is dropped.
std::vector<uint8_t> pack_pixels_16(std::span<const uint8_t> pixels);
// One colour word per pixel: colors[remap[p]].
std::vector<uint16_t> pixels_to_colors(std::span<const uint8_t> pixels, const PaletteRecord& palette);

// Bytes: 16 and 256 colours. Returns 0, or -1 when the file cannot be written.
int save_pixel_bytes(const std::string& path, const std::string& name, const char* symbol_suffix,
                     std::span<const uint8_t> bytes, bool compress, OutputFormat format);
// Colour words: true colour; raw files hold them low byte first.
int save_pixel_words(const std::string& path, const std::string& name, const char* symbol_suffix,
                     std::span<const uint16_t> words, bool compress, OutputFormat format);
