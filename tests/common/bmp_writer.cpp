/*
 * Builds a whole BMP file in memory and hands it to write_bytes in one go. bmp_file sizes the
 * buffer and fills the headers, and the two writers then put in the palette or pixels, turning
 * rows upside down and RGB into the blue, green, red order of the format. Each writer computes the
 * same pixel offset as bmp_file, so these must change together.
 */
#include "common/bmp_writer.h"

#include <vector>

#include "common/files.h"

namespace {

// A bottom-up BMP of the given depth with its headers filled in and zero pixels.
std::vector<uint8_t> bmp_file(uint32_t width, uint32_t height, uint16_t bits, uint32_t entries, uint32_t stride) {
    const uint32_t offset = 14 + 40 + 4 * entries;
    std::vector<uint8_t> file(offset + size_t{stride} * height, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, offset);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    file[26] = 1;
    file[28] = static_cast<uint8_t>(bits);
    put32(34, stride * height);
    // A count of 0 stands for the full 256 colours in the format, so only smaller palettes are
    // given by number.
    if (bits <= 8) put32(46, entries < 256 ? entries : 0);
    return file;
}

}  // namespace

bool write_bmp8(const std::filesystem::path& path, uint32_t width, uint32_t height, std::span<const uint8_t> indices,
                std::span<const uint8_t> rgb) {
    const uint32_t entries = static_cast<uint32_t>(rgb.size() / 3);
    // Rows are padded to a multiple of four bytes: width 5 gives stride 8. The padding stays zero
    // from bmp_file.
    const uint32_t stride = (width + 3) / 4 * 4;
    const uint32_t offset = 14 + 40 + 4 * entries;
    std::vector<uint8_t> file = bmp_file(width, height, 8, entries, stride);
    // Palette entries take four bytes, and the fourth stays zero.
    for (uint32_t i = 0; i < entries; ++i) {
        file[54 + 4 * i] = rgb[3 * i + 2];
        file[54 + 4 * i + 1] = rgb[3 * i + 1];
        file[54 + 4 * i + 2] = rgb[3 * i];
    }
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            file[offset + size_t{height - 1 - y} * stride + x] = indices[size_t{y} * width + x];
    return write_bytes(path, file);
}

bool write_bmp24(const std::filesystem::path& path, uint32_t width, uint32_t height, std::span<const uint8_t> rgb) {
    const uint32_t stride = (3 * width + 3) / 4 * 4;
    const uint32_t offset = 14 + 40;
    std::vector<uint8_t> file = bmp_file(width, height, 24, 0, stride);
    // The file stores the bottom row first: with height 3, source row 0 lands in file row 2.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t k = 0; k < 3; ++k)
                file[offset + size_t{height - 1 - y} * stride + 3 * x + k] = rgb[3 * (size_t{y} * width + x) + 2 - k];
    return write_bytes(path, file);
}
