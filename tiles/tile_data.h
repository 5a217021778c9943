// The data block of the kept tiles in each colour mode, built in memory for the tile writers.
// `kept` lists the sequence positions of the tiles to write, in the order they are written
// (MapResult::kept); each tile's pixels go out row by row. The 16- and 256-colour encoders
// take pixel indices only.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct ImageRecord;
struct PaletteRecord;

// 16 colours: the kept tiles' pixels as one stream, byte j from pixels 2j (low nibble) and
// 2j + 1 (high nibble), low 4 bits of each; an odd last pixel is dropped.
std::vector<uint8_t> encode_tiles_16(const ImageRecord& image, std::span<const uint32_t> kept, uint32_t tile_size);
// 256 colours: one byte per pixel.
std::vector<uint8_t> encode_tiles_256(const ImageRecord& image, std::span<const uint32_t> kept, uint32_t tile_size);
// True colour: one colour word per pixel, colors[remap[p]] of the image's palette, or the
// words of a COLOR_WORDS record (the palette unused).
std::vector<uint16_t> encode_tiles_truecolor(const ImageRecord& image, const PaletteRecord& palette,
                                             std::span<const uint32_t> kept, uint32_t tile_size);
