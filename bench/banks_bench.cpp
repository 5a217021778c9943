// Palette bank packing over planted, adversarial and real colour sets: banks used, the lower
// bound and whether it is proven, time, against plain first fit by decreasing colour count.
// Usage: banks_bench [picture folder] [seconds per instance]; the folder defaults to examples/.
#include <algorithm>
#include <climits>
#include <chrono>
#include <cstdio>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "image/image.h"
#include "palette/banks.h"

namespace {

using Clock = std::chrono::steady_clock;
using Tiles = std::vector<std::vector<uint16_t>>;

struct Instance {
    std::string name;
    Tiles tiles;
    int known = 0;  // banks the instance was built from (0: unknown)
    size_t dropped = 0;  // tiles over 15 colours left out
};

// `count` distinct colour words.
std::vector<uint16_t> distinct_words(std::mt19937& rng, size_t count) {
    std::vector<uint16_t> all(32768);
    std::iota(all.begin(), all.end(), 0);
    std::shuffle(all.begin(), all.end(), rng);
    all.resize(count);
    return all;
}

std::vector<uint16_t> pick(std::mt19937& rng, std::vector<uint16_t> from, size_t count) {
    std::shuffle(from.begin(), from.end(), rng);
    from.resize(count);
    std::sort(from.begin(), from.end());
    return from;
}

// K banks of 15 colours, each tile `lo` to `hi` colours of one of them. With `shared` > 0 the
// banks draw from a pool of 15 K - shared colours, so they overlap.
Instance planted(int k, size_t tiles, int lo, int hi, unsigned seed, int shared = 0) {
    std::mt19937 rng(seed);
    const std::vector<uint16_t> pool = distinct_words(rng, 15 * k - shared);
    std::vector<std::vector<uint16_t>> banks(k);
    for (int b = 0; b < k; ++b)
        banks[b] = shared ? pick(rng, pool, 15)
                          : std::vector<uint16_t>(pool.begin() + 15 * b, pool.begin() + 15 * (b + 1));
    Instance in{"planted K=" + std::to_string(k) + (shared ? " overlapping" : "") + " " + std::to_string(tiles) +
                    "t " + std::to_string(lo) + "-" + std::to_string(hi) + "c",
                {}, k};
    for (size_t t = 0; t < tiles; ++t) {
        const int size = lo + static_cast<int>(rng() % (hi - lo + 1));
        in.tiles.push_back(pick(rng, banks[rng() % k], size));
    }
    return in;
}

// Disjoint planted banks, tiles of 6 to 10 colours, kept only where first fit by decreasing
// colour count needs more than K banks.
Instance adversarial(int k, size_t tiles, unsigned seed) {
    for (unsigned s = seed;; s += 1000) {
        Instance in = planted(k, tiles, 6, 10, s);
        if (first_fit_decreasing_banks(in.tiles, 15) > k) {
            in.name = "adversarial K=" + std::to_string(k) + " " + std::to_string(tiles) + "t 6-10c";
            return in;
        }
    }
}

// Banks of 10 own colours and 5 from a small shared pool: the ten-colour tiles of own colours
// pairwise do not fit together (a proof of K), and the 6 to 10 colour tiles mixing own and shared
// colours lure a greedy packer into the wrong bank.
Instance shared_clique(int k, size_t tiles, unsigned seed) {
    std::mt19937 rng(seed);
    const std::vector<uint16_t> words = distinct_words(rng, 10 * k + 8);
    const std::vector<uint16_t> pool(words.begin() + 10 * k, words.end());
    Instance in{"shared-colour K=" + std::to_string(k) + " " + std::to_string(tiles) + "t", {}, k};
    std::vector<std::vector<uint16_t>> banks(k);
    for (int b = 0; b < k; ++b) {
        std::vector<uint16_t> own(words.begin() + 10 * b, words.begin() + 10 * (b + 1));
        in.tiles.push_back(own);
        std::sort(in.tiles.back().begin(), in.tiles.back().end());
        banks[b] = own;
        for (uint16_t w : pick(rng, pool, 5)) banks[b].push_back(w);
    }
    while (in.tiles.size() < tiles) {
        const int b = static_cast<int>(rng() % k);
        in.tiles.push_back(pick(rng, banks[b], 6 + rng() % 5));
    }
    return in;
}

struct Area {
    uint32_t x = 0, y = 0, width = UINT32_MAX, height = UINT32_MAX;  // in tiles
};

// The colour words of each whole 8 x 8 tile in the area, index 0 left out; tiles over 15
// colours dropped.
Instance from_picture(const std::string& folder, const std::string& file, Area area = {}, std::string label = {}) {
    Instance in{label.empty() ? file : label, {}, 0};
    std::unique_ptr<ImageRecord> image = load_image(folder + "/" + file);
    if (!image) {
        in.name += " (not loaded)";
        return in;
    }
    std::vector<uint16_t> words(256);
    for (int i = 0; i < 256; ++i) {
        const uint8_t* e = image->palette.data() + 4 * i;
        words[i] = static_cast<uint16_t>((e[2] >> 3) | (e[1] >> 3) << 5 | (e[0] >> 3) << 10);
    }
    const bool bottom_up = image->format == IMAGE_BMP;
    const uint32_t across = std::min(image->width / 8, area.x + std::min(area.width, image->width / 8));
    const uint32_t down = std::min(image->height / 8, area.y + std::min(area.height, image->height / 8));
    for (uint32_t ty = area.y * 8; ty < down * 8; ty += 8)
        for (uint32_t tx = area.x * 8; tx < across * 8; tx += 8) {
            std::set<uint16_t> colours;
            for (uint32_t y = ty; y < ty + 8; ++y)
                for (uint32_t x = tx; x < tx + 8; ++x) {
                    const uint32_t row = bottom_up ? image->height - 1 - y : y;
                    const uint8_t index = image->pixels[size_t{row} * image->width + x];
                    if (index) colours.insert(words[index]);
                }
            if (colours.size() > 15) {
                ++in.dropped;
            } else {
                in.tiles.emplace_back(colours.begin(), colours.end());
            }
        }
    return in;
}

Instance joined(std::string name, const std::vector<Instance>& parts) {
    Instance in{std::move(name), {}, 0};
    for (const Instance& p : parts) {
        in.tiles.insert(in.tiles.end(), p.tiles.begin(), p.tiles.end());
        in.dropped += p.dropped;
    }
    return in;
}

size_t distinct_colours(const Tiles& tiles) {
    std::set<uint16_t> all;
    for (const auto& t : tiles) all.insert(t.begin(), t.end());
    return all.size();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : TESSOIR_EXAMPLES;
    const double seconds = argc > 2 ? std::stod(argv[2]) : 1.0;

    std::vector<Instance> set;
    for (int k : {2, 4, 8, 12, 16}) set.push_back(planted(k, 40 * k, 1, 15, 100 + k));
    set.push_back(planted(16, 4096, 1, 15, 7));
    for (int k : {6, 12, 16}) set.push_back(planted(k, 30 * k, 4, 12, 200 + k, 3 * k));
    for (int k : {3, 5, 8, 12, 16}) set.push_back(adversarial(k, 6 * k, 300 + k));
    for (int k : {4, 8, 16}) set.push_back(shared_clique(k, 8 * k, 400 + k));
    const std::vector<std::string> pictures = {"scene_pic240_bmp8_im.bmp", "meadow.pcx",        "pcx8_npbm_w52_xy.pcx",
                                               "pcx8_pil_w41.pcx",         "bmp8_pil_w33_cu24.bmp", "tga_npbm_cm15_w42.tga",
                                               "tga_im_cm16_w38.tga",      "bmp8_im3_w64.bmp",   "pcx8_pil_w80.pcx"};
    std::vector<Instance> real;
    for (const auto& file : pictures) real.push_back(from_picture(folder, file));
    set.insert(set.end(), real.begin(), real.end());
    // Quarters of the 240 x 160 picture, and its columns of 5 tiles.
    for (uint32_t q = 0; q < 4; ++q)
        set.push_back(from_picture(folder, pictures[0], {q % 2 * 15, q / 2 * 10, 15, 10},
                                   "pic240 quarter " + std::to_string(q + 1)));
    for (uint32_t c = 0; c < 6; ++c)
        set.push_back(
            from_picture(folder, pictures[0], {c * 5, 0, 5, 20}, "pic240 tile columns " + std::to_string(c * 5) + "-" +
                                                                       std::to_string(c * 5 + 4)));
    set.push_back(joined("small pictures together", {real[2], real[3], real[4], real[5]}));

    std::printf("%-36s %6s %6s %5s %5s %5s %5s %5s %6s %9s\n", "instance", "tiles", "drop", "cols", "known", "ffd",
                "heur", "banks", "bound", "ms");
    BankPackOptions options;
    options.time_budget = seconds;
    for (const Instance& in : set) {
        const int ffd = first_fit_decreasing_banks(in.tiles, 15);
        const auto start = Clock::now();
        const BankPacking r = pack_banks(in.tiles, options);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::printf("%-36s %6zu %6zu %5zu %5s %5d %5d %5d %3d%-3s %9.1f%s\n", in.name.c_str(), in.tiles.size(),
                    in.dropped, distinct_colours(in.tiles), in.known ? std::to_string(in.known).c_str() : "-", ffd,
                    r.heuristic_banks, r.banks_needed, r.lower_bound, r.proven ? " P" : "", ms,
                    r.error == BankPackError::too_many_banks ? "  (over 16)" : "");
    }

    // The heuristics alone on a 512 x 512 picture of 16 planted banks.
    const Instance big = planted(16, 4096, 1, 15, 11);
    options.time_budget = 0;
    double best = 1e30;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        (void)pack_banks(big.tiles, options);
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::printf("\nheuristics alone, 4096 tiles of 16 planted banks: %.1f ms\n", best);
    return 0;
}
