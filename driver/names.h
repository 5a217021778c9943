// Base names of image files and the paths of the files written for them.
#pragma once

#include <string>
#include <string_view>

#include "driver/settings.h"

namespace tessoir {

// The characters of a file name that are replaced by "_" in its base name.
inline constexpr std::string_view NAME_UNSAFE_CHARS = "#@ &*!\xA3()[]{}^+=-<>?~";

// Cuts the text at its last "." (wherever it stands).
void strip_extension(std::string& text);
// Removes everything up to and including the last "/" or "\".
void strip_directory(std::string& text);
void replace_chars(std::string& text, std::string_view set, char replacement);
// The name without directory and extension, NAME_UNSAFE_CHARS and control characters (bytes
// below 0x20, and 0x7F) replaced by "_".
std::string make_base_name(std::string_view argument);

// output_dir + name + suffix, then ".c" for C and ".s" for the assembler syntaxes.
std::string output_path(const Settings& settings, std::string_view name, std::string_view suffix);

}  // namespace tessoir
