// --palette-from: the master palette read from a palette file before the pictures, in its
// order; every picture is renumbered to it in the read pass.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/messages.h"
#include "driver/settings.h"
#include "image/image.h"
#include "palette/palette.h"
#include "tiles/indexed_image.h"

namespace tessoir {

// The colours of the palette file's bytes in their order (a PNG's pixels decoded within
// limits); none after saying why.
std::optional<std::vector<uint16_t>> palette_from_file(const std::string& path, std::span<const uint8_t> bytes,
                                                       const DecodeLimits& limits, const MessageSink& messages);

// Whether a file given as a palette is an editor's (JASC, GIMP, a PNG of its colours, an .act
// table by its name) rather than 15-bit words or Tessoir's arrays.
bool is_editor_palette(const std::string& path, std::span<const uint8_t> bytes);

// The master palette that holds the file's colours: index i the i-th colour, entry 0 the
// transparent colour and in use, the rest free until a picture uses them.
void lay_file_palette(std::span<const uint16_t> colors, PaletteRecord& master);

// Renumbers the picture's used colours (marked) to the file palette laid into master, whose
// first `searched` entries a picture may use (the mode's colours). False after naming the
// picture, the first pixel whose colour the palette lacks, and that colour.
bool renumber_to_file_palette(const std::string& name, IndexedImage& picture, PaletteRecord& master, int searched,
                              const Settings& settings, const MessageSink& messages);

}  // namespace tessoir
