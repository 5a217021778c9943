// Writing a finished file to disk without ever leaving a partial one behind.
#pragma once

#include <string>
#include <string_view>

namespace tessoir {

// Writes content to path through a temporary file beside it that is renamed into place, so a
// failure leaves the previous file as it was. A replaced file keeps its permission bits, a new
// one gets 0664 before the umask; a read-only file is not replaced. A symbolic link at the path
// is replaced itself, never the file it names. A folder is not replaced (EISDIR), nor a named
// pipe, a device or a socket (NOT_A_REGULAR_FILE), none of which is ever opened. A regular file
// that already holds exactly this content is left untouched (its modification time too).
// Returns 0, or the errno of the first failure.
int save_file(const std::string& path, std::string_view content);

// save_file's error for a path that holds something other than a file, a link or a folder.
inline constexpr int NOT_A_REGULAR_FILE = -1;

// What a save_file error says, for the message about path: strerror's text, or what is there.
std::string save_error_text(const std::string& path, int error);

// Removes the temporary file of a save in progress and ends the process with the signal's
// usual status; installed for SIGINT, SIGTERM and SIGHUP.
void install_interrupt_cleanup();

}  // namespace tessoir
