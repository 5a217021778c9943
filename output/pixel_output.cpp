/*
 * Converts pixel indices to packed bytes or colour words and saves such blocks through the array
 * writers. Both save functions give save_file a callback that writes the whole content, with the
 * size comment ahead of the array. Raw colour words are first split into bytes and then take the
 * byte path, where the suffix goes unused.
 */
#include "output/pixel_output.h"

#include "output/array_writer.h"
#include "palette/palette.h"

std::vector<uint8_t> pack_pixels_16(std::span<const uint8_t> pixels) {
    // Halving rounds down, which keeps index 2 * k + 1 in range: 5 pixels give 2 bytes. Pixels 0x3
    // and 0xA pack to 0xA3, and higher pixel bits are masked off.
    std::vector<uint8_t> bytes(pixels.size() / 2);
    for (size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<uint8_t>((pixels[2 * k] & 0x0F) | ((pixels[2 * k + 1] & 0x0F) << 4));
    return bytes;
}

std::vector<uint16_t> pixels_to_colors(std::span<const uint8_t> pixels, const PaletteRecord& palette) {
    std::vector<uint16_t> words(pixels.size());
    // The mask keeps the index into colors within 0 to 255, whatever else the remap entry holds.
    for (size_t k = 0; k < pixels.size(); ++k) words[k] = palette.colors[palette.remap[pixels[k]] & 0xFF];
    return words;
}

namespace {

// The size is in bytes before compression, so 240 colour words are reported as 480. FORMAT_RAW
// matches no branch and writes nothing.
void write_size_comment(OutputFile& out, const std::string& name, size_t size, OutputFormat format) {
    const auto bytes = static_cast<int32_t>(size);
    if (format == FORMAT_C) write_c_comment(out, name, bytes);
    if (format == FORMAT_GAS) write_gas_comment(out, name, bytes);
    if (format == FORMAT_ARMASM) write_armasm_comment(out, name, bytes);
}

}  // namespace

int save_pixel_bytes(const std::string& path, const std::string& name, const char* symbol_suffix,
                     std::span<const uint8_t> bytes, bool compress, OutputFormat format) {
    return save_file(path, [&](OutputFile& out) {
        if (format == FORMAT_RAW) {
            write_u8_array(out, name, bytes, compress, format);
            return;
        }
        write_size_comment(out, name, bytes.size(), format);
        write_u8_array(out, name + symbol_suffix, bytes, compress, format);
    });
}

int save_pixel_words(const std::string& path, const std::string& name, const char* symbol_suffix,
                     std::span<const uint16_t> words, bool compress, OutputFormat format) {
    if (format == FORMAT_RAW) {
        // Through the byte writer, so a compressed file is exactly as long as its stream.
        std::vector<uint8_t> bytes(words.size() * 2);
        for (size_t k = 0; k < words.size(); ++k) {
            // 0x7C1F is stored as 0x1F, 0x7C.
            bytes[2 * k] = static_cast<uint8_t>(words[k]);
            bytes[2 * k + 1] = static_cast<uint8_t>(words[k] >> 8);
        }
        return save_pixel_bytes(path, name, symbol_suffix, bytes, compress, format);
    }
    return save_file(path, [&](OutputFile& out) {
        write_size_comment(out, name, words.size() * 2, format);
        write_u16_array(out, name + symbol_suffix, words, compress, format);
    });
}
