// The run's own texts: banner and save status.
#pragma once

#include <string>

std::string banner_text(bool quiet);
// The --version line: name and version.
std::string version_text();
// Completes a "Saving ... to: <path>" line.
std::string status_text(bool saved);
