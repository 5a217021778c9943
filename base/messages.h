// Messages of a conversion: the library hands them, in order, to a sink owned by the run, as
// values (what happened, the input it concerns, the figures it quotes); only the command line
// turns them into text (driver/message_text.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tessoir {

// Every message the library gives. The command line's table (driver/message_text.cpp) holds
// the text of each, with the figures in the order listed here.
enum class MessageKind {
    // Options (the parser's own texts).
    OPTION_ERROR,           // names: the whole text
    OPTION_OUT_OF_RANGE,    // names: what (e.g. "color bank"); numbers: the maximum
    OBJ_NOT_SUPPORTED,
    TRUE_COLOR_ACTIVATED,
    // Reading pictures.
    READING,                // names: input
    PICTURE_FACTS,          // numbers: width, height, colours
    IMAGE_ERROR,            // numbers: the ImageError; names: the words (the error's text, or a fuller one)
    MISPLACED_OPTION,       // names: the argument read as a file
    TRUE_COLOR_TILE_BANKS,  // names: input
    TRUE_COLOR_TOO_MANY,    // names: input; numbers: colours, limit, x, y
    IMAGE_COLORS_EXCEED,    // numbers: colours used, limit
    MASTER_PALETTE_EXCEEDS, // numbers: limit
    NEED_FREE_COLORS,       // numbers: needed, available
    NO_FREE_INDEX,
    INDICES_BEYOND_DEPTH,   // names: input; numbers: highest index, colours of the depth
    QUANTIZE_NO_TRANSPARENT_INDEX, // names: input; numbers: colours
    AREA_OUTSIDE,           // names: input; numbers: width, height, area x, y, width, height, its right, bottom
    // Sizes and frames a build asks for.
    FRAME_OPTION_CONFLICT,  // names: option; numbers: frame width, height
    FRAME_NOT_WHOLE_TILES,  // numbers: frame width, height, tile size
    MAP_SIZE_NEEDS_MAP,
    TILE_COUNT_NEEDS_TILES,
    PALETTE_COUNT_TRUE_COLOR,
    SHEET_NOT_WHOLE_FRAMES,   // names: input; numbers: width, height, frame width, height
    MAP_LARGER_THAN_SIZE,     // names: input; numbers: entries across, down, map size across, down
    MAP_SIZE_MEMORY,          // names: input; numbers: map size across, down, tile size, MB needed, MB limit
    PALETTE_ENTRY_PAST_COUNT, // names: the picture or "the master palette"; numbers: entry, count, last entry
    MAP_TILES_PAST_COUNT,     // names: input; numbers: tiles kept, count
    BITMAP_TILES_PAST_COUNT,  // names: input; numbers: last filled tile, tiles, count
    // Tiles and maps.
    NOT_TILE_MULTIPLE,      // numbers: tile size
    TILES_LEFT_OUT,         // numbers: tile size; names: what is left out ("columns 16-19 are")
    TILE_COUNTS,            // numbers: before, after
    TOO_MANY_TILES,         // numbers: kept, limit
    OFFSET_PAST_TILE_LIMIT, // numbers: offset, limit
    MAP_NOT_SCREEN_BLOCKS,
    MAP_CANNOT_HOLD_TILES,  // names: input, what helps; numbers: kept, offset, highest tile number
    // Palette banks.
    BANK_OPTIONS_TOGETHER,
    BANK_NEEDS_16_COLOR_MAP,    // names: option
    BANK_NEEDS_TEXT_MAP,        // names: option
    BANK_NO_COLOR_OFFSET,       // names: option
    BANK_NO_MAP_BANK,
    BANK_NOT_WHOLE_TILES,       // names: input, option, and the metatile note (may be empty)
    BANK_INDEX_CLASH,           // names: input; numbers: index, colour word, earlier colour word
    BANK_TILE_SPANS,            // names: input; numbers: x, y, first group, second group
    BANK_TILE_TOO_MANY_COLORS,  // names: input; numbers: x, y, colours, bank capacity
    BANKS_ALLOWED_EXCEEDED,     // numbers: needed, proven (0/1), lower bound, allowed
    BANKS_LEFT_EXCEEDED,        // numbers: needed, proven (0/1), lower bound, first bank, banks left
    BANKS_NOT_PACKED,
    BANKS_USED,                 // numbers: banks, proven (0/1), no colour changed (0/1: --quantize)
    PACK_TIME_EXPIRED,          // reals: seconds, effort reached; numbers: effort allowed
    // Colour reduction.
    DITHER_NEEDS_QUANTIZE,       // names: the dither mode
    QUANTIZE_WITH_BANK_OPTION,   // names: the other option
    QUANTIZE_NEEDS_COLOR_MODE,
    QUANTIZE_NO_BANKS_IN_256,    // numbers: the banks given
    QUANTIZE_FAILED,             // names: input
    QUANTIZED_TILE_FITS_NO_BANK, // names: input
    QUANTIZE_TIME_EXPIRED,       // reals: seconds, effort reached; numbers: effort allowed
    BANKS_QUANTIZED,             // numbers: banks, colours changed (0/1); reals: PSNR
    PALETTE_QUANTIZED,           // numbers: colours, colours changed (0/1); reals: PSNR
    PALETTE_UNCHANGED,
    // Tile sets and palette files.
    SHARED_TILES_NEED_MAP,
    TILES_FROM_NEEDS_MAP,
    TILES_FROM_NOT_OPTIMIZED,
    PALETTE_FROM_CONFLICT,      // names: the option it cannot go with, why
    GIVEN_FILE_UNREADABLE,      // names: what ("tile file"), path, option; numbers: the ImageError
    TILE_FILE_ONE_PIXEL,        // names: path, the colours' words
    TILE_FILE_NOT_WHOLE,        // names: path, the colours' words ("256 colors"); numbers: bytes, tile size, tile bytes
    TILE_NOT_IN_FILE,           // names: input, tile file; numbers: tile x, y, pixel x, y
    TILE_SET_COUNTS,            // names: input; numbers: positions, different tiles, new tiles, tiles of the set
    SHARED_TILES_PAST_COUNT,    // names: shared tiles; numbers: tiles, count
    SHARED_TILES_UNFIT,         // names: shared tiles, picture, what helps; numbers: tiles, offset, highest tile number
    PALETTE_FILE_DAMAGED,       // names: path, what the decoder says of it
    PALETTE_PNG_TOO_LARGE,      // names: path; numbers: width, height
    PALETTE_FILE_FAULT,         // names: path; numbers: PaletteFileError, line or entry, figure, file bytes
    COLOR_NOT_IN_PALETTE,       // names: input, palette file; numbers: x, y, colour word, entry holding it (-1: none),
                                // entries a picture may use
    // Writing.
    SAVING,                     // names: the status line's lead, the path
    SAVED,                      // numbers: 1 when saved, 0 when not
    NOT_COMPRESSED,             // names: array name
    NO_PICTURE,                 // names: path, why
    TOTALS,                     // numbers: files
    COLORS_SAVED,               // numbers: before, after
    // Unpacking (--unpack): the options, then the data files, each named first.
    UNPACK_ONLY_OPTION,         // names: option
    UNPACK_WITH_FILES,          // names: the first file
    UNPACK_NEEDS_TILES,
    UNPACK_NO_REPORT,
    UNPACK_DATA_ERROR,          // names: file, the words of the layer that found the fault
    UNPACK_NO_ARRAY,            // names: file
    UNPACK_ARRAYS_ALIKE,        // names: file, part, two symbols
    UNPACK_ARRAY_UNNAMED,       // names: file, the symbols, part, the name endings looked for
    UNPACK_NO_DATA,             // names: file
    UNPACK_WIDTH_DISAGREES,     // names: file; numbers: the comment's width and height, --width
    UNPACK_MAP_NEEDS_WIDTH,     // names: file
    UNPACK_NOT_WHOLE_ENTRIES,   // names: file; numbers: bytes
    UNPACK_NOT_WHOLE_ROWS,      // names: file; numbers: entries, width
    UNPACK_NEEDS_WIDTH,         // names: file
    UNPACK_NOT_WHOLE_WORDS,     // names: file; numbers: bytes
    UNPACK_NO_PALETTE,          // names: file, the words of the rebuilding
    UNPACKED_INDEXED,           // names: the files read; numbers: width, height, colours
    UNPACKED_TRUE_COLOR,        // names: the files read; numbers: width, height
    // Manifests.
    MANIFEST_ERROR,             // names: the manifest's path, the words; numbers: line (0: none)
};

struct Message {
    MessageKind kind = MessageKind::READING;
    std::vector<int64_t> numbers{};
    std::vector<std::string> names{};
    std::vector<double> reals{};
    int input = -1;  // the run's input it concerns; -1: none (the run fills it in)
};

using MessageSink = std::function<void(const Message&)>;

// printf-style formatting into a string.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tessoir
