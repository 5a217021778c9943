// Saving a build's outputs: 500 files written fresh, saved again with the same content (left
// untouched), and saved with new content (each replaced by a rename). Prints seconds for each.
// Usage: save_bench [folder] (default: a new folder under the system's temporary folder).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/save_file.h"

using namespace tessoir;

namespace fs = std::filesystem;

namespace {

constexpr int FILES = 500;

double save_all(const fs::path& dir, const std::vector<std::string>& contents) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < FILES; ++i) {
        const std::string path = (dir / ("out" + std::to_string(i) + ".raw.c")).string();
        if (save_file(path, contents[static_cast<size_t>(i)]) != 0)
            std::fprintf(stderr, "cannot save %s\n", path.c_str());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "tessoir-save-bench";
    fs::create_directories(dir);
    std::vector<std::string> first, second;
    for (int i = 0; i < FILES; ++i) {
        first.push_back(std::string(8192, static_cast<char>('a' + i % 26)));
        second.push_back(first.back() + "x");
    }
    for (int i = 0; i < FILES; ++i) fs::remove(dir / ("out" + std::to_string(i) + ".raw.c"));
    std::printf("%d files of 8 KiB in %s\n", FILES, dir.c_str());
    std::printf("written fresh:            %.3f s\n", save_all(dir, first));
    std::printf("same content, untouched:  %.3f s\n", save_all(dir, first));
    std::printf("new content, replaced:    %.3f s\n", save_all(dir, second));
    for (int i = 0; i < FILES; ++i) fs::remove(dir / ("out" + std::to_string(i) + ".raw.c"));
    return 0;
}
