#include "tiles/slicing.h"

#include <algorithm>
#include <utility>

namespace tessoir {

namespace {

void warn_tile_size(const MessageSink& messages, uint32_t size) { messages({MessageKind::NOT_TILE_MULTIPLE, {size}}); }

template <typename Pixel>
void crop_plane(std::vector<Pixel>& pixels, uint32_t width, uint32_t kept_width, uint32_t kept_height) {
    if (pixels.empty()) return;
    for (uint32_t y = 0; y < kept_height; ++y)
        std::copy_n(pixels.begin() + static_cast<ptrdiff_t>(size_t{y} * width), kept_width,
                    pixels.begin() + static_cast<ptrdiff_t>(size_t{y} * kept_width));
    pixels.resize(size_t{kept_width} * kept_height);
}

// Keeps the whole tiles of the upright picture: the columns and rows past the last whole tile
// are dropped, and the warning names them.
void crop_to_whole_tiles(IndexedImage& image, uint32_t size, const MessageSink& messages) {
    const uint32_t kept_width = image.width / size * size;
    const uint32_t kept_height = image.height / size * size;
    if (kept_width == image.width && kept_height == image.height) return;
    messages({MessageKind::TILES_LEFT_OUT, {size, kept_width, image.width, kept_height, image.height}});
    crop_plane(image.pixels, image.width, kept_width, kept_height);
    crop_plane(image.words, image.width, kept_width, kept_height);
    image.width = kept_width;
    image.height = kept_height;
}

// The upright pixels (indices or colour words) in the order.
template <typename Pixel>
std::vector<Pixel> in_tile_order(std::vector<Pixel> upright, uint32_t width, uint32_t height, const TileOrder& order) {
    const uint32_t size = order.tile_size;
    if (upright.empty() || (size == 1 && order.metatile_size == 0 && order.frame_width == 0 && !order.tiles_as_columns))
        return upright;
    const TileGrid grid{width / size, height / size, (width / size) * (height / size)};
    std::vector<Pixel> out(upright.size());
    Pixel* to = out.data();
    for (uint32_t k = 0; k < grid.tile_count; ++k) {
        const TilePosition at =
            tile_position(visited_position(k, grid, order.tiles_as_columns), grid.tiles_across, order);
        const Pixel* from = upright.data() + (size_t{at.y} * size) * width + size_t{at.x} * size;
        for (uint32_t r = 0; r < size; ++r) to = std::copy_n(from + size_t{r} * width, size, to);
    }
    return out;
}

}  // namespace

TiledImage slice_image(IndexedImage image, const SliceOptions& options, const MessageSink& messages) {
    const uint32_t tile_size = options.tile_size != 0 ? options.tile_size : 1;
    const uint32_t metatile_size = options.metatile_size;
    const bool columns = !options.make_map && options.tiles_as_columns;
    crop_to_whole_tiles(image, tile_size, messages);
    if (options.grid_width != 0 || options.grid_height != 0)
        pad_image(image, std::max(image.width, options.grid_width * tile_size),
                  std::max(image.height, options.grid_height * tile_size));
    // The warnings of the cuts as they are made: metatiles, tiles, then tile columns over what
    // the tile cut left.
    const FittingCuts cuts = fitting_cuts(image.width, image.height, tile_size, metatile_size);
    if (metatile_size != 0 && !cuts.metatiles) warn_tile_size(messages, metatile_size);
    if (!cuts.tiles) warn_tile_size(messages, tile_size);
    if (columns && !cuts.tiles) warn_tile_size(messages, tile_size);

    TiledImage tiles;
    tiles.width = image.width;
    tiles.height = image.height;
    tiles.tile_size = tile_size;
    tiles.grid.tiles_across = image.width / tile_size;
    tiles.grid.tiles_down = image.height / tile_size;
    tiles.grid.tile_count = tiles.grid.tiles_across * tiles.grid.tiles_down;
    if (frames_fit(image.width, image.height, tile_size, options.frame_width, options.frame_height))
        tiles.order = {tile_size, 0, false, options.frame_width, options.frame_height};
    else
        tiles.order = applied_tile_order(image.width, image.height, tile_size, metatile_size, columns, false);
    tiles.color_words = image.color_words;
    tiles.pixels = in_tile_order(std::move(image.pixels), image.width, image.height, tiles.order);
    tiles.words = in_tile_order(std::move(image.words), image.width, image.height, tiles.order);
    tiles.palette = image.palette;
    tiles.blank_color = image.blank_color;
    return tiles;
}

}  // namespace tessoir
