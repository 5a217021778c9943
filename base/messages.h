// Messages of a conversion: the library hands them, in order, to a sink owned by the run, as
// values (what happened, the input it concerns, the figures it quotes); only the command line
// turns them into text (progress on standard output, warnings and errors on standard error).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* MESSAGE_PREFIX[3] = {"***DEBUG: ", "***WARNING: ", "***ERROR: "};
inline constexpr const char* PREFIX_WARNING = MESSAGE_PREFIX[1];
inline constexpr const char* PREFIX_ERROR = MESSAGE_PREFIX[2];

enum class Stream { OUT, ERR };

enum class Severity { STATUS, WARNING, ERROR };

// Every message the library gives. The command line's table (driver/message_text.cpp) holds
// the text of each, with the figures in the order listed here.
enum class MessageKind {
    PROGRESS,  // names: the text, shown as it is (reading and saving lines, totals)
    // Reading pictures.
    IMAGE_ERROR,                // numbers: the ImageError
    TRUE_COLOR_TILE_BANKS,      // names: input
    TRUE_COLOR_TOO_MANY,        // names: input; numbers: colours, limit, x, y
    IMAGE_COLORS_EXCEED,        // numbers: colours used, limit
    MASTER_PALETTE_EXCEEDS,     // numbers: limit
    NEED_FREE_COLORS,           // numbers: needed, available
    NO_FREE_INDEX,
    // Tiles and maps.
    NOT_TILE_MULTIPLE,          // numbers: tile size
    TILE_COUNTS,                // numbers: before, after
    TOO_MANY_TILES,             // numbers: kept, limit
    OFFSET_PAST_TILE_LIMIT,     // numbers: offset, limit
    MAP_NOT_SCREEN_BLOCKS,
    // Palette banks.
    BANK_OPTIONS_TOGETHER,
    BANK_NEEDS_16_COLOR_MAP,    // names: option
    BANK_NEEDS_TEXT_MAP,        // names: option
    BANK_NO_COLOR_OFFSET,       // names: option
    BANK_NO_MAP_BANK,
    BANK_NOT_WHOLE_TILES,       // names: input, option, and the metatile note (may be empty)
    BANK_INDEX_CLASH,           // names: input; numbers: index, colour word
    BANK_TILE_SPANS,            // names: input; numbers: x, y, first group, second group
    BANK_TILE_TOO_MANY_COLORS,  // names: input; numbers: x, y, colours, bank capacity
    BANKS_ALLOWED_EXCEEDED,     // numbers: needed, proven (0/1), allowed
    BANKS_LEFT_EXCEEDED,        // numbers: needed, proven (0/1), first bank, banks left
    BANKS_NOT_PACKED,
    BANKS_USED,                 // numbers: banks, proven (0/1)
    // Writing.
    NOT_COMPRESSED,             // names: array name
    NO_PICTURE,                 // names: path, why
};

struct Message {
    MessageKind kind = MessageKind::PROGRESS;
    std::vector<int64_t> numbers{};
    std::vector<std::string> names{};
    int input = -1;  // the run's input it concerns; -1: none known (the run fills it in)
};

using MessageSink = std::function<void(Stream, std::string_view)>;

// printf-style formatting into a string.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
