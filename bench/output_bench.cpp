// Compression and text-writing figures for the array writers, over the benchmark blocks.
// Usage: output_bench BLOCKS_DIR, or TESSOIR_BENCH_BLOCKS=BLOCKS_DIR output_bench
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_blocks.h"
#include "output/aplib.h"
#include "output/array_writer.h"
#include "output/lz77.h"

using namespace tessoir;

// Packs each block with both packers and prints a line per block, then times the array writers on
// the largest block. It only measures: streams are not decoded, and the status is 0 once blocks
// were found.
int main(int argc, char** argv) {
    // The blocks folder: the argument, else TESSOIR_BENCH_BLOCKS.
    const char* from_environment = std::getenv("TESSOIR_BENCH_BLOCKS");
    const std::string dir = argc > 1 ? argv[1] : from_environment != nullptr ? from_environment : "";
    if (dir.empty()) {
        std::fprintf(stderr, "usage: output_bench BLOCKS_DIR (or set TESSOIR_BENCH_BLOCKS)\n");
        return 2;
    }
    std::vector<Block> blocks = load_blocks(dir);
    if (blocks.empty()) {
        std::fprintf(stderr, "no blocks in %s\n", dir.c_str());
        return 1;
    }

    std::printf("%-22s %8s %8s %9s %8s %9s %8s\n", "block", "size", "LZ77", "LZ77 MB/s", "aPLib", "aPLib MB/s",
                "written");
    // total_ap sums the raw streams, total_smaller caps each block at its plain size, and
    // total_written follows as_written, so the three can differ for the same set.
    size_t total = 0, total_lz = 0, total_ap = 0, total_written = 0, total_smaller = 0;
    double time_lz = 0, time_ap = 0;
    for (const Block& block : blocks) {
        const size_t length = block.bytes.size();
        // Shared by both packers, with room for data that grows: 1000 bytes get 1000 + 125 + 64 =
        // 1189.
        std::vector<uint8_t> work(length + length / 8 + 64);

        // Best of a few runs: the machine is shared.
        size_t lz = 0;
        double t_lz = 1e9;
        for (int run = 0; run < 5; ++run) {
            // A new encoder for each run, built before the clock is read, so its construction is
            // not part of the time.
            Lz77Encoder encoder;
            double start = cpu_seconds();
            lz = lz77_compress(encoder, block.bytes, work);
            t_lz = std::min(t_lz, cpu_seconds() - start);
        }

        // aPLib runs once per block where LZ77 has the best of five, so its time is more exposed
        // to other load. It overwrites the LZ77 stream, of which only the length is still needed.
        double start = cpu_seconds();
        size_t ap = aplib_pack(block.bytes, work);
        double t_ap = cpu_seconds() - start;

        // As the writers store it: plain when packing does not shrink the block, and a
        // 16-bit block rounded up to whole values.
        size_t smaller = ap != 0 && ap < length ? ap : length;
        size_t written = as_written(block.name, ap, length);
        total_smaller += smaller;

        std::printf("%-22s %8zu %8zu %9.1f %8zu %9.2f %8zu\n", block.name.c_str(), length, lz,
                    length / 1e6 / std::max(t_lz, 1e-9), ap, length / 1e6 / std::max(t_ap, 1e-9), written);
        total += length;
        total_lz += lz;
        total_ap += ap;
        total_written += written;
        time_lz += t_lz;
        time_ap += t_ap;
    }
    // Speeds in this line are all bytes over the summed times, not a mean of the speeds above.
    std::printf("%-22s %8zu %8zu %9.1f %8zu %9.2f %8zu\n", "total", total, total_lz, total / 1e6 / time_lz, total_ap,
                total / 1e6 / time_ap, total_written);
    std::printf("processor time for the set: LZ77 %.3f s (best of 5 per block), aPLib %.3f s\n", time_lz, time_ap);
    std::printf("aPLib, each block at most its plain size: %zu bytes; as the writers store it: %zu bytes\n\n",
                total_smaller, total_written);

    // Text writing: the largest block in every syntax, as bytes and as 16-bit values.
    const Block& largest = *std::max_element(
        blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.bytes.size() < b.bytes.size(); });
    // An odd last byte is dropped: 5 bytes give 2 values.
    std::vector<uint16_t> values(largest.bytes.size() / 2);
    // The low byte comes first: 0x34, 0x12 become 0x1234.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = uint16_t(largest.bytes[2 * i] | largest.bytes[2 * i + 1] << 8);
    const std::pair<Syntax, const char*> formats[] = {
        {Syntax::RAW, "raw"}, {Syntax::C, "C"}, {Syntax::GAS, "GNU as"}, {Syntax::ARMASM, "armasm"}};
    std::printf("text writing (processor time, best of 5), %s (%zu bytes):\n", largest.name.c_str(),
                largest.bytes.size());
    std::printf("%-8s %12s %12s\n", "syntax", "u8 ms", "u16 ms");
    for (auto [format, label] : formats) {
        double best8 = 1e9, best16 = 1e9;
        for (int run = 0; run < 5; ++run) {
            double start = cpu_seconds();
            // Building the writer and growing the empty string fall within the u8 time. The u16
            // part reuses both, and clear() usually keeps the string's storage, so the two columns
            // do not start from equal conditions. Messages from the writer are discarded.
            ArrayWriter writer{{format, Compressor::LZ77, false, ".rodata"}, {}, [](const Message&) {}};
            std::string text;
            write_u8_array(writer, text, "bench_Tiles", "bench_Tiles", largest.bytes, false);
            best8 = std::min(best8, cpu_seconds() - start);
            // The clock restarts here, so the u8 writing is left out of the u16 time.
            start = cpu_seconds();
            text.clear();
            write_u16_array(writer, text, "bench_Map", "bench_Map", values, false);
            best16 = std::min(best16, cpu_seconds() - start);
        }
        std::printf("%-8s %12.2f %12.2f\n", label, best8 * 1e3, best16 * 1e3);
    }
    return 0;
}
