// Writing a finished file to disk without ever leaving a partial one behind.
#pragma once

#include <string>
#include <string_view>

// Writes content to path through a temporary file beside it that is renamed into place, so a
// failure leaves the previous file as it was. A replaced file keeps its permission bits, a new
// one gets 0664 before the umask; a read-only file is not replaced. Devices and pipes are
// written in place; a link to a regular file is followed. A regular file that already holds
// exactly this content is left untouched (its modification time too). Returns 0, or the errno of the
// first failure.
int save_file(const std::string& path, std::string_view content);

// Removes the temporary file of a save in progress and ends the process with the signal's
// usual status; installed for SIGINT, SIGTERM and SIGHUP.
void install_interrupt_cleanup();
