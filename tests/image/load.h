// A picture file read and decoded, as the run does it in two steps.
#pragma once

#include <string>
#include <vector>

#include "image/image.h"

inline tessoir::ImageError load_image(const std::string& path, tessoir::ImageRecord& image) {
    image = tessoir::ImageRecord{};
    std::vector<uint8_t> bytes;
    if (const tessoir::ImageError error = tessoir::read_image_file(path, bytes); error != tessoir::ImageError::NONE)
        return error;
    return tessoir::decode_image(bytes, image);
}
