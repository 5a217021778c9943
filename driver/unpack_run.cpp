#include "driver/unpack_run.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <string_view>

#include "driver/messages.h"
#include "output/array_reader.h"
#include "output/data_files.h"
#include "output/unpack.h"
#include "preview/png.h"
#include "preview/rebuild.h"

namespace {

enum class Role { TILES, MAP, PALETTE };

const char* role_name(Role role) {
    switch (role) {
        case Role::TILES:
            return "tiles";
        case Role::MAP:
            return "map";
        case Role::PALETTE:
            break;
    }
    return "palette";
}

// How the arrays of each part are named: the converter's symbols end in _Tiles, _Bitmap, _Map
// and _Palette; other converters' in Tiles, Map and Pal.
bool names_role(std::string_view symbol, Role role) {
    std::string lower(symbol);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string_view name(lower);
    switch (role) {
        case Role::TILES:
            return name.ends_with("tiles") || name.ends_with("bitmap");
        case Role::MAP:
            return name.ends_with("map");
        case Role::PALETTE:
            break;
    }
    return name.ends_with("palette") || name.ends_with("pal");
}

bool packed(const Settings& settings, Role role) {
    switch (role) {
        case Role::TILES:
            return settings.compress_tiles;
        case Role::MAP:
            return settings.compress_map;
        case Role::PALETTE:
            break;
    }
    return settings.compress_palette;
}

PackedFormat packed_format(const Settings& settings) {
    switch (settings.codec.value_or(settings.compressor)) {
        case Compressor::APLIB:
            return PackedFormat::APLIB;
        case Compressor::APLIB_SAFE:
            return PackedFormat::APLIB_SAFE;
        default:
            return PackedFormat::BIOS;
    }
}

struct DataBlock {
    std::vector<uint8_t> bytes;
    std::optional<MapSize> map_size;  // a map file's comment
};

// The one array of a text file, or the one named as the part among several.
std::string choose_array(const ReadArrays& read, Role role, const ReadArray*& chosen) {
    if (read.arrays.empty()) return "holds no data array";
    if (read.arrays.size() == 1) {
        chosen = &read.arrays.front();
        return "";
    }
    std::string symbols;
    for (const ReadArray& array : read.arrays) {
        symbols += (symbols.empty() ? "" : ", ") + array.symbol;
        if (!names_role(array.symbol, role)) continue;
        if (chosen != nullptr)
            return "holds more than one array named as the " + std::string(role_name(role)) + ": " + chosen->symbol +
                   " and " + array.symbol;
        chosen = &array;
    }
    if (chosen == nullptr)
        return "holds the arrays " + symbols + "; none of them is named as the " + role_name(role) +
               (role == Role::TILES ? " (a name ending in Tiles or Bitmap)"
                : role == Role::MAP ? " (a name ending in Map)"
                                    : " (a name ending in Palette or Pal)");
    return "";
}

// The block a file holds: a raw file's bytes, or the elements of a text file's array; unpacked
// when the options say the part was packed. Gives the error, or empty.
std::string read_block(const Settings& settings, const RunIo& io, Role role, const std::string& path,
                       DataBlock& block) {
    std::vector<uint8_t> file;
    if (const ImageError error = io.read_file(path, file); error != ImageError::NONE) return image_error_text(error);
    const Syntax syntax = syntax_of_file(path, file);
    if (syntax == Syntax::RAW) {
        block.bytes = std::move(file);
    } else {
        const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
        const ReadArrays read = read_arrays(text, syntax);
        if (!read.error.empty()) return read.error;
        const ReadArray* chosen = nullptr;
        if (std::string error = choose_array(read, role, chosen); !error.empty()) return error;
        block.bytes = chosen->bytes;
        if (role == Role::MAP) block.map_size = map_size_of(text);
    }
    if (packed(settings, role)) {
        Unpacked unpacked = unpack_written_block(block.bytes, packed_format(settings));
        if (!unpacked.error.empty()) return unpacked.error;
        block.bytes = std::move(unpacked.bytes);
    }
    if (block.bytes.empty()) return "holds no data";
    return "";
}

// Zero bytes that packers add past the data (the array writer rounds a run-length block up to
// 4 bytes, other tools to their own units) are dropped, down to the longest length that fits,
// when the block as it is does not fit.
void trim_zero_padding(std::vector<uint8_t>& bytes, const std::function<bool(size_t)>& fits) {
    if (fits(bytes.size())) return;
    for (size_t n = bytes.size(); n > 0 && bytes[n - 1] == 0; --n) {
        if (fits(n - 1)) {
            bytes.resize(n - 1);
            return;
        }
    }
}

std::vector<uint16_t> words_of(const std::vector<uint8_t>& bytes) {
    std::vector<uint16_t> words(bytes.size() / 2);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<uint16_t>(bytes[2 * i] | (uint32_t{bytes[2 * i + 1]} << 8));
    return words;
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

}  // namespace

std::vector<std::string> unpack_inputs(const Settings& settings) {
    std::vector<std::string> inputs;
    for (const std::string* path : {&settings.unpack_tiles, &settings.unpack_map, &settings.unpack_palette})
        if (!path->empty() && std::find(inputs.begin(), inputs.end(), *path) == inputs.end()) inputs.push_back(*path);
    return inputs;
}

std::string unpack_option_error(const Settings& settings, std::span<const std::string> files) {
    if (settings.unpack_path.empty()) {
        const char* given = !settings.unpack_tiles.empty()     ? "--tiles"
                            : !settings.unpack_map.empty()     ? "--map"
                            : !settings.unpack_palette.empty() ? "--palette"
                            : settings.unpack_width != 0       ? "--width"
                            : settings.bits_per_pixel != 0     ? "--bpp"
                                                               : nullptr;
        if (given == nullptr) return "";
        if (settings.bits_per_pixel != 0 && given == std::string_view("--bpp"))
            return "--bpp is an option of --unpack, which was not given; a conversion takes its depth from -c16, "
                   "-c256 or -c32k";
        return format_text("%s is an option of --unpack, which was not given", given);
    }
    if (!files.empty())
        return format_text(
            "--unpack reads the files that --tiles, --map and --palette name, and no others: "
            "%s is one too many",
            files.front().c_str());
    if (settings.unpack_tiles.empty()) return "--unpack needs --tiles=FILE, the tiles or bitmap to show";
    if (!settings.report_path.empty()) return "--report describes conversions, and --unpack converts nothing";
    return "";
}

int run_unpack(const Settings& settings, const OutputPlan& plan, const RunIo& io) {
    auto fail = [&io](const std::string& path, const std::string& what) {
        io.messages(Stream::ERR, format_text("\n%s%s: %s\n", PREFIX_ERROR, path.c_str(), what.c_str()));
        return 1;
    };
    const PlannedOutput* planned = plan.find(0, OutputKind::UNPACKED_PICTURE);
    const std::optional<PixelFormat> format = pixel_format_of_bits(bits_per_pixel_of(settings));
    if (planned == nullptr || !format) return fail(settings.unpack_path, "no picture to write");
    const bool with_map = !settings.unpack_map.empty();
    const uint32_t tile = settings.tile_size != 0 ? settings.tile_size : with_map ? 8 : 1;
    const uint32_t bits = pixel_bits(*format);

    DataBlock tiles;
    DataBlock map;
    DataBlock palette;
    if (std::string error = read_block(settings, io, Role::TILES, settings.unpack_tiles, tiles); !error.empty())
        return fail(settings.unpack_tiles, error);
    if (with_map) {
        if (std::string error = read_block(settings, io, Role::MAP, settings.unpack_map, map); !error.empty())
            return fail(settings.unpack_map, error);
    }
    if (!settings.unpack_palette.empty()) {
        if (std::string error = read_block(settings, io, Role::PALETTE, settings.unpack_palette, palette);
            !error.empty())
            return fail(settings.unpack_palette, error);
    }

    ConsoleData data;
    std::vector<uint16_t> entries;
    if (with_map) {
        const std::optional<MapSize>& size = map.map_size;
        uint32_t across = settings.unpack_width;
        if (size && across != 0 && across != size->width)
            return fail(settings.unpack_map, format_text("its comment gives %ux%u entries, but --width is %u",
                                                         size->width, size->height, across));
        if (size) across = size->width;
        if (across == 0)
            return fail(settings.unpack_map,
                        "a map without a \"WxH map data\" comment (raw data has none) needs --width=TILES, the entries "
                        "across");
        const size_t entry_bytes = settings.rotscale_map ? 1 : 2;
        trim_zero_padding(map.bytes, [&](size_t n) {
            const size_t count = n / entry_bytes;
            if (n == 0 || n % entry_bytes != 0) return false;
            return size ? count == size_t{size->width} * size->height : count % across == 0;
        });
        if (map.bytes.size() % entry_bytes != 0)
            return fail(settings.unpack_map,
                        format_text("%zu bytes are no whole number of 16-bit entries", map.bytes.size()));
        if (settings.rotscale_map)
            entries.assign(map.bytes.begin(), map.bytes.end());
        else
            entries = words_of(map.bytes);
        if (!size && entries.size() % across != 0)
            return fail(settings.unpack_map,
                        format_text("%zu entries do not make whole rows of %u", entries.size(), across));
        const uint32_t down = size ? size->height : static_cast<uint32_t>(entries.size() / across);
        const TileOrder order =
            applied_tile_order(across * tile, down * tile, tile, settings.metatile_size, false, true);
        MapView view{entries, across, down};
        view.rotate_scale = settings.rotscale_map;
        view.tile_offset = settings.vram_offset;
        view.column_order = settings.map_column_order;
        view.screen_blocks = settings.metatile_map;
        view.metatile_size = order.metatile_size;
        data.map = view;
        const uint64_t tile_bits = uint64_t{tile} * tile * bits;
        trim_zero_padding(tiles.bytes, [&](size_t n) { return n > 0 && uint64_t{n} * 8 % tile_bits == 0; });
        data.tiles = {tiles.bytes, *format, tile};
    } else {
        if (settings.unpack_width == 0)
            return fail(settings.unpack_tiles, "without --map, --width=TILES must give the picture's width");
        const uint64_t width = uint64_t{settings.unpack_width} * tile;
        // A 16-colour bitmap's odd last pixel is not written.
        auto pixels_of = [&](size_t n) { return uint64_t{n} * 8 / bits; };
        trim_zero_padding(tiles.bytes, [&](size_t n) {
            const uint64_t pixels = pixels_of(n);
            return n > 0 && uint64_t{n} * 8 % bits == 0 &&
                   (pixels % width == 0 || (bits == 4 && (pixels + 1) % width == 0));
        });
        const uint64_t height = std::max<uint64_t>(1, (pixels_of(tiles.bytes.size()) + width - 1) / width);
        // The kept tiles of a map are written in the order of their numbers.
        const TileOrder order =
            settings.make_map ? TileOrder{tile, 0, false}
                              : applied_tile_order(static_cast<uint32_t>(std::min<uint64_t>(width, UINT32_MAX)),
                                                   static_cast<uint32_t>(std::min<uint64_t>(height, UINT32_MAX)), tile,
                                                   settings.metatile_size, settings.tiles_as_columns, false);
        data.tiles = {tiles.bytes, *format, order.tile_size};
        data.tiles_across = static_cast<uint32_t>(width / order.tile_size);
        data.metatile_size = order.metatile_size;
        data.tiles_as_columns = order.tiles_as_columns;
    }
    std::vector<uint16_t> words;
    if (!settings.unpack_palette.empty()) {
        trim_zero_padding(palette.bytes, [](size_t n) { return n > 0 && n % 2 == 0; });
        if (palette.bytes.size() % 2 != 0)
            return fail(settings.unpack_palette,
                        format_text("%zu bytes are no whole number of 15-bit color words", palette.bytes.size()));
        words = words_of(palette.bytes);
    }
    // A 16-color palette goes into the bank -b names, where a map made with -b expects it.
    data.palette = {words, banked(*format) && (with_map || settings.make_map) ? settings.map_bank : 0};

    const RebuiltPicture picture = rebuild_picture(data);
    if (!picture.error.empty()) {
        if (picture.fault == DataPart::MAP) return fail(settings.unpack_map, picture.error);
        if (picture.fault == DataPart::PALETTE && !settings.unpack_palette.empty())
            return fail(settings.unpack_palette, picture.error);
        if (picture.fault == DataPart::PALETTE) return fail(settings.unpack_tiles, picture.error + " (--palette=FILE)");
        return fail(settings.unpack_tiles, picture.error);
    }
    const EncodedPng png = picture.true_color ? encode_png(picture.rgb) : encode_indexed_png(picture.indexed);
    if (!png.error.empty()) return fail(planned->path, png.error);
    if (!settings.quiet) {
        const std::string inputs = joined(unpack_inputs(settings));
        if (picture.true_color)
            io.messages(Stream::OUT, format_text("Unpacked: %s (%ux%u pixel, 15-bit colors)\n", inputs.c_str(),
                                                 picture.rgb.width, picture.rgb.height));
        else
            io.messages(Stream::OUT,
                        format_text("Unpacked: %s (%ux%u pixel, %zu colors)\n", inputs.c_str(), picture.indexed.width,
                                    picture.indexed.height, picture.indexed.palette.size()));
        io.messages(Stream::OUT, planned->lead + planned->path);
    }
    OutputFile file;
    file.path = planned->path;
    file.kind = planned->kind;
    file.content.assign(png.bytes.begin(), png.bytes.end());
    file.planned = static_cast<size_t>(planned - plan.outputs.data());
    const bool saved = io.save(file);
    if (!settings.quiet) io.messages(Stream::OUT, status_text(saved));
    return saved ? 0 : 1;
}
