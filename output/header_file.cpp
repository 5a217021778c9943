/*
 * Builds the text of a C header in one string: the guard derived from the name opens it, a first
 * pass over the entries writes the size macros, and a second adds the array declarations if asked
 * for.
 */
#include "output/header_file.h"

#include <cctype>

#include "output/symbol.h"

namespace tessoir {

std::string header_guard(std::string_view name) {
    std::string guard = "TESSOIR_";
    // toupper is undefined for negative char values, hence the cast to unsigned char.
    for (const char c : image_symbol(name, "")) guard += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Avoids a doubled underscore: an empty symbol gives TESSOIR_H.
    if (guard.back() != '_') guard += '_';
    guard += 'H';
    return guard;
}

std::string header_file(std::string_view name, std::span<const HeaderEntry> entries, bool declare) {
    const std::string guard = header_guard(name);
    std::string text = "// " + make_comment_name(name) + ": the arrays written by Tessoir and their sizes in bytes\n";
    text += "#ifndef " + guard + "\n#define " + guard + "\n\n";
    for (const HeaderEntry& entry : entries) {
        const WrittenArray& array = entry.array;
        auto define = [&](std::string_view suffix, uint64_t value) {
            text += "#define " + array.symbol + std::string(suffix) + " " + std::to_string(value) + "\n";
        };
        define("Len", array.bytes);
        define("UnpackedLen", array.unpacked_bytes);
        for (const HeaderMacro& fact : entry.facts) define(fact.suffix, fact.value);
    }
    if (declare && !entries.empty()) {
        // C++ would otherwise mangle the names by its own rules and not link to arrays defined
        // with C linkage.
        text += "\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n";
        for (const HeaderEntry& entry : entries) {
            const WrittenArray& array = entry.array;
            // The bracketed count is in units of this type, so 8 elements of a wide array take 16
            // bytes where short has 16 bits.
            text += array.wide ? "extern const unsigned short " : "extern const unsigned char ";
            text += array.symbol + "[" + std::to_string(array.elements) + "];\n";
        }
        text += "\n#ifdef __cplusplus\n}\n#endif\n";
    }
    text += "\n#endif\n";
    return text;
}

}  // namespace tessoir
