// Conversion settings, filled from the defaults and the command line, read-only afterwards.
#pragma once

#include <cstdint>
#include <string>

// Output syntax id.
using OutputFormat = uint16_t;
inline constexpr OutputFormat FORMAT_RAW = 0;
inline constexpr OutputFormat FORMAT_OBJ = 1;  // never produced: "obj" falls back to raw
inline constexpr OutputFormat FORMAT_C = 2;
inline constexpr OutputFormat FORMAT_GAS = 3;
inline constexpr OutputFormat FORMAT_ARMASM = 4;

struct OutputFormatInfo {
    const char* name;
    const char* extension;
};
inline constexpr OutputFormatInfo OUTPUT_FORMATS[5] = {
    {"raw data", ".raw"},      {"linkable obj file", ".o"}, {"C/C++ source", ".c"},
    {"GCC ASM include", ".s"}, {"ARM ASM include", ".s"},
};

inline constexpr uint16_t TRUE_COLOR_DEPTH = 32768;

struct Settings {
    std::string palette_name = "master.pal";
    std::string output_dir;
    std::string tile_suffix = ".raw";
    std::string palette_suffix = ".pal";
    std::string map_suffix = ".map";
    std::string section_name = ".rodata";
    OutputFormat output_format = FORMAT_RAW;
    uint16_t color_depth = 256;
    uint32_t transparent_color = 0;
    int32_t vram_offset = 0;
    uint32_t tile_size = 0;
    uint32_t metatile_size = 0;
    uint32_t map_bank = 0;
    uint32_t color_offset = 0;
    bool blank_tiles_only = false;
    bool force_offset_add = false;
    bool rotscale_map = false;
    bool optimize_map = true;
    bool make_map = false;
    bool metatile_map = false;
    bool map_column_order = false;
    bool tiles_as_columns = false;
    bool flip_check = true;
    bool no_merge = false;
    bool save_palette = true;
    bool save_tiles = true;
    bool save_map = true;
    bool compress_map = false;
    bool compress_palette = false;
    bool compress_tiles = false;
    bool quiet = false;
};

// The process-wide settings.
extern Settings settings;

void set_defaults();
// Returns the index of the first file argument, or 0 when the usage text is to be shown.
int parse_options(int argc, const char* const* argv);
void print_usage(const char* program_name);
