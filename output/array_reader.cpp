/*
 * Turns array definitions in C, GNU assembler or ARM assembler text into named byte arrays, and
 * decides which of these a file holds, if it holds one at all. read_arrays picks a reader by
 * syntax: C is split into tokens and cut into statements at ';', while assembler is handled line
 * by line, with labels opening arrays and data directives filling the latest one. Both readers
 * store elements through append_element, so number and range checks are the same. Errors travel as
 * strings, empty meaning success, and the first one ends the read; arrays finished before it stay
 * in the result, so test the error first.
 */
#include "output/array_reader.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace tessoir {

namespace {

// The newline is left out on purpose: the readers count lines by it and must meet it themselves.
// Carriage return is included, so text with CRLF line ends reads the same as text with LF.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
// The cast matters because the ctype functions are undefined for negative values, which a plain
// char above 0x7F can be.
bool is_word_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// The sizes are compared first because std::equal reads as many characters of b as a has.
bool same_letters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Ignores case, so directives such as .BYTE or dcb match the lower-case and upper-case lists
// alike.
bool one_of(std::string_view word, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [&](std::string_view w) { return same_letters(word, w); });
}

std::string at_line(uint32_t line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

// The text an error stops at, in quotes. Built by appending: GCC 12 at -O3 warns falsely of
// text put in front of a temporary string.
std::string quoted(std::string_view text) {
    std::string out = "'";
    out += text;
    out += '\'';
    return out;
}

// How numbers are written: C and GNU assembler take a leading 0 as octal, ARM assembler takes
// &-hexadecimal.
enum class NumberStyle { C_LIKE, ARM };

// A whole token as an unsigned number, or false.
bool parse_number(std::string_view token, NumberStyle style, uint64_t& value) {
    // A prefix counts only when a digit can follow it: a lone "0" stays decimal zero, while "0x"
    // without digits is refused further down because x is not a digit. "010" gives 8 in the C-like
    // style but 10 in the ARM style, and "&FF" gives 255 in the ARM style only.
    unsigned base = 10;
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
        base = 16;
        token.remove_prefix(2);
    } else if (style == NumberStyle::ARM && token.size() > 1 && token[0] == '&') {
        base = 16;
        token.remove_prefix(1);
    } else if (style == NumberStyle::C_LIKE && token.size() > 1 && token[0] == '0') {
        base = 8;
        token.remove_prefix(1);
    }
    // Reached with an empty token when an assembler list has nothing between two commas or after
    // the last one.
    if (token.empty()) return false;
    value = 0;
    for (const char c : token) {
        // Letters beyond f and other characters become 99, which is above every base, so a suffix
        // as in "10u" makes the whole token fail.
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : std::isxdigit(static_cast<unsigned char>(c))
                              ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                              : 99;
        if (digit >= static_cast<int>(base)) return false;
        value = value * base + static_cast<unsigned>(digit);
        // Checked after each digit: the value is at most 32 bits before a step, so multiplying by
        // 16 and adding 15 cannot overflow the 64 bits, however long the token is.
        if (value > 0xFFFFFFFF) return false;
    }
    return true;
}

// Appends one element; the error, or empty.
std::string append_element(ReadArray& array, std::string_view token, NumberStyle style, uint32_t line) {
    uint64_t value = 0;
    // Signs, names and expressions end here as well, since only plain unsigned numbers are parsed.
    if (!parse_number(token, style, value)) return at_line(line, quoted(token) + " is not a number");
    // The limit depends on array.wide, so the caller must set that before the first element.
    if (value > (array.wide ? 0xFFFFu : 0xFFu))
        return at_line(line, std::string(token) + " does not fit in " + (array.wide ? "16 bits" : "a byte"));
    // Wide elements are stored low byte first whatever the host's byte order: 0x1234 becomes 0x34,
    // 0x12.
    array.bytes.push_back(static_cast<uint8_t>(value));
    if (array.wide) array.bytes.push_back(static_cast<uint8_t>(value >> 8));
    return "";
}

// --- C ----------------------------------------------------------------------------------

struct Token {
    // Points into the text given to c_tokens, which must outlive the tokens.
    std::string_view text;
    uint32_t line;
};

// The words, numbers and punctuation of C text, comments and preprocessor lines left out.
std::string c_tokens(std::string_view text, std::vector<Token>& tokens) {
    uint32_t line = 1;
    // True until a token appears on the line. Blanks and comments leave it alone, so an indented #
    // still starts a preprocessor line, whereas a # after a token is an error.
    bool line_start = true;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            line_start = true;
            ++i;
        } else if (is_space(c)) {
            ++i;
        } else if (c == '#' && line_start) {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (text.substr(i, 2) == "//") {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (text.substr(i, 2) == "/*") {
            // Kept so that an unclosed comment is reported where it opens, not at the end of the
            // text.
            const uint32_t opened = line;
            const size_t end = text.find("*/", i + 2);
            if (end == std::string_view::npos) return at_line(opened, "a comment is not closed");
            // Newlines inside the comment are skipped in one jump, so they are added here to keep
            // later line numbers right.
            line += static_cast<uint32_t>(std::count(text.begin() + i, text.begin() + end, '\n'));
            i = end + 2;
        } else if (is_word_char(c)) {
            const size_t start = i;
            while (i < text.size() && is_word_char(text[i])) ++i;
            // Words and numbers share this token kind; whether 0x1F is a valid element is settled
            // later by parse_number.
            tokens.push_back({text.substr(start, i - start), line});
            line_start = false;
        } else if (std::string_view("[]{}=,;()*").find(c) != std::string_view::npos) {
            tokens.push_back({text.substr(i, 1), line});
            line_start = false;
            ++i;
        } else {
            return at_line(line, quoted(std::string_view(&c, 1)) + " is not part of an array definition");
        }
    }
    return "";
}

// One definition `... type name[count] attributes = { elements };` from tokens[begin, end),
// end at its ';'.
std::string c_definition(const std::vector<Token>& tokens, size_t begin, size_t equals, size_t end,
                         std::vector<ReadArray>& arrays) {
    // The array's name is the token just before the first '[' ahead of the '='. A scalar or
    // pointer with an initial value has no such bracket and is refused.
    const uint32_t line = tokens[begin].line;
    size_t bracket = begin;
    while (bracket < equals && tokens[bracket].text != "[") ++bracket;
    if (bracket == equals || bracket == begin || !is_word_start(tokens[bracket - 1].text[0]))
        return at_line(line, "a definition that is not an array");
    ReadArray array;
    array.symbol = std::string(tokens[bracket - 1].text);
    array.line = tokens[bracket - 1].line;
    bool wide = false;
    bool bytes = false;
    // Stops short of the name, so an array that is itself called u8 does not count as a type word.
    for (size_t k = begin; k + 1 < bracket; ++k) {
        wide = wide || one_of(tokens[k].text, {"short", "uint16_t", "u16"});
        bytes = bytes || one_of(tokens[k].text, {"char", "uint8_t", "u8"});
    }
    // Equal flags mean that no known element type was found, or that both widths were.
    if (wide == bytes) return at_line(array.line, array.symbol + " is not an array of unsigned char or unsigned short");
    array.wide = wide;
    size_t k = bracket + 1;
    // The size is optional. When given it must be a single number: a macro name or an expression
    // such as 4*2 is an error. It is only recorded here, not compared with the number of elements.
    if (k < equals && tokens[k].text != "]") {
        uint64_t count = 0;
        if (!parse_number(tokens[k].text, NumberStyle::C_LIKE, count))
            return at_line(tokens[k].line, "the size of " + array.symbol + " is not a number");
        array.declared = static_cast<size_t>(count);
        ++k;
    }
    if (k >= equals || tokens[k].text != "]")
        return at_line(array.line, "the size of " + array.symbol + " is not closed");

    // Continues from the '=', so whatever stands between ']' and '=', such as
    // __attribute__((aligned(4))), is passed over.
    k = equals + 1;
    if (k >= end || tokens[k].text != "{")
        return at_line(tokens[equals].line, array.symbol + " is not given a list of elements in braces");
    ++k;
    // Takes an element, then a comma or the closing brace. "{1, 2,}" is accepted, because after
    // the last comma the loop condition sees the brace; a nested brace fails as an element that is
    // not a number.
    while (k < end && tokens[k].text != "}") {
        if (std::string error = append_element(array, tokens[k].text, NumberStyle::C_LIKE, tokens[k].line);
            !error.empty())
            return error;
        ++k;
        if (k < end && tokens[k].text == ",") {
            ++k;
        } else if (k < end && tokens[k].text != "}") {
            return at_line(tokens[k].line, quoted(tokens[k].text) + " where a comma belongs");
        }
    }
    // The closing brace must be the last token before the ';', so a second array after a comma in
    // the same statement is refused. The min keeps the index valid when k has run to end.
    if (k + 1 != end)
        return at_line(tokens[std::min(k, end - 1)].line, "the elements of " + array.symbol + " are not closed by };");
    arrays.push_back(std::move(array));
    return "";
}

ReadArrays read_c(std::string_view text) {
    ReadArrays read;
    std::vector<Token> tokens;
    if (read.error = c_tokens(text, tokens); !read.error.empty()) return read;
    size_t begin = 0;
    while (begin < tokens.size()) {
        // The statement runs to the ';' outside braces.
        size_t equals = 0;
        // Counting braces keeps a ';' inside them from ending the statement. Only the first '='
        // outside braces is noted, and 0 stands for none.
        size_t end = begin;
        int depth = 0;
        for (; end < tokens.size(); ++end) {
            const std::string_view t = tokens[end].text;
            if (t == "{") ++depth;
            if (t == "}") --depth;
            if (t == "=" && depth == 0 && equals == 0) equals = end;
            if (t == ";" && depth == 0) break;
        }
        if (end == tokens.size()) {
            read.error = at_line(tokens.back().line, "the text ends inside a definition (no closing ;)");
            return read;
        }
        // Statements without '=' are skipped, so extern declarations and typedefs cause no error.
        // The second test covers a statement that begins with '=', whose index may be the 0 that
        // otherwise means none; c_definition then rejects it.
        if (equals != 0 || tokens[begin].text == "=") {
            if (tokens[begin].text == "=") equals = begin;
            if (read.error = c_definition(tokens, begin, equals, end, read.arrays); !read.error.empty()) return read;
        }
        begin = end + 1;
    }
    return read;
}

// --- Assembler ------------------------------------------------------------------------------

// Adds the comma-separated values of one data directive to the current array.
std::string assembler_data(std::vector<ReadArray>& arrays, std::string_view directive, std::string_view values,
                           bool wide, NumberStyle style, uint32_t line) {
    // Data belongs to the latest label, so without one there is no array to take it.
    if (arrays.empty()) return at_line(line, std::string(directive) + " data before any label");
    ReadArray& array = arrays.back();
    // The first data after a label sets the element size, and later directives must keep to it.
    // This lets .byte lines continue one array but stops .byte and .short from mixing under one
    // label.
    if (!array.bytes.empty() && array.wide != wide)
        return at_line(line, std::string(directive) + " data in " + array.symbol + ", whose data has another size");
    array.wide = wide;
    // For "1, 2" the first round takes "1" and drops it with its comma; the second finds no comma,
    // takes "2" and returns. A directive without values fails on its empty first value.
    while (true) {
        const size_t comma = values.find(',');
        const std::string_view value = trim(values.substr(0, comma));
        if (std::string error = append_element(array, value, style, line); !error.empty()) return error;
        if (comma == std::string_view::npos) return "";
        values.remove_prefix(comma + 1);
    }
}

// The label is copied because the caller's view points into a line buffer that lasts for one line
// only.
void start_array(std::vector<ReadArray>& arrays, std::string_view label, uint32_t line) {
    ReadArray array;
    array.symbol = std::string(label);
    array.line = line;
    arrays.push_back(std::move(array));
}

// The first word of a statement and what follows it.
std::pair<std::string_view, std::string_view> split_word(std::string_view statement) {
    size_t end = 0;
    while (end < statement.size() && !is_space(statement[end])) ++end;
    // The word is empty if the statement is empty or starts with a blank; callers that look at its
    // first or last character trim and test for empty text beforehand.
    return {statement.substr(0, end), trim(statement.substr(end))};
}

std::string gas_statement(std::string_view statement, uint32_t line, std::vector<ReadArray>& arrays) {
    // Labels first: "name:" (one or more) ahead of the statement.
    while (true) {
        statement = trim(statement);
        size_t end = 0;
        while (end < statement.size() &&
               (is_word_char(statement[end]) || statement[end] == '.' || statement[end] == '$'))
            ++end;
        if (end == 0 || end >= statement.size() || statement[end] != ':') break;
        // Every label opens an array of its own: "a: b: .byte 1" leaves a empty and gives the byte
        // to b.
        start_array(arrays, statement.substr(0, end), line);
        statement.remove_prefix(end + 1);
    }
    if (statement.empty()) return "";
    const auto [word, rest] = split_word(statement);
    // The text is known not to be empty here, so word[0] exists. Anything but a directive, such as
    // an instruction, is an error.
    if (word[0] != '.') return at_line(line, quoted(statement) + " is not part of a data block");
    if (one_of(word, {".byte"})) return assembler_data(arrays, word, rest, false, NumberStyle::C_LIKE, line);
    if (one_of(word, {".short", ".hword", ".2byte"}))
        return assembler_data(arrays, word, rest, true, NumberStyle::C_LIKE, line);
    // Directives that would emit data in a form not handled here must fail: ignoring them would
    // leave a gap in the array unnoticed.
    if (one_of(word, {".word", ".long", ".int", ".4byte", ".8byte", ".quad", ".ascii", ".asciz", ".string", ".incbin",
                      ".fill", ".space", ".skip", ".zero", ".float", ".double"}))
        return at_line(line, std::string(word) + " data is not read (only .byte, .short and .hword)");
    return "";  // sections, alignment, symbols' visibility and size
}

std::string armasm_statement(std::string_view text, uint32_t line, std::vector<ReadArray>& arrays) {
    // A word in the first column is a label.
    if (!text.empty() && !is_space(text[0])) {
        const auto [label, rest] = split_word(text);
        start_array(arrays, label, line);
        text = rest;
    }
    text = trim(text);
    if (text.empty()) return "";
    const auto [word, rest] = split_word(text);
    if (one_of(word, {"DCB"})) return assembler_data(arrays, word, rest, false, NumberStyle::ARM, line);
    if (one_of(word, {"DCW", "DCWU"})) return assembler_data(arrays, word, rest, true, NumberStyle::ARM, line);
    if (one_of(word, {"DCD", "DCDU", "DCQ", "DCQU", "DCI", "SPACE", "FILL", "%", "INCBIN"}))
        return at_line(line, std::string(word) + " data is not read (only DCB and DCW)");
    // These are known to add no elements and are ignored; unlike in gas_statement, an unknown word
    // is an error.
    if (one_of(word, {"AREA", "ALIGN", "EXPORT", "GLOBAL", "IMPORT", "EXTERN", "END", "PRESERVE8", "REQUIRE8", "THUMB",
                      "ARM", "CODE16", "CODE32"}))
        return "";
    return at_line(line, quoted(text) + " is not part of a data block");
}

ReadArrays read_assembler(std::string_view text, Syntax syntax) {
    ReadArrays read;
    uint32_t line = 0;
    bool in_comment = false;  // inside /* */ (GNU assembler)
    uint32_t comment_line = 0;
    // The second condition gives an empty text one pass, and the line count starts at 1 either
    // way.
    while (!text.empty() || line == 0) {
        ++line;
        const size_t newline = text.find('\n');
        std::string_view raw = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        std::string kept;  // the line without its comments
        for (size_t i = 0; i < raw.size(); ++i) {
            if (in_comment) {
                if (raw.substr(i, 2) == "*/") {
                    in_comment = false;
                    // Together with the loop's own step this passes both characters of the closing
                    // mark.
                    ++i;
                }
                continue;
            }
            if (syntax == Syntax::ARMASM && raw[i] == ';') break;
            if (syntax == Syntax::GAS) {
                // '#' opens a comment only when nothing but blanks came before it on the line,
                // while '@' and // do so at any point.
                if (raw[i] == '@' || raw.substr(i, 2) == "//" || (raw[i] == '#' && trim(kept).empty())) break;
                if (raw.substr(i, 2) == "/*") {
                    in_comment = true;
                    comment_line = line;
                    // Skips the '*' too, so that it cannot pair with a following '/' and close the
                    // comment at once.
                    ++i;
                    continue;
                }
            }
            kept += raw[i];
        }
        if (syntax == Syntax::ARMASM) {
            read.error = armasm_statement(kept, line, read.arrays);
        } else {
            // ';' separates statements on a line.
            std::string_view rest = kept;
            // An empty piece, as after a trailing ';', is accepted by gas_statement and adds
            // nothing.
            while (read.error.empty()) {
                const size_t semicolon = rest.find(';');
                read.error = gas_statement(rest.substr(0, semicolon), line, read.arrays);
                if (semicolon == std::string_view::npos) break;
                rest.remove_prefix(semicolon + 1);
            }
        }
        if (!read.error.empty()) return read;
    }
    // in_comment lives across lines, so only the end of the text can show that a comment was never
    // closed.
    if (in_comment) read.error = at_line(comment_line, "a comment is not closed");
    return read;
}

}  // namespace

Syntax detect_syntax(std::string_view text) {
    // The first line with content outside comments and # lines decides; nothing after it is looked
    // at.
    bool in_comment = false;
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        const std::string_view raw = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        std::string_view line = trim(raw);
        if (in_comment) {
            const size_t end = line.find("*/");
            if (end == std::string_view::npos) continue;
            in_comment = false;
            line = trim(line.substr(end + 2));
        }
        // Lines starting with // or # occur in both C and GNU assembler, so they settle nothing.
        if (line.empty() || line.starts_with("//") || line[0] == '#') continue;
        if (line.starts_with("/*")) {
            in_comment = line.find("*/", 2) == std::string_view::npos;
            continue;
        }
        if (line[0] == '@' || line[0] == '.') return Syntax::GAS;
        if (line[0] == ';') return Syntax::ARMASM;
        const auto [word, rest] = split_word(line);
        if (one_of(word, {"AREA", "DCB", "DCW", "EXPORT", "ALIGN"})) return Syntax::ARMASM;
        if (one_of(word, {"extern", "const", "static", "unsigned", "signed", "volatile", "char", "short", "uint8_t",
                          "uint16_t", "u8", "u16"}))
            return Syntax::C;
        // The line is not empty here, so the word has a last character. A name with a colon is a
        // GNU label, since the ARM form has none.
        if (word.back() == ':') return Syntax::GAS;
        return Syntax::RAW;
    }
    return Syntax::RAW;
}

Syntax syntax_of_file(std::string_view name, std::span<const uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Searching for a slash as well keeps a dot in a folder name from counting: "maps.d/level"
    // stops at the slash and has no extension.
    const size_t dot = name.find_last_of("./");
    const std::string_view extension = dot == std::string_view::npos || name[dot] != '.' ? "" : name.substr(dot);
    if (one_of(extension, {".c", ".h"})) return Syntax::C;
    // The extension already says assembler, so the text only chooses the dialect, and anything not
    // recognised as ARM is read as GNU.
    if (one_of(extension, {".s", ".asm", ".inc"}))
        return detect_syntax(text) == Syntax::ARMASM ? Syntax::ARMASM : Syntax::GAS;
    // For other names a single byte outside printable ASCII and blanks is enough to call the file
    // raw, which spares binary data the full read below.
    const bool printable = std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) {
        return (b >= 0x20 && b < 0x7F) || b == '\n' || is_space(static_cast<char>(b));
    });
    if (!printable) return Syntax::RAW;
    // Raw bytes can look like the start of a text (a map of tile 46 is all "."): only a text
    // that reads as arrays is one.
    const Syntax syntax = detect_syntax(text);
    if (syntax == Syntax::RAW) return syntax;
    const ReadArrays read = read_arrays(text, syntax);
    // The full read is done only for this verdict and its arrays are dropped; a caller that wants
    // them calls read_arrays again. A text holding nothing but declarations yields no arrays and
    // so counts as raw.
    return read.error.empty() && !read.arrays.empty() ? syntax : Syntax::RAW;
}

ReadArrays read_arrays(std::string_view text, Syntax syntax) {
    switch (syntax) {
        case Syntax::C:
            return read_c(text);
        case Syntax::GAS:
        case Syntax::ARMASM:
            return read_assembler(text, syntax);
        // Leaves the switch for the error below, so raw data gives a message instead of an empty
        // result that looks like success.
        case Syntax::RAW:
            break;
    }
    ReadArrays read;
    read.error = "raw data holds no arrays to read";
    return read;
}

}  // namespace tessoir
