/*
 * Searches for the prefix anywhere, as messages may open with line breaks, and returns what
 * follows without trailing newlines and spaces.
 */
#include "driver/report.h"

#include "base/messages.h"

std::string warning_of_message(std::string_view text) {
    const size_t at = text.find(PREFIX_WARNING);
    if (at == std::string_view::npos) return {};
    std::string_view warning = text.substr(at + std::string_view(PREFIX_WARNING).size());
    while (!warning.empty() && (warning.back() == '\n' || warning.back() == ' ')) warning.remove_suffix(1);
    return std::string(warning);
}
