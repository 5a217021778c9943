// Everything the console tests need around the emulator: the converter under test and the
// source pictures they compare with. Child processes (spawned, never forked: this process
// holds the emulator), scratch directories, files and the corpus come from tests/common.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "common/corpus.h"
#include "common/files.h"
#include "common/run_program.h"
#include "common/scratch_dir.h"

// A picture as the console should show it: one palette index per pixel, top row first, and
// the 15-bit colour word of every index; or, for a picture of more colours than a palette
// holds, the colour word of every pixel.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> indices;
    std::array<uint16_t, 256> colors{};
    std::vector<uint16_t> words;  // when not empty, the picture's colours (indices unused)
};

uint16_t color_word(int red, int green, int blue);  // 8-bit components, top five bits kept
uint16_t picture_color(const Picture& picture, int x, int y);

// The expected decoding of a corpus file: NAME.idx (indices) and NAME.pal (RGB triples).
// Returns an empty picture when the files are missing or do not hold width x height pixels.
Picture load_corpus_picture(const std::string& name, int width, int height);

// Mirror images and side-by-side compositions for wider test scenes.
Picture mirrored(const Picture& picture, bool left_right, bool top_bottom);
Picture beside(const Picture& left, const Picture& right);
Picture above(const Picture& top, const Picture& bottom);

// Little-endian 16-bit words of a byte block.
std::vector<uint16_t> words_of(std::span<const uint8_t> bytes);
std::vector<uint8_t> bytes_of(std::span<const uint16_t> words);

// Runs argv (argv[0] the program) in dir.
ProgramResult run_in(const std::vector<std::string>& argv, const std::filesystem::path& dir);
// A run for a failure message: the command when given, the exit status and the output.
std::string describe(const ProgramResult& run, const std::vector<std::string>& argv = {});

// The converter under test. Runs it in dir with the options and the input files (names
// relative to dir: an argument beginning with "/" is an option to it) and returns an empty
// text when it exited 0 and wrote every expected file into dir, otherwise the reason.
std::string convert_to_files(const std::filesystem::path& dir, const std::vector<std::string>& options,
                             const std::vector<std::string>& inputs, const std::vector<std::string>& expected_files,
                             ProgramResult* result = nullptr);

// A conversion that does not produce its files fails the test, with the reason; `why` is
// what the conversion returned (empty when it produced them). True when it did.
inline bool produced_files(const std::string& why) {
    if (why.empty()) return true;
    ADD_FAILURE() << "tessoir did not produce its files: " << why;
    return false;
}
