/*
 * Builds the strings that draw and erase a one-line progress display. Both functions trust `shown`
 * to match the screen, so a returned string has to be written out before the next call.
 */
#include "driver/progress.h"

namespace tessoir {

std::string progress_update(ProgressLine& line, size_t index, size_t count, std::string_view file,
                            std::chrono::steady_clock::time_point now) {
    if (!line.enabled || now - line.start < line.delay) return {};
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about "..." + std::string.
    std::string text = "[";
    text += std::to_string(index + 1);
    text += '/';
    text += std::to_string(count);
    text += "] ";
    if (text.size() + file.size() > PROGRESS_COLUMNS) {
        // Three characters go to the dots: after "[3/16] " (7 characters), 79 - 7 - 3 = 69 are
        // left for the end of the name.
        const size_t room = PROGRESS_COLUMNS > text.size() + 3 ? PROGRESS_COLUMNS - text.size() - 3 : 0;
        text += "...";
        text += file.substr(file.size() - room);
    } else {
        text += file;
    }
    const size_t width = text.size();
    if (width < line.shown) text.append(line.shown - width, ' ');
    line.shown = width;
    return "\r" + text;
}

std::string progress_clear(ProgressLine& line) {
    if (line.shown == 0) return {};
    // Blanks between two carriage returns: a line of 15 gives 17 characters and leaves the cursor
    // at the left edge.
    std::string text(line.shown + 2, ' ');
    text.front() = '\r';
    text.back() = '\r';
    line.shown = 0;
    return text;
}

}  // namespace tessoir
