// The state of one conversion run and the pass that writes its output files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/image.h"
#include "palette/palette.h"

struct RunState {
    std::vector<std::string> base_names;
    std::vector<std::unique_ptr<ImageRecord>> images;
    std::vector<PaletteRecord> image_palettes;
    PaletteRecord master_palette;
    uint16_t background_color = 0;
    int colors_before = 0;
};

// Writes every image's files and then the master palette. Returns false when any save failed.
bool write_pass(RunState& run);
