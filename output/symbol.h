// Names as they appear inside generated sources.
#pragma once

#include <string>
#include <string_view>

namespace tessoir {

// The symbol for a C or assembler array: the name is cut at its last ".", then everything up
// to its last "/" or "\" is dropped; what is left is made a valid identifier (bytes outside
// [A-Za-z0-9_] become "_", a leading digit gets "_" in front, nothing at all becomes "_").
std::string make_symbol(std::string_view name);

// The name as shown in a size comment: control bytes become "_" so that the name cannot end
// the comment's line.
std::string make_comment_name(std::string_view name);

// The symbol of an image's array: the base name with every "." made "_" (so that the arrays of
// "my.level" do not all become "my"), then the suffix, then make_symbol.
std::string image_symbol(std::string_view base_name, std::string_view suffix);

}  // namespace tessoir
