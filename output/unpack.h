// Unpacking the streams the array writers pack, whoever packed them: the three BIOS formats
// (LZ77 0x10, Huffman 0x20, run-length 0x30) and aPLib, bare or behind the 24-byte "AP32"
// header. Every read and write is checked against the stream and the length it unpacks to, so
// a damaged stream gives an error and never touches memory outside its data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessoir {

// What is wrong with a stream that does not unpack.
enum class UnpackFault {
    NONE,
    UNKNOWN_TYPE,  // the header byte names no stream this unpacker knows
    TRUNCATED,     // the stream ends before its data does
    BEFORE_START,  // a copy reaches back before the first byte unpacked
    PAST_LENGTH,   // a unit unpacks past the length the header gives
    BAD_CODE,      // a code the format does not allow: a Huffman node outside its tree, a leaf wider than
                   // the symbols, an aPLib repeat match before any match or a match at distance 0
    BAD_HEADER,    // an "AP32" header that does not describe its stream
    CHECKSUM,      // an "AP32" CRC-32 that does not match
    TOO_LONG,      // the stream unpacks to more than the caller allows
};

struct Unpacked {
    std::vector<uint8_t> bytes;
    UnpackFault fault = UnpackFault::NONE;
    std::string error;    // empty when bytes hold the unpacked data; else what is wrong, and where
    size_t consumed = 0;  // stream bytes read; what follows (padding of the array) is not looked at
    bool plain = false;   // unpack_written_block: the block was kept as it is, bytes is a copy
};

// The most a stream may unpack to unless the caller says otherwise: the most a BIOS header
// can give, 16 MB less one byte.
inline constexpr size_t MAX_UNPACKED = (size_t(1) << 24) - 1;

// One BIOS stream, by its header byte: 0x10 LZ77, 0x24 or 0x28 Huffman (4- or 8-bit
// symbols), 0x30 run-length. A Huffman stream is read as the BIOS reads it, up to a whole
// 32-bit unit of output, but only the bytes its header gives are kept.
Unpacked bios_unpack(std::span<const uint8_t> stream);

// A bare aPLib stream, up to its end mark. It names no length of its own: it may unpack to at
// most `limit` bytes.
Unpacked aplib_unpack(std::span<const uint8_t> stream, size_t limit = MAX_UNPACKED);

// An aPLib stream behind its "AP32" header: the header's sizes and both CRC-32s must match.
Unpacked aplib_safe_unpack(std::span<const uint8_t> stream);

// How the blocks of a file were packed: streams that name their format in their header byte
// (BIOS LZ77, run-length, Huffman), bare aPLib (-ap), or aPLib behind "AP32" (-aps).
enum class PackedFormat { BIOS, APLIB, APLIB_SAFE };

// A block as the array writers leave it when asked to pack it: the stream unpacked, or the
// block as it is when it cannot be a stream they kept. They keep a stream only when it is
// shorter than what it unpacks to, and write the block plain otherwise; so a block is plain
// when it does not begin with a stream's header (0x10, 0x24, 0x28, 0x30; "AP32") or its header
// gives fewer bytes than the block holds (a stream in a 16-bit array may have a zero byte
// behind it, so a length equal to the block's is a stream's). Bare aPLib has no header: a
// block is taken as its stream when it unpacks to more bytes than it holds and its end mark is
// its last byte (or the byte before a last zero, as in a 16-bit array of odd packed length).
// Any other block must unpack, or it is an error.
Unpacked unpack_written_block(std::span<const uint8_t> block, PackedFormat format);

}  // namespace tessoir
