#include "driver/palette_step.h"

#include <algorithm>

#include "palette/palette_files.h"

namespace {

void error(const MessageSink& messages, const std::string& text) {
    messages(Stream::ERR, format_text("\n%s%s\n\n", PREFIX_ERROR, text.c_str()));
}

// Why the file gave no palette, in words after its name.
std::string read_error_text(const PaletteFileRead& read, size_t file_bytes) {
    switch (read.error) {
        case PaletteFileError::UNKNOWN_FORMAT:
            return format_text(
                "it is no palette file Tessoir reads (%zu bytes): a JASC-PAL or GIMP palette, an Adobe .act table (768 "
                "or 772 bytes), a PNG whose pixels are the colors in order, or raw 15-bit color words (an even size "
                "up to 512 bytes)",
                file_bytes);
        case PaletteFileError::BAD_COUNT_LINE:
            return format_text("line %zu should give the number of colors, 1 to 256", read.line);
        case PaletteFileError::BAD_COLOR_LINE:
            return format_text("line %zu is no color: expected red, green and blue, each 0-255", read.line);
        case PaletteFileError::COUNT_MISMATCH:
            return format_text("its header gives %lld colors, but it holds %zu", static_cast<long long>(read.number),
                               read.line);
        case PaletteFileError::TOO_MANY_COLORS:
            return format_text("it holds %lld colors, but a palette holds at most 256",
                               static_cast<long long>(read.number));
        case PaletteFileError::NO_COLORS:
            return "it holds no color";
        case PaletteFileError::BIT_15_SET:
            return format_text("entry %zu is 0x%04llX, which is no 15-bit color word (bit 15 is set)", read.line,
                               static_cast<unsigned long long>(read.number));
        case PaletteFileError::ACT_COUNT:
            return format_text("it gives %lld as its number of colors, but an .act table holds 1 to 256",
                               static_cast<long long>(read.number));
        case PaletteFileError::NONE:
            break;
    }
    return "";
}

// The pixels of a decoded picture as RGB triples, top row first.
std::vector<uint8_t> rgb_of(const ImageRecord& image) {
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t{image.width} * image.height * 3);
    for (uint32_t y = 0; y < image.height; ++y) {
        const size_t row = record_row(image, y);
        for (uint32_t x = 0; x < image.width; ++x) {
            const size_t at = row * image.width + x;
            if (image.kind == PixelKind::TRUE_COLOR) {
                const Rgba c = true_color_at(image, at);
                rgb.insert(rgb.end(), {c.red, c.green, c.blue});
            } else {
                const uint8_t* entry = &image.palette[4 * size_t{image.pixels[at]}];  // blue, green, red
                rgb.insert(rgb.end(), {entry[2], entry[1], entry[0]});
            }
        }
    }
    return rgb;
}

}  // namespace

std::optional<std::vector<uint16_t>> palette_from_file(const Settings& settings, std::span<const uint8_t> bytes,
                                                       const DecodeLimits& limits, const MessageSink& messages) {
    const std::string& path = settings.palette_from;
    PaletteFileRead read;
    if (palette_format_of(bytes) == PaletteFileFormat::PNG) {
        ImageRecord image;
        DecodeFailure failure;
        if (decode_image(bytes, image, limits, failure) != ImageError::NONE) {
            error(messages, format_text("the palette file %s (--palette-from): %s", path.c_str(),
                                        image_error_message(failure, path).c_str()));
            return std::nullopt;
        }
        const uint64_t pixels = uint64_t{image.width} * image.height;
        if (pixels > MAX_PALETTE_FILE_COLORS) {
            error(messages, format_text("%s (--palette-from) is %u x %u pixels, but a PNG palette gives one color a "
                                        "pixel, at most 256",
                                        path.c_str(), image.width, image.height));
            return std::nullopt;
        }
        read = palette_from_rgb(rgb_of(image));
    } else {
        read = read_palette_file(bytes);
    }
    if (read.error != PaletteFileError::NONE) {
        error(messages,
              format_text("%s (--palette-from): %s", path.c_str(), read_error_text(read, bytes.size()).c_str()));
        return std::nullopt;
    }
    return std::move(read.colors);
}

void lay_file_palette(std::span<const uint16_t> colors, PaletteRecord& master) {
    const size_t n = std::min(colors.size(), master.colors.size());
    for (size_t i = 0; i < n; ++i) master.colors[i] = colors[i];
    master.used.fill(0);
    master.used[0] = 1;
}

bool renumber_to_file_palette(const std::string& name, IndexedImage& picture, PaletteRecord& master, int searched,
                              const Settings& settings, const MessageSink& messages) {
    const std::vector<int> missing = map_to_palette(picture.palette, master, searched);
    if (missing.empty()) return true;
    // The first pixel, rows from the top, whose colour is not there.
    size_t at = 0;
    while (at < picture.pixels.size() &&
           !std::binary_search(missing.begin(), missing.end(), static_cast<int>(picture.pixels[at])))
        ++at;
    const int index = at < picture.pixels.size() ? picture.pixels[at] : missing.front();
    const uint16_t color = picture.palette.colors[static_cast<size_t>(index)];
    const uint32_t x = picture.width == 0 ? 0 : static_cast<uint32_t>(at % picture.width);
    const uint32_t y = picture.width == 0 ? 0 : static_cast<uint32_t>(at / picture.width);
    // Where the file does hold it, but out of the picture's reach.
    std::string note;
    const auto held = std::find(master.colors.begin(), master.colors.end(), color);
    if (held == master.colors.begin())
        note = "; its entry 0 holds it, which is the transparent color that only index 0 of a picture takes";
    else if (held != master.colors.end() && held - master.colors.begin() >= searched && searched < 256)
        note = format_text("; its entry %d holds it, but %d-color data uses its first %d entries",
                           static_cast<int>(held - master.colors.begin()), searched, searched);
    error(messages, format_text("%s: pixel (%u, %u) has the color 0x%04X (red %u, green %u, blue %u of 31), which the "
                                "palette %s (--palette-from) does not hold%s",
                                name.c_str(), x, y, color, color & 0x1Fu, (color >> 5) & 0x1Fu, (color >> 10) & 0x1Fu,
                                settings.palette_from.c_str(), note.c_str()));
    return false;
}
