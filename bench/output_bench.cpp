// Compression and text-writing figures for the array writers, over the benchmark blocks.
// Usage: output_bench [blocks-directory]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "output/aplib.h"
#include "output/array_writer.h"
#include "output/lz77.h"

namespace {

struct Block {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<Block> load_blocks(const std::string& dir)
{
    std::vector<Block> blocks;
    DIR* handle = ::opendir(dir.c_str());
    if (handle == nullptr)
        return blocks;
    while (dirent* entry = ::readdir(handle)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::ifstream in(dir + "/" + name, std::ios::binary);
        blocks.push_back({name, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})});
    }
    ::closedir(handle);
    std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.name < b.name; });
    return blocks;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 16-bit blocks are written by write_u16_array: an odd packed length gains a byte.
bool is_wide(const std::string& name)
{
    return name.ends_with(".map") || name.ends_with(".pal") || name.ends_with(".b15");
}

}  // namespace

int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : "/work/shared/bench/blocks";
    std::vector<Block> blocks = load_blocks(dir);
    if (blocks.empty()) {
        std::fprintf(stderr, "no blocks in %s\n", dir.c_str());
        return 1;
    }

    std::printf("%-22s %8s %8s %9s %8s %9s %8s\n", "block", "size", "LZ77", "LZ77 MB/s", "aPLib", "aPLib MB/s",
                "written");
    size_t total = 0, total_lz = 0, total_ap = 0, total_written = 0;
    double time_lz = 0, time_ap = 0;
    for (const Block& block : blocks) {
        const size_t length = block.bytes.size();
        std::vector<uint8_t> work(length + length / 8 + 64);

        // Best of a few runs: the machine is shared.
        size_t lz = 0;
        double t_lz = 1e9;
        for (int run = 0; run < 5; ++run) {
            lz77_reset_window();
            auto start = std::chrono::steady_clock::now();
            lz = lz77_compress(block.bytes, work);
            t_lz = std::min(t_lz, seconds_since(start));
        }

        auto start = std::chrono::steady_clock::now();
        size_t ap = aplib_pack(block.bytes, work);
        double t_ap = seconds_since(start);

        // As the writers store it: plain when packing does not shrink the block.
        size_t written = length;
        if (ap != 0 && ap < length)
            written = is_wide(block.name) ? ap + (ap & 1) : ap;

        std::printf("%-22s %8zu %8zu %9.1f %8zu %9.2f %8zu\n", block.name.c_str(), length, lz,
                    length / 1e6 / std::max(t_lz, 1e-9), ap, length / 1e6 / std::max(t_ap, 1e-9), written);
        total += length;
        total_lz += lz;
        total_ap += ap;
        total_written += written;
        time_lz += t_lz;
        time_ap += t_ap;
    }
    std::printf("%-22s %8zu %8zu %9.1f %8zu %9.2f %8zu\n", "total", total, total_lz, total / 1e6 / time_lz, total_ap,
                total / 1e6 / time_ap, total_written);
    std::printf("LZ77 %.3f s, aPLib %.3f s for the set\n\n", time_lz, time_ap);

    // Text writing: the largest block in every syntax, as bytes and as 16-bit values.
    const Block& largest = *std::max_element(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) {
        return a.bytes.size() < b.bytes.size();
    });
    std::vector<uint16_t> values(largest.bytes.size() / 2);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = uint16_t(largest.bytes[2 * i] | largest.bytes[2 * i + 1] << 8);
    char temp_dir[] = "/tmp/tessoir-bench-XXXXXX";
    if (::mkdtemp(temp_dir) == nullptr)
        return 1;
    std::string path = std::string(temp_dir) + "/out";
    const std::pair<OutputFormat, const char*> formats[] = {
        {FORMAT_RAW, "raw"}, {FORMAT_C, "C"}, {FORMAT_GAS, "GNU as"}, {FORMAT_ARMASM, "armasm"}};
    std::printf("text writing, %s (%zu bytes), best of 5:\n", largest.name.c_str(), largest.bytes.size());
    std::printf("%-8s %12s %12s\n", "syntax", "u8 ms", "u16 ms");
    for (auto [format, label] : formats) {
        double best8 = 1e9, best16 = 1e9;
        for (int run = 0; run < 5; ++run) {
            auto start = std::chrono::steady_clock::now();
            save_file(path, [&](OutputFile& out) { write_u8_array(out, "bench_Tiles", largest.bytes, false, format); });
            best8 = std::min(best8, seconds_since(start));
            start = std::chrono::steady_clock::now();
            save_file(path, [&](OutputFile& out) { write_u16_array(out, "bench_Map", values, false, format); });
            best16 = std::min(best16, seconds_since(start));
        }
        std::printf("%-8s %12.2f %12.2f\n", label, best8 * 1e3, best16 * 1e3);
    }
    ::unlink(path.c_str());
    ::rmdir(temp_dir);
    return 0;
}
