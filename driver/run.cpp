#include "driver/run.h"

#include <algorithm>

#include "driver/messages.h"
#include "driver/names.h"
#include "driver/previews.h"
#include "driver/report.h"
#include "image/transforms.h"
#include "output/array_writer.h"
#include "output/data_files.h"
#include "output/symbol.h"
#include "palette/palette.h"
#include "preview/png.h"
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

// Where the report files a warning: the output being made, else the image being worked on,
// else the run.
struct WarningRoute {
    RunReport* report = nullptr;
    int input = -1;
    int output = -1;

    void file(std::string_view text) const {
        std::string warning = warning_of_message(text);
        if (warning.empty()) return;
        if (output >= 0)
            report->outputs[static_cast<size_t>(output)].warnings.push_back(std::move(warning));
        else if (input >= 0)
            report->inputs[static_cast<size_t>(input)].warnings.push_back(std::move(warning));
        else
            report->warnings.push_back(std::move(warning));
    }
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
    ArrayWriter* writer = nullptr;  // during the write pass
    WarningRoute* route = nullptr;  // with a report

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
    return {settings.syntax, settings.compressor, settings.align_arrays, settings.section_name};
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

void report_input(Run& run, size_t input) {
    if (run.route == nullptr) return;
    const ImageRecord& image = run.jobs[input].image;
    InputFacts& facts = run.route->report->inputs[input];
    facts.format = image.format;
    facts.bits_per_pixel = image.bits_per_pixel;
    facts.width = image.width;
    facts.height = image.height;
    facts.colors = image.color_count;
}

bool read_pass(Run& run) {
    for (size_t i = 0; i < run.jobs.size(); ++i) {
        if (run.route != nullptr) run.route->input = static_cast<int>(i);
        if (!read_image(run, run.jobs[i])) return false;
        report_input(run, i);
    }
    if (run.route != nullptr) run.route->input = -1;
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

OutputFacts* begin_report(Run& run, const OutputFile& file, int input) {
    if (run.route == nullptr) return nullptr;
    std::vector<OutputFacts>& outputs = run.route->report->outputs;
    OutputFacts& facts = outputs.emplace_back();
    facts.path = file.path;
    facts.kind = file.kind;
    facts.input = input;
    facts.symbol = file.symbol;
    run.route->output = static_cast<int>(outputs.size() - 1);
    return &facts;
}

// The lead text (unless quiet) goes out before the content is made, so that the writers'
// warnings follow it as they always have; the status line follows the save. Returns the block
// the file holds.
template <typename MakeContent>
WrittenBlock save(Run& run, const char* lead, int input, OutputKind kind, std::string symbol,
                  MakeContent make_content) {
    OutputFile file;
    file.path = planned_path(run, input, kind);
    file.kind = kind;
    if (run.settings.syntax != Syntax::RAW) file.symbol = std::move(symbol);
    if (!run.settings.quiet) run.out(std::string(lead) + file.path);
    run.writer->written.clear();
    OutputFacts* facts = begin_report(run, file, input);
    file.content = make_content();
    const bool saved = run.io.save(file);
    if (!run.settings.quiet) run.out(status_text(saved));
    if (!saved) run.all_saved = false;
    WrittenBlock block;
    if (!run.writer->written.empty()) block = std::move(run.writer->written.back());
    run.writer->written.clear();
    if (facts != nullptr) {
        facts->file_bytes = file.content.size();
        facts->packed_bytes = block.emitted_size;
        facts->unpacked_bytes = block.plain_size;
        facts->compressed = block.compressed;
        facts->saved = saved;
        run.route->output = -1;
    }
    return block;
}

// A preview picture goes out like a data file; one that cannot be drawn is skipped with a
// warning, as it changes nothing the console gets.
void save_picture(Run& run, const char* lead, int input, OutputKind kind, const Rendered& rendered) {
    const std::string& path = planned_path(run, input, kind);
    EncodedPng png;
    if (rendered.error.empty()) png = encode_png(rendered.picture);
    const std::string& error = rendered.error.empty() ? png.error : rendered.error;
    if (!error.empty()) {
        run.err(format_text("\n%sno picture %s: %s\n", PREFIX_WARNING, path.c_str(), error.c_str()));
        return;
    }
    OutputFile file;
    file.path = path;
    file.kind = kind;
    file.content.assign(png.bytes.begin(), png.bytes.end());
    if (!run.settings.quiet) run.out(std::string(lead) + file.path);
    OutputFacts* facts = begin_report(run, file, input);
    const bool saved = run.io.save(file);
    if (!run.settings.quiet) run.out(status_text(saved));
    if (!saved) run.all_saved = false;
    if (facts != nullptr) {
        facts->picture = true;
        facts->file_bytes = facts->packed_bytes = facts->unpacked_bytes = file.content.size();
        facts->saved = saved;
        run.route->output = -1;
    }
}

bool planned(const Run& run, int input, OutputKind kind) { return !planned_path(run, input, kind).empty(); }

// The palette words as the palette files hold them.
std::span<const uint16_t> palette_words(const PaletteRecord& palette, ColorMode mode) {
    if (mode == ColorMode::TRUE_COLOR) return {};
    return std::span<const uint16_t>(palette.colors).first(static_cast<size_t>(std::min(color_limit(mode), 256)));
}

void write_previews(Run& run, int input, const WrittenImage& written) {
    if (planned(run, input, OutputKind::PREVIEW))
        save_picture(run, "Saving preview to: ", input, OutputKind::PREVIEW,
                     render_image_preview(run.settings, written));
    if (planned(run, input, OutputKind::TILE_SHEET))
        save_picture(run, "Saving tile sheet to: ", input, OutputKind::TILE_SHEET,
                     render_tile_sheet(run.settings, written));
    if (planned(run, input, OutputKind::PALETTE_PICTURE))
        save_picture(run, "Saving palette picture to: ", input, OutputKind::PALETTE_PICTURE,
                     render_palette(written.palette));
}

void report_map(Run& run, int input, const ImageRecord& image, const TileGrid& grid, const MapResult& map) {
    if (run.route == nullptr) return;
    const uint32_t tile_size = tile_size_of(run.settings);
    TileCounts counts{grid.tiles_across * grid.tiles_down, map.kept_count, 0};
    std::vector<uint8_t> tile(size_t{tile_size} * tile_size);
    for (uint32_t t = 0; t < std::min(grid.tile_count, counts.total); ++t) {
        copy_tile(image, t, tile_size, tile);
        if (tile_is_blank(tile, tile_size)) ++counts.blank;
    }
    MapFacts facts{grid.tiles_across, grid.tiles_down, {}};
    if (!run.settings.rotscale_map) {
        bool used[16] = {};
        for (const MapEntry entry : map.map) used[entry >> MAP_BANK_SHIFT] = true;
        for (uint32_t bank = 0; bank < 16; ++bank)
            if (used[bank]) facts.banks.push_back(bank);
    }
    InputFacts& report = run.route->report->inputs[static_cast<size_t>(input)];
    report.tiles = counts;
    report.map = std::move(facts);
}

void write_image(Run& run, ArrayWriter& writer, int input) {
    const Settings& settings = run.settings;
    ImageJob& job = run.jobs[static_cast<size_t>(input)];
    const std::string& name = job.base_name;
    const ImageRecord& image = job.image;
    if (run.io.starting_image) run.io.starting_image(static_cast<size_t>(input), run.jobs.size(), job.argument);
    if (run.route != nullptr) run.route->input = input;
    // The size as loaded, before the slicing turns the picture into a strip of tiles.
    WrittenImage written{image.width, image.height, {}, {}, {}};
    written.palette = palette_words(run.merging() ? run.master_palette : job.palette, settings.color_mode);
    WrittenBlock pixels_block;
    WrittenBlock map_block;
    const TileGrid grid = prepare_image(job.image, slice_options(settings), run.io.messages);
    const ColorMode mode = settings.color_mode;

    if (!settings.make_map) {
        if (settings.save_tiles) {
            pixels_block =
                save(run, "Saving bitmap data to: ", input, OutputKind::BITMAP, image_symbol(name, "_Bitmap"),
                     [&] { return bitmap_file(writer, name, image, job.palette, mode, settings.compress_tiles); });
        }
    } else {
        const MapOptions options = map_options(settings);
        const MapResult map = build_tile_map(image, grid, options, run.io.messages);
        report_map(run, input, image, grid, map);
        if (settings.save_tiles) {
            const char* lead =
                settings.syntax == Syntax::RAW ? "Saving tiled raw bitmap data to: " : "Saving tiled bitmap data to: ";
            pixels_block = save(run, lead, input, OutputKind::TILES, image_symbol(name, "_Tiles"), [&] {
                return tiles_file(writer, name, image, job.palette, map.kept, options.tile_size, mode,
                                  settings.compress_tiles);
            });
        }
        if (settings.save_map) {
            map_block = save(run, "Saving map data to: ", input, OutputKind::MAP, image_symbol(name, "_Map"), [&] {
                return map_file(writer, name, map.map, grid.tiles_across, grid.tiles_down, settings.rotscale_map,
                                settings.compress_map);
            });
        }
    }
    if (mode != ColorMode::TRUE_COLOR && settings.no_merge && settings.save_palette) {
        const std::string symbol = image_symbol(name, "_Palette");
        const std::string label = settings.syntax == Syntax::RAW ? name : name + "_Palette";
        save(run, "Saving palette data to: ", input, OutputKind::PALETTE, symbol, [&] {
            return palette_file(writer, label, symbol, job.palette, static_cast<uint16_t>(color_limit(mode)),
                                settings.compress_palette);
        });
    }
    if (settings.preview) {
        written.pixels = pixels_block.plain;
        written.map = map_block.plain;
        write_previews(run, input, written);
    }
    if (run.route != nullptr) run.route->input = -1;
}

void write_pass(Run& run) {
    const Settings& settings = run.settings;
    ArrayWriter writer{writer_options(settings), {}, run.io.messages, settings.preview, {}};
    run.writer = &writer;
    for (size_t i = 0; i < run.jobs.size(); ++i) write_image(run, writer, static_cast<int>(i));
    if (settings.save_palette && run.merging()) {
        std::string stripped = settings.palette_name;
        strip_extension(stripped);
        const std::string symbol = make_symbol(stripped + "_Palette");
        const std::string label = settings.syntax == Syntax::RAW ? std::string("Master palette") : stripped + "_Palette";
        save(run, "\nSaving masterpalette to..: ", -1, OutputKind::MASTER_PALETTE, symbol, [&] {
            return palette_file(writer, label, symbol, run.master_palette,
                                static_cast<uint16_t>(color_limit(settings.color_mode)), settings.compress_palette);
        });
        if (planned(run, -1, OutputKind::MASTER_PALETTE_PICTURE))
            save_picture(run, "Saving palette picture to: ", -1, OutputKind::MASTER_PALETTE_PICTURE,
                         render_palette(palette_words(run.master_palette, settings.color_mode)));
    }
    run.writer = nullptr;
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
        const bool own_palette = !true_color && settings.no_merge && settings.save_palette;
        if (own_palette)
            plan.push_back({output_path(settings, name, settings.palette_suffix), OutputKind::PALETTE, input});
        if (settings.preview) {
            // The picture of the screen needs the pixels and, in map mode, the map.
            if (settings.save_tiles && (!settings.make_map || settings.save_map))
                plan.push_back({preview_path(settings, name), OutputKind::PREVIEW, input});
            if (settings.make_map && settings.save_tiles)
                plan.push_back({tile_sheet_path(settings, name), OutputKind::TILE_SHEET, input});
            if (own_palette) plan.push_back({palette_picture_path(settings, name), OutputKind::PALETTE_PICTURE, input});
        }
    }
    if (settings.save_palette && !true_color && !settings.no_merge) {
        plan.push_back({output_path(settings, settings.palette_name, ""), OutputKind::MASTER_PALETTE, -1});
        if (settings.preview)
            plan.push_back({master_palette_picture_path(settings), OutputKind::MASTER_PALETTE_PICTURE, -1});
    }
    return plan;
}

int run_conversion(const Settings& settings, std::span<const std::string> files, const RunIo& io, RunReport* report) {
    // With a report, every message passes the route on its way out, which files the warnings.
    WarningRoute route{report};
    RunIo routed = io;
    if (report != nullptr) {
        *report = {};
        for (const std::string& file : files) report->inputs.push_back({file, make_base_name(file)});
        routed.messages = [&route, &io](Stream stream, std::string_view text) {
            route.file(text);
            io.messages(stream, text);
        };
    }
    Run run{settings, routed, plan_outputs(settings, files), {}, {}, 0, 0, true};
    if (report != nullptr) run.route = &route;
    init_palette(run.master_palette);
    run.master_palette.used[0] = 1;
    run.master_palette.count = static_cast<int16_t>(std::min(color_limit(settings.color_mode), 256));
    run.jobs.resize(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        run.jobs[i].argument = files[i];
        run.jobs[i].base_name = make_base_name(files[i]);
    }

    if (!read_pass(run)) {
        if (report != nullptr) report->status = 1;
        return 1;
    }
    if (report != nullptr && run.merging()) {
        const std::span<const uint16_t> words = palette_words(run.master_palette, settings.color_mode);
        report->master_palette.assign(words.begin(), words.end());
        report->master_colors_used = count_used_colors(run.master_palette);
    }
    write_pass(run);
    run.jobs.clear();

    run.out(format_text("\nTotal files read & converted.: %3d\n", static_cast<int>(files.size())));
    if (!settings.quiet && run.merging()) {
        const int after = count_used_colors(run.master_palette);
        run.out(format_text("Colors used before converting: %3d\nColors used after converting.: %3d\n"
                            "Colors saved.................: %3d\n",
                            run.colors_before, after, run.colors_before - after));
    }
    const int status = run.all_saved ? 0 : 1;
    if (report != nullptr) {
        report->completed = true;
        report->status = status;
    }
    return status;
}
