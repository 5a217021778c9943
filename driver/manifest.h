// A manifest describes every picture of a game once: groups of pictures converted together
// (one group is what one command line converts: its pictures share a master palette, or banks),
// each group's options and a picture's own, under the option table's long names. It is a TOML
// file; reading it gives each group's settings and files, or its faults with their lines.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/messages.h"
#include "driver/settings.h"

namespace tessoir {

struct ManifestGroup {
    int line = 0;                    // where its [[group]] begins
    Settings settings;               // the command line's, then the manifest's for the whole group
    std::vector<std::string> files;  // its pictures, in order, as the run is given them
    // Per file, the settings its files are written by, when some picture has options of its
    // own (they differ from the group's in OptionScope::PICTURE options only); else empty.
    std::vector<Settings> pictures;
};

struct Manifest {
    std::vector<ManifestGroup> groups;  // in the manifest's order
    // The folders that wildcards were matched in: a picture added there or taken away changes
    // what the manifest names.
    std::vector<std::string> searched;
    std::vector<Message> warnings;  // those the options' values gave, in order
    std::vector<Message> errors;    // MANIFEST_ERROR each; none when the groups can be converted
};

// The files a pattern names, sorted by their bytes; the folders its wildcards were matched in go
// to `searched`. A pattern without *, ? or [ names itself, whether or not it exists (the run then
// says what is missing); one with them names the regular files that match, "*" and "?" matching
// neither "/" nor a leading ".".
using ExpandPattern =
    std::function<std::vector<std::string>(const std::string& pattern, std::vector<std::string>& searched)>;
std::vector<std::string> expand_pattern(const std::string& pattern, std::vector<std::string>& searched);

// Reads the manifest `text` of the file at `path`. Every group starts from `base`, the command
// line's settings; the manifest's options follow, a later one overriding an earlier one as on a
// command line: the top level's, then the group's, then a picture's. Paths in the manifest are
// relative to its folder: the pictures, and output-dir, which lies under the command line's -o
// when one was given (the outputs go to that folder, or the manifest's, when none is named).
Manifest read_manifest(const std::string& path, std::string_view text, const Settings& base,
                       const ExpandPattern& expand = expand_pattern);

}  // namespace tessoir
