// What the benchmarks share: the benchmark blocks of a folder and their size as written, a noisy
// picture, processor time and the median of timings.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct Block {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Every block file of the folder (notes left out), sorted by name; none when it cannot be read.
inline std::vector<Block> load_blocks(const std::string& dir) {
    std::vector<Block> blocks;
    DIR* handle = ::opendir(dir.c_str());
    if (handle == nullptr) return blocks;
    while (dirent* entry = ::readdir(handle)) {
        std::string name = entry->d_name;
        if (name == "." || name == ".." || name.ends_with(".md")) continue;
        std::ifstream in(dir + "/" + name, std::ios::binary);
        blocks.push_back({name, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})});
    }
    ::closedir(handle);
    std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.name < b.name; });
    return blocks;
}

// 16-bit blocks are written by write_u16_array: an odd packed length gains a byte, and a block
// that does not shrink is written plain.
inline bool is_wide(const std::string& name) {
    return name.ends_with(".map") || name.ends_with(".pal") || name.ends_with(".b15");
}
inline size_t as_written(const std::string& name, size_t packed, size_t plain) {
    if (packed == 0 || packed >= plain) return plain;
    return is_wide(name) ? packed + (packed & 1) : packed;
}

// Processor time of this process: the machine is shared, wall time says little.
inline double cpu_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// A fractal plasma (midpoint displacement, one field per colour channel) reduced to a
// 6 x 6 x 6 colour cube with dithering: a noisy picture of 256 colours as a converter gets
// it from a photograph-like source. Deterministic.
inline std::vector<uint8_t> plasma(int width, int height) {
    int side = 1;
    while (side < std::max(width, height)) side *= 2;
    const size_t stride = size_t(side) + 1;
    uint32_t seed = 12345;
    auto random = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) & 0xFFFF) / 65536.0 - 0.5;
    };
    std::vector<std::vector<double>> channels(3, std::vector<double>(stride * stride, 0.0));
    for (std::vector<double>& field : channels) {
        auto at = [&](int x, int y) -> double& { return field[size_t(y) * stride + size_t(x)]; };
        at(0, 0) = 128 + 200 * random();
        at(side, 0) = 128 + 200 * random();
        at(0, side) = 128 + 200 * random();
        at(side, side) = 128 + 200 * random();
        double spread = 256;
        for (int step = side; step > 1; step /= 2, spread *= 0.55) {
            const int half = step / 2;
            for (int y = half; y < side; y += step)
                for (int x = half; x < side; x += step)
                    at(x, y) = (at(x - half, y - half) + at(x + half, y - half) + at(x - half, y + half) +
                                at(x + half, y + half)) / 4 + spread * random();
            for (int y = 0; y <= side; y += half)
                for (int x = (y / half) % 2 == 0 ? half : 0; x <= side; x += step) {
                    double sum = 0;
                    int count = 0;
                    if (x >= half) sum += at(x - half, y), ++count;
                    if (x + half <= side) sum += at(x + half, y), ++count;
                    if (y >= half) sum += at(x, y - half), ++count;
                    if (y + half <= side) sum += at(x, y + half), ++count;
                    at(x, y) = sum / count + spread * random();
                }
        }
    }
    std::vector<uint8_t> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int index = 0;
            for (const std::vector<double>& field : channels) {
                const double v = std::clamp(field[size_t(y) * stride + size_t(x)], 0.0, 255.0);
                const int level = std::clamp(int(v * 6 / 256 + random() * 0.5 + 0.5) , 0, 5);
                index = index * 6 + level;
            }
            pixels[size_t(y) * size_t(width) + size_t(x)] = uint8_t(index);
        }
    return pixels;
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
