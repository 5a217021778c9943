// PNG through libspng: indexed images keep their indices and palette; every other colour type
// becomes a true-colour record.
#include <spng.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "image/decoders.h"

namespace {

constexpr uint32_t MAX_SIDE = 16384;
// Deflate turns one compressed byte into at most 1032 bytes (a 258-byte match in two bits).
constexpr uint64_t MAX_INFLATE_RATIO = 1032;
// Ancillary chunks (text, profiles) are kept by libspng while it reads; a compressed text
// chunk may expand, but never by more than this over the whole file.
constexpr uint64_t CHUNK_CACHE_RATIO = 16;
constexpr uint64_t CHUNK_CACHE_SLACK = 64 * 1024;
constexpr uint64_t SIGNATURE_SIZE = 8;
constexpr uint64_t CHUNK_OVERHEAD = 12;  // length, type and CRC

// libspng's memory goes through operator new like the rest of the decoder's, so that a failed
// allocation gives the same error and the fuzz test sees every request. Each block carries its
// size in front for realloc.
constexpr size_t BLOCK_HEADER = alignof(std::max_align_t);

void* block_malloc(size_t size) {
    if (size > SIZE_MAX - BLOCK_HEADER) return nullptr;
    try {
        auto* block = static_cast<unsigned char*>(::operator new(size + BLOCK_HEADER));
        std::memcpy(block, &size, sizeof size);
        return block + BLOCK_HEADER;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

size_t block_size(void* p) {
    size_t size = 0;
    std::memcpy(&size, static_cast<unsigned char*>(p) - BLOCK_HEADER, sizeof size);
    return size;
}

void block_free(void* p) {
    if (p) ::operator delete(static_cast<unsigned char*>(p) - BLOCK_HEADER);
}

void* block_calloc(size_t count, size_t size) {
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    void* p = block_malloc(count * size);
    if (p) std::memset(p, 0, count * size);
    return p;
}

void* block_realloc(void* p, size_t size) {
    if (!p) return block_malloc(size);
    void* moved = block_malloc(size);
    if (!moved) return nullptr;
    std::memcpy(moved, p, std::min(size, block_size(p)));
    block_free(p);
    return moved;
}

struct ContextFree {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

ImageError error_of(int spng_error) { return spng_error == SPNG_EMEM ? ImageError::MEMORY : ImageError::FORMAT; }

uint32_t read_u32_big(ByteSpan bytes, uint64_t offset) {
    return (static_cast<uint32_t>(bytes[offset]) << 24) | (static_cast<uint32_t>(bytes[offset + 1]) << 16) |
           (static_cast<uint32_t>(bytes[offset + 2]) << 8) | static_cast<uint32_t>(bytes[offset + 3]);
}

constexpr uint8_t END_CHUNK[CHUNK_OVERHEAD] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};

struct ChunkScan {
    uint64_t image_data_bytes = 0;  // compressed image data the file holds
    bool whole_end_chunk = false;   // the end marker is there with its checksum (libspng does not read it)
};

// Walks the chunk headers; the chunks themselves are checked by libspng.
ChunkScan scan_chunks(ByteSpan file) {
    ChunkScan scan;
    uint64_t at = SIGNATURE_SIZE;
    while (at + CHUNK_OVERHEAD <= file.size()) {
        const uint64_t length = read_u32_big(file, at);
        if (std::memcmp(file.data() + at + 4, "IDAT", 4) == 0) {
            scan.image_data_bytes += std::min<uint64_t>(length, file.size() - at - CHUNK_OVERHEAD);
        }
        if (std::memcmp(file.data() + at + 4, "IEND", 4) == 0) {
            scan.whole_end_chunk = std::memcmp(file.data() + at, END_CHUNK, CHUNK_OVERHEAD) == 0;
            break;
        }
        at += CHUNK_OVERHEAD + length;
    }
    return scan;
}

uint32_t channels_of(uint8_t color_type) {
    switch (color_type) {
        case SPNG_COLOR_TYPE_TRUECOLOR:
            return 3;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
            return 2;
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
            return 4;
        default:
            return 1;
    }
}

// Packed indices of 1, 2 or 4 bits, leftmost pixel in the high bits, to one byte each.
void unpack_indices(const uint8_t* packed, uint64_t row_bytes, uint32_t depth, uint64_t width, uint64_t height,
                    uint8_t* out) {
    const unsigned mask = (1u << depth) - 1;
    const unsigned per_byte = 8 / depth;
    for (uint64_t r = 0; r < height; ++r) {
        const uint8_t* row = packed + r * row_bytes;
        uint8_t* dst = out + r * width;
        if (depth == 4) {
            expand_nibbles(row, dst, width, true);
            continue;
        }
        for (uint64_t x = 0; x < width; ++x) {
            const unsigned shift = 8 - depth * (1 + static_cast<unsigned>(x % per_byte));
            dst[x] = static_cast<uint8_t>((row[x / per_byte] >> shift) & mask);
        }
    }
}

ImageError decode_indexed(spng_ctx* context, const spng_ihdr& header, ImageRecord& image) {
    spng_plte plte{};
    if (int e = spng_get_plte(context, &plte); e != SPNG_OK) return error_of(e);
    if (plte.n_entries == 0 || plte.n_entries > 256) return ImageError::FORMAT;
    // 1- and 2-bit images take the 4-bit form: the rest of the program knows only 4 and 8.
    const uint16_t depth = header.bit_depth == 8 ? 8 : 4;
    if (ImageError e = start_record(image, ImageFormat::PNG, depth, static_cast<uint16_t>(plte.n_entries), header.width,
                                    header.height);
        e != ImageError::NONE) {
        return e;
    }
    for (uint32_t i = 0; i < plte.n_entries; ++i) {
        image.palette[4 * i] = plte.entries[i].blue;
        image.palette[4 * i + 1] = plte.entries[i].green;
        image.palette[4 * i + 2] = plte.entries[i].red;
    }

    size_t packed_size = 0;
    if (int e = spng_decoded_image_size(context, SPNG_FMT_PNG, &packed_size); e != SPNG_OK) return error_of(e);
    image.pixels.resize(image.pixel_count);
    if (header.bit_depth == 8) {
        if (packed_size != image.pixels.size()) return ImageError::FORMAT;
        if (int e = spng_decode_image(context, image.pixels.data(), packed_size, SPNG_FMT_PNG, 0); e != SPNG_OK) {
            return error_of(e);
        }
    } else {
        std::vector<uint8_t> packed(packed_size);
        if (int e = spng_decode_image(context, packed.data(), packed.size(), SPNG_FMT_PNG, 0); e != SPNG_OK) {
            return error_of(e);
        }
        unpack_indices(packed.data(), packed_size / header.height, header.bit_depth, header.width, header.height,
                       image.pixels.data());
    }
    // An index beyond the palette is an error of the file; libspng would draw it black.
    if (plte.n_entries < 256 && *std::max_element(image.pixels.begin(), image.pixels.end()) >= plte.n_entries) {
        return ImageError::FORMAT;
    }
    return ImageError::NONE;
}

// Grey, RGB and their alpha forms, 16-bit samples by their high byte, tRNS as alpha 0.
ImageError decode_true_color(spng_ctx* context, const spng_ihdr& header, ImageRecord& image) {
    if (ImageError e = start_true_color_record(image, ImageFormat::PNG, header.width, header.height);
        e != ImageError::NONE) {
        return e;
    }
    size_t size = 0;
    if (int e = spng_decoded_image_size(context, SPNG_FMT_RGBA8, &size); e != SPNG_OK) return error_of(e);
    if (size != image.rgba.size() * sizeof(Rgba)) return ImageError::FORMAT;
    if (int e = spng_decode_image(context, image.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS); e != SPNG_OK) {
        return error_of(e);
    }
    return ImageError::NONE;
}

}  // namespace

ImageError decode_png(ByteSpan file, ImageRecord& image) {
    spng_alloc allocator{block_malloc, block_realloc, block_calloc, block_free};
    const Context context(spng_ctx_new2(&allocator, 0));
    if (!context) return ImageError::MEMORY;
    spng_ctx* ctx = context.get();
    const uint64_t size = file.size();
    spng_set_image_limits(ctx, MAX_SIDE, MAX_SIDE);
    spng_set_chunk_limits(ctx, size, CHUNK_CACHE_RATIO * size + CHUNK_CACHE_SLACK);
    spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    if (int e = spng_set_png_buffer(ctx, file.data(), size); e != SPNG_OK) return error_of(e);

    spng_ihdr header{};
    if (int e = spng_get_ihdr(ctx, &header); e != SPNG_OK) return error_of(e);
    // Refused before anything is allocated: a file cut short, and an image the file's
    // compressed data cannot hold, a decompression bomb's promise included.
    const ChunkScan scan = scan_chunks(file);
    if (!scan.whole_end_chunk) return ImageError::FORMAT;
    const uint64_t bits = uint64_t{header.width} * channels_of(header.color_type) * header.bit_depth;
    const uint64_t least_raw_bytes = bits / 8 * header.height;
    if (least_raw_bytes > MAX_INFLATE_RATIO * scan.image_data_bytes) return ImageError::FORMAT;

    const ImageError error = header.color_type == SPNG_COLOR_TYPE_INDEXED ? decode_indexed(ctx, header, image)
                                                                          : decode_true_color(ctx, header, image);
    if (error != ImageError::NONE) return error;
    // The chunks after the image: their checksums, and that the end marker follows them.
    if (int e = spng_decode_chunks(ctx); e != SPNG_OK) return error_of(e);
    return ImageError::NONE;
}
