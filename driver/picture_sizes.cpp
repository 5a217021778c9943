/*
 * Checks the requested sizes in stages, as the facts they need become known. check_size_settings
 * compares options with each other, take_area crops the decoded picture, and check_picture_size
 * measures what is left. check_palette_count and tile_count_error come last, as they need the
 * palette entries in use and the cut tiles or map. The checks send their own message and return
 * false, except tile_count_error, which hands its message back to the caller.
 */
#include "driver/picture_sizes.h"

#include "tiles/repeats.h"

namespace tessoir {

namespace {

// Whether the frames are the order of the tiles: a second order, or a map laid out otherwise,
// would mix the frames' tiles up. Names the option in the way, if one is.
const char* frame_conflict(const Settings& settings) {
    // The first match is the one named when several options conflict. The metatile map and column
    // order matter only when a map is made.
    if (settings.metatile_size != 0) return "-T";
    if (settings.tiles_as_columns) return "-tc";
    if (settings.make_map && settings.metatile_map) return settings.optimize_map ? "-mm" : "-MM";
    if (settings.make_map && settings.map_column_order) return "-mc";
    if (settings.map_width != 0) return "--map-size";
    return nullptr;
}

// The last tile of the bitmap, in the order written, that is not blank; -1 when all are.
int64_t last_filled_tile(const TiledImage& tiles) {
    const size_t area = size_t{tiles.tile_size} * tiles.tile_size;
    // The signed counter can reach -1, which ends the loop and is also the result for no tiles.
    // With 8 by 8 tiles, tile 3 starts at pixel 192. Blank means blank_color for colour words and
    // index 0 otherwise.
    for (int64_t t = int64_t{tiles.grid.tile_count} - 1; t >= 0; --t) {
        const size_t at = static_cast<size_t>(t) * area;
        const bool blank = tiles.color_words ? is_blank(tiles.words.data() + at, area, tiles.blank_color)
                                             : is_blank(tiles.pixels.data() + at, area, uint8_t{0});
        if (!blank) return t;
    }
    return -1;
}

}  // namespace

bool check_size_settings(const Settings& settings, const MessageSink& messages) {
    if (settings.frame_width != 0) {
        if (const char* option = frame_conflict(settings)) {
            messages({MessageKind::FRAME_OPTION_CONFLICT, {settings.frame_width, settings.frame_height}, {option}});
            return false;
        }
        const uint32_t tile = tile_size_of(settings);
        // With 8-pixel tiles a 16 by 24 frame passes, while a width of 20 leaves 4 over and fails.
        if (settings.frame_width % tile != 0 || settings.frame_height % tile != 0) {
            messages({MessageKind::FRAME_NOT_WHOLE_TILES, {settings.frame_width, settings.frame_height, tile}});
            return false;
        }
    }
    if (settings.map_width != 0 && !settings.make_map) {
        messages({MessageKind::MAP_SIZE_NEEDS_MAP});
        return false;
    }
    // Without a map, a tile size of 1 means a plain bitmap with no tiles to count. tile_count is
    // optional, so a count of 0 is still a request.
    if (settings.tile_count && !settings.make_map && tile_size_of(settings) == 1) {
        messages({MessageKind::TILE_COUNT_NEEDS_TILES});
        return false;
    }
    if (settings.palette_count != 0 && settings.color_mode == ColorMode::TRUE_COLOR) {
        messages({MessageKind::PALETTE_COUNT_TRUE_COLOR});
        return false;
    }
    return true;
}

bool take_area(const std::string& name, ImageRecord& image, const Settings& settings, const MessageSink& messages) {
    if (!settings.area) return true;
    const PixelArea& area = *settings.area;
    if (!area_inside(area, image)) {
        // The right and bottom edges are added in 64 bits, so a large offset plus a width is
        // reported unwrapped.
        messages({MessageKind::AREA_OUTSIDE,
                  {image.width, image.height, area.x, area.y, area.width, area.height,
                   static_cast<int64_t>(uint64_t{area.x} + area.width),
                   static_cast<int64_t>(uint64_t{area.y} + area.height)},
                  {name}});
        return false;
    }
    crop_record(image, area);
    return true;
}

bool check_picture_size(const std::string& name, const IndexedImage& picture, const Settings& settings,
                        const MessageSink& messages) {
    const uint32_t width = picture.width;
    const uint32_t height = picture.height;
    if (settings.frame_width != 0 && (width % settings.frame_width != 0 || height % settings.frame_height != 0)) {
        messages({MessageKind::SHEET_NOT_WHOLE_FRAMES,
                  {width, height, settings.frame_width, settings.frame_height},
                  {name}});
        return false;
    }
    if (settings.map_width != 0) {
        const uint32_t tile = tile_size_of(settings);
        const uint32_t across = width / tile;
        const uint32_t down = height / tile;
        // A picture that fills the map exactly passes; a smaller one is to be padded.
        if (across > settings.map_width || down > settings.map_height) {
            messages({MessageKind::MAP_LARGER_THAN_SIZE, {across, down, settings.map_width, settings.map_height}, {name}});
            return false;
        }
        // The padded picture is held whole, as a decoded one is.
        const uint64_t bytes = uint64_t{settings.map_width} * tile * settings.map_height * tile *
                               (picture.color_words ? sizeof(uint16_t) : 1);
        const uint64_t limit = uint64_t{settings.max_memory_mb} << 20;
        if (bytes > limit) {
            // The size is rounded up to whole megabytes: 1048577 bytes are shown as 2. As the
            // limit is a whole number of megabytes, the figure shown is always above it.
            messages({MessageKind::MAP_SIZE_MEMORY,
                      {settings.map_width, settings.map_height, tile, static_cast<int64_t>((bytes + (1u << 20) - 1) >> 20),
                       settings.max_memory_mb},
                      {name}});
            return false;
        }
    }
    return true;
}

bool check_palette_count(const std::string& owner, int highest, const Settings& settings, const MessageSink& messages) {
    // A count of 0 sets no limit, and testing it first keeps the count minus 1 below from
    // wrapping. With a count of 16, entry 15 passes and 16 fails; -1 passes any count.
    if (settings.palette_count == 0 || highest < static_cast<int>(settings.palette_count)) return true;
    messages({MessageKind::PALETTE_ENTRY_PAST_COUNT, {highest, settings.palette_count, settings.palette_count - 1}, {owner}});
    return false;
}

std::optional<Message> tile_count_error(const std::string& name, const Settings& settings, const TiledImage& tiles,
                                        const MapResult* map) {
    // With no tiles saved there is no block to size.
    if (!settings.tile_count || !settings.save_tiles) return std::nullopt;
    const uint32_t count = *settings.tile_count;
    if (map != nullptr) {
        // kept_count is a number of tiles, so equality passes here, while last below is an index
        // and must stay under the count. For a count of 4, four kept tiles pass, as does a last
        // filled tile of 3 but not of 4. An all-blank bitmap gives -1 and passes even a count of
        // 0.
        if (map->kept_count <= count) return std::nullopt;
        return Message{MessageKind::MAP_TILES_PAST_COUNT, {map->kept_count, count}, {name}};
    }
    const int64_t last = last_filled_tile(tiles);
    if (last < static_cast<int64_t>(count)) return std::nullopt;
    return Message{MessageKind::BITMAP_TILES_PAST_COUNT, {last, tiles.grid.tile_count, count}, {name}};
}

}  // namespace tessoir
