// What a run did, gathered as it goes for the JSON report: the inputs with their tiles and
// maps, every file the run produced, the master palette and the warnings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/quantize_step.h"
#include "driver/run.h"
#include "image/image.h"

namespace tessoir {

struct TileCounts {
    uint32_t total = 0;  // tile positions of the picture
    uint32_t kept = 0;   // tiles written
    uint32_t blank = 0;  // positions whose pixels are all index 0
};

struct MapFacts {
    uint32_t width = 0;  // entries across
    uint32_t height = 0;
    std::vector<uint32_t> banks{};  // palette banks the entries use, ascending (none for rotate/scale)
};

struct InputFacts {
    std::string path;
    std::string base_name;
    ImageFormat format = ImageFormat::NONE;
    uint32_t bits_per_pixel = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t colors = 0;                       // palette entries of the file
    std::optional<TileCounts> tiles{};         // map mode
    std::optional<MapFacts> map{};             // map mode
    std::optional<QuantizeFacts> quantized{};  // --quantize
    std::vector<std::string> warnings{};
};

struct OutputFacts {
    std::string path;
    OutputKind kind = OutputKind::BITMAP;
    int input = -1;        // index into RunReport::inputs; -1 for the master palette and its picture
    std::string symbol;    // empty for raw data and pictures
    bool picture = false;  // a PNG preview rather than a data file
    size_t file_bytes = 0;
    size_t packed_bytes = 0;            // the array as written: the packed stream, or the plain block
    size_t unpacked_bytes = 0;          // the plain block
    size_t arrays = 0;                  // data arrays the file holds (none in headers and pictures)
    std::optional<Compressor> codec{};  // how its packed arrays were packed; none when nothing was packed
    bool saved = false;
    std::vector<std::string> warnings{};
};

struct RunReport {
    std::vector<InputFacts> inputs;
    std::vector<OutputFacts> outputs;
    std::vector<uint16_t> master_palette;  // the words as written; empty without a master palette
    int master_colors_used = 0;
    std::vector<std::string> warnings;  // those of no input or output
    bool completed = false;             // the write pass ran (a fatal error in the read pass ends the run before it)
    int status = 0;
};

}  // namespace tessoir
