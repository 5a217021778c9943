// Tile data files: the kept tiles of a map, in the order of their map indices (`kept`
// lists their sequence positions). Each returns 0, or -1 when its file cannot be written.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// Forward declarations are enough because the records are only passed by reference; code that
// fills or reads one needs its full definition.
struct ImageRecord;
struct PaletteRecord;

// `kept` is the list a MapResult carries, passed in its own order: sorting or filtering it would
// make map indices point at other tiles. A tile offset added to the map does not change this list.
// `tile_size` has to be the size the map was built with, since the sequence positions count tiles
// of that size.
int save_tiles_16_raw(const std::string& path, const std::string& name, const ImageRecord& image,
                      std::span<const uint32_t> kept, uint32_t tile_size, bool compress);
int save_tiles_16_c(const std::string& path, const std::string& name, const ImageRecord& image,
                    std::span<const uint32_t> kept, uint32_t tile_size, bool compress);
int save_tiles_16_gas(const std::string& path, const std::string& name, const ImageRecord& image,
                      std::span<const uint32_t> kept, uint32_t tile_size, bool compress);
int save_tiles_16_armasm(const std::string& path, const std::string& name, const ImageRecord& image,
                         std::span<const uint32_t> kept, uint32_t tile_size, bool compress);
// Takes the same arguments as the 16 group, so the compiler cannot notice a call to the wrong
// group.
int save_tiles_256_raw(const std::string& path, const std::string& name, const ImageRecord& image,
                       std::span<const uint32_t> kept, uint32_t tile_size, bool compress);
int save_tiles_256_c(const std::string& path, const std::string& name, const ImageRecord& image,
                     std::span<const uint32_t> kept, uint32_t tile_size, bool compress);
int save_tiles_256_gas(const std::string& path, const std::string& name, const ImageRecord& image,
                       std::span<const uint32_t> kept, uint32_t tile_size, bool compress);
int save_tiles_256_armasm(const std::string& path, const std::string& name, const ImageRecord& image,
                          std::span<const uint32_t> kept, uint32_t tile_size, bool compress);
// The truecolor group takes the palette as well, placed between the image and `kept`.
int save_tiles_truecolor_raw(const std::string& path, const std::string& name, const ImageRecord& image,
                             const PaletteRecord& palette, std::span<const uint32_t> kept, uint32_t tile_size,
                             bool compress);
int save_tiles_truecolor_c(const std::string& path, const std::string& name, const ImageRecord& image,
                           const PaletteRecord& palette, std::span<const uint32_t> kept, uint32_t tile_size,
                           bool compress);
int save_tiles_truecolor_gas(const std::string& path, const std::string& name, const ImageRecord& image,
                             const PaletteRecord& palette, std::span<const uint32_t> kept, uint32_t tile_size,
                             bool compress);
// The span does not own its positions, so the list behind `kept` has to stay alive and unchanged
// until the call returns, as in every function here.
int save_tiles_truecolor_armasm(const std::string& path, const std::string& name, const ImageRecord& image,
                                const PaletteRecord& palette, std::span<const uint32_t> kept, uint32_t tile_size,
                                bool compress);
