/*
 * Saves the results of a conversion run, image by image and then for the run as a whole. Each
 * image is prepared first, then goes out either as a plain bitmap or as tiles with a map, followed
 * by its own palette when palettes are not merged; a merged palette is written once after the
 * loop. The colour depth picks a saver table and the output format picks the slot in it. Each
 * saver's result goes to one shared Progress object, which remembers a failure but does not stop
 * the pass, so later files are still attempted.
 */
#include "driver/write_pass.h"

#include <cstdio>

#include "driver/messages.h"
#include "driver/names.h"
#include "driver/settings.h"
#include "output/bitmap_output.h"
#include "palette/palette_output.h"
#include "tiles/map_output.h"
#include "tiles/slicing.h"
#include "tiles/tile_map.h"
#include "tiles/tile_output.h"

namespace {

enum ColorMode { COLORS_16, COLORS_256, TRUE_COLOR };

// Depths other than 16 and 256 fall through to true colour, so a new indexed depth needs its own
// case here as well as a saver table.
ColorMode color_mode() {
    if (settings.color_depth == 16) return COLORS_16;
    if (settings.color_depth == 256) return COLORS_256;
    return TRUE_COLOR;
}

// Savers by output format (raw, obj, C, GNU, ARM); the obj slot is never chosen.
using IndexedBitmapSaver = int (*)(const std::string&, const std::string&, const ImageRecord&, bool);
using TrueColorBitmapSaver = int (*)(const std::string&, const std::string&, const ImageRecord&, const PaletteRecord&,
                                     bool);
using IndexedTileSaver = int (*)(const std::string&, const std::string&, const ImageRecord&, std::span<const uint32_t>,
                                 uint32_t, bool);
using TrueColorTileSaver = int (*)(const std::string&, const std::string&, const ImageRecord&, const PaletteRecord&,
                                   std::span<const uint32_t>, uint32_t, bool);
using PaletteWriter = int (*)(const std::string&, const std::string&, const PaletteRecord*, bool, uint16_t);

// The output format is used directly as the index, so entries must keep the order of its values.
// The null entry holds slot 1 open; without it the C saver would move from slot 2 to slot 1.
constexpr IndexedBitmapSaver BITMAP_16[] = {save_bitmap_16_raw, nullptr, save_bitmap_16_c, save_bitmap_16_gas,
                                            save_bitmap_16_armasm};
constexpr IndexedBitmapSaver BITMAP_256[] = {save_bitmap_256_raw, nullptr, save_bitmap_256_c, save_bitmap_256_gas,
                                             save_bitmap_256_armasm};
constexpr TrueColorBitmapSaver BITMAP_TRUECOLOR[] = {save_bitmap_truecolor_raw, nullptr, save_bitmap_truecolor_c,
                                                     save_bitmap_truecolor_gas, save_bitmap_truecolor_armasm};
constexpr IndexedTileSaver TILES_16[] = {save_tiles_16_raw, nullptr, save_tiles_16_c, save_tiles_16_gas,
                                         save_tiles_16_armasm};
constexpr IndexedTileSaver TILES_256[] = {save_tiles_256_raw, nullptr, save_tiles_256_c, save_tiles_256_gas,
                                          save_tiles_256_armasm};
constexpr TrueColorTileSaver TILES_TRUECOLOR[] = {save_tiles_truecolor_raw, nullptr, save_tiles_truecolor_c,
                                                  save_tiles_truecolor_gas, save_tiles_truecolor_armasm};
constexpr MapSaver MAPS[] = {save_map_raw, nullptr, save_map_c, save_map_gas, save_map_armasm};
// One table serves both indexed depths, because the writers take the depth as their last argument.
constexpr PaletteWriter PALETTES[] = {write_palette_raw, nullptr, write_palette_c, write_palette_gas,
                                      write_palette_armasm};

struct Progress {
    // Starts true, so a run with nothing to save counts as a success.
    bool all_saved = true;

    // Lead text and path, unless quiet; flushed so they precede whatever a saver prints.
    void lead(const char* text, const std::string& path) const {
        if (settings.quiet) return;
        std::printf("%s%s", text, path.c_str());
        std::fflush(stdout);
    }
    void status(int result) {
        print_status(result, settings.quiet);
        // Only ever cleared: results of 0, 3, 0 leave it false, as a later success does not undo a
        // failure.
        if (result != 0) all_saved = false;
    }
};

// The caller has already checked save_tiles. Only the true-colour savers are handed the palette.
void write_bitmap(const std::string& name, const ImageRecord& image, const PaletteRecord& palette, Progress& progress) {
    const std::string path = output_path(settings, name, settings.tile_suffix);
    progress.lead("Saving bitmap data to: ", path);
    const OutputFormat f = settings.output_format;
    const bool compress = settings.compress_tiles;
    switch (color_mode()) {
        case COLORS_16:
            progress.status(BITMAP_16[f](path, name, image, compress));
            break;
        case COLORS_256:
            progress.status(BITMAP_256[f](path, name, image, compress));
            break;
        case TRUE_COLOR:
            progress.status(BITMAP_TRUECOLOR[f](path, name, image, palette, compress));
            break;
    }
}

void write_tiles_and_map(const std::string& name, const ImageRecord& image, const PaletteRecord& palette,
                         const TileGrid& grid, Progress& progress) {
    // Built before the save flags are tested because both outputs draw on it: kept goes to the
    // tile savers and map.map to the map saver. The tile savers take kept as a span, which owns
    // nothing, so this result must outlive those calls.
    MapResult map = build_tile_map(image, grid, settings.tile_size, settings);
    const OutputFormat f = settings.output_format;
    if (settings.save_tiles) {
        const std::string path = output_path(settings, name, settings.tile_suffix);
        progress.lead(f == FORMAT_RAW ? "Saving tiled raw bitmap data to: " : "Saving tiled bitmap data to: ", path);
        const bool compress = settings.compress_tiles;
        const uint32_t size = settings.tile_size;
        switch (color_mode()) {
            case COLORS_16:
                progress.status(TILES_16[f](path, name, image, map.kept, size, compress));
                break;
            case COLORS_256:
                progress.status(TILES_256[f](path, name, image, map.kept, size, compress));
                break;
            case TRUE_COLOR:
                progress.status(TILES_TRUECOLOR[f](path, name, image, palette, map.kept, size, compress));
                break;
        }
    }
    // Independent of the tile branch: the map is written even when tiles are switched off or their
    // save failed.
    if (settings.save_map) {
        const std::string path = output_path(settings, name, settings.map_suffix);
        progress.lead("Saving map data to: ", path);
        progress.status(MAPS[f](path, name, map.map, grid.tiles_across, grid.tiles_down, settings.compress_map,
                                settings.rotscale_map));
    }
}

}  // namespace

// The three vectors in the run are parallel: index i must name the same image in each, and the
// image pointers must not be null.
bool write_pass(RunState& run) {
    Progress progress;
    const OutputFormat f = settings.output_format;
    for (size_t i = 0; i < run.images.size(); ++i) {
        ImageRecord& image = *run.images[i];
        const PaletteRecord& palette = run.image_palettes[i];
        const std::string& name = run.base_names[i];
        // Runs for plain bitmaps too, though only the map branch uses the grid.
        const TileGrid grid = prepare_image(image, settings);
        if (!settings.make_map) {
            if (settings.save_tiles) write_bitmap(name, image, palette, progress);
        } else {
            write_tiles_and_map(name, image, palette, grid, progress);
        }
        // Together with the test after the loop this gives one kind of palette output or the
        // other. Three 256-colour images with save_palette set give three palette files under
        // no_merge, otherwise a single master palette.
        if (settings.color_depth != TRUE_COLOR_DEPTH && settings.no_merge && settings.save_palette) {
            const std::string path = output_path(settings, name, settings.palette_suffix);
            progress.lead("Saving palette data to: ", path);
            progress.status(PALETTES[f](path, name, &palette, settings.compress_palette, settings.color_depth));
        }
    }
    if (settings.save_palette && settings.color_depth != TRUE_COLOR_DEPTH && !settings.no_merge) {
        // A copy, since the extension is stripped in place and the full palette name is still
        // needed for the path.
        std::string symbol = settings.palette_name;
        strip_extension(symbol);
        // The suffix is empty because the palette name brings its own ending, as in the default
        // master.pal.
        const std::string path = output_path(settings, settings.palette_name, "");
        progress.lead("\nSaving masterpalette to..: ", path);
        // The conditional yields a temporary string, which the const reference keeps alive until
        // the end of this block.
        const std::string& name = f == FORMAT_RAW ? std::string("Master palette") : symbol;
        progress.status(PALETTES[f](path, name, &run.master_palette, settings.compress_palette, settings.color_depth));
    }
    return progress.all_saved;
}
