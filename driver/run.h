// One conversion run over images in memory: the read pass, the write pass and the closing
// summary. What is to be written and every message reach the caller through RunIo, in order.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/messages.h"
#include "driver/output_plan.h"
#include "driver/settings.h"
#include "image/image.h"

namespace tessoir {

// A file the run produced: where it goes, what it holds, and the array symbol inside (empty for
// raw data).
struct OutputFile {
    std::string path;
    OutputKind kind = OutputKind::BITMAP;
    std::string symbol;
    std::string content;
    size_t planned = 0;  // its place in the run's plan
};

struct RunIo {
    MessageSink messages;
    // Reads an input file whole (read_image_file by default).
    std::function<ImageError(const std::string& path, std::vector<uint8_t>& bytes)> read_file = read_image_file;
    // Writes a file; returns false when it could not (after saying why).
    std::function<bool(const OutputFile& file)> save;
    // Told, on the calling thread, when the write pass comes to image `index` (from 0) of
    // `count`; may be empty.
    std::function<void(size_t index, size_t count, const std::string& file)> starting_image;
};

struct RunReport;

// Converts the files: returns the exit status (0, or 1 after a fatal error or a failed save).
// With a report, what the run did is gathered into it as well.
// The plan is the run's (plan_run over the same settings and files).
int run_conversion(const Settings& settings, const OutputPlan& plan, std::span<const std::string> files,
                   const RunIo& io, RunReport* report = nullptr);

}  // namespace tessoir
