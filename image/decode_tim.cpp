// TIM: 4- and 8-bit images with a colour lookup table; the first table is the palette.
#include "image/decoders.h"

namespace tessoir {

namespace {

constexpr uint64_t FILE_HEADER_SIZE = 8;
constexpr uint64_t BLOCK_HEADER_SIZE = 12;  // block length, position, size
constexpr uint32_t FLAG_HAS_CLUT = 0x08;
constexpr uint32_t MODE_MASK = 0x07;

}  // namespace

// Each length is checked before the bytes it covers are read, since read_u16 and read_u32 check
// nothing. The sums are 64-bit, so a block length near the 32-bit maximum cannot wrap past a
// check.
ImageError decode_tim(ByteSpan file, ImageRecord& image, DecodeContext& context) {
    const uint64_t size = file.size();
    if (size < FILE_HEADER_SIZE) return ImageError::FORMAT;
    const uint32_t flags = read_u32(file, 4);
    if (!(flags & FLAG_HAS_CLUT)) return ImageError::NO_CLUT;
    const uint32_t mode = flags & MODE_MASK;
    if (mode > 1) return ImageError::DEPTH;
    const uint16_t depth = mode == 0 ? 4 : 8;
    const uint64_t colors = uint64_t{1} << depth;

    // The lookup-table block may hold several tables; its length says where the pixels begin.
    if (size < FILE_HEADER_SIZE + 4) return ImageError::FORMAT;
    const uint64_t clut_length = read_u32(file, FILE_HEADER_SIZE);
    // The block must hold the whole first table: 12 + 16 * 2 = 44 bytes at 4 bits, 12 + 256 * 2 =
    // 524 at 8. The palette loop below relies on this.
    if (clut_length < BLOCK_HEADER_SIZE + colors * 2) return ImageError::FORMAT;
    if (FILE_HEADER_SIZE + clut_length > size) return ImageError::FORMAT;

    const uint64_t pixel_block = FILE_HEADER_SIZE + clut_length;
    if (pixel_block + BLOCK_HEADER_SIZE > size) return ImageError::FORMAT;
    const uint64_t stored_width = read_u16(file, pixel_block + 8);
    const uint64_t height = read_u16(file, pixel_block + 10);
    // The file counts width in 16-bit units, each holding four 4-bit or two 8-bit pixels: a stored
    // 64 means 256 or 128 pixels.
    const uint64_t width = stored_width * (depth == 4 ? 4 : 2);
    const uint64_t data_offset = pixel_block + BLOCK_HEADER_SIZE;
    const uint64_t data_bytes = width * height * depth / 8;
    if (data_offset + data_bytes > size) return ImageError::FORMAT;

    if (ImageError e = start_record(image, ImageFormat::TIM, depth, static_cast<uint16_t>(colors), width, height, context); e != ImageError::NONE) return e;
    const uint64_t colors_offset = FILE_HEADER_SIZE + BLOCK_HEADER_SIZE;
    for (uint64_t i = 0; i < colors; ++i) {
        const uint16_t c = read_u16(file, colors_offset + 2 * i);
        // Red sits in the low five bits while the palette wants blue first: 0x7C1F gives blue 248,
        // green 0, red 248. The top bit is dropped, and the fourth byte stays at the zero
        // start_record wrote.
        image.palette[4 * i] = static_cast<uint8_t>(((c >> 10) & 31) << 3);
        image.palette[4 * i + 1] = static_cast<uint8_t>(((c >> 5) & 31) << 3);
        image.palette[4 * i + 2] = static_cast<uint8_t>((c & 31) << 3);
    }

    const uint8_t* data = file.data() + data_offset;
    if (depth == 8) {
        image.pixels.assign(data, data + data_bytes);
    } else {
        // expand_nibbles writes through a bare pointer, so the vector needs its full size first,
        // not just the reserved space. The low nibble is the left pixel.
        image.pixels.resize(image.pixel_count);
        expand_nibbles(data, image.pixels.data(), image.pixel_count, false);
    }
    return ImageError::NONE;
}

}  // namespace tessoir
