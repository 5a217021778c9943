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

enum class Syntax { RAW, C, GAS, ARMASM };

enum class Compressor { LZ77, APLIB, APLIB_SAFE };

struct WriterOptions {
    Syntax syntax = Syntax::RAW;
    Compressor compressor = Compressor::LZ77;
    bool align_arrays = false;
    std::string section_name = ".rodata";
};

// What one call of the writers emitted, for the previews and the run's report.
struct WrittenBlock {
    std::vector<uint8_t> plain;  // the block as given (16-bit values low byte first); kept only on request
    size_t plain_size = 0;
    size_t emitted_size = 0;  // bytes of the array as written: the packed stream, or plain_size
    bool compressed = false;  // the packed stream was written
};

// The writers of one run: their options, the LZ77 ring that carries over from block to block,
// and where their warnings go. Every call appends what it emitted to `written` (the caller
// clears it); the plain bytes are copied only with keep_plain_blocks.
struct ArrayWriter {
    WriterOptions options;
    Lz77Encoder lz77;
    MessageSink messages;
    bool keep_plain_blocks = false;
    std::vector<WrittenBlock> written{};
};

// The size comment put ahead of an array in the syntax ("//", "@" or ";" lines); nothing for raw.
void write_size_comment(std::string& out, Syntax syntax, std::string_view name, size_t size);

// Append the block to out under symbol (unused for raw data). A block that does not get smaller
// when compressed is written plain after a warning that names it by name.
void write_u8_array(ArrayWriter& writer, std::string& out, std::string_view name, const std::string& symbol,
                    std::span<const uint8_t> bytes, bool compress);
void write_u16_array(ArrayWriter& writer, std::string& out, std::string_view name, const std::string& symbol,
                     std::span<const uint16_t> values, bool compress);
