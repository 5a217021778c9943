// The command line over the conversion library: parse, check, run, print, save.
#pragma once

namespace tessoir {

// Returns the exit status. Never throws.
int run_command_line(int argc, const char* const* argv);

}  // namespace tessoir
