// An --unpack run: console data read back from files (tiles or a bitmap, a map, a palette; raw,
// or the arrays of C or assembler text; packed or plain) and saved as the picture it shows, an
// indexed PNG (RGB for 15-bit colour words) that converts back to the same data with the same
// options. Nothing is converted.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/messages.h"
#include "driver/output_plan.h"
#include "driver/run.h"
#include "driver/settings.h"

namespace tessoir {

// The data files the run reads, in the order tiles, map, palette (those that are named, each
// once: one text file may hold all three).
std::vector<std::string> unpack_inputs(const Settings& settings);

// Why the options make no run, as the error to say; nothing when they do. --unpack takes no
// picture files, needs --tiles and writes no report; --tiles, --map, --palette, --width and
// --bpp belong to it.
std::optional<Message> unpack_option_error(const Settings& settings, std::span<const std::string> files);

// Reads the data the settings name, rebuilds the picture and saves it through io as the plan's
// picture. The options that shaped the data say how to read it: the depth (-c or --bpp), the
// tile size (-t; 8 with a map, -m or --frame, else 1), -T, --frame, -tc, -v, -mc, -mm, -rs, -b, and the blocks
// packed (-Z, -zt, -zm, -zp) with the codec (-ap, -aps, --codec). Returns the exit status: 0,
// or 1 after one error that names the file and what is wrong, with nothing saved.
int run_unpack(const Settings& settings, const OutputPlan& plan, const RunIo& io);

}  // namespace tessoir
