// Stand-in for the image transform until the library has it; remove it then. Weak, so that a
// library definition linked in meanwhile takes precedence.
#include <algorithm>

#include "image/image.h"
#include "image/transforms.h"

__attribute__((weak)) void flip_rows(ImageRecord& image) {
    const size_t w = image.width;
    for (size_t top = 0, bottom = image.height; top + 1 < bottom; ++top, --bottom)
        std::swap_ranges(image.pixels.begin() + top * w, image.pixels.begin() + (top + 1) * w,
                         image.pixels.begin() + (bottom - 1) * w);
}
