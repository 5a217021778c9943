// PNG files of preview pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "preview/picture.h"

namespace tessoir {

struct EncodedPng {
    std::vector<uint8_t> bytes;  // the whole file
    std::string error;           // empty when bytes hold the file
};

// An 8-bit RGB PNG of the picture. A picture with no pixels, or whose pixel bytes do not
// match its size, gives an error.
EncodedPng encode_png(const RgbPicture& picture);

// An indexed PNG at the picture's bit depth (1, 2, 4 or 8) with its palette (1 to 2^depth
// colours), so that a reader gets back every index as it is. An index past the palette, a
// depth PNG has not, or pixels that do not match the size give an error.
EncodedPng encode_indexed_png(const IndexedPicture& picture);

}  // namespace tessoir
