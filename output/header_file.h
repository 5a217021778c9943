// The header that goes with an image's data files (or the master palette's): the extern
// declaration of every array as written and the sizes a program needs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/array_writer.h"

namespace tessoir {

// "#define <symbol><suffix> <value>".
struct HeaderMacro {
    std::string suffix;
    uint64_t value = 0;
};

// One array of the header: its symbol and sizes, and the facts that go with it (tile count,
// map width and height, colour count).
struct HeaderEntry {
    WrittenArray array;
    std::vector<HeaderMacro> facts;
};

// The include guard of a header named after name: "TESSOIR_" and the name as an upper-case
// identifier, then "_H".
std::string header_guard(std::string_view name);

// The header text: include guard, then per array "<symbol>Len" (bytes as written),
// "<symbol>UnpackedLen" and its facts, then (when declare is set) the extern declarations inside
// extern "C" for C++. Raw data has no symbols to declare: its header holds the macros only.
std::string header_file(std::string_view name, std::span<const HeaderEntry> entries, bool declare);

}  // namespace tessoir
