// The manual page (man 1 tessoir), made from the option table like the usage text.
#pragma once

#include <string>

namespace tessoir {

// The page in the man macros of roff; it holds no date, so every build makes the same page.
std::string man_page();

}  // namespace tessoir
