/*
 * Turns a preview picture into the bytes of a PNG file in memory, using libspng. Both public
 * functions check the sides and the amount of pixel data, then pass a filled header to one shared
 * encoder; the indexed one also converts its palette and packs its indices into rows first. What
 * the checks reject and what libspng reports comes back as text in the result's error, with bytes
 * left empty.
 */
#include "preview/png.h"

#include <spng.h>

#include <cstdlib>
#include <memory>
#include <span>

namespace tessoir {

namespace {

// Frees the context on whichever return path encode takes.
struct ContextDeleter {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
// libspng hands the finished buffer over to its caller, who releases it with free, not with
// delete.
struct BufferDeleter {
    void operator()(void* buffer) const { std::free(buffer); }
};

// PNG limits a side to 2^31 - 1 pixels.
constexpr uint32_t MAX_SIDE = 0x7FFFFFFF;

std::string spng_failure(const char* step, int code) { return std::string(step) + ": " + spng_strerror(code); }

// The file's header, image and buffer once the pixels are in PNG's own layout.
EncodedPng encode(const spng_ihdr& header, const spng_plte* palette, std::span<const uint8_t> image) {
    // The calls below form a chain: each runs if the code so far is 0, so the first failure is the
    // one reported.
    EncodedPng png;
    const std::unique_ptr<spng_ctx, ContextDeleter> context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) {
        png.error = "out of memory for the PNG encoder";
        return png;
    }
    // A copy, since spng_set_ihdr takes a pointer to a non-const header; the palette below is
    // copied likewise.
    spng_ihdr ihdr = header;
    int code = spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1);
    if (code == 0) code = spng_set_ihdr(context.get(), &ihdr);
    if (code == 0 && palette != nullptr) {
        spng_plte plte = *palette;
        code = spng_set_plte(context.get(), &plte);
    }
    if (code != 0) {
        png.error = spng_failure("PNG header", code);
        return png;
    }
    // SPNG_FMT_PNG means the image already has the layout the header describes, so its length must
    // match that layout exactly. SPNG_ENCODE_FINALIZE also writes the end of the file, without
    // which the buffer would not be a complete PNG.
    code = spng_encode_image(context.get(), image.data(), image.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    if (code != 0) {
        png.error = spng_failure("PNG encoding", code);
        return png;
    }
    size_t length = 0;
    // On failure the pointer is null and the reason is in code.
    const std::unique_ptr<void, BufferDeleter> buffer(spng_get_png_buffer(context.get(), &length, &code));
    if (!buffer) {
        png.error = spng_failure("PNG buffer", code);
        return png;
    }
    const auto* bytes = static_cast<const uint8_t*>(buffer.get());
    png.bytes.assign(bytes, bytes + length);
    return png;
}

EncodedPng failed(std::string error) {
    EncodedPng png;
    png.error = std::move(error);
    return png;
}

// An empty string means both sides are usable.
std::string check_sides(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0) return "a PNG needs at least one pixel";
    if (width > MAX_SIDE || height > MAX_SIDE) return "picture too large for a PNG";
    return "";
}

}  // namespace

EncodedPng encode_png(const RgbPicture& picture) {
    if (std::string error = check_sides(picture.width, picture.height); !error.empty()) return failed(error);
    // Starting from a 64-bit 3 makes the whole product 64-bit. With both sides below 2^31 it stays
    // under 3 x 2^62, which still fits, so the side check has to come first.
    const uint64_t size = uint64_t{3} * picture.width * picture.height;
    if (picture.rgb.size() != size)
        return failed("picture holds " + std::to_string(picture.rgb.size()) + " bytes, not " + std::to_string(size));
    spng_ihdr header{};
    header.width = picture.width;
    header.height = picture.height;
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    return encode(header, nullptr, picture.rgb);
}

EncodedPng encode_indexed_png(const IndexedPicture& picture) {
    if (std::string error = check_sides(picture.width, picture.height); !error.empty()) return failed(error);
    const uint32_t depth = picture.bit_depth;
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8)
        return failed("indexed PNG of " + std::to_string(depth) + " bits a pixel (1, 2, 4 or 8 are possible)");
    const uint64_t pixels = uint64_t{picture.width} * picture.height;
    if (picture.indices.size() != pixels)
        return failed("picture holds " + std::to_string(picture.indices.size()) + " indices, not " +
                      std::to_string(pixels));
    const size_t colors = picture.palette.size();
    // The depth is at most 8 here, so this also keeps the copy below within the 256 entries of
    // spng_plte.
    if (colors == 0 || colors > (size_t{1} << depth))
        return failed("palette of " + std::to_string(colors) + " colours for " + std::to_string(depth) +
                      "-bit indices");
    spng_plte plte{};
    plte.n_entries = static_cast<uint32_t>(colors);
    for (size_t i = 0; i < colors; ++i)
        plte.entries[i] = {picture.palette[i].red, picture.palette[i].green, picture.palette[i].blue, 0};

    // PNG rows pack the leftmost pixel into the highest bits.
    const size_t row_bytes = (size_t{picture.width} * depth + 7) / 8;
    // Rows are rounded up to whole bytes: 5 pixels of 2 bits take (10 + 7) / 8 = 2 bytes. Starting
    // from zero matters because pixels are ORed in, and it leaves the spare bits at a row's end 0.
    std::vector<uint8_t> image(row_bytes * picture.height, 0);
    for (uint32_t y = 0; y < picture.height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x) {
            const uint8_t index = picture.indices[size_t{y} * picture.width + x];
            // An index below the palette size also fits in depth bits, so the shift below cannot
            // spill into a neighbouring pixel.
            if (index >= colors)
                return failed("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") has index " +
                              std::to_string(index) + ", past the palette's " + std::to_string(colors) + " colours");
            const size_t bit = size_t{x} * depth;
            // At depth 2, pixel x = 5 starts at bit 10: byte 1, shifted left by 8 - 2 - 2 = 4, so
            // it lands in bits 5-4.
            image[y * row_bytes + bit / 8] |= static_cast<uint8_t>(index << (8 - depth - bit % 8));
        }
    spng_ihdr header{};
    header.width = picture.width;
    header.height = picture.height;
    header.bit_depth = static_cast<uint8_t>(depth);
    header.color_type = SPNG_COLOR_TYPE_INDEXED;
    return encode(header, &plte, image);
}

}  // namespace tessoir
