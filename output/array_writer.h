// The array writers: every data block reaches its file's content through write_u8_array or
// write_u16_array, as raw bytes, a C array, a GNU assembler block or an armasm block,
// compressed on request.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/messages.h"
#include "output/lz77.h"

namespace tessoir {

enum class Syntax { RAW, C, GAS, ARMASM };

// How compressed blocks are packed: the fixed LZ77 coder (whose ring carries over from block
// to block), the BIOS formats, and aPLib.
enum class Compressor { LZ77, LZ77_OPTIMAL, LZ77_VRAM, RLE, HUFFMAN, SMALLEST, APLIB, APLIB_SAFE };

struct WriterOptions {
    Syntax syntax = Syntax::RAW;
    Compressor compressor = Compressor::LZ77;
    bool align_arrays = false;
    std::string section_name = ".rodata";
    // The arrays are declared in a header: C definitions drop "extern", are sized by what they
    // hold and are aligned to 4 bytes.
    bool declared_in_header = false;
};

// One array as written, for the header that declares it and the preview pictures.
struct WrittenArray {
    std::string symbol;
    bool wide = false;          // unsigned short elements, else unsigned char
    size_t elements = 0;        // the declared element count
    size_t bytes = 0;           // bytes as written: the packed size when packed
    size_t unpacked_bytes = 0;  // bytes before packing: packing_length() of the block when packed
    bool compressed = false;
    Compressor codec = Compressor::LZ77;  // when compressed: the stream's format (one codec of --codec=smallest)
    std::vector<uint8_t> plain = {};  // the block before packing (16-bit values low byte first)
};

// The writers of one run: their options, the LZ77 ring that carries over from block to block,
// and where their warnings go.
struct ArrayWriter {
    WriterOptions options;
    Lz77Encoder lz77;
    MessageSink messages;
    // Every array written so far, in order; the plain blocks are kept only with keep_plain_blocks.
    bool keep_plain_blocks = false;
    std::vector<WrittenArray> written = {};
};

// The length a block of `length` bytes is packed at, and unpacks to: the block with zero bytes
// added so that the BIOS call its codec is made for stores all of it and nothing past it.
// SWI 0x12 (LZ77 into video memory, also for `smallest`) writes 16 bits at a time and never
// stores the last byte of an odd length; the run-length calls store zeros up to a multiple
// of 4. Other codecs keep the length.
size_t packing_length(Compressor compressor, size_t length);

// The size comment put ahead of an array in the syntax ("//", "@" or ";" lines); nothing for raw.
void write_size_comment(std::string& out, Syntax syntax, std::string_view name, size_t size);

// Append the block to out under symbol (unused for raw data). A block that does not get smaller
// when compressed is written plain after a warning that names it by name.
void write_u8_array(ArrayWriter& writer, std::string& out, std::string_view name, const std::string& symbol,
                    std::span<const uint8_t> bytes, bool compress);
void write_u16_array(ArrayWriter& writer, std::string& out, std::string_view name, const std::string& symbol,
                     std::span<const uint16_t> values, bool compress);

}  // namespace tessoir
