/*
 * Writes a palette's colour words as raw, C, GAS or armasm output. The four public functions
 * differ only in the format they hand to one shared helper, which picks the words and the array
 * name and returns save_file's result.
 */
#include "palette/palette_output.h"

#include <algorithm>
#include <span>

#include "output/array_writer.h"
#include "palette/palette.h"

namespace {

int write_palette(const std::string& path, const std::string& name, const PaletteRecord* palette, bool compress,
                  uint16_t count, OutputFormat format) {
    return save_file(path, [&](OutputFile& out) {
        // A null palette adds nothing to the output, and the result is still whatever save_file
        // reports.
        if (palette == nullptr) return;
        // The clamp below applies to either source of n and keeps the length passed to first()
        // within 0 to 256: a count of 300 yields 256 words.
        const int n = count != 0 ? count : palette->count;
        const auto words = std::span<const uint16_t>(palette->colors).first(static_cast<size_t>(std::clamp(n, 0, 256)));
        write_u16_array(out, format == FORMAT_RAW ? name : name + "_Palette", words, compress, format);
    });
}

}  // namespace

int write_palette_raw(const std::string& path, const std::string& name, const PaletteRecord* palette, bool compress,
                      uint16_t count) {
    return write_palette(path, name, palette, compress, count, FORMAT_RAW);
}
int write_palette_c(const std::string& path, const std::string& name, const PaletteRecord* palette, bool compress,
                    uint16_t count) {
    return write_palette(path, name, palette, compress, count, FORMAT_C);
}
int write_palette_gas(const std::string& path, const std::string& name, const PaletteRecord* palette, bool compress,
                      uint16_t count) {
    return write_palette(path, name, palette, compress, count, FORMAT_GAS);
}
int write_palette_armasm(const std::string& path, const std::string& name, const PaletteRecord* palette, bool compress,
                         uint16_t count) {
    return write_palette(path, name, palette, compress, count, FORMAT_ARMASM);
}
