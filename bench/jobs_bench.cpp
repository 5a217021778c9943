// The whole command at several --jobs on two runs of pictures, timed as whole commands of the
// converter: 5,000 small pictures (32 x 32, 256 colours, bitmap data and palette), where handing
// work to threads costs the most against the work itself, and 16 large ones (256 x 256, smooth
// scenes with noise, as a converter gets them from photographs) with -Z --codec=aplib, where
// threads pay. Per run: wall time per round, the settings taken in turn, their medians and the
// ratio of one thread's time to each setting's (above 1: faster than one thread). The machine
// may be shared, so the load averages before and after are printed with the figures.
// Usage: jobs_bench [folder [rounds]]  (default: a new folder under the temporary folder, 5
// rounds). The pictures stay in the folder, so the commands it prints can be timed again.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_blocks.h"
#include "common/bmp_writer.h"
#include "common/run_program.h"

namespace fs = std::filesystem;

namespace {

constexpr int LARGE_PICTURES = 16;
constexpr int LARGE_SIDE = 256;
constexpr int SMALL_PICTURES = 5000;
constexpr int SMALL_SIDE = 32;
constexpr int JOBS[] = {1, 2, 4, 8};

// Waves of random direction and length per colour channel plus noise, reduced to a 6 x 6 x 6
// colour cube with dithering. Deterministic for a seed.
std::vector<uint8_t> scene(uint32_t seed, int side) {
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
    std::vector<uint8_t> pixels(size_t(side) * size_t(side));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            int index = 0;
            for (const std::vector<Wave>& waves : channels) {
                double v = 128;
                for (const Wave& w : waves) v += w.amplitude * std::sin(6.283 * (w.fx * x + w.fy * y) + w.phase);
                v += (unit(random) - 0.5) * 24;
                const int level = std::clamp(int(v * 6 / 256 + unit(random) - 0.5), 0, 5);
                index = index * 6 + level;
            }
            pixels[size_t(y) * side + size_t(x)] = uint8_t(index);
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

struct Set {
    const char* what;
    std::string folder;
    std::vector<std::string> args;  // after "tessoir", --jobs first
};

// Writes the pictures of a set into its own folder; false when one cannot be written.
bool make_set(Set& set, int pictures, int side, const std::vector<uint8_t>& palette) {
    fs::create_directories(fs::path(set.folder) / "out");
    for (int i = 0; i < pictures; ++i) {
        std::string name = "p";
        name += std::to_string(i);
        name += ".bmp";
        const fs::path path = fs::path(set.folder) / name;
        if (!fs::exists(path) && !write_bmp8(path, side, side, scene(uint32_t(1000 + i), side), palette)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return false;
        }
        set.args.push_back(name);
    }
    return true;
}

// Times the set at every --jobs, the settings in turn, so that a change in the machine's load
// hits all alike. False when a conversion fails.
bool time_set(Set& set, int rounds) {
    std::printf("\n%s, in %s\ncommand (in that folder): %s", set.what, set.folder.c_str(), TESSOIR_EXE);
    for (size_t k = 0; k < set.args.size() && k < 8; ++k) std::printf(" %s", set.args[k].c_str());
    std::printf(" ...\nload averages before: %s\n", load_average().c_str());
    std::vector<std::vector<double>> seconds(std::size(JOBS));
    for (int round = 0; round <= rounds; ++round)
        for (size_t j = 0; j < std::size(JOBS); ++j) {
            std::vector<std::string> argv_list = {"tessoir"};
            argv_list.insert(argv_list.end(), set.args.begin(), set.args.end());
            argv_list[1] = "--jobs=" + std::to_string(JOBS[j]);
            const auto start = std::chrono::steady_clock::now();
            const ProgramResult result = run_program(TESSOIR_EXE, argv_list, set.folder, "/dev/null");
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (result.status != 0) {
                std::fprintf(stderr, "the conversion failed (status %d): %s\n", result.status, result.err.c_str());
                return false;
            }
            if (round > 0) seconds[j].push_back(took);  // round 0 writes the files and warms the cache
        }
    for (size_t j = 0; j < std::size(JOBS); ++j) {
        std::printf("--jobs=%d wall s:", JOBS[j]);
        for (double s : seconds[j]) std::printf(" %.3f", s);
        std::vector<double> ratios;
        for (size_t k = 0; k < seconds[j].size(); ++k) ratios.push_back(seconds[0][k] / seconds[j][k]);
        std::printf("  median %.3f  jobs=1 / jobs=%d, round by round: median %.2f (min %.2f, max %.2f)\n",
                    median(seconds[j]), JOBS[j], median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()));
    }
    std::printf("load averages after: %s\n", load_average().c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "tessoir-jobs-bench";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::vector<uint8_t> palette = cube_palette();
    Set small{"5000 pictures of 32 x 32, 256 colours", (dir / "small").string(), {"--jobs=1", "-q", "-o", "out"}};
    Set large{"16 pictures of 256 x 256, 256 colours, -Z --codec=aplib",
              (dir / "large").string(),
              {"--jobs=1", "-q", "-Z", "--codec=aplib", "-o", "out"}};
    if (!make_set(small, SMALL_PICTURES, SMALL_SIDE, palette) || !make_set(large, LARGE_PICTURES, LARGE_SIDE, palette))
        return 1;
    std::printf("processors: %u\n", std::thread::hardware_concurrency());
    return time_set(small, rounds) && time_set(large, rounds) ? 0 : 1;
}
