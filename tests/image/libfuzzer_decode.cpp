// Coverage-guided fuzzing of decode_image with clang's libFuzzer (optional; CI runs the
// deterministic fuzz test instead). Example, from a clang build with -DTESSOIR_LIBFUZZER=ON:
//   build-fuzz/tests/image/image_libfuzzer -malloc_limit_mb=64 -max_total_time=60 \
//       corpus_dir tests/fixtures/corpus
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "image/image.h"

using namespace tessoir;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ImageRecord image;
    const ImageError error = decode_image(std::span<const uint8_t>(data, size), image);
    if (error == ImageError::NONE) {
        // Sound record, and no more pixels than the bytes present can expand to (PNG: eight
        // 1-bit pixels per byte, 1032 bytes per compressed byte; others: 255 pixels per 2-byte code).
        const bool true_color = image.kind == PixelKind::TRUE_COLOR;
        const bool png = image.format == ImageFormat::PNG;
        // A true-colour record holds its pixels, or one byte per pixel over a table of colours.
        const bool table = true_color && !image.pixels.empty();
        const bool buffers =
            table ? image.pixels.size() == image.pixel_count && !image.rgba.empty() && image.rgba.size() <= 256 &&
                        *std::max_element(image.pixels.begin(), image.pixels.end()) < image.rgba.size()
            : true_color ? image.rgba.size() == image.pixel_count
                         : image.pixels.size() == image.pixel_count && image.palette.size() == 1024;
        if (!buffers || uint64_t{image.width} * image.height != image.pixel_count ||
            image.pixel_count > uint64_t{size} * (png ? 1032 * 8 : 128)) {
            __builtin_trap();
        }
    } else if (!image.pixels.empty() || !image.palette.empty() || !image.rgba.empty()) {
        __builtin_trap();
    }
    return 0;
}
