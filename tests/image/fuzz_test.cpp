// Deterministic mutation fuzzing of decode_image, seeded with the fixture files and crafted
// files of every layout. Runs under the sanitizers in CI; TESSOIR_FUZZ_ITERATIONS sets the
// length of the run and TESSOIR_FUZZ_SEED another sequence (a failing input is saved as
// fuzz_failure_<iteration>.bin).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "common/files.h"
#include "image/image.h"
#include "tests/image/load.h"
#include "tests/image/hostile_png.h"
#include "tests/image/image_files.h"
#include "tests/image/png_files.h"

using namespace tessoir;

// ---- allocation tracking: the largest single request while a decode runs ----

namespace {
bool g_tracking = false;
size_t g_largest_request = 0;
size_t g_fail_from = 0;  // when non-zero, requests of this size or more fail
}  // namespace

void* operator new(size_t size) {
    if (g_tracking) {
        g_largest_request = std::max(g_largest_request, size);
        if (g_fail_from != 0 && size >= g_fail_from) throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

using image_files::Bytes;

class Tracking {
public:
    explicit Tracking(size_t fail_from = 0) {
        g_largest_request = 0;
        g_fail_from = fail_from;
        g_tracking = true;
    }
    ~Tracking() {
        g_tracking = false;
        g_fail_from = 0;
    }
    Tracking(const Tracking&) = delete;
    Tracking& operator=(const Tracking&) = delete;
};

// splitmix64: the same sequence on every platform.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(next() % n); }

private:
    uint64_t state_;
};

struct Seed {
    std::string name;
    Bytes bytes;
};

std::vector<Seed> load_seeds() {
    std::vector<Seed> seeds;
    for (const char* folder : {"/corpus", "/png", "/decoders"}) {
        for (const auto& entry : std::filesystem::directory_iterator(std::string(TESSOIR_FIXTURES) + folder)) {
            // The image files themselves; the large end-to-end scenes add little but time.
            const std::string ext = entry.path().extension().string();
            if (ext == ".idx" || ext == ".pal" || ext == ".json" || ext == ".rgba" || ext == ".py") continue;
            if (entry.path().filename().string().starts_with("scene_")) continue;
            seeds.push_back({entry.path().filename().string(), read_bytes(entry.path())});
        }
    }
    for (hostile_png::HostileCase& c : hostile_png::cases()) {
        // The megabytes of zeros behind the image only slow the mutations down.
        if (c.name != "bomb_past_the_image") seeds.push_back({"png_" + c.name, std::move(c.file)});
    }
    using namespace image_files;
    const Bytes p8 = pattern_pixels(13, 6, 256);
    const Bytes p4 = pattern_pixels(13, 6, 16);
    for (uint32_t header : {52u, 56u, 64u, 108u}) {
        seeds.push_back({"bmp8_h" + std::to_string(header), make_bmp(13, 6, p8, {8, header})});
    }
    seeds.push_back({"bmp4_topdown", make_bmp(13, 6, p4, {.depth = 4, .top_down = true})});
    seeds.push_back({"pcx_wide_lines", make_pcx(13, 6, p8, {.bytes_per_line = 20})});
    TgaOptions tga;
    tga.rle = true;
    tga.right_to_left = true;
    tga.first_entry = 100;
    tga.map_length = 40;
    seeds.push_back({"tga_rle_rtl_first", make_tga(13, 6, p8, tga)});
    tga.top_first = true;
    tga.footer = false;
    tga.entry_bits = 15;
    seeds.push_back({"tga_rle_top_nofooter", make_tga(13, 6, p8, tga)});
    seeds.push_back({"tim8_3clut", make_tim(12, 6, pattern_pixels(12, 6, 256), 8, 3)});
    seeds.push_back({"spr_2f", make_spr(8, 8, 2, pattern_pixels(8, 16, 256))});
    // Damaged run-length and planar files: a run past the picture's end, a delta past it, an
    // absolute block cut short, planes cut short.
    seeds.push_back({"rle8_run_past_end", make_rle_bmp(4, 2, 8, {4, 1, 0, 0, 4, 2, 0, 0, 9, 3, 0, 1})});
    seeds.push_back({"rle4_delta_past_end", make_rle_bmp(5, 3, 4, {2, 0x12, 0, 2, 1, 5, 3, 0x34, 0, 1})});
    seeds.push_back({"rle8_block_cut", make_rle_bmp(6, 2, 8, {0, 5, 1, 2, 3})});
    const Bytes p16 = pattern_pixels(13, 6, 16);
    for (const auto& [bits, planes] : {std::pair<uint8_t, uint8_t>{1, 4}, {4, 1}, {2, 1}, {1, 1}}) {
        Bytes planar = make_planar_pcx(13, 6, p16, bits, planes);
        planar.resize(planar.size() - 3);
        seeds.push_back({"pcx_planes_cut_" + std::to_string(bits) + "x" + std::to_string(planes), planar});
    }
    return seeds;
}

constexpr uint32_t BOUNDARY_VALUES[] = {0,      1,       2,          7,          8,          15,        16,     40,
                                        124,    127,     128,        255,        256,        257,       0x7FFF, 0x8000,
                                        0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, 0xFFFFFFFF};

// Header fields cluster at the start; a quarter of the edits go anywhere.
size_t pick_offset(Random& random, size_t size) {
    if (size == 0) return 0;
    return random.below(4) == 0 ? random.below(size) : random.below(std::min<size_t>(size, 140));
}

void overwrite_field(Bytes& bytes, size_t at, uint32_t value, size_t width) {
    for (size_t i = 0; i < width && at + i < bytes.size(); ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

void mutate(Bytes& bytes, Random& random) {
    const size_t edits = 1 + random.below(4);
    for (size_t e = 0; e < edits; ++e) {
        const size_t size = bytes.size();
        switch (random.below(8)) {
            case 0:  // flip one bit
                if (size) bytes[pick_offset(random, size)] ^= static_cast<uint8_t>(1u << random.below(8));
                break;
            case 1:  // random byte
                if (size) bytes[pick_offset(random, size)] = static_cast<uint8_t>(random.next());
                break;
            case 2:
            case 3: {  // a 1-, 2- or 4-byte field set to a boundary value, the file size or near it
                const size_t width = size_t{1} << random.below(3);
                uint32_t value = BOUNDARY_VALUES[random.below(std::size(BOUNDARY_VALUES))];
                if (random.below(4) == 0) value = static_cast<uint32_t>(size + random.below(5) - 2);
                overwrite_field(bytes, pick_offset(random, size), value, width);
                break;
            }
            case 4:  // truncate, mostly close to the end
                if (size)
                    bytes.resize(random.below(2) ? size - random.below(std::min<size_t>(size, 64) + 1)
                                                 : random.below(size));
                break;
            case 5: {  // cut a range out of the middle (a footer at the end survives)
                if (size < 2) break;
                const size_t from = random.below(size);
                const size_t length = 1 + random.below(std::min<size_t>(size - from, 256));
                bytes.erase(bytes.begin() + static_cast<ptrdiff_t>(from),
                            bytes.begin() + static_cast<ptrdiff_t>(from + length));
                break;
            }
            case 6: {  // insert random bytes
                const size_t at = random.below(size + 1);
                Bytes more(1 + random.below(64));
                for (uint8_t& b : more) b = static_cast<uint8_t>(random.next());
                bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(at), more.begin(), more.end());
                break;
            }
            case 7:  // a run of one value, as run-length data would hold
                if (size) {
                    const size_t at = random.below(size);
                    const size_t length = std::min<size_t>(size - at, 1 + random.below(32));
                    std::fill_n(bytes.begin() + static_cast<ptrdiff_t>(at), length,
                                static_cast<uint8_t>(random.below(2) ? 0xFF : random.next()));
                }
                break;
        }
    }
}

bool is_png(const Bytes& file) { return file.size() >= 4 && file[0] == 0x89 && file[1] == 'P'; }

// The most pixels any decoder may produce from a file: 255 pixels per 2-byte BMP run-length
// code, or for PNG what the file's compressed data can hold: deflate expands a byte to at most
// 1032, and a byte holds up to eight 1-bit pixels.
uint64_t pixel_bound(const Bytes& file) { return uint64_t{file.size()} * (is_png(file) ? 1032 * 8 : 128); }

// The largest single request a decode may make: the pixels at four bytes each, the buffers of
// zlib and libspng for a PNG, and the file itself.
uint64_t allocation_bound(const Bytes& file) {
    const uint64_t png_buffers = is_png(file) ? 64 * 1024 : 0;
    return std::max<uint64_t>({4 * pixel_bound(file), png_buffers, file.size()}) + 4096;
}

// Returns an empty string when the outcome of one decode is sound.
std::string check_outcome(const Bytes& input, ImageError error, const ImageRecord& image, size_t largest_request) {
    if (largest_request > allocation_bound(input)) {
        return "allocated " + std::to_string(largest_request) + " bytes for a file of " + std::to_string(input.size());
    }
    if (error != ImageError::NONE) {
        const bool known = error == ImageError::FORMAT || error == ImageError::COMPRESSED ||
                           error == ImageError::DEPTH || error == ImageError::FRAMESIZE || error == ImageError::NO_CLUT;
        if (!known) return "failed with code " + std::to_string(static_cast<int>(error));
        if (!image.pixels.empty() || !image.palette.empty() || !image.rgba.empty()) return "buffers left after failure";
        return "";
    }
    if (image.format < ImageFormat::BMP || image.format > ImageFormat::PNG) return "bad format";
    if (uint64_t{image.width} * image.height != image.pixel_count || image.pixel_count == 0) {
        return "bad pixel count";
    }
    if (image.pixel_count > pixel_bound(input)) return "pixels beyond the bound";
    if (image.kind == PixelKind::TRUE_COLOR) {
        if (!image.palette.empty()) return "true colour with a palette";
        if (image.pixels.empty() && image.rgba.size() != image.pixel_count) return "rgba buffer size";
        if (!image.pixels.empty()) {
            if (image.pixels.size() != image.pixel_count) return "pixel buffer size";
            if (image.rgba.empty() || image.rgba.size() > 256) return "colour table size";
            for (uint8_t p : image.pixels) {
                if (p >= image.rgba.size()) return "index beyond the colour table";
            }
        }
        if (image.bits_per_pixel != 32 || image.palette_size != 0 || image.color_count != 0) return "bad true colour";
        return "";
    }
    if (!image.rgba.empty()) return "rgba values in an indexed record";
    if (image.bits_per_pixel != 4 && image.bits_per_pixel != 8) return "bad depth";
    if (image.palette_size != (1u << image.bits_per_pixel)) return "bad palette size";
    if (image.color_count == 0 || image.color_count > 256) return "bad colour count";
    if (image.pixels.size() != image.pixel_count) return "pixel buffer size";
    if (image.palette.size() != 1024) return "palette size";
    if (image.bits_per_pixel == 4) {
        for (uint8_t p : image.pixels) {
            if (p > 15) return "4-bit pixel above 15";
        }
    }
    if (image.format == ImageFormat::PNG) {
        for (uint8_t p : image.pixels) {
            if (p >= image.color_count) return "index beyond the palette";
        }
    }
    return "";
}

TEST(DecoderFuzz, EveryMutatedFileEndsInARecordOrAnErrorCode) {
    const std::vector<Seed> seeds = load_seeds();
    ASSERT_GT(seeds.size(), 60u);
    const char* env = std::getenv("TESSOIR_FUZZ_ITERATIONS");
    const long iterations = env ? std::atol(env) : 50000;
    const char* seed_env = std::getenv("TESSOIR_FUZZ_SEED");
    Random random(seed_env ? std::strtoull(seed_env, nullptr, 10) : 20240611);
    long decoded = 0;
    int failures = 0;
    for (long i = 0; i < iterations && failures < 5; ++i) {
        const Seed& seed = seeds[random.below(seeds.size())];
        Bytes input = seed.bytes;
        mutate(input, random);
        ImageRecord image;
        ImageError error = ImageError::NONE;
        size_t largest = 0;
        {
            Tracking tracking;
            error = decode_image(input, image);
            largest = g_largest_request;
        }
        decoded += error == ImageError::NONE;
        const std::string problem = check_outcome(input, error, image, largest);
        if (!problem.empty()) {
            ++failures;
            const std::string saved = "fuzz_failure_" + std::to_string(i) + ".bin";
            write_bytes(saved, input);
            ADD_FAILURE() << "iteration " << i << " from " << seed.name << ": " << problem << " (saved as " << saved
                          << ")";
        }
    }
    // Mutations must leave enough files decodable for the record checks to mean something.
    EXPECT_GT(decoded, iterations / 10);
}

TEST(DecoderFuzz, AllocationFailureGivesCode3AndNoRecord) {
    const std::vector<Seed> seeds = load_seeds();
    for (const Seed& seed : seeds) {
        ImageRecord probe;
        size_t largest = 0;
        {
            Tracking tracking;
            if (decode_image(seed.bytes, probe) != ImageError::NONE) continue;
            largest = g_largest_request;
        }
        ImageRecord image;
        ImageError error = ImageError::NONE;
        {
            // The 1024-byte palette fails, or the largest request of a record without one
            // (the pixels of a small true-colour image, libspng's own buffers).
            Tracking tracking(std::min<size_t>(largest, 1000));
            error = decode_image(seed.bytes, image);
        }
        EXPECT_EQ(error, ImageError::MEMORY) << seed.name;
        EXPECT_TRUE(image.pixels.empty() && image.palette.empty() && image.rgba.empty()) << seed.name;
    }
    ImageRecord loaded;
    ImageError error = ImageError::NONE;
    {
        Tracking tracking(2000);  // the file buffer
        error = load_image(std::string(TESSOIR_FIXTURES) + "/corpus/bmp8_im3_w64.bmp", loaded);
    }
    EXPECT_EQ(error, ImageError::MEMORY);
    EXPECT_STREQ(image_error_text(error), "out of memory");
}

// Every hostile PNG gives its error, and memory stays within what the file can justify.
TEST(HostilePng, EachFileGivesItsErrorWithinBoundedMemory) {
    for (const hostile_png::HostileCase& c : hostile_png::cases()) {
        SCOPED_TRACE(c.name);
        ImageRecord image;
        ImageError error = ImageError::NONE;
        size_t largest = 0;
        {
            Tracking tracking;
            error = decode_image(c.file, image);
            largest = g_largest_request;
        }
        if (c.error != ImageError::NONE) {
            EXPECT_EQ(error, c.error) << image_error_text(error);
        }
        EXPECT_EQ(check_outcome(c.file, error, image, largest), "");
        if (c.max_allocation != 0) {
            EXPECT_LE(largest, c.max_allocation);
        }
    }
}

}  // namespace
