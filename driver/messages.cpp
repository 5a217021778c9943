/*
 * Builds the run's banner and version texts from one title, which takes in the version number at
 * compile time; a quiet run gets the banner as a single line without its rules.
 */
#include "driver/messages.h"

#include "base/messages.h"

namespace tessoir {

namespace {

constexpr const char* TITLE = "Tessoir Converter v" TESSOIR_VERSION;
constexpr const char* CREDIT = "paletted images to GBA data";

}  // namespace

std::string banner_text(bool quiet) {
    if (quiet) return format_text("%s %s\n", TITLE, CREDIT);
    return format_text("\n=======================\n%s\n-----------------------\n%s\n=======================\n\n", TITLE,
                       CREDIT);
}

std::string version_text() { return format_text("%s\n", TITLE); }

std::string_view tool_version() { return TESSOIR_VERSION; }

}  // namespace tessoir
