// The array writers: every data block leaves the program through write_u8_array or
// write_u16_array, as raw bytes, a C array, a GNU assembler block or an armasm block,
// compressed on request.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "driver/settings.h"

using CompressorKind = int32_t;
inline constexpr CompressorKind COMPRESSOR_LZ77 = 1;
inline constexpr CompressorKind COMPRESSOR_APLIB = 2;
inline constexpr CompressorKind COMPRESSOR_APLIB_SAFE = 3;

// Writer-wide values, set once after option parsing.
extern CompressorKind compressor;
void set_align_arrays(bool align);
void set_section_name(std::string_view name);
void lz77_reset_window();

// A file being written. Text is buffered and reaches the file in large pieces, in order.
// The data goes to a temporary file beside the target and is renamed into place by
// close_output, so a failed save never leaves an incomplete file behind.
struct OutputFile {
    int fd = -1;
    std::string path;       // the target
    std::string temp_path;  // where the data is written; empty when written in place
    std::string buffer;
    int error = 0;  // errno of the first failure; 0 while every write succeeded
};

// Creates the file for writing (permission bits 0664 before the umask). Returns false with
// out.error set when it cannot.
bool open_output(OutputFile& out, const std::string& path);
// Appends text; returns the number of characters taken.
size_t write_text(OutputFile& out, std::string_view text);
// Flushes, closes and moves the file into place. Returns 0, or -1 after a failure (out.error
// says why), having removed what was written.
int close_output(OutputFile& out);

// Size comments put ahead of an array.
void write_c_comment(OutputFile& out, std::string_view name, int32_t size);
void write_gas_comment(OutputFile& out, std::string_view name, int32_t size);
void write_armasm_comment(OutputFile& out, std::string_view name, int32_t size);

// Return true while every write to out has succeeded.
bool write_u8_array(OutputFile& out, std::string name, std::span<const uint8_t> bytes, bool compress,
                    OutputFormat format);
bool write_u16_array(OutputFile& out, std::string name, std::span<const uint16_t> values, bool compress,
                     OutputFormat format);

// One whole save: opens path, lets write fill the file, closes it. Returns 0, or -1 after
// printing "\n***ERROR: cannot write <path>: <system error text>\n" to stderr.
int save_file(const std::string& path, const std::function<void(OutputFile&)>& write);
