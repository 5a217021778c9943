// The run's own texts: banner and save status.
#pragma once

#include <string>

std::string banner_text(bool quiet);
// Completes a "Saving ... to: <path>" line.
std::string status_text(bool saved);
