/*
 * Derives the names of output files: make_base_name edits one copy of an argument in place through
 * the small helpers, and output_path joins folder, name, suffix and the extension of the syntax.
 */
#include "driver/names.h"

namespace tessoir {

void strip_extension(std::string& text) {
    const size_t dot = text.rfind('.');
    if (dot != std::string::npos) text.resize(dot);
}

void strip_directory(std::string& text) {
    const size_t slash = text.find_last_of("/\\");
    if (slash != std::string::npos) text.erase(0, slash + 1);
}

void replace_chars(std::string& text, std::string_view set, char replacement) {
    for (char& c : text)
        if (set.find(c) != std::string_view::npos) c = replacement;
}

std::string make_base_name(std::string_view argument) {
    std::string name(argument);
    strip_extension(name);
    strip_directory(name);
    replace_chars(name, NAME_UNSAFE_CHARS, '_');
    // Control characters would reach file names and the dependency file.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
    return name;
}

std::string output_path(const Settings& settings, std::string_view name, std::string_view suffix) {
    // The parts are joined as they are, so output_dir must be empty or end in a separator;
    // Syntax::RAW adds nothing after the suffix.
    std::string path = settings.output_dir;
    path += name;
    path += suffix;
    if (settings.syntax == Syntax::C) path += ".c";
    if (settings.syntax == Syntax::GAS || settings.syntax == Syntax::ARMASM) path += ".s";
    return path;
}

}  // namespace tessoir
