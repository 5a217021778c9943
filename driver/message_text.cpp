/*
 * Turns a message, which is a kind with lists of numbers, names and reals, into the text shown to
 * the user. A constant table gives each kind its severity, stream, printf-like words and the text
 * around them. message_words finds the row, rearranges or works out figures where the row needs
 * more than the message holds in order, and has fill put them in; message_text then adds lead,
 * prefix, input name and tail. The order of the figures inside a message is therefore a contract
 * with its creator: a changed row or case needs the same change there. No state is kept between
 * calls.
 */
#include "driver/message_text.h"

#include <algorithm>
#include <cstdio>

#include "image/image.h"
#include "palette/palette_files.h"

namespace tessoir {

namespace {

// lead + prefix + words + tail is the text; the words are a printf format whose %s take the
// message's names, whose %f, %g take its reals and whose other directives take its numbers,
// each in order.
struct MessageForm {
    // The key that form_of searches by.
    MessageKind kind;
    Severity severity;
    Stream stream;
    // Lead and tail are appended as they stand, never through fill, so a directive in them would
    // be printed literally.
    const char* lead;
    // The order of the directives decides which figure goes where. The row of INDICES_BEYOND_DEPTH
    // leaves this empty because message_words holds two wordings for it, chosen by the color
    // depth.
    const char* words;
    const char* tail;
    bool prefixed = true;  // warnings and errors but the parser's own carry their prefix
};

// One-letter names keep each row of the table below short enough to read as a table.
constexpr Severity S = Severity::STATUS;
constexpr Severity W = Severity::WARNING;
constexpr Severity E = Severity::ERROR;
constexpr Stream OUT = Stream::OUT;
constexpr Stream ERR = Stream::ERR;
using K = MessageKind;

// The first row doubles as the fallback of form_of, so OPTION_ERROR must stay first; the order of
// the others is free as long as a kind has one row. A percent sign here always begins a directive:
// fill has no case for a literal one. Length modifiers such as the z of %zu are harmless, since
// fill replaces them.
constexpr MessageForm FORMS[] = {
    {K::OPTION_ERROR, E, ERR, "", "%s", "", false},
    {K::OPTION_OUT_OF_RANGE, W, OUT, "\n", "%s must be 0-%u, using default (0)!", "\n"},
    {K::OBJ_NOT_SUPPORTED, W, OUT, "\n", "obj output not yet supported!", "\n"},
    {K::TRUE_COLOR_ACTIVATED, W, OUT, "", "TrueColor mode activated, ignoring all palette options!", "\n\n"},
    {K::READING, S, OUT, "", "Reading: %-24s ", ""},
    {K::PICTURE_FACTS, S, OUT, "", "(%3dx%3d pixel, %3d colors)\n", ""},
    {K::IMAGE_ERROR, E, ERR, "\n", "%s", "\n"},
    {K::MISPLACED_OPTION, E, ERR, "",
     "%s comes after the first file, so it was read as a file name: options go before the files, and -- before the "
     "files lets a file name begin with -",
     "\n", false},
    {K::TRUE_COLOR_TILE_BANKS, E, ERR, "\n",
     "%s is a true-color picture: --tile-banks takes the banks from palette indices, which it has none of "
     "(--pack-banks arranges its colors)",
     "\n\n"},
    {K::TRUE_COLOR_TOO_MANY, E, ERR, "\n",
     "%s has %u colors, but max. color count is %d; the first pixel that does not fit is at (%u, %u)", "\n\n"},
    {K::IMAGE_COLORS_EXCEED, E, ERR, "\n", "image has %d unique colors, but max. color count is %d!", "\n\n"},
    {K::MASTER_PALETTE_EXCEEDS, E, ERR, "\n", "master palette exceeds max. color count of %d!", "\n\n"},
    {K::NEED_FREE_COLORS, E, ERR, "", "need %d free colors, only %d available!", "\n"},
    {K::NO_FREE_INDEX, E, ERR, "", "no free index found!?", "\n"},
    {K::INDICES_BEYOND_DEPTH, W, ERR, "\n", "", "\n"},
    {K::AREA_OUTSIDE, E, ERR, "\n",
     "%s is %u x %u pixels: --area=%u,%u,%u,%u reaches past it (to x %llu, y %llu); the area must lie inside the "
     "picture",
     "\n\n"},
    {K::FRAME_OPTION_CONFLICT, E, ERR, "\n",
     "%s cannot be used with --frame=%ux%u: the frames give the order of the tiles, one frame's tiles after another",
     "\n\n"},
    {K::FRAME_NOT_WHOLE_TILES, E, ERR, "\n",
     "--frame=%ux%u is no whole number of %u x %u tiles (-t%u): a frame's sides must be multiples of the tile size",
     "\n\n"},
    {K::MAP_SIZE_NEEDS_MAP, E, ERR, "\n", "--map-size needs a map: -m, -M, -mm or -MM", "\n\n"},
    {K::TILE_COUNT_NEEDS_TILES, E, ERR, "\n",
     "--tile-count needs tiles: a map mode (-m, -M, -mm, -MM), a tile size (-t) or --frame", "\n\n"},
    {K::PALETTE_COUNT_TRUE_COLOR, E, ERR, "\n",
     "--palette-count cannot be used with true color (-c32k, --bpp=16): it writes no palette", "\n\n"},
    {K::SHEET_NOT_WHOLE_FRAMES, E, ERR, "\n",
     "%s is %u x %u pixels, which is no whole number of %u x %u frames (--frame=%ux%u)", "\n\n"},
    {K::MAP_LARGER_THAN_SIZE, E, ERR, "\n",
     "%s needs a map of %u x %u entries, larger than --map-size=%ux%u; the map is padded, never cut", "\n\n"},
    {K::MAP_SIZE_MEMORY, E, ERR, "\n",
     "%s padded to --map-size=%ux%u of %u-pixel tiles needs %llu MB of memory; the limit is %u MB (--max-memory=MB)",
     "\n\n"},
    {K::PALETTE_ENTRY_PAST_COUNT, E, ERR, "\n", "%s uses palette entry %d, but --palette-count=%u writes entries 0-%u only",
     "\n\n"},
    {K::MAP_TILES_PAST_COUNT, E, ERR, "\n",
     "%s: its map needs %u tiles, more than --tile-count=%u; nothing of it is written", "\n"},
    {K::BITMAP_TILES_PAST_COUNT, E, ERR, "\n",
     "%s: its tile %lld (counting from 0, of %u) is not blank, but --tile-count=%u keeps %s only; nothing of it is "
     "written",
     "\n"},
    {K::QUANTIZE_NO_TRANSPARENT_INDEX, E, ERR, "\n",
     "%s has %u colors, too many for -a to name one by its palette index: with --quantize give the transparent "
     "color with --transparent=RRGGBB, or by alpha",
     "\n\n"},
    {K::NOT_TILE_MULTIPLE, W, ERR, "\n", "either height or width is not a multiple of tilesize %d!", "\n"},
    {K::TILES_LEFT_OUT, W, ERR, "\n", "either height or width is not a multiple of tilesize %d: %s left out!", "\n"},
    {K::TILE_COUNTS, S, OUT, "",
     "Number of tiles before optimization: %04u\nNumber of tiles after  optimization: %04u\n", ""},
    {K::TOO_MANY_TILES, W, ERR, "\n", "number of tiles (%d) exceeds %u!", "\n"},
    {K::OFFSET_PAST_TILE_LIMIT, W, ERR, "\n", "adding offset %d will exceed max tile index of %u!", "\n"},
    {K::MAP_NOT_SCREEN_BLOCKS, W, ERR, "\n", "either height or width is not a multiple of 256!", "\n"},
    {K::MAP_CANNOT_HOLD_TILES, E, ERR, "\n",
     "%s: its map cannot hold its tiles: %u tiles kept, numbered from offset %d (-v), but map entries hold tile "
     "numbers 0 to %u; its tiles and map are not written. What helps: %s",
     "\n"},
    {K::BANK_OPTIONS_TOGETHER, E, ERR, "\n", "--tile-banks and --pack-banks cannot be used together", "\n\n"},
    {K::BANK_NEEDS_16_COLOR_MAP, E, ERR, "\n", "%s needs 16-color map mode (-c16 with -m or -M)", "\n\n"},
    {K::BANK_NEEDS_TEXT_MAP, E, ERR, "\n", "%s needs a text background map: -rs maps have no palette banks", "\n\n"},
    {K::BANK_NO_COLOR_OFFSET, E, ERR, "\n", "-C cannot be used with %s: the palette indices are its own", "\n\n"},
    {K::BANK_NO_MAP_BANK, E, ERR, "\n", "-b cannot be used with --tile-banks: the picture's indices give the banks",
     "\n\n"},
    {K::BANK_NOT_WHOLE_TILES, E, ERR, "\n", "%s: %s needs the width and height to be multiples of the tile size%s",
     "\n\n"},
    {K::BANK_INDEX_CLASH, E, ERR, "\n",
     "%s gives palette index %d another color (0x%04X) than an earlier picture (0x%04X); with --tile-banks the "
     "pictures share one palette",
     "\n\n"},
    {K::BANK_TILE_SPANS, E, ERR, "\n",
     "%s: tile (%u, %u) has colors of banks %d and %d, but with --tile-banks all colors of a tile must lie in one "
     "group of 16 palette indices",
     "\n\n"},
    {K::BANK_TILE_TOO_MANY_COLORS, E, ERR, "\n",
     "%s: tile (%u, %u) has %zu colors, but a palette bank holds at most %d besides the transparent color", "\n\n"},
    {K::BANKS_ALLOWED_EXCEEDED, E, ERR, "\n", "the tiles need %s, but --pack-banks allows %d", "\n\n"},
    {K::BANKS_LEFT_EXCEEDED, E, ERR, "\n", "the tiles need %s, but from first bank %d (-b) only %d are left", "\n\n"},
    {K::BANKS_NOT_PACKED, E, ERR, "\n", "palette banks could not be packed", "\n\n"},
    {K::BANKS_USED, S, OUT, "", "Palette banks used: %d (%s)\n", ""},
    {K::PACK_TIME_EXPIRED, W, ERR, "\n",
     "--pack-banks stopped at the time limit (--pack-time=%g) after effort %.1f of %u (--pack-effort): its banks may "
     "differ on a faster or slower machine; give it more time, or less effort for the same banks everywhere",
     "\n"},
    {K::DITHER_NEEDS_QUANTIZE, E, ERR, "\n", "--dither=%s needs --quantize, which it dithers", "\n\n"},
    {K::QUANTIZE_WITH_BANK_OPTION, E, ERR, "\n",
     "--quantize and %s cannot be used together: --quantize makes the banks itself", "\n\n"},
    {K::QUANTIZE_NEEDS_COLOR_MODE, E, ERR, "\n",
     "--quantize needs 16-color map mode (-c16 with -m or -M) or 256 colors (-c256)", "\n\n"},
    {K::QUANTIZE_NO_BANKS_IN_256, E, ERR, "\n",
     "--quantize=%d names palette banks, which -c256 has none of: --quantize alone reduces the colors to one "
     "palette of 255",
     "\n\n"},
    {K::QUANTIZE_FAILED, E, ERR, "\n", "%s: its colors could not be quantized", "\n\n"},
    {K::QUANTIZED_TILE_FITS_NO_BANK, E, ERR, "\n",
     "%s: a tile's quantized colors fit none of its banks (an internal fault)", "\n\n"},
    {K::QUANTIZE_TIME_EXPIRED, W, ERR, "\n",
     "--quantize stopped at the time limit (--pack-time=%g) after effort %.1f of %u (--quantize-effort): its colors "
     "may differ on a faster or slower machine; give it more time, or less effort for the same colors everywhere",
     "\n"},
    {K::BANKS_QUANTIZED, S, OUT, "", "Palette banks used: %d (quantized; %s)\n", ""},
    {K::PALETTE_QUANTIZED, S, OUT, "", "Palette colors used: %d (quantized; %s)\n", ""},
    {K::PALETTE_UNCHANGED, S, OUT, "", "Palette colors: as they are (no colors changed)\n", ""},
    {K::SHARED_TILES_NEED_MAP, E, ERR, "\n",
     "--shared-tiles needs map mode (-m, -mm, -M or -MM): only maps point into a shared tile set", "\n\n"},
    {K::TILES_FROM_NEEDS_MAP, E, ERR, "\n",
     "--tiles-from needs map mode (-m or -mm): only maps point into a tile file's tiles", "\n\n"},
    {K::TILES_FROM_NOT_OPTIMIZED, E, ERR, "\n",
     "--tiles-from looks the tiles up in the tile file, which -M and -MM do not: use -m or -mm", "\n\n"},
    {K::PALETTE_FROM_CONFLICT, E, ERR, "\n", "--palette-from cannot be used with %s: %s", "\n\n"},
    {K::GIVEN_FILE_UNREADABLE, E, ERR, "\n", "cannot read the %s %s (%s): %s", "\n\n"},
    {K::TILE_FILE_ONE_PIXEL, E, ERR, "\n",
     "%s (--tiles-from): tiles of 1 pixel in %s have no bytes of their own to read", "\n\n"},
    {K::TILE_FILE_NOT_WHOLE, E, ERR, "\n",
     "%s (--tiles-from) is %zu bytes, not a whole number of tiles: a %ux%u tile in %s takes %zu bytes (the tile file "
     "must be raw and not compressed, of the same tile size and colors as this run)",
     "\n\n"},
    {K::TILE_NOT_IN_FILE, E, ERR, "\n",
     "%s: tile (%u, %u), at pixel (%u, %u), is not in %s (--tiles-from), unchanged or mirrored; --tiles-from=%s,append "
     "adds the tiles it lacks",
     "\n\n"},
    {K::TILE_SET_COUNTS, S, OUT, "", "Tiles of %s: %04u positions, %04u different, %04u new; the tile set holds %04u\n",
     ""},
    {K::SHARED_TILES_PAST_COUNT, E, ERR, "\n",
     "the shared tiles %s come to %u tiles, more than --tile-count=%u; nothing is written", "\n\n"},
    {K::SHARED_TILES_UNFIT, E, ERR, "\n",
     "the shared tiles %s cannot be numbered by the maps: they come to %u tiles (past the limit from %s on), numbered "
     "from offset %d (-v), but map entries hold tile numbers 0 to %u; nothing is written. What helps: %s",
     "\n"},
    {K::PALETTE_FILE_DAMAGED, E, ERR, "\n", "the palette file %s (--palette-from): %s", "\n\n"},
    {K::PALETTE_PNG_TOO_LARGE, E, ERR, "\n",
     "%s (--palette-from) is %u x %u pixels, but a PNG palette gives one color a pixel, at most 256", "\n\n"},
    {K::PALETTE_FILE_FAULT, E, ERR, "\n", "%s (--palette-from): %s", "\n\n"},
    {K::COLOR_NOT_IN_PALETTE, E, ERR, "\n",
     "%s: pixel (%u, %u) has the color 0x%04X (red %u, green %u, blue %u of 31), which the palette %s (--palette-from) "
     "does not hold%s",
     "\n\n"},
    {K::SAVING, S, OUT, "", "%s%s", ""},
    {K::SAVED, S, OUT, "", "%s", ""},
    {K::NOT_COMPRESSED, W, ERR, "", "couldn't compress %s, saving normal!", ""},
    {K::NO_PICTURE, W, ERR, "\n", "no picture %s: %s", "\n"},
    {K::TOTALS, S, OUT, "", "\nTotal files read & converted.: %3d\n", ""},
    {K::MANIFEST_ERROR, E, ERR, "", "%s:%d: %s", "\n", false},
    {K::COLORS_SAVED, S, OUT, "",
     "Colors used before converting: %3d\nColors used after converting.: %3d\nColors saved.................: %3d\n",
     ""},
    {K::UNPACK_ONLY_OPTION, E, ERR, "\n", "%s is an option of --unpack, which was not given", "\n"},
    {K::UNPACK_WITH_FILES, E, ERR, "\n",
     "--unpack reads the files that --tiles, --map and --palette name, and no others: %s is one too many", "\n"},
    {K::UNPACK_NEEDS_TILES, E, ERR, "\n", "--unpack needs --tiles=FILE, the tiles or bitmap to show", "\n"},
    {K::UNPACK_NO_REPORT, E, ERR, "\n", "--report describes conversions, and --unpack converts nothing", "\n"},
    {K::UNPACK_DATA_ERROR, E, ERR, "\n", "%s: %s", "\n"},
    {K::UNPACK_NO_ARRAY, E, ERR, "\n", "%s: holds no data array", "\n"},
    {K::UNPACK_ARRAYS_ALIKE, E, ERR, "\n", "%s: holds more than one array named as the %s: %s and %s", "\n"},
    {K::UNPACK_ARRAY_UNNAMED, E, ERR, "\n",
     "%s: holds the arrays %s; none of them is named as the %s (a name ending in %s)", "\n"},
    {K::UNPACK_NO_DATA, E, ERR, "\n", "%s: holds no data", "\n"},
    {K::UNPACK_WIDTH_DISAGREES, E, ERR, "\n", "%s: its comment gives %ux%u entries, but --width is %u", "\n"},
    {K::UNPACK_MAP_NEEDS_WIDTH, E, ERR, "\n",
     "%s: a map without a \"WxH map data\" comment (raw data has none) needs --width=TILES, the entries across", "\n"},
    {K::UNPACK_NOT_WHOLE_ENTRIES, E, ERR, "\n", "%s: %zu bytes are no whole number of 16-bit entries", "\n"},
    {K::UNPACK_NOT_WHOLE_ROWS, E, ERR, "\n", "%s: %zu entries do not make whole rows of %u", "\n"},
    {K::UNPACK_NEEDS_WIDTH, E, ERR, "\n", "%s: without --map, --width=TILES must give the picture's width", "\n"},
    {K::UNPACK_NOT_WHOLE_WORDS, E, ERR, "\n", "%s: %zu bytes are no whole number of 15-bit color words", "\n"},
    {K::UNPACK_NO_PALETTE, E, ERR, "\n", "%s: %s (--palette=FILE)", "\n"},
    {K::UNPACKED_INDEXED, S, OUT, "", "Unpacked: %s (%ux%u pixel, %u colors)\n", ""},
    {K::UNPACKED_TRUE_COLOR, S, OUT, "", "Unpacked: %s (%ux%u pixel, 15-bit colors)\n", ""},
};

// A linear search in which the first row of a kind wins. The reference points into the constant
// table, so it stays valid for the whole run.
const MessageForm& form_of(MessageKind kind) {
    for (const MessageForm& form : FORMS)
        if (form.kind == kind) return form;
    // A kind without a row is shown like OPTION_ERROR: an error on the error stream, without
    // prefix, whose words are the message's first name.
    return FORMS[0];
}

// A printf format filled from the figures, in order; a missing figure counts as 0 or "".
std::string fill(const char* words, const std::vector<int64_t>& numbers, const std::vector<std::string>& names,
                 const std::vector<double>& reals = {}) {
    // The names are appended as data and never read as formats, so a percent sign in a file name
    // stays as it is.
    std::string out;
    // Three separate positions, one per list, so that directives of different types may be mixed
    // freely. "%s: tile (%u, %u)" takes names[0], numbers[0] and numbers[1].
    size_t number = 0;
    size_t name = 0;
    size_t real = 0;
    for (const char* p = words; *p != '\0'; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        // Flags, width and precision, then the length modifier (dropped) and the conversion.
        std::string directive = "%";
        // Steps over the percent sign. For "%04X" the directive then collects "%04" and p stops at
        // X; for "%-24s" it collects "%-24" and p stops at s. A width given as * is not among the
        // characters accepted.
        ++p;
        while (*p != '\0' && std::string_view("-+ #0123456789.").find(*p) != std::string_view::npos) directive += *p++;
        while (*p == 'l' || *p == 'z' || *p == 'h') ++p;
        // The format ended inside a directive: the unfinished piece is dropped, and leaving here
        // keeps the loop's ++p from stepping past the terminating zero.
        if (*p == '\0') break;
        char buffer[64];
        if (*p == 's') {
            // With a name missing, the conditional yields a temporary empty string, which the
            // const reference keeps alive to the end of this block.
            const std::string& text = name < names.size() ? names[name] : std::string();
            // Advances even when the name was missing, as the other two positions do, so later
            // directives keep their places.
            ++name;
            // A plain %s is appended whole, whatever its length, without passing through the fixed
            // buffer; only a name with a width or precision needs snprintf.
            if (directive == "%") {
                out += text;
            } else {
                std::snprintf(buffer, sizeof buffer, (directive + "s").c_str(), text.c_str());
                out += buffer;
            }
            continue;
        }
        // Only f and g read from the reals. Another floating conversion, such as e, would fall
        // through to the integers below, so a row that needs one needs it added here.
        if (*p == 'f' || *p == 'g') {
            const double value = real < reals.size() ? reals[real] : 0.0;
            ++real;
            // The directive holds flags, width and precision, so "%.1f" is rebuilt as it was, and
            // a double needs no length modifier.
            std::snprintf(buffer, sizeof buffer, (directive + *p).c_str(), value);
            out += buffer;
            continue;
        }
        // Every conversion that is left is taken as an integer and widened to long long, the one
        // type that the rebuilt directive below names.
        const long long value = number < numbers.size() ? static_cast<long long>(numbers[number]) : 0;
        ++number;
        // Puts in "ll" for whatever modifier the row had, so that the directive matches the
        // argument's type: "%zu" and "%u" both become "%llu", and "%04X" becomes "%04llX". Without
        // it a 64-bit argument would be read by a directive for another size, which is undefined.
        std::snprintf(buffer, sizeof buffer, (directive + "ll" + *p).c_str(), value);
        out += buffer;
    }
    return out;
}

// Number i of the message, or 0 when it has fewer, the same rule as in fill. The cases below can
// thus index without checking, but a 0 may mean either "zero" or "not given".
int64_t at(const Message& message, size_t i) { return i < message.numbers.size() ? message.numbers[i] : 0; }

// How many banks the tiles need: proven, or a bound and the best packing found.
std::string banks_needed(const Message& message) {
    // Numbers used: 0 is the count of the packing found, 1 is nonzero when that count is proven, 2
    // is the lower bound. {5, 0, 4} gives "at least 4 palette banks (the best packing found uses
    // 5)"; {5, 1, 5} gives "5 palette banks".
    if (at(message, 1) != 0) return format_text("%lld palette banks", static_cast<long long>(at(message, 0)));
    return format_text("at least %lld palette banks (the best packing found uses %lld)",
                       static_cast<long long>(at(message, 2)), static_cast<long long>(at(message, 0)));
}

// "columns 16-19 and rows 8-11 are", "column 16 is": what lies past the last whole tile.
std::string left_out(const Message& message) {
    // Number 0 is the tile size, which the caller prints itself. Kept sizes are where the whole
    // tiles end, full sizes where the picture ends, so the pixels from kept up to but not
    // including full are the ones lost.
    const int64_t kept_width = at(message, 1), width = at(message, 2);
    const int64_t kept_height = at(message, 3), height = at(message, 4);
    // The end is exclusive: 16 and 20 give "columns 16-19", while 16 and 17 give "column 16",
    // without the plural s.
    auto span = [](const char* what, int64_t first, int64_t end) {
        if (end - first == 1) return format_text("%s %lld", what, static_cast<long long>(first));
        return format_text("%ss %lld-%lld", what, static_cast<long long>(first), static_cast<long long>(end - 1));
    };
    // A side whose kept size equals its full size loses nothing and is not mentioned.
    const bool columns = kept_width != width;
    const bool rows = kept_height != height;
    std::string text = columns ? span("column", kept_width, width) : "";
    if (rows) text += (columns ? " and " : "") + span("row", kept_height, height);
    // The verb is singular only if exactly one side is cut, and by one pixel. A single column
    // together with a single row is still two things: "column 16 and row 8 are".
    const bool one = (columns != rows) && (columns ? width - kept_width : height - kept_height) == 1;
    return text + (one ? " is" : " are");
}

// Why a palette file gave no palette, in words after its name.
std::string palette_fault(const Message& message) {
    // Number 1 has several meanings, set by the error in number 0: a line of the file, an entry's
    // index, or for COUNT_MISMATCH the colors really held. Number 2 is the figure at fault, and
    // number 3, the file's size in bytes, serves UNKNOWN_FORMAT only.
    const int64_t line = at(message, 1);
    const long long figure = static_cast<long long>(at(message, 2));
    // There is no default label, so a compiler that checks switches over enums can point out an
    // error added to PaletteFileError but not worded here.
    switch (static_cast<PaletteFileError>(at(message, 0))) {
        case PaletteFileError::UNKNOWN_FORMAT:
            return format_text(
                "it is no palette file Tessoir reads (%lld bytes): a JASC-PAL or GIMP palette, an Adobe .act table "
                "(768 or 772 bytes), a PNG whose pixels are the colors in order, or raw 15-bit color words (an even "
                "size up to 512 bytes)",
                static_cast<long long>(at(message, 3)));
        case PaletteFileError::BAD_COUNT_LINE:
            return format_text("line %lld should give the number of colors, 1 to 256", static_cast<long long>(line));
        case PaletteFileError::BAD_COLOR_LINE:
            return format_text("line %lld is no color: expected red, green and blue, each 0-255",
                               static_cast<long long>(line));
        // The two numbers are printed in reverse order: number 2 is the header's count and number
        // 1 the count found. With 12 and 16 the text is "its header gives 16 colors, but it holds
        // 12".
        case PaletteFileError::COUNT_MISMATCH:
            return format_text("its header gives %lld colors, but it holds %lld", figure, static_cast<long long>(line));
        case PaletteFileError::TOO_MANY_COLORS:
            return format_text("it holds %lld colors, but a palette holds at most 256", figure);
        case PaletteFileError::NO_COLORS:
            return "it holds no color";
        case PaletteFileError::BIT_15_SET:
            return format_text("entry %lld is 0x%04llX, which is no 15-bit color word (bit 15 is set)",
                               static_cast<long long>(line), figure);
        case PaletteFileError::ACT_COUNT:
            return format_text("it gives %lld as its number of colors, but an .act table holds 1 to 256", figure);
        case PaletteFileError::NONE:
            break;
    }
    // Reached for NONE and for a value outside the enum; the message then ends after the file's
    // name and colon.
    return "";
}

// Where the palette file does hold a colour a picture cannot take there: its entry 0, or past
// the entries the colour mode reaches.
std::string held_note(int64_t entry, int64_t searched) {
    // Since a missing number reads as 0, a color that the palette does not hold at all must arrive
    // with a negative entry, or it would be reported here as entry 0.
    if (entry == 0)
        return "; its entry 0 holds it, which is the transparent color that only index 0 of a picture takes";
    // Entries count from 0, so with 16 searched, entry 16 is already out of reach. Entry 20 gives
    // "its entry 20 holds it, but 16-color data uses its first 16 entries". A negative entry, or
    // one from 1 to 15, adds no note.
    if (entry > 0 && entry >= searched)
        return format_text("; its entry %lld holds it, but %lld-color data uses its first %lld entries",
                           static_cast<long long>(entry), static_cast<long long>(searched),
                           static_cast<long long>(searched));
    return "";
}

}  // namespace

// Depends on the kind alone, not on the figures, so two messages of one kind cannot differ in
// severity.
Severity message_severity(const Message& message) { return form_of(message.kind).severity; }

// Also fixed by the kind. It does not follow from the severity: the first few warnings of the
// table go to the ordinary output, the later ones to the error stream.
Stream message_stream(const Message& message) { return form_of(message.kind).stream; }

// The bare sentence, without lead, prefix, input name or tail, for callers that lay messages out
// themselves and for message_text. A kind has a case here if its figures must be repeated,
// reordered, computed or turned into words; the rest go to fill unchanged.
std::string message_words(const Message& message) {
    const MessageForm& form = form_of(message.kind);
    switch (message.kind) {
        case K::IMAGE_ERROR:
            // Either the message brings its own text as its first name, or number 0 holds an
            // ImageError whose standard text is used.
            if (message.names.empty()) return image_error_text(static_cast<ImageError>(at(message, 0)));
            return message.names[0];
        case K::INDICES_BEYOND_DEPTH: {
            // Number 0 is the highest index used and number 1 the count of colors the data can
            // hold.
            const int64_t limit = at(message, 1);
            if (limit == 16)
                return fill("%s uses palette indices up to %d, but 16-colour data keeps only the low four bits; draw it "
                            "in indices 0-15, or use --tile-banks for a picture drawn in banks",
                            message.numbers, message.names);
            // The limit is taken to be 2 or 4 here. With 4 the text says "the low two bits" and
            // "0-3", with 2 "the low bit" and "0-1"; limit - 1 is the highest index that fits.
            return fill("%s uses palette indices up to %d, but %d-colour data keeps only the low %s; draw it in indices "
                        "0-%d",
                        {at(message, 0), limit, limit - 1}, {message.names.empty() ? "" : message.names[0],
                                                             limit == 2 ? "bit" : "two bits"});
        }
        case K::FRAME_NOT_WHOLE_TILES:
            // The message holds the frame's width, its height and one tile size, which the words
            // name three times. {12, 8, 8} reads "--frame=12x8 is no whole number of 8 x 8 tiles
            // (-t8)".
            return fill(form.words, {at(message, 0), at(message, 1), at(message, 2), at(message, 2), at(message, 2)}, {});
        case K::SHEET_NOT_WHOLE_FRAMES:
            // Picture width and height, then frame width and height. The frame's pair is passed
            // twice, once for the sentence and once for the option as the user typed it.
            return fill(form.words,
                        {at(message, 0), at(message, 1), at(message, 2), at(message, 3), at(message, 2), at(message, 3)},
                        message.names);
        case K::BITMAP_TILES_PAST_COUNT: {
            // Number 2 is the value of --tile-count. Tiles count from 0, so 4 keeps "tiles 0-3",
            // and 1 is worded as "tile 0" rather than as a range.
            const int64_t count = at(message, 2);
            const std::string kept = count == 1 ? std::string("tile 0")
                                                : format_text("tiles 0-%lld", static_cast<long long>(count - 1));
            return fill(form.words, message.numbers, {message.names.empty() ? "" : message.names[0], kept});
        }
        case K::TILES_LEFT_OUT:
            // Only the tile size is passed as a number; the other four are folded into the phrase
            // that fills the %s.
            return fill(form.words, {at(message, 0)}, {left_out(message)});
        case K::BANKS_USED: {
            // The row prints number 0 only. Numbers 1 and 2 are flags worded here, and fill
            // ignores them as surplus: {3, 1, 1} gives "Palette banks used: 3 (proven fewest; no
            // colors changed)".
            const std::string proven = at(message, 1) != 0 ? "proven fewest" : "not proven fewest";
            return fill(form.words, message.numbers, {proven + (at(message, 2) != 0 ? "; no colors changed" : "")});
        }
        case K::BANKS_QUANTIZED:
        case K::PALETTE_QUANTIZED: {
            // Number 1 is nonzero when colors were changed, the opposite sense to the last flag of
            // BANKS_USED. Only then is the PSNR shown: 38.5 becomes "PSNR 38.50 dB".
            const double psnr = message.reals.empty() ? 0.0 : message.reals.front();
            return fill(form.words, message.numbers,
                        {at(message, 1) != 0 ? format_text("PSNR %.2f dB", psnr) : "no colors changed"});
        }
        case K::BANKS_ALLOWED_EXCEEDED:
        case K::BANKS_LEFT_EXCEEDED: {
            // The first three numbers belong to banks_needed, and the row's own directives start
            // at the fourth. {5, 1, 5, 2, 3} for BANKS_LEFT_EXCEEDED gives "the tiles need 5
            // palette banks, but from first bank 2 (-b) only 3 are left". The min keeps the start
            // iterator within a list of fewer than three.
            const std::vector<int64_t> rest(message.numbers.begin() + std::min<size_t>(3, message.numbers.size()),
                                            message.numbers.end());
            return fill(form.words, rest, {banks_needed(message)});
        }
        case K::GIVEN_FILE_UNREADABLE: {
            std::vector<std::string> names = message.names;
            // Cut or padded to exactly three names, so that the error text added next always lands
            // in the row's fourth %s.
            names.resize(3);
            names.push_back(image_error_text(static_cast<ImageError>(at(message, 0))));
            return fill(form.words, std::vector<int64_t>{}, names);
        }
        case K::TILE_FILE_NOT_WHOLE:
            // The file's size, the tile size twice, as width and height, then the bytes one tile
            // takes.
            return fill(form.words, {at(message, 0), at(message, 1), at(message, 1), at(message, 2)}, message.names);
        case K::TILE_NOT_IN_FILE: {
            std::vector<std::string> names = message.names;
            names.resize(2);
            // The tile file's name is needed again inside the suggested --tiles-from option. The
            // resize before guarantees that names[1] exists, and push_back of a vector's own
            // element is allowed by the standard even if it reallocates.
            names.push_back(names[1]);
            return fill(form.words, message.numbers, names);
        }
        case K::PALETTE_FILE_FAULT:
            // The message's numbers are read by palette_fault and not by the row, which has no
            // numeric directive.
            return fill(form.words, std::vector<int64_t>{},
                        {message.names.empty() ? "" : message.names[0], palette_fault(message)});
        case K::COLOR_NOT_IN_PALETTE: {
            // A 15-bit color word with red in the lowest five bits, then green, then blue, each 0
            // to 31. 0x7C1F gives red 31, green 0, blue 31.
            const int64_t color = at(message, 2);
            const std::vector<int64_t> numbers = {at(message, 0), at(message, 1),      color,
                                                  color & 0x1F,   (color >> 5) & 0x1F, (color >> 10) & 0x1F};
            std::vector<std::string> names = message.names;
            names.resize(2);
            // Numbers 3 and 4, the entry that holds the color and the count of entries searched,
            // appear only through this note, which is empty when there is nothing to add.
            names.push_back(held_note(at(message, 3), at(message, 4)));
            return fill(form.words, numbers, names);
        }
        case K::SAVED:
            // The row's words are bypassed. The text starts with a space and ends the line, as it
            // is made to follow a SAVING text, which has no line end.
            return at(message, 0) != 0 ? " ... ok\n" : " ... FAILED!\n";
        case K::MANIFEST_ERROR:
            if (at(message, 0) == 0) return fill("%s: %s", std::vector<int64_t>{}, message.names);
            return fill(form.words, message.numbers, message.names);
        case K::COLORS_SAVED:
            // The third figure is not stored but computed: 40 colors before and 31 after give 9
            // saved.
            return fill(form.words, {at(message, 0), at(message, 1), at(message, 0) - at(message, 1)}, {});
        default:
            // A new kind needs no case above if its lists already follow the order of its
            // directives. This is also the only call that passes the reals on.
            return fill(form.words, message.numbers, message.names, message.reals);
    }
}

// Builds the complete text in a fixed order: lead, prefix, input name, words, tail. The caller
// writes it as it is, since the line breaks are part of lead, words and tail.
std::string message_text(const Message& message, const TextOptions& options) {
    const MessageForm& form = form_of(message.kind);
    const std::string words = message_words(message);
    std::string text = form.lead;
    // Status rows keep the default of prefixed, so the severity must be tested as well, or
    // progress lines would get an error prefix.
    if (form.severity != Severity::STATUS && form.prefixed) {
        text += form.severity == Severity::WARNING ? PREFIX_WARNING : PREFIX_ERROR;
        // The input's name is put in front only when the words do not contain it already, which
        // avoids "a.png: a.png: tile ...". The search is done in the finished words, so a name
        // that came in through any %s counts.
        if (!options.input_name.empty() && words.find(options.input_name) == std::string::npos) {
            text += options.input_name;
            text += ": ";
        }
    }
    text += words;
    text += form.tail;
    // The row of NOT_COMPRESSED has no line end, so that what is written next continues on the
    // same line; in quiet mode the line is ended here instead.
    if (message.kind == K::NOT_COMPRESSED && options.quiet) text += '\n';
    return text;
}

}  // namespace tessoir
