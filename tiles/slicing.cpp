#include "tiles/slicing.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/messages.h"
#include "image/image.h"
#include "image/transforms.h"

namespace {

bool divides_image(const ImageRecord& image, uint32_t size, const MessageSink& messages) {
    if (size != 0 && image.width % size == 0 && image.height % size == 0) return true;
    messages(Stream::ERR, format_text("\n%seither height or width is not a multiple of tilesize %d!\n", PREFIX_WARNING,
                                      static_cast<int>(size)));
    return false;
}

// "columns 16-19", "row 11": the pixels from `first` to the side's end.
std::string span_left_out(const char* what, uint32_t first, uint32_t end) {
    if (end - first == 1) return format_text("%s %u", what, first);
    return format_text("%ss %u-%u", what, first, end - 1);
}

// Keeps the whole tiles of an upright picture: the columns and rows past the last whole tile
// are dropped, and the warning names them.
template <typename Pixel>
void crop_plane(std::vector<Pixel>& pixels, uint32_t width, uint32_t kept_width, uint32_t kept_height) {
    for (uint32_t y = 0; y < kept_height; ++y)
        std::copy_n(pixels.begin() + static_cast<ptrdiff_t>(size_t{y} * width), kept_width,
                    pixels.begin() + static_cast<ptrdiff_t>(size_t{y} * kept_width));
    pixels.resize(size_t{kept_width} * kept_height);
}

void crop_to_whole_tiles(ImageRecord& image, uint32_t size, const MessageSink& messages) {
    const uint32_t kept_width = image.width / size * size;
    const uint32_t kept_height = image.height / size * size;
    if (kept_width == image.width && kept_height == image.height) return;
    const bool columns = kept_width != image.width;
    const bool rows = kept_height != image.height;
    std::string left_out = columns ? span_left_out("column", kept_width, image.width) : "";
    if (rows) left_out += (columns ? " and " : "") + span_left_out("row", kept_height, image.height);
    const bool one = (columns != rows) && (columns ? image.width - kept_width : image.height - kept_height) == 1;
    messages(Stream::ERR, format_text("\n%seither height or width is not a multiple of tilesize %d: %s %s left out!\n",
                                      PREFIX_WARNING, static_cast<int>(size), left_out.c_str(), one ? "is" : "are"));
    if (image.kind == PixelKind::COLOR_WORDS)
        crop_plane(image.words, image.width, kept_width, kept_height);
    else
        crop_plane(image.pixels, image.width, kept_width, kept_height);
    image.width = kept_width;
    image.height = kept_height;
    image.pixel_count = kept_width * kept_height;
}

// Pixel indices, or the colour words of a COLOR_WORDS record, go through the same moves.
template <typename Pixel>
void cut_into_tiles(std::vector<Pixel>& pixels, const ImageRecord& image, uint32_t size) {
    const size_t s = size;
    const size_t width = image.width;
    const size_t across = width / s;
    const size_t down = image.height / s;
    std::vector<Pixel> scratch(pixels.begin(), pixels.begin() + image.pixel_count);
    Pixel* out = scratch.data();
    const Pixel* in = pixels.data();
    for (size_t y = 0; y < down; ++y)
        for (size_t x = 0; x < across; ++x)
            for (size_t r = 0; r < s; ++r) {
                const Pixel* row = in + (y * s + r) * width + x * s;
                out = std::copy(row, row + s, out);
            }
    std::copy(scratch.begin(), scratch.end(), pixels.begin());
}

template <typename Pixel>
void tiles_to_columns(std::vector<Pixel>& pixels, uint32_t pixel_count, uint32_t tile_size, uint32_t tiles_across,
                      uint32_t tiles_down) {
    const size_t area = size_t{tile_size} * tile_size;
    // Starts as a copy so that pixels beyond the grid, if any, stay where they are.
    std::vector<Pixel> scratch(pixels.begin(), pixels.begin() + pixel_count);
    Pixel* out = scratch.data();
    const Pixel* in = pixels.data();
    for (size_t c = 0; c < tiles_across; ++c)
        for (size_t r = 0; r < tiles_down; ++r) {
            const Pixel* tile = in + (r * tiles_across + c) * area;
            out = std::copy(tile, tile + area, out);
        }
    std::copy(scratch.begin(), scratch.end(), pixels.begin());
}

}  // namespace

TileGrid compute_tile_grid(const ImageRecord& image, uint32_t tile_size) {
    TileGrid grid;
    if (tile_size == 0) return grid;
    grid.tiles_across = image.width / tile_size;
    grid.tiles_down = image.height / tile_size;
    grid.tile_count = grid.tiles_across * grid.tiles_down;
    return grid;
}

void slice_tiles(ImageRecord& image, uint32_t size, const MessageSink& messages) {
    if (!divides_image(image, size, messages)) return;
    // One-pixel tiles are the picture's own row order: nothing moves.
    if (size > 1) {
        if (image.kind == PixelKind::COLOR_WORDS)
            cut_into_tiles(image.words, image, size);
        else
            cut_into_tiles(image.pixels, image, size);
    }
    image.height = size * (image.pixel_count / (size * size));
    image.width = size;
}

void order_tiles_by_column(ImageRecord& image, uint32_t tile_size, uint32_t tiles_across, uint32_t tiles_down,
                           const MessageSink& messages) {
    if (!divides_image(image, tile_size, messages)) return;
    if (image.kind == PixelKind::COLOR_WORDS)
        tiles_to_columns(image.words, image.pixel_count, tile_size, tiles_across, tiles_down);
    else
        tiles_to_columns(image.pixels, image.pixel_count, tile_size, tiles_across, tiles_down);
}

void copy_tile(const ImageRecord& image, uint32_t tile, uint32_t tile_size, std::span<uint8_t> out) {
    const size_t area = size_t{tile_size} * tile_size;
    const uint8_t* from = image.pixels.data() + tile * area;
    std::copy(from, from + area, out.begin());
}

TileGrid prepare_image(ImageRecord& image, const SliceOptions& options, const MessageSink& messages) {
    const uint32_t tile_size = options.tile_size != 0 ? options.tile_size : 1;
    const TileGrid grid = compute_tile_grid(image, tile_size);
    if (image.format == ImageFormat::BMP) flip_rows(image);
    crop_to_whole_tiles(image, tile_size, messages);
    if (options.metatile_size != 0) slice_tiles(image, options.metatile_size, messages);
    slice_tiles(image, tile_size, messages);
    if (!options.make_map && options.tiles_as_columns)
        order_tiles_by_column(image, tile_size, grid.tiles_across, grid.tiles_down, messages);
    return grid;
}
