// Reading data arrays back from the text the array writers write: C array definitions, GNU
// assembler blocks (.byte, .short) and ARM assembler blocks (DCB, DCW). Each array gives its
// elements as bytes, 16-bit values low byte first, as raw output holds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/array_writer.h"

namespace tessoir {

struct ReadArray {
    std::string symbol;
    bool wide = false;  // 16-bit elements, else bytes
    uint32_t line = 0;  // where the array's name stands (1 for the first line)
    // C: the dimension in brackets (0 when none is given). It can exceed the listed elements:
    // a packed block lists its stream under the length it unpacks to.
    size_t declared = 0;
    std::vector<uint8_t> bytes;  // the listed elements
};

struct ReadArrays {
    std::vector<ReadArray> arrays;  // in the order they stand
    std::string error;              // empty when the text was read; else "line N: " and what is wrong
};

// The syntax of a text written by the array writers, told by its first words: C (comments,
// #include, declarations), GNU assembler ("@" comments, "." directives, "label:") or ARM
// assembler (";" comments, AREA). RAW when it looks like none of them.
Syntax detect_syntax(std::string_view text);

// The syntax of a data file by its name, else its content: a name ending in ".c" or ".h" is C,
// one in ".s", ".asm" or ".inc" assembler (GNU or ARM as detect_syntax tells, GNU when it
// cannot). Any other file is text only when every byte is printable ASCII or white space,
// detect_syntax knows it and it reads as arrays; else it is raw data, which can begin with any
// byte.
Syntax syntax_of_file(std::string_view name, std::span<const uint8_t> bytes);

// Every array the text defines, in the syntax given (not RAW). Numbers are decimal, 0x
// hexadecimal, or octal with a leading 0 (and &-hexadecimal in ARM assembler); a value too
// large for its element, data of another element size, or text that is not part of an array
// gives an error naming its line. C declarations without elements (extern ...;) are passed by.
ReadArrays read_arrays(std::string_view text, Syntax syntax);

}  // namespace tessoir
