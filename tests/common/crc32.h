// CRC-32 (the zlib checksum) written for the tests, apart from the library's: the headers of
// safe aPLib blocks are checked against a sum the converter did not compute itself.
#pragma once

#include <cstdint>
#include <span>

uint32_t reference_crc32(std::span<const uint8_t> bytes);
