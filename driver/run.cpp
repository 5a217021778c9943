#include "driver/run.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "driver/messages.h"
#include "driver/names.h"
#include "driver/settings.h"
#include "driver/write_pass.h"
#include "image/image.h"
#include "image/transforms.h"
#include "output/array_writer.h"
#include "palette/palette.h"

namespace {

// Loads every image and brings palettes and pixels into their final form. Returns false
// after printing why the run cannot go on.
bool read_pass(int first, const char* const* argv, RunState& run) {
    for (size_t i = 0; i < run.images.size(); ++i) {
        const char* argument = argv[first + i];
        if (!settings.quiet) std::printf("Reading: %-24s ", argument);
        run.images[i] = std::make_unique<ImageRecord>();
        if (const ImageError error = load_image(argument, *run.images[i]); error != ImageError::NONE) {
            std::fflush(stdout);
            std::fprintf(stderr, "\n%s%s\n", PREFIX_ERROR, image_error_text(error));
            return false;
        }
        ImageRecord& image = *run.images[i];
        PaletteRecord& palette = run.image_palettes[i];
        if (!settings.quiet)
            std::printf("(%3dx%3d pixel, %3d colors)\n", static_cast<int>(image.width), static_cast<int>(image.height),
                        image.color_count);

        init_palette(palette);
        palette_from_image(image.palette, palette, image.color_count);
        if (settings.transparent_color != 0)
            swap_colors(image, palette, 0, static_cast<uint8_t>(settings.transparent_color));
        run.background_color = palette.colors[0];

        if (settings.color_depth != TRUE_COLOR_DEPTH && !settings.no_merge) {
            run.colors_before += mark_used_colors(palette, image);
            const int used = count_used_colors(palette);
            if (used > settings.color_depth) {
                std::fflush(stdout);
                std::fprintf(stderr, "\n%simage has %d unique colors, but max. color count is %d!\n\n", PREFIX_ERROR,
                             used, settings.color_depth);
                return false;
            }
            std::fflush(stdout);
            if (merge_palette(palette, run.master_palette) != 0) return false;
            if (count_used_colors(run.master_palette) > settings.color_depth) {
                std::fprintf(stderr, "\n%smaster palette exceeds max. color count of %d!\n\n", PREFIX_ERROR,
                             settings.color_depth);
                return false;
            }
            remap_pixels(image, palette);
        }
        if (settings.color_offset != 0)
            add_color_offset(image, static_cast<uint8_t>(settings.color_offset), settings.force_offset_add);
        replace_color(EMPTY_COLOR, 0, palette);
    }
    replace_color(EMPTY_COLOR, 0, run.master_palette);
    // An index-0 colour that was never defined (say -a named an index beyond the image's
    // colours) is no colour word; it is written as black like every other empty slot.
    run.master_palette.colors[0] = run.background_color == EMPTY_COLOR ? 0 : run.background_color;
    return true;
}

}  // namespace

int run_conversion(int argc, const char* const* argv) {
    set_defaults();
    compressor = COMPRESSOR_LZ77;
    set_align_arrays(false);
    const int first = parse_options(argc, argv);
    print_banner(settings.quiet);
    if (first == 0) {
        std::fflush(stdout);
        print_usage(argv[0]);
        return 1;
    }
    if (settings.tile_size == 0) settings.tile_size = 1;
    set_section_name(settings.section_name);

    RunState run;
    init_palette(run.master_palette);
    run.master_palette.used[0] = 1;
    run.master_palette.count = static_cast<int16_t>(settings.color_depth);
    const size_t n = static_cast<size_t>(argc - first);
    run.images.resize(n);
    run.image_palettes.resize(n);
    for (size_t i = 0; i < n; ++i) run.base_names.push_back(make_base_name(argv[first + i]));

    if (!read_pass(first, argv, run)) {
        run.images.clear();
        return 1;
    }
    const bool all_saved = write_pass(run);

    run.images.clear();
    std::printf("\nTotal files read & converted.: %3d\n", static_cast<int>(n));
    if (!settings.quiet && settings.color_depth != TRUE_COLOR_DEPTH && !settings.no_merge) {
        const int after = count_used_colors(run.master_palette);
        std::printf(
            "Colors used before converting: %3d\nColors used after converting.: %3d\n"
            "Colors saved.................: %3d\n",
            run.colors_before, after, run.colors_before - after);
    }
    return all_saved ? 0 : 1;
}
