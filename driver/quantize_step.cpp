#include "driver/quantize_step.h"

#include <algorithm>
#include <cmath>

#include "base/gba.h"
#include "image/true_color.h"
#include "palette/banks.h"
#include "palette/quantize.h"

namespace {

void error(const MessageSink& messages, const std::string& text) {
    messages(Stream::ERR, format_text("\n%s%s\n\n", PREFIX_ERROR, text.c_str()));
}

// A word as 8-bit components that reduce to it again.
void put_word(std::vector<uint8_t>& rgba, uint16_t word, uint8_t alpha) {
    rgba.insert(rgba.end(), {static_cast<uint8_t>((word & 31) << 3), static_cast<uint8_t>(((word >> 5) & 31) << 3),
                             static_cast<uint8_t>(((word >> 10) & 31) << 3), alpha});
}

// An indexed picture as the quantiser takes it: index 0 transparent, every other index its colour.
std::vector<uint8_t> rgba_of(const IndexedImage& picture) {
    std::vector<uint8_t> rgba;
    rgba.reserve(4 * picture.pixels.size());
    for (const uint8_t index : picture.pixels) {
        const uint16_t word = picture.palette.colors[index];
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
    std::vector<int> index_of(size_t{1} << 15, -1);
    int next = 1;
    out.pixels.reserve(quantized.words.size());
    for (const uint16_t word : quantized.words) {
        if (word == TRANSPARENT_PIXEL) {
            out.pixels.push_back(0);
            continue;
        }
        int& index = index_of[word];
        if (index < 0) {
            index = next++;
            out.palette.colors[static_cast<size_t>(index)] = word;
        }
        out.pixels.push_back(static_cast<uint8_t>(index));
    }
    out.palette.count = static_cast<int16_t>(next);
    std::fill_n(out.palette.used.begin(), next, 1);
    out.color_count = static_cast<uint32_t>(next);
    return out;
}

}  // namespace

bool check_quantize_settings(const Settings& settings, const MessageSink& messages) {
    if (!quantizing(settings)) {
        if (settings.dither == Dither::NONE) return true;
        error(messages, format_text("--dither=%s needs --quantize, which it dithers",
                                    std::string(dither_name(settings.dither)).c_str()));
        return false;
    }
    if (settings.tile_banks) {
        error(messages, "--quantize and --tile-banks cannot be used together");
        return false;
    }
    if (settings.pack_banks != 0) {
        error(messages, "--quantize and --pack-banks cannot be used together: --quantize packs the banks itself");
        return false;
    }
    const bool map16 = settings.color_mode == ColorMode::COLORS_16 && settings.make_map;
    if (!map16 && settings.color_mode != ColorMode::COLORS_256) {
        error(messages, "--quantize needs 16-color map mode (-c16 with -m or -M) or 256 colors (-c256)");
        return false;
    }
    if (settings.color_mode == ColorMode::COLORS_256 && settings.quantize_banks_given) {
        error(messages, format_text("--quantize=%d names palette banks, which -c256 has none of: --quantize alone "
                                    "reduces the colors to one palette of 255",
                                    settings.quantize));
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
    // One palette makes no use of tiles: any size that divides the pictures gives the same colours.
    options.tile_size = banked ? tile_size_of(settings) : whole_tiles_of_8 ? 8 : 1;
    options.banks =
        banked ? std::min(settings.quantize, static_cast<int>(MAX_BANK) + 1 - static_cast<int>(settings.map_bank)) : 1;
    options.bank_colors = banked ? BANK_CAPACITY : static_cast<int>(PALETTE_COLORS) - 1;
    options.dither = settings.dither;
    options.work_limit = uint64_t{settings.quantize_effort} * QUANTIZE_EFFORT_STEPS;
    options.time_limit = settings.pack_time;
    // The caller has found that the colours do not fit as they are.
    options.keep_fitting = false;
    const Quantization q = quantize_banks(sources, options);
    if (q.error != QuantizeError::NONE) {
        const std::string& name = inputs[std::min(q.error_picture, inputs.size() - 1)].name;
        error(messages, format_text("%s: its colors could not be quantized", name.c_str()));
        return step;
    }
    // Stopped by the clock, the result is this machine's: the user is told.
    if (q.timed_out) {
        messages(Stream::ERR,
                 format_text("\n%s--quantize stopped at the time limit (--pack-time=%g) after effort %.1f of %u "
                             "(--quantize-effort): its colors may differ on a faster or slower machine; give it more "
                             "time, or less effort for the same colors everywhere\n",
                             PREFIX_WARNING, settings.pack_time,
                             static_cast<double>(q.work_used) / QUANTIZE_EFFORT_STEPS, settings.quantize_effort));
    }

    for (size_t i = 0; i < inputs.size(); ++i) {
        const QuantizedPicture& picture = q.pictures[i];
        step.pictures.push_back(indexed_of(picture, sources[i].width, sources[i].height, backdrop[i]));
        QuantizeFacts facts;
        if (banked) facts.banks = static_cast<int>(q.banks.size());
        facts.colors_changed = picture.squared_error != 0;
        if (facts.colors_changed) facts.psnr = shown_psnr(picture.squared_error, picture.opaque_pixels);
        step.facts.push_back(facts);
    }
    if (banked) step.banks = q.banks;

    if (!settings.quiet) {
        const std::string quality =
            q.changed ? format_text("PSNR %.2f dB", shown_psnr(q.squared_error, q.opaque_pixels)) : "no colors changed";
        const size_t count = banked ? q.banks.size() : q.banks.empty() ? 0 : q.banks.front().size();
        messages(Stream::OUT, format_text("%s used: %zu (quantized; %s)\n", banked ? "Palette banks" : "Palette colors",
                                          count, quality.c_str()));
    }
    step.ok = true;
    return step;
}

QuantizeFacts unchanged_facts(std::optional<int> banks) { return {banks, std::nullopt, false}; }

double shown_psnr(uint64_t squared_error, uint64_t pixels) {
    return std::round(psnr_15bit(squared_error, pixels) * 100) / 100;
}
