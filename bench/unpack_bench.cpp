// The library's unpackers on the compression benchmark blocks: every packer's stream of every
// block unpacked, checked against the block, and the unpacking speed per format.
// Usage: unpack_bench [blocks-directory]  (or set TESSOIR_BENCH_BLOCKS)
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_blocks.h"
#include "output/aplib.h"
#include "output/huffman.h"
#include "output/lz77.h"
#include "output/lz77_optimal.h"
#include "output/rle.h"
#include "output/unpack.h"

using namespace tessoir;

namespace {

using Bytes = std::vector<uint8_t>;

// An empty result from `pack` means the block is left out for this format; `unpack` has to report
// errors, the bytes and how much of the stream it read.
struct Codec {
    const char* name;
    std::function<Bytes(const Bytes&)> pack;
    std::function<Unpacked(const Bytes&)> unpack;
};

// The buffer leaves an eighth of the source plus 64 bytes and the header for data that grows: 8000
// bytes get 9064 plus the header. The packer returns the length it wrote, and the buffer is then
// cut to it.
Bytes aplib_stream(const Bytes& src, bool safe) {
    Bytes dst(src.size() + src.size() / 8 + 64 + APLIB_HEADER_SIZE);
    dst.resize(safe ? aplib_safe_pack(src, dst) : aplib_pack(src, dst));
    return dst;
}

}  // namespace

int main(int argc, char** argv) {
    const char* env = std::getenv("TESSOIR_BENCH_BLOCKS");
    // The argument wins over the environment variable. The null test matters because a std::string
    // cannot be built from a null pointer.
    const std::string dir = argc > 1 ? argv[1] : env != nullptr ? env : "";
    const std::vector<Block> blocks = load_blocks(dir);
    if (blocks.empty()) {
        std::fprintf(stderr, "usage: unpack_bench BLOCKS-DIRECTORY (or set TESSOIR_BENCH_BLOCKS); no blocks in '%s'\n",
                     dir.c_str());
        // 2 stands for a missing set of blocks, apart from the 1 returned at the end when a stream
        // fails to unpack.
        return 2;
    }
    // Shared by the first four formats: bios_unpack gets only the stream, with no word on which
    // packer made it.
    const auto bios = [](const Bytes& stream) { return bios_unpack(stream); };
    const Codec codecs[] = {
        {"LZ77 fixed",
         [](const Bytes& src) {
             Lz77Encoder encoder;
             Bytes dst(lz77_max_size(src.size()));
             dst.resize(lz77_compress(encoder, src, dst));
             return dst;
         },
         bios},
        {"LZ77 optimal", [](const Bytes& src) { return lz77_compress_optimal(src, false); }, bios},
        {"run-length", [](const Bytes& src) { return rle_compress(src); }, bios},
        {"Huffman", [](const Bytes& src) { return huffman_compress(src); }, bios},
        {"aPLib", [](const Bytes& src) { return aplib_stream(src, false); },
         [](const Bytes& stream) { return aplib_unpack(stream); }},
        {"aPLib safe", [](const Bytes& src) { return aplib_stream(src, true); },
         [](const Bytes& stream) { return aplib_safe_unpack(stream); }},
    };
    std::printf("%-14s %8s %10s %10s %12s\n", "format", "blocks", "bytes", "stream", "MB/s unpack");
    bool all_unpack = true;
    for (const Codec& codec : codecs) {
        // Skipped blocks enter none of these sums, so formats that skip different blocks have
        // totals over different data.
        size_t count = 0, bytes = 0, packed = 0;
        double seconds = 0;
        for (const Block& block : blocks) {
            const Bytes stream = codec.pack(block.bytes);
            if (stream.empty()) continue;  // a length the format is not made for
            // Best of three: the machine is shared.
            double best = 1e9;
            Unpacked unpacked;
            for (int run = 0; run < 3; ++run) {
                // Only unpacking is timed; the stream was packed before the loop. `seconds` adds
                // up the best run of each block, not the best pass over all of them.
                const double start = cpu_seconds();
                unpacked = codec.unpack(stream);
                best = std::min(best, cpu_seconds() - start);
            }
            // Comparing `consumed` also catches an unpacker that yields the right bytes but stops
            // before the end of the stream or misjudges its length. A failure is printed and
            // remembered, and the remaining blocks still run.
            if (!unpacked.error.empty() || unpacked.bytes != block.bytes || unpacked.consumed != stream.size()) {
                std::printf("%s of %s DOES NOT UNPACK: %s\n", codec.name, block.name.c_str(), unpacked.error.c_str());
                all_unpack = false;
            }
            ++count;
            bytes += block.bytes.size();
            packed += stream.size();
            seconds += best;
        }
        // The speed counts unpacked bytes, in millions: 3,000,000 bytes in 0.02 s print as 150.0.
        // The lower bound on the time avoids a division by zero when every block was skipped.
        std::printf("%-14s %8zu %10zu %10zu %12.1f\n", codec.name, count, bytes, packed,
                    double(bytes) / 1e6 / std::max(seconds, 1e-9));
    }
    std::printf("every stream %s\n", all_unpack ? "unpacks to its block" : "DOES NOT UNPACK");
    return all_unpack ? 0 : 1;
}
