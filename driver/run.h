#pragma once

// The whole conversion: returns the exit status.
int run_conversion(int argc, const char* const* argv);
