#include "driver/tile_set_step.h"

#include "driver/bank_step.h"

namespace {

void error(const MessageSink& messages, const std::string& text) {
    messages(Stream::ERR, format_text("\n%s%s\n\n", PREFIX_ERROR, text.c_str()));
}

const char* mode_words(ColorMode mode) {
    switch (mode) {
        case ColorMode::COLORS_16:
            return "16 colors";
        case ColorMode::COLORS_256:
            return "256 colors";
        case ColorMode::TRUE_COLOR:
            break;
    }
    return "true color";
}

}  // namespace

bool check_sharing_settings(const Settings& settings, const MessageSink& messages) {
    if (!settings.shared_tiles.empty() && !settings.make_map) {
        error(messages, "--shared-tiles needs map mode (-m, -mm, -M or -MM): only maps point into a shared tile set");
        return false;
    }
    if (!settings.tiles_from.empty() && !settings.make_map) {
        error(messages, "--tiles-from needs map mode (-m or -mm): only maps point into a tile file's tiles");
        return false;
    }
    if (!settings.tiles_from.empty() && !settings.optimize_map) {
        error(messages, "--tiles-from looks the tiles up in the tile file, which -M and -MM do not: use -m or -mm");
        return false;
    }
    if (settings.palette_from.empty()) return true;
    if (settings.color_mode == ColorMode::TRUE_COLOR) {
        error(messages, "--palette-from cannot be used with -c32k: true-color data has no palette");
        return false;
    }
    if (settings.no_merge) {
        error(messages, "--palette-from cannot be used with -x: it gives all pictures the one palette of the file");
        return false;
    }
    if (bank_mode(settings)) {
        error(messages,
              "--palette-from cannot be used with --tile-banks or --pack-banks, which lay out the palette themselves");
        return false;
    }
    return true;
}

std::optional<TileSet> tile_file_set(const Settings& settings, std::span<const uint8_t> bytes,
                                     const MessageSink& messages) {
    const uint32_t size = tile_size_of(settings);
    const size_t tile_bytes = tile_file_bytes(size, settings.color_mode);
    if (tile_bytes == 0) {
        error(messages, format_text("%s (--tiles-from): 16-color tiles of 1 pixel have no bytes of their own to read",
                                    settings.tiles_from.c_str()));
        return std::nullopt;
    }
    std::optional<TileSet> set = tile_set_from_file(bytes, size, settings.color_mode);
    if (!set) {
        error(messages, format_text("%s (--tiles-from) is %zu bytes, not a whole number of tiles: a %ux%u tile in %s "
                                    "takes %zu bytes (the tile file must be raw and not compressed, of the same tile "
                                    "size and colors as this run)",
                                    settings.tiles_from.c_str(), bytes.size(), size, size,
                                    mode_words(settings.color_mode), tile_bytes));
    }
    return set;
}

std::optional<MapResult> map_picture(const std::string& name, const TiledImage& tiles, TileSet& set,
                                     const Settings& settings, const MapOptions& options, const MessageSink& messages) {
    const bool add = settings.tiles_from.empty() || settings.tiles_from_append;
    SetMapping mapping = map_into_tile_set(tiles, set, options, add, messages);
    if (mapping.missing) {
        const TilePosition at = tile_position(*mapping.missing, tiles.grid.tiles_across, tiles.order);
        error(messages, format_text("%s: tile (%u, %u), at pixel (%u, %u), is not in %s (--tiles-from), unchanged or "
                                    "mirrored; --tiles-from=%s,append adds the tiles it lacks",
                                    name.c_str(), at.x, at.y, at.x * tiles.tile_size, at.y * tiles.tile_size,
                                    settings.tiles_from.c_str(), settings.tiles_from.c_str()));
        return std::nullopt;
    }
    if (!settings.quiet) {
        messages(Stream::OUT, format_text("Tiles of %s: %04u positions, %04u different, %04u new; the tile set holds "
                                          "%04u\n",
                                          name.c_str(), tiles.grid.tile_count, mapping.different,
                                          static_cast<uint32_t>(mapping.map.kept.size()), set.count));
    }
    return std::move(mapping.map);
}

std::string shared_set_unfit_error(const Settings& settings, uint32_t tiles, const std::string& picture) {
    const uint32_t limit = map_tile_limit(settings.rotscale_map);
    std::string helps;
    auto suggest = [&helps](const std::string& what) { helps += (helps.empty() ? "" : "; ") + what; };
    if (!settings.optimize_map)
        suggest("-m in place of -M (repeated tiles stored once)");
    else if (settings.blank_tiles_only)
        suggest("leaving out -B (every repeated tile stored once)");
    if (settings.optimize_map && !settings.flip_check) suggest("leaving out -F (mirrored tiles stored once)");
    if (settings.vram_offset < 0)
        suggest("an offset of 0 or more");
    else if (settings.vram_offset > 0 && tiles <= limit)
        suggest(format_text("an offset of at most %u", limit - tiles));
    if (settings.rotscale_map) suggest("a text map, without -rs (1024 tiles)");
    suggest("fewer pictures in the shared tile set");
    return format_text(
        "\n%sthe shared tiles %s cannot be numbered by the maps: they come to %u tiles (past the limit from %s on), "
        "numbered from offset %d (-v), but map entries hold tile numbers 0 to %u; nothing is written. What helps: "
        "%s\n",
        PREFIX_ERROR, settings.shared_tiles.c_str(), tiles, picture.c_str(), static_cast<int>(settings.vram_offset),
        limit - 1, helps.c_str());
}
