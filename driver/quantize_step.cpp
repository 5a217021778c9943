/*
 * Checks whether colour reduction goes with the other settings, and reduces the colours of a group
 * of pictures together. Paletted pictures and raw records are both brought to RGBA, quantize_banks
 * picks colours for all of them at once, and its 15-bit words are numbered afresh into new
 * paletted pictures. The colour of index 0 takes a side path: it is saved before the reduction and
 * put back as entry 0 afterwards. Results stay in input order, by which the caller matches them to
 * its pictures.
 */
#include "driver/quantize_step.h"

#include <algorithm>
#include <cmath>

#include "base/gba.h"
#include "image/true_color.h"
#include "palette/banks.h"
#include "palette/quantize.h"

namespace tessoir {

namespace {

// A word as 8-bit components that reduce to it again.
void put_word(std::vector<uint8_t>& rgba, uint16_t word, uint8_t alpha) {
    // Each five-bit part moves to the top of its byte, lowest part first: 31 becomes 248, and 248
    // >> 3 gives 31 back.
    rgba.insert(rgba.end(), {static_cast<uint8_t>((word & 31) << 3), static_cast<uint8_t>(((word >> 5) & 31) << 3),
                             static_cast<uint8_t>(((word >> 10) & 31) << 3), alpha});
}

// An indexed picture as the quantiser takes it: index 0 transparent, every other index its colour.
std::vector<uint8_t> rgba_of(const IndexedImage& picture) {
    std::vector<uint8_t> rgba;
    rgba.reserve(4 * picture.pixels.size());
    for (const uint8_t index : picture.pixels) {
        const uint16_t word = picture.palette.colors[index];
        // EMPTY_COLOR is no colour word, so a pixel on an empty entry counts as black.
        // Transparency follows the index alone: another index with the same colour as index 0
        // stays opaque.
        put_word(rgba, word == EMPTY_COLOR ? 0 : word, index == 0 ? 0 : 255);
    }
    return rgba;
}

// The quantised words as a paletted picture: index 0 for transparent pixels, in the backdrop
// colour; then each word in the order the pixels first show it.
IndexedImage indexed_of(const QuantizedPicture& quantized, uint32_t width, uint32_t height, uint16_t backdrop) {
    IndexedImage out;
    out.width = width;
    out.height = height;
    init_palette(out.palette);
    out.palette.colors[0] = backdrop;
    // One slot for each of the 32768 possible 15-bit words; -1 means the word has no index yet.
    std::vector<int> index_of(size_t{1} << 15, -1);
    int next = 1;
    out.pixels.reserve(quantized.words.size());
    for (const uint16_t word : quantized.words) {
        if (word == TRANSPARENT_PIXEL) {
            out.pixels.push_back(0);
            continue;
        }
        // A reference, so the number given below is stored in the table: words 5, 9, 5 become
        // indices 1, 2, 1. Numbers must stay within 255, as pixels are stored in 8 bits.
        int& index = index_of[word];
        if (index < 0) {
            index = next++;
            out.palette.colors[static_cast<size_t>(index)] = word;
        }
        out.pixels.push_back(static_cast<uint8_t>(index));
    }
    // `next` counts entry 0 too, whether or not a pixel is transparent: two distinct words give a
    // count of 3, with entries 0 to 2 marked as used.
    out.palette.count = static_cast<int16_t>(next);
    std::fill_n(out.palette.used.begin(), next, 1);
    out.color_count = static_cast<uint32_t>(next);
    return out;
}

}  // namespace

bool check_quantize_settings(const Settings& settings, const MessageSink& messages) {
    if (!quantizing(settings)) {
        if (settings.dither == Dither::NONE) return true;
        messages({MessageKind::DITHER_NEEDS_QUANTIZE, {}, {std::string(dither_name(settings.dither))}});
        return false;
    }
    if (settings.tile_banks || settings.pack_banks != 0) {
        messages({MessageKind::QUANTIZE_WITH_BANK_OPTION, {}, {settings.tile_banks ? "--tile-banks" : "--pack-banks"}});
        return false;
    }
    // Sixteen colours need a map here, because its entries say which bank a tile uses.
    const bool map16 = settings.color_mode == ColorMode::COLORS_16 && settings.make_map;
    if (!map16 && settings.color_mode != ColorMode::COLORS_256) {
        messages({MessageKind::QUANTIZE_NEEDS_COLOR_MODE});
        return false;
    }
    // `quantize` is nonzero even when no bank count was given, so a separate flag tells whether
    // the user named one; 256 colours form one palette without banks.
    if (settings.color_mode == ColorMode::COLORS_256 && settings.quantize_banks_given) {
        messages({MessageKind::QUANTIZE_NO_BANKS_IN_256, {settings.quantize}});
        return false;
    }
    return true;
}

QuantizeStep quantize_pictures(std::span<const QuantizeInput> inputs, const Settings& settings,
                               const MessageSink& messages) {
    QuantizeStep step;
    const bool banked = settings.color_mode == ColorMode::COLORS_16;
    std::vector<std::vector<uint8_t>> rgba(inputs.size());
    std::vector<uint16_t> backdrop(inputs.size(), 0);
    std::vector<QuantizeSource> sources;
    bool whole_tiles_of_8 = true;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const QuantizeInput& in = inputs[i];
        uint32_t width = 0, height = 0;
        if (in.indexed != nullptr) {
            rgba[i] = rgba_of(*in.indexed);
            const uint16_t zero = in.indexed->palette.colors[0];
            backdrop[i] = zero == EMPTY_COLOR ? 0 : zero;
            width = in.indexed->width;
            height = in.indexed->height;
        } else {
            rgba[i] = index_zero_as_alpha(*in.record, settings.transparent_rgb);
            backdrop[i] = backdrop_color(*in.record, settings.transparent_rgb);
            width = in.record->width;
            height = in.record->height;
        }
        whole_tiles_of_8 = whole_tiles_of_8 && width % 8 == 0 && height % 8 == 0;
        sources.push_back({rgba[i], width, height});
    }

    QuantizeOptions options;
    // One palette needs tiles only to fold repeated parts of the pictures into one: 8 x 8 where the
    // pictures divide into them, else single pixels.
    options.tile_size = banked ? tile_size_of(settings) : whole_tiles_of_8 ? 8 : 1;
    // Banks run from map_bank to MAX_BANK: with a MAX_BANK of 15 and a map_bank of 12, 15 + 1 - 12
    // = 4 are left, even if 8 were asked for.
    options.banks =
        banked ? std::min(settings.quantize, static_cast<int>(MAX_BANK) + 1 - static_cast<int>(settings.map_bank)) : 1;
    // In 256 colours this is one less than the palette, as entry 0 is kept for transparent pixels.
    options.bank_colors = banked ? BANK_CAPACITY : static_cast<int>(PALETTE_COLORS) - 1;
    options.dither = settings.dither;
    options.work_limit = uint64_t{settings.quantize_effort} * QUANTIZE_EFFORT_STEPS;
    options.time_limit = settings.pack_time;
    // The caller has found that the colours do not fit as they are.
    options.keep_fitting = false;
    const Quantization q = quantize_banks(sources, options);
    if (q.error != QuantizeError::NONE) {
        messages({MessageKind::QUANTIZE_FAILED, {}, {inputs[std::min(q.error_picture, inputs.size() - 1)].name}});
        return step;
    }
    // Stopped by the clock, the result is this machine's: the user is told.
    if (q.timed_out) {
        messages({MessageKind::QUANTIZE_TIME_EXPIRED,
                  {settings.quantize_effort},
                  {},
                  {settings.pack_time, static_cast<double>(q.work_used) / QUANTIZE_EFFORT_STEPS}});
    }

    for (size_t i = 0; i < inputs.size(); ++i) {
        const QuantizedPicture& picture = q.pictures[i];
        step.pictures.push_back(indexed_of(picture, sources[i].width, sources[i].height, backdrop[i]));
        QuantizeFacts facts;
        if (banked) facts.banks = static_cast<int>(q.banks.size());
        // An error of zero means an exact result; its PSNR would be infinite, so that field stays
        // empty.
        facts.colors_changed = picture.squared_error != 0;
        if (facts.colors_changed) facts.psnr = shown_psnr(picture.squared_error, picture.opaque_pixels);
        step.facts.push_back(facts);
    }
    if (banked) step.banks = q.banks;

    if (!settings.quiet) {
        // In 256 colours the single palette is the first bank, and no bank at all counts as 0
        // colours.
        const size_t count = banked ? q.banks.size() : q.banks.empty() ? 0 : q.banks.front().size();
        const double psnr = q.changed ? shown_psnr(q.squared_error, q.opaque_pixels) : 0.0;
        messages({banked ? MessageKind::BANKS_QUANTIZED : MessageKind::PALETTE_QUANTIZED,
                  {static_cast<int64_t>(count), q.changed ? 1 : 0},
                  {},
                  {psnr}});
    }
    step.ok = true;
    return step;
}

QuantizeFacts unchanged_facts(std::optional<int> banks) { return {banks, std::nullopt, false}; }

// Rounds to two decimals: 41.2367 becomes 4123.67, then 4124, then 41.24.
double shown_psnr(uint64_t squared_error, uint64_t pixels) {
    return std::round(psnr_15bit(squared_error, pixels) * 100) / 100;
}

}  // namespace tessoir
