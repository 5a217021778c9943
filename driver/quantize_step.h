// The colour reduction of --quantize: after the read pass, over the pictures whose colours do
// not fit as they are (all pictures of the run, which share their banks or palette, or with -x
// one picture), before anything is written. A picture that fits is converted as --pack-banks
// (-c16) or a plain run (-c256) converts it; the others come back as new paletted pictures,
// which then take the read pass's palette steps and, with -c16, the given banks.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/messages.h"
#include "driver/settings.h"
#include "image/image.h"
#include "tiles/indexed_image.h"

namespace tessoir {

// Whether --quantize and --dither go with the other settings; says why not.
bool check_quantize_settings(const Settings& settings, const MessageSink& messages);

inline bool quantizing(const Settings& settings) { return settings.quantize != 0; }

// One picture to reduce: as the read pass indexed it (after -a, before merging), or, where it
// has too many colours for a palette, its record as read.
struct QuantizeInput {
    std::string name;  // as given on the command line, for messages
    const IndexedImage* indexed = nullptr;
    const ImageRecord* record = nullptr;
};

// What the report and the status line tell of one picture.
struct QuantizeFacts {
    std::optional<int> banks;    // -c16: the palette banks of its colours (shared with the run's other pictures)
    std::optional<double> psnr;  // in 15-bit RGB against its source; none where no colour changed
    bool colors_changed = false;
};

struct QuantizeStep {
    bool ok = false;
    // Per input: index 0 where the picture is transparent, then its colour words in the order
    // its pixels first show them, rows from the top.
    std::vector<IndexedImage> pictures;
    std::vector<QuantizeFacts> facts;
    // -c16: the colour words of each bank; every tile's colours lie in one of them.
    std::vector<std::vector<uint16_t>> banks;
};

// Reduces the pictures' colours together: into at most --quantize banks of 15 colours (fewer
// above -b) for -c16, into one palette of 255 for -c256, and says so on standard output
// (unless -q).
QuantizeStep quantize_pictures(std::span<const QuantizeInput> inputs, const Settings& settings,
                               const MessageSink& messages);

// The facts of pictures that fit as they are.
QuantizeFacts unchanged_facts(std::optional<int> banks);

// 10 log10(31^2 x 3 x pixels / squared_error), rounded to hundredths as the status line shows it.
double shown_psnr(uint64_t squared_error, uint64_t pixels);

}  // namespace tessoir
