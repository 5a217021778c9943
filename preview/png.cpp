#include "preview/png.h"

#include <spng.h>

#include <cstdlib>
#include <memory>

namespace tessoir {

namespace {

struct ContextDeleter {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
struct BufferDeleter {
    void operator()(void* buffer) const { std::free(buffer); }
};

// PNG limits a side to 2^31 - 1 pixels.
constexpr uint32_t MAX_SIDE = 0x7FFFFFFF;

std::string spng_failure(const char* step, int code) { return std::string(step) + ": " + spng_strerror(code); }

}  // namespace

EncodedPng encode_png(const RgbPicture& picture) {
    EncodedPng png;
    if (picture.width == 0 || picture.height == 0) {
        png.error = "a PNG needs at least one pixel";
        return png;
    }
    if (picture.width > MAX_SIDE || picture.height > MAX_SIDE) {
        png.error = "picture too large for a PNG";
        return png;
    }
    const uint64_t size = uint64_t{3} * picture.width * picture.height;
    if (picture.rgb.size() != size) {
        png.error = "picture holds " + std::to_string(picture.rgb.size()) + " bytes, not " + std::to_string(size);
        return png;
    }
    const std::unique_ptr<spng_ctx, ContextDeleter> context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) {
        png.error = "out of memory for the PNG encoder";
        return png;
    }
    spng_ihdr header{};
    header.width = picture.width;
    header.height = picture.height;
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    int code = spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1);
    if (code == 0) code = spng_set_ihdr(context.get(), &header);
    if (code != 0) {
        png.error = spng_failure("PNG header", code);
        return png;
    }
    code = spng_encode_image(context.get(), picture.rgb.data(), picture.rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    if (code != 0) {
        png.error = spng_failure("PNG encoding", code);
        return png;
    }
    size_t length = 0;
    const std::unique_ptr<void, BufferDeleter> buffer(spng_get_png_buffer(context.get(), &length, &code));
    if (!buffer) {
        png.error = spng_failure("PNG buffer", code);
        return png;
    }
    const auto* bytes = static_cast<const uint8_t*>(buffer.get());
    png.bytes.assign(bytes, bytes + length);
    return png;
}

}  // namespace tessoir
