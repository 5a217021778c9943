// Console data turned back into an editable picture: tiles with an optional map, or tiles (a
// bitmap at tile size 1) laid out in their written order, and a palette, whoever wrote them.
// Unlike the preview, nothing the data lacks is drawn as a mark: a map entry past the tiles or
// an index past the palette is an error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "preview/layout.h"
#include "preview/picture.h"

namespace tessoir {

// The largest picture the converter reads back.
inline constexpr uint32_t MAX_REBUILT_SIDE = 16384;

struct ConsoleData {
    TileData tiles;
    // With a map the picture is map.width x map.height tiles. Without one it is tiles_across
    // tiles wide and as high as the tiles fill, in the order metatile_size, tiles_as_columns
    // and the frames describe (as TileOrder); a bitmap of single pixels ends as the writer ends
    // it (written_bytes).
    std::optional<MapView> map = std::nullopt;
    uint32_t tiles_across = 0;
    uint32_t metatile_size = 0;
    bool tiles_as_columns = false;
    uint32_t frame_width = 0;
    uint32_t frame_height = 0;
    // Ignored for true-colour tiles. 1-, 2- and 4-bit tiles without a map take the bank the
    // palette is loaded into.
    PaletteView palette = {};
};

// The part of the data an error is about.
enum class DataPart { TILES, MAP, PALETTE };

struct RebuiltPicture {
    bool true_color = false;  // 16-bit tiles: rgb holds the picture, else indexed
    IndexedPicture indexed;
    RgbPicture rgb;
    std::string error;  // empty when the picture was built; else what is wrong, and where
    DataPart fault = DataPart::TILES;
};

// The picture the data shows, pixel for pixel, with the map's flips, tile offset, column
// order, screen blocks and metatile order undone. Indices: for 8-bit tiles the pixel values;
// for 1-, 2- and 4-bit tiles bank x 16 + value, the palette memory entry the console reads,
// except that value 0, transparent in every bank, is index 0: the console shows the backdrop
// (entry 0) there, and the converter takes index 0 as the transparent colour (with bank x 16
// a 16-colour picture in a bank above 0 would have 16 colours besides it, which no 16-colour
// palette holds). The palette is palette memory as the view loads it,
// each word widened as the screen shows it, entries not loaded black; it runs as far as the
// loaded words or the highest index reach, at most 2^bit_depth entries. The bit depth is the
// tiles' own, or 8 when banks above 0 make larger indices. True colour: each word widened.
// A pixel a bitmap does not write (an odd last 16-colour pixel) shows value 0.
RebuiltPicture rebuild_picture(const ConsoleData& data);

}  // namespace tessoir
