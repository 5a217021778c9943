// The run's own texts: banner and save status.
#pragma once

#include <string>
#include <string_view>

namespace tessoir {

std::string banner_text(bool quiet);
// The --version line: name and version.
std::string version_text();
// The version number the banner shows ("0.13").
std::string_view tool_version();

}  // namespace tessoir
