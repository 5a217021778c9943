#include "driver/picture_sizes.h"

#include "tiles/repeats.h"

namespace {

void error(const MessageSink& messages, const std::string& text) {
    messages(Stream::ERR, format_text("\n%s%s\n\n", PREFIX_ERROR, text.c_str()));
}

std::string frame_option(const Settings& settings) {
    return format_text("--frame=%ux%u", settings.frame_width, settings.frame_height);
}

// Whether the frames are the order of the tiles: a second order, or a map laid out otherwise,
// would mix the frames' tiles up. Names the option in the way, if one is.
const char* frame_conflict(const Settings& settings) {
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
            error(messages, format_text("%s cannot be used with %s: the frames give the order of the tiles, one "
                                        "frame's tiles after another",
                                        option, frame_option(settings).c_str()));
            return false;
        }
        const uint32_t tile = tile_size_of(settings);
        if (settings.frame_width % tile != 0 || settings.frame_height % tile != 0) {
            error(messages, format_text("%s is no whole number of %u x %u tiles (-t%u): a frame's sides must be "
                                        "multiples of the tile size",
                                        frame_option(settings).c_str(), tile, tile, tile));
            return false;
        }
    }
    if (settings.map_width != 0 && !settings.make_map) {
        error(messages, "--map-size needs a map: -m, -M, -mm or -MM");
        return false;
    }
    if (settings.tile_count && !settings.make_map && tile_size_of(settings) == 1) {
        error(messages, "--tile-count needs tiles: a map mode (-m, -M, -mm, -MM), a tile size (-t) or --frame");
        return false;
    }
    if (settings.palette_count != 0 && settings.color_mode == ColorMode::TRUE_COLOR) {
        error(messages, "--palette-count cannot be used with true color (-c32k, --bpp=16): it writes no palette");
        return false;
    }
    return true;
}

bool take_area(const std::string& name, ImageRecord& image, const Settings& settings, const MessageSink& messages) {
    if (!settings.area) return true;
    const PixelArea& area = *settings.area;
    if (!area_inside(area, image)) {
        error(messages, format_text("%s is %u x %u pixels: --area=%u,%u,%u,%u reaches past it (to x %llu, y %llu); "
                                    "the area must lie inside the picture",
                                    name.c_str(), image.width, image.height, area.x, area.y, area.width, area.height,
                                    static_cast<unsigned long long>(uint64_t{area.x} + area.width),
                                    static_cast<unsigned long long>(uint64_t{area.y} + area.height)));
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
        error(messages,
              format_text("%s is %u x %u pixels, which is no whole number of %u x %u frames (%s)", name.c_str(), width,
                          height, settings.frame_width, settings.frame_height, frame_option(settings).c_str()));
        return false;
    }
    if (settings.map_width != 0) {
        const uint32_t tile = tile_size_of(settings);
        const uint32_t across = width / tile;
        const uint32_t down = height / tile;
        if (across > settings.map_width || down > settings.map_height) {
            error(messages,
                  format_text("%s needs a map of %u x %u entries, larger than --map-size=%ux%u; the map is padded, "
                              "never cut",
                              name.c_str(), across, down, settings.map_width, settings.map_height));
            return false;
        }
        // The padded picture is held whole, as a decoded one is.
        const uint64_t bytes = uint64_t{settings.map_width} * tile * settings.map_height * tile *
                               (picture.color_words ? sizeof(uint16_t) : 1);
        const uint64_t limit = uint64_t{settings.max_memory_mb} << 20;
        if (bytes > limit) {
            error(messages, format_text("%s padded to --map-size=%ux%u of %u-pixel tiles needs %llu MB of memory; the "
                                        "limit is %u MB (--max-memory=MB)",
                                        name.c_str(), settings.map_width, settings.map_height, tile,
                                        static_cast<unsigned long long>((bytes + (1u << 20) - 1) >> 20),
                                        settings.max_memory_mb));
            return false;
        }
    }
    return true;
}

bool check_palette_count(const std::string& owner, int highest, const Settings& settings, const MessageSink& messages) {
    if (settings.palette_count == 0 || highest < static_cast<int>(settings.palette_count)) return true;
    error(messages, format_text("%s uses palette entry %d, but --palette-count=%u writes entries 0-%u only",
                                owner.c_str(), highest, settings.palette_count, settings.palette_count - 1));
    return false;
}

std::string tile_count_error(const std::string& name, const Settings& settings, const TiledImage& tiles,
                             const MapResult* map) {
    if (!settings.tile_count || !settings.save_tiles) return {};
    const uint32_t count = *settings.tile_count;
    if (map != nullptr) {
        if (map->kept_count <= count) return {};
        return format_text("\n%s%s: its map needs %u tiles, more than --tile-count=%u; nothing of it is written\n",
                           PREFIX_ERROR, name.c_str(), map->kept_count, count);
    }
    const int64_t last = last_filled_tile(tiles);
    if (last < static_cast<int64_t>(count)) return {};
    const std::string kept = count == 1 ? std::string("tile 0") : format_text("tiles 0-%u", count - 1);
    return format_text(
        "\n%s%s: its tile %lld (counting from 0, of %u) is not blank, but --tile-count=%u keeps %s only; nothing "
        "of it is written\n",
        PREFIX_ERROR, name.c_str(), static_cast<long long>(last), tiles.grid.tile_count, count, kept.c_str());
}
