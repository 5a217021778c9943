// Quantising true-colour pictures into palette banks of 15 colours: for every picture of the
// folder at 4, 8 and 16 banks, the PSNR in 15-bit RGB against the source's top five bits and
// the RMS distance in Oklab (x 100), the banks used, the processor time (the best of three
// runs); the PSNR the quantiser reaches when it measures the error in RGB instead of Oklab; and
// the PSNR and Oklab distance of a simple baseline: one global median-cut palette of 15 colours
// per bank (the colours cut into as many boxes as banks, each box into 15), every tile given
// greedily the bank that renders it best.
// Usage: quantize_bench [picture folder] [runs] [work limit]; the folder defaults to
// bench/pictures/quantize/, runs to 3, the work limit to the library's default.
#include <dirent.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_blocks.h"
#include "image/image.h"
#include "palette/quantize.h"

using namespace tessoir;

namespace {

struct Picture {
    std::string name;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

std::vector<std::string> png_files(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.ends_with(".png")) names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool load(const std::string& path, Picture& picture) {
    auto image = std::make_unique<ImageRecord>();
    std::vector<uint8_t> bytes;
    if (read_image_file(path, bytes) != ImageError::NONE || decode_image(bytes, *image) != ImageError::NONE)
        return false;
    picture.width = image->width;
    picture.height = image->height;
    picture.rgba.resize(size_t{4} * image->pixel_count);
    for (size_t i = 0; i < image->pixel_count; ++i) {
        Rgba p;
        if (image->kind == PixelKind::TRUE_COLOR) {
            p = image->rgba[i];
        } else {
            const uint8_t* e = image->palette.data() + 4 * image->pixels[i];
            p = {e[2], e[1], e[0], 255};
        }
        std::copy_n(&p.red, 4, picture.rgba.data() + 4 * i);
    }
    return true;
}

// --- The baseline --------------------------------------------------------------------------

using Rgb = std::array<int, 3>;

int squared(const Rgb& a, const Rgb& b) {
    int sum = 0;
    for (int c = 0; c < 3; ++c) sum += (a[c] - b[c]) * (a[c] - b[c]);
    return sum;
}

// Median cut of the colours into `boxes` boxes: the box of most pixels is cut at the median of
// its longest side.
std::vector<std::vector<Rgb>> median_cut(std::vector<Rgb> colors, int boxes) {
    std::vector<std::vector<Rgb>> out{std::move(colors)};
    while (static_cast<int>(out.size()) < boxes) {
        size_t pick = 0;
        for (size_t i = 1; i < out.size(); ++i)
            if (out[i].size() > out[pick].size()) pick = i;
        std::vector<Rgb>& box = out[pick];
        if (box.size() < 2) break;
        int axis = 0, widest = -1;
        for (int c = 0; c < 3; ++c) {
            const auto [lo, hi] =
                std::minmax_element(box.begin(), box.end(), [c](const Rgb& a, const Rgb& b) { return a[c] < b[c]; });
            if ((*hi)[c] - (*lo)[c] > widest) {
                widest = (*hi)[c] - (*lo)[c];
                axis = c;
            }
        }
        std::sort(box.begin(), box.end(), [axis](const Rgb& a, const Rgb& b) { return a[axis] < b[axis]; });
        std::vector<Rgb> upper(box.begin() + static_cast<std::ptrdiff_t>(box.size() / 2), box.end());
        box.resize(box.size() / 2);
        out.push_back(std::move(upper));
    }
    return out;
}

Rgb mean_of(const std::vector<Rgb>& box) {
    std::array<long, 3> sum{};
    for (const Rgb& c : box)
        for (int k = 0; k < 3; ++k) sum[k] += c[k];
    const long n = static_cast<long>(box.size());
    return {static_cast<int>((sum[0] + n / 2) / n), static_cast<int>((sum[1] + n / 2) / n),
            static_cast<int>((sum[2] + n / 2) / n)};
}

Rgb rgb_at(const Picture& p, size_t i) {
    const uint8_t* px = p.rgba.data() + 4 * i;
    return {px[0] >> 3, px[1] >> 3, px[2] >> 3};
}

struct Figures {
    double psnr = 0;
    double oklab = 0;  // RMS distance x 100
};

Figures figures(uint64_t squared_error, double perceptual_error, uint64_t pixels) {
    return {psnr_15bit(squared_error, pixels), 100 * std::sqrt(perceptual_error / static_cast<double>(pixels))};
}

uint16_t word_of(const Rgb& c) { return static_cast<uint16_t>(c[0] | c[1] << 5 | c[2] << 10); }

Figures baseline(const Picture& p, int banks) {
    std::vector<Rgb> colors;
    for (size_t i = 0; i < size_t{p.width} * p.height; ++i) colors.push_back(rgb_at(p, i));
    std::vector<std::vector<Rgb>> palettes;
    for (const std::vector<Rgb>& box : median_cut(colors, banks)) {
        std::vector<Rgb> palette;
        for (const std::vector<Rgb>& part : median_cut(box, 15)) palette.push_back(mean_of(part));
        palettes.push_back(std::move(palette));
    }
    uint64_t error = 0;
    double perceptual = 0;
    for (uint32_t ty = 0; ty < p.height; ty += 8)
        for (uint32_t tx = 0; tx < p.width; tx += 8) {
            uint64_t best = std::numeric_limits<uint64_t>::max();
            double best_perceptual = 0;
            for (const std::vector<Rgb>& palette : palettes) {
                uint64_t sum = 0;
                double sum_perceptual = 0;
                for (uint32_t y = ty; y < ty + 8; ++y)
                    for (uint32_t x = tx; x < tx + 8; ++x) {
                        const Rgb c = rgb_at(p, size_t{y} * p.width + x);
                        size_t nearest = 0;
                        for (size_t q = 1; q < palette.size(); ++q)
                            if (squared(c, palette[q]) < squared(c, palette[nearest])) nearest = q;
                        sum += static_cast<uint64_t>(squared(c, palette[nearest]));
                        sum_perceptual += oklab_distance(word_of(c), word_of(palette[nearest]));
                    }
                if (sum < best) {
                    best = sum;
                    best_perceptual = sum_perceptual;
                }
            }
            error += best;
            perceptual += best_perceptual;
        }
    return figures(error, perceptual, uint64_t{p.width} * p.height);
}

// The best figure of the standalone tools on the same pictures (0: none known).
double tool_figure(const std::string& name, int banks) {
    if (name == "wizard.png") return banks == 16 ? 35.27 : banks == 4 ? 33.12 : 0;
    if (name == "logo.png") return banks == 16 ? 37.15 : banks == 4 ? 35.32 : 0;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : TESSOIR_BENCH_PICTURES;
    const int runs = argc > 2 ? std::max(1, std::stoi(argv[2])) : 3;
    const uint64_t work = argc > 3 ? std::stoull(argv[3]) : DEFAULT_QUANTIZE_WORK;
    // Over the columns: where the quantiser measures the error (Oklab, the default; RGB), the
    // baseline's figures, and the best standalone tool's.
    std::printf("%-38s %-25s %8s %15s %6s\n", "", "error in Oklab (default)", "in RGB", "baseline", "tools");
    std::printf("%-17s %7s %6s %5s %6s %6s %4s %6s %8s %8s %6s %6s\n", "picture", "size", "colors", "banks", "PSNR",
                "dE", "used", "ms", "PSNR", "PSNR", "dE", "PSNR");
    int missed = 0;
    for (const std::string& name : png_files(folder)) {
        Picture picture;
        if (!load(folder + "/" + name, picture)) {
            std::printf("%-17s not loaded\n", name.c_str());
            continue;
        }
        std::vector<char> seen(32768, 0);
        int colors = 0;
        for (size_t i = 0; i < size_t{picture.width} * picture.height; ++i) {
            char& s = seen[word_of(rgb_at(picture, i))];
            colors += !s;
            s = 1;
        }
        const QuantizeSource source{picture.rgba, picture.width, picture.height};
        for (int banks : {4, 8, 16}) {
            QuantizeOptions options;
            options.banks = banks;
            options.work_limit = work;
            Quantization result;
            double best = 1e30;
            for (int run = 0; run < runs; ++run) {
                const double start = cpu_seconds();
                result = quantize_banks({&source, 1}, options);
                best = std::min(best, cpu_seconds() - start);
            }
            const Figures ours = figures(result.squared_error, result.perceptual_error, result.opaque_pixels);
            options.space = ErrorSpace::RGB;
            const Quantization in_rgb = quantize_banks({&source, 1}, options);
            const Figures base = baseline(picture, banks);
            const double figure = tool_figure(name, banks);
            const bool short_of = figure > 0 && ours.psnr < figure;
            missed += short_of;
            const std::string size = std::to_string(picture.width) + "x" + std::to_string(picture.height);
            std::printf("%-17s %7s %6d %5d %6.2f %6.2f %4zu %6.1f %8.2f %8.2f %6.2f %6s%s%s\n", name.c_str(),
                        size.c_str(), colors, banks, ours.psnr, ours.oklab, result.banks.size(), best * 1000,
                        psnr_15bit(in_rgb.squared_error, in_rgb.opaque_pixels), base.psnr, base.oklab,
                        figure > 0 ? std::to_string(figure).substr(0, 5).c_str() : "-",
                        result.changed ? "" : "  unchanged", short_of ? "  SHORT" : "");
        }
    }
    std::printf("\nfigures short of the tools': %d\n", missed);
    return 0;
}
