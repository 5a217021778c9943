// The dependency file of a run, in the syntax compilers write with -MD, for Make, Ninja and
// CMake's DEPFILE.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessoir {

// A path as Make reads it in a rule: spaces, "#" and "$" escaped; a backslash before a space or
// "#" doubled. Control bytes such as a newline cannot be expressed and come back as "?".
std::string make_escape(std::string_view path);

// "target1 target2 ...: prerequisite1 prerequisite2 ...\n" with every path escaped, long lines
// continued with a backslash; then an empty rule for every prerequisite, so that a deleted
// image makes the target out of date instead of stopping Make.
std::string depfile_text(std::span<const std::string> targets, std::span<const std::string> prerequisites);

// The first path that a rule cannot name, one holding a newline (which ends a rule's line
// whatever escapes it), with its newlines shown as "\n"; nothing when Make can read them all.
std::optional<std::string> path_make_cannot_name(std::span<const std::string> paths);

}  // namespace tessoir
