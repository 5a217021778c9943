// The whole command on a run of 16 pictures (256 x 256, 256 colours: smooth scenes with noise,
// as a converter gets them from photographs) with -Z --codec=aplib, at --jobs=1 and --jobs=2:
// wall time per round, the two taken in turn, their medians and the ratio. The machine may be
// shared, so the load averages before and after are printed with the figures.
// Usage: jobs_bench [folder [rounds]]  (default: a new folder under the temporary folder, 5
// rounds). The pictures stay in the folder, so the command it prints can be timed again.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_blocks.h"
#include "common/bmp_writer.h"
#include "common/run_program.h"

namespace fs = std::filesystem;

namespace {

constexpr int PICTURES = 16;
constexpr int SIDE = 256;

// Waves of random direction and length per colour channel plus noise, reduced to a 6 x 6 x 6
// colour cube with dithering. Deterministic for a seed.
std::vector<uint8_t> scene(uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    struct Wave {
        double fx, fy, phase, amplitude;
    };
    std::vector<std::vector<Wave>> channels(3);
    for (std::vector<Wave>& waves : channels)
        for (int k = 0; k < 5; ++k) {
            const double angle = unit(random) * 6.283, length = 8 + unit(random) * 120;
            waves.push_back(
                {std::cos(angle) / length, std::sin(angle) / length, unit(random) * 6.283, 20 + unit(random) * 40});
        }
    std::vector<uint8_t> pixels(size_t{SIDE} * SIDE);
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x) {
            int index = 0;
            for (const std::vector<Wave>& waves : channels) {
                double v = 128;
                for (const Wave& w : waves) v += w.amplitude * std::sin(6.283 * (w.fx * x + w.fy * y) + w.phase);
                v += (unit(random) - 0.5) * 24;
                const int level = std::clamp(int(v * 6 / 256 + unit(random) - 0.5), 0, 5);
                index = index * 6 + level;
            }
            pixels[size_t(y) * SIDE + size_t(x)] = uint8_t(index);
        }
    return pixels;
}

std::vector<uint8_t> cube_palette() {
    std::vector<uint8_t> rgb;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                for (int c : {r, g, b}) rgb.push_back(uint8_t(c * 51));
    return rgb;
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "tessoir-jobs-bench";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    fs::create_directories(dir);
    fs::create_directories(dir / "out");

    const std::vector<uint8_t> palette = cube_palette();
    std::vector<std::string> args = {"-q", "-Z", "--codec=aplib", "-o", "out", "--jobs=1"};
    for (int i = 0; i < PICTURES; ++i) {
        const std::string name = "scene" + std::to_string(i) + ".bmp";
        if (!write_bmp8(dir / name, SIDE, SIDE, scene(uint32_t(1000 + i)), palette)) {
            std::fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
            return 1;
        }
        args.push_back(name);
    }
    std::printf("%d pictures of %d x %d, 256 colours, in %s\n", PICTURES, SIDE, SIDE, dir.c_str());
    std::printf("command (in that folder): %s", TESSOIR_EXE);
    for (const std::string& arg : args) std::printf(" %s", arg.c_str());
    std::printf("\nload averages before: %s\n", load_average().c_str());

    // The two settings in turn, so that a change in the machine's load hits both alike.
    std::vector<double> seconds[2];
    for (int round = 0; round <= rounds; ++round)
        for (int jobs = 1; jobs <= 2; ++jobs) {
            args[5] = "--jobs=" + std::to_string(jobs);
            const auto start = std::chrono::steady_clock::now();
            const ProgramResult result = run_program(
                TESSOIR_EXE,
                [&] {
                    std::vector<std::string> argv_list = {"tessoir"};
                    argv_list.insert(argv_list.end(), args.begin(), args.end());
                    return argv_list;
                }(),
                dir.string(), "/dev/null");
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (result.status != 0) {
                std::fprintf(stderr, "the conversion failed (status %d): %s\n", result.status, result.err.c_str());
                return 1;
            }
            if (round > 0) seconds[jobs - 1].push_back(took);  // round 0 warms the file cache
        }

    for (int jobs = 1; jobs <= 2; ++jobs) {
        std::printf("--jobs=%d wall s:", jobs);
        for (double s : seconds[jobs - 1]) std::printf(" %.3f", s);
        std::printf("  median %.3f\n", median(seconds[jobs - 1]));
    }
    std::vector<double> ratios;
    for (size_t k = 0; k < seconds[0].size(); ++k) ratios.push_back(seconds[0][k] / seconds[1][k]);
    std::printf("jobs=1 / jobs=2, round by round: median %.2f (min %.2f, max %.2f)\n", median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    std::printf("load averages after: %s\n", load_average().c_str());
    return 0;
}
