// Shared helpers of the output tests: a scratch directory, file reading, and the two
// unpackers written from the stream descriptions, used to check every packed block.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/scratch_dir.h"
#include "common/unpack.h"

std::optional<std::vector<uint8_t>> read_file(const std::string& path);
std::string read_text(const std::string& path);
void write_file(const std::string& path, std::span<const uint8_t> bytes);

// Test data.
std::vector<uint8_t> random_bytes(size_t count, uint32_t seed);
std::vector<uint8_t> fixture(const std::string& name);  // from tests/fixtures/output
