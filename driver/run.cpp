#include "driver/run.h"

#include <algorithm>

#include "driver/messages.h"
#include "driver/names.h"
#include "image/transforms.h"
#include "output/array_writer.h"
#include "output/data_files.h"
#include "output/header_file.h"
#include "output/symbol.h"
#include "palette/palette.h"
#include "tiles/slicing.h"
#include "tiles/tile_map.h"

namespace {

// One input image from the command line to its files.
struct ImageJob {
    std::string argument;
    std::string base_name;
    ImageRecord image;
    PaletteRecord palette;
};

struct Run {
    const Settings& settings;
    const RunIo& io;
    std::vector<PlannedOutput> plan;
    std::vector<ImageJob> jobs;
    PaletteRecord master_palette;
    uint16_t background_color = 0;
    int colors_before = 0;
    bool all_saved = true;

    void out(std::string_view text) const { io.messages(Stream::OUT, text); }
    void err(std::string_view text) const { io.messages(Stream::ERR, text); }
    bool merging() const { return settings.color_mode != ColorMode::TRUE_COLOR && !settings.no_merge; }
};

uint32_t tile_size_of(const Settings& settings) { return settings.tile_size != 0 ? settings.tile_size : 1; }

SliceOptions slice_options(const Settings& settings) {
    return {settings.tile_size, settings.metatile_size, settings.make_map, settings.tiles_as_columns};
}

MapOptions map_options(const Settings& settings) {
    MapOptions options;
    options.tile_size = tile_size_of(settings);
    options.optimize_map = settings.optimize_map;
    options.flip_check = settings.flip_check;
    options.blank_tiles_only = settings.blank_tiles_only;
    options.tiles_as_columns = settings.tiles_as_columns;
    options.rotscale_map = settings.rotscale_map;
    options.vram_offset = settings.vram_offset;
    options.map_bank = settings.map_bank;
    options.map_column_order = settings.map_column_order;
    options.screen_blocks = settings.metatile_map;
    options.quiet = settings.quiet;
    return options;
}

WriterOptions writer_options(const Settings& settings) {
    return {settings.syntax, settings.compressor, settings.align_arrays, settings.section_name,
            settings.write_header && settings.syntax != Syntax::RAW};
}

// --- Read pass --------------------------------------------------------------------------

// Loads the image and brings its palette and pixels into their final form. Returns false
// after saying why the run cannot go on.
bool read_image(Run& run, ImageJob& job) {
    const Settings& settings = run.settings;
    if (!settings.quiet) run.out(format_text("Reading: %-24s ", job.argument.c_str()));
    std::vector<uint8_t> bytes;
    ImageError error = run.io.read_file(job.argument, bytes);
    if (error == ImageError::NONE) error = decode_image(bytes, job.image);
    if (error != ImageError::NONE) {
        run.err(format_text("\n%s%s\n", PREFIX_ERROR, image_error_text(error)));
        return false;
    }
    ImageRecord& image = job.image;
    PaletteRecord& palette = job.palette;
    if (!settings.quiet)
        run.out(format_text("(%3dx%3d pixel, %3d colors)\n", static_cast<int>(image.width),
                            static_cast<int>(image.height), image.color_count));

    init_palette(palette);
    palette_from_image(image.palette, palette, image.color_count);
    if (settings.transparent_color != 0)
        swap_colors(image, palette, 0, static_cast<uint8_t>(settings.transparent_color));
    run.background_color = palette.colors[0];

    if (run.merging()) {
        const int limit = color_limit(settings.color_mode);
        run.colors_before += mark_used_colors(palette, image);
        const int used = count_used_colors(palette);
        if (used > limit) {
            run.err(format_text("\n%simage has %d unique colors, but max. color count is %d!\n\n", PREFIX_ERROR, used,
                                limit));
            return false;
        }
        if (merge_palette(palette, run.master_palette, run.io.messages) != 0) return false;
        if (count_used_colors(run.master_palette) > limit) {
            run.err(format_text("\n%smaster palette exceeds max. color count of %d!\n\n", PREFIX_ERROR, limit));
            return false;
        }
        remap_pixels(image, palette);
    }
    if (settings.color_offset != 0)
        add_color_offset(image, static_cast<uint8_t>(settings.color_offset), settings.force_offset_add);
    replace_color(EMPTY_COLOR, 0, palette);
    return true;
}

bool read_pass(Run& run) {
    for (ImageJob& job : run.jobs)
        if (!read_image(run, job)) return false;
    replace_color(EMPTY_COLOR, 0, run.master_palette);
    // An index-0 colour that was never defined (say -a named an index beyond the image's
    // colours) is no colour word; it is written as black like every other empty slot.
    run.master_palette.colors[0] = run.background_color == EMPTY_COLOR ? 0 : run.background_color;
    return true;
}

// --- Write pass -------------------------------------------------------------------------

const std::string& planned_path(const Run& run, int input, OutputKind kind) {
    for (const PlannedOutput& planned : run.plan)
        if (planned.input == input && planned.kind == kind) return planned.path;
    static const std::string NONE;
    return NONE;
}

// The lead text (unless quiet) goes out before the content is made, so that the writers'
// warnings follow it as they always have; the status line follows the save.
template <typename MakeContent>
void save(Run& run, const char* lead, int input, OutputKind kind, std::string symbol, MakeContent make_content) {
    OutputFile file;
    file.path = planned_path(run, input, kind);
    file.kind = kind;
    if (run.settings.syntax != Syntax::RAW) file.symbol = std::move(symbol);
    if (!run.settings.quiet) run.out(std::string(lead) + file.path);
    file.content = make_content();
    // A C file with a header includes it, which gives its arrays their external linkage.
    if (run.settings.write_header && run.settings.syntax == Syntax::C && kind != OutputKind::HEADER) {
        std::string header = planned_path(run, input, OutputKind::HEADER);
        strip_directory(header);
        file.content.insert(0, "#include \"" + header + "\"\n\n");
    }
    const bool saved = run.io.save(file);
    if (!run.settings.quiet) run.out(status_text(saved));
    if (!saved) run.all_saved = false;
}

// The arrays a save added to the writer, under the symbol their header gives them (raw data
// has none of its own), with the facts that go with them.
void note_arrays(std::vector<HeaderEntry>& entries, const ArrayWriter& writer, size_t before, const std::string& symbol,
                 std::vector<HeaderMacro> facts) {
    for (size_t i = before; i < writer.written.size(); ++i) {
        HeaderEntry entry{writer.written[i], facts};
        entry.array.symbol = symbol;
        entries.push_back(std::move(entry));
    }
}

void save_header(Run& run, int input, const std::string& name, const std::vector<HeaderEntry>& entries) {
    if (!run.settings.write_header || planned_path(run, input, OutputKind::HEADER).empty()) return;
    save(run, "Saving header to: ", input, OutputKind::HEADER, "",
         [&] { return header_file(name, entries, run.settings.syntax != Syntax::RAW); });
}

void write_image(Run& run, ArrayWriter& writer, int input) {
    const Settings& settings = run.settings;
    ImageJob& job = run.jobs[static_cast<size_t>(input)];
    const std::string& name = job.base_name;
    const ImageRecord& image = job.image;
    // The picture's size before it is cut into tiles.
    const uint32_t width = image.width;
    const uint32_t height = image.height;
    const TileGrid grid = prepare_image(job.image, slice_options(settings), run.io.messages);
    const ColorMode mode = settings.color_mode;
    std::vector<HeaderEntry> entries;

    if (!settings.make_map) {
        if (settings.save_tiles) {
            const size_t before = writer.written.size();
            save(run, "Saving bitmap data to: ", input, OutputKind::BITMAP, image_symbol(name, "_Bitmap"), [&] {
                return bitmap_file(writer, name, image, job.palette, mode, settings.compress_tiles);
            });
            note_arrays(entries, writer, before, image_symbol(name, "_Bitmap"), {{"Width", width}, {"Height", height}});
        }
    } else {
        const MapOptions options = map_options(settings);
        const MapResult map = build_tile_map(image, grid, options, run.io.messages);
        if (settings.save_tiles) {
            const char* lead =
                settings.syntax == Syntax::RAW ? "Saving tiled raw bitmap data to: " : "Saving tiled bitmap data to: ";
            const size_t before = writer.written.size();
            save(run, lead, input, OutputKind::TILES, image_symbol(name, "_Tiles"), [&] {
                return tiles_file(writer, name, image, job.palette, map.kept, options.tile_size, mode,
                                  settings.compress_tiles);
            });
            note_arrays(entries, writer, before, image_symbol(name, "_Tiles"), {{"Count", map.kept.size()}});
        }
        if (settings.save_map) {
            const size_t before = writer.written.size();
            save(run, "Saving map data to: ", input, OutputKind::MAP, image_symbol(name, "_Map"), [&] {
                return map_file(writer, name, map.map, grid.tiles_across, grid.tiles_down, settings.rotscale_map,
                                settings.compress_map);
            });
            note_arrays(entries, writer, before, image_symbol(name, "_Map"),
                        {{"Width", grid.tiles_across}, {"Height", grid.tiles_down}});
        }
    }
    if (mode != ColorMode::TRUE_COLOR && settings.no_merge && settings.save_palette) {
        const std::string symbol = image_symbol(name, "_Palette");
        const std::string label = settings.syntax == Syntax::RAW ? name : name + "_Palette";
        const size_t before = writer.written.size();
        save(run, "Saving palette data to: ", input, OutputKind::PALETTE, symbol, [&] {
            return palette_file(writer, label, symbol, job.palette, static_cast<uint16_t>(color_limit(mode)),
                                settings.compress_palette);
        });
        note_arrays(entries, writer, before, symbol, {{"Count", static_cast<uint64_t>(color_limit(mode))}});
    }
    save_header(run, input, name, entries);
}

void write_pass(Run& run) {
    const Settings& settings = run.settings;
    ArrayWriter writer{writer_options(settings), {}, run.io.messages};
    for (size_t i = 0; i < run.jobs.size(); ++i) write_image(run, writer, static_cast<int>(i));
    if (settings.save_palette && run.merging()) {
        std::string stripped = settings.palette_name;
        strip_extension(stripped);
        const std::string symbol = make_symbol(stripped + "_Palette");
        const std::string label = settings.syntax == Syntax::RAW ? std::string("Master palette") : stripped + "_Palette";
        const size_t before = writer.written.size();
        save(run, "\nSaving masterpalette to..: ", -1, OutputKind::MASTER_PALETTE, symbol, [&] {
            return palette_file(writer, label, symbol, run.master_palette,
                                static_cast<uint16_t>(color_limit(settings.color_mode)), settings.compress_palette);
        });
        std::vector<HeaderEntry> entries;
        note_arrays(entries, writer, before, symbol,
                    {{"Count", static_cast<uint64_t>(color_limit(settings.color_mode))}});
        save_header(run, -1, settings.palette_name, entries);
    }
}

}  // namespace

std::vector<PlannedOutput> plan_outputs(const Settings& settings, std::span<const std::string> files) {
    std::vector<PlannedOutput> plan;
    const bool true_color = settings.color_mode == ColorMode::TRUE_COLOR;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string name = make_base_name(files[i]);
        const int input = static_cast<int>(i);
        if (!settings.make_map) {
            if (settings.save_tiles)
                plan.push_back({output_path(settings, name, settings.tile_suffix), OutputKind::BITMAP, input});
        } else {
            if (settings.save_tiles)
                plan.push_back({output_path(settings, name, settings.tile_suffix), OutputKind::TILES, input});
            if (settings.save_map)
                plan.push_back({output_path(settings, name, settings.map_suffix), OutputKind::MAP, input});
        }
        if (!true_color && settings.no_merge && settings.save_palette)
            plan.push_back({output_path(settings, name, settings.palette_suffix), OutputKind::PALETTE, input});
        if (settings.write_header && !plan.empty() && plan.back().input == input)
            plan.push_back({settings.output_dir + name + ".h", OutputKind::HEADER, input});
    }
    if (settings.save_palette && !true_color && !settings.no_merge) {
        plan.push_back({output_path(settings, settings.palette_name, ""), OutputKind::MASTER_PALETTE, -1});
        // The palette file's own name and ".h", as its data file is that name and ".c".
        if (settings.write_header)
            plan.push_back({settings.output_dir + settings.palette_name + ".h", OutputKind::HEADER, -1});
    }
    return plan;
}

int run_conversion(const Settings& settings, std::span<const std::string> files, const RunIo& io) {
    Run run{settings, io, plan_outputs(settings, files), {}, {}, 0, 0, true};
    init_palette(run.master_palette);
    run.master_palette.used[0] = 1;
    run.master_palette.count = static_cast<int16_t>(std::min(color_limit(settings.color_mode), 256));
    run.jobs.resize(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        run.jobs[i].argument = files[i];
        run.jobs[i].base_name = make_base_name(files[i]);
    }

    if (!read_pass(run)) return 1;
    write_pass(run);
    run.jobs.clear();

    run.out(format_text("\nTotal files read & converted.: %3d\n", static_cast<int>(files.size())));
    if (!settings.quiet && run.merging()) {
        const int after = count_used_colors(run.master_palette);
        run.out(format_text("Colors used before converting: %3d\nColors used after converting.: %3d\n"
                            "Colors saved.................: %3d\n",
                            run.colors_before, after, run.colors_before - after));
    }
    return run.all_saved ? 0 : 1;
}
