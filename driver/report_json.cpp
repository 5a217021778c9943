/*
 * Turns a run's settings and gathered facts into one JSON text. report_json assembles the document
 * and hands each input and output to its own helper, while options_json walks the list of reported
 * settings and asks setting_json for their values. The object type is ordered, so keys come out in
 * the order in which the code first assigns them, and moving an assignment moves the key. Facts
 * that do not apply are written as null, so their keys stay in place.
 */
#include "driver/report_json.h"

#include <nlohmann/json.hpp>

#include "base/messages.h"
#include "driver/messages.h"
#include "driver/option_table.h"

namespace tessoir {

namespace {

using Json = nlohmann::ordered_json;

// These strings are values in the report, so changing one changes what its readers see. ARMASM
// leaves the switch and is answered after it, which also gives a value outside the enum a string.
const char* syntax_name(Syntax syntax) {
    switch (syntax) {
        case Syntax::RAW:
            return "raw";
        case Syntax::C:
            return "c";
        case Syntax::GAS:
            return "gas";
        case Syntax::ARMASM:
            break;
    }
    return "armasm";
}

// NONE is what an input's entry starts with, and it stays when the run ends before that picture is
// decoded; such an input is still listed, as "none".
const char* format_name(ImageFormat format) {
    switch (format) {
        case ImageFormat::BMP:
            return "bmp";
        case ImageFormat::PCX:
            return "pcx";
        case ImageFormat::TGA:
            return "tga";
        case ImageFormat::SPR:
            return "spr";
        case ImageFormat::TIM:
            return "tim";
        case ImageFormat::PNG:
            return "png";
        case ImageFormat::NONE:
            break;
    }
    return "none";
}

// A setting as the options object shows it.
Json setting_json(const Settings& s, Setting setting) {
    // Cases return strings, numbers or booleans, and the return type turns them into JSON. Zero,
    // an empty string or an unset optional becomes null where the case tests for it, as a sign
    // that the option was not given; elsewhere the plain value is written, so an empty suffix
    // would appear as "".
    switch (setting) {
        case Setting::PALETTE_NAME:
            return s.palette_name;
        case Setting::OUTPUT_DIR:
            return s.output_dir;
        case Setting::TILE_SUFFIX:
            return s.tile_suffix;
        case Setting::PALETTE_SUFFIX:
            return s.palette_suffix;
        case Setting::MAP_SUFFIX:
            return s.map_suffix;
        case Setting::SECTION_NAME:
            return s.section_name;
        case Setting::SYNTAX:
            return syntax_name(s.syntax);
        case Setting::COMPRESSOR:
            return std::string(codec_name(s.codec.value_or(s.compressor)));  // the codec in effect
        case Setting::COLORS:
            return color_limit(s.color_mode);
        case Setting::TRANSPARENT_COLOR:
            return s.transparent_color;
        case Setting::VRAM_OFFSET:
            return s.vram_offset;
        case Setting::TILE_SIZE:
            return tile_size_of(s);
        case Setting::METATILE_SIZE:
            return s.metatile_size;
        case Setting::MAP_BANK:
            return s.map_bank;
        case Setting::COLOR_OFFSET:
            return s.color_offset;
        case Setting::BLANK_TILES_ONLY:
            return s.blank_tiles_only;
        case Setting::FORCE_OFFSET_ADD:
            return s.force_offset_add;
        case Setting::ROTSCALE_MAP:
            return s.rotscale_map;
        case Setting::OPTIMIZE_MAP:
            return s.optimize_map;
        case Setting::MAKE_MAP:
            return s.make_map;
        case Setting::METATILE_MAP:
            return s.metatile_map;
        case Setting::MAP_COLUMN_ORDER:
            return s.map_column_order;
        case Setting::TILES_AS_COLUMNS:
            return s.tiles_as_columns;
        case Setting::FLIP_CHECK:
            return s.flip_check;
        case Setting::NO_MERGE:
            return s.no_merge;
        case Setting::SAVE_PALETTE:
            return s.save_palette;
        case Setting::SAVE_TILES:
            return s.save_tiles;
        case Setting::SAVE_MAP:
            return s.save_map;
        case Setting::COMPRESS_MAP:
            return s.compress_map;
        case Setting::COMPRESS_PALETTE:
            return s.compress_palette;
        case Setting::COMPRESS_TILES:
            return s.compress_tiles;
        case Setting::ALIGN_ARRAYS:
            return s.align_arrays;
        case Setting::QUIET:
            return s.quiet;
        case Setting::TRANSPARENT_RGB:
            // Six digits with leading zeros: 0xFF is written "0000FF". Both arms are wrapped in
            // Json, as the conditional operator needs one type for text and null.
            return s.transparent_rgb ? Json(format_text("%06X", *s.transparent_rgb)) : Json(nullptr);
        case Setting::TILE_BANKS:
            return s.tile_banks;
        case Setting::PACK_BANKS:
            return s.pack_banks;
        case Setting::PACK_EFFORT:
            return s.pack_effort;
        case Setting::PACK_TIME:
            return s.pack_time;
        case Setting::QUANTIZE:
            return s.quantize;
        case Setting::DITHER:
            return std::string(dither_name(s.dither));
        case Setting::QUANTIZE_EFFORT:
            return s.quantize_effort;
        case Setting::JOBS:
            return s.jobs;
        case Setting::HEADER:
            return s.write_header;
        case Setting::DEPFILE:
            return s.depfile.empty() ? Json(nullptr) : Json(s.depfile);
        case Setting::PREVIEW:
            return s.preview;
        case Setting::MAX_MEMORY:
            return s.max_memory_mb;
        case Setting::FRAME:
            // A width of zero alone stands for no frame; the height is not looked at.
            if (s.frame_width == 0) return nullptr;
            return Json{{"width", s.frame_width}, {"height", s.frame_height}};
        case Setting::PALETTE_COUNT:
            return s.palette_count != 0 ? Json(s.palette_count) : Json(nullptr);
        case Setting::TILE_COUNT:
            // An optional, unlike the palette count above: a count of 0, if set, is written as 0
            // and not as null.
            return s.tile_count ? Json(*s.tile_count) : Json(nullptr);
        case Setting::AREA:
            if (!s.area) return nullptr;
            return Json{{"x", s.area->x}, {"y", s.area->y}, {"width", s.area->width}, {"height", s.area->height}};
        case Setting::MAP_SIZE:
            if (s.map_width == 0) return nullptr;
            return Json{{"width", s.map_width}, {"height", s.map_height}};
        case Setting::SHARED_TILES:
            return s.shared_tiles.empty() ? Json(nullptr) : Json(s.shared_tiles);
        case Setting::TILES_FROM:
            return s.tiles_from.empty() ? Json(nullptr) : Json(s.tiles_from);
        case Setting::TILES_FROM_APPEND:
            return s.tiles_from_append;
        case Setting::PALETTE_FROM:
            return s.palette_from.empty() ? Json(nullptr) : Json(s.palette_from);
        case Setting::PALETTE_FORMAT:
            return s.palette_format ? Json(std::string(palette_format_name(*s.palette_format))) : Json(nullptr);
        case Setting::SINGLE_FILE:
            return s.single_file;
        // Named one by one, without a default label, so a compiler's switch warning can point at a
        // Setting added without a case. If one of these were listed for the report, it would show
        // as null.
        case Setting::SHOW_HELP:
        case Setting::SHOW_VERSION:
        case Setting::LIST_OUTPUTS:
        case Setting::LIST_INPUTS:
        case Setting::REPORT_PATH:
        case Setting::END_OF_OPTIONS:
        case Setting::UNPACK_PATH:
        case Setting::UNPACK_TILES:
        case Setting::UNPACK_MAP:
        case Setting::UNPACK_PALETTE:
        case Setting::UNPACK_WIDTH:
        case Setting::MANIFEST:
            break;
    }
    return nullptr;
}

// Every setting the options fill that the report lists, in its order.
Json options_json(const Settings& s) {
    // Made an object up front: a Json without content would print as null, not as {}.
    Json j = Json::object();
    for (Setting setting : reported_settings()) j[std::string(setting_key(setting))] = setting_json(s, setting);
    return j;
}

// An input the run never reached has its path and base name filled in and default values in the
// rest.
Json input_json(const InputFacts& input) {
    Json j;
    j["path"] = input.path;
    j["base_name"] = input.base_name;
    j["format"] = format_name(input.format);
    j["bits_per_pixel"] = input.bits_per_pixel;
    j["width"] = input.width;
    j["height"] = input.height;
    j["colors"] = input.colors;
    // Null goes in first, so the key exists and holds its place even without map mode; the counts
    // then overwrite it.
    j["tiles"] = nullptr;
    if (input.tiles)
        j["tiles"] = {{"total", input.tiles->total}, {"kept", input.tiles->kept}, {"blank", input.tiles->blank}};
    j["map"] = nullptr;
    if (input.map) j["map"] = {{"width", input.map->width}, {"height", input.map->height}, {"banks", input.map->banks}};
    j["quantized"] = nullptr;
    // Absence has two levels: the whole entry is null without facts on quantizing, while inside it
    // banks is null outside 16 colours and psnr is null when no colour changed.
    if (input.quantized) {
        const QuantizeFacts& q = *input.quantized;
        j["quantized"] = {{"banks", q.banks ? Json(*q.banks) : Json(nullptr)},
                          {"psnr", q.psnr ? Json(*q.psnr) : Json(nullptr)},
                          {"colors_changed", q.colors_changed}};
    }
    j["warnings"] = input.warnings;
    return j;
}

Json output_json(const Settings& settings, const OutputFacts& output) {
    Json j;
    j["path"] = output.path;
    j["kind"] = kind_name(output.kind);
    // Index 0 is the first input, hence the test for >= 0; -1 marks the run's own files, such as
    // the master palette.
    j["input"] = output.input >= 0 ? Json(output.input) : Json(nullptr);
    // A header is C whatever the data's syntax.
    j["syntax"] = output.picture                      ? "png"
                  : output.kind == OutputKind::HEADER ? "c"
                  : output.kind == OutputKind::EDITOR_PALETTE
                      ? std::string(palette_format_name(settings.palette_format.value_or(PaletteFileFormat::JASC)))
                      : syntax_name(settings.syntax);
    j["codec"] = output.codec ? Json(std::string(codec_name(*output.codec))) : Json(nullptr);
    // For a file with arrays the packed and unpacked sizes are sums over those arrays, so they can
    // differ from the size of a text file that holds them; without arrays all three are equal.
    j["file_bytes"] = output.file_bytes;
    j["packed_bytes"] = output.packed_bytes;
    j["unpacked_bytes"] = output.unpacked_bytes;
    j["symbol"] = output.symbol.empty() ? Json(nullptr) : Json(output.symbol);
    // A file that could not be saved is listed too, with false here.
    j["saved"] = output.saved;
    j["warnings"] = output.warnings;
    return j;
}

}  // namespace

std::string report_json(const Settings& settings, const RunReport& report,
                        const std::vector<std::string>& parser_warnings) {
    Json j;
    j["tool"] = {{"name", "tessoir"}, {"version", tool_version()}};
    j["status"] = report.status;
    j["options"] = options_json(settings);
    j["inputs"] = Json::array();
    for (const InputFacts& input : report.inputs) j["inputs"].push_back(input_json(input));
    j["outputs"] = Json::array();
    for (const OutputFacts& output : report.outputs) j["outputs"].push_back(output_json(settings, output));
    j["master_palette"] = nullptr;
    // No words means that no master palette was recorded: the run ended before the write pass,
    // merges nothing, or is in true colour.
    if (!report.master_palette.empty())
        j["master_palette"] = {{"colors", report.master_palette}, {"used", report.master_colors_used}};
    // A copy, as the parser's list is const; its warnings come first, then those tied to no input
    // or output. The others stand in their own entries.
    std::vector<std::string> warnings = parser_warnings;
    warnings.insert(warnings.end(), report.warnings.begin(), report.warnings.end());
    j["warnings"] = warnings;
    // Names that are not UTF-8 cannot go into JSON as they are; their odd bytes are replaced.
    return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace tessoir
