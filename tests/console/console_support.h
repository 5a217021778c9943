// Everything the console tests need around the emulator: child processes (the converter and
// the ARM toolchain), scratch directories, files, and the source pictures they compare with.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

struct ProcessResult {
    int status = -1;  // exit status; -1 when the program could not run or was killed
    std::string out;
    std::string err;
};

// Runs argv[0] (a path) with the arguments in directory dir, capturing both streams.
ProcessResult run_process(const std::vector<std::string>& argv, const std::filesystem::path& dir);

// A fresh directory under the system's temporary directory, removed with its contents.
struct ScratchDir {
    std::filesystem::path path;
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
};

std::vector<uint8_t> read_file(const std::filesystem::path& path);
bool write_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);
bool write_text_file(const std::filesystem::path& path, const std::string& text);

// A picture as the console should show it: one palette index per pixel, top row first, and
// the 15-bit colour word of every index.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> indices;
    std::array<uint16_t, 256> colors{};
};

uint16_t color_word(int red, int green, int blue);  // 8-bit components, top five bits kept
uint16_t picture_color(const Picture& picture, int x, int y);

// The expected decoding of a corpus file: NAME.idx (indices) and NAME.pal (RGB triples).
// Returns an empty picture when the files are missing or do not hold width x height pixels.
Picture load_corpus_picture(const std::string& name, int width, int height);
std::filesystem::path corpus_file(const std::string& file_name);

// Writes an uncompressed bottom-up 8-bit BMP of the picture (colours-used = color_count).
bool write_bmp8(const std::filesystem::path& path, const Picture& picture, int color_count);

// Mirror images and side-by-side compositions for wider test scenes.
Picture mirrored(const Picture& picture, bool left_right, bool top_bottom);
Picture beside(const Picture& left, const Picture& right);
Picture above(const Picture& top, const Picture& bottom);

// Little-endian 16-bit words of a byte block.
std::vector<uint16_t> words_of(std::span<const uint8_t> bytes);
std::vector<uint8_t> bytes_of(std::span<const uint16_t> words);

uint32_t crc32_of(std::span<const uint8_t> bytes);

// The converter under test. Runs it in dir with the options and the input files (names
// relative to dir: an argument beginning with "/" is an option to it) and returns an empty
// text when it exited 0 and wrote every expected file into dir, otherwise the reason.
std::string run_tessoir(const std::filesystem::path& dir, const std::vector<std::string>& options,
                        const std::vector<std::string>& inputs, const std::vector<std::string>& expected_files,
                        ProcessResult* result = nullptr);

// A conversion that does not produce its files fails the test, with the reason; `why` is
// what the conversion returned (empty when it produced them). True when it did.
inline bool produced_files(const std::string& why) {
    if (why.empty()) return true;
    ADD_FAILURE() << "tessoir did not produce its files: " << why;
    return false;
}
