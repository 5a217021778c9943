// SPR: frames of 8-bit pixels stacked top to bottom; the first frame's palette is used.
#include "image/decoders.h"

namespace tessoir {

namespace {

constexpr uint64_t HEADER_SIZE = 9;
constexpr uint64_t FRAME_HEADER_SIZE = 770;  // 2-byte field and 256 RGB triples

}  // namespace

ImageError decode_spr(ByteSpan file, ImageRecord& image, DecodeContext& context) {
    const uint64_t size = file.size();
    if (size < HEADER_SIZE) return ImageError::FORMAT;
    const uint64_t frames = read_u16(file, 3);
    const uint64_t frame_width = read_u16(file, 5);
    const uint64_t frame_height = read_u16(file, 7);
    // Both sides must be multiples of 8. Zero passes this test too and goes on to start_record.
    if (frame_width % 8 != 0 || frame_height % 8 != 0) return ImageError::FRAMESIZE;

    const uint64_t frame_pixels = frame_width * frame_height;
    const uint64_t frame_size = FRAME_HEADER_SIZE + frame_pixels;
    // Everything read below lies inside the file because of this check. Two frames of 8 x 8 take 9
    // + 2 * (770 + 64) = 1677 bytes; extra bytes at the end are ignored.
    if (frames == 0 || HEADER_SIZE + frames * frame_size > size) {
        return ImageError::FORMAT;
    }
    if (ImageError e = start_record(image, ImageFormat::SPR, 8, 256, frame_width, frame_height * frames, context); e != ImageError::NONE) return e;

    const uint8_t* rgb = file.data() + HEADER_SIZE + 2;
    for (int i = 0; i < 256; ++i) {
        image.palette[4 * i] = rgb[3 * i + 2];
        image.palette[4 * i + 1] = rgb[3 * i + 1];
        image.palette[4 * i + 2] = rgb[3 * i];
    }
    // Each frame is as wide as the image, so appending its pixels stacks it under the one before:
    // frame f begins at row f * frame_height. The later palettes are stepped over.
    for (uint64_t f = 0; f < frames; ++f) {
        const uint8_t* pixels = file.data() + HEADER_SIZE + f * frame_size + FRAME_HEADER_SIZE;
        image.pixels.insert(image.pixels.end(), pixels, pixels + frame_pixels);
    }
    return ImageError::NONE;
}

}  // namespace tessoir
