// Conversions of the test fixtures by the converter under test, with what the tests need to
// know about the files they give.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/console/console_machine.h"
#include "tests/console/console_screen.h"
#include "tests/console/console_support.h"

// A picture of 8-bit RGB triples (top row first) in 15-bit colour, each colour word at an
// index of its own in the order the words first appear; empty when there are more than 256.
Picture picture_of_rgb(int width, int height, const std::vector<uint8_t>& rgb);

// Fixtures: corpus files and the photo-like PNG pictures of tests/fixtures/photos by name;
// two scenes made from the tile scene for maps wider and taller than one screen block:
// "wide.bmp" (512 x 256, the scene and its mirror image) and "square.bmp" (512 x 512, the wide
// one above its upside-down copy); and the true-colour PNG fixtures "tc_many_im.png" (3471
// colours) and "tc_few_im.png" (12 colours).
Picture fixture_picture(const std::string& fixture);
// Puts the fixture into dir under its name; false when it is missing.
bool prepare_fixture(const std::filesystem::path& dir, const std::string& fixture);

// What the options ask for, as far as loading the output on the console is concerned.
struct Conversion {
    std::vector<std::string> options;
    std::string base;  // stem of the output files
    bool map_mode = false;
    bool true_color = false;
    int bits_per_pixel = 8;
    int bank = 0;
    int offset = 0;
    bool screen_blocks = false;
    int tile_size = 1;
    Packing packing = Packing::none;
};
Conversion conversion_of(const std::string& fixture, const std::vector<std::string>& options);

// The files a conversion writes, in the order: pixel data (bitmap or tiles), map, master palette.
std::vector<std::string> output_files(const Conversion& conversion);

struct Converted {
    std::vector<std::string> files;
    std::vector<std::vector<uint8_t>> written;  // as the conversion wrote them
    std::vector<std::vector<uint8_t>> plain;    // the same conversion without compression
};

// Runs the converter in a subdirectory of dir (and, for a packed conversion, once more
// without packing, unless the plain bytes are given). Returns an empty text, or why the files
// are not there.
std::string convert(const std::filesystem::path& dir, const std::string& fixture, const Conversion& conversion,
                    Converted* converted, const std::vector<std::vector<uint8_t>>* known_plain = nullptr);

// Loads the converted files and compares the screen with the picture; returns an empty text or
// the first difference. Blocks of a codec meant for video memory are unpacked there in place,
// except a map in row order that does not go into the screen blocks at once: that one, like
// all others, is unpacked in work RAM. A bitmap in tile order (-t8) is shown through a map of
// its own.
std::string show_and_compare(Console& console, const Conversion& c, const Converted& converted, const Picture& picture);
