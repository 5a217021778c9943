// Console message conventions: progress on stdout, warnings and errors on stderr.
#pragma once

inline constexpr const char* MESSAGE_PREFIX[3] = {"***DEBUG: ", "***WARNING: ", "***ERROR: "};
inline constexpr const char* PREFIX_WARNING = MESSAGE_PREFIX[1];
inline constexpr const char* PREFIX_ERROR = MESSAGE_PREFIX[2];

void print_banner(bool quiet);
// Completes a "Saving ... to: <path>" line with " ... ok" or " ... FAILED!".
void print_status(int result, bool quiet);
