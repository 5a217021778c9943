// Plain bitmaps: the prepared pixel buffer in one of three colour modes and four syntaxes.
// Each returns 0, or -1 when its file cannot be written.
#pragma once

#include <string>

// Declares one function for each pairing of colour mode and syntax, so a caller chooses both by
// name and passes no format argument. The records appear only as const references, which is why
// forward declarations are enough here; a caller that builds or reads them needs their full
// definitions.
struct ImageRecord;
struct PaletteRecord;

// Two pixels go into a byte, the first in the low four bits, so 64 pixels make 32 bytes before
// compression.
int save_bitmap_16_raw(const std::string& path, const std::string& name, const ImageRecord& image, bool compress);
int save_bitmap_16_c(const std::string& path, const std::string& name, const ImageRecord& image, bool compress);
int save_bitmap_16_gas(const std::string& path, const std::string& name, const ImageRecord& image, bool compress);
int save_bitmap_16_armasm(const std::string& path, const std::string& name, const ImageRecord& image, bool compress);

// One byte is stored per pixel, with its value unchanged.
int save_bitmap_256_raw(const std::string& path, const std::string& name, const ImageRecord& image, bool compress);
int save_bitmap_256_c(const std::string& path, const std::string& name, const ImageRecord& image, bool compress);
int save_bitmap_256_gas(const std::string& path, const std::string& name, const ImageRecord& image, bool compress);
int save_bitmap_256_armasm(const std::string& path, const std::string& name, const ImageRecord& image, bool compress);

// The palette is needed because each pixel is stored as the 16-bit colour it selects, two bytes
// per pixel.
int save_bitmap_truecolor_raw(const std::string& path, const std::string& name, const ImageRecord& image,
                              const PaletteRecord& palette, bool compress);
int save_bitmap_truecolor_c(const std::string& path, const std::string& name, const ImageRecord& image,
                            const PaletteRecord& palette, bool compress);
int save_bitmap_truecolor_gas(const std::string& path, const std::string& name, const ImageRecord& image,
                              const PaletteRecord& palette, bool compress);
int save_bitmap_truecolor_armasm(const std::string& path, const std::string& name, const ImageRecord& image,
                                 const PaletteRecord& palette, bool compress);
