// The texts of the library's messages, as the command line prints them and the report files
// them: one table, one row per kind.
#pragma once

#include <string>
#include <string_view>

#include "base/messages.h"

namespace tessoir {

inline constexpr const char* PREFIX_WARNING = "***WARNING: ";
inline constexpr const char* PREFIX_ERROR = "***ERROR: ";

enum class Stream { OUT, ERR };
enum class Severity { STATUS, WARNING, ERROR };

Severity message_severity(const Message& message);
Stream message_stream(const Message& message);

struct TextOptions {
    // Non-empty: a warning or error is said to concern this input ("***ERROR: ship.bmp:
    // compressed data not supported") unless its words name it already.
    std::string_view input_name{};
    // Quiet runs have no status lines for a warning to share its line with.
    bool quiet = false;
};

// The whole text as printed.
std::string message_text(const Message& message, const TextOptions& options = {});

// A warning's or error's words alone, without its prefix and the blank lines around it.
std::string message_words(const Message& message);

}  // namespace tessoir
