// The "[3/16] ship.bmp" line that a long run keeps on a terminal's standard error, rewritten
// in place with carriage returns and cleared before any other text is printed.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace tessoir {

struct ProgressLine {
    bool enabled = false;  // standard error is a terminal and the run is not quiet
    std::chrono::steady_clock::time_point start{};
    std::chrono::milliseconds delay{1000};  // runs shorter than this never show the line
    size_t shown = 0;                       // characters of the line now on screen
};

inline constexpr size_t PROGRESS_COLUMNS = 79;

// What to write to standard error as image `index` (from 0) of `count` starts at `now`:
// nothing before the delay has passed or when disabled, else the line, padded so that it
// covers a longer one before it, at most PROGRESS_COLUMNS wide (a long name keeps its end).
std::string progress_update(ProgressLine& line, size_t index, size_t count, std::string_view file,
                            std::chrono::steady_clock::time_point now);
// What blanks the line out again (nothing when none is shown).
std::string progress_clear(ProgressLine& line);

}  // namespace tessoir
