/*
 * Prepares and fills the one tile set that the maps of several pictures refer to. The settings are
 * checked for conflicts first, then a tile file's bytes may become the starting set, and each
 * picture is mapped into the set passed by reference, so what one picture adds is there for the
 * next. Failures go to the message sink and come back as false or an empty optional. The error for
 * too many tiles is instead built and returned, with remedies chosen from the current settings.
 */
#include "driver/tile_set_step.h"

#include "driver/bank_step.h"
#include "driver/quantize_step.h"

namespace tessoir {

namespace {

std::string mode_words(ColorMode mode) {
    if (mode == ColorMode::TRUE_COLOR) return "true color";
    return format_text("%d colors", color_limit(mode));
}

}  // namespace

// Stops at the first conflict, so one message is sent even when several settings clash.
bool check_sharing_settings(const Settings& settings, const MessageSink& messages) {
    if (!settings.shared_tiles.empty() && !settings.make_map) {
        messages({MessageKind::SHARED_TILES_NEED_MAP});
        return false;
    }
    if (!settings.tiles_from.empty() && !settings.make_map) {
        messages({MessageKind::TILES_FROM_NEEDS_MAP});
        return false;
    }
    if (!settings.tiles_from.empty() && !settings.optimize_map) {
        messages({MessageKind::TILES_FROM_NOT_OPTIMIZED});
        return false;
    }
    // The checks from here on concern only --palette-from, so a run without it is done.
    if (settings.palette_from.empty()) return true;
    if (settings.color_mode == ColorMode::TRUE_COLOR) {
        messages({MessageKind::PALETTE_FROM_CONFLICT, {}, {"-c32k", "true-color data has no palette"}});
        return false;
    }
    if (settings.no_merge) {
        messages({MessageKind::PALETTE_FROM_CONFLICT, {}, {"-x", "it gives all pictures the one palette of the file"}});
        return false;
    }
    if (quantizing(settings)) {
        messages({MessageKind::PALETTE_FROM_CONFLICT, {}, {"--quantize", "it makes the palette itself"}});
        return false;
    }
    if (bank_mode(settings)) {
        messages({MessageKind::PALETTE_FROM_CONFLICT,
                  {},
                  {"--tile-banks or --pack-banks", "they lay out the palette themselves"}});
        return false;
    }
    return true;
}

std::optional<TileSet> tile_file_set(const Settings& settings, std::span<const uint8_t> bytes,
                                     const MessageSink& messages) {
    const uint32_t size = tile_size_of(settings);
    const size_t tile_bytes = tile_file_bytes(size, settings.color_mode);
    // This comes before the bytes are cut into tiles. tile_size_of gives 1 when no size was set,
    // so a run without a tile size is measured as 1 here.
    if (tile_bytes == 0) {
        messages({MessageKind::TILE_FILE_ONE_PIXEL, {}, {settings.tiles_from, mode_words(settings.color_mode)}});
        return std::nullopt;
    }
    std::optional<TileSet> set = tile_set_from_file(bytes, size, settings.color_mode);
    // After the message the empty optional falls through to the return below.
    if (!set) {
        messages({MessageKind::TILE_FILE_NOT_WHOLE,
                  {static_cast<int64_t>(bytes.size()), size, static_cast<int64_t>(tile_bytes)},
                  {settings.tiles_from, mode_words(settings.color_mode)}});
    }
    return set;
}

std::optional<MapResult> map_picture(const std::string& name, const TiledImage& tiles, TileSet& set,
                                     const Settings& settings, const MapOptions& options, const MessageSink& messages) {
    // A set that did not come from a file may always grow; one from --tiles-from grows only with
    // ",append", even if --shared-tiles is given too.
    const bool add = settings.tiles_from.empty() || settings.tiles_from_append;
    SetMapping mapping = map_into_tile_set(tiles, set, options, add, messages);
    // The missing tile's index becomes a column and row, then pixels: column 3, row 2 with 8-pixel
    // tiles is reported at 24, 16.
    if (mapping.missing) {
        const TilePosition at = tile_position(*mapping.missing, tiles.grid.tiles_across, tiles.order);
        messages({MessageKind::TILE_NOT_IN_FILE,
                  {at.x, at.y, at.x * tiles.tile_size, at.y * tiles.tile_size},
                  {name, settings.tiles_from}});
        return std::nullopt;
    }
    if (!settings.quiet) {
        // set.count is read after the mapping, so it includes the tiles this picture added.
        messages({MessageKind::TILE_SET_COUNTS,
                  {tiles.grid.tile_count, mapping.different, static_cast<int64_t>(mapping.map.kept.size()), set.count},
                  {name}});
    }
    // The map is a member of a local, which a plain return would copy, hence the move.
    return std::move(mapping.map);
}

std::string tile_limit_remedies(const Settings& settings, uint32_t kept, std::span<const std::string> more) {
    const uint32_t limit = map_tile_limit(settings.rotscale_map);
    std::string helps;
    auto suggest = [&helps](const std::string& what) { helps += (helps.empty() ? "" : "; ") + what; };
    if (!settings.optimize_map)
        suggest("-m in place of -M (repeated tiles stored once)");
    else if (settings.blank_tiles_only)
        suggest("leaving out -B (every repeated tile stored once)");
    // Leaving out -F is suggested only when the map is optimized; otherwise the -m advice above
    // comes first.
    if (settings.optimize_map && !settings.flip_check) suggest("leaving out -F (mirrored tiles stored once)");
    // The kept <= limit test keeps the unsigned subtraction from wrapping, and beyond the limit no
    // positive offset would help. With a limit of 1024 and 1000 tiles kept, the advice is at most
    // 24.
    if (settings.vram_offset < 0)
        suggest("an offset of 0 or more");
    else if (settings.vram_offset > 0 && kept <= limit)
        suggest(format_text("an offset of at most %u", limit - kept));
    if (settings.rotscale_map) suggest("a text map, without -rs (1024 tiles)");
    for (const std::string& what : more) suggest(what);
    return helps;
}

// The message carries limit - 1, the highest tile number a map can hold: 1023 for a limit of 1024.
Message shared_set_unfit_error(const Settings& settings, uint32_t tiles, const std::string& picture) {
    const uint32_t limit = map_tile_limit(settings.rotscale_map);
    const std::string more[] = {"fewer pictures in the shared tile set"};
    const std::string helps = tile_limit_remedies(settings, tiles, more);
    return {MessageKind::SHARED_TILES_UNFIT,
            {tiles, settings.vram_offset, limit - 1},
            {settings.shared_tiles, picture, helps}};
}

}  // namespace tessoir
