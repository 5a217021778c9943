/*
 * Writes the kept tiles of a sliced image to a tile data file, in one of three pixel forms and
 * four output formats. Each public function only fixes the format and forwards to the helper for
 * its pixel form. The helper encodes the tiles and hands the result straight to the shared pixel
 * writer, whose return value travels back to the caller unchanged. Nothing is kept between calls,
 * so the functions can be called in any order, and the same arguments give the same encoded tiles
 * in every format of one pixel form.
 */
#include "tiles/tile_output.h"

#include "output/pixel_output.h"
#include "tiles/tile_data.h"

namespace {

// All three helpers pass this to the writer along with the name, so a change here reaches every
// save function. It does not tell the pixel forms apart: 16, 256 and truecolor data saved under
// one name get the same suffix.
constexpr const char* SUFFIX = "_Tiles";

// The tiles are picked through `kept` and not through the map, so the list has to belong to the
// map that is saved with them. With kept = {0, 2, 5}, map index 1 (before any offset) stands for
// the tile at sequence position 2.
int save_16(const std::string& path, const std::string& name, const ImageRecord& image, std::span<const uint32_t> kept,
            uint32_t tile_size, bool compress, OutputFormat format) {
    // `compress` goes to the writer and not to the encoder, so the tiles are encoded the same way
    // with or without it.
    return save_pixel_bytes(path, name, SUFFIX, encode_tiles_16(image, kept, tile_size), compress, format);
}

// Differs from save_16 only in the encoder; suffix, byte writer and error result are shared.
int save_256(const std::string& path, const std::string& name, const ImageRecord& image, std::span<const uint32_t> kept,
             uint32_t tile_size, bool compress, OutputFormat format) {
    return save_pixel_bytes(path, name, SUFFIX, encode_tiles_256(image, kept, tile_size), compress, format);
}

// The only helper that needs the palette, which goes to the encoder and is not handed to the
// writer.
int save_truecolor(const std::string& path, const std::string& name, const ImageRecord& image,
                   const PaletteRecord& palette, std::span<const uint32_t> kept, uint32_t tile_size, bool compress,
                   OutputFormat format) {
    // This encoder's result goes to the word writer, while the other two helpers use the byte
    // writer, so encoder and writer have to be changed as a pair.
    return save_pixel_words(path, name, SUFFIX, encode_tiles_truecolor(image, palette, kept, tile_size), compress,
                            format);
}

}  // namespace

int save_tiles_16_raw(const std::string& path, const std::string& name, const ImageRecord& image,
                      std::span<const uint32_t> kept, uint32_t tile_size, bool compress) {
    return save_16(path, name, image, kept, tile_size, compress, FORMAT_RAW);
}
int save_tiles_16_c(const std::string& path, const std::string& name, const ImageRecord& image,
                    std::span<const uint32_t> kept, uint32_t tile_size, bool compress) {
    return save_16(path, name, image, kept, tile_size, compress, FORMAT_C);
}
int save_tiles_16_gas(const std::string& path, const std::string& name, const ImageRecord& image,
                      std::span<const uint32_t> kept, uint32_t tile_size, bool compress) {
    return save_16(path, name, image, kept, tile_size, compress, FORMAT_GAS);
}
int save_tiles_16_armasm(const std::string& path, const std::string& name, const ImageRecord& image,
                         std::span<const uint32_t> kept, uint32_t tile_size, bool compress) {
    return save_16(path, name, image, kept, tile_size, compress, FORMAT_ARMASM);
}
int save_tiles_256_raw(const std::string& path, const std::string& name, const ImageRecord& image,
                       std::span<const uint32_t> kept, uint32_t tile_size, bool compress) {
    return save_256(path, name, image, kept, tile_size, compress, FORMAT_RAW);
}
int save_tiles_256_c(const std::string& path, const std::string& name, const ImageRecord& image,
                     std::span<const uint32_t> kept, uint32_t tile_size, bool compress) {
    return save_256(path, name, image, kept, tile_size, compress, FORMAT_C);
}
int save_tiles_256_gas(const std::string& path, const std::string& name, const ImageRecord& image,
                       std::span<const uint32_t> kept, uint32_t tile_size, bool compress) {
    return save_256(path, name, image, kept, tile_size, compress, FORMAT_GAS);
}
int save_tiles_256_armasm(const std::string& path, const std::string& name, const ImageRecord& image,
                          std::span<const uint32_t> kept, uint32_t tile_size, bool compress) {
    return save_256(path, name, image, kept, tile_size, compress, FORMAT_ARMASM);
}
int save_tiles_truecolor_raw(const std::string& path, const std::string& name, const ImageRecord& image,
                             const PaletteRecord& palette, std::span<const uint32_t> kept, uint32_t tile_size,
                             bool compress) {
    return save_truecolor(path, name, image, palette, kept, tile_size, compress, FORMAT_RAW);
}
int save_tiles_truecolor_c(const std::string& path, const std::string& name, const ImageRecord& image,
                           const PaletteRecord& palette, std::span<const uint32_t> kept, uint32_t tile_size,
                           bool compress) {
    return save_truecolor(path, name, image, palette, kept, tile_size, compress, FORMAT_C);
}
int save_tiles_truecolor_gas(const std::string& path, const std::string& name, const ImageRecord& image,
                             const PaletteRecord& palette, std::span<const uint32_t> kept, uint32_t tile_size,
                             bool compress) {
    return save_truecolor(path, name, image, palette, kept, tile_size, compress, FORMAT_GAS);
}
int save_tiles_truecolor_armasm(const std::string& path, const std::string& name, const ImageRecord& image,
                                const PaletteRecord& palette, std::span<const uint32_t> kept, uint32_t tile_size,
                                bool compress) {
    return save_truecolor(path, name, image, palette, kept, tile_size, compress, FORMAT_ARMASM);
}
