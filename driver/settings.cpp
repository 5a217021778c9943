#include "driver/settings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// Palette banks of a 16-colour background, and the longest a bank packing may be given.
constexpr int32_t MAX_PACKED_BANKS = 16;
constexpr double MAX_PACK_TIME = 3600.0;
constexpr uint32_t MAX_PACK_EFFORT = 1'000'000;

bool starts_with(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// What a long option did.
enum class LongResult { APPLIED, UNKNOWN, INVALID };

// "--name" or "--name=value" (value empty without "="). New features are reached this way
// only, so every short option keeps its meaning.
LongResult parse_long_option(std::string_view name, std::optional<std::string_view> value, Settings& settings,
                             const MessageSink& messages) {
    // A switch takes no value; an option with a value must have one.
    auto bad_value = [&](const char* why) {
        messages(Stream::ERR,
                 format_text("invalid option --%.*s: %s\n\n", static_cast<int>(name.size()), name.data(), why));
        return LongResult::INVALID;
    };
    bool* flag = name == "help"           ? &settings.show_help
                 : name == "version"      ? &settings.show_version
                 : name == "preview"      ? &settings.preview
                 : name == "header"       ? &settings.write_header
                 : name == "list-outputs" ? &settings.list_outputs
                                          : nullptr;
    if (flag != nullptr) {
        if (value) return bad_value("takes no value");
        *flag = true;
        return LongResult::APPLIED;
    }
    if (name == "depfile") {
        const std::string_view file = value.value_or(std::string_view());
        if (file.empty()) return bad_value("needs a file name (--depfile=FILE)");
        settings.depfile = std::string(file);
        return LongResult::APPLIED;
    }
    if (name == "report") {
        const std::string_view file = value.value_or(std::string_view());
        if (file.empty()) return bad_value("needs a file name (--report=FILE.json)");
        settings.report_path = std::string(file);
        return LongResult::APPLIED;
    }
    if (name == "codec") {
        for (const auto& [name_of_codec, codec] : CODEC_NAMES) {
            if (value == name_of_codec) {
                settings.codec = codec;
                return LongResult::APPLIED;
            }
        }
        std::string names;
        for (const auto& codec : CODEC_NAMES) names += std::string(names.empty() ? "" : ", ") + std::string(codec.first);
        messages(Stream::ERR, format_text("invalid option --codec=%.*s: the codecs are %s\n\n",
                                          static_cast<int>(value.value_or("").size()), value.value_or("").data(),
                                          names.c_str()));
        return LongResult::INVALID;
    }
    if (name == "jobs") {
        const std::string text(value.value_or(""));
        const int jobs = text.size() <= 4 && all_digits(text) ? std::stoi(text) : 0;
        if (jobs < 1) {
            messages(Stream::ERR, format_text("invalid option --jobs=%s: expected a number of threads, 1 or more\n\n",
                                              text.c_str()));
            return LongResult::INVALID;
        }
        settings.jobs = static_cast<unsigned>(jobs);
        return LongResult::APPLIED;
    }
    if (name == "transparent") {
        // Six hexadecimal digits, as artists' tools show colours.
        const std::string_view text = value.value_or("");
        const bool hex = text.size() == 6 && std::all_of(text.begin(), text.end(), [](char c) {
                             return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                         });
        if (!hex) {
            messages(Stream::ERR, format_text("invalid option --transparent=%.*s: expected six hexadecimal digits "
                                              "RRGGBB, as in --transparent=FF00FF\n\n",
                                              static_cast<int>(text.size()), text.data()));
            return LongResult::INVALID;
        }
        settings.transparent_rgb = static_cast<uint32_t>(std::stoul(std::string(text), nullptr, 16));
        return LongResult::APPLIED;
    }
    if (name == "tile-banks" && !value) {
        settings.tile_banks = true;
        return LongResult::APPLIED;
    }
    if (name == "pack-banks") {
        int32_t banks = MAX_PACKED_BANKS;
        const std::string text(value.value_or(""));
        if (value &&
            (!all_digits(text) || !scan_decimal(text.c_str(), banks) || banks < 1 || banks > MAX_PACKED_BANKS)) {
            messages(Stream::ERR, format_text("invalid option --pack-banks=%s: the most banks to use is 1 to %d\n\n",
                                              text.c_str(), MAX_PACKED_BANKS));
            return LongResult::INVALID;
        }
        settings.pack_banks = banks;
        return LongResult::APPLIED;
    }
    if (name == "pack-time") {
        const std::string text(value.value_or(""));
        char* end = nullptr;
        const double seconds = text.empty() ? -1.0 : std::strtod(text.c_str(), &end);
        if (end == nullptr || *end != '\0' || !(seconds >= 0.0 && seconds <= MAX_PACK_TIME)) {
            messages(Stream::ERR, format_text("invalid option --pack-time=%s: expected seconds from 0 to %g\n\n",
                                              text.c_str(), MAX_PACK_TIME));
            return LongResult::INVALID;
        }
        settings.pack_time = seconds;
        return LongResult::APPLIED;
    }
    if (name == "pack-effort") {
        const std::string text(value.value_or(""));
        const bool valid = all_digits(text) && text.size() <= 7 && std::stoul(text) <= MAX_PACK_EFFORT;
        if (!valid) {
            messages(Stream::ERR, format_text("invalid option --pack-effort=%s: expected a number from 0 to %u "
                                              "(default %u)\n\n",
                                              text.c_str(), MAX_PACK_EFFORT, DEFAULT_PACK_EFFORT));
            return LongResult::INVALID;
        }
        settings.pack_effort = static_cast<uint32_t>(std::stoul(text));
        return LongResult::APPLIED;
    }
    return LongResult::UNKNOWN;
}

// An absolute path is told from an option only by naming something that exists: every
// option-like argument keeps the meaning it always had.
bool names_existing_path(const char* arg) {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::path(arg), ignored);
}

}  // namespace

int parse_options(int argc, const char* const* argv, Settings& settings, const MessageSink& messages) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-' && arg[0] != '/') return i;
        if (arg[0] == '/' && names_existing_path(arg)) return i;
        if (std::strcmp(arg, "--") == 0) return i + 1 < argc ? i + 1 : 0;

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
            // Filled by assignment: GCC 12 takes the conditional form for possibly uninitialised.
            std::optional<std::string_view> value;
            if (equals != std::string_view::npos) value = text.substr(equals + 1);
            switch (parse_long_option(text.substr(0, equals), value, settings, messages)) {
                case LongResult::APPLIED:
                    if (settings.show_help || settings.show_version) return 0;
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
    static constexpr const char* LONG_OPTIONS[][2] = {
        {"--header", "also write a C header per image and for the master palette"},
        {"--depfile=FILE", "write a Make rule: files written, then images read"},
        {"--preview", "also write PNG pictures of what the console shows"},
        {"--report=FILE.json", "write a JSON report of the run"},
        {"--list-outputs", "print the files a run would write, convert nothing"},
        {"--help", "show this text on standard output"},
        {"--version", "show the name and version"},
        {"--", "end of options: every later argument is a file"},
    };
    text += "\nLong options:\n\n";
    for (const auto& row : LONG_OPTIONS) text += format_text(" %-31s%s\n", row[0], row[1]);
    text += "\nA file may also be named by an absolute path (one that exists) or after --.\n";
    return text;
}
