// Maps against a tile set (--shared-tiles, --tiles-from): after the read pass, the pictures are
// cut and mapped into the set in command-line order, before anything is written, so that a
// tile the set lacks or a set past the maps' reach stops the run with nothing written.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "base/messages.h"
#include "driver/settings.h"
#include "tiles/slicing.h"
#include "tiles/tile_map.h"
#include "tiles/tile_set.h"

namespace tessoir {

inline bool tile_set_mode(const Settings& settings) {
    return settings.make_map && (!settings.shared_tiles.empty() || !settings.tiles_from.empty());
}
inline bool shared_tiles_mode(const Settings& settings) { return settings.make_map && !settings.shared_tiles.empty(); }

// Whether --shared-tiles, --tiles-from and --palette-from go with the other settings; says why
// not.
bool check_sharing_settings(const Settings& settings, const MessageSink& messages);

// --tiles-from: the tiles of the file's bytes in the colour mode and tile size; none after
// saying why.
std::optional<TileSet> tile_file_set(const Settings& settings, std::span<const uint8_t> bytes,
                                     const MessageSink& messages);

// One picture (as_written) into the set; none after saying which tile the set lacks. The tile
// counts go to standard output unless quiet.
std::optional<MapResult> map_picture(const std::string& name, const TiledImage& tiles, TileSet& set,
                                     const Settings& settings, const MapOptions& options, const MessageSink& messages);

// A shared set whose tiles the maps cannot all number: the error, which names the set, its tiles,
// the picture that took it past the limit and what would help.
Message shared_set_unfit_error(const Settings& settings, uint32_t tiles, const std::string& picture);

// What would let `kept` tiles fit a map's tile numbers under these settings, "; " between them:
// fewer tiles or more numbers, then `more`.
std::string tile_limit_remedies(const Settings& settings, uint32_t kept, std::span<const std::string> more);

}  // namespace tessoir
