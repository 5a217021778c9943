// Reads a PNG file back into 8-bit RGB pixels with libspng.
#pragma once

#include <spng.h>

#include <cstdint>
#include <memory>
#include <vector>

struct DecodedPng {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bit_depth = 0;  // as the file stores its pixels
    uint8_t color_type = 0;
    std::vector<uint8_t> rgb;  // red, green, blue per pixel, rows top first
    int error = 0;             // a libspng error code; 0 when the pixels were read
};

inline DecodedPng read_png(const std::vector<uint8_t>& file) {
    DecodedPng decoded;
    const std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> context(spng_ctx_new(0), spng_ctx_free);
    spng_ihdr header{};
    size_t size = 0;
    if ((decoded.error = spng_set_png_buffer(context.get(), file.data(), file.size())) != 0 ||
        (decoded.error = spng_get_ihdr(context.get(), &header)) != 0 ||
        (decoded.error = spng_decoded_image_size(context.get(), SPNG_FMT_RGB8, &size)) != 0)
        return decoded;
    decoded.width = header.width;
    decoded.height = header.height;
    decoded.bit_depth = header.bit_depth;
    decoded.color_type = header.color_type;
    decoded.rgb.resize(size);
    decoded.error = spng_decode_image(context.get(), decoded.rgb.data(), size, SPNG_FMT_RGB8, 0);
    return decoded;
}
