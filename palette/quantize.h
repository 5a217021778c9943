// Reducing true-colour pictures so that every tile fits one palette bank: at most `banks`
// banks of at most `bank_colors` colours each (the transparent colour, entry 0 of every bank,
// not counted), the error against the source as small as it can be made within a fixed amount
// of work. Banks are shared by all pictures given in one call.
//
// The source is taken as the console shows it: each component reduced to its top five bits.
// Pictures whose colours already fit (every tile within a bank's room and the tiles' colour
// sets packed into at most `banks` banks by pack_banks) come back with their colours unchanged,
// whatever the dither mode.
//
// The result depends on the pictures and options only: no unseeded randomness, no threads, and
// the work bounded by counting it. The clock is looked at only for the safety limit
// `time_limit`; a result it cut short says so.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "palette/banks.h"

namespace tessoir {

// In QuantizedPicture::words: a transparent pixel (palette index 0).
inline constexpr uint16_t TRANSPARENT_PIXEL = 0x8000;

// Work the quantiser may do, in colour comparisons, counted in units of QUANTIZE_EFFORT_STEPS
// on the command line: by default some 0.15 s on one core of a current PC, whatever the
// pictures; small pictures end sooner.
inline constexpr uint64_t QUANTIZE_EFFORT_STEPS = 1'000'000;
inline constexpr uint32_t DEFAULT_QUANTIZE_EFFORT = 200;
inline constexpr uint64_t DEFAULT_QUANTIZE_WORK = uint64_t{DEFAULT_QUANTIZE_EFFORT} * QUANTIZE_EFFORT_STEPS;

// Where the error is measured.
enum class ErrorSpace {
    OKLAB,  // a perceptual space: equal distances look about equally different (the last pass in
            // a blend of it and the 5-bit components)
    RGB,    // the 5-bit components, as PSNR measures them
};

enum class Dither {
    NONE,       // each pixel the nearest colour of its tile's bank
    ORDERED,    // a fixed 8 x 8 threshold pattern by position in the picture: stable across frames
    DIFFUSION,  // the error of each pixel spread to its neighbours, each choosing within its tile's bank
};

struct QuantizeSource {
    std::span<const uint8_t> rgba;  // red, green, blue, alpha per pixel; rows of `width` pixels
    uint32_t width = 0;
    uint32_t height = 0;
};

struct QuantizeOptions {
    uint32_t tile_size = 8;  // width and height must be multiples of it
    int banks = 16;          // 1 to 16
    int bank_colors = 15;    // 1 to 255: 15 for 16-colour banks, 255 for one 256-colour palette
    // Pixels of alpha below 128 are transparent; so are opaque pixels of this colour word, which
    // no other pixel is then given.
    std::optional<uint16_t> transparent_color;
    Dither dither = Dither::NONE;
    ErrorSpace space = ErrorSpace::OKLAB;
    uint64_t work_limit = DEFAULT_QUANTIZE_WORK;  // colour comparisons; the result's quality grows with it
    double time_limit = DEFAULT_PACK_TIME_LIMIT;  // seconds after which the search stops if still running
    // Whether colours that fit are kept (the caller may have tried pack_banks itself), and the
    // steps of pack_banks' search for that, with its safety limit in seconds.
    bool keep_fitting = true;
    uint64_t fit_effort = 20'000;
    double fit_time_limit = DEFAULT_PACK_TIME_LIMIT;
};

enum class QuantizeError {
    NONE,
    BAD_OPTIONS,  // tile size 0, banks or bank_colors out of range
    BAD_PICTURE,  // error_picture: no pixels, a size not a multiple of the tile size, or too few bytes
};

struct QuantizedPicture {
    // Per pixel, laid out as the source: its colour word, or TRANSPARENT_PIXEL. Every opaque
    // pixel's word is one of its tile's bank.
    std::vector<uint16_t> words;
    // Per tile, rows of tiles from the first row of the source: its bank. Tiles without opaque
    // pixels take bank 0.
    std::vector<uint8_t> tile_banks;
    // Over its opaque pixels, as in Quantization.
    uint64_t squared_error = 0;
    uint64_t opaque_pixels = 0;
};

struct Quantization {
    QuantizeError error = QuantizeError::NONE;
    size_t error_picture = 0;
    bool changed = false;        // false: every opaque pixel keeps its source colour word
    bool fit_timed_out = false;  // pack_banks' fit check stopped at its time limit
    bool timed_out = false;      // the search stopped at the time limit before its work was done
    uint64_t work_used = 0;      // colour comparisons of the search
    // The colour words of each bank, in the order the pixels first use them (pictures, then
    // tiles, then pixels, in order); banks in the order tiles first use them. Every bank is used.
    std::vector<std::vector<uint16_t>> banks;
    std::vector<QuantizedPicture> pictures;
    // Over the opaque pixels of all pictures, in 5-bit components against the source's top
    // five bits.
    uint64_t squared_error = 0;
    uint64_t opaque_pixels = 0;
    double perceptual_error = 0;  // the squared distances in Oklab, over the same pixels
};

Quantization quantize_banks(std::span<const QuantizeSource> pictures, const QuantizeOptions& options);

// The squared distance in Oklab between two colour words.
float oklab_distance(uint16_t a, uint16_t b);

// 10 log10(31^2 x 3 x pixels / squared_error) in decibels; infinity for no error.
double psnr_15bit(uint64_t squared_error, uint64_t pixels);

}  // namespace tessoir
