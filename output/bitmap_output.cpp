/*
 * Saves an image's pixels as a bitmap in three steps: a public function fixes the colour mode and
 * output format, one of three helpers converts the pixels to bytes or 16-bit colours, and
 * save_pixel_bytes or save_pixel_words takes them from there. The saver's return value is passed
 * back unchanged. No state is kept here between calls, and the image and palette are only read.
 */
#include "output/bitmap_output.h"

#include "image/image.h"
#include "output/pixel_output.h"

namespace {

constexpr const char* SUFFIX = "_Bitmap";

// The view borrows the image's buffer and covers pixel_count entries, not the buffer's whole
// length. The count must not exceed what the buffer holds, and the image must outlive the view.
std::span<const uint8_t> pixels_of(const ImageRecord& image) { return {image.pixels.data(), image.pixel_count}; }

int save_16(const std::string& path, const std::string& name, const ImageRecord& image, bool compress,
            OutputFormat format) {
    // Two pixels share a byte, so 64 pixels become 32 bytes. The packed temporary lives until the
    // call returns, so the saver can read it without owning it.
    return save_pixel_bytes(path, name, SUFFIX, pack_pixels_16(pixels_of(image)), compress, format);
}

int save_256(const std::string& path, const std::string& name, const ImageRecord& image, bool compress,
             OutputFormat format) {
    // One byte per pixel already is the output layout, so the pixels go on without a conversion or
    // a palette lookup.
    return save_pixel_bytes(path, name, SUFFIX, pixels_of(image), compress, format);
}

int save_truecolor(const std::string& path, const std::string& name, const ImageRecord& image,
                   const PaletteRecord& palette, bool compress, OutputFormat format) {
    // The palette is applied here, so the output holds colours instead of indexes and takes two
    // bytes per pixel: 64 pixels make 128 bytes.
    return save_pixel_words(path, name, SUFFIX, pixels_to_colors(pixels_of(image), palette), compress, format);
}

}  // namespace

int save_bitmap_16_raw(const std::string& path, const std::string& name, const ImageRecord& image, bool compress) {
    return save_16(path, name, image, compress, FORMAT_RAW);
}
int save_bitmap_16_c(const std::string& path, const std::string& name, const ImageRecord& image, bool compress) {
    return save_16(path, name, image, compress, FORMAT_C);
}
int save_bitmap_16_gas(const std::string& path, const std::string& name, const ImageRecord& image, bool compress) {
    return save_16(path, name, image, compress, FORMAT_GAS);
}
int save_bitmap_16_armasm(const std::string& path, const std::string& name, const ImageRecord& image, bool compress) {
    return save_16(path, name, image, compress, FORMAT_ARMASM);
}

int save_bitmap_256_raw(const std::string& path, const std::string& name, const ImageRecord& image, bool compress) {
    return save_256(path, name, image, compress, FORMAT_RAW);
}
int save_bitmap_256_c(const std::string& path, const std::string& name, const ImageRecord& image, bool compress) {
    return save_256(path, name, image, compress, FORMAT_C);
}
int save_bitmap_256_gas(const std::string& path, const std::string& name, const ImageRecord& image, bool compress) {
    return save_256(path, name, image, compress, FORMAT_GAS);
}
int save_bitmap_256_armasm(const std::string& path, const std::string& name, const ImageRecord& image, bool compress) {
    return save_256(path, name, image, compress, FORMAT_ARMASM);
}

// The true-colour group needs the palette that the image's pixel values index, since the lookup
// happens while saving.
int save_bitmap_truecolor_raw(const std::string& path, const std::string& name, const ImageRecord& image,
                              const PaletteRecord& palette, bool compress) {
    return save_truecolor(path, name, image, palette, compress, FORMAT_RAW);
}
int save_bitmap_truecolor_c(const std::string& path, const std::string& name, const ImageRecord& image,
                            const PaletteRecord& palette, bool compress) {
    return save_truecolor(path, name, image, palette, compress, FORMAT_C);
}
int save_bitmap_truecolor_gas(const std::string& path, const std::string& name, const ImageRecord& image,
                              const PaletteRecord& palette, bool compress) {
    return save_truecolor(path, name, image, palette, compress, FORMAT_GAS);
}
int save_bitmap_truecolor_armasm(const std::string& path, const std::string& name, const ImageRecord& image,
                                 const PaletteRecord& palette, bool compress) {
    return save_truecolor(path, name, image, palette, compress, FORMAT_ARMASM);
}
