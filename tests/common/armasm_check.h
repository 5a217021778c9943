// Structural check of armasm data files, for where no armasm is at hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ArmasmBlock {
    std::string section;
    std::string symbol;
    std::vector<uint8_t> bytes;  // DCW words little-endian
    bool words = false;          // DCW lines (else DCB)
};

// Checks that the text is a run of blocks, each behind optional comment lines (";" alone or
// "; text"): "\tAREA section, DATA, READONLY", "\tALIGN", "\tEXPORT symbol" (an identifier),
// the label alone on its line, then DCB or DCW lines (one kind per block) of 0x-values of two
// or four lower-case hex digits, at most 16 bytes or 8 words a line, every line full but the
// last. The text ends with a line feed. Returns an empty text and fills *blocks, or says
// what is wrong.
std::string parse_armasm(const std::string& text, std::vector<ArmasmBlock>* blocks);
