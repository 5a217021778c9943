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

}  // namespace tessoir
