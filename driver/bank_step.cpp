/*
 * Puts the tiles of one or more images into 16-colour palette banks and builds the palette that
 * goes with them. The banks come from one of three sources: the pixel indices as drawn, a packing
 * of the tiles' colour sets, or a list the caller hands in. The last two work out which banks each
 * tile fits and then share banks_step, which relies on the tiles being listed image after image in
 * the order of `images`. Problems go to the message sink, and a step's `ok` is set only once its
 * tiles and palette are complete.
 */
#include "driver/bank_step.h"

#include <algorithm>

#include "base/gba.h"
#include "palette/banks.h"
#include "tiles/tile_banks.h"

namespace tessoir {

namespace {

// Names the option for messages. --quantize is simply what remains, so the answer makes sense only
// when a bank mode is on.
const char* bank_option(const Settings& settings) {
    return settings.tile_banks ? "--tile-banks" : settings.pack_banks != 0 ? "--pack-banks" : "--quantize";
}

// The most banks the colours may take, as the option allows.
int banks_allowed(const Settings& settings) {
    return settings.pack_banks != 0 ? settings.pack_banks : settings.quantize;
}

// Every tile in one of `banks` (first_bank on), its pixels as indices within it, and the palette
// of those banks.
BankStep banks_step(std::vector<BankImage> images, const PaletteRecord& palette,
                    std::span<const std::vector<uint8_t>> tile_banks, std::span<const std::vector<uint16_t>> banks,
                    const MapOptions& map_options, int first_bank) {
    BankStep step;
    // `tile_banks` is one flat list over all images, and `next` is where the current image's part
    // starts: images of 3 and 5 tiles take entries 0 to 2 and 3 to 7. The list must therefore hold
    // an entry for every tile, even one without colours.
    size_t next = 0;
    for (BankImage& item : images) {
        // Read before the tiles are moved away below.
        const uint32_t count = item.tiles.grid.tile_count;
        const std::span<const std::vector<uint8_t>> fitting(tile_banks.data() + next, count);
        next += count;
        step.tiles.push_back(in_packed_banks(std::move(item.tiles), fitting, banks, palette.colors, map_options,
                                             static_cast<uint8_t>(first_bank)));
    }

    step.banks = static_cast<int>(banks.size());
    // Entry 0 of every bank is the transparent colour; unused entries are black.
    const size_t bank_count = std::max<size_t>(1, banks.size());
    // At least one bank is laid out even when `banks` is empty, so that entry 0 exists; step.banks
    // still says 0 then.
    step.palette.assign(bank_count * BANK_COLORS, 0);
    step.used.assign(bank_count * BANK_COLORS, 0);
    step.used[0] = 1;
    for (size_t b = 0; b < bank_count; ++b) {
        step.palette[b * BANK_COLORS] = palette.colors[0];
        if (b >= banks.size()) continue;
        const std::vector<uint16_t>& bank = banks[b];
        // The colours start at entry 1 of their bank, after the transparent one. With banks of 16,
        // five colours in bank 2 fill entries 33 to 37. A bank may hold at most BANK_COLORS - 1
        // colours, or it would run into the next.
        std::copy(bank.begin(), bank.end(), step.palette.begin() + b * BANK_COLORS + 1);
        std::fill_n(step.used.begin() + b * BANK_COLORS + 1, bank.size(), 1);
    }
    step.ok = true;
    return step;
}

}  // namespace

// Reports only the first conflict found. The clash of two bank options is tested before the rest
// because the later messages name a single option.
bool check_bank_settings(const Settings& settings, const MessageSink& messages) {
    if (!bank_mode(settings)) return true;
    if (settings.tile_banks && settings.pack_banks != 0) {
        messages({MessageKind::BANK_OPTIONS_TOGETHER});
        return false;
    }
    const char* option = bank_option(settings);
    if (settings.color_mode != ColorMode::COLORS_16 || !settings.make_map) {
        messages({MessageKind::BANK_NEEDS_16_COLOR_MAP, {}, {option}});
        return false;
    }
    if (settings.rotscale_map) {
        messages({MessageKind::BANK_NEEDS_TEXT_MAP, {}, {option}});
        return false;
    }
    if (settings.color_offset != 0) {
        messages({MessageKind::BANK_NO_COLOR_OFFSET, {}, {option}});
        return false;
    }
    // Drawn banks take their numbers from the pixel indices themselves, whereas the other two ways
    // start numbering at map_bank.
    if (settings.tile_banks && settings.map_bank != 0) {
        messages({MessageKind::BANK_NO_MAP_BANK});
        return false;
    }
    return true;
}

bool fits_bank_tiles(const std::string& name, const IndexedImage& image, const Settings& settings,
                     const MessageSink& messages) {
    const uint32_t tile = tile_size_of(settings);
    const uint32_t meta = settings.metatile_size;
    const FittingCuts cuts = fitting_cuts(image.width, image.height, tile, meta);
    // A metatile size of 0 means there are none, so that part of the result counts only for other
    // sizes.
    const bool fits = cuts.tiles && (meta == 0 || cuts.metatiles);
    if (!fits) {
        messages({MessageKind::BANK_NOT_WHOLE_TILES,
                  {},
                  {name, bank_option(settings), meta != 0 ? " and the metatile size" : ""}});
    }
    return fits;
}

// Merges an image's used colours into the shared palette at the same indices. Equal colours at an
// index are fine; different ones stop the merge, and entries copied before the clash stay in
// `master`.
bool overlay_palette(const std::string& name, const PaletteRecord& image_palette, PaletteRecord& master,
                     const MessageSink& messages) {
    const int count = std::clamp<int>(image_palette.count, 0, 256);
    for (int i = 1; i < count; ++i) {
        if (!image_palette.used[i]) continue;
        const uint16_t color = image_palette.colors[i];
        // The first entry of each bank is transparent, so a difference there is no clash and the
        // colour already in `master` stays: with banks of 16, index 32 may differ but index 33 may
        // not.
        if (master.used[i] && master.colors[i] != color && i % BANK_COLORS != 0) {
            messages({MessageKind::BANK_INDEX_CLASH, {i, color, master.colors[i]}, {name}});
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
    // The banks of all images are found before any tiles are moved: a spanning tile in a later
    // image can still end the step, and its message needs that image's name and grid.
    std::vector<std::vector<uint8_t>> banks;
    for (const BankImage& item : images) {
        DrawnBanks drawn = banks_from_indices(item.tiles);
        if (drawn.spanning_tile) {
            const TilePosition at = tile_position(*drawn.spanning_tile, item.tiles.grid.tiles_across, item.tiles.order);
            messages({MessageKind::BANK_TILE_SPANS, {at.x, at.y, drawn.first_group, drawn.second_group}, {item.name}});
            return step;
        }
        highest = std::max(highest, drawn.highest_bank);
        banks.push_back(std::move(drawn.banks));
    }
    for (size_t i = 0; i < images.size(); ++i)
        step.tiles.push_back(in_drawn_banks(std::move(images[i].tiles), std::move(banks[i])));
    // `highest` is a bank number, hence the + 1: 3 gives four banks, 64 entries with banks of 16.
    // It starts at 0, so there is always at least one bank.
    const size_t entries = (static_cast<size_t>(highest) + 1) * BANK_COLORS;
    step.palette.assign(palette.colors.begin(), palette.colors.begin() + static_cast<std::ptrdiff_t>(entries));
    step.used.assign(palette.used.begin(), palette.used.begin() + static_cast<std::ptrdiff_t>(entries));
    step.used[0] = 1;
    step.ok = true;
    return step;
}

// A non-null `unfit` means the caller deals with colours that do not fit: the flag is set and no
// error message is sent. With null, the same outcome is reported to the user.
BankStep packed_banks_step(std::vector<BankImage> images, const PaletteRecord& palette, const Settings& settings,
                           const MapOptions& map_options, const MessageSink& messages, bool* unfit) {
    BankStep step;
    std::vector<std::vector<uint16_t>> sets;
    struct Origin {
        size_t image;
        uint32_t position;
    };
    // Runs parallel to `sets`, so that the tile number in a packing error can be traced to its
    // image and position. If the first image has 3 tiles, set 4 is position 1 of the second.
    std::vector<Origin> origins;
    for (size_t i = 0; i < images.size(); ++i) {
        std::vector<std::vector<uint16_t>> own = tile_color_sets(images[i].tiles, palette.colors);
        for (uint32_t p = 0; p < own.size(); ++p) origins.push_back({i, p});
        std::move(own.begin(), own.end(), std::back_inserter(sets));
    }

    const int first_bank = static_cast<int>(settings.map_bank);
    // The banks from first_bank up to MAX_BANK: with a MAX_BANK of 15, starting at 12 leaves 4.
    // The packer gets the smaller of this and the number the option allows.
    const int room = static_cast<int>(MAX_BANK) + 1 - first_bank;
    BankPackOptions options;
    options.max_banks = std::min(banks_allowed(settings), room);
    options.effort = uint64_t{settings.pack_effort} * PACK_EFFORT_STEPS;
    options.time_limit = settings.pack_time;
    const BankPacking packing = pack_banks(sets, options);
    // Stopped by the clock, the result is this machine's: the user is told.
    if (packing.timed_out) {
        messages({MessageKind::PACK_TIME_EXPIRED,
                  {settings.pack_effort},
                  {},
                  {settings.pack_time, static_cast<double>(packing.effort_used) / PACK_EFFORT_STEPS}});
    }

    if (unfit != nullptr &&
        (packing.error == BankPackError::TOO_MANY_COLORS || packing.error == BankPackError::TOO_MANY_BANKS)) {
        *unfit = true;
        return step;
    }
    if (packing.error == BankPackError::TOO_MANY_COLORS) {
        const Origin& origin = origins[packing.error_tile];
        const BankImage& item = images[origin.image];
        const TilePosition at = tile_position(origin.position, item.tiles.grid.tiles_across, item.tiles.order);
        messages({MessageKind::BANK_TILE_TOO_MANY_COLORS,
                  {at.x, at.y, static_cast<int64_t>(packing.error_color_count), BANK_CAPACITY},
                  {item.name}});
        return step;
    }
    if (packing.error == BankPackError::TOO_MANY_BANKS) {
        // Unproven, the best packing found is only an upper bound.
        if (settings.pack_banks <= room)
            messages({MessageKind::BANKS_ALLOWED_EXCEEDED,
                      {packing.banks_needed, packing.proven ? 1 : 0, packing.lower_bound, settings.pack_banks}});
        else
            messages({MessageKind::BANKS_LEFT_EXCEEDED,
                      {packing.banks_needed, packing.proven ? 1 : 0, packing.lower_bound, first_bank, room}});
        return step;
    }
    if (packing.error != BankPackError::NONE) {
        messages({MessageKind::BANKS_NOT_PACKED});
        return step;
    }
    if (!settings.quiet) {
        messages({MessageKind::BANKS_USED, {packing.banks_needed, packing.proven ? 1 : 0, unfit != nullptr ? 1 : 0}});
    }
    // The images are moved only here, since the error messages above still read their names and
    // grids.
    return banks_step(std::move(images), palette, packing.tile_banks, packing.banks, map_options, first_bank);
}

BankStep given_banks_step(std::vector<BankImage> images, const PaletteRecord& palette,
                          std::span<const std::vector<uint16_t>> banks, const Settings& settings,
                          const MapOptions& map_options, const MessageSink& messages) {
    // One byte for each of the 32,768 colours of 15 bits, per bank, makes every test a single
    // lookup. Bit 15 is masked off here and in the test, so words differing only in that bit count
    // as the same colour.
    std::vector<std::vector<uint8_t>> in_bank(banks.size(), std::vector<uint8_t>(size_t{1} << 15, 0));
    for (size_t b = 0; b < banks.size(); ++b)
        for (const uint16_t word : banks[b]) in_bank[b][word & 0x7FFF] = 1;
    // Per tile, every bank that holds all its colours.
    std::vector<std::vector<uint8_t>> fitting;
    for (const BankImage& item : images) {
        const std::vector<std::vector<uint16_t>> sets = tile_color_sets(item.tiles, palette.colors);
        for (const std::vector<uint16_t>& set : sets) {
            // The entry is added before the test for an empty set, because banks_step counts one
            // per tile. A tile without colours keeps an empty list and skips the check below,
            // which would otherwise reject it.
            std::vector<uint8_t>& fits = fitting.emplace_back();
            if (set.empty()) continue;
            for (size_t b = 0; b < banks.size(); ++b)
                if (std::ranges::all_of(set, [&](uint16_t word) { return in_bank[b][word & 0x7FFF] != 0; }))
                    fits.push_back(static_cast<uint8_t>(b));
            // One tile that fits no bank ends the whole step, before any image has been moved.
            if (fits.empty()) {
                messages({MessageKind::QUANTIZED_TILE_FITS_NO_BANK, {}, {item.name}});
                return {};
            }
        }
    }
    return banks_step(std::move(images), palette, fitting, banks, map_options, static_cast<int>(settings.map_bank));
}

}  // namespace tessoir
