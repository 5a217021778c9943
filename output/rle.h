// The run-length stream the console BIOS unpacks (type 0x30; SWI 0x14 into work RAM, SWI
// 0x15 into video memory): a 4-byte header (0x30, then the unpacked length in 24 bits,
// little-endian) and units of one flag byte each. A flag with bit 7 set is a run: the next
// byte, (flag & 0x7F) + 3 times (3 to 130). Otherwise (flag & 0x7F) + 1 bytes (1 to 128)
// follow as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tessoir {

// Longest source the stream header can describe.
inline constexpr size_t RLE_MAX_SOURCE = (size_t(1) << 24) - 1;

// The shortest stream for src (no filler after the last unit); empty when src is longer
// than RLE_MAX_SOURCE. An empty src gives the bare header.
// Measured on the emulated console: both BIOS calls store zeros after the data up to the
// next multiple of 4 bytes, and SWI 0x15 drops the last byte of an odd length.
std::vector<uint8_t> rle_compress(std::span<const uint8_t> src);

}  // namespace tessoir
