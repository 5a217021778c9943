// What the compression benchmarks share: the benchmark blocks of a folder, and processor time.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct Block {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Every block file of the folder (notes left out), sorted by name; none when it cannot be read.
inline std::vector<Block> load_blocks(const std::string& dir) {
    std::vector<Block> blocks;
    DIR* handle = ::opendir(dir.c_str());
    if (handle == nullptr) return blocks;
    while (dirent* entry = ::readdir(handle)) {
        std::string name = entry->d_name;
        if (name == "." || name == ".." || name.ends_with(".md")) continue;
        std::ifstream in(dir + "/" + name, std::ios::binary);
        blocks.push_back({name, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})});
    }
    ::closedir(handle);
    std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.name < b.name; });
    return blocks;
}

// Processor time of this process: the machine is shared, wall time says little.
inline double cpu_seconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}
