// Per block, the smallest of the streams the console BIOS unpacks into video memory by
// itself (LZ77 without copies from distance 1, run-length, Huffman) and the plain block. The
// streams announce themselves in their header byte (0x10 LZ77, 0x30 run-length, 0x24/0x28
// Huffman), so one unpacking routine that looks at it serves them all.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tessoir {

enum class BlockCodec { PLAIN, LZ77_VRAM, RLE, HUFFMAN };

struct ChosenBlock {
    BlockCodec codec = BlockCodec::PLAIN;
    // The stream to write; empty for plain, when no stream is shorter than the block: the
    // writer then stores the block as it is, under its usual "couldn't compress" warning, as
    // for any codec that does not shrink a block.
    std::vector<uint8_t> stream;
};

// lz77_vram: the caller's VRAM-safe LZ77 stream for src, or empty when it has none. The
// run-length stream takes part only for lengths that are multiples of 4: for others the
// BIOS call into video memory (SWI 0x15) stores zeros past the end, and drops the last byte
// of an odd length. On equal lengths the faster to unpack wins: run-length, LZ77, Huffman.
// The array writer hands it odd blocks with a zero byte added (packing_length), since
// SWI 0x12 would drop their last byte too.
ChosenBlock smallest_block(std::span<const uint8_t> src, std::span<const uint8_t> lz77_vram);

}  // namespace tessoir
