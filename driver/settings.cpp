#include "driver/settings.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>


namespace {

// A "%d" scan: leading blanks and a sign are accepted, reading stops at the first
// non-digit. Returns false when the text holds no number, so the field keeps its value.
bool scan_decimal(const char* text, int32_t& value) {
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    int64_t n = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        n = n * 10 + (*p++ - '0');
        if (n > int64_t{std::numeric_limits<int32_t>::max()} + 1) n = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    }
    if (negative) n = -n;
    if (n > std::numeric_limits<int32_t>::max()) n = std::numeric_limits<int32_t>::max();
    value = static_cast<int32_t>(n);
    return true;
}

// A number compared as unsigned with its maximum: above it (negative numbers included) the
// warning is printed and the field becomes 0.
void scan_limited(const char* text, uint32_t& field, uint32_t maximum, const char* warning,
                  const MessageSink& messages) {
    int32_t n = 0;
    if (scan_decimal(text, n)) field = static_cast<uint32_t>(n);
    if (field > maximum) {
        messages(Stream::OUT, std::string("\n") + PREFIX_WARNING + warning);
        field = 0;
    }
}

bool is_tile_size(std::string_view value) {
    return value == "1" || value == "8" || value == "16" || value == "32" || value == "64";
}

bool starts_with(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// What a long option did.
enum class LongResult { APPLIED, UNKNOWN, INVALID };

// "--name" or "--name=value" (value empty without "="). New features are reached this way
// only, so every short option keeps its meaning.
LongResult long_option_error(std::string_view name, const char* why, const MessageSink& messages) {
    messages(Stream::ERR, "invalid option --" + std::string(name) + ": " + why + "\n\n");
    return LongResult::INVALID;
}

LongResult parse_long_option(std::string_view name, std::optional<std::string_view> value, Settings& settings,
                             const MessageSink& messages) {
    if (name == "preview") {
        if (value) return long_option_error(name, "takes no value", messages);
        settings.preview = true;
        return LongResult::APPLIED;
    }
    if (name == "report") {
        if (!value || value->empty()) return long_option_error(name, "needs a file name (--report=FILE.json)", messages);
        settings.report_path = *value;
        return LongResult::APPLIED;
    }
    return LongResult::UNKNOWN;
}

}  // namespace

int parse_options(int argc, const char* const* argv, Settings& settings, const MessageSink& messages) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-' && arg[0] != '/') return i;

        // The value of an option: the rest of the argument after its letters, or else the
        // next argument, which is then consumed. Null when there is none.
        bool attached = false;
        auto take_value = [&](size_t letters) -> const char* {
            if (arg[letters] != '\0') {
                attached = true;
                return arg + letters;
            }
            if (i + 1 >= argc) return nullptr;
            return argv[++i];
        };
        auto invalid = [&](const char* value) {
            messages(Stream::ERR, format_text("invalid option %s\n\n", (attached || value == nullptr) ? arg : value));
            return 0;
        };

        if (arg[1] == '-' && arg[2] != '\0') {
            const std::string_view text(arg + 2);
            const size_t equals = text.find('=');
            const std::optional<std::string_view> value =
                equals == std::string_view::npos ? std::nullopt : std::optional(text.substr(equals + 1));
            switch (parse_long_option(text.substr(0, equals), value, settings, messages)) {
                case LongResult::APPLIED:
                    continue;
                case LongResult::UNKNOWN:
                    messages(Stream::ERR, format_text("unknown option %s\n\n", arg));
                    return 0;
                case LongResult::INVALID:
                    return 0;  // the option said why
            }
        }

        switch (arg[1]) {
            case '?':
            case 'h':
            case 'H':
                return 0;
            case 'p':
            case 'o':
            case 'O':
            case 's': {
                const char* value = take_value(2);
                if (value == nullptr) return invalid(value);
                if (arg[1] == 'p') {
                    settings.palette_name = value;
                } else if (arg[1] == 's') {
                    settings.section_name = value;
                } else {
                    settings.output_dir = value;
                    if (!settings.output_dir.empty() && settings.output_dir.back() != '/') settings.output_dir += '/';
                }
                break;
            }
            case 'S': {
                std::string* field = arg[2] == 'p'   ? &settings.palette_suffix
                                     : arg[2] == 'm' ? &settings.map_suffix
                                     : arg[2] == 't' ? &settings.tile_suffix
                                                     : nullptr;
                if (field == nullptr) break;
                const char* value = take_value(3);
                if (value == nullptr) return invalid(value);
                *field = value;
                break;
            }
            case 'f': {
                const char* value = take_value(2);
                if (value == nullptr) return invalid(value);
                if (starts_with(value, "raw")) {
                    settings.syntax = Syntax::RAW;
                } else if (starts_with(value, "src")) {
                    settings.syntax = Syntax::C;
                } else if (starts_with(value, "asm")) {
                    settings.syntax = Syntax::GAS;
                } else if (starts_with(value, "arm")) {
                    settings.syntax = Syntax::ARMASM;
                } else if (starts_with(value, "obj")) {
                    // Object files were never produced: raw data takes their place.
                    messages(Stream::OUT, format_text("\n%sobj output not yet supported!\n", PREFIX_WARNING));
                    settings.syntax = Syntax::RAW;
                } else {
                    return invalid(value);
                }
                break;
            }
            case 'c': {
                const char* value = take_value(2);
                if (value == nullptr) return invalid(value);
                if (starts_with(value, "16")) {
                    settings.color_mode = ColorMode::COLORS_16;
                } else if (starts_with(value, "256")) {
                    settings.color_mode = ColorMode::COLORS_256;
                } else if (starts_with(value, "32k")) {
                    settings.color_mode = ColorMode::TRUE_COLOR;
                    messages(Stream::OUT,
                             format_text("%sTrueColor mode activated, ignoring all palette options!\n\n", PREFIX_WARNING));
                } else {
                    return invalid(value);
                }
                break;
            }
            case 't': {
                if (arg[2] == 'c') {
                    settings.tiles_as_columns = true;
                    break;
                }
                const char* value = take_value(2);
                if (value == nullptr || !is_tile_size(value)) return invalid(value);
                settings.tile_size = static_cast<uint32_t>(std::atoi(value));
                break;
            }
            case 'T': {
                const char* value = take_value(2);
                if (value == nullptr || !is_tile_size(value)) return invalid(value);
                settings.metatile_size = static_cast<uint32_t>(std::atoi(value));
                break;
            }
            case 'm':
                if (arg[2] == 'c') {
                    settings.map_column_order = true;
                    break;
                }
                if (arg[2] == 'm') settings.metatile_map = true;
                if (settings.tile_size == 0) settings.tile_size = 8;
                settings.make_map = true;
                settings.optimize_map = true;
                break;
            case 'M':
                if (arg[2] == 'M') settings.metatile_map = true;
                if (settings.tile_size == 0) settings.tile_size = 8;
                settings.make_map = true;
                settings.optimize_map = false;
                break;
            case 'b': {
                const char* value = take_value(2);
                if (value == nullptr) return invalid(value);
                scan_limited(value, settings.map_bank, 15, "color bank must be 0-15, using default (0)!\n", messages);
                break;
            }
            case 'C': {
                const char* value = take_value(2);
                if (value == nullptr) return invalid(value);
                scan_limited(value, settings.color_offset, 255, "color offset must be 0-255, using default (0)!\n",
                             messages);
                break;
            }
            case 'a': {
                if (starts_with(arg + 2, "lign")) {
                    settings.align_arrays = true;
                    break;
                }
                if (arg[2] == 'p') {
                    settings.compressor = arg[3] == 's' ? Compressor::APLIB_SAFE : Compressor::APLIB;
                    break;
                }
                const char* value = take_value(2);
                if (value == nullptr) return invalid(value);
                scan_limited(value, settings.transparent_color, 255, "color must be 0-255, using default (0)!\n", messages);
                break;
            }
            case 'v':
            case 'V': {
                const char* value = take_value(2);
                if (value == nullptr) return invalid(value);
                scan_decimal(value, settings.vram_offset);
                break;
            }
            case 'A':
                settings.force_offset_add = true;
                break;
            case 'B':
                settings.blank_tiles_only = true;
                break;
            case 'F':
                settings.flip_check = false;
                break;
            case 'G':
                settings.save_tiles = false;
                break;
            case 'P':
                settings.save_palette = false;
                break;
            case 'D':
                settings.save_map = false;
                break;
            case 'X':
                settings.save_palette = settings.save_tiles = settings.save_map = false;
                break;
            case 'x':
                settings.no_merge = true;
                break;
            case 'q':
            case 'Q':
                settings.quiet = true;
                break;
            case 'r':
            case 'R':
                if (arg[2] == 's') settings.rotscale_map = true;
                break;
            case 'Z':
                settings.compress_map = settings.compress_palette = settings.compress_tiles = true;
                break;
            case 'z':
                if (arg[2] == 't')
                    settings.compress_tiles = true;
                else if (arg[2] == 'p')
                    settings.compress_palette = true;
                else if (arg[2] == 'm')
                    settings.compress_map = true;
                break;
            default:
                messages(Stream::ERR, format_text("unknown option %s\n\n", arg));
                return 0;
        }
    }
    return 0;
}

std::string usage_text(const char* program_name) {
    static constexpr const char* COLUMNS[][2] = {
        {" -pPalettename", "-m generate map (optimized)"},
        {" -oOutputdir", "-M generate map (not optimized)"},
        {" -fOutput format", "-mm generate metatiled map (optimized)"},
        {" -sSection", "-MM generate metatiled map (not optimized)"},
        {" -SpSuffix for palette", "-bBank for map"},
        {" -SmSuffix for map", "-mc save map in column order"},
        {" -StSuffix for tiledata", "-F turn off check for flipped tiles"},
        {" -TMetatilesize", "-rs output a rotate/scale BG screen map"},
        {" -tTilesize", "-P don't save palette data"},
        {" -tc save tiles as columns", "-G don't save tile/image data"},
        {" -cColordepth", "-D don't save map data"},
        {" -CColor-Offset", "-X don't save anything"},
        {" -A force color offset add", "-Z compress everything"},
        {" -aTransparent color", "-zt compress tile/bitmap data"},
        {" -vVRAM-Offset", "-zp compress palette data"},
        {" -x don't merge palettes", "-zm compress map data"},
        {" -q quiet mode", "-ap use aPLib as compressor"},
        {" -B only optimize blank tiles", "-aps use aPLib (safe) as compressor"},
        {"", "-align add alignment info for GCC"},
    };
    std::string text = format_text("Usage: %s [options] bmp/pcx/tga/tim/spr files ...\n\nOptions are:\n\n", program_name);
    for (const auto& row : COLUMNS) text += format_text("%-32s%s\n", row[0], row[1]);
    return text;
}
