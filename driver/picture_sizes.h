// Sprite frames and the sizes a build asks for (--frame, --area, --map-size, --palette-count,
// --tile-count): how they go with the other settings and with each picture, found out before
// anything of it is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/messages.h"
#include "driver/settings.h"
#include "image/image.h"
#include "tiles/indexed_image.h"
#include "tiles/slicing.h"
#include "tiles/tile_map.h"

namespace tessoir {

// Whether these options go with the other settings; says why not.
bool check_size_settings(const Settings& settings, const MessageSink& messages);

// --area: leaves the picture as that part of it. False after saying why, when the picture does
// not hold the area.
bool take_area(const std::string& name, ImageRecord& image, const Settings& settings, const MessageSink& messages);

// The picture as it is converted (after --area) against --frame (whole frames) and --map-size
// (no smaller than its map, and padded within --max-memory). False after saying why not.
bool check_picture_size(const std::string& name, const IndexedImage& picture, const Settings& settings,
                        const MessageSink& messages);

// --palette-count: the palette of `owner` (a picture, or the master palette's file) holds a
// colour in use at entry `highest` (-1: none). False after saying why, when the entries written
// would leave it out.
bool check_palette_count(const std::string& owner, int highest, const Settings& settings, const MessageSink& messages);

// --tile-count: why the picture's tile block (its map's kept tiles, or the tiles of its bitmap
// in their order) cannot be made the count asked for; none when it can, or when none is asked.
// A map needs every tile it keeps; a bitmap can leave out blank tiles at its end only.
std::optional<Message> tile_count_error(const std::string& name, const Settings& settings, const TiledImage& tiles,
                                        const MapResult* map);

}  // namespace tessoir
