// The files a run writes, decided once before anything is read: every consumer (the listing of
// --list-outputs, the overwrite check, the write pass, the report and the dependency file)
// walks this one plan, so a file cannot be listed and not written, or written and not listed.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/settings.h"

namespace tessoir {

// What a file holds, which is also the step of the write pass that makes it. HEADER: an
// image's header (input >= 0), or that of the shared tiles or the master palette (input -1).
// Then the preview pictures (--preview): what the console shows, the kept tiles, an image's own
// palette and the master palette. SHARED_TILES: the one tile block of --shared-tiles;
// EDITOR_PALETTE: a palette in an editor's format (--palette-format). DEPFILE and REPORT are
// made by the command line after the run. SOURCE: with --single-file, an image's tiles or
// bitmap, map and own palette in one source file. UNPACKED_PICTURE is the one file of an
// --unpack run, which converts nothing.
enum class OutputKind {
    BITMAP,
    TILES,
    MAP,
    PALETTE,
    MASTER_PALETTE,
    HEADER,
    DEPFILE,
    PREVIEW,
    TILE_SHEET,
    PALETTE_PICTURE,
    MASTER_PALETTE_PICTURE,
    SHARED_TILES,
    EDITOR_PALETTE,
    REPORT,
    SOURCE,
    UNPACKED_PICTURE,
};

// The name a kind has in the report.
std::string_view kind_name(OutputKind kind);

struct PlannedOutput {
    std::string path;
    OutputKind kind = OutputKind::BITMAP;
    int input = -1;      // the input it belongs to; -1: the run's own (master palette, depfile, report)
    std::string symbol;  // the array symbol a header names (data files only)
    std::string lead;    // the status line's text before the path ("Saving map data to: ")
    bool after_run = false;  // made by the command line once the run is over (depfile, report)
};

struct OutputPlan {
    std::vector<PlannedOutput> outputs;  // in the order they are written
    // Per input, then one more for the run's own: the range [first, end) of its outputs.
    std::vector<size_t> first;
    std::vector<size_t> end;

    // The outputs of one input (-1: the master palette and its header and picture).
    std::span<const PlannedOutput> of_input(int input) const;
    // The planned output of that input and kind; null when the plan has none.
    const PlannedOutput* find(int input, OutputKind kind) const;
    // The header that declares a data file: the first one after it among its input's outputs.
    const PlannedOutput* header_of(const PlannedOutput& planned) const;
    // The files the run reads besides the images (--tiles-from, --palette-from), which no output
    // may overwrite and the dependency file names.
    std::vector<std::string> read_files;
};

// The shared tile file's name up to its extension: its tile sheet's and symbol's stem.
std::string shared_tiles_stem(const Settings& settings);

// The plan of a run over these inputs. `pictures`, when not empty, holds the settings of each
// input (a manifest's picture with options of its own); the run's own files follow `settings`.
// An --unpack run's: its picture (under input 0, the tiles file) and the dependency file.
OutputPlan plan_run(const Settings& settings, std::span<const std::string> files,
                    std::span<const Settings> pictures = {});

// The array symbols of an image's data, in the order its files (or its one source file) hold
// them: tiles or bitmap, map, palette; as planned for these settings.
struct PlannedArray {
    OutputKind kind;  // BITMAP, TILES, MAP or PALETTE
    std::string symbol;
};
std::vector<PlannedArray> image_arrays(const Settings& settings, const std::string& name);

}  // namespace tessoir
