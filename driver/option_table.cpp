/*
 * Holds the command line's options as one table and answers the lookups over it. A row carries its
 * spellings, its help texts, the settings it fills and an apply function, which checks a value,
 * stores it in Settings and returns DONE, INVALID or STOP. The table is built on the first call of
 * option_table and then stays as it is, so the finders can hand out pointers into it. Another
 * group of functions names the settings for reports and collects them from the rows' fills lists.
 * Mistyped names are matched to known ones by an edit distance that both nearest-match searches
 * share.
 */
#include "driver/option_table.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace tessoir {

namespace {

using Value = std::optional<std::string_view>;

// A "%d" scan: leading blanks and a sign are accepted, reading stops at the first
// non-digit. Returns false when the text holds no number, so the field keeps its value.
bool scan_decimal(const std::string& text, int32_t& value) {
    // Reading by pointer relies on the closing NUL of the std::string: it is neither a blank nor a
    // digit, so each loop below stops there at the latest.
    const char* p = text.c_str();
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    // One sign at most is taken, and a digit has to follow it directly: "-5" is read as -5, while
    // "+-5" and "- 5" hold no number.
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    int64_t n = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        n = n * 10 + (*p++ - '0');
        // Clamping after each digit keeps n at 2147483648 or less, so the next n * 10 + 9 fits
        // easily in 64 bits however long the text is. The ceiling is one above the int32_t maximum
        // because the lowest int32_t, -2147483648, needs that magnitude once the sign is applied.
        if (n > int64_t{std::numeric_limits<int32_t>::max()} + 1) n = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    }
    if (negative) n = -n;
    // A positive number may still be one too high after the loop: "99999999999" arrives here as
    // 2147483648 and becomes 2147483647. A negated one already fits.
    if (n > std::numeric_limits<int32_t>::max()) n = std::numeric_limits<int32_t>::max();
    value = static_cast<int32_t>(n);
    return true;
}

// A number compared as unsigned with its maximum: above it (negative numbers included) the
// warning is printed and the field becomes 0.
void scan_limited(Value value, uint32_t& field, uint32_t maximum, const char* what, const MessageSink& messages) {
    int32_t n = 0;
    // A text without a number leaves the field as it was, and the check below then looks at that
    // earlier value. The cast makes negative numbers huge, so one comparison covers both ends:
    // "-1" becomes 4294967295 and is above any maximum used here.
    if (scan_decimal(std::string(value.value_or("")), n)) field = static_cast<uint32_t>(n);
    if (field > maximum) {
        // The message carries the limit and the name of the quantity, not the number that was
        // given.
        messages({MessageKind::OPTION_OUT_OF_RANGE, {maximum}, {what}});
        field = 0;
    }
}

bool all_digits(std::string_view text) {
    // The test for empty text is needed because all_of holds for no characters. Callers convert
    // with stoul or stoi after this check, and those throw on a text without digits.
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// The characters of an assembler section name: nothing that could end the directive's line
// or add to it.
bool is_section_name(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        // The ranges are written out instead of using isalnum, whose answer depends on the locale.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
               c == '$';
    });
}

// "a, b or c"; with `last` ", " a plain list.
std::string list_of(std::span<const std::string_view> items, std::string_view last = " or ") {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        // The separator goes in front of an item, so the first gets none and a single item stands
        // alone. For the four syntax words, items 1 and 2 get ", " and item 3, the last, gets " or
        // ": "raw, src, asm or arm".
        if (i > 0) text += i + 1 == items.size() ? last : ", ";
        text += items[i];
    }
    return text;
}

// The highest bank number, not a count: sixteen banks numbered from 0. The same holds for the
// colour index below, with 256 entries.
constexpr uint32_t MAX_MAP_BANK = 15;
constexpr uint32_t MAX_COLOR_INDEX = 255;
// Palette banks of a 16-colour background, and the longest a bank packing may be given.
constexpr int32_t MAX_PACKED_BANKS = 16;
// In seconds, so one hour.
constexpr double MAX_PACK_TIME = 3600.0;
// Seven digits long, as is the quantizing limit below. The apply functions refuse longer texts
// before they convert them, so a higher limit with more digits needs that length check raised too.
constexpr uint32_t MAX_PACK_EFFORT = 1'000'000;
constexpr uint32_t MAX_QUANTIZE_EFFORT = 1'000'000;
// A terabyte: more than any machine this runs on lends one picture.
constexpr uint32_t MAX_MEMORY_MB = 1u << 20;

// -f compares the first three characters of its value; "obj" was never produced.
constexpr std::string_view SYNTAX_WORDS[] = {"raw", "src", "asm", "arm"};
// Runs parallel to SYNTAX_WORDS: the index word_of finds there picks the entry here, so a word
// added or moved in one list must be added or moved in the other.
constexpr Syntax SYNTAXES[] = {Syntax::RAW, Syntax::C, Syntax::GAS, Syntax::ARMASM};
// -c compares as many characters as a word has, in this order.
constexpr std::string_view COLOR_WORDS[] = {"16", "256", "32k"};
// Parallel to COLOR_WORDS in the same way: "32k" is word 2 and gives TRUE_COLOR.
constexpr ColorMode COLOR_MODES[] = {ColorMode::COLORS_16, ColorMode::COLORS_256, ColorMode::TRUE_COLOR};
// Kept as text because a value must equal one of these words exactly; "08" is refused although it
// is the number 8.
constexpr std::string_view TILE_SIZES[] = {"1", "8", "16", "32", "64"};
// --bpp: the bits a pixel takes, in the order of the colour modes they give.
constexpr std::string_view PIXEL_BITS[] = {"1", "2", "4", "8", "16"};
// Parallel to PIXEL_BITS: "4" stands at index 2 and gives COLORS_16, the mode of four bits a
// pixel.
constexpr ColorMode PIXEL_BITS_MODES[] = {ColorMode::COLORS_2, ColorMode::COLORS_4, ColorMode::COLORS_16,
                                          ColorMode::COLORS_256, ColorMode::TRUE_COLOR};
// Sprite frames: the console's sprite shapes run from 8 to 64 pixels a side.
constexpr uint32_t FRAME_STEP = 8;
// Inclusive, like the step as lower bound: the sides that pass are 8, 16, 24 and so on up to 64.
constexpr uint32_t MAX_FRAME_SIDE = 64;
// This limit and the two after it are counts and sizes, not highest indices, so the number itself
// is allowed and 0 is refused by the options that use them.
constexpr uint32_t MAX_PALETTE_COUNT = 256;
constexpr uint32_t MAX_TILE_COUNT = 65536;
constexpr uint32_t MAX_MAP_SIDE = 1024;
// The widest picture --unpack makes, in tiles of one pixel.
constexpr uint32_t MAX_UNPACK_WIDTH = 16384;
// Takes the first half of each CODEC_NAMES pair at compile time. The choices and the help text of
// --codec come from this list, and its apply function compares with the same pairs, so a codec
// added to CODEC_NAMES turns up in all three places.
constexpr auto CODEC_WORDS = [] {
    std::array<std::string_view, std::size(CODEC_NAMES)> words{};
    for (size_t i = 0; i < words.size(); ++i) words[i] = CODEC_NAMES[i].first;
    return words;
}();

// The same for the dither modes, from the pairs that the apply function of --dither searches.
constexpr auto DITHER_WORDS = [] {
    std::array<std::string_view, std::size(DITHER_NAMES)> words{};
    for (size_t i = 0; i < words.size(); ++i) words[i] = DITHER_NAMES[i].first;
    return words;
}();
// --palette-format: the editors' formats.
constexpr PaletteFileFormat EDITOR_PALETTE_FORMATS[] = {PaletteFileFormat::JASC, PaletteFileFormat::GPL,
                                                        PaletteFileFormat::ACT};
// The words come from palette_format_name, which the apply function of --palette-format also
// compares with, so the offered words and the accepted ones cannot drift apart.
constexpr auto EDITOR_PALETTE_WORDS = [] {
    std::array<std::string_view, std::size(EDITOR_PALETTE_FORMATS)> words{};
    for (size_t i = 0; i < words.size(); ++i) words[i] = palette_format_name(EDITOR_PALETTE_FORMATS[i]);
    return words;
}();
// --tiles-from=FILE,append
constexpr std::string_view TILES_FROM_APPEND = ",append";

// The index of the word the value starts with, or -1.
int word_of(std::string_view value, std::span<const std::string_view> words) {
    // The words are tried in their order and the first that begins the value wins; what follows it
    // is ignored. Among COLOR_WORDS, "256colors" gives 1, while "32" gives -1 because it lacks the
    // "k". A word that begins another one would have to stand after it in the list.
    for (size_t i = 0; i < words.size(); ++i)
        if (value.starts_with(words[i])) return static_cast<int>(i);
    return -1;
}

std::optional<uint32_t> tile_size(Value value) {
    // The whole value must equal a listed size. A missing value is compared as empty text, which
    // is not in the list, so the dereference below is reached with a value present.
    if (std::find(std::begin(TILE_SIZES), std::end(TILE_SIZES), value.value_or("")) == std::end(TILE_SIZES))
        return std::nullopt;
    return static_cast<uint32_t>(std::atoi(std::string(*value).c_str()));
}

// A decimal number of at most seven digits, nothing else.
std::optional<uint32_t> plain_number(std::string_view text) {
    // Seven digits reach 9999999 at most, which fits in uint32_t, so stoul can neither overflow
    // nor meet a text without digits. Signs, blanks and fractions fail all_digits; leading zeros
    // pass, so "007" is 7.
    if (!all_digits(text) || text.size() > 7) return std::nullopt;
    return static_cast<uint32_t>(std::stoul(std::string(text)));
}

// "WxH": two plain numbers.
std::optional<std::pair<uint32_t, uint32_t>> size_value(Value value) {
    const std::string_view text = value.value_or("");
    // The text is split at its first x of either case. A second one ends up in the height, which
    // then isn't a plain number: "8x8x8" leaves "8x8" and is refused, as are "x8" and "8x" for
    // their empty side.
    const size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return std::nullopt;
    const std::optional<uint32_t> width = plain_number(text.substr(0, x));
    const std::optional<uint32_t> height = plain_number(text.substr(x + 1));
    if (!width || !height) return std::nullopt;
    // "16x32" gives {16, 32}. Ranges are not looked at here, so a side may be 0; the options check
    // them.
    return std::pair{*width, *height};
}

// Plain numbers between commas.
std::vector<uint32_t> number_list(Value value) {
    std::vector<uint32_t> numbers;
    std::string_view text = value.value_or("");
    // One round per number: it reads up to the next comma, or to the end of the text when there is
    // none left, since substr(0, npos) takes the rest. "0,0,64,32" takes four rounds.
    for (;;) {
        const size_t comma = text.find(',');
        const std::optional<uint32_t> number = plain_number(text.substr(0, comma));
        // One bad part discards the numbers read so far, so an empty result means invalid input. A
        // missing value, "1,,2" and "1,2," all end here, because an empty part is no plain number.
        if (!number) return {};
        numbers.push_back(*number);
        if (comma == std::string_view::npos) return numbers;
        // Drops the number and its comma. After a trailing comma the text is now empty, and the
        // next round refuses it.
        text.remove_prefix(comma + 1);
    }
}

// The colour mode of -c or --bpp; true colour has no palette to go by.
void set_color_mode(Settings& s, ColorMode mode, const MessageSink& messages) {
    // -c and --bpp both write this one field, so the option applied last decides the mode.
    s.color_mode = mode;
    if (s.color_mode == ColorMode::TRUE_COLOR)
        messages({MessageKind::TRUE_COLOR_ACTIVATED});
}

// The field and its new value are template arguments, so an instance is a plain function that a
// row can name as its apply, without a lambda of its own. Switches that turn something off pass
// false, as --no-palette does with save_palette. The option's value is ignored.
template <bool Settings::*FIELD, bool VALUE>
Applied set_switch(Settings& s, Value, const MessageSink&) {
    s.*FIELD = VALUE;
    return Applied::DONE;
}

// The value is dereferenced unchecked, so a row that uses this must be of a kind that requires a
// value: the rows that do are TEXT or FILE_NAME without value_optional. The text is stored as
// given, with no test of its content.
template <std::string Settings::*FIELD>
Applied set_text(Settings& s, Value v, const MessageSink&) {
    s.*FIELD = *v;
    return Applied::DONE;
}

// -m, -M, -mm and -MM: map mode, with 8-pixel tiles unless a tile size was given before.
void map_mode(Settings& s, bool optimize, bool metatiled) {
    // Switched on here and left alone otherwise: -m after -mm keeps the metatile map.
    if (metatiled) s.metatile_map = true;
    // A tile size of 0 stands for "not given". With "-t 16 -m" the 16 stays; with "-m -t 16" the 8
    // is put in first and then overwritten, so both orders end at 16.
    if (s.tile_size == 0) s.tile_size = 8;
    s.make_map = true;
    // Unlike metatile_map this is written in both directions, so of -m and -M the one applied last
    // decides.
    s.optimize_map = optimize;
}

// Builds the rows in the order in which lookups walk them. Members a row leaves out keep their
// defaults in OptionSpec, so a switch names no kind or placeholder. The fills list is data of its
// own that nothing compares with what apply writes: reported_settings is collected from it, so a
// row whose apply starts to write another setting needs its fills extended too.
std::vector<OptionSpec> make_table() {
    using enum ValueKind;
    using S = Setting;
    // Worked out once, since -T and -t accept the same sizes.
    const std::string tile_sizes = list_of(TILE_SIZES);
    std::vector<OptionSpec> table = {
        // Short options: the usage text's left column, then its right column.
        {.name = "palette-name",
         .spellings = {"-p", "--palette-name"},
         .kind = TEXT,
         .placeholder = "NAME",
         .accepts = "a file name",
         .default_value = "master.pal",
         .fills = {S::PALETTE_NAME},
         .help = "file name of the master palette",
         .apply = set_text<&Settings::palette_name>,
         .scope = OptionScope::GROUP},
        {.name = "output-dir",
         .spellings = {"-o", "-O", "--output-dir"},
         .kind = TEXT,
         .placeholder = "DIR",
         .accepts = "a folder",
         .fills = {S::OUTPUT_DIR},
         .help = "output folder",
         .apply =
             [](Settings& s, Value v, const MessageSink&) {
                 s.output_dir = *v;
                 // output_path puts the file name directly behind the folder, so the separator has
                 // to be there: "gfx" becomes "gfx/", while "gfx/" stays. An empty folder stays
                 // empty, because a lone "/" would turn relative output into files at the root.
                 if (!s.output_dir.empty() && s.output_dir.back() != '/') s.output_dir += '/';
                 return Applied::DONE;
             }},
        {.name = "format",
         .spellings = {"-f", "--format"},
         .kind = WORD,
         .placeholder = "SYNTAX",
         .choices = {std::begin(SYNTAX_WORDS), std::end(SYNTAX_WORDS)},
         .accepts = list_of(SYNTAX_WORDS),
         .default_value = "raw",
         .fills = {S::SYNTAX},
         .help = "output syntax",
         .apply =
             [](Settings& s, Value v, const MessageSink& messages) {
                 // Has to come before the word search: "obj" is not among SYNTAX_WORDS, so word_of
                 // would return -1 and the option would be refused instead of falling back with a
                 // message.
                 if (v->starts_with("obj")) {
                     // Object files were never produced: raw data takes their place.
                     messages({MessageKind::OBJ_NOT_SUPPORTED});
                     s.syntax = Syntax::RAW;
                     return Applied::DONE;
                 }
                 // Matches by prefix, so "asm" and a longer value that begins with it both give
                 // index 2, Syntax::GAS. The -1 for no match must be caught before it is used as
                 // an index.
                 const int word = word_of(*v, SYNTAX_WORDS);
                 if (word < 0) return Applied::INVALID;
                 s.syntax = SYNTAXES[word];
                 return Applied::DONE;
             }},
        {.name = "section",
         .spellings = {"-s", "--section"},
         .kind = TEXT,
         .placeholder = "NAME",
         .accepts = "a section name of letters, digits, _, . and $",
         .default_value = ".rodata",
         .fills = {S::SECTION_NAME},
         .help = "section of assembler output, of A-Z a-z 0-9 _ . $",
         .apply =
             [](Settings& s, Value v, const MessageSink&) {
                 // It goes into assembler output as it is.
                 if (!is_section_name(*v)) return Applied::INVALID;
                 s.section_name = *v;
                 return Applied::DONE;
             }},
        {.name = "palette-suffix",
         .spellings = {"-Sp", "--palette-suffix"},
         .kind = TEXT,
         .placeholder = "SUFFIX",
         .accepts = "a suffix",
         .default_value = ".pal",
         .fills = {S::PALETTE_SUFFIX},
         .help = "suffix of palette files",
         .apply = set_text<&Settings::palette_suffix>},
        {.name = "map-suffix",
         .spellings = {"-Sm", "--map-suffix"},
         .kind = TEXT,
         .placeholder = "SUFFIX",
         .accepts = "a suffix",
         .default_value = ".map",
         .fills = {S::MAP_SUFFIX},
         .help = "suffix of map files",
         .apply = set_text<&Settings::map_suffix>},
        {.name = "tile-suffix",
         .spellings = {"-St", "--tile-suffix"},
         .kind = TEXT,
         .placeholder = "SUFFIX",
         .accepts = "a suffix",
         .default_value = ".raw",
         .fills = {S::TILE_SUFFIX},
         .help = "suffix of tile and bitmap files",
         .apply = set_text<&Settings::tile_suffix>},
        {.name = "metatile-size",
         .spellings = {"-T", "--metatile-size"},
         .kind = CHOICE,
         .placeholder = "N",
         .choices = {std::begin(TILE_SIZES), std::end(TILE_SIZES)},
         .accepts = tile_sizes,
         .fills = {S::METATILE_SIZE},
         .help = "metatile size",
         .apply =
             [](Settings& s, Value v, const MessageSink&) {
                 // The value is checked in a local first, so a refused one leaves the setting as
                 // it was.
                 const std::optional<uint32_t> size = tile_size(v);
                 if (!size) return Applied::INVALID;
                 s.metatile_size = *size;
                 return Applied::DONE;
             }},
        {.name = "tile-size",
         .spellings = {"-t", "--tile-size"},
         .kind = CHOICE,
         .placeholder = "N",
         .choices = {std::begin(TILE_SIZES), std::end(TILE_SIZES)},
         .accepts = tile_sizes,
         .fills = {S::TILE_SIZE},
         .help = "tile size",
         .apply =
             [](Settings& s, Value v, const MessageSink&) {
                 const std::optional<uint32_t> size = tile_size(v);
                 if (!size) return Applied::INVALID;
                 // Overwrites without looking at the old value, so a size given after -m or
                 // --frame replaces the 8 which those put in.
                 s.tile_size = *size;
                 return Applied::DONE;
             }},
        {.name = "tile-columns",
         .spellings = {"-tc", "--tile-columns"},
         .fills = {S::TILES_AS_COLUMNS},
         .help = "save tiles as columns",
         .apply = set_switch<&Settings::tiles_as_columns, true>},
        {.name = "colors",
         .spellings = {"-c", "--colors"},
         .kind = WORD,
         .placeholder = "N",
         .choices = {std::begin(COLOR_WORDS), std::end(COLOR_WORDS)},
         .accepts = list_of(COLOR_WORDS),
         .default_value = "256",
         .fills = {S::COLORS},
         .help = "color depth",
         .apply =
             [](Settings& s, Value v, const MessageSink& messages) {
                 // Word 0 is "16", so "16" and anything that begins with it select COLORS_16. "8"
                 // matches no word and is refused; eight bits a pixel are asked for with "256"
                 // here or with --bpp=8.
                 const int word = word_of(*v, COLOR_WORDS);
                 if (word < 0) return Applied::INVALID;
                 set_color_mode(s, COLOR_MODES[word], messages);
                 return Applied::DONE;
             },
         .scope = OptionScope::GROUP},
        {.name = "color-offset",
         .spellings = {"-C", "--color-offset"},
         .kind = NUMBER,
         .placeholder = "N",
         .accepts = format_text("a number 0-%u", MAX_COLOR_INDEX),
         .default_value = "0",
         .fills = {S::COLOR_OFFSET},
         .help = "color offset 0-255",
         .apply =
             [](Settings& s, Value v, const MessageSink& messages) {
                 // An offset out of range is not INVALID: scan_limited sends the warning and sets
                 // 0, and the option still counts as applied. "300" therefore ends as 0, and so
                 // does "-1".
                 scan_limited(v, s.color_offset, MAX_COLOR_INDEX, "color offset", messages);
                 return Applied::DONE;
             },
         .scope = OptionScope::GROUP},
        {.name = "force-offset",
         .spellings = {"-A", "--force-offset"},
         .fills = {S::FORCE_OFFSET_ADD},
         .help = "force color offset add",
         .apply = set_switch<&Settings::force_offset_add, true>,
         .scope = OptionScope::GROUP},
        {.name = "transparent-index",
         .spellings = {"-a", "--transparent-index"},
         .kind = NUMBER,
         .placeholder = "N",
         .accepts = format_text("a palette index 0-%u", MAX_COLOR_INDEX),
         .default_value = "0",
         .fills = {S::TRANSPARENT_COLOR},
         .help = "palette index 0-255 swapped with index 0 (transparent)",
         .apply =
             [](Settings& s, Value v, const MessageSink& messages) {
                 // Handled like the colour offset: a number above 255 gives the warning and index
                 // 0.
                 scan_limited(v, s.transparent_color, MAX_COLOR_INDEX, "color", messages);
                 return Applied::DONE;
             },
         .scope = OptionScope::GROUP},
        {.name = "vram-offset",
         .spellings = {"-v", "-V", "--vram-offset"},
         .kind = NUMBER,
         .placeholder = "N",
         .accepts = "a number",
         .default_value = "0",
         .fills = {S::VRAM_OFFSET},
         .help = "number added to every map entry (VRAM offset)",
         .apply =
             [](Settings& s, Value v, const MessageSink&) {
                 // Any int32_t is taken, negative ones included, as there is no range to check.
                 // The result of the scan is ignored on purpose of the same rule as above: a text
                 // without a number keeps the offset that was set before.
                 scan_decimal(std::string(*v), s.vram_offset);
                 return Applied::DONE;
             }},
        {.name = "no-merge",
         .spellings = {"-x", "--no-merge"},
         .fills = {S::NO_MERGE},
         .help = "don't merge palettes",
         .apply = set_switch<&Settings::no_merge, true>,
         .scope = OptionScope::GROUP},
        {.name = "quiet",
         .spellings = {"-q", "-Q", "--quiet"},
         .fills = {S::QUIET},
         .help = "quiet mode",
         .apply = set_switch<&Settings::quiet, true>,
         .scope = OptionScope::COMMAND},
        {.name = "blank-tiles-only",
         .spellings = {"-B", "--blank-tiles-only"},
         .fills = {S::BLANK_TILES_ONLY},
         .help = "only optimize blank tiles",
         .apply = set_switch<&Settings::blank_tiles_only, true>},
        {.name = "usage",
         .spellings = {"-h", "-H", "-?"},
         .help = "show this text",
         .apply = [](Settings&, Value, const MessageSink&) { return Applied::STOP; },
         .scope = OptionScope::COMMAND},
        {.name = "make-map",
         .spellings = {"-m", "--make-map"},
         .fills = {S::TILE_SIZE, S::OPTIMIZE_MAP, S::MAKE_MAP},
         .help = "generate map (optimized)",
         .apply =
             [](Settings& s, Value, const MessageSink&) {
                 // The two flags are optimize and metatiled, in that order. The four map options
                 // differ in nothing else, and the tile size rule is shared through map_mode.
                 map_mode(s, true, false);
                 return Applied::DONE;
             }},
        {.name = "unoptimized-map",
         .spellings = {"-M", "--unoptimized-map"},
         .fills = {S::TILE_SIZE, S::OPTIMIZE_MAP, S::MAKE_MAP},
         .help = "generate map (not optimized)",
         .apply =
             [](Settings& s, Value, const MessageSink&) {
                 map_mode(s, false, false);
                 return Applied::DONE;
             }},
        {.name = "metatile-map",
         .spellings = {"-mm", "--metatile-map"},
         .fills = {S::TILE_SIZE, S::OPTIMIZE_MAP, S::MAKE_MAP, S::METATILE_MAP},
         .help = "generate metatiled map (optimized)",
         .apply =
             [](Settings& s, Value, const MessageSink&) {
                 map_mode(s, true, true);
                 return Applied::DONE;
             }},
        {.name = "unoptimized-metatile-map",
         .spellings = {"-MM", "--unoptimized-metatile-map"},
         .fills = {S::TILE_SIZE, S::OPTIMIZE_MAP, S::MAKE_MAP, S::METATILE_MAP},
         .help = "generate metatiled map (not optimized)",
         .apply =
             [](Settings& s, Value, const MessageSink&) {
                 // Metatiled but not optimized; metatile_map is the extra setting that this row
                 // and -mm list in their fills.
                 map_mode(s, false, true);
                 return Applied::DONE;
             }},
        {.name = "bank",
         .spellings = {"-b", "--bank"},
         .kind = NUMBER,
         .placeholder = "N",
         .accepts = format_text("a number 0-%u", MAX_MAP_BANK),
         .default_value = "0",
         .fills = {S::MAP_BANK},
         .help = "palette bank of the map 0-15",
         .apply =
             [](Settings& s, Value v, const MessageSink& messages) {
                 // Banks run from 0 to 15, so "16" already gives the warning and bank 0.
                 scan_limited(v, s.map_bank, MAX_MAP_BANK, "color bank", messages);
                 return Applied::DONE;
             }},
        {.name = "map-columns",
         .spellings = {"-mc", "--map-columns"},
         .fills = {S::MAP_COLUMN_ORDER},
         .help = "save map in column order",
         .apply = set_switch<&Settings::map_column_order, true>},
        {.name = "no-flip-check",
         .spellings = {"-F", "--no-flip-check"},
         .fills = {S::FLIP_CHECK},
         .help = "turn off check for flipped tiles",
         .apply = set_switch<&Settings::flip_check, false>},
        {.name = "rotscale",
         .spellings = {"-rs", "-Rs", "--rotscale"},
         .fills = {S::ROTSCALE_MAP},
         .help = "output a rotate/scale BG screen map",
         .apply = set_switch<&Settings::rotscale_map, true>},
        {.name = "no-palette",
         .spellings = {"-P", "--no-palette"},
         .fills = {S::SAVE_PALETTE},
         .help = "don't save palette data",
         .apply = set_switch<&Settings::save_palette, false>},
        {.name = "no-tiles",
         .spellings = {"-G", "--no-tiles"},
         .fills = {S::SAVE_TILES},
         .help = "don't save tile/image data",
         .apply = set_switch<&Settings::save_tiles, false>},
        {.name = "no-map",
         .spellings = {"-D", "--no-map"},
         .fills = {S::SAVE_MAP},
         .help = "don't save map data",
         .apply = set_switch<&Settings::save_map, false>},
        {.name = "no-output",
         .spellings = {"-X", "--no-output"},
         .fills = {S::SAVE_PALETTE, S::SAVE_TILES, S::SAVE_MAP},
         .help = "don't save anything",
         .apply =
             [](Settings& s, Value, const MessageSink&) {
                 // No row in the table sets these three back to true, so once switched off they
                 // stay off whatever options follow.
                 s.save_palette = s.save_tiles = s.save_map = false;
                 return Applied::DONE;
             }},
        {.name = "compress",
         .spellings = {"-Z", "--compress"},
         .fills = {S::COMPRESS_MAP, S::COMPRESS_PALETTE, S::COMPRESS_TILES},
         .help = "compress everything",
         .apply =
             [](Settings& s, Value, const MessageSink&) {
                 // The same as giving -zt, -zp and -zm together. As no row clears these flags, one
                 // part cannot be taken out again by a later option.
                 s.compress_map = s.compress_palette = s.compress_tiles = true;
                 return Applied::DONE;
             }},
        {.name = "compress-tiles",
         .spellings = {"-zt", "--compress-tiles"},
         .fills = {S::COMPRESS_TILES},
         .help = "compress tile/bitmap data",
         .apply = set_switch<&Settings::compress_tiles, true>},
        {.name = "compress-palette",
         .spellings = {"-zp", "--compress-palette"},
         .fills = {S::COMPRESS_PALETTE},
         .help = "compress palette data",
         .apply = set_switch<&Settings::compress_palette, true>},
        {.name = "compress-map",
         .spellings = {"-zm", "--compress-map"},
         .fills = {S::COMPRESS_MAP},
         .help = "compress map data",
         .apply = set_switch<&Settings::compress_map, true>},
        {.name = "aplib",
         .spellings = {"-ap", "--aplib"},
         .fills = {S::COMPRESSOR},
         .help = "use aPLib as compressor",
         .apply =
             [](Settings& s, Value, const MessageSink&) {
                 // Stored in s.compressor, while --codec writes s.codec. The separate fields keep
                 // both choices, so the order of the options need not decide between them; of -ap
                 // and -aps, the later one overwrites the earlier.
                 s.compressor = Compressor::APLIB;
                 return Applied::DONE;
             }},
        {.name = "aplib-safe",
         .spellings = {"-aps", "--aplib-safe"},
         .fills = {S::COMPRESSOR},
         .help = "use aPLib (safe) as compressor",
         .apply =
             [](Settings& s, Value, const MessageSink&) {
                 s.compressor = Compressor::APLIB_SAFE;
                 return Applied::DONE;
             }},
        {.name = "align",
         .spellings = {"-align", "--align"},
         .fills = {S::ALIGN_ARRAYS},
         .help = "add alignment info for GCC",
         .apply = set_switch<&Settings::align_arrays, true>},

        // Long options: new features are reached this way only, so every short option keeps
        // its meaning.
        {.name = "header",
         .spellings = {"--header"},
         .fills = {S::HEADER},
         .help = "also write a C header per image and for the master palette",
         .apply = set_switch<&Settings::write_header, true>},
        {.name = "depfile",
         .spellings = {"--depfile"},
         .kind = FILE_NAME,
         .placeholder = "FILE",
         .accepts = "a file name",
         .fills = {S::DEPFILE},
         .help = "write a Make rule: files written, then images read",
         .apply = set_text<&Settings::depfile>,
         .scope = OptionScope::COMMAND},
        {.name = "preview",
         .spellings = {"--preview"},
         .fills = {S::PREVIEW},
         .help = "also write PNG pictures of what the console shows",
         .apply = set_switch<&Settings::preview, true>},
        {.name = "single-file",
         .spellings = {"--single-file"},
         .fills = {S::SINGLE_FILE},
         .help = "one source file per image for all its arrays (-f src, asm, arm)",
         .apply = set_switch<&Settings::single_file, true>},
        {.name = "report",
         .spellings = {"--report"},
         .kind = FILE_NAME,
         .placeholder = "FILE.json",
         .accepts = "a file name",
         .fills = {S::REPORT_PATH},
         .help = "write a JSON report of the run",
         .apply = set_text<&Settings::report_path>,
         .scope = OptionScope::COMMAND},
        {.name = "list-outputs",
         .spellings = {"--list-outputs"},
         .fills = {S::LIST_OUTPUTS},
         .help = "print the files a run would write, convert nothing",
         .apply = set_switch<&Settings::list_outputs, true>,
         .scope = OptionScope::COMMAND},
        {.name = "list-inputs",
         .spellings = {"--list-inputs"},
         .fills = {S::LIST_INPUTS},
         .help = "print the files a run would read (with a manifest, also it and the folders its patterns "
                 "search), convert nothing",
         .apply = set_switch<&Settings::list_inputs, true>,
         .scope = OptionScope::COMMAND},
        {.name = "codec",
         .spellings = {"--codec"},
         .kind = CHOICE,
         .placeholder = "NAME",
         .choices = {CODEC_WORDS.begin(), CODEC_WORDS.end()},
         .accepts = "the codecs are " + list_of(CODEC_WORDS, ", "),
         .default_value = std::string(codec_name(Compressor::LZ77)),
         .fills = {S::COMPRESSOR},
         .help = "packer of compressed blocks, wins over -ap and -aps",
         .apply =
             [](Settings& s, Value v, const MessageSink&) {
                 // The name must match in full and in case. A missing value equals none of the
                 // names and falls through to INVALID.
                 for (const auto& [name, codec] : CODEC_NAMES) {
                     if (v == name) {
                         s.codec = codec;
                         return Applied::DONE;
                     }
                 }
                 return Applied::INVALID;
             }},
        {.name = "jobs",
         .spellings = {"--jobs"},
         .kind = NUMBER,
         .placeholder = "N",
         .accepts = "expected a number of threads, 1 or more",
         .default_value = "one per core",
         .fills = {S::JOBS},
         .help = "threads that make the images' data, 1 or more",
         .apply =
             [](Settings& s, Value v, const MessageSink&) {
                 const std::string text(v.value_or(""));
                 // Four digits at most, so stoi cannot overflow and 9999 is the highest number of
                 // threads. Bad text is turned into 0, which the next line refuses together with a
                 // real "0"; "-2" gets there too, because its sign is no digit.
                 const int jobs = text.size() <= 4 && all_digits(text) ? std::stoi(text) : 0;
                 if (jobs < 1) return Applied::INVALID;
                 s.jobs = static_cast<unsigned>(jobs);
                 return Applied::DONE;
             },
         .scope = OptionScope::COMMAND},
        {.name = "transparent",
         .spellings = {"--transparent"},
         .kind = COLOR,
         .placeholder = "RRGGBB",
         .accepts = "expected six hexadecimal digits RRGGBB, as in --transparent=FF00FF",
         .fills = {S::TRANSPARENT_RGB},
         .help = "the color that takes index 0 of true-color pictures",
         .apply =
             [](Settings& s, Value v, const MessageSink&) {
                 // Six hexadecimal digits, as artists' tools show colours.
                 const std::string_view text = v.value_or("");
                 // The check comes before the conversion because stoul is more lenient: it would
                 // skip blanks and take a sign or a "0x" prefix. With exactly six hexadecimal
                 // digits it can neither throw nor overflow.
                 const bool hex = text.size() == 6 && std::all_of(text.begin(), text.end(), [](char c) {
                                      return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                                  });
                 if (!hex) return Applied::INVALID;
                 // The first pair of digits lands in the highest of the three bytes: "FF8000"
                 // becomes 0xFF8000, with FF in bits 16 to 23, 80 in bits 8 to 15 and 00 in the
                 // lowest eight.
                 s.transparent_rgb = static_cast<uint32_t>(std::stoul(std::string(text), nullptr, 16));
                 return Applied::DONE;
             },
         .scope = OptionScope::GROUP},
        {.name = "tile-banks",
         .spellings = {"--tile-banks"},
         .fills = {S::TILE_BANKS},
         .help = "16-color maps: each tile's palette bank from its pixels' indices",
         .apply = set_switch<&Settings::tile_banks, true>,
         .scope = OptionScope::GROUP},
        {.name = "pack-banks",
         .spellings = {"--pack-banks"},
         .kind = NUMBER,
         .value_optional = true,
         .placeholder = "N",
         .accepts = format_text("the most banks to use is 1 to %d", MAX_PACKED_BANKS),
         .default_value = format_text("%d", MAX_PACKED_BANKS),
         .fills = {S::PACK_BANKS},
         .help = format_text("16-color maps: the colors in at most N banks, 1 to %d", MAX_PACKED_BANKS),
         .apply =
             [](Settings& s, Value v, const MessageSink&) {
                 // Starts at the maximum, which is what the option means when it is given without
                 // a number.
                 int32_t banks = MAX_PACKED_BANKS;
                 const std::string text(v.value_or(""));
                 // The tests apply to a value that is present; one that is present but empty fails
                 // all_digits. No length check is needed, because scan_decimal clamps:
                 // "99999999999" comes back as 2147483647 and fails the upper limit. Since
                 // scan_decimal alone would accept "8x" as 8, all_digits has to go first.
                 if (v && (!all_digits(text) || !scan_decimal(text, banks) || banks < 1 || banks > MAX_PACKED_BANKS))
                     return Applied::INVALID;
                 s.pack_banks = banks;
                 return Applied::DONE;
             },
         .scope = OptionScope::GROUP},
        {.name = "pack-effort",
         .spellings = {"--pack-effort"},
         .kind = NUMBER,
         .placeholder = "N",
         .accepts = format_text("expected a number from 0 to %u (default %u)", MAX_PACK_EFFORT, DEFAULT_PACK_EFFORT),
         .default_value = format_text("%u", DEFAULT_PACK_EFFORT),
         .fills = {S::PACK_EFFORT},
         .help = "search work of --pack-banks, in millions of steps",
         .apply =
             [](Settings& s, Value v, const MessageSink&) {
                 const std::string text(v.value_or(""));
                 // The order of the tests matters: stoul is reached with one to seven digits, so
                 // it cannot throw. "1000001" has seven digits and is refused by the last test;
                 // "0" is allowed.
                 if (!all_digits(text) || text.size() > 7 || std::stoul(text) > MAX_PACK_EFFORT)
                     return Applied::INVALID;
                 s.pack_effort = static_cast<uint32_t>(std::stoul(text));
                 return Applied::DONE;
             },
         .scope = OptionScope::GROUP},
        {.name = "pack-time",
         .spellings = {"--pack-time"},
         .kind = NUMBER,
         .placeholder = "SECONDS",
         .accepts = format_text("expected seconds from 0 to %g", MAX_PACK_TIME),
         .default_value = format_text("%g", DEFAULT_PACK_TIME_LIMIT),
         .fills = {S::PACK_TIME},
         .help = format_text("safety time limit of that search, 0 to %g", MAX_PACK_TIME),
         .apply =
             [](Settings& s, Value v, const MessageSink&) {
                 const std::string text(v.value_or(""));
                 char* end = nullptr;
                 // Empty text skips strtod, so end stays null, which marks the value as invalid
                 // for the test below. Otherwise end points into text, at the first character that
                 // is not part of the number.
                 const double seconds = text.empty() ? -1.0 : std::strtod(text.c_str(), &end);
                 // The null test must come before *end is read. A rest after the number is
                 // refused, so "5s" fails while "1.5" passes. The range is written as a negated
                 // "inside" test because strtod also reads "nan", for which every comparison is
                 // false: "seconds < 0.0 || seconds > MAX_PACK_TIME" would let it through.
                 if (end == nullptr || *end != '\0' || !(seconds >= 0.0 && seconds <= MAX_PACK_TIME))
                     return Applied::INVALID;
                 s.pack_time = seconds;
                 return Applied::DONE;
             },
         .scope = OptionScope::GROUP},
        {.name = "quantize",
         .spellings = {"--quantize"},
         .kind = NUMBER,
         .value_optional = true,
         .placeholder = "BANKS",
         .accepts = format_text("the most banks to use is 1 to %d", MAX_PACKED_BANKS),
         .default_value = format_text("%d", MAX_PACKED_BANKS),
         .fills = {S::QUANTIZE},
         .help = format_text("colors reduced: to 255 with -c256; into at most BANKS banks, 1 to %d", MAX_PACKED_BANKS),
         .apply =
             [](Settings& s, Value v, const MessageSink&) {
                 int32_t banks = MAX_PACKED_BANKS;
                 const std::string text(v.value_or(""));
                 // The same rules as for --pack-banks: no value means 16 banks, a given one must
                 // be plain digits from 1 to 16.
                 if (v && (!all_digits(text) || !scan_decimal(text, banks) || banks < 1 || banks > MAX_PACKED_BANKS))
                     return Applied::INVALID;
                 s.quantize = banks;
                 // Keeps apart two cases that store the same number: --quantize and --quantize=16
                 // both give 16 banks, but only the second one named them. Written on each use, so
                 // a later --quantize without a number clears it again.
                 s.quantize_banks_given = v.has_value();
                 return Applied::DONE;
             },
         .scope = OptionScope::GROUP},
        {.name = "dither",
         .spellings = {"--dither"},
         .kind = CHOICE,
         .placeholder = "MODE",
         .choices = {DITHER_WORDS.begin(), DITHER_WORDS.end()},
         .accepts = list_of(DITHER_WORDS),
         .default_value = "none",
         .fills = {S::DITHER},
         .help = "dithering of --quantize",
         .apply =
             [](Settings& s, Value v, const MessageSink&) {
                 // An exact match like that of --codec, over the pairs from which DITHER_WORDS was
                 // made.
                 for (const auto& [name, mode] : DITHER_NAMES) {
                     if (v == name) {
                         s.dither = mode;
                         return Applied::DONE;
                     }
                 }
                 return Applied::INVALID;
             },
         .scope = OptionScope::GROUP},
        {.name = "quantize-effort",
         .spellings = {"--quantize-effort"},
         .kind = NUMBER,
         .placeholder = "N",
         .accepts =
             format_text("expected a number from 0 to %u (default %u)", MAX_QUANTIZE_EFFORT, DEFAULT_QUANTIZE_EFFORT),
         .default_value = format_text("%u", DEFAULT_QUANTIZE_EFFORT),
         .fills = {S::QUANTIZE_EFFORT},
         .help = "search work of --quantize, in millions of comparisons",
         .apply =
             [](Settings& s, Value v, const MessageSink&) {
                 const std::string text(v.value_or(""));
                 // The same order of tests as for --pack-effort: digits, then length, then the
                 // value, so that stoul gets a text it can convert.
                 if (!all_digits(text) || text.size() > 7 || std::stoul(text) > MAX_QUANTIZE_EFFORT)
                     return Applied::INVALID;
                 s.quantize_effort = static_cast<uint32_t>(std::stoul(text));
                 return Applied::DONE;
             },
         .scope = OptionScope::GROUP},
        {.name = "max-memory",
         .spellings = {"--max-memory"},
         .kind = NUMBER,
         .placeholder = "MB",
         .accepts = format_text("expected megabytes from 1 to %u", MAX_MEMORY_MB),
         .default_value = format_text("%u", DEFAULT_MAX_MEMORY_MB),
         .fills = {S::MAX_MEMORY},
         .help = "megabytes decoding one picture may take",
         .apply =
             [](Settings& s, Value v, const MessageSink&) {
                 const std::string text(v.value_or(""));
                 int32_t megabytes = 0;
                 // At most seven digits are scanned, so the clamping in scan_decimal does not come
                 // into play. The test for less than 1 stands before the cast to unsigned, which
                 // compares with the maximum. "0" is refused; "1048576", the terabyte, is the
                 // highest that passes.
                 if (!all_digits(text) || text.size() > 7 || !scan_decimal(text, megabytes) || megabytes < 1 ||
                     static_cast<uint32_t>(megabytes) > MAX_MEMORY_MB)
                     return Applied::INVALID;
                 s.max_memory_mb = static_cast<uint32_t>(megabytes);
                 return Applied::DONE;
             },
         .scope = OptionScope::GROUP},
        {.name = "bpp",
         .spellings = {"--bpp"},
         .kind = CHOICE,
         .placeholder = "BITS",
         .choices = {std::begin(PIXEL_BITS), std::end(PIXEL_BITS)},
         .accepts = "the bits per pixel are " + list_of(PIXEL_BITS),
         .default_value = "8",
         .fills = {S::COLORS},
         .help = "bits per pixel, 1 and 2 for SWI 0x10",
         .apply =
             [](Settings& s, Value v, const MessageSink& messages) {
                 // A whole-word search, unlike the prefix match of -c: "16" here means sixteen
                 // bits a pixel and not sixteen colours. A missing value is looked up as empty
                 // text and not found.
                 const auto* bits = std::find(std::begin(PIXEL_BITS), std::end(PIXEL_BITS), v.value_or(""));
                 if (bits == std::end(PIXEL_BITS)) return Applied::INVALID;
                 // The distance from the start of the list is the index into the parallel list of
                 // modes. "16" is at index 4 and gives TRUE_COLOR, for which set_color_mode also
                 // sends its message.
                 set_color_mode(s, PIXEL_BITS_MODES[bits - std::begin(PIXEL_BITS)], messages);
                 return Applied::DONE;
             },
         .scope = OptionScope::GROUP},
        {.name = "frame",
         .spellings = {"--frame"},
         .kind = SIZE,
         .placeholder = "WxH",
         .accepts = format_text("expected WxH in pixels, each side a multiple of %u from %u to %u, as in --frame=16x32",
                                FRAME_STEP, FRAME_STEP, MAX_FRAME_SIDE),
         .fills = {S::FRAME, S::TILE_SIZE},
         .help = "sprite frames of W x H pixels, their tiles in 1D mapping order",
         .apply =
             [](Settings& s, Value v, const MessageSink&) {
                 // Empty when the text is not of the form WxH, so it has to be tested before its
                 // sides are read.
                 const auto size = size_value(v);
                 auto side_fits = [](uint32_t side) {
                     // The lower bound is needed besides the remainder, since 0 is a multiple of 8
                     // too. A side of 24 passes, 12 fails the remainder and 72 the upper bound.
                     return side >= FRAME_STEP && side <= MAX_FRAME_SIDE && side % FRAME_STEP == 0;
                 };
                 if (!size || !side_fits(size->first) || !side_fits(size->second)) return Applied::INVALID;
                 // Both sides are stored after both have passed, so "16x12" changes neither of
                 // them.
                 s.frame_width = size->first;
                 s.frame_height = size->second;
                 // A sprite's tiles are 8 x 8 pixels, unless a tile size was given before.
                 if (s.tile_size == 0) s.tile_size = 8;
                 return Applied::DONE;
             },
         .scope = OptionScope::GROUP},
        {.name = "palette-count",
         .spellings = {"--palette-count"},
         .kind = NUMBER,
         .placeholder = "N",
         .accepts = format_text("expected a number of palette entries from 1 to %u", MAX_PALETTE_COUNT),
         .fills = {S::PALETTE_COUNT},
         .help = format_text("palette entries written, 1 to %u", MAX_PALETTE_COUNT),
         .apply =
             [](Settings& s, Value v, const MessageSink&) {
                 // A missing value is read as empty text, which plain_number refuses along with
                 // signs, blanks and more than seven digits.
                 const std::optional<uint32_t> count = plain_number(v.value_or(""));
                 // The tests run from left to right, so the count is read once it is known to
                 // exist. "0" and "257" are refused, "1" and "256" pass.
                 if (!count || *count < 1 || *count > MAX_PALETTE_COUNT) return Applied::INVALID;
                 s.palette_count = *count;
                 return Applied::DONE;
             },
         .scope = OptionScope::GROUP},
        {.name = "tile-count",
         .spellings = {"--tile-count"},
         .kind = NUMBER,
         .placeholder = "N",
         .accepts = format_text("expected a number of tiles from 1 to %u", MAX_TILE_COUNT),
         .fills = {S::TILE_COUNT},
         .help = "exactly N tiles: blank tiles added, or left out at the end",
         .apply =
             [](Settings& s, Value v, const MessageSink&) {
                 const std::optional<uint32_t> count = plain_number(v.value_or(""));
                 // The upper limit is included: "65536" passes, "65537" does not.
                 if (!count || *count < 1 || *count > MAX_TILE_COUNT) return Applied::INVALID;
                 s.tile_count = *count;
                 return Applied::DONE;
             },
         .scope = OptionScope::GROUP},
        {.name = "area",
         .spellings = {"--area"},
         .kind = NUMBERS,
         .placeholder = "X,Y,W,H",
         .accepts = "expected X,Y,W,H in pixels (the left and top edge, the width and height, 1 or more), as in "
                    "--area=0,0,64,32",
         .fills = {S::AREA},
         .help = "convert the part of each picture at X,Y of W x H pixels",
         .apply =
             [](Settings& s, Value v, const MessageSink&) {
                 // An empty list stands for a malformed value, so the length test below covers
                 // that case as well as too few or too many numbers.
                 const std::vector<uint32_t> numbers = number_list(v);
                 // The length has to be tested first, as the two index reads need four numbers.
                 // The left and top edge may be 0, the width and height may not. Whether the area
                 // lies inside a picture is not looked at here, where no picture is known.
                 if (numbers.size() != 4 || numbers[2] == 0 || numbers[3] == 0) return Applied::INVALID;
                 s.area = PixelArea{numbers[0], numbers[1], numbers[2], numbers[3]};
                 return Applied::DONE;
             },
         .scope = OptionScope::GROUP},
        {.name = "map-size",
         .spellings = {"--map-size"},
         .kind = SIZE,
         .placeholder = "WxH",
         .accepts = format_text("expected WxH in map entries, each from 1 to %u, as in --map-size=32x32", MAX_MAP_SIDE),
         .fills = {S::MAP_SIZE},
         .help = "pad each map with the blank tile to W x H entries",
         .apply =
             [](Settings& s, Value v, const MessageSink&) {
                 const auto size = size_value(v);
                 // Sides from 1 to 1024 in map entries, with no step between them as --frame has:
                 // "30x20" passes here.
                 auto side_fits = [](uint32_t side) { return side >= 1 && side <= MAX_MAP_SIDE; };
                 if (!size || !side_fits(size->first) || !side_fits(size->second)) return Applied::INVALID;
                 // Stored together after both sides have passed, so a refused size leaves the
                 // earlier one whole.
                 s.map_width = size->first;
                 s.map_height = size->second;
                 return Applied::DONE;
             },
         .scope = OptionScope::GROUP},
        {.name = "shared-tiles",
         .spellings = {"--shared-tiles"},
         .kind = FILE_NAME,
         .placeholder = "NAME",
         .accepts = "a file name",
         .fills = {S::SHARED_TILES},
         .help = "map mode: one tile file NAME for the maps of all pictures",
         .apply = set_text<&Settings::shared_tiles>,
         .scope = OptionScope::GROUP},
        {.name = "tiles-from",
         .spellings = {"--tiles-from"},
         .kind = FILE_NAME,
         .placeholder = "FILE[,append]",
         .accepts = "a file name",
         .fills = {S::TILES_FROM, S::TILES_FROM_APPEND},
         .help = "map mode: maps against a raw tile file; ,append adds tiles it lacks",
         .apply =
             [](Settings& s, Value v, const MessageSink&) {
                 std::string_view file = *v;
                 // The mark counts at the very end of the value: "font.raw,append" names font.raw
                 // and appends, while "a,append.raw" is a file name as a whole. A file whose own
                 // name ends in ",append" needs the mark a second time, as one of them is cut off.
                 const bool append = file.ends_with(TILES_FROM_APPEND);
                 if (append) file.remove_suffix(TILES_FROM_APPEND.size());
                 // Tested after the mark has been cut off, so that ",append" on its own is refused
                 // just like an empty value.
                 if (file.empty()) return Applied::INVALID;
                 s.tiles_from = file;
                 // Written in both cases, so a later --tiles-from without the mark also takes back
                 // the appending of an earlier one.
                 s.tiles_from_append = append;
                 return Applied::DONE;
             },
         .scope = OptionScope::GROUP},
        {.name = "palette-from",
         .spellings = {"--palette-from"},
         .kind = FILE_NAME,
         .placeholder = "FILE",
         .accepts = "a file name",
         .fills = {S::PALETTE_FROM},
         .help = "the master palette from a .pal, .gpl, .act or PNG file, in its order",
         .apply = set_text<&Settings::palette_from>,
         .scope = OptionScope::GROUP},
        {.name = "palette-format",
         .spellings = {"--palette-format"},
         .kind = CHOICE,
         .placeholder = "FORMAT",
         .choices = {std::begin(EDITOR_PALETTE_WORDS), std::end(EDITOR_PALETTE_WORDS)},
         .accepts = "expected " + list_of(EDITOR_PALETTE_WORDS),
         .fills = {S::PALETTE_FORMAT},
         .help = "also write each palette for an editor",
         .apply =
             [](Settings& s, Value v, const MessageSink&) {
                 for (const PaletteFileFormat format : EDITOR_PALETTE_FORMATS) {
                     // Equal to the whole name, in its case; a missing value matches no format.
                     if (v == palette_format_name(format)) {
                         s.palette_format = format;
                         return Applied::DONE;
                     }
                 }
                 return Applied::INVALID;
             },
         .scope = OptionScope::GROUP},
        {.name = "manifest",
         .spellings = {"--manifest"},
         .kind = FILE_NAME,
         .placeholder = "FILE",
         .accepts = "a file name",
         .fills = {S::MANIFEST},
         .help = "convert the groups of pictures a TOML file describes",
         .apply = set_text<&Settings::manifest>,
         .scope = OptionScope::COMMAND},
        {.name = "unpack",
         .spellings = {"--unpack"},
         .kind = FILE_NAME,
         .placeholder = "OUT.png",
         .accepts = "a file name",
         .fills = {S::UNPACK_PATH},
         .help = "no conversion: a PNG of what --tiles, --map and --palette show",
         .apply = set_text<&Settings::unpack_path>,
         .scope = OptionScope::COMMAND},
        {.name = "tiles",
         .spellings = {"--tiles"},
         .kind = FILE_NAME,
         .placeholder = "FILE",
         .accepts = "a file name",
         .fills = {S::UNPACK_TILES},
         .help = "--unpack: the tiles or bitmap, raw or as C or assembler arrays",
         .apply = set_text<&Settings::unpack_tiles>,
         .scope = OptionScope::COMMAND},
        {.name = "map",
         .spellings = {"--map"},
         .kind = FILE_NAME,
         .placeholder = "FILE",
         .accepts = "a file name",
         .fills = {S::UNPACK_MAP},
         .help = "--unpack: the map of those tiles",
         .apply = set_text<&Settings::unpack_map>,
         .scope = OptionScope::COMMAND},
        {.name = "palette",
         .spellings = {"--palette"},
         .kind = FILE_NAME,
         .placeholder = "FILE",
         .accepts = "a file name",
         .fills = {S::UNPACK_PALETTE},
         .help = "--unpack: the palette of 15-bit color words",
         .apply = set_text<&Settings::unpack_palette>,
         .scope = OptionScope::COMMAND},
        {.name = "width",
         .spellings = {"--width"},
         .kind = NUMBER,
         .placeholder = "TILES",
         .accepts = format_text("expected a width in tiles from 1 to %u", MAX_UNPACK_WIDTH),
         .fills = {S::UNPACK_WIDTH},
         .help = "--unpack: picture width in tiles (-t, else pixels) if no map says it",
         .apply =
             [](Settings& s, Value v, const MessageSink&) {
                 const std::string text(v.value_or(""));
                 // Five digits are enough for 16384 and keep stoul within its range; the digit
                 // test before it rules out a text on which it would throw. "0" and "16385" are
                 // refused.
                 if (!all_digits(text) || text.size() > 5 || std::stoul(text) < 1 ||
                     std::stoul(text) > MAX_UNPACK_WIDTH)
                     return Applied::INVALID;
                 s.unpack_width = static_cast<uint32_t>(std::stoul(text));
                 return Applied::DONE;
             },
         .scope = OptionScope::COMMAND},
        {.name = "help",
         .spellings = {"--help"},
         .fills = {S::SHOW_HELP},
         .help = "show this text on standard output",
         .apply =
             [](Settings& s, Value, const MessageSink&) {
                 // -h returns STOP as well but sets nothing, so this flag is what tells the two
                 // requests for the text apart.
                 s.show_help = true;
                 return Applied::STOP;
             },
         .scope = OptionScope::COMMAND},
        {.name = "version",
         .spellings = {"--version"},
         .fills = {S::SHOW_VERSION},
         .help = "show the name and version",
         .apply =
             [](Settings& s, Value, const MessageSink&) {
                 // STOP alone does not say why the run ends; this flag does.
                 s.show_version = true;
                 return Applied::STOP;
             },
         .scope = OptionScope::COMMAND},
        {.name = "end-of-options",
         .spellings = {"--"},
         .fills = {S::END_OF_OPTIONS},
         .help = "end of options: every later argument is a file",
         .apply = set_switch<&Settings::end_of_options, true>,
         .scope = OptionScope::COMMAND},
    };
    return table;
}

// Edits that turn one text into the other, a swap of neighbours counting as one.
size_t edit_distance(std::string_view a, std::string_view b) {
    // Entry d[i][j] is the distance between the first i characters of a and the first j of b. The
    // extra row and column stand for the empty beginnings, so empty texts need no case of their
    // own.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    // Turning i characters into nothing takes i removals; in the next line, making j characters
    // out of nothing takes j insertions. The main loop builds on these edges.
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            // The cheapest of three ways: drop a character of a, insert one of b, or replace one
            // by the other, which is free when they are equal.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // The last two characters of both beginnings are the same pair in reverse, so one swap
            // on top of d[i - 2][j - 2] will do. For "ab" and "ba" that is 0 + 1 = 1, where
            // replacing both letters would cost 2. The tests of i and j keep the indices from
            // going below the start.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

std::span<const OptionSpec> option_table() {
    // Built on the first call, and just once even if several threads make that call together, as
    // the language guarantees for local statics. It is const and lasts until the program ends, so
    // the spans and row pointers given out by the functions below stay valid.
    static const std::vector<OptionSpec> TABLE = make_table();
    return TABLE;
}

std::string_view setting_key(Setting setting) {
    // There is no default label, so a compiler that checks switches over enums can point out a new
    // Setting that has no case yet. The keys follow the settings and not the options:
    // --force-offset, for one, goes by "force_offset_add".
    switch (setting) {
        case Setting::PALETTE_NAME:
            return "palette_name";
        case Setting::OUTPUT_DIR:
            return "output_dir";
        case Setting::TILE_SUFFIX:
            return "tile_suffix";
        case Setting::PALETTE_SUFFIX:
            return "palette_suffix";
        case Setting::MAP_SUFFIX:
            return "map_suffix";
        case Setting::SECTION_NAME:
            return "section_name";
        case Setting::SYNTAX:
            return "syntax";
        // One key for the choice of packer, whether it came from -ap, -aps or --codec, as all
        // three rows list this setting.
        case Setting::COMPRESSOR:
            return "compressor";
        // Shared by --colors and --bpp, which are two ways to set the same mode.
        case Setting::COLORS:
            return "colors";
        // The palette index given with -a; the colour value of --transparent has its own key,
        // "transparent_rgb".
        case Setting::TRANSPARENT_COLOR:
            return "transparent_color";
        case Setting::VRAM_OFFSET:
            return "vram_offset";
        case Setting::TILE_SIZE:
            return "tile_size";
        case Setting::METATILE_SIZE:
            return "metatile_size";
        case Setting::MAP_BANK:
            return "map_bank";
        case Setting::COLOR_OFFSET:
            return "color_offset";
        case Setting::BLANK_TILES_ONLY:
            return "blank_tiles_only";
        case Setting::FORCE_OFFSET_ADD:
            return "force_offset_add";
        case Setting::ROTSCALE_MAP:
            return "rotscale_map";
        case Setting::OPTIMIZE_MAP:
            return "optimize_map";
        case Setting::MAKE_MAP:
            return "make_map";
        case Setting::METATILE_MAP:
            return "metatile_map";
        case Setting::MAP_COLUMN_ORDER:
            return "map_column_order";
        case Setting::TILES_AS_COLUMNS:
            return "tiles_as_columns";
        // Named for the check itself, although the option is --no-flip-check: false means that it
        // was given. The three save keys are reversed towards their options in the same way, while
        // "no_merge" is true when its option was given.
        case Setting::FLIP_CHECK:
            return "flip_check";
        case Setting::NO_MERGE:
            return "no_merge";
        case Setting::SAVE_PALETTE:
            return "save_palette";
        case Setting::SAVE_TILES:
            return "save_tiles";
        case Setting::SAVE_MAP:
            return "save_map";
        case Setting::COMPRESS_MAP:
            return "compress_map";
        case Setting::COMPRESS_PALETTE:
            return "compress_palette";
        case Setting::COMPRESS_TILES:
            return "compress_tiles";
        case Setting::ALIGN_ARRAYS:
            return "align_arrays";
        case Setting::QUIET:
            return "quiet";
        case Setting::TRANSPARENT_RGB:
            return "transparent_rgb";
        case Setting::TILE_BANKS:
            return "tile_banks";
        case Setting::PACK_BANKS:
            return "pack_banks";
        case Setting::PACK_EFFORT:
            return "pack_effort";
        case Setting::PACK_TIME:
            return "pack_time";
        case Setting::QUANTIZE:
            return "quantize";
        case Setting::DITHER:
            return "dither";
        case Setting::QUANTIZE_EFFORT:
            return "quantize_effort";
        case Setting::JOBS:
            return "jobs";
        case Setting::HEADER:
            return "header";
        case Setting::DEPFILE:
            return "depfile";
        case Setting::PREVIEW:
            return "preview";
        case Setting::MAX_MEMORY:
            return "max_memory";
        case Setting::SINGLE_FILE:
            return "single_file";
        // One key for two numbers, the frame's width and height; "map_size" also stands for a
        // pair, and "area" for four numbers.
        case Setting::FRAME:
            return "frame";
        case Setting::PALETTE_COUNT:
            return "palette_count";
        case Setting::TILE_COUNT:
            return "tile_count";
        case Setting::AREA:
            return "area";
        case Setting::MAP_SIZE:
            return "map_size";
        case Setting::SHARED_TILES:
            return "shared_tiles";
        case Setting::TILES_FROM:
            return "tiles_from";
        // Has a key of its own although it is given inside the value of --tiles-from.
        case Setting::TILES_FROM_APPEND:
            return "tiles_from_append";
        case Setting::PALETTE_FROM:
            return "palette_from";
        case Setting::PALETTE_FORMAT:
            return "palette_format";
        // These settings have no key, which keeps them out of reported_settings. Their rows all
        // have OptionScope::COMMAND, but the scope is not the test: quiet, jobs and depfile have
        // that scope too and do have keys.
        case Setting::SHOW_HELP:
        case Setting::SHOW_VERSION:
        case Setting::LIST_INPUTS:
        case Setting::LIST_OUTPUTS:
        case Setting::REPORT_PATH:
        case Setting::END_OF_OPTIONS:
        case Setting::MANIFEST:
        case Setting::UNPACK_PATH:
        case Setting::UNPACK_TILES:
        case Setting::UNPACK_MAP:
        case Setting::UNPACK_PALETTE:
        case Setting::UNPACK_WIDTH:
            break;
    }
    // The empty key is the sign for "not reported" that reported_settings tests for.
    return {};
}

std::vector<Setting> reported_settings() {
    // Starts as one entry per row and filled setting, so it holds duplicates: TILE_SIZE comes from
    // -t, the four map options and --frame.
    std::vector<Setting> settings;
    for (const OptionSpec& option : option_table())
        for (Setting setting : option.fills)
            if (!setting_key(setting).empty()) settings.push_back(setting);
    // Has to happen before unique, which removes equal neighbours and nothing else. It also puts
    // the result in the order of the Setting values instead of that of the rows.
    std::sort(settings.begin(), settings.end());
    // unique moves the kept entries to the front and returns where they end; erase then cuts off
    // the rest.
    settings.erase(std::unique(settings.begin(), settings.end()), settings.end());
    return settings;
}

// Judges by the first spelling, so -p with its --palette-name counts as short. A row that has a
// short spelling must therefore list it first, and a row needs at least one spelling for front()
// to be valid. The "--" row counts as long.
bool is_long_option(const OptionSpec& option) { return option.spellings.front().starts_with("--"); }

std::string_view long_spelling_of(const OptionSpec& option) {
    // Takes the first long spelling with a name behind its dashes. The size test passes over the
    // bare "--".
    for (std::string_view spelling : option.spellings)
        if (spelling.starts_with("--") && spelling.size() > 2) return spelling;
    // Reached by the usage row, which has short spellings alone, and by end-of-options, so callers
    // must be ready for an empty text.
    return {};
}

const OptionSpec* find_option(std::string_view name) {
    // Compares with the row's own name, which has no dashes and need not be one of its spellings:
    // "usage" finds the row of -h. An empty name fits no row and gives nullptr, which
    // nearest_option makes use of.
    for (const OptionSpec& option : option_table())
        if (option.name == name) return &option;
    return nullptr;
}

std::string_view nearest_word(std::string_view word, std::span<const std::string_view> words) {
    // Stays empty when no word is close enough.
    std::string_view nearest;
    size_t best = std::numeric_limits<size_t>::max();
    for (std::string_view known : words) {
        // The limit grows with the known word, not the typed one: up to five letters allow one
        // edit, "quantize" with eight allows two. "quantise" is one edit away from it and is
        // matched. As a later word must be strictly nearer, the first of several equally near ones
        // is kept.
        const size_t distance = edit_distance(word, known);
        // Close enough to be a slip of the fingers: about one edit in three letters.
        if (distance < best && distance <= std::max<size_t>(1, known.size() / 3)) {
            best = distance;
            nearest = known;
        }
    }
    return nearest;
}

const OptionSpec* nearest_option(std::string_view name) {
    std::vector<std::string_view> names;
    for (const OptionSpec& option : option_table()) names.push_back(option.name);
    // When nothing is near, nearest_word returns an empty text; no row has an empty name, so this
    // comes out as nullptr.
    return find_option(nearest_word(name, names));
}

ShortMatch find_short_option(std::string_view letters) {
    // Returned as it is made here when no spelling fits.
    ShortMatch match;
    for (const OptionSpec& option : option_table()) {
        for (std::string_view spelling : option.spellings) {
            // Long spellings are left to find_long_option. Without this, "--header" would lose one
            // dash below and be compared as "-header".
            if (spelling.starts_with("--")) continue;
            spelling.remove_prefix(1);
            // The longest fitting spelling wins, wherever its row stands: "aps" fits -a, -ap and
            // -aps and ends at -aps with three letters. The letters may run on into a value: "t8"
            // fits -t with one letter, and the count tells the caller where the "8" begins. At
            // equal length the earlier row is kept.
            if (letters.starts_with(spelling) && spelling.size() > match.letters) match = {&option, spelling.size()};
        }
    }
    return match;
}

// strchr also finds the NUL that ends its string, so '\0' has to be ruled out first. S, r, R and z
// begin two-letter options such as -Sp, -rs, -Rs and -zt, but none of them is a short option
// alone.
bool is_skipped_letter(char letter) { return letter != '\0' && std::strchr("SrRz", letter) != nullptr; }

const OptionSpec* find_long_option(std::string_view name) {
    // The name comes without its dashes and must match in full and in case. An empty name finds
    // the end-of-options row, because "--" has nothing left after its two dashes. The prefix test
    // runs first, so substr(2) is not called on a spelling that is too short for it.
    for (const OptionSpec& option : option_table())
        for (std::string_view spelling : option.spellings)
            if (spelling.starts_with("--") && spelling.substr(2) == name) return &option;
    return nullptr;
}

const OptionSpec* nearest_long_option(std::string_view name) {
    // Remains null if no spelling is within the limit. The search is like that of nearest_word,
    // but over the long spellings, and it keeps the row instead of the word.
    const OptionSpec* nearest = nullptr;
    size_t best = std::numeric_limits<size_t>::max();
    for (const OptionSpec& option : option_table()) {
        for (std::string_view spelling : option.spellings) {
            // The bare "--" must be left out: its name is empty, so a mistyped name of one letter
            // would be a single edit away and get it as a suggestion.
            if (!spelling.starts_with("--") || spelling.size() == 2) continue;
            const std::string_view known = spelling.substr(2);
            // Distances are taken without the dashes, so that these do not lengthen the known word
            // and loosen the limit. "widht" is one swap away from "width", and five letters allow
            // one edit, so the row of --width is found.
            const size_t distance = edit_distance(name, known);
            // Close enough to be a slip of the fingers: about one edit in three letters.
            if (distance < best && distance <= std::max<size_t>(1, known.size() / 3)) {
                best = distance;
                nearest = &option;
            }
        }
    }
    return nearest;
}

}  // namespace tessoir
