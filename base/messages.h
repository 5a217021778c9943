// Messages of a conversion: the library hands them, in order, to a sink owned by the run; the
// command line prints them (progress on standard output, warnings and errors on standard error).
#pragma once

#include <functional>
#include <string>
#include <string_view>

inline constexpr const char* MESSAGE_PREFIX[3] = {"***DEBUG: ", "***WARNING: ", "***ERROR: "};
inline constexpr const char* PREFIX_WARNING = MESSAGE_PREFIX[1];
inline constexpr const char* PREFIX_ERROR = MESSAGE_PREFIX[2];

enum class Stream { OUT, ERR };

using MessageSink = std::function<void(Stream, std::string_view)>;

// printf-style formatting into a string.
std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
