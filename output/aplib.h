// Our own packer for the aPLib compressed format (tag bits interleaved with data bytes,
// gamma-coded lengths and offset high parts, repeat-offset and nibble tokens).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tessoir {

// Size of the safe header written by aplib_safe_pack.
inline constexpr size_t APLIB_HEADER_SIZE = 24;

// Work memory the pack operations want for a source of `length` bytes (kept for the
// callers that reserve it; the packer manages its own memory).
size_t aplib_work_size(size_t length);

// Packs src into dst and returns the packed length, or 0 when src holds fewer than 2 bytes or
// the packed stream would not fit into dst. Nothing is written past dst.
size_t aplib_pack(std::span<const uint8_t> src, std::span<uint8_t> dst);

// How much searching a block gets. Noisy data offers very many earlier offsets at every
// position, few of which pay off: a block may work on `work_allowance` of them at full
// effort (about what 128 KB of the busiest data takes), then on a few a position while that
// lasts, so large noisy pictures take bounded time.
struct AplibOptions {
    int64_t work_allowance = int64_t(1) << 24;
};

size_t aplib_pack(std::span<const uint8_t> src, std::span<uint8_t> dst, const AplibOptions& options);

// Like aplib_pack, behind a 24-byte header: "AP32", 24, packed size, CRC-32 of the packed
// data, original size, CRC-32 of the original (little-endian 32-bit fields). Returns 24 plus
// the packed length, or 0 on failure.
size_t aplib_safe_pack(std::span<const uint8_t> src, std::span<uint8_t> dst);

// The CRC-32 of zlib (reflected polynomial 0xEDB88320, initial value and final complement).
uint32_t crc32(std::span<const uint8_t> data);

}  // namespace tessoir
