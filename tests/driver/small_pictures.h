// Small pictures made in a test, converted by the program, and what the run left: so that a
// test can state the exact bytes a command line must write.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/bmp_writer.h"
#include "common/files.h"
#include "common/run_program.h"
#include "common/scratch_dir.h"

// An 8-bit BMP picture: indices top row first, and its palette's colours as RGB triples.
struct SmallPicture {
    std::string name;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> indices;
    std::vector<uint8_t> rgb;
};

// Colour i of a palette of `count` different 15-bit colours, red 0-31, green 0-31, blue 16.
inline uint16_t small_color(int i) { return static_cast<uint16_t>((i % 32) | ((i / 32 % 32) << 5) | (16 << 10)); }

inline std::vector<uint8_t> small_palette(int count) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < count; ++i) {
        const uint16_t c = small_color(i);
        rgb.insert(rgb.end(), {static_cast<uint8_t>((c & 31) << 3), static_cast<uint8_t>(((c >> 5) & 31) << 3),
                               static_cast<uint8_t>(((c >> 10) & 31) << 3)});
    }
    return rgb;
}

// A picture of tiles of 8 x 8 pixels, tile t (row by row) wholly of index ids[t], on a palette
// of `colors` colours.
inline SmallPicture tile_picture(const std::string& name, uint32_t across, uint32_t down,
                                 const std::vector<uint8_t>& ids, int colors) {
    SmallPicture picture{name, across * 8, down * 8, {}, small_palette(colors)};
    for (uint32_t y = 0; y < down * 8; ++y)
        for (uint32_t x = 0; x < across * 8; ++x) picture.indices.push_back(ids[y / 8 * across + x / 8]);
    return picture;
}

// The bytes of tiles of 8 x 8 one-byte pixels, tile t wholly of value ids[t].
inline std::vector<uint8_t> tile_bytes(const std::vector<uint8_t>& ids, size_t bytes_per_tile = 64) {
    std::vector<uint8_t> bytes;
    for (const uint8_t id : ids) bytes.insert(bytes.end(), bytes_per_tile, id);
    return bytes;
}

// 16-bit values low byte first, as raw files hold them.
inline std::vector<uint8_t> words_le(const std::vector<uint16_t>& words) {
    std::vector<uint8_t> bytes;
    for (const uint16_t w : words) bytes.insert(bytes.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)});
    return bytes;
}

struct SmallRun {
    ProgramResult result;
    std::map<std::string, std::vector<uint8_t>> files;  // what the run wrote, the pictures left out
};

// Writes the pictures into a scratch folder, runs the program there with the options and the
// pictures' names, and gathers the files it wrote.
inline SmallRun run_on(const std::vector<std::string>& options, const std::vector<SmallPicture>& pictures) {
    ScratchDir dir;
    std::vector<std::string> args = options;
    for (const SmallPicture& p : pictures) {
        write_bmp8(dir.file(p.name), p.width, p.height, p.indices, p.rgb);
        args.push_back(p.name);
    }
    SmallRun run{run_tessoir(args, dir.path), {}};
    for (const std::string& entry : dir.entries()) {
        bool input = false;
        for (const SmallPicture& p : pictures) input = input || p.name == entry;
        if (!input) run.files[entry] = read_bytes(dir.file(entry));
    }
    return run;
}

inline std::string text_of(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
