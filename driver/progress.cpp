#include "driver/progress.h"

namespace tessoir {

std::string progress_update(ProgressLine& line, size_t index, size_t count, std::string_view file,
                            std::chrono::steady_clock::time_point now) {
    if (!line.enabled || now - line.start < line.delay) return {};
    std::string text = "[" + std::to_string(index + 1) + "/" + std::to_string(count) + "] ";
    if (text.size() + file.size() > PROGRESS_COLUMNS) {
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
    std::string text = "\r" + std::string(line.shown, ' ') + "\r";
    line.shown = 0;
    return text;
}

}  // namespace tessoir
