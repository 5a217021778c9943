// Sizes and speeds of the packers on the compression benchmark blocks, against their
// reference sizes, and the fixed LZ77 encoder's speed on a large picture.
// Usage: codec_bench [--fixed [rounds]] [blocks-directory]  (or TESSOIR_BENCH_BLOCKS=blocks-directory);
// --fixed times the fixed encoder alone, over several rounds.
#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "bench/bench_blocks.h"
#include "common/unpack.h"
#include "output/aplib.h"
#include "output/lz77.h"
#include "output/lz77_optimal.h"

using namespace tessoir;

namespace {

using Bytes = std::vector<uint8_t>;

// Reference sizes of the benchmark set: the fixed encoder, the smallest stream, the smallest
// without distance-1 copies, and the best-known aPLib packer's raw stream.
struct Reference {
    // Sizes in bytes, in the order the braces of the table give them. aplib is the raw stream, so
    // main passes it through as_written before setting it beside a written size.
    size_t fixed, optimal, vram, aplib;
};

// The key is the block's exact name, extension included. A block without an entry gets four zeros
// in main, so any stream that is not empty counts as a mismatch and the program returns 1.
const std::map<std::string, Reference> REFERENCES = {
    {"granite128_16.lin8", {8507, 8166, 8168, 7383}},    {"granite128_16.map", {580, 580, 580, 514}},
    {"granite128_16.pal", {35, 35, 36, 29}},             {"granite128_16.til4", {8393, 8381, 8381, 7238}},
    {"granite128_16.til8", {9226, 8893, 8893, 8017}},    {"granite128_16.utl4", {8393, 8381, 8381, 7238}},
    {"logo256_16.lin8", {11711, 11471, 11483, 6132}},    {"logo256_16.map", {893, 892, 893, 692}},
    {"logo256_16.pal", {40, 40, 40, 37}},                {"logo256_16.til4", {9215, 9094, 9103, 5410}},
    {"logo256_16.til8", {13150, 12821, 12843, 6195}},    {"logo256_16.utl4", {6320, 6186, 6192, 5138}},
    {"logo512_256.lin8", {30533, 30282, 30335, 17546}},  {"logo512_256.map", {1630, 1629, 1630, 1225}},
    {"logo512_256.pal", {544, 543, 544, 482}},           {"logo512_256.til8", {32900, 32590, 32646, 17559}},
    {"random16k.bin", {18433, 18433, 18433, 18088}},     {"rose128_256.lin8", {13794, 13661, 13745, 11590}},
    {"rose128_256.map", {580, 580, 580, 514}},           {"rose128_256.pal", {579, 579, 579, 503}},
    {"rose128_256.til8", {14353, 14214, 14286, 11354}},  {"tiled256_16.lin8", {12533, 12336, 12368, 1070}},
    {"tiled256_16.map", {375, 374, 374, 133}},           {"tiled256_16.pal", {40, 40, 40, 35}},
    {"tiled256_16.til4", {8938, 8892, 8897, 1343}},      {"tiled256_16.til8", {13381, 13159, 13194, 1565}},
    {"tiled256_16.utl4", {507, 504, 506, 400}},          {"wizard240_16.lin8", {8811, 8577, 8599, 5888}},
    {"wizard240_16.map", {702, 702, 702, 580}},          {"wizard240_16.pal", {40, 40, 40, 38}},
    {"wizard240_16.til4", {7655, 7578, 7587, 5374}},     {"wizard240_16.til8", {9600, 9362, 9375, 6073}},
    {"wizard240_16.utl4", {6399, 6314, 6322, 5269}},     {"wizard240_256.lin8", {15674, 15590, 15661, 11966}},
    {"wizard240_256.map", {734, 732, 732, 616}},         {"wizard240_256.pal", {579, 579, 579, 496}},
    {"wizard240_256.til8", {16427, 16335, 16394, 11855}}, {"wizard240_m3.b15", {24159, 23887, 23891, 16394}},
};


// Best processor time of `runs` calls of f, which returns the packed size.
template <typename F>
double best_time(int runs, F&& f, size_t& size) {
    // Larger than any real measurement, so the first run replaces it. With runs at 0 it would come
    // back as it is and size would stay untouched.
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        // The whole call of f lies between the two clock readings, so whatever a lambda constructs
        // or allocates counts towards its time.
        const double start = cpu_seconds();
        size = f();
        best = std::min(best, cpu_seconds() - start);
    }
    return best;
}

// Megabytes are decimal. The floor of 1e-9 s prevents a division by zero when the clock does not
// advance during a short block: 1,000,000 bytes in 0 s give 1e9 MB/s.
double mb_per_s(size_t bytes, double seconds) { return double(bytes) / 1e6 / std::max(seconds, 1e-9); }

// The fixed encoder alone: the whole set and the plasma picture, each timed over several
// rounds (a fresh encoder per block, as a run starts), with the median and the spread.
int fixed_encoder_speed(const std::vector<Block>& blocks, int rounds) {
    // Both end up describing one pass over the set: total grows in the first round only, while
    // packed starts again from zero in each round.
    size_t total = 0, packed = 0;
    std::vector<double> set_times;
    for (int round = 0; round < rounds; ++round) {
        double time = 0;
        packed = 0;
        for (const Block& block : blocks) {
            // Buffer and encoder are built before the clock is read, so this mode times
            // compression alone. The lambdas in main construct the encoder inside the timed call,
            // so the two figures are not measured alike.
            Bytes work(lz77_max_size(block.bytes.size()));
            Lz77Encoder encoder;
            const double start = cpu_seconds();
            packed += lz77_compress(encoder, block.bytes, work);
            time += cpu_seconds() - start;
            if (round == 0) total += block.bytes.size();
        }
        set_times.push_back(time);
    }
    // Sorted upwards, so front() is the slowest round and back() the fastest. Both need at least
    // one round, which main ensures by accepting only positive counts.
    auto rates = [](size_t bytes, const std::vector<double>& times) {
        std::vector<double> r;
        for (double t : times) r.push_back(mb_per_s(bytes, t));
        std::sort(r.begin(), r.end());
        return r;
    };
    std::vector<double> r = rates(total, set_times);
    std::printf("fixed LZ77, benchmark set (%zu bytes -> %zu): median %.2f MB/s (min %.2f, max %.2f) over %d rounds\n",
                total, packed, median(r), r.front(), r.back(), rounds);

    const Bytes picture = plasma(4096, 4000);
    Bytes work(lz77_max_size(picture.size()));
    std::vector<double> picture_times;
    for (int round = 0; round < rounds; ++round) {
        // The encoder is new in each round but the output buffer is shared, since only the length
        // of the last stream is printed.
        Lz77Encoder encoder;
        const double start = cpu_seconds();
        packed = lz77_compress(encoder, picture, work);
        picture_times.push_back(cpu_seconds() - start);
    }
    r = rates(picture.size(), picture_times);
    std::printf(
        "fixed LZ77, plasma 4096 x 4000 (%zu bytes -> %zu): median %.2f MB/s (min %.2f, max %.2f) over %d "
        "rounds\n",
        picture.size(), packed, median(r), r.front(), r.back(), rounds);
    // This mode neither decodes the streams nor compares sizes with the references, so a finished
    // run returns 0 whatever the sizes are.
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // --fixed [rounds]: only the fixed encoder's speed.
    const bool fixed_only = argc > 1 && std::string(argv[1]) == "--fixed";
    int rounds = 7;
    if (fixed_only) {
        // Stepping past the option puts the next argument at argv[1], where the tests for the
        // round count and the directory both look.
        --argc, ++argv;
        // Only text that atoi reads as a positive number is taken as the count. "--fixed 12
        // blocks" gives 12 rounds and the directory blocks; "--fixed blocks" reads as 0, keeps 7
        // rounds and leaves blocks as the directory.
        if (argc > 1 && std::atoi(argv[1]) > 0) rounds = std::atoi(argv[1]), --argc, ++argv;
    }
    const char* env = std::getenv("TESSOIR_BENCH_BLOCKS");
    // An argument wins over the environment variable. An empty string from either one ends in the
    // usage message and status 2.
    const std::string dir = argc > 1 ? argv[1] : env != nullptr ? env : "";
    if (dir.empty()) {
        std::fprintf(stderr, "usage: codec_bench [--fixed [ROUNDS]] BLOCKS-DIRECTORY (or set TESSOIR_BENCH_BLOCKS)\n");
        return 2;
    }
    const std::vector<Block> blocks = load_blocks(dir);
    if (blocks.empty()) {
        std::fprintf(stderr, "no blocks in %s\n", dir.c_str());
        return 1;
    }
    if (fixed_only) return fixed_encoder_speed(blocks, rounds);

    std::printf(
        "sizes in bytes (reference in brackets); aPLib as the array writers store it (a block that does\n"
        "not shrink written plain, a 16-bit block of odd packed length with a zero byte more)\n");
    std::printf("%-20s %7s %14s %14s %14s %14s\n", "block", "size", "LZ77 fixed", "LZ77 optimal", "LZ77 VRAM",
                "aPLib");
    size_t total = 0, total_aplib_plain = 0, total_ref_aplib_plain = 0;
    // These arrays, times, got and want share one column order: 0 fixed, 1 optimal, 2 VRAM, 3
    // aPLib. A new column has to be added to each of them and to the loops that stop at 4.
    size_t sizes[4] = {}, references[4] = {};
    double times[4] = {};
    bool all_match = true, all_unpack = true;
    for (const Block& block : blocks) {
        const Bytes& src = block.bytes;
        const auto found = REFERENCES.find(block.name);
        const Reference ref = found != REFERENCES.end() ? found->second : Reference{0, 0, 0, 0};

        size_t fixed = 0, optimal = 0, vram = 0, aplib = 0;
        // One buffer serves the fixed encoder here and aplib_pack further down, so it is much
        // longer than a typical stream and its unused tail must be cut off before decoding.
        Bytes work(lz77_max_size(src.size()) + 64);
        times[0] += best_time(5, [&] { Lz77Encoder encoder; return lz77_compress(encoder, src, work); }, fixed);
        // Only the first fixed bytes of work belong to the stream. They are copied out before
        // aplib_pack overwrites the buffer.
        Bytes stream(work.begin(), work.begin() + long(fixed));
        // The &= operator does not short-circuit, so each block is still decoded after a failure,
        // and one failure keeps the flag false to the end.
        all_unpack &= lz77_decode(stream) == src;

        // The lambda assigns to stream, so the result of the last run is left for the decode check
        // below. The flag is false for the smallest stream and true for the one compared with the
        // VRAM reference.
        times[1] += best_time(3, [&] { stream = lz77_compress_optimal(src, false); return stream.size(); }, optimal);
        all_unpack &= lz77_decode(stream) == src;
        times[2] += best_time(3, [&] { stream = lz77_compress_optimal(src, true); return stream.size(); }, vram);
        all_unpack &= lz77_decode(stream) == src;

        times[3] += best_time(2, [&] { return aplib_pack(src, work); }, aplib);
        // A packed size of 0 counts as a failure, and the test comes first so that an empty span
        // is never handed to aplib_depack.
        all_unpack &= aplib != 0 && aplib_depack(std::span<const uint8_t>(work).first(aplib)) == src;
        const size_t written = as_written(block.name, aplib, src.size());
        const size_t ref_written = as_written(block.name, ref.aplib, src.size());
        // Each block at most its plain size, without the zero byte.
        total_aplib_plain += aplib != 0 && aplib < src.size() ? aplib : src.size();
        // A block without a reference adds 0 here, which makes this total too small to compare
        // with the packer's own.
        total_ref_aplib_plain += std::min(ref.aplib, src.size());

        const size_t got[4] = {fixed, optimal, vram, written};
        const size_t want[4] = {ref.fixed, ref.optimal, ref.vram, ref_written};
        std::printf("%-20s %7zu", block.name.c_str(), src.size());
        for (int k = 0; k < 4; ++k) {
            // The mark after the brackets is blank for an equal size, a minus for a smaller one
            // and a plus for a larger one: 34 against a reference of 35 prints a minus.
            std::printf(" %6zu (%5zu)%c", got[k], want[k], got[k] == want[k] ? ' ' : got[k] < want[k] ? '-' : '+');
            sizes[k] += got[k];
            references[k] += want[k];
        }
        std::printf("\n");
        // Stops at 3 on purpose of the verdict below, which speaks of LZ77 sizes: a different
        // aPLib size is marked in the table but does not change the exit status.
        for (int k = 0; k < 3; ++k) all_match &= got[k] == want[k];
        total += src.size();
    }
    std::printf("%-20s %7zu", "total", total);
    for (int k = 0; k < 4; ++k) std::printf(" %6zu (%6zu)", sizes[k], references[k]);
    std::printf("\n%-20s %7s", "MB/s (processor)", "");
    // All bytes of the set over the sum of the best times per block, so large blocks weigh more
    // than they would in a mean of separate speeds.
    for (int k = 0; k < 4; ++k) std::printf(" %14.2f", mb_per_s(total, times[k]));
    std::printf("\nprocessor time for the set (best of runs per block): fixed %.3f s, optimal %.3f s, VRAM %.3f s, "
                "aPLib %.3f s\n",
                times[0], times[1], times[2], times[3]);
    std::printf("LZ77 sizes %s the references; every stream %s\n", all_match ? "all equal" : "DIFFER FROM",
                all_unpack ? "unpacks to its block" : "DOES NOT UNPACK");
    std::printf("aPLib as written: %zu bytes (reference packer %zu); each block at most its plain size: %zu bytes "
                "(reference packer %zu)\n\n",
                sizes[3], references[3], total_aplib_plain, total_ref_aplib_plain);

    // The encoders on a 16 MB picture (about the most one stream can hold), compressor time alone.
    const Bytes picture = plasma(4096, 4000);
    Bytes work(lz77_max_size(picture.size()));
    size_t fixed = 0, optimal = 0;
    const double t_fixed = best_time(2, [&] { Lz77Encoder encoder; return lz77_compress(encoder, picture, work); }, fixed);
    Bytes stream;
    // One run only, against two for the fixed encoder. The streams of this picture are not
    // decoded, so they have no part in the exit status.
    const double t_optimal = best_time(1, [&] { stream = lz77_compress_optimal(picture, false); return stream.size(); }, optimal);
    std::printf("plasma picture 4096 x 4000 (%zu bytes): fixed %zu bytes, %.2f MB/s; optimal %zu bytes, %.2f MB/s\n",
                picture.size(), fixed, mb_per_s(picture.size(), t_fixed), optimal, mb_per_s(picture.size(), t_optimal));
    // aPLib on its top 512 rows (2 MB): noisy data past the packer's allowance of searching.
    const std::span<const uint8_t> rows = std::span<const uint8_t>(picture).first(size_t(4096) * 512);
    // Room for a stream longer than its input: 2,097,152 + 262,144 + 64 = 2,359,360 bytes.
    Bytes packed(rows.size() + rows.size() / 8 + 64);
    size_t aplib = 0;
    const double t_aplib = best_time(1, [&] { return aplib_pack(rows, packed); }, aplib);
    std::printf("aPLib on its top 512 rows (%zu bytes): %zu bytes, %.2f MB/s\n", rows.size(), aplib,
                mb_per_s(rows.size(), t_aplib));
    // Needs both the three LZ77 columns equal to the references and each stream of the set decoded
    // to its block.
    return all_match && all_unpack ? 0 : 1;
}
