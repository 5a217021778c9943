/*
 * Builds the ordered list of files a run writes, before any of them is made. plan_run appends one
 * group of outputs per input and then a last group for the run's own files, noting where each
 * group starts and stops in first and end. image_arrays settles which data arrays an image has,
 * and plan_run turns them into separate data files or one source file. of_input cuts a group out
 * of the flat list by those bounds, and find and header_of search within such a group.
 */
#include "driver/output_plan.h"

#include "driver/names.h"
#include "driver/previews.h"
#include "output/symbol.h"

namespace tessoir {

// The switch names every enumerator and has no default, so a compiler can warn when a new kind is
// added without a name. REPORT leaves the switch for the final return, which also covers a value
// outside the enum.
std::string_view kind_name(OutputKind kind) {
    switch (kind) {
        case OutputKind::BITMAP:
            return "bitmap";
        case OutputKind::TILES:
            return "tiles";
        case OutputKind::MAP:
            return "map";
        case OutputKind::PALETTE:
            return "palette";
        case OutputKind::MASTER_PALETTE:
            return "master_palette";
        case OutputKind::HEADER:
            return "header";
        case OutputKind::DEPFILE:
            return "depfile";
        case OutputKind::PREVIEW:
            return "preview";
        case OutputKind::TILE_SHEET:
            return "tile_sheet";
        case OutputKind::PALETTE_PICTURE:
            return "palette_picture";
        case OutputKind::MASTER_PALETTE_PICTURE:
            return "master_palette_picture";
        case OutputKind::SOURCE:
            return "source";
        case OutputKind::SHARED_TILES:
            return "shared_tiles";
        case OutputKind::EDITOR_PALETTE:
            return "editor_palette";
        case OutputKind::UNPACKED_PICTURE:
            return "unpacked_picture";
        case OutputKind::REPORT:
            break;
    }
    return "report";
}

std::span<const PlannedOutput> OutputPlan::of_input(int input) const {
    // A negative input selects the last group, the run's own: with two inputs, first has three
    // entries and -1 gives group 2. On an empty plan the subtraction wraps to the largest size_t,
    // which the next test turns into an empty span.
    const size_t group = input < 0 ? first.size() - 1 : static_cast<size_t>(input);
    if (group >= first.size()) return {};
    return std::span(outputs).subspan(first[group], end[group] - first[group]);
}

const PlannedOutput* OutputPlan::find(int input, OutputKind kind) const {
    for (const PlannedOutput& planned : of_input(input))
        if (planned.kind == kind) return &planned;
    return nullptr;
}

// Works by address, so planned must be an element of this plan's outputs; a copy gives null. So
// does the dependency file or the report, which lie past the last group's end. Scanning forward
// relies on plan_run adding a header after its data files. In the run's group the shared tiles and
// the master palette both get headers or neither does, so the tiles cannot pick up the palette's.
const PlannedOutput* OutputPlan::header_of(const PlannedOutput& planned) const {
    const std::span<const PlannedOutput> group = of_input(planned.input);
    if (group.empty() || &planned < group.data() || &planned >= group.data() + group.size()) return nullptr;
    for (const PlannedOutput* next = &planned + 1; next < group.data() + group.size(); ++next)
        if (next->kind == OutputKind::HEADER) return next;
    return nullptr;
}

namespace {

// A name up to its extension; a dot in a folder name is no extension.
std::string stem_of(std::string name) {
    // For "gfx.v2/tiles.c" the dot at 12 is past the slash at 6, leaving "gfx.v2/tiles"; for
    // "gfx.v2/tiles" the dot at 3 is before the slash, and the name stays whole.
    const size_t slash = name.find_last_of("/\\");
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
    return name;
}

// A picture writes tiles of its own unless they all go to the shared block, or all come from a
// tile file.
bool own_tiles(const Settings& settings) {
    // The shared block counts in map mode only; without a map the shared_tiles name has no effect
    // here.
    const bool shared = settings.make_map && !settings.shared_tiles.empty();
    return settings.save_tiles && !shared && (settings.tiles_from.empty() || settings.tiles_from_append);
}

}  // namespace

std::string shared_tiles_stem(const Settings& settings) { return stem_of(settings.shared_tiles); }

// The order matters to plan_run: the first array's symbol stands for a single source file, and a
// palette is recognised by being last. make_map decides between bitmap and tiles, so an image
// never has both.
std::vector<PlannedArray> image_arrays(const Settings& settings, const std::string& name) {
    std::vector<PlannedArray> arrays;
    if (!settings.make_map && settings.save_tiles) arrays.push_back({OutputKind::BITMAP, image_symbol(name, "_Bitmap")});
    if (settings.make_map && own_tiles(settings)) arrays.push_back({OutputKind::TILES, image_symbol(name, "_Tiles")});
    if (settings.make_map && settings.save_map) arrays.push_back({OutputKind::MAP, image_symbol(name, "_Map")});
    if (settings.color_mode != ColorMode::TRUE_COLOR && settings.no_merge && settings.save_palette)
        arrays.push_back({OutputKind::PALETTE, image_symbol(name, "_Palette")});
    return arrays;
}

OutputPlan plan_run(const Settings& settings, std::span<const std::string> files, std::span<const Settings> pictures) {
    OutputPlan plan;
    std::vector<PlannedOutput>& out = plan.outputs;
    // Plans files of the write pass, hence after_run false; the dependency file and report are
    // pushed directly with true.
    auto add = [&](std::string path, OutputKind kind, int input, std::string symbol, std::string lead) {
        out.push_back({std::move(path), kind, input, std::move(symbol), std::move(lead), false});
    };
    if (!settings.unpack_path.empty()) {
        // Group 0 is [0, 1), the picture, and the run's group is [1, 1), empty. The dependency
        // file lands at index 1, outside both.
        plan.first = {0, 1};
        add(settings.unpack_path, OutputKind::UNPACKED_PICTURE, 0, "", "Saving picture to: ");
        plan.end = {1, 1};
        if (!settings.depfile.empty()) out.push_back({settings.depfile, OutputKind::DEPFILE, -1, "", "", true});
        return plan;
    }
    const bool shared = settings.make_map && !settings.shared_tiles.empty();
    for (size_t i = 0; i < files.size(); ++i) {
        // When pictures is not empty it must hold an entry for each file, as it is indexed by the
        // file's position.
        const Settings& own = pictures.empty() ? settings : pictures[i];
        const std::string name = make_base_name(files[i]);
        const int input = static_cast<int>(i);
        // Noted even when the image ends up writing nothing: first and end are then equal, and
        // group numbers stay in step with input numbers.
        plan.first.push_back(out.size());
        const std::vector<PlannedArray> arrays = image_arrays(own, name);
        if (own.single_file && !arrays.empty()) {
            // One source file: its name is the image's, with the syntax's extension alone.
            add(output_path(own, name, ""), OutputKind::SOURCE, input, arrays.front().symbol, "Saving source to: ");
        } else {
            for (const PlannedArray& array : arrays) {
                switch (array.kind) {
                    case OutputKind::BITMAP:
                        add(output_path(own, name, own.tile_suffix), array.kind, input, array.symbol,
                            "Saving bitmap data to: ");
                        break;
                    case OutputKind::TILES:
                        add(output_path(own, name, own.tile_suffix), array.kind, input, array.symbol,
                            own.syntax == Syntax::RAW ? "Saving tiled raw bitmap data to: "
                                                      : "Saving tiled bitmap data to: ");
                        break;
                    case OutputKind::MAP:
                        add(output_path(own, name, own.map_suffix), array.kind, input, array.symbol,
                            "Saving map data to: ");
                        break;
                    default:
                        add(output_path(own, name, own.palette_suffix), array.kind, input, array.symbol,
                            "Saving palette data to: ");
                        break;
                }
            }
        }
        // Asks the arrays, not the planned files, so a palette held inside a single source file
        // still gets its picture and editor file.
        const bool own_palette = !arrays.empty() && arrays.back().kind == OutputKind::PALETTE;
        // A header declares the arrays of the image's data files: none, no header.
        if (own.write_header && out.size() > plan.first.back())
            add(own.output_dir + name + ".h", OutputKind::HEADER, input, "", "Saving header to: ");
        if (own.preview) {
            // The picture of the screen needs the pixels and, in map mode, the map.
            if (own.save_tiles && (!own.make_map || own.save_map))
                add(preview_path(own, name), OutputKind::PREVIEW, input, "", "Saving preview to: ");
            // Tiles that go to the shared block get one sheet in the run's group instead.
            if (own.make_map && own_tiles(own))
                add(tile_sheet_path(own, name), OutputKind::TILE_SHEET, input, "", "Saving tile sheet to: ");
            if (own_palette)
                add(palette_picture_path(own, name), OutputKind::PALETTE_PICTURE, input, "",
                    "Saving palette picture to: ");
        }
        if (own_palette && own.palette_format)
            add(own.output_dir + name + std::string(palette_file_extension(*own.palette_format)),
                OutputKind::EDITOR_PALETTE, input, "", "Saving palette for an editor to: ");
        plan.end.push_back(out.size());
    }
    // Opens the run's group. Two images with a bitmap and a header each, then a master palette
    // with its header, give first 0, 2, 4 and end 2, 4, 6.
    plan.first.push_back(out.size());
    if (shared && settings.save_tiles) {
        const std::string stem = shared_tiles_stem(settings);
        // A copy, because the symbol drops the folder while the tile sheet's path keeps it. For
        // "gfx/block.bin" the header is "gfx/block.bin.h" and the sheet "gfx/block.tiles.png",
        // both under output_dir.
        std::string symbol_base = stem;
        strip_directory(symbol_base);
        add(output_path(settings, settings.shared_tiles, ""), OutputKind::SHARED_TILES, -1,
            image_symbol(symbol_base, "_Tiles"), "\nSaving shared tiles to: ");
        if (settings.write_header)
            add(settings.output_dir + settings.shared_tiles + ".h", OutputKind::HEADER, -1, "", "Saving header to: ");
        if (settings.preview)
            add(tile_sheet_path(settings, stem), OutputKind::TILE_SHEET, -1, "", "Saving tile sheet to: ");
    }
    // The counterpart of the palette test in image_arrays: no_merge gives each image its own
    // palette, otherwise there is this one for the run.
    if (settings.save_palette && settings.color_mode != ColorMode::TRUE_COLOR && !settings.no_merge) {
        std::string stripped = settings.palette_name;
        strip_extension(stripped);
        add(output_path(settings, settings.palette_name, ""), OutputKind::MASTER_PALETTE, -1,
            make_symbol(stripped + "_Palette"), "\nSaving masterpalette to..: ");
        // The palette file's own name and ".h", as its data file is that name and ".c".
        if (settings.write_header)
            add(settings.output_dir + settings.palette_name + ".h", OutputKind::HEADER, -1, "", "Saving header to: ");
        if (settings.preview)
            add(master_palette_picture_path(settings), OutputKind::MASTER_PALETTE_PICTURE, -1, "",
                "Saving palette picture to: ");
        if (settings.palette_format)
            add(settings.output_dir + stem_of(settings.palette_name) + std::string(palette_file_extension(*settings.palette_format)),
                OutputKind::EDITOR_PALETTE, -1, "", "Saving palette for an editor to: ");
    }
    // Must come before the dependency file and report are appended, or of_input(-1) would return
    // them among the files of the write pass.
    plan.end.push_back(out.size());
    if (!settings.tiles_from.empty()) plan.read_files.push_back(settings.tiles_from);
    if (!settings.palette_from.empty()) plan.read_files.push_back(settings.palette_from);
    if (!settings.depfile.empty()) out.push_back({settings.depfile, OutputKind::DEPFILE, -1, "", "", true});
    if (!settings.report_path.empty()) out.push_back({settings.report_path, OutputKind::REPORT, -1, "", "", true});
    return plan;
}

}  // namespace tessoir
