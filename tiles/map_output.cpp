/*
 * Writes a tile map to a file as raw bytes or as a C or assembler array. The four public functions
 * differ just in the format they pass to `save_map`, which writes an optional header comment and
 * then the entries. Entry width depends on `rotscale` first and on the format second.
 */
#include "tiles/map_output.h"

#include <cstdio>
#include <vector>

#include "output/array_writer.h"

namespace {

int save_map(const std::string& path, const std::string& name, std::span<const uint16_t> map, uint32_t tiles_across,
             uint32_t tiles_down, bool compress, bool rotscale, OutputFormat format) {
    // Widened before multiplying so that the product is not cut to 32 bits.
    const size_t n = static_cast<size_t>(tiles_across) * tiles_down;
    // `map` must hold at least n entries, as `first` requires; further ones are ignored.
    const std::span<const uint16_t> entries = map.first(n);
    return save_file(path, [&](OutputFile& out) {
        // Indexed by the format's numeric value, so the order must match `OutputFormat`. Each text
        // used takes the two dimensions.
        static constexpr const char* HEADERS[] = {"", "", "/*\n * %ux%u map data\n */\n", "@\n@ %ux%u map data\n@\n",
                                                  ";\n; %ux%u map data\n;\n"};
        const std::string symbol = format == FORMAT_RAW ? name : name + "_Map";
        if (format != FORMAT_RAW) {
            char header[96];
            std::snprintf(header, sizeof header, HEADERS[format], tiles_across, tiles_down);
            write_text(out, header);
        }
        if (rotscale) {
            // These entries take one byte in whichever format: 0x0105 is stored as 0x05, and flip
            // and bank bits are dropped.
            std::vector<uint8_t> bytes(n);
            for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(entries[i]);
            write_u8_array(out, symbol, bytes, compress, format);
        } else if (format == FORMAT_RAW) {
            // Splitting by hand fixes the low byte first on any host: 0x3402 becomes 02 34.
            std::vector<uint8_t> bytes(2 * n);
            for (size_t i = 0; i < n; ++i) {
                bytes[2 * i] = static_cast<uint8_t>(entries[i]);
                bytes[2 * i + 1] = static_cast<uint8_t>(entries[i] >> 8);
            }
            write_u8_array(out, symbol, bytes, compress, format);
        } else {
            write_u16_array(out, symbol, entries, compress, format);
        }
    });
}

}  // namespace

// Returns the result of `save_file` unchanged, as the three functions below do.
int save_map_raw(const std::string& path, const std::string& name, std::span<const uint16_t> map, uint32_t tiles_across,
                 uint32_t tiles_down, bool compress, bool rotscale) {
    return save_map(path, name, map, tiles_across, tiles_down, compress, rotscale, FORMAT_RAW);
}
int save_map_c(const std::string& path, const std::string& name, std::span<const uint16_t> map, uint32_t tiles_across,
               uint32_t tiles_down, bool compress, bool rotscale) {
    return save_map(path, name, map, tiles_across, tiles_down, compress, rotscale, FORMAT_C);
}
int save_map_gas(const std::string& path, const std::string& name, std::span<const uint16_t> map, uint32_t tiles_across,
                 uint32_t tiles_down, bool compress, bool rotscale) {
    return save_map(path, name, map, tiles_across, tiles_down, compress, rotscale, FORMAT_GAS);
}
int save_map_armasm(const std::string& path, const std::string& name, std::span<const uint16_t> map,
                    uint32_t tiles_across, uint32_t tiles_down, bool compress, bool rotscale) {
    return save_map(path, name, map, tiles_across, tiles_down, compress, rotscale, FORMAT_ARMASM);
}
