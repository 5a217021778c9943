// Decoding throughput of each input format for a large image, against copying the same bytes.
// Prints MB/s of decoded pixels (1 MB = 10^6 bytes); the best of several runs.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/true_color.h"
#include "tests/image/image_files.h"
#include "tests/image/png_files.h"

using namespace tessoir;

namespace {

using namespace image_files;
using Clock = std::chrono::steady_clock;

// Gives 16,777,216 pixels. At one byte a pixel this is also the size of the copies that the
// decoding times are compared with.
constexpr uint32_t SIDE = 4096;
constexpr int RUNS = 7;

// Wall time, not processor time, of the fastest of RUNS calls. Results leave through variables the
// callable captures by reference, so after the return they hold what the last run produced.
double best_seconds(const std::function<void()>& work) {
    double best = 1e30;
    for (int i = 0; i < RUNS; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// The rate counts pixels, not file bytes. With 16,777,216 pixels in 0.010 s and a copy time of
// 0.004 s it prints 1677.7 MB/s and 2.50 x copy; a higher factor means slower decoding.
void report(const char* name, size_t pixels, size_t file_bytes, double seconds, double copy_seconds) {
    std::printf("%-34s %9.1f MB/s  %6.2f x copy  (file %5.1f MB)\n", name, pixels / seconds / 1e6,
                seconds / copy_seconds, file_bytes / 1e6);
}

// Long runs as in drawn pictures: runs of 1 to 24 pixels.
Bytes runs_pixels(uint32_t width, uint32_t height, int colors) {
    Bytes pixels(size_t{width} * height);
    // The fixed seed gives the same picture on each call, which keeps file sizes and times
    // comparable between runs of the program.
    uint32_t state = 12345;
    size_t i = 0;
    while (i < pixels.size()) {
        // A linear congruential step that relies on unsigned arithmetic wrapping at 32 bits. The
        // first state is 3554416254: its upper half 54236 leaves 20 modulo 24, a run of 21 pixels,
        // and for 200 colours the value is 38.
        state = state * 1103515245u + 12345u;
        const size_t run = 1 + (state >> 16) % 24;
        const uint8_t value = static_cast<uint8_t>((state >> 8) % colors);
        // The second condition cuts the last run at the end of the picture. Runs take no notice of
        // row ends, so one may continue on the next row.
        for (size_t k = 0; k < run && i < pixels.size(); ++k) pixels[i++] = value;
    }
    return pixels;
}

// No two neighbours equal, so run-length files hold only literals.
Bytes noise_pixels(uint32_t width, uint32_t height, int colors) {
    Bytes pixels(size_t{width} * height);
    // Neighbours differ by 7, or by 8 where i / 3 steps up, before the modulo. For 16, 192 and 256
    // colours neither is a multiple of the count, so they already differ.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 7 + i / 3) % colors);
    for (size_t i = 1; i < pixels.size(); ++i) {
        // Matters for counts that divide 7 or 8. With 4 colours pixels 2 and 3 are both 2, so
        // pixel 3 becomes 3. Working from left to right, each pixel is compared with a neighbour
        // that is already final. Needs at least two colours.
        if (pixels[i] == pixels[i - 1]) pixels[i] = static_cast<uint8_t>((pixels[i] + 1) % colors);
    }
    return pixels;
}

// Drawn-picture RGBA: runs of 1 to 24 pixels in 200 colours, a transparent band.
Bytes runs_rgba(uint32_t width, uint32_t height) {
    const Bytes indices = runs_pixels(width, height, 200);
    Bytes rgba(indices.size() * 4);
    for (size_t i = 0; i < indices.size(); ++i) {
        const uint8_t v = indices[i];
        // Rows 0 to 39 of each 512 are transparent, which makes eight bands, 320 rows in all, at a
        // height of 4096.
        const bool transparent = (i / width) % 512 < 40;
        // The products wrap to a byte: index 199 becomes red 56, green 102, blue 56. The top five
        // bits of red hold v modulo 32 and those of blue follow v / 8, so different indices stay
        // different colours even at five bits a channel.
        rgba[4 * i] = static_cast<uint8_t>(v * 8);
        rgba[4 * i + 1] = static_cast<uint8_t>(v * 3 + 17);
        rgba[4 * i + 2] = static_cast<uint8_t>(255 - v);
        rgba[4 * i + 3] = transparent ? 0 : 255;
    }
    return rgba;
}

void png_cases(double fresh_copy) {
    std::printf("\nPNG through libspng, and the reduction of true colour to a palette of 15-bit colours\n\n");
    const Bytes r8 = runs_pixels(SIDE, SIDE, 200);
    const Bytes indexed = png_files::assemble(png_files::indexed_png(SIDE, SIDE, 8, r8, rgb_palette(200)));
    const Bytes rgba =
        png_files::assemble(png_files::sample_png(SIDE, SIDE, 8, png_files::RGBA, runs_rgba(SIDE, SIDE)));
    const Bytes opaque_noise = [] {
        Bytes rgb(size_t{SIDE} * SIDE * 3);
        uint32_t state = 99;
        // Takes the top byte of each new state, because the low bits of such a generator repeat
        // after short periods. The seed 99 gives 111 as the first byte.
        for (uint8_t& b : rgb) b = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
        return png_files::assemble(png_files::sample_png(SIDE, SIDE, 8, png_files::RGB, rgb, 1));
    }();
    const size_t pixels = size_t{SIDE} * SIDE;

    // One record is reused throughout, so its contents are those of the latest decode. The later
    // steps must decode the picture they need again first.
    ImageRecord image;
    struct PngCase {
        const char* name;
        // A pointer, since the elements of the braced list are copies and the files are large. The
        // files are locals that outlive the loop.
        const Bytes* file;
    };
    for (const PngCase& c : {PngCase{"PNG 8-bit indexed", &indexed}, PngCase{"PNG RGBA, 200 colours", &rgba},
                             PngCase{"PNG RGB noise (32768 colours)", &opaque_noise}}) {
        // An untimed decode comes first to show that the file is accepted; the timed calls ignore
        // the result. A failure ends the PNG part only, as main still returns 0 afterwards.
        if (const ImageError error = decode_image(*c.file, image); error != ImageError::NONE) {
            std::printf("%-34s FAILED: %s\n", c.name, image_error_text(error));
            return;
        }
        report(c.name, pixels, c.file->size(), best_seconds([&] { decode_image(*c.file, image); }), fresh_copy);
    }

    // The loop above left the noise picture in the record.
    decode_image(rgba, image);
    TrueColorReduction reduced;
    const double reduce = best_seconds([&] { reduced = reduce_true_color(image, {}); });
    // Tested once after the timing, on the result of the last run.
    if (reduced.error) {
        std::printf("reduction FAILED\n");
        return;
    }
    report("reduction to 256 colours", pixels, rgba.size(), reduce, fresh_copy);
    // Decoding belongs inside the timer here, unlike in the reduction line above, where the record
    // was ready beforehand.
    const double both = best_seconds([&] {
        decode_image(rgba, image);
        reduced = reduce_true_color(image, {});
    });
    report("PNG RGBA decode + reduction", pixels, rgba.size(), both, fresh_copy);

    decode_image(opaque_noise, image);
    TrueColorOptions sixteen;
    // Far fewer than the colours of the noise picture, so this line measures how long a refusal
    // takes. The result is not inspected.
    sixteen.max_colors = 16;
    report("reduction refused (32768 colours)", pixels, opaque_noise.size(),
           best_seconds([&] { reduced = reduce_true_color(image, sixteen); }), fresh_copy);
    // Declared outside the callable so that the converted words outlive it. Replacing the previous
    // run's vector is part of the measured time.
    std::vector<uint16_t> words;
    report("15-bit words (32768 colours)", pixels, opaque_noise.size(),
           best_seconds([&] { words = to_color_words(image); }), fresh_copy);
}

// The largest grey picture, 1 bit a pixel: what its record holds, against the RGBA form, and the
// process's peak memory over its decoding.
void memory_case() {
    constexpr uint32_t LARGEST = 16384;
    // Eight pixels a byte: 16384 / 8 * 16384 = 33,554,432 bytes of rows for 268,435,456 pixels.
    const Bytes rows(size_t{LARGEST} / 8 * LARGEST, 0x5A);
    const Bytes file = png_files::assemble(png_files::sample_png(LARGEST, LARGEST, 1, png_files::GREY, rows, 9));
    rusage before{};
    // ru_maxrss is a high-water mark that does not fall, in kilobytes on Linux. Reading it after
    // the file is built keeps that cost in the first figure, and the second rises only if decoding
    // goes beyond that peak.
    getrusage(RUSAGE_SELF, &before);
    ImageRecord image;
    if (const ImageError error = decode_image(file, image); error != ImageError::NONE) {
        std::printf("PNG %u x %u 1-bit grey FAILED: %s\n", LARGEST, LARGEST, image_error_text(error));
        return;
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const double record = (image.pixels.size() + image.rgba.size() * sizeof(Rgba)) / 1e6;
    std::printf("PNG %u x %u 1-bit grey (file %.1f MB): record %.0f MB (RGBA would take %.0f MB); peak memory "
                "%.0f MB before, %.0f MB after decoding\n",
                LARGEST, LARGEST, file.size() / 1e6, record, 4.0 * LARGEST * LARGEST / 1e6, before.ru_maxrss / 1e3,
                after.ru_maxrss / 1e3);
}

}  // namespace

int main() {
    const size_t pixel_bytes = size_t{SIDE} * SIDE;
    // First, while the process's peak memory is still its own.
    memory_case();
    std::printf("\nDecoding %u x %u images (%.1f MB of pixels), best of %d runs\n\n", SIDE, SIDE, pixel_bytes / 1e6,
                RUNS);

    const Bytes source(pixel_bytes, 0x5A);
    // The vector's constructor has written to the whole buffer, so the first copy does not pay for
    // fresh memory pages.
    Bytes target(pixel_bytes);
    const double copy = best_seconds([&] { std::memcpy(target.data(), source.data(), pixel_bytes); });
    // Allocating, filling and freeing the vector are all timed. Decoding also has to produce its
    // pixels in memory of its own, so this is the baseline for the factors, not the plain memcpy.
    const double fresh_copy = best_seconds([&] {
        std::vector<uint8_t> fresh(source.begin(), source.end());
        // Gives the new vector a use, so that the copy into it is less likely to be optimised
        // away.
        std::memcpy(target.data(), fresh.data(), 16);
    });
    std::printf("%-34s %9.1f MB/s\n", "memcpy into a warm buffer", pixel_bytes / copy / 1e6);
    std::printf("%-34s %9.1f MB/s\n\n", "copy into a new vector", pixel_bytes / fresh_copy / 1e6);

    const Bytes p8 = noise_pixels(SIDE, SIDE, 256);
    const Bytes p4 = noise_pixels(SIDE, SIDE, 16);
    // Values stay below 192 because PCX marks a run count by setting the two top bits of a byte,
    // 0xC0 = 192 and up. Smaller values can stand as single literal bytes.
    const Bytes r8 = runs_pixels(SIDE, SIDE, 192);

    struct Case {
        const char* name;
        // Called only when the case's turn comes, so one built file is held at a time. The lambdas
        // capture the pixel arrays and options by reference, which must therefore outlive the
        // loop.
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
        {"BMP RLE8, runs", [&] { return make_rle_bmp(SIDE, SIDE, 8, rle8_encode(SIDE, SIDE, r8)); }},
        {"TGA uncompressed, bottom row first", [&] { return make_tga(SIDE, SIDE, p8); }},
        {"TGA uncompressed, top row first", [&] { return make_tga(SIDE, SIDE, p8, tga_top); }},
        {"TGA run-length, runs", [&] { return make_tga(SIDE, SIDE, r8, tga_rle); }},
        {"TGA run-length, literals only", [&] { return make_tga(SIDE, SIDE, p8, tga_rle); }},
        {"PCX run-length, runs", [&] { return make_pcx(SIDE, SIDE, r8); }},
        {"PCX run-length, literals only", [&] { return make_pcx(SIDE, SIDE, noise_pixels(SIDE, SIDE, 192)); }},
        {"PCX 4 planes of 1 bit", [&] { return make_planar_pcx(SIDE, SIDE, p4, 1, 4); }},
        {"TIM 8-bit", [&] { return make_tim(SIDE, SIDE, p8, 8); }},
        {"TIM 4-bit", [&] { return make_tim(SIDE, SIDE, p4, 4); }},
        {"SPR 4 frames of 4096 x 1024", [&] { return make_spr(SIDE, SIDE / 4, 4, p8); }},
    };
    for (const Case& c : cases) {
        const Bytes file = c.make();
        ImageRecord image;
        // As in png_cases, one untimed decode checks the file before the timed ones, but here a
        // failure ends the whole program with status 1.
        if (const ImageError error = decode_image(file, image); error != ImageError::NONE) {
            std::printf("%-34s FAILED: %s\n", c.name, image_error_text(error));
            return 1;
        }
        // Taken from the decoded record, not from SIDE: the case of width 4095 has 4095 * 4096 =
        // 16,773,120 pixels.
        const size_t pixels = image.pixel_count;
        const double seconds = best_seconds([&] { decode_image(file, image); });
        report(c.name, pixels, file.size(), seconds, fresh_copy);
    }
    png_cases(fresh_copy);
    std::printf("\nMB/s: millions of pixels per second (an RGBA record holds 4 bytes per pixel).\n");
    std::printf("x copy: decoding time over the time of copying the pixel bytes into a new vector.\n");
    return 0;
}
