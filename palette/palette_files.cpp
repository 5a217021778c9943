/*
 * Recognises a palette file from its bytes, parses it into 15-bit colour words, and turns such
 * words back into an editor's file. Reading runs from palette_format_of, which picks the format,
 * through read_palette_file to one parser per format. Pixels already decoded to RGB triples enter
 * by palette_from_rgb instead. The text parsers work on views into the caller's bytes, so those
 * must stay alive during the call; the result holds its own colours. Nothing is thrown for bad
 * input: a failure comes back as a PaletteFileRead with its error set and no colours.
 */
#include "palette/palette_files.h"

#include <algorithm>
#include <cctype>

#include "base/gba.h"
#include "base/messages.h"

namespace tessoir {

namespace {

constexpr uint8_t PNG_SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::string_view JASC_MAGIC = "JASC-PAL";
constexpr std::string_view GPL_MAGIC = "GIMP Palette";
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
constexpr size_t ACT_TABLE_BYTES = 768;
constexpr size_t ACT_FILE_BYTES = 772;

// Detection and parsing both go through here, so a byte order mark neither hides the magic nor
// shifts the first line. The view shares the memory of `bytes`.
std::string_view text_of(std::span<const uint8_t> bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.starts_with(UTF8_BOM)) text.remove_prefix(UTF8_BOM.size());
    return text;
}

// The lines of a text, each without its line end (LF or CR LF).
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        // The last line may lack a line end. A text that does end in LF gives no extra empty line,
        // because nothing is left for the loop: "a\nb\n" is two lines.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// A decimal number 0-limit at the start of text (after blanks); the text after it is left.
std::optional<uint32_t> take_number(std::string_view& text, uint32_t limit) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    size_t digits = 0;
    uint32_t value = 0;
    // The cast matters: isdigit is undefined for a negative char, which bytes above 127 are where
    // char is signed.
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])) != 0) {
        value = value * 10 + static_cast<uint32_t>(text[digits] - '0');
        // Checking after each digit also prevents overflow: value never exceeds limit before the
        // next multiplication by ten, and the limits used here are small. With limit 255, "256"
        // goes 2, 25, 256 and is refused.
        if (value > limit) return std::nullopt;
        ++digits;
    }
    // A sign or a letter ends up here, so "-1" is no number.
    if (digits == 0) return std::nullopt;
    text.remove_prefix(digits);
    return value;
}

// "R G B" with each 0-255; `rest` is what follows (a GIMP colour's name), which must begin
// with a blank.
std::optional<uint16_t> take_color(std::string_view line, std::string_view* rest) {
    uint32_t rgb[3] = {};
    for (uint32_t& component : rgb) {
        const std::optional<uint32_t> n = take_number(line, 255);
        // A number must end at a blank or the line's end, so "1,2,3" and "0 0 0Red" are refused
        // while "0 0 0 Red" passes.
        if (!n || (!line.empty() && !is_blank(line.front()))) return std::nullopt;
        component = *n;
    }
    if (rest != nullptr) *rest = line;
    return color_word(static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]), static_cast<uint8_t>(rgb[2]));
}

// Builds a new result, so colours parsed before the error are dropped. What `line` and `number`
// mean depends on the error.
PaletteFileRead failed(PaletteFileFormat format, PaletteFileError error, size_t line = 0, int64_t number = 0) {
    PaletteFileRead read;
    read.format = format;
    read.error = error;
    read.line = line;
    read.number = number;
    return read;
}

PaletteFileRead read_jasc(std::string_view text) {
    constexpr PaletteFileFormat F = PaletteFileFormat::JASC;
    const std::vector<std::string_view> lines = lines_of(text);
    // Line 1 the magic, line 2 the version, line 3 the count, then one colour a line.
    std::string_view count_line = lines.size() > 2 ? lines[2] : std::string_view{};
    // The limit lies far above the 256 colours allowed, so that a count of 300 is reported as
    // TOO_MANY_COLORS with its figure. Only counts above 1048576 become BAD_COUNT_LINE, as does a
    // text of fewer than three lines.
    const std::optional<uint32_t> count = take_number(count_line, 1u << 20);
    if (!count || !trimmed(count_line).empty()) return failed(F, PaletteFileError::BAD_COUNT_LINE, 3);
    if (*count == 0) return failed(F, PaletteFileError::NO_COLORS);
    if (*count > MAX_PALETTE_FILE_COLORS) return failed(F, PaletteFileError::TOO_MANY_COLORS, 0, *count);
    PaletteFileRead read;
    read.format = F;
    // Blank lines at the end are dropped, but one between colours fails as a BAD_COLOR_LINE. The
    // bound of 3 keeps the header out of the trimming.
    size_t last = lines.size();
    while (last > 3 && trimmed(lines[last - 1]).empty()) --last;
    for (size_t i = 3; i < last; ++i) {
        const std::optional<uint16_t> color = take_color(lines[i], nullptr);
        if (!color) return failed(F, PaletteFileError::BAD_COLOR_LINE, i + 1);
        read.colors.push_back(*color);
    }
    if (read.colors.size() != *count) return failed(F, PaletteFileError::COUNT_MISMATCH, read.colors.size(), *count);
    return read;
}

PaletteFileRead read_gpl(std::string_view text) {
    constexpr PaletteFileFormat F = PaletteFileFormat::GPL;
    const std::vector<std::string_view> lines = lines_of(text);
    PaletteFileRead read;
    read.format = F;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = trimmed(lines[i]);
        if (line.empty() || line.starts_with('#') || line.starts_with("Name:") || line.starts_with("Columns:"))
            continue;
        std::string_view name;
        const std::optional<uint16_t> color = take_color(line, &name);
        if (!color) return failed(F, PaletteFileError::BAD_COLOR_LINE, i + 1);
        if (read.colors.size() == MAX_PALETTE_FILE_COLORS) {
            // Counts on from the current line so the error can quote the file's whole total: with
            // 300 colours, 256 are stored and 44 more are counted. Lines that are no colour are
            // passed over.
            size_t all = read.colors.size();
            for (size_t k = i; k < lines.size(); ++k)
                if (take_color(trimmed(lines[k]), nullptr)) ++all;
            return failed(F, PaletteFileError::TOO_MANY_COLORS, 0, static_cast<int64_t>(all));
        }
        read.colors.push_back(*color);
    }
    if (read.colors.empty()) return failed(F, PaletteFileError::NO_COLORS);
    return read;
}

// Needs 768 or 772 bytes, which palette_format_of has checked. The shorter form has no count field
// and gives all 256 entries.
PaletteFileRead read_act(std::span<const uint8_t> bytes) {
    constexpr PaletteFileFormat F = PaletteFileFormat::ACT;
    size_t count = MAX_PALETTE_FILE_COLORS;
    if (bytes.size() == ACT_FILE_BYTES) {
        // Big-endian: bytes 1 and 0 mean 256. The upper bound also keeps the loop below inside the
        // 768 bytes of the table.
        count = (size_t{bytes[768]} << 8) | bytes[769];
        if (count == 0 || count > MAX_PALETTE_FILE_COLORS)
            return failed(F, PaletteFileError::ACT_COUNT, 0, static_cast<int64_t>(count));
    }
    PaletteFileRead read;
    read.format = F;
    for (size_t i = 0; i < count; ++i)
        read.colors.push_back(color_word(bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]));
    return read;
}

PaletteFileRead read_raw(std::span<const uint8_t> bytes) {
    constexpr PaletteFileFormat F = PaletteFileFormat::RAW;
    PaletteFileRead read;
    read.format = F;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Little-endian: bytes 1F 00 give 0x001F. The error's position is i / 2, the entry rather
        // than the byte.
        const auto word = static_cast<uint16_t>(bytes[i] | (bytes[i + 1] << 8));
        if ((word & 0x8000) != 0) return failed(F, PaletteFileError::BIT_15_SET, i / 2, word);
        read.colors.push_back(word);
    }
    return read;
}

// A 5-bit component as the screen shows it in 8 bits.
uint8_t widened(uint16_t color, int shift) {
    const auto c = static_cast<uint8_t>((color >> shift) & 0x1F);
    // Repeating the top bits at the bottom makes 31 become 255 rather than 248. The top five bits
    // stay c, so 16 becomes 132 and 132 >> 3 is 16 again.
    return static_cast<uint8_t>((c << 3) | (c >> 2));
}

}  // namespace

// The order of the tests matters: beginnings come before sizes, so a JASC text that happens to be
// 768 bytes long is not taken for an .act table. The size tests cannot overlap, since raw words
// end at 512 bytes.
std::optional<PaletteFileFormat> palette_format_of(std::span<const uint8_t> bytes) {
    if (bytes.size() >= sizeof PNG_SIGNATURE &&
        std::equal(std::begin(PNG_SIGNATURE), std::end(PNG_SIGNATURE), bytes.begin()))
        return PaletteFileFormat::PNG;
    const std::string_view text = text_of(bytes);
    if (text.starts_with(JASC_MAGIC)) return PaletteFileFormat::JASC;
    if (text.starts_with(GPL_MAGIC)) return PaletteFileFormat::GPL;
    if (bytes.size() == ACT_TABLE_BYTES || bytes.size() == ACT_FILE_BYTES) return PaletteFileFormat::ACT;
    if (!bytes.empty() && bytes.size() % 2 == 0 && bytes.size() <= 2 * MAX_PALETTE_FILE_COLORS)
        return PaletteFileFormat::RAW;
    return std::nullopt;
}

PaletteFileRead read_palette_file(std::span<const uint8_t> bytes) {
    const std::optional<PaletteFileFormat> format = palette_format_of(bytes);
    // The format tells the two failures apart: PNG for a picture, RAW as a filler when nothing
    // matched.
    if (!format || *format == PaletteFileFormat::PNG)
        return failed(format.value_or(PaletteFileFormat::RAW), PaletteFileError::UNKNOWN_FORMAT);
    switch (*format) {
        case PaletteFileFormat::JASC:
            return read_jasc(text_of(bytes));
        case PaletteFileFormat::GPL:
            return read_gpl(text_of(bytes));
        case PaletteFileFormat::ACT:
            return read_act(bytes);
        case PaletteFileFormat::RAW:
        case PaletteFileFormat::PNG:
            break;
    }
    return read_raw(bytes);
}

PaletteFileRead palette_from_rgb(std::span<const uint8_t> rgb) {
    constexpr PaletteFileFormat F = PaletteFileFormat::PNG;
    // One or two bytes left over after the last whole triple are ignored.
    const size_t count = rgb.size() / 3;
    if (count == 0) return failed(F, PaletteFileError::NO_COLORS);
    if (count > MAX_PALETTE_FILE_COLORS)
        return failed(F, PaletteFileError::TOO_MANY_COLORS, 0, static_cast<int64_t>(count));
    PaletteFileRead read;
    read.format = F;
    for (size_t i = 0; i < count; ++i) read.colors.push_back(color_word(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]));
    return read;
}

// Colours past the 256th are left out, and only the GIMP format uses `name`. RAW and PNG have no
// text here and give an empty string.
std::string palette_file_text(PaletteFileFormat format, std::span<const uint16_t> colors, std::string_view name) {
    const size_t count = std::min(colors.size(), MAX_PALETTE_FILE_COLORS);
    std::string out;
    switch (format) {
        case PaletteFileFormat::JASC:
            out = format_text("JASC-PAL\r\n0100\r\n%zu\r\n", count);
            for (size_t i = 0; i < count; ++i)
                out +=
                    format_text("%u %u %u\r\n", widened(colors[i], 0), widened(colors[i], 5), widened(colors[i], 10));
            return out;
        case PaletteFileFormat::GPL: {
            // The name runs to the end of its line: a line end in it would start another.
            std::string title(name);
            std::replace_if(
                title.begin(), title.end(), [](char c) { return c == '\n' || c == '\r'; }, '_');
            out = "GIMP Palette\nName: " + title + "\nColumns: 16\n#\n";
            for (size_t i = 0; i < count; ++i)
                out += format_text("%3u %3u %3u\tIndex %zu\n", widened(colors[i], 0), widened(colors[i], 5),
                                   widened(colors[i], 10), i);
            return out;
        }
        case PaletteFileFormat::ACT:
            // Filling with zeros first makes the unused entries black and sets the last two bytes.
            out.assign(ACT_FILE_BYTES, '\0');
            for (size_t i = 0; i < count; ++i) {
                out[3 * i] = static_cast<char>(widened(colors[i], 0));
                out[3 * i + 1] = static_cast<char>(widened(colors[i], 5));
                out[3 * i + 2] = static_cast<char>(widened(colors[i], 10));
            }
            // The count is split as read_act joins it: 256 is written as 1 and 0, 16 as 0 and 16.
            out[768] = static_cast<char>(count >> 8);
            out[769] = static_cast<char>(count & 0xFF);
            return out;  // the transparent index, bytes 770-771, is 0
        case PaletteFileFormat::RAW:
        case PaletteFileFormat::PNG:
            break;
    }
    return out;
}

std::string_view palette_file_extension(PaletteFileFormat format) {
    switch (format) {
        case PaletteFileFormat::JASC:
            return ".jasc.pal";
        case PaletteFileFormat::GPL:
            return ".gpl";
        case PaletteFileFormat::ACT:
            return ".act";
        case PaletteFileFormat::RAW:
            return ".pal";
        case PaletteFileFormat::PNG:
            break;
    }
    return ".png";
}

}  // namespace tessoir
