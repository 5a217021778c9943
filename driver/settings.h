// Conversion settings, filled from the defaults and the command line, read-only afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/messages.h"
#include "image/image.h"
#include "output/array_writer.h"
#include "palette/banks.h"
#include "palette/palette.h"
#include "palette/palette_files.h"
#include "palette/quantize.h"

namespace tessoir {

struct Settings {
    std::string palette_name = "master.pal";
    std::string output_dir;
    std::string tile_suffix = ".raw";
    std::string palette_suffix = ".pal";
    std::string map_suffix = ".map";
    std::string section_name = ".rodata";
    Syntax syntax = Syntax::RAW;
    Compressor compressor = Compressor::LZ77;
    ColorMode color_mode = ColorMode::COLORS_256;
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
    bool align_arrays = false;
    std::optional<Compressor> codec;          // --codec: wins over -ap and -aps
    unsigned jobs = 0;                        // --jobs: threads that make images; 0: one per core
    std::optional<uint32_t> transparent_rgb;  // --transparent=RRGGBB: index 0 of true-colour pictures
    bool tile_banks = false;                  // --tile-banks: each tile's bank is the group of 16 of its indices
    int pack_banks = 0;                       // --pack-banks[=N]: at most N banks found by Tessoir; 0 = off
    // --pack-effort=N: the bank packer's search, in PACK_EFFORT_STEPS; --pack-time=SECONDS: where
    // it stops if still running.
    uint32_t pack_effort = DEFAULT_PACK_EFFORT;
    double pack_time = DEFAULT_PACK_TIME_LIMIT;
    // --quantize[=BANKS]: colours reduced into at most BANKS banks (-c16 maps), or into one
    // palette of 255 (-c256); 0 = off. quantize_banks_given: BANKS was written.
    int quantize = 0;
    bool quantize_banks_given = false;
    Dither dither = Dither::NONE;                        // --dither
    uint32_t quantize_effort = DEFAULT_QUANTIZE_EFFORT;  // --quantize-effort=N, in QUANTIZE_EFFORT_STEPS
    uint32_t max_memory_mb = DEFAULT_MAX_MEMORY_MB;      // --max-memory=MB: what decoding one picture may need
    // --frame=WxH: sprite frames of that many pixels, cut left to right, top to bottom, each
    // frame's tiles row by row; 0: none.
    uint32_t frame_width = 0;
    uint32_t frame_height = 0;
    uint32_t palette_count = 0;          // --palette-count=N: palette entries written; 0: as the mode gives
    std::optional<uint32_t> tile_count;  // --tile-count=N: tiles in each tile block
    std::optional<PixelArea> area;       // --area=X,Y,W,H: the part of every picture converted
    // --map-size=WxH: each map padded with the blank tile to that many entries; 0: none.
    uint32_t map_width = 0;
    uint32_t map_height = 0;
    // Tile sets and palettes shared with other runs and editors.
    std::string shared_tiles;                         // --shared-tiles=NAME: one tile file for the maps of all pictures
    std::string tiles_from;                           // --tiles-from=FILE: maps against the tiles of a raw tile file
    bool tiles_from_append = false;                   // --tiles-from=FILE,append: tiles it lacks are added
    std::string palette_from;                         // --palette-from=FILE: the master palette, in that file's order
    std::optional<PaletteFileFormat> palette_format;  // --palette-format: palettes also for an editor
    bool quiet = false;
    // Long options.
    bool show_help = false;     // --help: the usage text on standard output, nothing converted
    bool show_version = false;  // --version
    bool list_outputs = false;  // --list-outputs: the paths a run would write, one a line
    bool list_inputs = false;   // --list-inputs: the paths a run would read, one a line
    bool write_header = false;  // --header: a .h beside each image's data and the master palette
    std::string depfile;        // --depfile=FILE: Make rule from the files written to the images read
    bool preview = false;       // --preview: PNG pictures of the data beside the outputs
    std::string report_path;    // --report=FILE.json: the run's JSON report (empty: none)
    bool single_file = false;   // --single-file: one source file per image holding all its arrays
    std::string manifest;       // --manifest=FILE: the groups of pictures to convert, in place of files
    bool end_of_options = false;  // "--" came before the files: each was named as a file on purpose
    // --unpack=OUT.png: console data read back into a picture, no conversion. It reads the data
    // files named by --tiles, --map and --palette; --width gives the width in tiles where no map
    // says it.
    std::string unpack_path;
    std::string unpack_tiles;
    std::string unpack_map;
    std::string unpack_palette;
    uint32_t unpack_width = 0;  // 0: not given
};

// The names --codec takes.
inline constexpr std::pair<std::string_view, Compressor> CODEC_NAMES[] = {
    {"lz77", Compressor::LZ77},   {"lz77-optimal", Compressor::LZ77_OPTIMAL}, {"lz77-vram", Compressor::LZ77_VRAM},
    {"rle", Compressor::RLE},     {"huffman", Compressor::HUFFMAN},           {"smallest", Compressor::SMALLEST},
    {"aplib", Compressor::APLIB}, {"aplib-safe", Compressor::APLIB_SAFE},
};

// The modes --dither takes.
inline constexpr std::pair<std::string_view, Dither> DITHER_NAMES[] = {
    {"none", Dither::NONE},
    {"ordered", Dither::ORDERED},
    {"diffusion", Dither::DIFFUSION},
};

constexpr std::string_view dither_name(Dither dither) {
    for (const auto& [name, mode] : DITHER_NAMES)
        if (mode == dither) return name;
    return {};
}

// The tile size slicing uses: 1 when none was given.
inline uint32_t tile_size_of(const Settings& settings) { return settings.tile_size != 0 ? settings.tile_size : 1; }

// The --codec name of a compressor.
constexpr std::string_view codec_name(Compressor compressor) {
    for (const auto& [name, codec] : CODEC_NAMES)
        if (codec == compressor) return name;
    return {};
}

// Reads the options into settings, left to right; parser warnings go to standard output,
// option errors to standard error. Returns the index of the first file argument, or 0 when the
// usage text is to be shown (or --help or --version asked for something else); with
// --manifest and no file, argc. The file list
// starts at the first argument that does not begin with "-" or "/", at an argument beginning
// with "/" that names an existing file or folder, or after "--". With --unpack, which takes no
// files, options that end the command line give argc: an empty file list.
int parse_options(int argc, const char* const* argv, Settings& settings, const MessageSink& messages);
// What makes the options, each good on its own, unusable together; empty when nothing does.
std::string option_conflict(const Settings& settings);
// The usage text, which --help shows too: every option with its values.
std::string usage_text(const char* program_name);
// Whether a file that was not found may be an option put after the files: its name begins
// with "-" and no "--" came before it.
bool misplaced_option(const Settings& settings, std::string_view file);

}  // namespace tessoir
