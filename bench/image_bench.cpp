// Decoding throughput of each input format for a large image, against copying the same bytes.
// Prints MB/s of decoded pixels (1 MB = 10^6 bytes); the best of several runs.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "image/image.h"
#include "tests/image/image_files.h"

namespace {

using namespace image_files;
using Clock = std::chrono::steady_clock;

constexpr uint32_t SIDE = 4096;
constexpr int RUNS = 7;

double best_seconds(const std::function<void()>& work) {
    double best = 1e30;
    for (int i = 0; i < RUNS; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

void report(const char* name, size_t pixels, size_t file_bytes, double seconds, double copy_seconds) {
    std::printf("%-34s %9.1f MB/s  %6.2f x copy  (file %5.1f MB)\n", name, pixels / seconds / 1e6,
                seconds / copy_seconds, file_bytes / 1e6);
}

// Long runs as in drawn pictures: runs of 1 to 24 pixels.
Bytes runs_pixels(uint32_t width, uint32_t height, int colors) {
    Bytes pixels(size_t{width} * height);
    uint32_t state = 12345;
    size_t i = 0;
    while (i < pixels.size()) {
        state = state * 1103515245u + 12345u;
        const size_t run = 1 + (state >> 16) % 24;
        const uint8_t value = static_cast<uint8_t>((state >> 8) % colors);
        for (size_t k = 0; k < run && i < pixels.size(); ++k) pixels[i++] = value;
    }
    return pixels;
}

// No two neighbours equal, so run-length files hold only literals.
Bytes noise_pixels(uint32_t width, uint32_t height, int colors) {
    Bytes pixels(size_t{width} * height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 7 + i / 3) % colors);
    for (size_t i = 1; i < pixels.size(); ++i) {
        if (pixels[i] == pixels[i - 1]) pixels[i] = static_cast<uint8_t>((pixels[i] + 1) % colors);
    }
    return pixels;
}

}  // namespace

int main() {
    const size_t pixel_bytes = size_t{SIDE} * SIDE;
    std::printf("Decoding %u x %u images (%.1f MB of pixels), best of %d runs\n\n", SIDE, SIDE, pixel_bytes / 1e6,
                RUNS);

    const Bytes source(pixel_bytes, 0x5A);
    Bytes target(pixel_bytes);
    const double copy = best_seconds([&] { std::memcpy(target.data(), source.data(), pixel_bytes); });
    const double fresh_copy = best_seconds([&] {
        std::vector<uint8_t> fresh(source.begin(), source.end());
        std::memcpy(target.data(), fresh.data(), 16);
    });
    std::printf("%-34s %9.1f MB/s\n", "memcpy into a warm buffer", pixel_bytes / copy / 1e6);
    std::printf("%-34s %9.1f MB/s\n\n", "copy into a new vector", pixel_bytes / fresh_copy / 1e6);

    const Bytes p8 = noise_pixels(SIDE, SIDE, 256);
    const Bytes p4 = noise_pixels(SIDE, SIDE, 16);
    const Bytes r8 = runs_pixels(SIDE, SIDE, 192);

    struct Case {
        const char* name;
        std::function<Bytes()> make;
    };
    TgaOptions tga_top;
    tga_top.top_first = true;
    TgaOptions tga_rle;
    tga_rle.rle = true;
    BmpOptions bmp_top;
    bmp_top.top_down = true;
    const Case cases[] = {
        {"BMP 8-bit", [&] { return make_bmp(SIDE, SIDE, p8); }},
        {"BMP 8-bit top-down", [&] { return make_bmp(SIDE, SIDE, p8, bmp_top); }},
        {"BMP 8-bit width 4095 (padded rows)", [&] { return make_bmp(SIDE - 1, SIDE, p8); }},
        {"BMP 4-bit", [&] { return make_bmp(SIDE, SIDE, p4, {4}); }},
        {"TGA uncompressed, bottom row first", [&] { return make_tga(SIDE, SIDE, p8); }},
        {"TGA uncompressed, top row first", [&] { return make_tga(SIDE, SIDE, p8, tga_top); }},
        {"TGA run-length, runs", [&] { return make_tga(SIDE, SIDE, r8, tga_rle); }},
        {"TGA run-length, literals only", [&] { return make_tga(SIDE, SIDE, p8, tga_rle); }},
        {"PCX run-length, runs", [&] { return make_pcx(SIDE, SIDE, r8); }},
        {"PCX run-length, literals only", [&] { return make_pcx(SIDE, SIDE, noise_pixels(SIDE, SIDE, 192)); }},
        {"TIM 8-bit", [&] { return make_tim(SIDE, SIDE, p8, 8); }},
        {"TIM 4-bit", [&] { return make_tim(SIDE, SIDE, p4, 4); }},
        {"SPR 4 frames of 4096 x 1024", [&] { return make_spr(SIDE, SIDE / 4, 4, p8); }},
    };
    for (const Case& c : cases) {
        const Bytes file = c.make();
        ImageRecord image;
        if (const ImageError error = decode_image(file, image); error != ImageError::NONE) {
            std::printf("%-34s FAILED: %s\n", c.name, image_error_text(error));
            return 1;
        }
        const size_t pixels = image.pixel_count;
        const double seconds = best_seconds([&] { decode_image(file, image); });
        report(c.name, pixels, file.size(), seconds, fresh_copy);
    }
    std::printf("\nx copy: decoding time over the time of copying the pixel bytes into a new vector.\n");
    return 0;
}
