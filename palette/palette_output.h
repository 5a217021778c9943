// Palette files: the first count colour words of a palette (count 0: its own count).
// Each returns 0, or -1 when its file cannot be written.
#pragma once

#include <cstdint>
#include <string>

struct PaletteRecord;

int write_palette_raw(const std::string& path, const std::string& name, const PaletteRecord* palette, bool compress,
                      uint16_t count);
int write_palette_c(const std::string& path, const std::string& name, const PaletteRecord* palette, bool compress,
                    uint16_t count);
int write_palette_gas(const std::string& path, const std::string& name, const PaletteRecord* palette, bool compress,
                      uint16_t count);
int write_palette_armasm(const std::string& path, const std::string& name, const PaletteRecord* palette, bool compress,
                         uint16_t count);
