#include "driver/previews.h"

#include <algorithm>
#include <vector>

#include "base/gba.h"

namespace tessoir {

namespace {

PixelFormat format_of(const Settings& settings) {
    return pixel_format_of_depth(static_cast<uint32_t>(color_limit(settings.color_mode)));
}

std::vector<uint16_t> words_of(std::span<const uint8_t> bytes) {
    std::vector<uint16_t> words(bytes.size() / 2);
    // Low byte first: 0x34, 0x12 gives 0x1234. An odd last byte is dropped.
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return words;
}

// A rotate/scale map holds one byte per entry, a text map one word.
std::vector<uint16_t> map_entries(const Settings& settings, std::span<const uint8_t> block) {
    // Widens each byte to a word of its own, so both kinds of map reach the renderer as one word
    // per entry.
    if (settings.rotscale_map) return {block.begin(), block.end()};
    return words_of(block);
}

// A 16-colour palette is loaded into the bank the map names; a whole palette from entry 0.
PaletteView loaded_palette(const Settings& settings, std::span<const uint16_t> words) {
    const bool in_bank = settings.make_map && packs_pixels(settings.color_mode);
    return {words, in_bank ? settings.map_bank : 0};
}

// With --tile-count a bitmap may end before the picture does (trailing blank tiles left out) or
// go on past it (blank tiles added): the picture shows the tiles it covers, those left out as
// zero bytes.
std::vector<uint8_t> bitmap_covering(std::span<const uint8_t> block, PixelFormat format, const WrittenImage& image) {
    const uint64_t pixels = uint64_t{image.width} * image.height;
    const uint64_t bytes = written_bytes(format, pixels);
    std::vector<uint8_t> covering(block.begin(),
                                  block.begin() + static_cast<ptrdiff_t>(std::min<uint64_t>(bytes, block.size())));
    covering.resize(bytes, 0);
    return covering;
}

}  // namespace

Rendered render_image_preview(const Settings& settings, const WrittenImage& image) {
    const PixelFormat format = format_of(settings);
    const PaletteView palette = loaded_palette(settings, image.palette);
    if (!settings.make_map && settings.tile_count) {
        const std::vector<uint8_t> covering = bitmap_covering(image.pixels, format, image);
        return render_bitmap({covering, format, image.width, image.height, image.order}, palette);
    }
    if (!settings.make_map)
        return render_bitmap({image.pixels, format, image.width, image.height, image.order}, palette);

    const std::vector<uint16_t> entries = map_entries(settings, image.map);
    const uint32_t s = image.tile_size;
    MapView map{entries, image.width / s, image.height / s};
    map.rotate_scale = settings.rotscale_map;
    map.tile_offset = settings.vram_offset;
    map.column_order = settings.map_column_order;
    map.screen_blocks = settings.metatile_map;
    // The map's sequence runs metatile by metatile (or frame by frame) only where the tiles were
    // cut so.
    map.metatile_size = image.order.metatile_size;
    map.frame_width = image.order.frame_width;
    map.frame_height = image.order.frame_height;
    return render_map({image.pixels, format, s}, map, palette);
}

Rendered render_tile_sheet(const Settings& settings, const WrittenImage& image) {
    const TileData tiles{image.pixels, format_of(settings), image.tile_size};
    const PaletteView palette = loaded_palette(settings, image.palette);
    if (!banked(tiles.format)) return render_tiles(tiles, palette);

    // Each tile in the bank of the first map entry that shows it; a tile no entry shows (or
    // no map written) in the bank the palette went into.
    const size_t tile_bytes = size_t{image.tile_size} * image.tile_size * pixel_bits(tiles.format) / 8;
    const size_t count = tile_bytes == 0 ? 0 : image.pixels.size() / tile_bytes;
    std::vector<uint8_t> banks(count, static_cast<uint8_t>(palette.bank));
    std::vector<bool> seen(count, false);
    if (!settings.rotscale_map) {
        for (const uint16_t entry : words_of(image.map)) {
            const int64_t tile = int64_t{entry & MAP_INDEX_MASK} - settings.vram_offset;
            if (tile < 0 || static_cast<uint64_t>(tile) >= count || seen[static_cast<size_t>(tile)]) continue;
            seen[static_cast<size_t>(tile)] = true;
            banks[static_cast<size_t>(tile)] = static_cast<uint8_t>(entry >> MAP_BANK_SHIFT);
        }
    }
    return render_tiles(tiles, palette, banks);
}

std::string preview_path(const Settings& settings, const std::string& base_name) {
    return settings.output_dir + base_name + ".preview.png";
}

std::string tile_sheet_path(const Settings& settings, const std::string& base_name) {
    return settings.output_dir + base_name + ".tiles.png";
}

std::string palette_picture_path(const Settings& settings, const std::string& base_name) {
    return settings.output_dir + base_name + ".palette.png";
}

std::string master_palette_picture_path(const Settings& settings) {
    // The palette's file name without its extension (a dot in a folder name is no extension).
    std::string name = settings.palette_name;
    const size_t slash = name.find_last_of("/\\");
    const size_t dot = name.rfind('.');
    // "out/main.pal" becomes "out/main", while "pal.v1/main" stays whole because its last dot
    // comes before the slash. Any folder part is kept and follows output_dir in the path.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
    return palette_picture_path(settings, name);
}

}  // namespace tessoir
