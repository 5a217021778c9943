// A code block of the README, as the user copies it: the indented lines from the one that
// begins with `first` in the section headed `heading`, indentation removed. Empty when the
// README has no such block.
#pragma once

#include <string>

inline std::string readme_block(const std::string& readme, const std::string& heading, const std::string& first) {
    const size_t section = readme.find("\n" + heading + "\n");
    const size_t start = section == std::string::npos ? section : readme.find("\n    " + first, section);
    if (start == std::string::npos) return "";
    std::string block;
    for (size_t at = start + 1; at < readme.size() && readme.compare(at, 4, "    ") == 0;) {
        const size_t end = readme.find('\n', at);
        block += readme.substr(at + 4, end - at - 4) + "\n";
        at = end + 1;
    }
    return block;
}
