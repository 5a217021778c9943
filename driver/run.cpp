#include "driver/run.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "driver/bank_step.h"
#include "driver/message_text.h"
#include "driver/messages.h"
#include "driver/names.h"
#include "driver/palette_step.h"
#include "driver/picture_sizes.h"
#include "driver/previews.h"
#include "driver/quantize_step.h"
#include "driver/report.h"
#include "driver/tile_set_step.h"
#include "image/true_color.h"
#include "output/array_writer.h"
#include "output/data_files.h"
#include "output/header_file.h"
#include "output/symbol.h"
#include "palette/palette.h"
#include "preview/png.h"
#include "tiles/indexed_image.h"
#include "tiles/slicing.h"
#include "tiles/tile_map.h"
#include "tiles/tile_set.h"

namespace tessoir {

namespace {

// One input image from the command line to its files.
struct ImageJob {
    std::string argument;
    std::string base_name;
    IndexedImage picture;             // as the read pass leaves it
    std::optional<TiledImage> tiles;  // the picture once cut: ahead of the write pass in the bank modes
    int palette_entries = 0;          // colours its palette file holds; 0: the colour mode's count
    int highest_entry = -1;           // with -x: the highest palette entry its pixels show
    // --quantize: the picture as read, should its colours need reducing: indexed (after -a,
    // before merging), or, with too many colours for a palette, its record; and whether its
    // colours do not fit as they are.
    std::optional<IndexedImage> own;
    std::optional<ImageRecord> source;
    bool over_limit = false;
    const Settings* settings = nullptr;  // how its files are written: the run's, or its own
    std::optional<MapResult> map;        // made ahead of the write pass against a tile set
};

// Where the report files the warning of a message on its way out: under the output being
// saved, else the image being worked on, else the run. Only the calling thread moves it.
struct WarningRoute {
    RunReport* report = nullptr;
    int input = -1;
    int output = -1;

    void file(const Message& message) const {
        if (message_severity(message) != Severity::WARNING) return;
        std::string warning = message_words(message);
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
    const OutputPlan& plan;
    std::vector<ImageJob> jobs;
    PaletteRecord master_palette;
    uint16_t background_color = 0;
    int colors_before = 0;
    bool all_saved = true;
    int master_entries = 0;         // colours the master palette file holds; 0: the colour mode's count
    WarningRoute* route = nullptr;  // with a report
    int reading = -1;               // the input the read pass is at
    bool merge_over_limit = false;  // --quantize: the merged colours do not fit; no more merging
    // --palette-from: the file's colours, of which a picture may use the first palette_searched.
    std::vector<uint16_t> file_palette{};
    int palette_searched = 0;
    // --tiles-from: the tile file as read and its tiles; --shared-tiles: the set of all maps.
    std::vector<uint8_t> tile_file{};
    TileSet base_tiles{};
    TileSet shared_tiles{};
    // --preview: the shared block as written (with the tile file's tiles ahead of it), all maps'
    // entries, and the palette its tile sheet is drawn in.
    std::vector<uint8_t> shared_pixels{};
    std::vector<uint8_t> shared_entries{};
    std::vector<uint16_t> shared_palette{};

    // A message of the read pass concerns the input being read.
    void say(Message message) const {
        if (message.input < 0) message.input = reading;
        io.messages(message);
    }
    MessageSink sink() const {
        return [this](const Message& message) { say(message); };
    }
    bool merging() const { return settings.color_mode != ColorMode::TRUE_COLOR && !settings.no_merge; }
    // The settings an input's files are written by (-1: the run's own files).
    const Settings& of(int input) const { return input < 0 ? settings : *jobs[static_cast<size_t>(input)].settings; }
    bool has_file_palette() const { return !file_palette.empty(); }
};

// Colours the read pass may gather: 16-colour tiles in palette banks draw on the whole palette.
int palette_limit(const Settings& settings) {
    return bank_mode(settings) ? static_cast<int>(PALETTE_COLORS) : color_limit(settings.color_mode);
}

SliceOptions slice_options(const Settings& settings) {
    return {settings.tile_size,   settings.metatile_size, settings.make_map,  settings.tiles_as_columns,
            settings.frame_width, settings.frame_height,  settings.map_width, settings.map_height};
}

MapOptions map_options(const Settings& settings) {
    MapOptions options;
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
    // A map that is written and cannot hold its tile numbers is an error of the write pass.
    options.limit_warnings = !settings.save_map;
    return options;
}

WriterOptions writer_options(const Settings& settings) {
    return {settings.syntax, settings.codec.value_or(settings.compressor), settings.align_arrays, settings.section_name,
            settings.write_header && settings.syntax != Syntax::RAW};
}

// --- Read pass --------------------------------------------------------------------------

// The master palette before the first picture is merged into it.
void start_master_palette(Run& run) {
    init_palette(run.master_palette);
    run.master_palette.used[0] = 1;
    run.master_palette.count = static_cast<int16_t>(std::min(palette_limit(run.settings), 256));
}

// Once the pictures are merged: empty entries black, index 0 the last picture's (a palette
// file keeps its own).
void finish_master_palette(Run& run) {
    replace_color(EMPTY_COLOR, 0, run.master_palette);
    if (run.has_file_palette()) return;
    // An index-0 colour that was never defined (say -a named an index beyond the image's
    // colours) is no colour word; it is written as black like every other empty slot.
    run.master_palette.colors[0] = run.background_color == EMPTY_COLOR ? 0 : run.background_color;
}

// A true-colour picture becomes a paletted one of its 15-bit colours in the colour mode's
// limit with the transparent colour at index 0, or, for true-colour output, its 15-bit words,
// whose blank colour is the one index 0 would have. Gives nothing after saying why it cannot.
std::optional<IndexedImage> index_true_color(const Run& run, const ImageJob& job, const ImageRecord& image) {
    const Settings& settings = run.settings;
    if (settings.color_mode == ColorMode::TRUE_COLOR) return color_word_image(image, settings.transparent_rgb);
    if (settings.tile_banks) {
        run.say({MessageKind::TRUE_COLOR_TILE_BANKS, {}, {job.argument}});
        return std::nullopt;
    }
    const int limit = palette_limit(settings);
    TrueColorReduction reduction = reduce_true_color(image, {static_cast<uint32_t>(limit), settings.transparent_rgb});
    if (reduction.error) {
        const ColorLimitError& e = *reduction.error;
        run.say({MessageKind::TRUE_COLOR_TOO_MANY, {e.color_count, limit, e.x, e.y}, {job.argument}});
        return std::nullopt;
    }
    return index_image(std::move(reduction.image));
}

// 16-colour data keeps the low four bits of each index (2- and 4-colour data the low one or
// two): a picture drawn beyond index 15 (say in palette row 1, kept by -x) would come out in
// other colours without a word. Palette banks (--tile-banks, --pack-banks, --quantize) and the
// colour offset use the high bits on purpose.
void warn_if_beyond_colors(const Run& run, const ImageJob& job, const IndexedImage& picture) {
    const Settings& settings = run.settings;
    if (!packs_pixels(settings.color_mode) || bank_mode(settings)) return;
    if (picture.color_words || picture.pixels.empty()) return;
    const uint8_t highest = *std::max_element(picture.pixels.begin(), picture.pixels.end());
    const int limit = color_limit(settings.color_mode);
    if (highest < limit) return;
    run.say({MessageKind::INDICES_BEYOND_DEPTH, {highest, limit}, {job.argument}});
}

// --quantize: a true-colour picture indexed as always where its colours fit a palette; else its
// record is kept for reducing its colours, and the picture holds only its size and colour count.
std::optional<IndexedImage> index_or_keep(const Run& run, ImageJob& job, ImageRecord& image) {
    const Settings& settings = run.settings;
    const int limit = palette_limit(settings);
    TrueColorReduction reduction = reduce_true_color(image, {static_cast<uint32_t>(limit), settings.transparent_rgb});
    if (!reduction.error) return index_image(std::move(reduction.image));
    if (settings.transparent_color != 0) {
        run.say({MessageKind::QUANTIZE_NO_TRANSPARENT_INDEX, {reduction.error->color_count}, {job.argument}});
        return std::nullopt;
    }
    IndexedImage sized;
    sized.width = image.width;
    sized.height = image.height;
    sized.color_count = reduction.error->color_count;
    job.source = std::move(image);
    job.over_limit = true;
    return sized;
}

// The read pass's steps on a picture's palette and indices after -a: merging into the master
// palette, -C, empty entries black. Gives false after saying why the colours do not fit; with
// `over_limit` (--quantize, whose reduction answers that) sets it instead, silently.
bool palette_steps(Run& run, ImageJob& job, IndexedImage& picture, bool* over_limit) {
    const Settings& settings = run.settings;
    PaletteRecord& palette = picture.palette;
    const MessageSink sink = over_limit != nullptr ? MessageSink([](const Message&) {}) : run.sink();
    auto unfit = [&](std::optional<Message> message) {
        if (over_limit != nullptr)
            *over_limit = run.merge_over_limit = true;
        else if (message)
            run.say(*message);
        return false;
    };
    if (run.merging() && settings.tile_banks) {
        run.colors_before += mark_used_colors(picture);
        if (!overlay_palette(job.argument, palette, run.master_palette, run.sink())) return false;
    } else if (run.merging() && run.has_file_palette()) {
        run.colors_before += mark_used_colors(picture);
        if (!renumber_to_file_palette(job.argument, picture, run.master_palette, run.palette_searched, settings,
                                      run.sink()))
            return false;
        remap_pixels(picture);
    } else if (run.merging() && !run.merge_over_limit) {
        const int limit = palette_limit(settings);
        run.colors_before += mark_used_colors(picture);
        const int used = count_used_colors(palette);
        if (used > limit) return unfit(Message{MessageKind::IMAGE_COLORS_EXCEED, {used, limit}});
        // merge_palette says why itself.
        if (merge_palette(palette, run.master_palette, sink) != 0) return unfit(std::nullopt);
        if (count_used_colors(run.master_palette) > limit)
            return unfit(Message{MessageKind::MASTER_PALETTE_EXCEEDS, {limit}});
        remap_pixels(picture);
    }
    warn_if_beyond_colors(run, job, picture);
    // Its own palette is written with -x: the entries its pixels show, before the offset moves them.
    if (!run.merging() && !picture.pixels.empty())
        job.highest_entry = *std::max_element(picture.pixels.begin(), picture.pixels.end());
    if (settings.color_offset != 0)
        add_color_offset(picture, static_cast<uint8_t>(settings.color_offset), settings.force_offset_add);
    replace_color(EMPTY_COLOR, 0, palette);
    return true;
}

// Loads the image and brings its palette and pixels into their final form. Gives nothing
// after saying why the run cannot go on.
std::optional<IndexedImage> read_image(Run& run, ImageJob& job) {
    const Settings& settings = run.settings;
    if (!settings.quiet) run.say({MessageKind::READING, {}, {job.argument}});
    std::vector<uint8_t> bytes;
    ImageRecord image;
    DecodeFailure failure{run.io.read_file(job.argument, bytes), {}};
    if (failure.error == ImageError::NONE) {
        const DecodeLimits limits{uint64_t{settings.max_memory_mb} << 20};
        decode_image(bytes, image, limits, failure);
    }
    if (failure.error != ImageError::NONE) {
        std::string message = image_error_message(failure, job.argument);
        if (failure.error == ImageError::MEMORY_LIMIT) message += " (--max-memory=MB)";
        run.say({MessageKind::IMAGE_ERROR, {static_cast<int64_t>(failure.error)}, {message}});
        if (failure.error == ImageError::NOT_FOUND && misplaced_option(settings, job.argument))
            run.say({MessageKind::MISPLACED_OPTION, {}, {job.argument}});
        return std::nullopt;
    }
    InputFacts* facts =
        run.route != nullptr ? &run.route->report->inputs[static_cast<size_t>(run.route->input)] : nullptr;
    if (facts != nullptr) {
        facts->format = image.format;
        facts->bits_per_pixel = image.bits_per_pixel;
        facts->width = image.width;
        facts->height = image.height;
    }
    if (!take_area(job.argument, image, settings, run.sink())) return std::nullopt;
    std::optional<IndexedImage> indexed;
    if (image.kind == PixelKind::TRUE_COLOR)
        indexed = quantizing(settings) ? index_or_keep(run, job, image) : index_true_color(run, job, image);
    else
        indexed = index_image(std::move(image));
    if (!indexed) return std::nullopt;
    IndexedImage& picture = *indexed;
    // A true-colour picture's colours are those it was reduced to (with --quantize, once it is).
    if (facts != nullptr && !job.source) facts->colors = picture.color_count;
    if (!settings.quiet) run.say({MessageKind::PICTURE_FACTS, {picture.width, picture.height, picture.color_count}});
    if (!check_picture_size(job.argument, picture, *job.settings, run.sink())) return std::nullopt;

    // Colour words have no palette and no indices to move; a kept record waits for its colours.
    if (picture.color_words || job.source) return indexed;
    if (settings.transparent_color != 0) swap_colors(picture, 0, static_cast<uint8_t>(settings.transparent_color));
    run.background_color = picture.palette.colors[0];
    if (quantizing(settings)) job.own = picture;
    if (!palette_steps(run, job, picture, quantizing(settings) ? &job.over_limit : nullptr) && !job.over_limit)
        return std::nullopt;
    return indexed;
}

bool read_pass(Run& run) {
    for (size_t i = 0; i < run.jobs.size(); ++i) {
        if (run.route != nullptr) run.route->input = static_cast<int>(i);
        run.reading = static_cast<int>(i);
        std::optional<IndexedImage> picture = read_image(run, run.jobs[i]);
        if (!picture) return false;
        run.jobs[i].picture = std::move(*picture);
    }
    if (run.route != nullptr) run.route->input = -1;
    run.reading = -1;
    finish_master_palette(run);
    return true;
}

// --- Colour reduction ---------------------------------------------------------------------

void note_quantized(Run& run, size_t input, const QuantizeFacts& facts) {
    if (run.route != nullptr) run.route->report->inputs[input].quantized = facts;
}

// --quantize: the pictures of one group (all of the run, or with -x one) reduced together, each
// then taking the read pass's palette steps; a merged master palette is made anew from them.
// -c16 gets the banks. Returns false after saying why not.
bool reduce_colors(Run& run, const std::vector<size_t>& members, std::vector<std::vector<uint16_t>>* banks) {
    std::vector<QuantizeInput> inputs;
    for (const size_t i : members) {
        const ImageJob& job = run.jobs[i];
        inputs.push_back({job.argument, job.source ? nullptr : &*job.own, job.source ? &*job.source : nullptr});
    }
    QuantizeStep step = quantize_pictures(inputs, run.settings, run.sink());
    if (!step.ok) return false;
    if (run.merging()) {
        start_master_palette(run);
        run.colors_before = 0;
        run.merge_over_limit = false;
    }
    for (size_t k = 0; k < members.size(); ++k) {
        ImageJob& job = run.jobs[members[k]];
        job.picture = std::move(step.pictures[k]);
        job.own.reset();
        job.source.reset();
        job.over_limit = false;
        run.background_color = job.picture.palette.colors[0];
        if (run.route != nullptr) run.route->report->inputs[members[k]].colors = job.picture.color_count;
        note_quantized(run, members[k], step.facts[k]);
        if (!palette_steps(run, job, job.picture, nullptr)) return false;
    }
    if (run.merging()) finish_master_palette(run);
    if (banks != nullptr) *banks = std::move(step.banks);
    return true;
}

// Whether the group's colours do not fit as they are.
bool over_limit(const Run& run, const std::vector<size_t>& members) {
    return run.merge_over_limit || std::ranges::any_of(members, [&](size_t i) { return run.jobs[i].over_limit; });
}

// The groups whose colours are reduced together: all pictures of a merging run, else each one.
std::vector<std::vector<size_t>> color_groups(const Run& run) {
    std::vector<std::vector<size_t>> groups;
    for (size_t i = 0; i < run.jobs.size(); ++i) {
        if (run.settings.no_merge || groups.empty()) groups.emplace_back();
        groups.back().push_back(i);
    }
    return groups;
}

// -c256 --quantize: groups that fit are left as they are; the others get one palette of 255 colours.
bool palette_quantize_pass(Run& run) {
    for (const std::vector<size_t>& group : color_groups(run)) {
        if (over_limit(run, group)) {
            if (!reduce_colors(run, group, nullptr)) return false;
            continue;
        }
        for (const size_t i : group) {
            run.jobs[i].own.reset();
            note_quantized(run, i, unchanged_facts(std::nullopt));
        }
        if (!run.settings.quiet) run.say({MessageKind::PALETTE_UNCHANGED});
    }
    return true;
}

// --- Palette banks ----------------------------------------------------------------------

// 16-colour tiles in banks: every image is cut for its map now, as the banks of all of them
// must be known, and may fail, before anything is written. Returns false after saying why.
bool bank_pass(Run& run) {
    const Settings& settings = run.settings;
    const MessageSink messages = run.sink();
    for (const ImageJob& job : run.jobs)
        if (!fits_bank_tiles(job.argument, job.picture, settings, messages)) return false;
    auto cut = [&](const std::vector<size_t>& members) {
        std::vector<BankImage> items;
        for (const size_t i : members) {
            ImageJob& job = run.jobs[i];
            items.push_back({job.argument, slice_image(std::move(job.picture), slice_options(settings), messages)});
        }
        return items;
    };
    // A merging run's pictures index the master palette, the others their own.
    auto palette_of = [&](const std::vector<BankImage>& items) {
        return settings.no_merge ? items.front().tiles.palette : run.master_palette;
    };
    // The banks of a group: drawn, packed, or with --quantize, where the colours do not fit as
    // they are, those of the reduced colours.
    auto step = [&](const std::vector<size_t>& members) {
        const bool quantize = quantizing(settings);
        bool unfit = quantize && over_limit(run, members);
        if (!unfit) {
            std::vector<BankImage> items = cut(members);
            const PaletteRecord palette = palette_of(items);
            BankStep result = settings.tile_banks
                                  ? drawn_banks_step(std::move(items), palette, messages)
                                  : packed_banks_step(std::move(items), palette, settings, map_options(settings),
                                                      messages, quantize ? &unfit : nullptr);
            if (!unfit) {
                if (quantize && result.ok)
                    for (const size_t i : members) note_quantized(run, i, unchanged_facts(result.banks));
                return result;
            }
        }
        std::vector<std::vector<uint16_t>> banks;
        if (!reduce_colors(run, members, &banks)) return BankStep{};
        std::vector<BankImage> items = cut(members);
        const PaletteRecord palette = palette_of(items);
        return given_banks_step(std::move(items), palette, banks, settings, map_options(settings), messages);
    };
    // The palette file then holds the banks: entries beyond them are left out.
    auto take_palette = [](const BankStep& result, PaletteRecord& palette) {
        const size_t n = result.palette.size();
        for (size_t i = 0; i < palette.colors.size(); ++i) {
            palette.colors[i] = i < n ? result.palette[i] : 0;
            palette.used[i] = i < n ? result.used[i] : 0;
        }
        return static_cast<int>(n);
    };
    for (const std::vector<size_t>& group : color_groups(run)) {
        BankStep result = step(group);
        if (!result.ok) return false;
        for (size_t k = 0; k < group.size(); ++k) {
            ImageJob& job = run.jobs[group[k]];
            job.own.reset();
            job.tiles = std::move(result.tiles[k]);
            if (settings.no_merge) job.palette_entries = take_palette(result, job.tiles->palette);
        }
        if (!settings.no_merge) run.master_entries = take_palette(result, run.master_palette);
    }
    return true;
}

// --- Sizes asked for ---------------------------------------------------------------------

// The highest entry of the palette that holds a colour in use; -1 when none does.
int highest_used(const PaletteRecord& palette) {
    for (int i = static_cast<int>(palette.used.size()) - 1; i >= 0; --i)
        if (palette.used[static_cast<size_t>(i)] != 0) return i;
    return -1;
}

// --palette-count: every palette written holds that many entries, none of which cuts off a
// colour in use. Returns false after saying why.
bool fit_palette_counts(Run& run) {
    const Settings& settings = run.settings;
    if (settings.palette_count == 0) return true;
    const int count = static_cast<int>(settings.palette_count);
    if (run.merging()) {
        if (!check_palette_count("the master palette", highest_used(run.master_palette), settings, run.sink()))
            return false;
        run.master_entries = count;
        return true;
    }
    for (ImageJob& job : run.jobs) {
        // The bank modes' palettes hold the banks, whose entries in use they mark.
        const int highest = job.tiles ? highest_used(job.tiles->palette) : job.highest_entry;
        if (!check_palette_count(job.argument, highest, settings, run.sink())) return false;
        job.palette_entries = count;
    }
    return true;
}

// --- Palette and tile files ------------------------------------------------------------

// Reads a file the options name; false after saying why it cannot be read.
bool read_named_file(const Run& run, const std::string& path, const char* what, const char* option,
                     std::vector<uint8_t>& bytes) {
    const ImageError error = run.io.read_file(path, bytes);
    if (error == ImageError::NONE) return true;
    run.say({MessageKind::GIVEN_FILE_UNREADABLE, {static_cast<int64_t>(error)}, {what, path, option}});
    return false;
}

// --palette-from and --tiles-from are read before the pictures; false after saying why not.
bool read_given_files(Run& run) {
    const Settings& settings = run.settings;
    if (!settings.palette_from.empty()) {
        std::vector<uint8_t> bytes;
        if (!read_named_file(run, settings.palette_from, "palette file", "--palette-from", bytes)) return false;
        const DecodeLimits limits{uint64_t{settings.max_memory_mb} << 20};
        std::optional<std::vector<uint16_t>> colors =
            palette_from_file(settings.palette_from, bytes, limits, run.sink());
        if (!colors) return false;
        run.file_palette = std::move(*colors);
        run.palette_searched = std::min(static_cast<int>(run.file_palette.size()), palette_limit(settings));
        lay_file_palette(run.file_palette, run.master_palette);
    }
    if (tile_set_mode(settings) && !settings.tiles_from.empty()) {
        if (!read_named_file(run, settings.tiles_from, "tile file", "--tiles-from", run.tile_file)) return false;
        std::optional<TileSet> set = tile_file_set(settings, run.tile_file, run.sink());
        if (!set) return false;
        run.base_tiles = std::move(*set);
    }
    run.base_tiles.tile_size = tile_size_of(settings);
    run.shared_tiles = run.base_tiles;
    return true;
}

// --- Tile sets --------------------------------------------------------------------------

// --shared-tiles, --tiles-from: every picture is cut and mapped into its tile set now, in
// command-line order, as a shared set's numbers run on from picture to picture and a missing
// tile must stop the run before anything is written. Returns false after saying why.
bool tile_set_pass(Run& run) {
    const Settings& settings = run.settings;
    const MapOptions options = map_options(settings);
    const bool shared = shared_tiles_mode(settings);
    std::optional<std::string> past_limit;  // the picture that took the shared set past the maps' reach
    for (size_t i = 0; i < run.jobs.size(); ++i) {
        ImageJob& job = run.jobs[i];
        if (run.route != nullptr) run.route->input = static_cast<int>(i);
        run.reading = static_cast<int>(i);
        if (!job.tiles) job.tiles = slice_image(std::move(job.picture), slice_options(settings), run.sink());
        job.tiles = as_written(std::move(*job.tiles), settings.color_mode);
        TileSet own;
        if (!shared) own = run.base_tiles;
        TileSet& set = shared ? run.shared_tiles : own;
        job.map = map_picture(job.argument, *job.tiles, set, settings, options, run.sink());
        if (!job.map) return false;
        if (shared && !past_limit && !tile_numbers_fit(set.count, options)) past_limit = job.argument;
        // Without a map the numbers land nowhere: as for any map, a warning.
        if (!settings.save_map && !shared) warn_tile_limits(set.count, options, run.sink());
    }
    if (run.route != nullptr) run.route->input = -1;
    run.reading = -1;
    if (!shared) return true;
    if (past_limit && settings.save_map) {
        run.say(shared_set_unfit_error(settings, run.shared_tiles.count, *past_limit));
        return false;
    }
    if (!settings.save_map) warn_tile_limits(run.shared_tiles.count, options, run.sink());
    const uint32_t block_tiles = run.shared_tiles.count - run.shared_tiles.given;
    if (settings.tile_count && settings.save_tiles && block_tiles > *settings.tile_count) {
        run.say({MessageKind::SHARED_TILES_PAST_COUNT, {block_tiles, *settings.tile_count}, {settings.shared_tiles}});
        return false;
    }
    if (settings.preview) {
        // The maps' pictures are drawn from the block as it will be written; its plain form
        // holds no packing, so it can be made now.
        ArrayWriter scratch{writer_options(settings), {}, [](const Message&) {}, true};
        scratch.options.syntax = Syntax::RAW;
        const TileBlock block = tile_block(run.shared_tiles, run.shared_tiles.given);
        tiles_file(scratch, "", block.tiles, block.map, settings.color_mode, false, settings.tile_count);
        run.shared_pixels = run.tile_file;
        if (!scratch.written.empty())
            run.shared_pixels.insert(run.shared_pixels.end(), scratch.written.back().plain.begin(),
                                     scratch.written.back().plain.end());
        for (const ImageJob& job : run.jobs)
            for (const MapEntry entry : job.map->map)
                run.shared_entries.insert(run.shared_entries.end(),
                                          {static_cast<uint8_t>(entry), static_cast<uint8_t>(entry >> 8)});
        // With -x the tiles are drawn in the first picture's palette.
        if (!run.jobs.empty())
            run.shared_palette.assign(run.jobs.front().tiles->palette.colors.begin(),
                                      run.jobs.front().tiles->palette.colors.end());
    }
    return true;
}

// --- Write pass -------------------------------------------------------------------------

// What writing one image produced, in order: its messages, and its files, whose status lines
// follow their saves. Images can so be made on several threads and still be saved and shown
// in command-line order.
struct WriteStep {
    bool is_file = false;
    Message message;
    OutputFile file;
    bool in_file = false;  // a message given while the next file was made: the report files it there
    OutputFacts facts;     // a file's figures for the report
};

struct WriteRecord {
    std::vector<WriteStep> steps;
    std::exception_ptr failure;
    bool failed = false;  // the image could not be made: the run ends with status 1
    bool making_file = false;
    std::optional<TileCounts> tiles;  // map mode, with a report
    std::optional<MapFacts> map;
    int input = -1;  // the input whose files these are (-1: the master palette's)

    // Its messages concern its input.
    MessageSink sink() {
        return [this](const Message& message) {
            Message own = message;
            if (own.input < 0) own.input = input;
            steps.push_back({false, std::move(own), {}, making_file, {}});
        };
    }
};

// The lead text (unless quiet) goes before the content is made, so that the writers' warnings
// follow it as they always have.
template <typename MakeContent>
void save(const Run& run, WriteRecord& record, const PlannedOutput& planned, MakeContent make_content) {
    OutputFile file;
    file.path = planned.path;
    file.kind = planned.kind;
    file.planned = static_cast<size_t>(&planned - run.plan.outputs.data());
    const Syntax syntax = run.of(planned.input).syntax;
    if (syntax != Syntax::RAW) file.symbol = planned.symbol;
    if (!run.settings.quiet) record.sink()({MessageKind::SAVING, {}, {planned.lead, file.path}});
    record.making_file = true;
    file.content = make_content();
    record.making_file = false;
    // A C file with a header includes it, which gives its arrays their external linkage.
    const PlannedOutput* header = run.plan.header_of(planned);
    if (header != nullptr && syntax == Syntax::C && planned.kind != OutputKind::HEADER) {
        std::string name = header->path;
        strip_directory(name);
        file.content.insert(0, "#include \"" + name + "\"\n\n");
    }
    WriteStep step;
    step.is_file = true;
    step.facts.input = planned.input;
    step.facts.symbol = file.symbol;
    step.file = std::move(file);
    record.steps.push_back(std::move(step));
}

// The report's entry for the file being saved: made by its first warning, if it had one.
OutputFacts& report_entry(WarningRoute& route) {
    std::vector<OutputFacts>& outputs = route.report->outputs;
    if (route.output < 0) {
        outputs.emplace_back();
        route.output = static_cast<int>(outputs.size() - 1);
    }
    return outputs[static_cast<size_t>(route.output)];
}

// Shows and saves what one image (input -1: the master palette) produced, and reports it.
void replay(Run& run, WriteRecord& record, int input) {
    if (record.failure) std::rethrow_exception(record.failure);
    if (record.failed) run.all_saved = false;
    WarningRoute* route = run.route;
    if (route != nullptr) {
        route->input = input;
        if (input >= 0) {
            InputFacts& facts = route->report->inputs[static_cast<size_t>(input)];
            facts.tiles = record.tiles;
            facts.map = std::move(record.map);
        }
    }
    for (WriteStep& step : record.steps) {
        if (!step.is_file) {
            if (route != nullptr && step.in_file) report_entry(*route);
            run.io.messages(step.message);
            continue;
        }
        const bool saved = run.io.save(step.file);
        if (!run.settings.quiet) run.io.messages({MessageKind::SAVED, {saved ? 1 : 0}, {}, {}, input});
        if (!saved) run.all_saved = false;
        if (route != nullptr) {
            OutputFacts& facts = report_entry(*route);
            std::vector<std::string> warnings = std::move(facts.warnings);
            facts = std::move(step.facts);
            facts.warnings = std::move(warnings);
            facts.path = step.file.path;
            facts.kind = step.file.kind;
            facts.file_bytes = step.file.content.size();
            // A file without arrays (a header, a picture) holds its bytes as they are.
            if (facts.arrays == 0) facts.packed_bytes = facts.unpacked_bytes = facts.file_bytes;
            facts.saved = saved;
            route->output = -1;
        }
    }
    if (route != nullptr) route->input = -1;
}

// The arrays a save added to the writer, under the symbol their header gives them (raw data
// has none of its own), with the facts that go with them; and their sizes for the report.
// [before, end) of the writer's arrays; end 0: all after before.
void note_arrays(std::vector<HeaderEntry>& entries, WriteRecord& record, const ArrayWriter& writer, size_t before,
                 const std::string& symbol, std::vector<HeaderMacro> facts, size_t end = 0) {
    OutputFacts& sizes = record.steps.back().facts;
    if (end == 0) end = writer.written.size();
    for (size_t i = before; i < end; ++i) {
        const WrittenArray& array = writer.written[i];
        ++sizes.arrays;
        sizes.packed_bytes += array.bytes;
        sizes.unpacked_bytes += array.unpacked_bytes;
        if (array.compressed && !sizes.codec) sizes.codec = array.codec;
        HeaderEntry entry{array, facts};
        entry.array.symbol = symbol;
        entry.array.plain.clear();  // taken for the previews already where they need it
        entries.push_back(std::move(entry));
    }
}

void save_header(const Run& run, WriteRecord& record, const PlannedOutput& planned, const std::string& name,
                 const std::vector<HeaderEntry>& entries) {
    save(run, record, planned, [&] { return header_file(name, entries, run.of(planned.input).syntax != Syntax::RAW); });
}

// The report's tile counts and map facts of an image in map mode; kept: the tiles it writes (or
// adds to a tile set).
void report_map(WriteRecord& record, const Settings& settings, const TiledImage& tiles, const MapResult& map,
                uint32_t kept) {
    const TileGrid& grid = map.grid;
    TileCounts counts{grid.tiles_across * grid.tiles_down, kept, count_blank_tiles(tiles)};
    MapFacts facts{grid.tiles_across, grid.tiles_down, {}};
    if (!settings.rotscale_map) {
        bool used[16] = {};
        for (const MapEntry entry : map.map) used[entry >> MAP_BANK_SHIFT] = true;
        for (uint32_t bank = 0; bank < 16; ++bank)
            if (used[bank]) facts.banks.push_back(bank);
    }
    record.tiles = counts;
    record.map = std::move(facts);
}

// The plain block of the last array a save added to the writer (none when it added none).
std::vector<uint8_t> take_plain(ArrayWriter& writer, size_t before) {
    if (writer.written.size() <= before) return {};
    return std::move(writer.written.back().plain);
}

// A preview picture goes out like a data file; one that cannot be drawn is skipped with a
// warning, as it changes nothing the console gets.
void save_picture(const Run& run, WriteRecord& record, const PlannedOutput& planned, const Rendered& rendered) {
    const std::string& path = planned.path;
    EncodedPng png;
    if (rendered.error.empty()) png = encode_png(rendered.picture);
    const std::string& error = rendered.error.empty() ? png.error : rendered.error;
    if (!error.empty()) {
        record.sink()({MessageKind::NO_PICTURE, {}, {path, error}});
        return;
    }
    if (!run.settings.quiet) record.sink()({MessageKind::SAVING, {}, {planned.lead, path}});
    WriteStep step;
    step.is_file = true;
    step.facts.input = planned.input;
    step.facts.picture = true;
    step.file.path = path;
    step.file.kind = planned.kind;
    step.file.planned = static_cast<size_t>(&planned - run.plan.outputs.data());
    step.file.content.assign(png.bytes.begin(), png.bytes.end());
    record.steps.push_back(std::move(step));
}

// Palette entries written: those the image or the merge gave, else the mode's whole palette.
int palette_count(int entries, ColorMode mode) { return entries != 0 ? entries : color_limit(mode); }

// The palette words as the palette file holds them (none in true colour).
std::span<const uint16_t> palette_words(const PaletteRecord& palette, ColorMode mode, int entries) {
    if (mode == ColorMode::TRUE_COLOR) return {};
    const int count = palette_count(entries, mode);
    return std::span<const uint16_t>(palette.colors).first(static_cast<size_t>(std::min(count, 256)));
}

// Why a map cannot hold its tiles, and what would make it: fewer tiles, or more numbers.
Message unfit_map_error(const Settings& settings, const std::string& picture, uint32_t kept) {
    const uint32_t limit = map_tile_limit(settings.rotscale_map);
    std::vector<std::string> more;
    if (tile_size_of(settings) < 64) more.push_back("a larger tile size (-t)");
    more.push_back("the picture in parts");
    const std::string helps = tile_limit_remedies(settings, kept, more);
    return {MessageKind::MAP_CANNOT_HOLD_TILES, {kept, settings.vram_offset, limit - 1}, {picture, helps}};
}

// The plain block of the arrays [before, end) of the writer that is its last one.
std::vector<uint8_t> take_plain_of(ArrayWriter& writer, size_t before, size_t end) {
    if (end <= before) return {};
    return std::move(writer.written[end - 1].plain);
}

// With --frame the header tells the frames of the block: their count, and the bytes of one
// (of its pixels in a bitmap, of its entries in a map, whose entries run frame by frame too).
std::vector<HeaderMacro> frame_facts(const Settings& settings, const TiledImage& tiles, ColorMode mode) {
    const TileOrder& order = tiles.order;
    if (order.frame_width == 0 || order.frame_height == 0) return {};
    const uint64_t count = uint64_t{tiles.width / order.frame_width} * (tiles.height / order.frame_height);
    uint64_t bytes = uint64_t{order.frame_width} * order.frame_height * static_cast<uint64_t>(pixel_bits(mode)) / 8;
    if (settings.make_map) {
        const uint64_t entries = uint64_t{order.frame_width / tiles.tile_size} * (order.frame_height / tiles.tile_size);
        bytes = entries * (settings.rotscale_map ? 1 : 2);
    }
    return {{"FrameCount", count}, {"FrameBytes", bytes}};
}

// The tiles a map against a tile set numbers: the tile file's, then the shared block or the
// picture's own added ones; else the block as written.
std::span<const uint8_t> set_pixels(const Run& run, const std::vector<uint8_t>& block, std::vector<uint8_t>& joined) {
    const Settings& settings = run.settings;
    if (!tile_set_mode(settings)) return block;
    if (shared_tiles_mode(settings)) return run.shared_pixels;
    joined = run.tile_file;
    joined.insert(joined.end(), block.begin(), block.end());
    return joined;
}

// A palette for an editor goes out like a preview picture: a file of its own, no header.
void save_editor_palette(const Run& run, WriteRecord& record, const PlannedOutput& planned, const std::string& name,
                         std::span<const uint16_t> colors) {
    if (!run.settings.quiet) record.sink()({MessageKind::SAVING, {}, {planned.lead, planned.path}});
    WriteStep step;
    step.is_file = true;
    step.facts.input = planned.input;
    step.file.path = planned.path;
    step.file.kind = planned.kind;
    step.file.planned = static_cast<size_t>(&planned - run.plan.outputs.data());
    step.file.content = palette_file_text(*run.settings.palette_format, colors, name);
    record.steps.push_back(std::move(step));
}

void write_image(const Run& run, ImageJob& job, ArrayWriter& writer, int input, WriteRecord& record) {
    const Settings& settings = *job.settings;
    const std::string& name = job.base_name;
    record.input = input;
    writer.messages = record.sink();
    writer.options = writer_options(settings);
    writer.keep_plain_blocks = settings.preview;
    // The bank modes cut the picture before the write pass.
    if (!job.tiles) job.tiles = slice_image(std::move(job.picture), slice_options(settings), writer.messages);
    const TiledImage& tiles = *job.tiles;
    const ColorMode mode = settings.color_mode;
    std::vector<HeaderEntry> entries;
    // Only this image's arrays are looked at again.
    writer.written.clear();
    // The previews are drawn from the blocks as written.
    WrittenImage written{tiles.width, tiles.height, tiles.tile_size, tiles.order, {}, {}, {}};
    written.palette = run.merging() ? palette_words(run.master_palette, mode, run.master_entries)
                                    : palette_words(tiles.palette, mode, job.palette_entries);
    std::vector<uint8_t> pixels_block;
    std::vector<uint8_t> map_block;
    std::vector<uint8_t> set_block;  // a tile set's tiles as the map numbers them, for the pictures
    // In map mode the map is built, and its tile counts shown, whatever is written.
    MapResult map;
    if (settings.make_map) {
        const MapOptions options = map_options(settings);
        // Against a tile set the map was made ahead, its counts shown then.
        const bool in_set = job.map.has_value();
        map = in_set ? std::move(*job.map) : build_tile_map(tiles, options, writer.messages);
        job.map.reset();
        if (run.route != nullptr)
            report_map(record, settings, tiles, map, in_set ? static_cast<uint32_t>(map.kept.size()) : map.kept_count);
        // Numbers past the entries' room would run into the flip and bank bits: nothing of the
        // picture is written, and the run fails.
        if (settings.save_map && !tile_numbers_fit(map.kept_count, options)) {
            record.sink()(unfit_map_error(settings, job.argument, map.kept_count));
            record.failed = true;
            return;
        }
    }
    // A tile block that cannot hold the count asked for: nothing of the picture is written either.
    // Against a tile file the picture's block is the tiles it adds; a shared block was checked
    // with its set.
    MapResult added;
    added.kept_count = static_cast<uint32_t>(map.kept.size());
    const MapResult* block = !settings.make_map ? nullptr : tile_set_mode(settings) ? &added : &map;
    if (const std::optional<Message> error =
            shared_tiles_mode(settings) ? std::nullopt : tile_count_error(job.argument, settings, tiles, block)) {
        record.sink()(*error);
        record.failed = true;
        return;
    }
    const std::vector<HeaderMacro> frames = frame_facts(settings, tiles, mode);
    // Each planned file in turn; a header follows the data files it declares, and the pictures
    // are drawn from the blocks those wrote.
    for (const PlannedOutput& planned : run.plan.of_input(input)) {
        const size_t before = writer.written.size();
        switch (planned.kind) {
            case OutputKind::BITMAP: {
                save(run, record, planned, [&] {
                    return bitmap_file(writer, name, tiles, mode, settings.compress_tiles, settings.tile_count);
                });
                pixels_block = take_plain(writer, before);
                std::vector<HeaderMacro> facts{{"Width", tiles.width}, {"Height", tiles.height}};
                facts.insert(facts.end(), frames.begin(), frames.end());
                note_arrays(entries, record, writer, before, planned.symbol, std::move(facts));
                break;
            }
            case OutputKind::TILES:
                save(run, record, planned, [&] {
                    return tiles_file(writer, name, tiles, map, mode, settings.compress_tiles, settings.tile_count);
                });
                pixels_block = take_plain(writer, before);
                note_arrays(entries, record, writer, before, planned.symbol,
                            {{"Count", settings.tile_count.value_or(static_cast<uint32_t>(map.kept.size()))}});
                break;
            case OutputKind::MAP: {
                save(run, record, planned,
                     [&] { return map_file(writer, name, map, settings.rotscale_map, settings.compress_map); });
                map_block = take_plain(writer, before);
                std::vector<HeaderMacro> facts{{"Width", map.grid.tiles_across}, {"Height", map.grid.tiles_down}};
                facts.insert(facts.end(), frames.begin(), frames.end());
                note_arrays(entries, record, writer, before, planned.symbol, std::move(facts));
                break;
            }
            case OutputKind::PALETTE: {
                const std::string label = settings.syntax == Syntax::RAW ? name : name + "_Palette";
                const int count = palette_count(job.palette_entries, mode);
                save(run, record, planned, [&] {
                    return palette_file(writer, label, planned.symbol, tiles.palette, static_cast<uint16_t>(count),
                                        settings.compress_palette);
                });
                note_arrays(entries, record, writer, before, planned.symbol, {{"Count", static_cast<uint64_t>(count)}});
                break;
            }
            case OutputKind::SOURCE: {
                // The arrays as their own files would hold them, one after another; where each
                // ends, for its facts and the previews.
                const std::string label = settings.syntax == Syntax::RAW ? name : name + "_Palette";
                const int count = palette_count(job.palette_entries, mode);
                const std::vector<PlannedArray> arrays = image_arrays(settings, name);
                std::vector<size_t> ends;
                save(run, record, planned, [&] {
                    std::string text;
                    for (const PlannedArray& array : arrays) {
                        if (!text.empty()) text += "\n";
                        switch (array.kind) {
                            case OutputKind::BITMAP:
                                text += bitmap_file(writer, name, tiles, mode, settings.compress_tiles,
                                                    settings.tile_count);
                                break;
                            case OutputKind::TILES:
                                text += tiles_file(writer, name, tiles, map, mode, settings.compress_tiles,
                                                   settings.tile_count);
                                break;
                            case OutputKind::MAP:
                                text += map_file(writer, name, map, settings.rotscale_map, settings.compress_map);
                                break;
                            default:
                                text += palette_file(writer, label, array.symbol, tiles.palette,
                                                     static_cast<uint16_t>(count), settings.compress_palette);
                                break;
                        }
                        ends.push_back(writer.written.size());
                    }
                    return text;
                });
                size_t start = before;
                for (size_t a = 0; a < arrays.size(); ++a) {
                    const PlannedArray& array = arrays[a];
                    std::vector<HeaderMacro> facts;
                    if (array.kind == OutputKind::BITMAP) facts = {{"Width", tiles.width}, {"Height", tiles.height}};
                    if (array.kind == OutputKind::TILES)
                        facts = {{"Count", settings.tile_count.value_or(static_cast<uint32_t>(map.kept.size()))}};
                    if (array.kind == OutputKind::MAP)
                        facts = {{"Width", map.grid.tiles_across}, {"Height", map.grid.tiles_down}};
                    if (array.kind == OutputKind::BITMAP || array.kind == OutputKind::MAP)
                        facts.insert(facts.end(), frames.begin(), frames.end());
                    if (array.kind == OutputKind::PALETTE) facts = {{"Count", static_cast<uint64_t>(count)}};
                    if (array.kind == OutputKind::MAP)
                        map_block = take_plain_of(writer, start, ends[a]);
                    else if (array.kind != OutputKind::PALETTE)
                        pixels_block = take_plain_of(writer, start, ends[a]);
                    note_arrays(entries, record, writer, start, array.symbol, std::move(facts), ends[a]);
                    start = ends[a];
                }
                break;
            }
            case OutputKind::HEADER:
                save_header(run, record, planned, name, entries);
                break;
            case OutputKind::PREVIEW:
                written.pixels = set_pixels(run, pixels_block, set_block);
                written.map = map_block;
                save_picture(run, record, planned, render_image_preview(settings, written));
                break;
            case OutputKind::TILE_SHEET:
                written.pixels = set_pixels(run, pixels_block, set_block);
                written.map = map_block;
                save_picture(run, record, planned, render_tile_sheet(settings, written));
                break;
            case OutputKind::EDITOR_PALETTE:
                save_editor_palette(run, record, planned, name,
                                    palette_words(tiles.palette, mode, job.palette_entries));
                break;
            case OutputKind::PALETTE_PICTURE:
                save_picture(run, record, planned, render_palette(written.palette));
                break;
            case OutputKind::MASTER_PALETTE:
            case OutputKind::MASTER_PALETTE_PICTURE:
            case OutputKind::SHARED_TILES:
            case OutputKind::DEPFILE:
            case OutputKind::REPORT:
            case OutputKind::UNPACKED_PICTURE:
                break;  // the run's own, not an image's, or no conversion's
        }
    }
}

// The fixed LZ77 coder's ring carries over from block to block, so its blocks are made in order.
bool order_matters(const Settings& settings) {
    const bool compressing = settings.compress_tiles || settings.compress_map || settings.compress_palette;
    return compressing && settings.codec.value_or(settings.compressor) == Compressor::LZ77;
}

unsigned job_count(const Run& run) {
    const Settings& settings = run.settings;
    unsigned jobs = settings.jobs != 0 ? settings.jobs : std::max(1u, std::thread::hardware_concurrency());
    if (order_matters(settings)) jobs = 1;
    for (const ImageJob& job : run.jobs)
        if (order_matters(*job.settings)) jobs = 1;
    return jobs;
}

// Threads are handed runs of consecutive images, a few runs per thread so that they finish
// together, but of at least MIN_BATCH_PIXELS in all: small pictures go many at a time, as
// handing one over costs more than making it.
constexpr uint64_t MIN_BATCH_PIXELS = uint64_t{1} << 14;
constexpr uint64_t MAX_BATCH_PIXELS = uint64_t{1} << 18;
constexpr uint64_t BATCHES_PER_THREAD = 4;

// The pixels of a picture still to be written, whether cut already (bank modes) or not.
uint64_t pixels_of(const ImageJob& job) {
    return job.tiles ? uint64_t{job.tiles->width} * job.tiles->height
                     : uint64_t{job.picture.width} * job.picture.height;
}

// Where each batch of images begins, and the end of the last one.
std::vector<size_t> batch_starts(const std::vector<ImageJob>& jobs, unsigned threads) {
    uint64_t total = 0;
    for (const ImageJob& job : jobs) total += std::max<uint64_t>(1, pixels_of(job));
    const uint64_t target =
        std::clamp(total / (uint64_t{threads} * BATCHES_PER_THREAD), MIN_BATCH_PIXELS, MAX_BATCH_PIXELS);
    std::vector<size_t> starts{0};
    uint64_t pixels = 0;
    for (size_t i = 0; i < jobs.size(); ++i) {
        pixels += std::max<uint64_t>(1, pixels_of(jobs[i]));
        if (pixels >= target || i + 1 == jobs.size()) {
            starts.push_back(i + 1);
            pixels = 0;
        }
    }
    return starts;
}

// The interrupts that remove a save's temporary file are held back in the threads started while
// it lives, so that only the saving thread takes them, and never while it is making that file
// known to the handler.
class InterruptsBlocked {
public:
    InterruptsBlocked() {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&blocked, signal_number);
        ::pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
    }
    ~InterruptsBlocked() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    InterruptsBlocked(const InterruptsBlocked&) = delete;
    InterruptsBlocked& operator=(const InterruptsBlocked&) = delete;

private:
    sigset_t previous_;
};

// Starts up to `count` threads running `work`; as many as the system allows (thread or memory
// limits), which may be none.
// Under an address-space limit (ulimit -v) every thread's stack takes its share of the room:
// threads started until the room runs out would leave none for the pictures, so at most half
// of it goes to stacks.
unsigned threads_the_room_allows(unsigned count) {
    rlimit space{};
    if (::getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur == RLIM_INFINITY) return count;
    rlimit stack{};
    constexpr uint64_t DEFAULT_STACK = uint64_t{8} << 20;
    const uint64_t per_thread = ::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY
                                    ? std::max<uint64_t>(stack.rlim_cur, 1)
                                    : DEFAULT_STACK;
    const uint64_t room = uint64_t{space.rlim_cur} / 2 / per_thread;
    return static_cast<unsigned>(std::clamp<uint64_t>(room, 1, count));
}

template <typename Work>
std::vector<std::thread> start_threads(unsigned count, const Work& work) {
    std::vector<std::thread> threads;
    const InterruptsBlocked blocked;
    count = threads_the_room_allows(count);
    try {
        threads.reserve(count);
        for (unsigned t = 0; t < count; ++t) threads.emplace_back(work);
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    return threads;
}

// Batches of images are made by up to `jobs` threads, at most a few batches ahead of the one
// being saved, and saved and shown in order by this thread. Returns false when no thread could
// be started, before anything is done.
bool write_images_in_parallel(Run& run, const std::vector<size_t>& starts, unsigned jobs) {
    const size_t n = run.jobs.size();
    const size_t batches = starts.size() - 1;
    std::vector<WriteRecord> records(n);
    std::vector<char> done(batches, 0);
    std::mutex mutex;
    std::condition_variable made, room;
    size_t next = 0;      // the next batch to make
    size_t replayed = 0;  // batches saved
    bool stop = false;
    size_t window = 0;  // batches made ahead of the one being saved, set once the threads run
    auto work = [&] {
        // A writer that cannot be made fails the images this thread takes, as they are replayed.
        std::optional<ArrayWriter> writer;
        std::exception_ptr no_writer;
        try {
            writer.emplace(ArrayWriter{writer_options(run.settings), {}, {}, run.settings.preview});
        } catch (...) {
            no_writer = std::current_exception();
        }
        for (;;) {
            size_t b = 0;
            {
                std::unique_lock lock(mutex);
                room.wait(lock, [&] { return stop || next >= batches || next < replayed + window; });
                if (stop || next >= batches) return;
                b = next++;
            }
            for (size_t i = starts[b]; i < starts[b + 1]; ++i) {
                try {
                    if (no_writer) std::rethrow_exception(no_writer);
                    write_image(run, run.jobs[i], *writer, static_cast<int>(i), records[i]);
                } catch (...) {
                    records[i].failure = std::current_exception();
                    break;
                }
            }
            {
                std::lock_guard lock(mutex);
                done[b] = 1;
            }
            made.notify_one();
        }
    };
    std::vector<std::thread> threads = start_threads(jobs, work);
    if (threads.empty()) return false;
    {
        std::lock_guard lock(mutex);
        window = threads.size() * 2;
    }
    room.notify_all();
    std::exception_ptr failure;
    for (size_t b = 0; b < batches && !failure; ++b) {
        if (run.io.starting_image) run.io.starting_image(starts[b], n, run.jobs[starts[b]].argument);
        {
            std::unique_lock lock(mutex);
            made.wait(lock, [&] { return done[b] != 0; });
        }
        for (size_t i = starts[b]; i < starts[b + 1]; ++i) {
            if (run.io.starting_image && i != starts[b]) run.io.starting_image(i, n, run.jobs[i].argument);
            try {
                replay(run, records[i], static_cast<int>(i));
            } catch (...) {
                failure = std::current_exception();
            }
            records[i] = WriteRecord{};
            if (failure) break;
        }
        {
            std::lock_guard lock(mutex);
            replayed = b + 1;
            // After a failure no other image is started: the run ends with it.
            if (failure) stop = true;
        }
        room.notify_all();
    }
    for (std::thread& thread : threads) thread.join();
    if (failure) std::rethrow_exception(failure);
    return true;
}

void write_pass(Run& run) {
    const Settings& settings = run.settings;
    ArrayWriter writer{writer_options(settings), {}, {}, settings.preview};
    const std::vector<size_t> starts = batch_starts(run.jobs, job_count(run));
    const unsigned jobs = static_cast<unsigned>(std::min<size_t>(job_count(run), starts.size() - 1));
    // Without a thread to spare the images are made here, one after another.
    if (jobs <= 1 || !write_images_in_parallel(run, starts, jobs)) {
        for (size_t i = 0; i < run.jobs.size(); ++i) {
            if (run.io.starting_image) run.io.starting_image(i, run.jobs.size(), run.jobs[i].argument);
            WriteRecord record;
            write_image(run, run.jobs[i], writer, static_cast<int>(i), record);
            replay(run, record, static_cast<int>(i));
        }
    }
    // The shared tiles and the master palette, each with its header and picture.
    const std::span<const PlannedOutput> own = run.plan.of_input(-1);
    if (own.empty()) return;
    WriteRecord record;
    writer.messages = record.sink();
    writer.options = writer_options(settings);
    writer.keep_plain_blocks = settings.preview;
    std::vector<HeaderEntry> entries;
    std::string header_name;  // of the data file the next header declares
    const std::span<const uint16_t> master_words =
        palette_words(run.master_palette, settings.color_mode, run.master_entries);
    for (const PlannedOutput& planned : own) {
        const size_t before = writer.written.size();
        switch (planned.kind) {
            case OutputKind::SHARED_TILES: {
                std::string stem = shared_tiles_stem(settings);
                strip_directory(stem);
                const TileBlock block = tile_block(run.shared_tiles, run.shared_tiles.given);
                save(run, record, planned, [&] {
                    return tiles_file(writer, stem, block.tiles, block.map, settings.color_mode,
                                      settings.compress_tiles, settings.tile_count);
                });
                note_arrays(entries, record, writer, before, planned.symbol,
                            {{"Count", settings.tile_count.value_or(static_cast<uint32_t>(block.map.kept.size()))}});
                header_name = settings.shared_tiles;
                break;
            }
            case OutputKind::TILE_SHEET: {
                WrittenImage written{0, 0, run.shared_tiles.tile_size, {}, run.shared_pixels, run.shared_entries, {}};
                const std::span<const uint16_t> first_palette(run.shared_palette);
                written.palette =
                    run.merging()
                        ? master_words
                        : first_palette.first(std::min<size_t>(first_palette.size(), color_limit(settings.color_mode)));
                save_picture(run, record, planned, render_tile_sheet(settings, written));
                break;
            }
            case OutputKind::EDITOR_PALETTE: {
                std::string stem = settings.palette_name;
                strip_extension(stem);
                strip_directory(stem);
                save_editor_palette(run, record, planned, stem, master_words);
                break;
            }
            case OutputKind::MASTER_PALETTE: {
                std::string stripped = settings.palette_name;
                strip_extension(stripped);
                const std::string label =
                    settings.syntax == Syntax::RAW ? std::string("Master palette") : stripped + "_Palette";
                const int count = palette_count(run.master_entries, settings.color_mode);
                save(run, record, planned, [&] {
                    return palette_file(writer, label, planned.symbol, run.master_palette, static_cast<uint16_t>(count),
                                        settings.compress_palette);
                });
                note_arrays(entries, record, writer, before, planned.symbol, {{"Count", static_cast<uint64_t>(count)}});
                header_name = settings.palette_name;
                break;
            }
            case OutputKind::HEADER:
                save_header(run, record, planned, header_name, entries);
                entries.clear();
                break;
            case OutputKind::MASTER_PALETTE_PICTURE:
                save_picture(run, record, planned, render_palette(master_words));
                break;
            default:
                break;
        }
    }
    replay(run, record, -1);
}

}  // namespace

int run_conversion(const Settings& settings, const OutputPlan& plan, std::span<const std::string> files,
                   const RunIo& io, RunReport* report, std::span<const Settings> pictures) {
    // With a report, every message passes the route on its way out, which files the warnings.
    WarningRoute route{report};
    RunIo routed = io;
    if (report != nullptr) {
        *report = {};
        for (const std::string& file : files) report->inputs.push_back({file, make_base_name(file)});
        routed.messages = [&route, &io](const Message& message) {
            route.file(message);
            io.messages(message);
        };
    }
    Run run{settings, routed, plan, {}, {}, 0, 0, true};
    if (report != nullptr) run.route = &route;
    start_master_palette(run);
    run.jobs.resize(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        run.jobs[i].argument = files[i];
        run.jobs[i].base_name = make_base_name(files[i]);
        run.jobs[i].settings = pictures.empty() ? &settings : &pictures[i];
    }

    const bool palette_quantizing = quantizing(settings) && !bank_mode(settings);
    if (!check_quantize_settings(settings, run.sink()) || !check_bank_settings(settings, run.sink()) ||
        !check_size_settings(settings, run.sink()) ||
        !std::all_of(pictures.begin(), pictures.end(),
                     [&run](const Settings& own) { return check_size_settings(own, run.sink()); }) ||
        !check_sharing_settings(settings, run.sink()) || !read_given_files(run) || !read_pass(run) ||
        (palette_quantizing && !palette_quantize_pass(run)) || (bank_mode(settings) && !bank_pass(run)) ||
        !fit_palette_counts(run) || (tile_set_mode(settings) && !tile_set_pass(run))) {
        if (report != nullptr) report->status = 1;
        return 1;
    }
    if (report != nullptr && run.merging()) {
        const std::span<const uint16_t> words =
            palette_words(run.master_palette, settings.color_mode, run.master_entries);
        report->master_palette.assign(words.begin(), words.end());
        report->master_colors_used = count_used_colors(run.master_palette);
    }
    write_pass(run);
    run.jobs.clear();

    run.say({MessageKind::TOTALS, {static_cast<int64_t>(files.size())}});
    if (!settings.quiet && run.merging())
        run.say({MessageKind::COLORS_SAVED, {run.colors_before, count_used_colors(run.master_palette)}});
    const int status = run.all_saved ? 0 : 1;
    if (report != nullptr) {
        report->completed = true;
        report->status = status;
    }
    return status;
}

}  // namespace tessoir
