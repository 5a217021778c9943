// Expected decodings of the corpus images: the upright pixel indices (.idx), the palette as
// 8-bit RGB triples (.pal) and the size from the facts file (.json).
#pragma once

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "common/files.h"

struct CorpusImage {
    std::string file;  // path of the image file itself
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> idx;  // top row first
    std::vector<uint8_t> pal;  // 256 RGB triples

    // The 15-bit colour word of palette index i (red low, blue high).
    uint16_t color15(uint8_t i) const {
        return static_cast<uint16_t>((pal[3 * i] >> 3) | ((pal[3 * i + 1] >> 3) << 5) | ((pal[3 * i + 2] >> 3) << 10));
    }
};

inline std::string corpus_path(const std::string& name) { return std::string(TESSOIR_FIXTURES) + "/corpus/" + name; }

// name without extension; extension of the image file.
inline CorpusImage load_corpus(const std::string& name, const std::string& extension) {
    CorpusImage image;
    image.file = corpus_path(name + extension);
    const std::string facts = read_text(corpus_path(name + ".json"));
    std::smatch m;
    if (std::regex_search(facts, m, std::regex("\"width\": (\\d+)"))) image.width = std::stoul(m[1]);
    if (std::regex_search(facts, m, std::regex("\"height\": (\\d+)"))) image.height = std::stoul(m[1]);
    image.idx = read_bytes(corpus_path(name + ".idx"));
    image.pal = read_bytes(corpus_path(name + ".pal"));
    return image;
}

inline uint16_t u16_at(const std::vector<uint8_t>& bytes, size_t i) {
    return static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
}
