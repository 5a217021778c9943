// The palette bank step of 16-colour maps (--tile-banks, --pack-banks, --quantize): after the read pass,
// over the images of the run prepared for their maps (or, with -x, over one image), before
// anything is written. It leaves each pixel as its index within its tile's bank and gives the
// bank of every map entry and the palette to write.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/messages.h"
#include "driver/settings.h"
#include "palette/palette.h"
#include "tiles/indexed_image.h"
#include "tiles/slicing.h"
#include "tiles/tile_map.h"

namespace tessoir {

struct BankImage {
    std::string name;  // as given on the command line, for messages
    TiledImage tiles;  // cut for its map
};

struct BankStep {
    bool ok = false;
    std::vector<TiledImage> tiles;  // per image: its tiles in their banks, which they carry for the map
    std::vector<uint16_t> palette;  // the colour words to write, 16 per bank
    std::vector<uint8_t> used;      // per palette entry: whether a pixel shows it (index 0 always)
    int banks = 0;                  // --pack-banks, --quantize: the banks the colours take
};

// Whether the bank options go with the other settings; says why not.
bool check_bank_settings(const Settings& settings, const MessageSink& messages);

inline bool bank_mode(const Settings& settings) {
    return settings.tile_banks || settings.pack_banks != 0 ||
           (settings.quantize != 0 && settings.color_mode == ColorMode::COLORS_16);
}

// Whether the picture cuts into whole tiles (and metatiles), which the banks need; says why not.
bool fits_bank_tiles(const std::string& name, const IndexedImage& image, const Settings& settings,
                     const MessageSink& messages);

// --tile-banks keeps every picture's own indices, as they name the banks: the image's used
// colours are laid over the master palette at their indices. An index that an earlier image
// gave another colour is an error (entries 0, 16, 32, ... are transparent and not compared).
bool overlay_palette(const std::string& name, const PaletteRecord& image_palette, PaletteRecord& master,
                     const MessageSink& messages);

// --tile-banks: each tile's bank is the group of 16 its indices lie in.
BankStep drawn_banks_step(std::vector<BankImage> images, const PaletteRecord& palette, const MessageSink& messages);

// --pack-banks: the colours of all tiles packed into as few banks as possible; palette gives
// the colour word of every pixel index, and index 0 the transparent colour. A tile that fits
// several banks takes the one under which the map (options) finds it a repeat. With
// --quantize the colours are only tried: where a tile has too many or the tiles need too many
// banks, `unfit` is set and nothing said, and a line that says the banks used adds that no
// colour changed.
BankStep packed_banks_step(std::vector<BankImage> images, const PaletteRecord& palette, const Settings& settings,
                           const MapOptions& options, const MessageSink& messages, bool* unfit = nullptr);

// --quantize: the tiles in the banks the quantiser gave (every tile's colours lie in one of
// them), chosen as packed_banks_step chooses.
BankStep given_banks_step(std::vector<BankImage> images, const PaletteRecord& palette,
                          std::span<const std::vector<uint16_t>> banks, const Settings& settings,
                          const MapOptions& options, const MessageSink& messages);

}  // namespace tessoir
