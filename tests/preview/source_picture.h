// The pictures the preview tests convert, with what the console shows for each pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/bmp_writer.h"
#include "common/corpus.h"
#include "common/files.h"
#include "preview/render.h"

using namespace tessoir;

// A corpus picture (indices and 8-bit RGB palette triples, top row first) and the stem of the
// files its conversion writes.
struct SourcePicture : CorpusImage {
    std::string stem;

    RgbColor shown(uint32_t x, uint32_t y) const { return expand_color(color15(idx[y * width + x])); }
};

// The 256 x 256 tile scene of the corpus with its expected decoding.
inline SourcePicture tile_scene() {
    const std::string corpus = corpus_path("scene_tiles256_bmp4_im");
    return {{corpus + ".bmp", 256, 256, read_bytes(corpus + ".idx"), read_bytes(corpus + ".pal")},
            "scene_tiles256_bmp4_im"};
}

// The tile scene beside its own mirror image, written as an 8-bit BMP at path: 64 x 32 tiles,
// two screen blocks of map.
inline SourcePicture wide_scene(const SourcePicture& scene, const std::string& path) {
    SourcePicture wide = scene;
    wide.file = path;
    wide.stem = "wide";
    wide.width = 2 * scene.width;
    wide.idx.resize(size_t{wide.width} * wide.height);
    for (uint32_t y = 0; y < wide.height; ++y)
        for (uint32_t x = 0; x < wide.width; ++x)
            wide.idx[y * wide.width + x] = scene.idx[y * scene.width + (x < scene.width ? x : wide.width - 1 - x)];
    write_bmp8(path, wide.width, wide.height, wide.idx, wide.pal);
    return wide;
}

// The tile scene in its first `colors` colours (each index taken modulo colors), written as an
// 8-bit BMP at path: a picture for 1- and 2-bit data.
inline SourcePicture few_color_scene(const SourcePicture& scene, uint8_t colors, const std::string& path) {
    SourcePicture few = scene;
    few.file = path;
    few.stem = path.substr(path.find_last_of('/') + 1);
    few.stem.resize(few.stem.rfind('.'));
    for (uint8_t& index : few.idx) index = static_cast<uint8_t>(index % colors);
    write_bmp8(path, few.width, few.height, few.idx, few.pal);
    return few;
}
