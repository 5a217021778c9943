// The aPLib packer alone, for its memory and speed on one input: packs each file given (or a
// noisy picture made here) and prints the packed size, processor time and how much the peak
// memory of the process grew while packing, per input byte.
// Usage: aplib_bench FILE...  |  aplib_bench --plasma WIDTH HEIGHT OUT-FILE (writes the picture)
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_blocks.h"
#include "common/unpack.h"
#include "output/aplib.h"

using namespace tessoir;

namespace {

// Peak resident memory of this process so far, in bytes.
double peak_bytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) * 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--plasma") {
        const std::vector<uint8_t> picture = plasma(std::atoi(argv[2]), std::atoi(argv[3]));
        std::ofstream(argv[4], std::ios::binary)
            .write(reinterpret_cast<const char*>(picture.data()), std::streamsize(picture.size()));
        return 0;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: aplib_bench FILE... | aplib_bench --plasma WIDTH HEIGHT OUT-FILE\n");
        return 2;
    }
    bool all_unpack = true;
    for (int k = 1; k < argc; ++k) {
        std::ifstream in(argv[k], std::ios::binary);
        const std::vector<uint8_t> src(std::istreambuf_iterator<char>(in), {});
        std::vector<uint8_t> dst(src.size() + src.size() / 8 + 64, 0);
        const double before = peak_bytes();
        const double start = cpu_seconds();
        const size_t packed = aplib_pack(src, dst);
        const double seconds = cpu_seconds() - start;
        const double grown = peak_bytes() - before;
        dst.resize(packed);
        const bool unpacks = packed != 0 && aplib_depack(dst) == src;
        all_unpack &= unpacks;
        std::printf(
            "%s: %zu -> %zu bytes, %.3f s, %.3f MB/s, peak memory grew %.1f bytes per input byte "
            "(input and output not counted)%s\n",
            argv[k], src.size(), packed, seconds, double(src.size()) / 1e6 / std::max(seconds, 1e-9),
            grown / double(std::max<size_t>(src.size(), 1)), unpacks ? "" : ", DOES NOT UNPACK");
    }
    return all_unpack ? 0 : 1;
}
