// PNG through libspng: indexed images keep their indices and palette (transparency moved to
// index 0), grey of at most 8 bits becomes a true-colour record of one byte per pixel over a
// table of its levels, and every other colour type a true-colour record of RGBA pixels.
#include <spng.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "image/decoders.h"
#include "image/true_color.h"

namespace tessoir {

namespace {

constexpr uint32_t MAX_SIDE = 16384;
// Deflate turns one compressed byte into at most 1032 bytes (a 258-byte match in two bits).
constexpr uint64_t MAX_INFLATE_RATIO = 1032;
// libspng is given only the chunks that make the picture (see prepare): what it keeps of
// them while it reads is bounded by the file's size and some slack.
constexpr uint64_t CHUNK_CACHE_SLACK = 64 * 1024;
constexpr uint64_t SIGNATURE_SIZE = 8;
constexpr uint64_t CHUNK_OVERHEAD = 12;  // length, type and CRC
constexpr uint8_t PNG_SIGNATURE[SIGNATURE_SIZE] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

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

// A libspng error in the words of the message: "ship.png is damaged: ...".
ImageError damaged(int spng_error, DecodeContext& context) {
    if (spng_error == SPNG_EMEM) return ImageError::MEMORY;
    const char* why = nullptr;
    switch (spng_error) {
        case SPNG_ECHUNK_CRC:
            why = "a chunk's checksum (CRC) is wrong";
            break;
        case SPNG_EOF:
        case SPNG_EIDAT_TOO_SHORT:
            why = "the file is cut short";
            break;
        case SPNG_EIDAT_STREAM:
        case SPNG_EZLIB:
        case SPNG_EFILTER:
            why = "its compressed image data is damaged";
            break;
        default:
            why = spng_strerror(spng_error);
            break;
    }
    context.detail = std::string("is damaged: ") + why;
    return ImageError::FORMAT;
}

uint32_t read_u32_big(ByteSpan bytes, uint64_t offset) {
    return (static_cast<uint32_t>(bytes[offset]) << 24) | (static_cast<uint32_t>(bytes[offset + 1]) << 16) |
           (static_cast<uint32_t>(bytes[offset + 2]) << 8) | static_cast<uint32_t>(bytes[offset + 3]);
}

void put_u32_big(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The chunk checksum: CRC-32 of the type and data.
uint32_t crc32_of(const uint8_t* bytes, uint64_t size) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (uint64_t i = 0; i < size; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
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

// A chunk that is whole in the file: its data and whether its checksum holds.
struct Chunk {
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    bool sound = false;
};

// What libspng is given: the file without the ancillary chunks this program does not use, so
// that text, profiles and metadata of any size are skipped unread and the chunk limits bind
// only what is decoded. For an indexed picture the palette and transparency are read here, and
// libspng sees at most the palette entries the bit depth can address (editors write more).
struct PreparedPng {
    std::vector<uint8_t> file;
    Chunk palette;
    Chunk transparency;
};

PreparedPng prepare(ByteSpan file, bool indexed, unsigned bit_depth) {
    PreparedPng prepared;
    std::vector<uint8_t>& out = prepared.file;
    const uint64_t at_start = std::min<uint64_t>(SIGNATURE_SIZE, file.size());
    out.reserve(file.size());
    out.assign(file.data(), file.data() + at_start);
    uint64_t at = at_start;
    while (at + CHUNK_OVERHEAD <= file.size()) {
        const uint32_t length = read_u32_big(file, at);
        // A chunk that claims more than the file holds goes on whole, for libspng to refuse.
        if (length > file.size() - at - CHUNK_OVERHEAD) break;
        const uint8_t* type = file.data() + at + 4;
        const uint8_t* data = type + 4;
        const uint64_t whole = CHUNK_OVERHEAD + uint64_t{length};
        const Chunk chunk{data, length, crc32_of(type, 4 + uint64_t{length}) == read_u32_big(file, at + 8 + length)};
        const bool ancillary = (type[0] & 0x20) != 0;
        const bool transparency = std::memcmp(type, "tRNS", 4) == 0;
        const bool palette = std::memcmp(type, "PLTE", 4) == 0;
        if (indexed && transparency && prepared.transparency.data == nullptr) {
            prepared.transparency = chunk;
        } else if (indexed && palette && prepared.palette.data == nullptr && chunk.sound) {
            prepared.palette = chunk;
            const uint32_t addressable = 3u << bit_depth;
            if (length > addressable && length % 3 == 0) {
                const std::vector<uint8_t> shortened(type, data + addressable);
                put_u32_big(out, addressable);
                out.insert(out.end(), shortened.begin(), shortened.end());
                put_u32_big(out, crc32_of(shortened.data(), shortened.size()));
            } else {
                out.insert(out.end(), file.data() + at, file.data() + at + whole);
            }
        } else if (!ancillary || transparency) {
            out.insert(out.end(), file.data() + at, file.data() + at + whole);
        }
        at += whole;
        if (std::memcmp(type, "IEND", 4) == 0) return prepared;
    }
    out.insert(out.end(), file.data() + at, file.data() + file.size());
    return prepared;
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

// Packed samples of 1, 2 or 4 bits, leftmost pixel in the high bits, to one byte each.
void unpack_samples(const uint8_t* packed, uint64_t row_bytes, uint32_t depth, uint64_t width, uint64_t height,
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

// One byte per pixel, samples of at most 8 bits as they are stored (indices, grey levels). The
// packed rows of a picture below 8 bits are held while they are spread out.
ImageError decode_samples(spng_ctx* context, const spng_ihdr& header, ImageRecord& image, DecodeContext& decode) {
    size_t packed_size = 0;
    if (int e = spng_decoded_image_size(context, SPNG_FMT_PNG, &packed_size); e != SPNG_OK) return damaged(e, decode);
    image.pixels.resize(image.pixel_count);
    if (header.bit_depth == 8) {
        if (packed_size != image.pixels.size()) return ImageError::FORMAT;
        if (int e = spng_decode_image(context, image.pixels.data(), packed_size, SPNG_FMT_PNG, 0); e != SPNG_OK) {
            return damaged(e, decode);
        }
        return ImageError::NONE;
    }
    std::vector<uint8_t> packed(packed_size);
    if (int e = spng_decode_image(context, packed.data(), packed.size(), SPNG_FMT_PNG, 0); e != SPNG_OK) {
        return damaged(e, decode);
    }
    unpack_samples(packed.data(), packed_size / header.height, header.bit_depth, header.width, header.height,
                   image.pixels.data());
    return ImageError::NONE;
}

// The record's palette entries a and b, and the pixels of each, change places.
void exchange_entries(ImageRecord& image, uint8_t a, uint8_t b) {
    std::swap_ranges(image.palette.begin() + 4 * a, image.palette.begin() + 4 * a + 4, image.palette.begin() + 4 * b);
    for (uint8_t& p : image.pixels) p = p == a ? b : p == b ? a : p;
}

// The console shows only index 0 as transparent: the first transparent entry takes index 0
// unless index 0 is transparent already, and the pixels of every other transparent entry
// become 0. An entry is transparent below alpha 128; entries tRNS leaves out are opaque.
void apply_transparency(ImageRecord& image, const Chunk& transparency, uint32_t entries) {
    std::array<bool, 256> clear{};
    bool any = false;
    for (uint32_t i = 0; i < std::min(transparency.length, entries); ++i) {
        clear[i] = transparency.data[i] < OPAQUE_FROM_ALPHA;
        any = any || clear[i];
    }
    if (!any) return;
    if (!clear[0]) {
        const auto first = static_cast<uint8_t>(std::find(clear.begin(), clear.end(), true) - clear.begin());
        exchange_entries(image, 0, first);
        std::swap(clear[0], clear[first]);
    }
    for (uint8_t& p : image.pixels) p = clear[p] ? 0 : p;
}

ImageError decode_indexed(spng_ctx* context, const spng_ihdr& header, const PreparedPng& prepared, ImageRecord& image,
                          DecodeContext& decode) {
    // libspng has checked the palette it saw; the entries beyond it are read from the file's own.
    spng_plte plte{};
    if (int e = spng_get_plte(context, &plte); e != SPNG_OK) return damaged(e, decode);
    const uint32_t entries = prepared.palette.data != nullptr ? prepared.palette.length / 3 : plte.n_entries;
    if (entries == 0 || entries > 256) return ImageError::FORMAT;
    if (prepared.transparency.data != nullptr && !prepared.transparency.sound) return damaged(SPNG_ECHUNK_CRC, decode);
    size_t packed_size = 0;
    if (int e = spng_decoded_image_size(context, SPNG_FMT_PNG, &packed_size); e != SPNG_OK) return damaged(e, decode);
    const uint64_t scratch = header.bit_depth == 8 ? 0 : packed_size;
    // 1- and 2-bit images take the 4-bit form: the rest of the program knows only 4 and 8.
    const uint16_t depth = header.bit_depth == 8 ? 8 : 4;
    if (ImageError e = start_record(image, ImageFormat::PNG, depth, static_cast<uint16_t>(entries), header.width,
                                    header.height, decode, scratch + prepared.file.size());
        e != ImageError::NONE) {
        return e;
    }
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* rgb = prepared.palette.data != nullptr ? prepared.palette.data + 3 * i : nullptr;
        image.palette[4 * i] = rgb != nullptr ? rgb[2] : plte.entries[i].blue;
        image.palette[4 * i + 1] = rgb != nullptr ? rgb[1] : plte.entries[i].green;
        image.palette[4 * i + 2] = rgb != nullptr ? rgb[0] : plte.entries[i].red;
    }
    if (ImageError e = decode_samples(context, header, image, decode); e != ImageError::NONE) return e;
    // An index beyond the palette is an error of the file; libspng would draw it black.
    const uint8_t highest = *std::max_element(image.pixels.begin(), image.pixels.end());
    if (highest >= entries) {
        decode.detail = "is damaged: it uses palette index " + std::to_string(highest) + ", but its palette has " +
                        std::to_string(entries) + " entries";
        return ImageError::FORMAT;
    }
    if (prepared.transparency.data != nullptr) apply_transparency(image, prepared.transparency, entries);
    return ImageError::NONE;
}

// Grey of at most 8 bits: one byte per pixel indexing a table of its grey levels, each scaled
// to 8 bits as the RGBA form would give it, the tRNS level transparent.
ImageError decode_grey(spng_ctx* context, const spng_ihdr& header, const PreparedPng& prepared, ImageRecord& image,
                       DecodeContext& decode) {
    const uint32_t levels = 1u << header.bit_depth;
    size_t packed_size = 0;
    if (int e = spng_decoded_image_size(context, SPNG_FMT_PNG, &packed_size); e != SPNG_OK) return damaged(e, decode);
    const uint64_t scratch = (header.bit_depth == 8 ? 0 : packed_size) + prepared.file.size();
    if (ImageError e =
            start_color_table_record(image, ImageFormat::PNG, header.width, header.height, levels, decode, scratch);
        e != ImageError::NONE) {
        return e;
    }
    for (uint32_t v = 0; v < levels; ++v) {
        const auto grey = static_cast<uint8_t>(v * 255 / (levels - 1));
        image.rgba[v] = Rgba{grey, grey, grey, 255};
    }
    spng_trns trns{};
    if (spng_get_trns(context, &trns) == SPNG_OK && trns.gray < levels) image.rgba[trns.gray].alpha = 0;
    return decode_samples(context, header, image, decode);
}

// Grey, RGB and their alpha forms, 16-bit samples by their high byte, tRNS as alpha 0.
ImageError decode_true_color(spng_ctx* context, const spng_ihdr& header, const PreparedPng& prepared,
                             ImageRecord& image, DecodeContext& decode) {
    if (ImageError e =
            start_true_color_record(image, ImageFormat::PNG, header.width, header.height, decode, prepared.file.size());
        e != ImageError::NONE) {
        return e;
    }
    size_t size = 0;
    if (int e = spng_decoded_image_size(context, SPNG_FMT_RGBA8, &size); e != SPNG_OK) return damaged(e, decode);
    if (size != image.rgba.size() * sizeof(Rgba)) return ImageError::FORMAT;
    if (int e = spng_decode_image(context, image.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS); e != SPNG_OK) {
        return damaged(e, decode);
    }
    return ImageError::NONE;
}

// The size the header claims, read before libspng is asked: a picture past the limit is
// named with its size.
bool header_size(ByteSpan file, uint32_t& width, uint32_t& height) {
    if (file.size() < SIGNATURE_SIZE + 8 + 8 || std::memcmp(file.data() + SIGNATURE_SIZE + 4, "IHDR", 4) != 0) {
        return false;
    }
    width = read_u32_big(file, SIGNATURE_SIZE + 8);
    height = read_u32_big(file, SIGNATURE_SIZE + 12);
    return true;
}

}  // namespace

ImageError decode_png(ByteSpan file, ImageRecord& image, DecodeContext& decode) {
    // Only a whole signature makes a damaged file a damaged PNG.
    if (file.size() < SIGNATURE_SIZE || std::memcmp(file.data(), PNG_SIGNATURE, SIGNATURE_SIZE) != 0) {
        return ImageError::FORMAT;
    }
    uint32_t claimed_width = 0;
    uint32_t claimed_height = 0;
    if (header_size(file, claimed_width, claimed_height) && (claimed_width > MAX_SIDE || claimed_height > MAX_SIDE)) {
        decode.detail = "is " + std::to_string(claimed_width) + " x " + std::to_string(claimed_height) +
                        " pixels; at most " + std::to_string(MAX_SIDE) + " x " + std::to_string(MAX_SIDE);
        return ImageError::FORMAT;
    }
    spng_alloc allocator{block_malloc, block_realloc, block_calloc, block_free};
    const Context header_context(spng_ctx_new2(&allocator, 0));
    if (!header_context) return ImageError::MEMORY;
    spng_ihdr header{};
    {
        // The header alone says which chunks this program reads.
        spng_ctx* ctx = header_context.get();
        spng_set_image_limits(ctx, MAX_SIDE, MAX_SIDE);
        spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_ERROR);
        if (int e = spng_set_png_buffer(ctx, file.data(), file.size()); e != SPNG_OK) return error_of(e);
        if (int e = spng_get_ihdr(ctx, &header); e != SPNG_OK) {
            return damaged(e, decode);
        }
    }
    const bool indexed = header.color_type == SPNG_COLOR_TYPE_INDEXED;
    const PreparedPng prepared = prepare(file, indexed, header.bit_depth);

    const Context context(spng_ctx_new2(&allocator, 0));
    if (!context) return ImageError::MEMORY;
    spng_ctx* ctx = context.get();
    const uint64_t size = prepared.file.size();
    spng_set_image_limits(ctx, MAX_SIDE, MAX_SIDE);
    spng_set_chunk_limits(ctx, size, size + CHUNK_CACHE_SLACK);
    spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    if (int e = spng_set_png_buffer(ctx, prepared.file.data(), size); e != SPNG_OK) return error_of(e);
    if (int e = spng_get_ihdr(ctx, &header); e != SPNG_OK) return damaged(e, decode);
    // Refused before anything is allocated: a file cut short, and an image the file's
    // compressed data cannot hold, a decompression bomb's promise included.
    const ChunkScan scan = scan_chunks(file);
    if (!scan.whole_end_chunk) {
        decode.detail = "is damaged: the file is cut short";
        return ImageError::FORMAT;
    }
    const uint64_t bits = uint64_t{header.width} * channels_of(header.color_type) * header.bit_depth;
    const uint64_t least_raw_bytes = bits / 8 * header.height;
    if (least_raw_bytes > MAX_INFLATE_RATIO * scan.image_data_bytes) {
        decode.detail = "is damaged: its image data is too short for " + std::to_string(header.width) + " x " +
                        std::to_string(header.height) + " pixels";
        return ImageError::FORMAT;
    }

    const bool grey = header.color_type == SPNG_COLOR_TYPE_GRAYSCALE && header.bit_depth <= 8;
    const ImageError error = indexed ? decode_indexed(ctx, header, prepared, image, decode)
                             : grey  ? decode_grey(ctx, header, prepared, image, decode)
                                     : decode_true_color(ctx, header, prepared, image, decode);
    if (error != ImageError::NONE) return error;
    // The chunks after the image: their checksums, and that the end marker follows them.
    if (int e = spng_decode_chunks(ctx); e != SPNG_OK) return damaged(e, decode);
    return ImageError::NONE;
}

}  // namespace tessoir
