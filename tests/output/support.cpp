/*
 * Makes repeatable test bytes, loads fixtures and splits LZ77 streams into units without decoding
 * them.
 */
#include "support.h"

#include <filesystem>
#include <random>
#include <stdexcept>

std::vector<uint8_t> random_bytes(size_t count, uint32_t seed) {
    std::mt19937 engine(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) b = uint8_t(engine() >> 24);
    return bytes;
}

std::vector<uint8_t> fixture(const std::string& name) {
    const std::string path = std::string(TESSOIR_FIXTURES) + "/output/" + name;
    if (!std::filesystem::is_regular_file(path)) throw std::runtime_error("missing fixture " + name);
    return read_bytes(path);
}

std::vector<Lz77Unit> lz77_units(const std::vector<uint8_t>& stream) {
    std::vector<Lz77Unit> units;
    // The length is 24 bits, low byte first; at() throws on a truncated stream.
    const size_t length = stream.at(1) | (stream.at(2) << 8) | (stream.at(3) << 16);
    size_t at = 4, produced = 0;
    while (produced < length) {
        const uint8_t flags = stream.at(at++);
        // Flags are read from the top bit down; those left over once the length is reached stand
        // for no unit.
        for (int bit = 7; bit >= 0 && produced < length; --bit) {
            if (flags >> bit & 1) {
                // Bytes 0x10 0x03 give length 1 + 3 = 4 and distance 3 + 1 = 4.
                units.push_back({true, (stream.at(at) >> 4) + 3, ((stream.at(at) & 15) << 8 | stream.at(at + 1)) + 1});
                at += 2;
            } else {
                units.push_back({false, 1, 0});
                at += 1;
            }
            produced += size_t(units.back().length);
        }
    }
    return units;
}
