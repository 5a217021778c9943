/*
 * Parses armasm data text into ArmasmBlock entries and stops at the first fault, which it returns
 * as a message, mostly with a one-based line number. parse_armasm splits the text into lines and
 * reads the heading of each block, then parse_data reads the values below it. Both advance the
 * same line index, so parse_data must leave it on the first line it did not consume, where the
 * next block starts.
 */
#include "common/armasm_check.h"

#include <regex>
#include <sstream>

namespace {

bool valid_identifier(const std::string& name) { return std::regex_match(name, std::regex("[A-Za-z_][A-Za-z0-9_]*")); }

std::string at_line(size_t index, const std::string& what) { return "line " + std::to_string(index + 1) + ": " + what; }

// Reads the data lines of the block from lines[*at] on, up to the next comment or AREA.
std::string parse_data(const std::vector<std::string>& lines, size_t* at, ArmasmBlock* block) {
    // The pattern fixes the spelling only: lower-case digits and a comma plus one blank between
    // values. Digit count and values per line are checked separately below, which gives more exact
    // messages.
    static const std::regex data_line("\t(DCB|DCW) (0x[0-9a-f]+(, 0x[0-9a-f]+)*)");
    bool seen_short_line = false;
    for (; *at < lines.size(); ++*at) {
        const std::string& line = lines[*at];
        if (line.starts_with(";") || line.starts_with("\tAREA ")) break;
        std::smatch m;
        if (!std::regex_match(line, m, data_line)) return at_line(*at, "no data line: " + line);
        const bool dcw = m[1] == "DCW";
        // words means nothing until the block has bytes, so the first data line sets the kind and
        // later lines must match it.
        if (!block->bytes.empty() && dcw != block->words) return at_line(*at, "DCB and DCW mixed in one block");
        block->words = dcw;
        // A short line is legal only as the last one, which shows only when another data line
        // follows it.
        if (seen_short_line) return at_line(*at, "a data line follows one that was not full");
        std::istringstream values(m[2].str());
        int count = 0;
        for (std::string value; std::getline(values, value, ',');) {
            // Splitting at the commas leaves the separating blank in front of each value but the
            // first.
            if (value[0] == ' ') value.erase(0, 1);
            // The width counts the "0x" prefix. Checking it before stoul also keeps a long digit
            // string from throwing out_of_range.
            if (value.size() != (dcw ? 6u : 4u)) return at_line(*at, "value " + value + " has the wrong width");
            const unsigned long number = std::stoul(value, nullptr, 16);
            block->bytes.push_back(static_cast<uint8_t>(number));
            // The low byte went in first, so 0x1234 is stored as 34 12.
            if (dcw) block->bytes.push_back(static_cast<uint8_t>(number >> 8));
            count++;
        }
        const int per_line = dcw ? 8 : 16;
        if (count > per_line) return at_line(*at, "more than " + std::to_string(per_line) + " values on one line");
        if (count < per_line) seen_short_line = true;
    }
    return "";
}

}  // namespace

std::string parse_armasm(const std::string& text, std::vector<ArmasmBlock>* blocks) {
    blocks->clear();
    // getline yields the same lines with or without a final line feed, so this has to be tested on
    // the raw text.
    if (text.empty() || text.back() != '\n') return "the text does not end with a line feed";
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    static const std::regex comment(";( .*)?");
    static const std::regex area("\tAREA ([^,\\s]+), DATA, READONLY");
    static const std::regex export_line("\tEXPORT (\\S+)");
    size_t at = 0;
    while (at < lines.size()) {
        while (at < lines.size() && lines[at].starts_with(";")) {
            if (!std::regex_match(lines[at], comment)) return at_line(at, "comment without a blank after \";\"");
            at++;
        }
        if (at == lines.size()) return "comment lines at the end belong to no block";
        ArmasmBlock block;
        std::smatch m;
        if (!std::regex_match(lines[at], m, area))
            return at_line(at, "not \"\\tAREA section, DATA, READONLY\": " + lines[at]);
        block.section = m[1];
        // The index moves before the bounds test, so text ending inside a heading is reported at
        // the line after its last one.
        if (++at >= lines.size() || lines[at] != "\tALIGN") return at_line(at, "no \"\\tALIGN\" after AREA");
        if (++at >= lines.size() || !std::regex_match(lines[at], m, export_line))
            return at_line(at, "no \"\\tEXPORT symbol\" after ALIGN");
        block.symbol = m[1];
        if (!valid_identifier(block.symbol))
            return at_line(at, "exported symbol \"" + block.symbol + "\" is no identifier");
        if (++at >= lines.size() || lines[at] != block.symbol)
            return at_line(at, "the label does not follow EXPORT or differs from it");
        ++at;
        const std::string bad_data = parse_data(lines, &at, &block);
        if (!bad_data.empty()) return bad_data;
        blocks->push_back(std::move(block));
    }
    if (blocks->empty()) return "no block";
    return "";
}
