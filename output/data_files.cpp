/*
 * Turns a picture's pixels, tiles, map and palette into the content of output files, each returned
 * as a string. Pixel data is first cut or padded to the wanted tiles, then packed or turned into
 * colour words by the colour mode, and the array writer appends it in the syntax of its options.
 * In the text syntaxes, pixel and map files begin with a size comment; map_size_of goes the other
 * way and finds a map's dimensions in that comment by the words map_file wrote. The calls share
 * one ArrayWriter, which lists arrays in call order and carries its LZ77 ring from block to block.
 */
#include "output/data_files.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "output/symbol.h"

namespace tessoir {

namespace {

// What follows a map file's size in its comment.
constexpr const char* MAP_SIZE_WORDS = " map data";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number whose digits end just before `end`, moving `end` to its first digit.
std::optional<uint32_t> number_before(std::string_view text, size_t& end) {
    size_t start = end;
    while (start > 0 && is_digit(text[start - 1])) --start;
    // Nine digits are at most 999999999, so std::stoul cannot throw for range and the value fits
    // 32 bits. On failure `end` stays where it was.
    if (start == end || end - start > 9) return std::nullopt;
    const uint32_t value = static_cast<uint32_t>(std::stoul(std::string(text.substr(start, end - start))));
    end = start;
    return value;
}

// Two pixels go to a byte, the earlier in the low four bits: 3 then 10 give 0xA3. Only the low
// four bits of a pixel count.
std::vector<uint8_t> pack_pixels_16(std::span<const uint8_t> pixels) {
    std::vector<uint8_t> bytes(pixels.size() / 2);
    for (size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<uint8_t>((pixels[2 * k] & 0x0F) | ((pixels[2 * k + 1] & 0x0F) << 4));
    return bytes;
}

// 1 and 2 bits: 8 or 4 pixels to a byte, the earliest in the lowest bits, as the BIOS's bit
// unpacking (SWI 0x10) reads them; a last byte the pixels do not fill is filled with index 0.
std::vector<uint8_t> pack_pixels_small(std::span<const uint8_t> pixels, int bits) {
    const size_t per_byte = static_cast<size_t>(8 / bits);
    const unsigned mask = (1u << bits) - 1;
    // Rounded up, so at 2 bits five pixels take (5 + 3) / 4 = 2 bytes. The bytes must start at
    // zero because the loop ORs each pixel in: 1, 2, 3, 0 give 1 | 8 | 48 = 0x39.
    std::vector<uint8_t> bytes((pixels.size() + per_byte - 1) / per_byte);
    for (size_t k = 0; k < pixels.size(); ++k)
        bytes[k / per_byte] = static_cast<uint8_t>(bytes[k / per_byte] | ((pixels[k] & mask) << (k % per_byte * bits)));
    return bytes;
}

// Each pixel takes two lookups: the remap gives the palette index, and the palette gives the
// colour at that index.
std::vector<uint16_t> pixels_to_colors(std::span<const uint8_t> pixels, const PaletteRecord& palette) {
    std::vector<uint16_t> words(pixels.size());
    // remap holds palette indices; like the pixel remap, only their low 8 bits count.
    for (size_t k = 0; k < pixels.size(); ++k) words[k] = palette.colors[palette.remap[pixels[k]] & 0xFF];
    return words;
}

// Raw files hold the bare data; the text syntaxes a size comment, then the array.
std::string pixel_bytes_file(ArrayWriter& writer, const std::string& name, const char* suffix,
                             std::span<const uint8_t> bytes, bool compress) {
    std::string out;
    const Syntax syntax = writer.options.syntax;
    if (syntax == Syntax::RAW) {
        write_u8_array(writer, out, name, name, bytes, compress);
        return out;
    }
    // The size is taken before write_u8_array runs, so the comment gives the unpacked length even
    // when the array below it is compressed.
    write_size_comment(out, syntax, name, bytes.size());
    write_u8_array(writer, out, name + suffix, image_symbol(name, suffix), bytes, compress);
    return out;
}

// Raw files hold the words low byte first, through the byte writer, so that a compressed file is
// exactly as long as its stream.
std::string pixel_words_file(ArrayWriter& writer, const std::string& name, const char* suffix,
                             std::span<const uint16_t> words, bool compress) {
    const Syntax syntax = writer.options.syntax;
    if (syntax == Syntax::RAW) {
        std::vector<uint8_t> bytes(words.size() * 2);
        for (size_t k = 0; k < words.size(); ++k) {
            bytes[2 * k] = static_cast<uint8_t>(words[k]);
            bytes[2 * k + 1] = static_cast<uint8_t>(words[k] >> 8);
        }
        return pixel_bytes_file(writer, name, suffix, bytes, compress);
    }
    std::string out;
    write_size_comment(out, syntax, name, words.size() * 2);
    write_u16_array(writer, out, name + suffix, image_symbol(name, suffix), words, compress);
    return out;
}

// The pixels by the colour mode, or the words of a colour-word picture as they are.
std::string pixels_file(ArrayWriter& writer, const std::string& name, const char* suffix, const TiledImage& image,
                        std::span<const uint8_t> pixels, std::span<const uint16_t> words, ColorMode mode,
                        bool compress) {
    const PaletteRecord& palette = image.palette;
    // Colour words are already final, so they leave before the switch and the colour mode has no
    // say. Only indexed pixels get packed, or looked up in the palette for TRUE_COLOR.
    if (image.color_words) return pixel_words_file(writer, name, suffix, words, compress);
    switch (mode) {
        case ColorMode::COLORS_2:
        case ColorMode::COLORS_4:
            return pixel_bytes_file(writer, name, suffix, pack_pixels_small(pixels, pixel_bits(mode)), compress);
        case ColorMode::COLORS_16:
            return pixel_bytes_file(writer, name, suffix, pack_pixels_16(pixels), compress);
        case ColorMode::COLORS_256:
            return pixel_bytes_file(writer, name, suffix, pixels, compress);
        case ColorMode::TRUE_COLOR:
            break;
    }
    return pixel_words_file(writer, name, suffix, pixels_to_colors(pixels, palette), compress);
}

// The kept tiles' pixels (or words), one tile after another.
template <typename Pixel>
std::vector<Pixel> kept_tiles(const std::vector<Pixel>& plane, std::span<const uint32_t> kept, uint32_t tile_size) {
    std::vector<Pixel> out;
    // tiles_file calls this for both planes, and the one the picture does not use may be empty;
    // the kept numbers would then point past its end.
    if (plane.empty()) return out;
    const size_t area = size_t{tile_size} * tile_size;
    out.reserve(kept.size() * area);
    for (const uint32_t tile : kept) {
        // Tiles lie one after another in the plane, so tile 3 of 8x8 pixels starts at 3 * 64 =
        // 192. Each number in kept must name a tile the plane holds.
        const auto first = plane.begin() + static_cast<std::ptrdiff_t>(tile * area);
        out.insert(out.end(), first, first + static_cast<std::ptrdiff_t>(area));
    }
    return out;
}

// The plane of the picture's kind cut or padded with blank tiles to `count` tiles.
void fit_tile_count(std::vector<uint8_t>& pixels, std::vector<uint16_t>& words, const TiledImage& image,
                    uint32_t count) {
    // Widened to size_t before multiplying, so a large count does not wrap at 32 bits. Four tiles
    // of 8x8 make 256 pixels.
    const size_t length = size_t{count} * image.tile_size * image.tile_size;
    if (image.color_words)
        words.resize(length, image.blank_color);
    else
        pixels.resize(length, 0);
}

}  // namespace

std::string bitmap_file(ArrayWriter& writer, const std::string& name, const TiledImage& image, ColorMode mode,
                        bool compress, std::optional<uint32_t> tile_count) {
    // Without a tile count the image's own planes are passed on uncopied. Otherwise copies are
    // resized, as the image is const.
    if (!tile_count) return pixels_file(writer, name, "_Bitmap", image, image.pixels, image.words, mode, compress);
    std::vector<uint8_t> pixels = image.pixels;
    std::vector<uint16_t> words = image.words;
    fit_tile_count(pixels, words, image, *tile_count);
    return pixels_file(writer, name, "_Bitmap", image, pixels, words, mode, compress);
}

std::string tiles_file(ArrayWriter& writer, const std::string& name, const TiledImage& image, const MapResult& map,
                       ColorMode mode, bool compress, std::optional<uint32_t> tile_count) {
    std::vector<uint8_t> pixels = kept_tiles(image.pixels, map.kept, image.tile_size);
    std::vector<uint16_t> words = kept_tiles(image.words, map.kept, image.tile_size);
    // The count applies to the tiles that were kept, so it has to follow the selection: cutting
    // drops the last kept tiles, and padding adds blank ones behind them.
    if (tile_count) fit_tile_count(pixels, words, image, *tile_count);
    return pixels_file(writer, name, "_Tiles", image, pixels, words, mode, compress);
}

std::string map_file(ArrayWriter& writer, const std::string& name, const MapResult& map, bool rotscale, bool compress) {
    const uint32_t tiles_across = map.grid.tiles_across;
    const uint32_t tiles_down = map.grid.tiles_down;
    const size_t n = static_cast<size_t>(tiles_across) * tiles_down;
    // The map must hold at least n entries, since first(n) requires it; entries beyond the grid
    // are not written.
    const std::span<const uint16_t> entries = std::span(map.map).first(n);
    const Syntax syntax = writer.options.syntax;
    std::string out;
    const char* mark = syntax == Syntax::C ? nullptr : syntax == Syntax::GAS ? "@" : ";";
    if (syntax == Syntax::C) {
        out += format_text("/*\n * %ux%u%s\n */\n", tiles_across, tiles_down, MAP_SIZE_WORDS);
    } else if (syntax != Syntax::RAW) {
        out += format_text("%s\n%s %ux%u%s\n%s\n", mark, mark, tiles_across, tiles_down, MAP_SIZE_WORDS, mark);
    }
    const std::string label = syntax == Syntax::RAW ? name : name + "_Map";
    const std::string symbol = image_symbol(name, "_Map");
    if (rotscale) {
        std::vector<uint8_t> bytes(n);
        // These maps have one byte per entry, so only the low 8 bits are stored: 0x0105 becomes
        // 0x05.
        for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(entries[i]);
        write_u8_array(writer, out, label, symbol, bytes, compress);
    } else if (syntax == Syntax::RAW) {
        std::vector<uint8_t> bytes(2 * n);
        for (size_t i = 0; i < n; ++i) {
            bytes[2 * i] = static_cast<uint8_t>(entries[i]);
            bytes[2 * i + 1] = static_cast<uint8_t>(entries[i] >> 8);
        }
        // Going through the byte writer keeps an odd packed length as it is, where the word writer
        // would add a zero byte.
        write_u8_array(writer, out, label, symbol, bytes, compress);
    } else {
        write_u16_array(writer, out, label, symbol, entries, compress);
    }
    return out;
}

std::string palette_file(ArrayWriter& writer, const std::string& name, const std::string& symbol,
                         const PaletteRecord& palette, uint16_t count, bool compress) {
    // A count of 0 means the palette's own count. The clamp below keeps either one from 0 to 256
    // before the colours are cut.
    const int n = count != 0 ? count : palette.count;
    const auto words = std::span<const uint16_t>(palette.colors).first(static_cast<size_t>(std::clamp(n, 0, 256)));
    std::string out;
    write_u16_array(writer, out, name, symbol, words, compress);
    return out;
}

// Each place where the words stand is read backwards: in "30x20 map data", number_before takes 20
// and leaves `end` at its first digit, the x is stepped over, and then 30 is taken as the width. A
// place that does not fit is passed by and the search goes on one character later. Raw map files
// carry no size comment.
std::optional<MapSize> map_size_of(std::string_view text) {
    for (size_t at = text.find(MAP_SIZE_WORDS); at != std::string_view::npos; at = text.find(MAP_SIZE_WORDS, at + 1)) {
        size_t end = at;
        const std::optional<uint32_t> height = number_before(text, end);
        // `end` is 0 when the height's digits open the text, and reading text[end - 1] would then
        // fall before its start.
        if (!height || end == 0 || text[end - 1] != 'x') continue;
        --end;
        const std::optional<uint32_t> width = number_before(text, end);
        if (width) return MapSize{*width, *height};
    }
    return std::nullopt;
}

}  // namespace tessoir
