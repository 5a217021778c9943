/*
 * Reads the colours of a palette file, lays them into a master palette and matches pictures
 * against it. The order is fixed: palette_from_file yields the colours, lay_file_palette puts them
 * into the record, and renumber_to_file_palette then searches that record for each picture's
 * colours. Reading and renumbering report a failure through the message sink and return nullopt or
 * false.
 */
#include "driver/palette_step.h"

#include <algorithm>

#include "palette/palette_files.h"

namespace tessoir {

namespace {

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
                // Entries take four bytes each, so index 5 starts at byte 20; the order is
                // reversed below to give red first.
                const uint8_t* entry = &image.palette[4 * size_t{image.pixels[at]}];  // blue, green, red
                rgb.insert(rgb.end(), {entry[2], entry[1], entry[0]});
            }
        }
    }
    return rgb;
}

}  // namespace

std::optional<std::vector<uint16_t>> palette_from_file(const std::string& path, std::span<const uint8_t> bytes,
                                                       const DecodeLimits& limits, const MessageSink& messages) {
    PaletteFileRead read;
    // The format is told from the bytes; the path serves the messages only.
    if (palette_format_of(bytes) == PaletteFileFormat::PNG) {
        ImageRecord image;
        DecodeFailure failure;
        if (decode_image(bytes, image, limits, failure) != ImageError::NONE) {
            messages({MessageKind::PALETTE_FILE_DAMAGED, {}, {path, image_error_message(failure, path)}});
            return std::nullopt;
        }
        // Each pixel counts as one colour. The product is taken in 64 bits, since 65536 by 65536
        // would wrap to 0 in 32, and it is checked before rgb_of allocates three bytes per pixel.
        const uint64_t pixels = uint64_t{image.width} * image.height;
        if (pixels > MAX_PALETTE_FILE_COLORS) {
            messages({MessageKind::PALETTE_PNG_TOO_LARGE, {image.width, image.height}, {path}});
            return std::nullopt;
        }
        read = palette_from_rgb(rgb_of(image));
    } else {
        read = read_palette_file(bytes);
    }
    if (read.error != PaletteFileError::NONE) {
        messages({MessageKind::PALETTE_FILE_FAULT,
                  {static_cast<int64_t>(read.error), static_cast<int64_t>(read.line), read.number,
                   static_cast<int64_t>(bytes.size())},
                  {path}});
        return std::nullopt;
    }
    return std::move(read.colors);
}

bool is_editor_palette(const std::string& path, std::span<const uint8_t> bytes) {
    const std::optional<PaletteFileFormat> format = palette_format_of(bytes);
    if (!format) return false;
    // By size alone an .act table could be any file of 768 or 772 bytes: its name must say so.
    if (*format == PaletteFileFormat::ACT) return path.ends_with(".act");
    return *format != PaletteFileFormat::RAW;
}

void lay_file_palette(std::span<const uint16_t> colors, PaletteRecord& master) {
    // Colours beyond the record's size are dropped. A shorter file leaves the later entries as
    // they were, but every used mark is reset.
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
    // The binary search needs missing in ascending order.
    while (at < picture.pixels.size() &&
           !std::binary_search(missing.begin(), missing.end(), static_cast<int>(picture.pixels[at])))
        ++at;
    // If no pixel shows a missing colour, the first missing index is reported instead.
    const int index = at < picture.pixels.size() ? picture.pixels[at] : missing.front();
    const uint16_t color = picture.palette.colors[static_cast<size_t>(index)];
    // In a picture 16 wide, pixel 35 is at x 3, y 2. The test for zero width avoids a division by
    // zero.
    const uint32_t x = picture.width == 0 ? 0 : static_cast<uint32_t>(at % picture.width);
    const uint32_t y = picture.width == 0 ? 0 : static_cast<uint32_t>(at / picture.width);
    // Where the file does hold it, out of the picture's reach (-1: nowhere).
    const auto held = std::find(master.colors.begin(), master.colors.end(), color);
    // The search covers the whole record, not just the first searched entries: with 16 searched,
    // an entry of 20 tells the user that the colour exists but lies out of reach.
    const int64_t entry = held == master.colors.end() ? -1 : held - master.colors.begin();
    messages({MessageKind::COLOR_NOT_IN_PALETTE, {x, y, color, entry, searched}, {name, settings.palette_from}});
    return false;
}

}  // namespace tessoir
