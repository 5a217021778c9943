/*
 * Turns file and image names into text for generated sources. image_symbol replaces the dots
 * before it adds the suffix and calls make_symbol, so the suffix goes through the same cutting and
 * cleaning as the name.
 */
#include "output/symbol.h"

namespace tessoir {

namespace {

bool is_identifier_byte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::string make_symbol(std::string_view name) {
    // Cut at the last dot wherever it stands, also inside a directory part.
    if (size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
    // The search sees only what the dot cut left: "a.b/c" is already "a" here, so its symbol is
    // "a" and not "c".
    if (size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos) name = name.substr(slash + 1);

    std::string symbol;
    symbol.reserve(name.size() + 1);
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) symbol += '_';
    for (char c : name) symbol += is_identifier_byte(static_cast<unsigned char>(c)) ? c : '_';
    return symbol;
}

std::string make_comment_name(std::string_view name) {
    std::string shown(name);
    for (char& c : shown) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '_';
    }
    return shown;
}

std::string image_symbol(std::string_view base_name, std::string_view suffix) {
    std::string name(base_name);
    for (char& c : name)
        if (c == '.') c = '_';
    name += suffix;
    return make_symbol(name);
}

}  // namespace tessoir
