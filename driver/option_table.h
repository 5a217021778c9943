// Every option of the command line, one entry each: its spellings, its value, the settings it
// fills, its line of help and its keys in the report. The parser, the usage text and the
// report's options object are made from these entries.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/messages.h"
#include "driver/settings.h"

namespace tessoir {

// What an option takes after its letters (or after "=" for a long option).
enum class ValueKind {
    NONE,       // a switch
    TEXT,       // a name, folder or suffix
    FILE_NAME,  // a file name, not empty
    WORD,       // one of the choices, told apart by their first characters only
    CHOICE,     // exactly one of the choices
    NUMBER,     // a decimal number
    COLOR,      // six hexadecimal digits, RRGGBB
    SIZE,       // two decimal numbers, WxH
    NUMBERS,    // decimal numbers between commas
};

// The Settings fields options fill. The reported ones come first, in the order of the report's
// options object.
enum class Setting {
    PALETTE_NAME,
    OUTPUT_DIR,
    TILE_SUFFIX,
    PALETTE_SUFFIX,
    MAP_SUFFIX,
    SECTION_NAME,
    SYNTAX,
    COMPRESSOR,  // the codec in effect: --codec, else -ap or -aps
    COLORS,
    TRANSPARENT_COLOR,
    VRAM_OFFSET,
    TILE_SIZE,
    METATILE_SIZE,
    MAP_BANK,
    COLOR_OFFSET,
    BLANK_TILES_ONLY,
    FORCE_OFFSET_ADD,
    ROTSCALE_MAP,
    OPTIMIZE_MAP,
    MAKE_MAP,
    METATILE_MAP,
    MAP_COLUMN_ORDER,
    TILES_AS_COLUMNS,
    FLIP_CHECK,
    NO_MERGE,
    SAVE_PALETTE,
    SAVE_TILES,
    SAVE_MAP,
    COMPRESS_MAP,
    COMPRESS_PALETTE,
    COMPRESS_TILES,
    ALIGN_ARRAYS,
    QUIET,
    TRANSPARENT_RGB,
    TILE_BANKS,
    PACK_BANKS,
    PACK_EFFORT,
    PACK_TIME,
    QUANTIZE,
    DITHER,
    QUANTIZE_EFFORT,
    JOBS,
    HEADER,
    DEPFILE,
    PREVIEW,
    MAX_MEMORY,
    FRAME,
    PALETTE_COUNT,
    TILE_COUNT,
    AREA,
    MAP_SIZE,
    SHARED_TILES,
    TILES_FROM,
    TILES_FROM_APPEND,
    PALETTE_FROM,
    PALETTE_FORMAT,
    SINGLE_FILE,
    // Not reported: they ask for something other than a conversion, or name the report itself.
    SHOW_HELP,
    SHOW_VERSION,
    LIST_OUTPUTS,
    LIST_INPUTS,
    REPORT_PATH,
    END_OF_OPTIONS,
    UNPACK_PATH,
    UNPACK_TILES,
    UNPACK_MAP,
    UNPACK_PALETTE,
    UNPACK_WIDTH,
    MANIFEST,
};

// Where an option may stand in a manifest: for one picture; for a whole group, whose pictures
// are read together into one palette; or on the command line alone, as it says how the command
// runs rather than what it converts.
enum class OptionScope { PICTURE, GROUP, COMMAND };

// What applying an option's value came to.
enum class Applied {
    DONE,
    INVALID,  // the value is none the option accepts; nothing was set
    STOP,     // no conversion: the usage text, --help or --version
};

// value: the text after the option's letters, the next argument, or after "="; none for a
// switch, and for a long option written without "=".
using ApplyOption = Applied (*)(Settings& settings, std::optional<std::string_view> value, const MessageSink& messages);

struct OptionSpec {
    std::string_view name{};  // the long name: "--name" on the command line (but for -h and --), the manifest's key
    std::vector<std::string_view> spellings{};  // "-o", "-O", "--output-dir"; "--jobs": the short ones first
    ValueKind kind = ValueKind::NONE;
    bool value_optional = false;              // a long option that may go without "=value"
    std::string placeholder{};                // the value as the help writes it after the long name: FILE, N
    std::vector<std::string_view> choices{};  // the values shown by the help, when they are a list
    std::string accepts{};                    // what the value may be, as errors say it
    std::string default_value{};              // as the help shows it; empty: none worth showing
    std::vector<Setting> fills{};
    std::string help{};  // one line; the help adds the choices and the default
    ApplyOption apply = nullptr;
    OptionScope scope = OptionScope::PICTURE;
};

std::span<const OptionSpec> option_table();

// The key of a setting in the report's options object; empty for those not reported.
std::string_view setting_key(Setting setting);
// The settings the report lists: those the options fill that have a key, in the report's order.
std::vector<Setting> reported_settings();

// An option spelled with "--" only: a feature added after the short options.
bool is_long_option(const OptionSpec& option);
// The spelling with "--" ("--map"), empty for -h and "--" itself, which have none of their own.
std::string_view long_spelling_of(const OptionSpec& option);
// An option by its name (the manifest's key); null when none has it.
const OptionSpec* find_option(std::string_view name);
// The option whose name is nearest to an unknown one, when close enough to be the one meant.
const OptionSpec* nearest_option(std::string_view name);
// Of the words, the one nearest to an unknown word, when close enough to be the one meant;
// empty when none is.
std::string_view nearest_word(std::string_view word, std::span<const std::string_view> words);

// A short option by the letters after "-" (or "/"): the entry whose spelling is the longest
// start of them, and the length of that spelling without its dash. Null when none is.
struct ShortMatch {
    const OptionSpec* option = nullptr;
    size_t letters = 0;
};
ShortMatch find_short_option(std::string_view letters);
// Letters whose forms that name no option were always skipped, not refused (-Sx, -rx, -zq).
bool is_skipped_letter(char letter);
// A long option by its name, without "--" and "=value"; "" is "--" itself. Null when unknown.
const OptionSpec* find_long_option(std::string_view name);
// The long option nearest to an unknown name, when one is close enough to be the one meant.
const OptionSpec* nearest_long_option(std::string_view name);

}  // namespace tessoir
