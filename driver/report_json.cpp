#include "driver/report_json.h"

#include <nlohmann/json.hpp>

#include "base/messages.h"
#include "driver/messages.h"

namespace {

using Json = nlohmann::ordered_json;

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

const char* kind_name(OutputKind kind) {
    switch (kind) {
        case OutputKind::BITMAP:
            return "bitmap";
        case OutputKind::TILES:
            return "tiles";
        case OutputKind::MAP:
            return "map";
        case OutputKind::PALETTE:
            return "palette";
        case OutputKind::MASTER_PALETTE:
            return "master_palette";
        case OutputKind::HEADER:
            return "header";
        case OutputKind::DEPFILE:
            return "depfile";
        case OutputKind::PREVIEW:
            return "preview";
        case OutputKind::TILE_SHEET:
            return "tile_sheet";
        case OutputKind::PALETTE_PICTURE:
            return "palette_picture";
        case OutputKind::MASTER_PALETTE_PICTURE:
            return "master_palette_picture";
        case OutputKind::REPORT:
            break;
    }
    return "report";
}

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

Json options_json(const Settings& s) {
    Json j;
    j["palette_name"] = s.palette_name;
    j["output_dir"] = s.output_dir;
    j["tile_suffix"] = s.tile_suffix;
    j["palette_suffix"] = s.palette_suffix;
    j["map_suffix"] = s.map_suffix;
    j["section_name"] = s.section_name;
    j["syntax"] = syntax_name(s.syntax);
    j["compressor"] = std::string(codec_name(s.codec.value_or(s.compressor)));  // the codec in effect
    j["colors"] = color_limit(s.color_mode);
    j["transparent_color"] = s.transparent_color;
    j["vram_offset"] = s.vram_offset;
    j["tile_size"] = tile_size_of(s);
    j["metatile_size"] = s.metatile_size;
    j["map_bank"] = s.map_bank;
    j["color_offset"] = s.color_offset;
    j["blank_tiles_only"] = s.blank_tiles_only;
    j["force_offset_add"] = s.force_offset_add;
    j["rotscale_map"] = s.rotscale_map;
    j["optimize_map"] = s.optimize_map;
    j["make_map"] = s.make_map;
    j["metatile_map"] = s.metatile_map;
    j["map_column_order"] = s.map_column_order;
    j["tiles_as_columns"] = s.tiles_as_columns;
    j["flip_check"] = s.flip_check;
    j["no_merge"] = s.no_merge;
    j["save_palette"] = s.save_palette;
    j["save_tiles"] = s.save_tiles;
    j["save_map"] = s.save_map;
    j["compress_map"] = s.compress_map;
    j["compress_palette"] = s.compress_palette;
    j["compress_tiles"] = s.compress_tiles;
    j["align_arrays"] = s.align_arrays;
    j["quiet"] = s.quiet;
    j["transparent_rgb"] = s.transparent_rgb ? Json(format_text("%06X", *s.transparent_rgb)) : Json(nullptr);
    j["tile_banks"] = s.tile_banks;
    j["pack_banks"] = s.pack_banks;
    j["pack_effort"] = s.pack_effort;
    j["pack_time"] = s.pack_time;
    j["jobs"] = s.jobs;
    j["header"] = s.write_header;
    j["depfile"] = s.depfile.empty() ? Json(nullptr) : Json(s.depfile);
    j["preview"] = s.preview;
    return j;
}

Json input_json(const InputFacts& input) {
    Json j;
    j["path"] = input.path;
    j["base_name"] = input.base_name;
    j["format"] = format_name(input.format);
    j["bits_per_pixel"] = input.bits_per_pixel;
    j["width"] = input.width;
    j["height"] = input.height;
    j["colors"] = input.colors;
    j["tiles"] = nullptr;
    if (input.tiles)
        j["tiles"] = {{"total", input.tiles->total}, {"kept", input.tiles->kept}, {"blank", input.tiles->blank}};
    j["map"] = nullptr;
    if (input.map) j["map"] = {{"width", input.map->width}, {"height", input.map->height}, {"banks", input.map->banks}};
    j["warnings"] = input.warnings;
    return j;
}

Json output_json(const Settings& settings, const OutputFacts& output) {
    Json j;
    j["path"] = output.path;
    j["kind"] = kind_name(output.kind);
    j["input"] = output.input >= 0 ? Json(output.input) : Json(nullptr);
    // A header is C whatever the data's syntax.
    j["syntax"] = output.picture ? "png" : output.kind == OutputKind::HEADER ? "c" : syntax_name(settings.syntax);
    j["codec"] = output.codec ? Json(std::string(codec_name(*output.codec))) : Json(nullptr);
    j["file_bytes"] = output.file_bytes;
    j["packed_bytes"] = output.packed_bytes;
    j["unpacked_bytes"] = output.unpacked_bytes;
    j["symbol"] = output.symbol.empty() ? Json(nullptr) : Json(output.symbol);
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
    if (!report.master_palette.empty())
        j["master_palette"] = {{"colors", report.master_palette}, {"used", report.master_colors_used}};
    std::vector<std::string> warnings = parser_warnings;
    warnings.insert(warnings.end(), report.warnings.begin(), report.warnings.end());
    j["warnings"] = warnings;
    // Names that are not UTF-8 cannot go into JSON as they are; their odd bytes are replaced.
    return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}
