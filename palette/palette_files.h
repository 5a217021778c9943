// Palette files of the artists' editors and of Tessoir itself: reading one as a list of 15-bit
// colours in its order, and writing a palette for an editor. Colours go to 15 bits by their top
// five bits; written out they widen again as the screen shows them, (c << 3) | (c >> 2), so a
// palette read back gives the same words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessoir {

// JASC-PAL text (Paint Shop Pro, many pixel editors), GIMP palette text, Adobe colour table
// (.act), the raw 15-bit words of a palette file Tessoir wrote, and a PNG whose pixels are the
// colours in order (its pixels are decoded by the image layer and given as RGB triples).
enum class PaletteFileFormat { JASC, GPL, ACT, RAW, PNG };

// "jasc", "gpl", "act", "raw", "png".
constexpr std::string_view palette_format_name(PaletteFileFormat format) {
    switch (format) {
        case PaletteFileFormat::JASC:
            return "jasc";
        case PaletteFileFormat::GPL:
            return "gpl";
        case PaletteFileFormat::ACT:
            return "act";
        case PaletteFileFormat::RAW:
            return "raw";
        case PaletteFileFormat::PNG:
            break;
    }
    return "png";
}

enum class PaletteFileError {
    NONE,
    UNKNOWN_FORMAT,   // none of the formats
    BAD_COUNT_LINE,   // JASC: line `line` should hold the number of colours
    BAD_COLOR_LINE,   // line `line` of a text palette is no colour: three numbers 0-255
    COUNT_MISMATCH,   // JASC: the header gives `number` colours, the file holds `line`
    TOO_MANY_COLORS,  // `number` colours, more than a palette holds
    NO_COLORS,
    BIT_15_SET,  // raw: entry `line` (from 0) is `number`, which has bit 15 set
    ACT_COUNT,   // .act: the colour count field is `number`, not 1-256
};

struct PaletteFileRead {
    PaletteFileFormat format = PaletteFileFormat::RAW;
    std::vector<uint16_t> colors;  // in the file's order
    PaletteFileError error = PaletteFileError::NONE;
    size_t line = 0;     // text lines count from 1, entries from 0
    int64_t number = 0;  // the figure the error quotes
};

inline constexpr size_t MAX_PALETTE_FILE_COLORS = 256;

// The format of a palette file by how it begins (PNG signature, "JASC-PAL", "GIMP Palette"),
// else by its size: 768 or 772 bytes an .act table, an even size up to 512 bytes raw words.
std::optional<PaletteFileFormat> palette_format_of(std::span<const uint8_t> bytes);

// The colours of a JASC, GIMP, .act or raw palette file. A PNG gives UNKNOWN_FORMAT here: its
// pixels go through palette_from_rgb.
PaletteFileRead read_palette_file(std::span<const uint8_t> bytes);

// The colours of 8-bit RGB triples in order, at most 256 (a PNG's pixels, top row first).
PaletteFileRead palette_from_rgb(std::span<const uint8_t> rgb);

// An editor's palette file of the colours: JASC-PAL (CR LF line ends, as Paint Shop Pro writes
// them), a GIMP palette named `name`, or an .act table of 772 bytes (256 entries, unused ones
// black, then the colour count and the transparent index 0, both 16-bit big-endian).
std::string palette_file_text(PaletteFileFormat format, std::span<const uint16_t> colors, std::string_view name);

// The ending of an editor's palette file: ".jasc.pal" (".pal" alone is Tessoir's raw palette),
// ".gpl", ".act".
std::string_view palette_file_extension(PaletteFileFormat format);

}  // namespace tessoir
