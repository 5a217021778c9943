// Shared helpers of the output tests: test data, and the common helpers they all use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "common/files.h"
#include "common/scratch_dir.h"
#include "common/unpack.h"

// Test data.
std::vector<uint8_t> random_bytes(size_t count, uint32_t seed);
std::vector<uint8_t> fixture(const std::string& name);  // from tests/fixtures/output

// One unit of an LZ77 stream: a literal, or a copy of `length` bytes from `distance` back.
struct Lz77Unit {
    bool match;
    int length;
    int distance;
};

// The units of an LZ77 stream, in order, as far as its declared length reaches.
std::vector<Lz77Unit> lz77_units(const std::vector<uint8_t>& stream);
