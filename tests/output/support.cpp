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
