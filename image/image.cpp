/*
 * Loads a picture file into memory, picks the decoder that fits its bytes and gives the decoders
 * their shared groundwork. decode_image is the outer frame: it starts from an empty record, hands
 * the bytes to detect_and_decode, turns a failed allocation into an error code and empties the
 * record again on failure. A DecodeContext carries the memory limit down to the decoders and the
 * wording of a refusal back up. The start functions check dimensions first, then memory, and only
 * then allocate, so a decoder calls one before it writes pixels. Cropping and error texts work on
 * the finished result.
 */
#include "image/image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#include "image/decoders.h"

namespace tessoir {

namespace {

// Indexed by the numeric value of ImageError, so the order must follow the enum: FORMAT is 5 and
// finds "unknown format". A new code needs its text at the same position.
constexpr const char* ERROR_TEXTS[] = {
    "no error",
    "unknown",
    "file not found",
    "out of memory",
    "read/write",
    "unknown format",
    "compressed data not supported",
    "unsupported depth",
    "frames use different palettes",
    "framesize is not a multiple of 8",
    "no palette/clut found",
    "needs more memory than allowed",
};

constexpr uint64_t MEGABYTE = uint64_t{1} << 20;

constexpr char TGA_FOOTER_SIGNATURE[] = "TRUEVISION-XFILE.";
constexpr size_t TGA_SIGNATURE_LENGTH = sizeof(TGA_FOOTER_SIGNATURE) - 1;
// One more than the 17 characters compared, because one further byte follows the signature at the
// end of the file; has_tga_footer does not look at that byte.
constexpr size_t TGA_SIGNATURE_FROM_END = 18;

std::string format_megabytes(uint64_t need, uint64_t limit) {
    // With a limit of 2048 MB, a need one byte above it reads as 2049 MB.
    const uint64_t need_mb = (need + MEGABYTE - 1) / MEGABYTE;
    return "needs " + std::to_string(need_mb) + " MB of memory to decode; the limit is " +
           std::to_string(limit / MEGABYTE) + " MB";
}

// Opened without waiting: a named pipe with no writer would block the open for ever.
class FileHandle {
public:
    // A failed open leaves -1 here, which the caller must test through fd(). O_CLOEXEC keeps the
    // descriptor from passing to a program started by exec.
    explicit FileHandle(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time, perhaps after the number had been
    // given to another file.
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Size of an open file, or -1 when it is no regular file (a folder, a pipe, a device), whose
// size is no byte count of a picture.
off_t file_size(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    if (::lseek(fd, 0, SEEK_SET) < 0) return -1;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    // The position must return to the start, or read_whole_file would begin at the end and get
    // nothing.
    if (size < 0 || ::lseek(fd, 0, SEEK_SET) < 0) return -1;
    return size;
}

// The caller sizes `bytes` to the expected length beforehand. A read may return less than asked,
// so the loop continues from `total`; an interrupted read is repeated. If the file has shrunk
// meanwhile, read returns 0 and the result is false. An empty vector succeeds without reading.
bool read_whole_file(int fd, std::vector<uint8_t>& bytes) {
    size_t total = 0;
    while (total < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + total, bytes.size() - total);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        total += static_cast<size_t>(got);
    }
    return total == bytes.size();
}

bool has_tga_footer(ByteSpan file) {
    if (file.size() < TGA_SIGNATURE_FROM_END) return false;
    return std::memcmp(file.data() + file.size() - TGA_SIGNATURE_FROM_END, TGA_FOOTER_SIGNATURE,
                       TGA_SIGNATURE_LENGTH) == 0;
}

bool starts_with(ByteSpan file, const char* text, size_t length) {
    return file.size() >= length && std::memcmp(file.data(), text, length) == 0;
}

// The order matters because the tests differ in strength. The TGA footer is tried before PCX,
// whose test is a single byte: a TGA file that happens to begin with 0x0A still reaches its own
// decoder. looks_like_tga judges only by plausibility and so comes last.
ImageError detect_and_decode(ByteSpan file, ImageRecord& image, DecodeContext& context) {
    // The first four signature bytes claim the file; libspng checks the rest.
    if (starts_with(file, "\x89PNG", 4)) return decode_png(file, image, context);
    if (starts_with(file, "SPR", 3)) return decode_spr(file, image, context);
    if (has_tga_footer(file)) return decode_tga(file, image, true, context);
    if (!file.empty() && file[0] == 0x0A) return decode_pcx(file, image, context);
    if (starts_with(file, "BM", 2)) return decode_bmp(file, image, context);
    if (file.size() >= 4 && read_u32(file, 0) == 0x10) return decode_tim(file, image, context);
    if (looks_like_tga(file)) return decode_tga(file, image, false, context);
    return ImageError::FORMAT;
}

// The product may wrap only when a side exceeds 32 bits, and the side tests refuse that case.
// 65535 x 65537 is 4294967295 pixels and just fits; 65536 x 65536 is one more and is refused.
bool fits_record(uint64_t width, uint64_t height) {
    const uint64_t pixel_count = width * height;
    return pixel_count != 0 && width <= std::numeric_limits<uint32_t>::max() &&
           height <= std::numeric_limits<uint32_t>::max() && pixel_count <= std::numeric_limits<uint32_t>::max();
}

}  // namespace

// Blocks of 16 source bytes go through SSE2 where it is available, the remaining whole bytes
// through the table, and an odd last pixel by itself. For 71 pixels `whole` is 35: two SSE2 rounds
// take 32 bytes, the table takes 3, and the last pixel comes from src[35].
void expand_nibbles(const uint8_t* src, uint8_t* dst, uint64_t count, bool high_first) {
    // Both output bytes of every source byte, in output order.
    static const auto pairs = [] {
        // The first 256 entries put the high nibble first, the second 256 the low one: 0x3A
        // becomes {3, 10} in one half and {10, 3} in the other.
        std::array<std::array<uint8_t, 2>, 2 * 256> table{};
        for (int b = 0; b < 256; ++b) {
            table[b] = {static_cast<uint8_t>(b >> 4), static_cast<uint8_t>(b & 15)};
            table[256 + b] = {static_cast<uint8_t>(b & 15), static_cast<uint8_t>(b >> 4)};
        }
        return table;
    }();
    const auto* table = pairs.data() + (high_first ? 0 : 256);
    const uint64_t whole = count / 2;
    uint64_t i = 0;
#if defined(__SSE2__)
    // Sixteen source bytes at a time: split the nibbles, then interleave them.
    const __m128i low_mask = _mm_set1_epi8(0x0F);
    // The bound keeps both the 16-byte load and the 32 bytes stored inside their buffers.
    for (; i + 16 <= whole; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // The shift works on 16-bit lanes, so bits of the neighbouring byte slide into the upper
        // nibble; the mask removes them.
        const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), low_mask);
        const __m128i low = _mm_and_si128(bytes, low_mask);
        const __m128i first = high_first ? high : low;
        const __m128i second = high_first ? low : high;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), _mm_unpacklo_epi8(first, second));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i + 16), _mm_unpackhi_epi8(first, second));
    }
#endif
    for (; i < whole; ++i) std::memcpy(dst + 2 * i, table[src[i]].data(), 2);
    if (count & 1) dst[count - 1] = table[src[whole]][0];
}

ImageError check_memory(DecodeContext& context, uint64_t bytes) {
    // A need exactly equal to the limit is accepted.
    if (bytes <= context.limits.max_memory_bytes) return ImageError::NONE;
    // Whole megabytes, the need rounded up, so that the two never read as equal.
    context.detail = format_megabytes(bytes, context.limits.max_memory_bytes);
    return ImageError::MEMORY_LIMIT;
}

ImageError start_record(ImageRecord& image, ImageFormat format, uint16_t bits_per_pixel, uint16_t color_count,
                        uint64_t width, uint64_t height, DecodeContext& context, uint64_t scratch_bytes) {
    if (!fits_record(width, height)) return ImageError::FORMAT;
    // fits_record has already bounded the product, so it cannot overflow here.
    if (ImageError e = check_memory(context, width * height + scratch_bytes); e != ImageError::NONE) return e;
    const uint64_t pixel_count = width * height;
    image.format = format;
    image.bits_per_pixel = bits_per_pixel;
    // The palette size follows from the depth alone, 16 for 4 bits and 256 for 8; the colour count
    // is the caller's. `kind` is not set here: it stays INDEXED from the fresh record decode_image
    // made.
    image.palette_size = static_cast<uint16_t>(1u << bits_per_pixel);
    image.color_count = color_count;
    image.width = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    image.pixel_count = static_cast<uint32_t>(pixel_count);
    image.pixels.reserve(image.pixel_count);
    image.palette.assign(1024, 0);
    return ImageError::NONE;
}

namespace {

// The fields every true-colour record has, in either form.
void set_true_color_header(ImageRecord& image, ImageFormat format, uint64_t width, uint64_t height) {
    image.format = format;
    image.kind = PixelKind::TRUE_COLOR;
    image.bits_per_pixel = 32;
    image.palette_size = 0;
    image.color_count = 0;
    image.width = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    // The narrowing is exact only because both callers have passed fits_record first.
    image.pixel_count = static_cast<uint32_t>(width * height);
}

}  // namespace

ImageError start_true_color_record(ImageRecord& image, ImageFormat format, uint64_t width, uint64_t height,
                                   DecodeContext& context, uint64_t scratch_bytes) {
    if (!fits_record(width, height)) return ImageError::FORMAT;
    const uint64_t pixel_count = width * height;
    // Four bytes per pixel: 1000 x 1000 needs 4000000 bytes, where an indexed record needs
    // 1000000.
    if (ImageError e = check_memory(context, pixel_count * sizeof(Rgba) + scratch_bytes); e != ImageError::NONE) {
        return e;
    }
    set_true_color_header(image, format, width, height);
    image.rgba.resize(image.pixel_count);
    return ImageError::NONE;
}

ImageError start_color_table_record(ImageRecord& image, ImageFormat format, uint64_t width, uint64_t height,
                                    uint32_t table_size, DecodeContext& context, uint64_t scratch_bytes) {
    // One index byte reaches at most 256 entries, and an empty table would leave the pixels
    // nothing to index.
    if (!fits_record(width, height) || table_size == 0 || table_size > 256) return ImageError::FORMAT;
    const uint64_t pixel_count = width * height;
    if (ImageError e = check_memory(context, pixel_count + table_size * sizeof(Rgba) + scratch_bytes);
        e != ImageError::NONE) {
        return e;
    }
    set_true_color_header(image, format, width, height);
    // Here `rgba` is the table, not the picture. true_color_at tells the two forms apart by
    // whether `pixels` is empty, so the decoder must fill `pixels` before the record is read.
    image.rgba.resize(table_size);
    image.pixels.reserve(image.pixel_count);
    return ImageError::NONE;
}

void make_opaque_if_alpha_unused(std::vector<Rgba>& rgba) {
    // A single pixel with non-zero alpha leaves the whole image as it is.
    if (std::any_of(rgba.begin(), rgba.end(), [](const Rgba& p) { return p.alpha != 0; })) return;
    for (Rgba& p : rgba) p.alpha = 255;
}

ImageError decode_image(std::span<const uint8_t> bytes, ImageRecord& image, const DecodeLimits& limits,
                        DecodeFailure& failure) {
    image = ImageRecord{};
    failure = DecodeFailure{};
    ImageError error = ImageError::NONE;
    try {
        DecodeContext context{limits, {}};
        error = detect_and_decode(bytes, image, context);
        // Moved out only on failure, so a successful decode reports no detail.
        if (error != ImageError::NONE) failure.detail = std::move(context.detail);
    } catch (const std::bad_alloc&) {
        error = ImageError::MEMORY;
        failure.detail.clear();
    }
    failure.error = error;
    // A decoder may fail after filling part of the record; replacing it drops those buffers and
    // keeps half a picture from the caller.
    if (error != ImageError::NONE) image = ImageRecord{};
    return error;
}

ImageError decode_image(std::span<const uint8_t> bytes, ImageRecord& image) {
    DecodeFailure ignored;
    return decode_image(bytes, image, DecodeLimits{}, ignored);
}

// Every failed open is reported as NOT_FOUND, whatever its cause. An empty file succeeds with no
// bytes. After a failure `bytes` may already be resized or partly filled, so only the returned
// code tells whether it can be used.
ImageError read_image_file(const std::string& path, std::vector<uint8_t>& bytes) {
    try {
        FileHandle file(path);
        if (file.fd() < 0) return ImageError::NOT_FOUND;
        const off_t size = file_size(file.fd());
        if (size < 0) return ImageError::READ;
        bytes.resize(static_cast<size_t>(size));
        if (!read_whole_file(file.fd(), bytes)) return ImageError::READ;
    } catch (const std::bad_alloc&) {
        return ImageError::MEMORY;
    } catch (const std::length_error&) {
        return ImageError::MEMORY;
    }
    return ImageError::NONE;
}

namespace {

// Rows of `width` values in record order; keeps the area's rows and columns.
template <typename Value>
void crop_rows(std::vector<Value>& values, const ImageRecord& image, const PixelArea& area) {
    // Brings the vector to the full width times height, so the row iterators below stay in range
    // even if fewer values were stored.
    values.resize(size_t{image.width} * image.height);
    std::vector<Value> kept;
    kept.reserve(size_t{area.width} * area.height);
    // Record rows in the order they are stored, so that the kept rows keep that order.
    const uint32_t first = bottom_row_first(image) ? image.height - (area.y + area.height) : area.y;
    for (uint32_t row = first; row < first + area.height; ++row) {
        const auto from = values.begin() + static_cast<ptrdiff_t>(size_t{row} * image.width + area.x);
        kept.insert(kept.end(), from, from + area.width);
    }
    values = std::move(kept);
}

}  // namespace

void crop_record(ImageRecord& image, const PixelArea& area) {
    if (!image.pixels.empty()) crop_rows(image.pixels, image, area);
    // True colour: one value per pixel, unless the pixels index a table of colours.
    if (image.kind == PixelKind::TRUE_COLOR && image.pixels.empty()) crop_rows(image.rgba, image, area);
    // The size changes only after the rows are cut, because crop_rows finds them by the old width
    // and height.
    image.width = area.width;
    image.height = area.height;
    image.pixel_count = area.width * area.height;
}

std::string image_error_message(const DecodeFailure& failure, const std::string& name) {
    if (failure.detail.empty()) return image_error_text(failure.error);
    // The detail is phrased to follow the name, as in "a.png needs 3000 MB of memory to decode;
    // the limit is 2048 MB".
    return name + " " + failure.detail;
}

const char* image_error_text(ImageError error) {
    const auto code = static_cast<size_t>(error);
    // A value outside the table, including a negative one that the cast makes huge, gets
    // "unknown".
    return code < std::size(ERROR_TEXTS) ? ERROR_TEXTS[code] : ERROR_TEXTS[1];
}

}  // namespace tessoir
