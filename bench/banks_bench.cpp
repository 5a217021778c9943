// Palette bank packing over planted, adversarial and real colour sets: banks used, the lower
// bound and whether it is proven, the effort spent and the time it took, against plain first fit
// by decreasing colour count; then a sweep over families of planted instances, and the
// heuristics alone on 4096 tiles. The searches are bounded by effort, not time: the banks are
// the same on every machine, only the times differ (the default effort is set by the slowest
// instance here, at about a second).
// Usage: banks_bench [picture folder] [effort per instance, in --pack-effort units]; the folder
// defaults to bench/pictures/, the effort to the default of --pack-effort (the sweep gets a
// quarter of it).
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/gba.h"
#include "image/image.h"
#include "palette/banks.h"
#include "tests/palette/planted_banks.h"

using namespace tessoir;

namespace {

using Clock = std::chrono::steady_clock;
using Tiles = PlantedTiles;

// One row of the table. For planted sets, known is a bank count that surely suffices, since each
// tile was cut from one of those banks; a packing may still need fewer when the tiles leave
// colours unused.
struct Instance {
    std::string name;
    Tiles tiles;
    int known = 0;       // banks the instance was built from (0: unknown)
    size_t dropped = 0;  // tiles over 15 colours left out
};

Instance planted(int k, size_t tiles, int lo, int hi, unsigned seed, int shared = 0) {
    return {"planted K=" + std::to_string(k) + (shared ? " overlapping" : "") + " " + std::to_string(tiles) + "t " +
                std::to_string(lo) + "-" + std::to_string(hi) + "c",
            planted_tiles(k, tiles, lo, hi, seed, shared), k};
}

// Disjoint planted banks, tiles of 6 to 10 colours, kept only where first fit by decreasing
// colour count needs more than K banks.
Instance disjoint_trap(int k, unsigned seed) {
    // Tries seeds s, s + 1000, s + 2000 and so on until one defeats first fit. There is no limit
    // on the tries, so the sizes here must be ones where such a set turns up; the same start seed
    // walks through the same seeds.
    for (unsigned s = seed;; s += 1000) {
        Instance in = planted(k, 6 * k, 6, 10, s);
        if (first_fit_decreasing_banks(in.tiles, 15) > k) {
            in.name = "trap, disjoint banks K=" + std::to_string(k) + " " + std::to_string(6 * k) + "t";
            return in;
        }
    }
}

// Overlapping banks where first fit by decreasing colour count needs more than K.
Instance overlapping(int k, unsigned seed) {
    return {"trap, overlapping banks K=" + std::to_string(k) + " " + std::to_string(6 * k) + "t",
            overlapping_trap(k, seed), k};
}

struct Area {
    // The defaults stand for the whole picture. from_picture cuts them to the picture's size
    // before it adds x or y.
    uint32_t x = 0, y = 0, width = UINT32_MAX, height = UINT32_MAX;  // in tiles
};

// The colour words of each whole 8 x 8 tile in the area, index 0 left out; tiles over 15
// colours dropped.
Instance from_picture(const std::string& folder, const std::string& file, Area area = {}, std::string label = {}) {
    Instance in{label.empty() ? file : label, {}, 0};
    auto image = std::make_unique<ImageRecord>();
    std::vector<uint8_t> bytes;
    if (read_image_file(folder + "/" + file, bytes) != ImageError::NONE ||
        decode_image(bytes, *image) != ImageError::NONE) {
        in.name += " (not loaded)";
        return in;
    }
    std::vector<uint16_t> words(256);
    for (int i = 0; i < 256; ++i) {
        const uint8_t* e = image->palette.data() + 4 * i;
        words[i] = color_word(e[2], e[1], e[0]);
    }
    const bool bottom_up = image->format == ImageFormat::BMP;
    const uint32_t across = std::min(image->width / 8, area.x + std::min(area.width, image->width / 8));
    const uint32_t down = std::min(image->height / 8, area.y + std::min(area.height, image->height / 8));
    for (uint32_t ty = area.y * 8; ty < down * 8; ty += 8)
        for (uint32_t tx = area.x * 8; tx < across * 8; tx += 8) {
            std::set<uint16_t> colors;
            for (uint32_t y = ty; y < ty + 8; ++y)
                for (uint32_t x = tx; x < tx + 8; ++x) {
                    const uint32_t row = bottom_up ? image->height - 1 - y : y;
                    const uint8_t index = image->pixels[size_t{row} * image->width + x];
                    if (index) colors.insert(words[index]);
                }
            if (colors.size() > 15) {
                ++in.dropped;
            } else {
                in.tiles.emplace_back(colors.begin(), colors.end());
            }
        }
    return in;
}

// Puts the tiles of several instances into one that must share a single set of banks. Equal tiles
// are kept, the dropped counts add up, and known stays 0 even if the parts had one.
Instance joined(std::string name, const std::vector<Instance>& parts) {
    Instance in{std::move(name), {}, 0};
    for (const Instance& p : parts) {
        in.tiles.insert(in.tiles.end(), p.tiles.begin(), p.tiles.end());
        in.dropped += p.dropped;
    }
    return in;
}

size_t distinct_colors(const Tiles& tiles) {
    std::set<uint16_t> all;
    for (const auto& t : tiles) all.insert(t.begin(), t.end());
    return all.size();
}

// A packing with its wall time (ms) and the processor time of the process (cpu_ms), which can
// differ when the machine is busy or several threads work.
struct Timed {
    BankPacking result;
    double ms = 0;
    double cpu_ms = 0;
};

// The wall clock is read first and last, so its interval encloses the processor time interval;
// only the pack_banks call lies inside both.
Timed timed_pack(const Tiles& tiles, const BankPackOptions& options) {
    const auto start = Clock::now();
    const std::clock_t cpu = std::clock();
    Timed t{pack_banks(tiles, options)};
    t.cpu_ms = 1000.0 * static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
    t.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return t;
}

BankPackOptions with_effort(double effort) {
    BankPackOptions options;
    options.effort = static_cast<uint64_t>(effort * PACK_EFFORT_STEPS);
    options.time_limit = 3600;
    return options;
}

void table(const std::vector<Instance>& set, double effort) {
    std::printf("%-38s %5s %5s %5s %5s %5s %5s %5s %7s %7s %8s %8s\n", "instance", "tiles", "drop", "cols", "known",
                "ffd", "heur", "banks", "bound", "effort", "ms", "cpu ms");
    const BankPackOptions options = with_effort(effort);
    for (const Instance& in : set) {
        const Timed t = timed_pack(in.tiles, options);
        const BankPacking& r = t.result;
        std::printf("%-38s %5zu %5zu %5zu %5s %5d %5d %5d %4d%-3s %7.1f %8.1f %8.1f%s\n", in.name.c_str(),
                    in.tiles.size(), in.dropped, distinct_colors(in.tiles),
                    in.known ? std::to_string(in.known).c_str() : "-", first_fit_decreasing_banks(in.tiles, 15),
                    r.heuristic_banks, r.banks_needed, r.lower_bound, r.proven ? " P" : "",
                    static_cast<double>(r.effort_used) / PACK_EFFORT_STEPS, t.ms, t.cpu_ms,
                    r.error == BankPackError::TOO_MANY_BANKS ? "  over 16" : "");
    }
}

// Families of planted instances, K = 2 to 16, four seeds each.
void sweep(double effort) {
    struct Family {
        int lo, hi, per_bank, shared_per_bank;
    };
    std::printf("\n%-40s %4s %8s %8s %8s %8s %9s %9s\n", "planted family (K = 2..16, 4 seeds)", "n", "ffd > K",
                "ours > K", "proven", "banks", "mean ms", "max ms");
    const BankPackOptions options = with_effort(effort);
    for (Family f : {Family{1, 15, 20, 0}, Family{4, 12, 4, 0}, Family{6, 10, 3, 0}, Family{3, 8, 4, 0},
                     Family{5, 9, 2, 0}, Family{4, 12, 6, 2}, Family{6, 10, 4, 4}, Family{3, 8, 6, 6}}) {
        int n = 0, ffd_over = 0, over = 0, proven = 0, banks = 0;
        double sum_ms = 0, max_ms = 0;
        for (int k = 2; k <= 16; ++k)
            for (unsigned seed = 1; seed <= 4; ++seed) {
                const Instance in = planted(k, f.per_bank * k, f.lo, f.hi, seed * 100 + k, f.shared_per_bank * k);
                const Timed t = timed_pack(in.tiles, options);
                ++n;
                ffd_over += first_fit_decreasing_banks(in.tiles, 15) > k;
                over += t.result.banks_needed > k;
                proven += t.result.proven;
                banks += t.result.banks_needed;
                sum_ms += t.ms;
                max_ms = std::max(max_ms, t.ms);
            }
        const std::string name = std::to_string(f.lo) + "-" + std::to_string(f.hi) + " colours, " +
                                 std::to_string(f.per_bank) + " tiles per bank" +
                                 (f.shared_per_bank ? ", overlap " + std::to_string(f.shared_per_bank) : "");
        std::printf("%-40s %4d %8d %8d %8d %8d %9.1f %9.1f\n", name.c_str(), n, ffd_over, over, proven, banks,
                    sum_ms / n, max_ms);
    }
}

// The heuristics alone (no effort for the branch and bound): the best of five runs.
void heuristics_alone(const Instance& in) {
    const BankPackOptions options = with_effort(0);
    Timed best;
    best.ms = best.cpu_ms = 1e30;
    for (int run = 0; run < 5; ++run) {
        const Timed t = timed_pack(in.tiles, options);
        if (t.ms < best.ms) best = t;
    }
    std::printf("heuristics alone, %-38s %3d banks %7.1f ms %7.1f cpu ms\n", in.name.c_str(), best.result.banks_needed,
                best.ms, best.cpu_ms);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : TESSOIR_BENCH_PICTURES;
    const double effort = argc > 2 ? std::stod(argv[2]) : DEFAULT_PACK_EFFORT;

    std::vector<Instance> set;
    for (int k : {4, 8, 16}) set.push_back(planted(k, 40 * k, 1, 15, 100 + k));
    set.push_back(planted(16, 4096, 1, 15, 7));
    for (int k : {6, 16}) set.push_back(planted(k, 30 * k, 4, 12, 200 + k, 3 * k));
    set.push_back(planted(10, 60, 3, 8, 210, 60));
    set.push_back(planted(16, 4096, 3, 8, 5, 96));
    // The hardest of the sweep's instances: the slowest (it spends the whole default effort in
    // about a second) and two that find their proof late; tests/palette pins their results.
    set.push_back(planted(15, 60, 3, 8, 315));
    set.push_back(planted(15, 60, 3, 8, 415));
    set.push_back(planted(11, 66, 3, 8, 311, 66));
    for (int k : {3, 5, 8, 12, 16}) set.push_back(disjoint_trap(k, 300 + k));
    for (int k : {4, 8, 16}) set.push_back(overlapping(k, 400 + k));

    const std::vector<std::string> pictures = {"scene_pic240_bmp8_im.bmp", "meadow.pcx",
                                               "pcx8_npbm_w52_xy.pcx",     "pcx8_pil_w41.pcx",
                                               "bmp8_pil_w33_cu24.bmp",    "tga_npbm_cm15_w42.tga",
                                               "tga_im_cm16_w38.tga",      "bmp8_im3_w64.bmp",
                                               "pcx8_pil_w80.pcx"};
    std::vector<Instance> real;
    for (const auto& file : pictures) real.push_back(from_picture(folder, file));
    set.insert(set.end(), real.begin(), real.end());
    // Parts of the 240 x 160 picture: quarters, and columns of 5 tiles.
    for (uint32_t q = 0; q < 4; ++q)
        set.push_back(from_picture(folder, pictures[0], {q % 2 * 15, q / 2 * 10, 15, 10},
                                   "pic240 quarter " + std::to_string(q + 1)));
    for (uint32_t c = 0; c < 6; ++c)
        set.push_back(from_picture(folder, pictures[0], {c * 5, 0, 5, 20},
                                   "pic240 tile columns " + std::to_string(c * 5) + "-" + std::to_string(c * 5 + 4)));
    set.push_back(joined("four small pictures together", {real[2], real[3], real[4], real[5]}));

    table(set, effort);
    sweep(effort / 4);
    std::printf("\n");
    heuristics_alone(planted(16, 4096, 1, 15, 11));
    heuristics_alone(planted(16, 4096, 3, 8, 5, 96));
    heuristics_alone(planted(16, 4096, 6, 10, 9, 64));
    return 0;
}
