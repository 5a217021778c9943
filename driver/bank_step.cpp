#include "driver/bank_step.h"

#include <algorithm>

#include "base/gba.h"
#include "palette/banks.h"
#include "tiles/tile_banks.h"

namespace {

const char* bank_option(const Settings& settings) { return settings.tile_banks ? "--tile-banks" : "--pack-banks"; }

void error(const MessageSink& messages, const std::string& text) {
    messages(Stream::ERR, format_text("\n%s%s\n\n", PREFIX_ERROR, text.c_str()));
}

}  // namespace

bool check_bank_settings(const Settings& settings, const MessageSink& messages) {
    if (!bank_mode(settings)) return true;
    if (settings.tile_banks && settings.pack_banks != 0) {
        error(messages, "--tile-banks and --pack-banks cannot be used together");
        return false;
    }
    const char* option = bank_option(settings);
    if (settings.color_mode != ColorMode::COLORS_16 || !settings.make_map) {
        error(messages, format_text("%s needs 16-color map mode (-c16 with -m or -M)", option));
        return false;
    }
    if (settings.rotscale_map) {
        error(messages, format_text("%s needs a text background map: -rs maps have no palette banks", option));
        return false;
    }
    if (settings.color_offset != 0) {
        error(messages, format_text("-C cannot be used with %s: the palette indices are its own", option));
        return false;
    }
    if (settings.tile_banks && settings.map_bank != 0) {
        error(messages, "-b cannot be used with --tile-banks: the picture's indices give the banks");
        return false;
    }
    return true;
}

bool fits_bank_tiles(const std::string& name, const IndexedImage& image, const Settings& settings,
                     const MessageSink& messages) {
    const uint32_t tile = tile_size_of(settings);
    const uint32_t meta = settings.metatile_size;
    const FittingCuts cuts = fitting_cuts(image.width, image.height, tile, meta);
    const bool fits = cuts.tiles && (meta == 0 || cuts.metatiles);
    if (!fits) {
        error(messages, format_text("%s: %s needs the width and height to be multiples of the tile size%s",
                                    name.c_str(), bank_option(settings), meta != 0 ? " and the metatile size" : ""));
    }
    return fits;
}

bool overlay_palette(const std::string& name, const PaletteRecord& image_palette, PaletteRecord& master,
                     const MessageSink& messages) {
    const int count = std::clamp<int>(image_palette.count, 0, 256);
    for (int i = 1; i < count; ++i) {
        if (!image_palette.used[i]) continue;
        const uint16_t color = image_palette.colors[i];
        if (master.used[i] && master.colors[i] != color && i % BANK_COLORS != 0) {
            error(messages, format_text("%s gives palette index %d another color (0x%04X) than an earlier picture "
                                        "(0x%04X); with --tile-banks the pictures share one palette",
                                        name.c_str(), i, color, master.colors[i]));
            return false;
        }
        if (!master.used[i]) {
            master.colors[i] = color;
            master.used[i] = 1;
        }
    }
    return true;
}

BankStep drawn_banks_step(std::vector<BankImage> images, const PaletteRecord& palette, const MessageSink& messages) {
    BankStep step;
    int highest = 0;
    std::vector<std::vector<uint8_t>> banks;
    for (const BankImage& item : images) {
        DrawnBanks drawn = banks_from_indices(item.tiles);
        if (drawn.spanning_tile) {
            const TilePosition at = tile_position(*drawn.spanning_tile, item.tiles.grid.tiles_across, item.tiles.order);
            error(messages, format_text("%s: tile (%u, %u) has colors of banks %d and %d, but with --tile-banks all "
                                        "colors of a tile must lie in one group of 16 palette indices",
                                        item.name.c_str(), at.x, at.y, drawn.first_group, drawn.second_group));
            return step;
        }
        highest = std::max(highest, drawn.highest_bank);
        banks.push_back(std::move(drawn.banks));
    }
    for (size_t i = 0; i < images.size(); ++i)
        step.tiles.push_back(in_drawn_banks(std::move(images[i].tiles), std::move(banks[i])));
    const size_t entries = (static_cast<size_t>(highest) + 1) * BANK_COLORS;
    step.palette.assign(palette.colors.begin(), palette.colors.begin() + static_cast<std::ptrdiff_t>(entries));
    step.used.assign(palette.used.begin(), palette.used.begin() + static_cast<std::ptrdiff_t>(entries));
    step.used[0] = 1;
    step.ok = true;
    return step;
}

BankStep packed_banks_step(std::vector<BankImage> images, const PaletteRecord& palette, const Settings& settings,
                           const MapOptions& map_options, const MessageSink& messages) {
    BankStep step;
    std::vector<std::vector<uint16_t>> sets;
    struct Origin {
        size_t image;
        uint32_t position;
    };
    std::vector<Origin> origins;
    for (size_t i = 0; i < images.size(); ++i) {
        std::vector<std::vector<uint16_t>> own = tile_color_sets(images[i].tiles, palette.colors);
        for (uint32_t p = 0; p < own.size(); ++p) origins.push_back({i, p});
        std::move(own.begin(), own.end(), std::back_inserter(sets));
    }

    const int first_bank = static_cast<int>(settings.map_bank);
    const int room = static_cast<int>(MAX_BANK) + 1 - first_bank;
    BankPackOptions options;
    options.max_banks = std::min(settings.pack_banks, room);
    options.effort = uint64_t{settings.pack_effort} * PACK_EFFORT_STEPS;
    options.time_limit = settings.pack_time;
    const BankPacking packing = pack_banks(sets, options);
    // Stopped by the clock, the result is this machine's: the user is told.
    if (packing.timed_out) {
        messages(Stream::ERR,
                 format_text("\n%s--pack-banks stopped at the time limit (--pack-time=%g) after effort %.1f of %u "
                             "(--pack-effort): its banks may differ on a faster or slower machine; give it more time, "
                             "or less effort for the same banks everywhere\n",
                             PREFIX_WARNING, settings.pack_time,
                             static_cast<double>(packing.effort_used) / PACK_EFFORT_STEPS, settings.pack_effort));
    }

    if (packing.error == BankPackError::TOO_MANY_COLORS) {
        const Origin& origin = origins[packing.error_tile];
        const BankImage& item = images[origin.image];
        const TilePosition at = tile_position(origin.position, item.tiles.grid.tiles_across, item.tiles.order);
        error(messages, format_text("%s: tile (%u, %u) has %zu colors, but a palette bank holds at most %d besides "
                                    "the transparent color",
                                    item.name.c_str(), at.x, at.y, packing.error_color_count, BANK_CAPACITY));
        return step;
    }
    if (packing.error == BankPackError::TOO_MANY_BANKS) {
        // Unproven, the best packing found is only an upper bound.
        const std::string needed = packing.proven ? format_text("%d palette banks", packing.banks_needed)
                                                  : format_text(
                                                        "at least %d palette banks (the best packing found "
                                                        "uses %d)",
                                                        packing.lower_bound, packing.banks_needed);
        if (settings.pack_banks <= room)
            error(messages,
                  format_text("the tiles need %s, but --pack-banks allows %d", needed.c_str(), settings.pack_banks));
        else
            error(messages, format_text("the tiles need %s, but from first bank %d (-b) only %d are left",
                                        needed.c_str(), first_bank, room));
        return step;
    }
    if (packing.error != BankPackError::NONE) {
        error(messages, "palette banks could not be packed");
        return step;
    }
    if (!settings.quiet) {
        messages(Stream::OUT, format_text("Palette banks used: %d (%s)\n", packing.banks_needed,
                                          packing.proven ? "proven fewest" : "not proven fewest"));
    }

    size_t next = 0;
    for (BankImage& item : images) {
        const uint32_t count = item.tiles.grid.tile_count;
        const std::span<const std::vector<uint8_t>> fitting(packing.tile_banks.data() + next, count);
        next += count;
        step.tiles.push_back(in_packed_banks(std::move(item.tiles), fitting, packing.banks, palette.colors, map_options,
                                             static_cast<uint8_t>(first_bank)));
    }

    // Entry 0 of every bank is the transparent colour; unused entries are black.
    const size_t bank_count = std::max<size_t>(1, packing.banks.size());
    step.palette.assign(bank_count * BANK_COLORS, 0);
    step.used.assign(bank_count * BANK_COLORS, 0);
    step.used[0] = 1;
    for (size_t b = 0; b < bank_count; ++b) {
        step.palette[b * BANK_COLORS] = palette.colors[0];
        if (b >= packing.banks.size()) continue;
        const std::vector<uint16_t>& bank = packing.banks[b];
        std::copy(bank.begin(), bank.end(), step.palette.begin() + b * BANK_COLORS + 1);
        std::fill_n(step.used.begin() + b * BANK_COLORS + 1, bank.size(), 1);
    }
    step.ok = true;
    return step;
}
