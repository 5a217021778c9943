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
