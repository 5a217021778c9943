// Sizes and speed of the BIOS run-length and Huffman codecs over a folder of data blocks,
// and how far the Huffman node tables have to reach.
// Usage: bios_codec_bench [blocks-directory]  (or set TESSOIR_BENCH_BLOCKS)
#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_blocks.h"
#include "output/codec_choice.h"
#include "output/huffman.h"
#include "output/rle.h"

using namespace tessoir;

namespace {


// Best processor time of a few runs of pack(src), and its result.
template <typename Pack>
std::vector<uint8_t> timed(const Pack& pack, const std::vector<uint8_t>& src, double* seconds) {
    std::vector<uint8_t> out;
    *seconds = 1e9;
    for (int run = 0; run < 3; ++run) {
        const double start = cpu_seconds();
        // The result of the last run is the one returned; the time is the smallest of the three.
        out = pack(src);
        *seconds = std::min(*seconds, cpu_seconds() - start);
    }
    return out;
}

// The farthest reach (child pair index - own pair index - 1) of the stream's node table, and
// the one a breadth-first table of the same tree would need.
struct Reach {
    int used = 0;
    int breadth_first = 0;
};

// Walks the tree from its root in breadth-first order, following the stored offsets for the first
// figure and numbering the child pairs as they are met for the second. The stream must not be
// empty, which both callers check first.
Reach reach_of(const std::vector<uint8_t>& stream) {
    Reach reach;
    struct Inner {
        size_t address;
        int pair;  // breadth-first pair holding the node; -1 for the root
    };
    // The four header bytes and the table's size byte come first, so the root is at address 5.
    // Pair -1 gives it a breadth-first reach of 0 - (-1) - 1 = 0.
    std::deque<Inner> queue = {{5, -1}};
    for (int next_pair = 0; !queue.empty(); ++next_pair) {
        const Inner node = queue.front();
        queue.pop_front();
        const uint8_t byte = stream[node.address];
        reach.used = std::max(reach.used, byte & 0x3F);
        // Each node taken from the queue is an inner one and owns exactly one child pair, so the
        // loop counter is that pair's breadth-first number. In a full tree of 256 leaves the last
        // inner node lies in pair 126 and its children in pair 254: a reach of 127, too far for
        // six bits.
        reach.breadth_first = std::max(reach.breadth_first, next_pair - node.pair - 1);
        // Clearing the low bit makes both nodes of a pair count from the same even address: the
        // root at 5 with offset 0 has its children at 6 and 7.
        const size_t child = (node.address & ~size_t(1)) + 2 * (byte & 0x3F) + 2;
        // Bit 7 marks the first child as a leaf, bit 6 the second. Leaves hold symbols, not
        // offsets, so they must not be queued.
        if (!(byte & 0x80)) queue.push_back({child, next_pair});
        if (!(byte & 0x40)) queue.push_back({child + 1, next_pair});
    }
    return reach;
}

// The floor on the time avoids a division by zero when a block packs within one clock step.
double mb_per_s(size_t bytes, double seconds) { return double(bytes) / 1e6 / std::max(seconds, 1e-9); }

}  // namespace

int main(int argc, char** argv) {
    const char* from_env = std::getenv("TESSOIR_BENCH_BLOCKS");
    const std::string dir = argc > 1 ? argv[1] : from_env ? from_env : "";
    // The argument wins over the environment variable. No folder, an unreadable one and an empty
    // one all end in the usage message.
    const std::vector<Block> blocks = dir.empty() ? std::vector<Block>{} : load_blocks(dir);
    if (blocks.empty()) {
        std::fprintf(stderr, "usage: bios_codec_bench BLOCKS-DIRECTORY (or TESSOIR_BENCH_BLOCKS); no blocks in '%s'\n",
                     dir.c_str());
        return 1;
    }

    std::printf("%-22s %8s %8s %8s %8s %4s %8s %6s %6s %8s\n", "block", "size", "rle", "rle MB/s", "huffman", "bits",
                "huf MB/s", "reach", "bfs", "smallest");
    size_t total = 0, total_rle = 0, total_huffman = 0, total_smallest = 0, four_bit = 0, overflows = 0;
    double time_rle = 0, time_huffman = 0;
    for (const Block& block : blocks) {
        const size_t size = block.bytes.size();
        double t_rle = 0, t_huffman = 0;
        const std::vector<uint8_t> rle = timed(rle_compress, block.bytes, &t_rle);
        // The lambda fixes the call with one argument; the sweep below also passes a symbol width.
        const std::vector<uint8_t> huffman =
            timed([](const std::vector<uint8_t>& src) { return huffman_compress(src); }, block.bytes, &t_huffman);
        const ChosenBlock chosen = smallest_block(block.bytes, {});
        const size_t smallest = chosen.codec == BlockCodec::PLAIN ? size : chosen.stream.size();
        // A block that cannot be packed counts at its plain size.
        const size_t huffman_size = huffman.empty() ? size : huffman.size();
        // The low four bits of the header's first byte give the symbol width, 4 or 8; 0 here means
        // not packed.
        const int bits = huffman.empty() ? 0 : huffman[0] & 15;
        const Reach reach = huffman.empty() ? Reach{} : reach_of(huffman);
        std::printf("%-22s %8zu %8zu %8.1f %8zu %4d %8.1f %6d %6d %8zu\n", block.name.c_str(), size, rle.size(),
                    mb_per_s(size, t_rle), huffman_size, bits, mb_per_s(size, t_huffman), reach.used,
                    reach.breadth_first, smallest);
        total += size;
        total_rle += rle.size();
        total_huffman += huffman_size;
        total_smallest += smallest;
        time_rle += t_rle;
        time_huffman += t_huffman;
        four_bit += bits == 4;
        overflows += reach.breadth_first > 63;
    }
    // The total speeds divide all bytes by the summed times, so they are not the mean of the rows:
    // 1 MB in 1 s and 1 MB in 0.1 s give 1.8 MB/s, not 5.5.
    std::printf("%-22s %8zu %8zu %8.1f %8zu %4s %8.1f %6s %6s %8zu\n", "total", total, total_rle,
                mb_per_s(total, time_rle), total_huffman, "", mb_per_s(total, time_huffman), "", "", total_smallest);
    std::printf(
        "Huffman: 4-bit symbols for %zu of %zu blocks; a breadth-first node table would overflow the 6-bit "
        "reach for %zu\n",
        four_bit, blocks.size(), overflows);
    std::printf("smallest: of run-length, Huffman and the plain block (no LZ77 here)\n\n");

    // The node tables over many symbol distributions: 2 to 256 values with counts drawn from
    // power laws of every steepness.
    std::mt19937 random(1);
    int sweep_used = 0, sweep_breadth_first = 0, sweep_overflows = 0;
    constexpr int DISTRIBUTIONS = 3000;
    for (int trial = 0; trial < DISTRIBUTIONS; ++trial) {
        const size_t values = 2 + random() % 255;
        const double steepness = double(random() % 600) / 100;
        std::vector<uint8_t> src;
        for (size_t v = 0; v < values; ++v) {
            // u is never 0, so the power stays finite; with steepness 2, u = 0.5 gives 4 copies.
            // Each value gets at least one copy, and the cap of 20000 applies before the
            // conversion to size_t, which huge powers would not fit.
            const double u = double(random() % 100000 + 1) / 100000;
            src.insert(src.end(), size_t(std::min(2e4, std::pow(u, -steepness))), uint8_t(v));
        }
        // Cuts up to three bytes off the end, which can remove the highest values altogether.
        src.resize(src.size() / 4 * 4);
        // Eight-bit symbols are forced because a 4-bit tree has at most 16 leaves, hence 15 pairs,
        // and could never pass the limit.
        const std::vector<uint8_t> stream = huffman_compress(src, HuffmanSymbols::EIGHT_BITS);
        if (stream.empty()) continue;
        const Reach reach = reach_of(stream);
        sweep_used = std::max(sweep_used, reach.used);
        sweep_breadth_first = std::max(sweep_breadth_first, reach.breadth_first);
        sweep_overflows += reach.breadth_first > 63;
    }
    std::printf(
        "%d random distributions, 8-bit symbols: farthest reach used %d (limit 63); breadth-first would need "
        "up to %d and overflow for %d\n",
        DISTRIBUTIONS, sweep_used, sweep_breadth_first, sweep_overflows);
    return 0;
}
