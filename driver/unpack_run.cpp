/*
 * Turns console data files back into a picture and saves it as a PNG. run_unpack passes the
 * settings to rebuild, which reads each named part with read_block or as an editor's palette,
 * arranges tiles and map with lay_out_map or lay_out_tiles, and hands the result to
 * rebuild_picture. Steps that can fail return an optional Message: an empty one means go on, a
 * filled one ends the run before anything is saved. Trimming shortens the byte vectors in place,
 * so the layout steps come before the bytes go into ConsoleData. The settings must pass
 * unpack_option_error first, since rebuild reads the tiles file without testing that one was
 * named.
 */
#include "driver/unpack_run.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <string_view>

#include "driver/palette_step.h"
#include "output/array_reader.h"
#include "output/data_files.h"
#include "output/unpack.h"
#include "preview/png.h"
#include "preview/rebuild.h"

namespace tessoir {

namespace {

// The part of the console data a file is read for. The switches below let PALETTE break out to the
// final return, so every path gives a value; a role added without its own case would be treated as
// the palette.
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
    // Lowering the case makes hero_Tiles and HERO_TILES match alike. The characters pass through
    // unsigned char because tolower is undefined for negative values other than EOF.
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

// The endings as told to the user when no symbol matches. They repeat the tests in names_role, so
// the two have to change together.
const char* role_endings(Role role) {
    switch (role) {
        case Role::TILES:
            return "Tiles or Bitmap";
        case Role::MAP:
            return "Map";
        case Role::PALETTE:
            break;
    }
    return "Palette or Pal";
}

// Each part has its own flag, so packed tiles may stand beside a plain map. The codec, by
// contrast, is one for all parts: see packed_format.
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
    // A codec set explicitly wins over the compressor setting. Every compressor other than the two
    // aPLib ones is read as the BIOS format.
    switch (settings.codec.value_or(settings.compressor)) {
        case Compressor::APLIB:
            return PackedFormat::APLIB;
        case Compressor::APLIB_SAFE:
            return PackedFormat::APLIB_SAFE;
        default:
            return PackedFormat::BIOS;
    }
}

// A message about one of the files read: its name first, then the figures.
Message about(MessageKind kind, const std::string& file, std::vector<int64_t> numbers = {},
              std::vector<std::string> names = {}) {
    names.insert(names.begin(), file);
    return {kind, std::move(numbers), std::move(names)};
}

// What is wrong with the data, in words the layers below give.
Message data_error(const std::string& file, std::string words) {
    return about(MessageKind::UNPACK_DATA_ERROR, file, {}, {std::move(words)});
}

// What read_block hands on: plain bytes, already unpacked. map_size is filled only for a map read
// from a text file, so lay_out_map must also manage without it.
struct DataBlock {
    std::vector<uint8_t> bytes;
    std::optional<MapSize> map_size;  // a map file's comment
};

// The one array of a text file, or the one named as the part among several.
std::optional<Message> choose_array(const std::string& path, const ReadArrays& read, Role role,
                                    const ReadArray*& chosen) {
    if (read.arrays.empty()) return about(MessageKind::UNPACK_NO_ARRAY, path);
    // A lone array is taken whatever its symbol is; names matter only when there are several to
    // choose from.
    if (read.arrays.size() == 1) {
        chosen = &read.arrays.front();
        return std::nullopt;
    }
    // All symbols are collected along the way for the message about a missing name. Looking for a
    // map among hero_Tiles and hero_Pal finds none, and the message lists "hero_Tiles, hero_Pal"
    // with the ending to use.
    std::string symbols;
    for (const ReadArray& array : read.arrays) {
        symbols += (symbols.empty() ? "" : ", ") + array.symbol;
        if (!names_role(array.symbol, role)) continue;
        // A second match is an error rather than a silent first choice: hero_Tiles and hero_Bitmap
        // both name the tiles. The test relies on the caller passing chosen in as null.
        if (chosen != nullptr)
            return about(MessageKind::UNPACK_ARRAYS_ALIKE, path, {}, {role_name(role), chosen->symbol, array.symbol});
        chosen = &array;
    }
    if (chosen == nullptr)
        return about(MessageKind::UNPACK_ARRAY_UNNAMED, path, {}, {symbols, role_name(role), role_endings(role)});
    return std::nullopt;
}

// The block a file holds: a raw file's bytes, or the elements of a text file's array; unpacked
// when the options say the part was packed.
std::optional<Message> read_block(const Settings& settings, const RunIo& io, Role role, const std::string& path,
                                  DataBlock& block) {
    std::vector<uint8_t> file;
    if (const ImageError error = io.read_file(path, file); error != ImageError::NONE)
        return data_error(path, image_error_text(error));
    const Syntax syntax = syntax_of_file(path, file);
    if (syntax == Syntax::RAW) {
        block.bytes = std::move(file);
    } else {
        // The text is a view into file, which therefore has to stay untouched until map_size_of
        // has run; only the raw branch moves it away.
        const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
        const ReadArrays read = read_arrays(text, syntax);
        if (!read.error.empty()) return data_error(path, read.error);
        const ReadArray* chosen = nullptr;
        if (std::optional<Message> wrong = choose_array(path, read, role, chosen)) return wrong;
        // chosen points into read, which ends with this branch, so the bytes are copied out here.
        block.bytes = chosen->bytes;
        if (role == Role::MAP) block.map_size = map_size_of(text);
    }
    // Raw files and arrays meet here, so unpacking works the same for both.
    if (packed(settings, role)) {
        Unpacked unpacked = unpack_written_block(block.bytes, packed_format(settings));
        if (!unpacked.error.empty()) return data_error(path, unpacked.error);
        block.bytes = std::move(unpacked.bytes);
    }
    // Tested after unpacking, so that it covers an empty file, an empty array and a packed block
    // that yields nothing.
    if (block.bytes.empty()) return about(MessageKind::UNPACK_NO_DATA, path);
    return std::nullopt;
}

// Zero bytes that packers add past the data (the array writer rounds a run-length block up to
// 4 bytes, other tools to their own units) are dropped, down to the longest length that fits,
// when the block as it is does not fit.
void trim_zero_padding(std::vector<uint8_t>& bytes, const std::function<bool(size_t)>& fits) {
    if (fits(bytes.size())) return;
    // Goes back one byte at a time and stops at the first byte that is not zero. With 32-byte
    // tiles, 35 bytes ending in three zeros are tried at 34, 33 and 32, and 32 fits. When no
    // length fits, the bytes keep their full size, and the caller's later checks see the data as
    // it was read.
    for (size_t n = bytes.size(); n > 0 && bytes[n - 1] == 0; --n) {
        if (fits(n - 1)) {
            bytes.resize(n - 1);
            return;
        }
    }
}

std::vector<uint16_t> words_of(const std::vector<uint8_t>& bytes) {
    // An odd last byte is left out by the division; callers that must not lose one test the length
    // first.
    std::vector<uint16_t> words(bytes.size() / 2);
    // Low byte first: 0x1F, 0x7C becomes 0x7C1F.
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<uint16_t>(bytes[2 * i] | (uint32_t{bytes[2 * i + 1]} << 8));
    return words;
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

// The map's entries and layout, the tiles cut to whole tiles.
std::optional<Message> lay_out_map(const Settings& settings, uint32_t tile, uint32_t bits, DataBlock& map,
                                   DataBlock& tiles, std::vector<uint16_t>& entries, MapView& view) {
    const std::string& path = settings.unpack_map;
    const std::optional<MapSize>& size = map.map_size;
    // The width comes from the map file's comment or from --width. When both are given they must
    // agree, and a width of 0 from either is refused before it can be used as a divisor below.
    uint32_t across = settings.unpack_width;
    if (size && across != 0 && across != size->width)
        return about(MessageKind::UNPACK_WIDTH_DISAGREES, path, {size->width, size->height, across});
    if (size) across = size->width;
    if (across == 0) return about(MessageKind::UNPACK_MAP_NEEDS_WIDTH, path);
    const size_t entry_bytes = settings.rotscale_map ? 1 : 2;
    // With a known size only the exact count fits. Without one, the longest run of whole rows
    // does: at 30 across, 1204 bytes are 602 entries, and four trailing zero bytes are dropped to
    // reach 600. Padding that happens to fill whole rows cannot be told from data and stays.
    trim_zero_padding(map.bytes, [&](size_t n) {
        const size_t count = n / entry_bytes;
        if (n == 0 || n % entry_bytes != 0) return false;
        return size ? count == size_t{size->width} * size->height : count % across == 0;
    });
    if (map.bytes.size() % entry_bytes != 0)
        return about(MessageKind::UNPACK_NOT_WHOLE_ENTRIES, path, {static_cast<int64_t>(map.bytes.size())});
    // A rotate/scale map has one byte per entry, widened here to the 16-bit entries that the view
    // uses for both kinds.
    if (settings.rotscale_map)
        entries.assign(map.bytes.begin(), map.bytes.end());
    else
        entries = words_of(map.bytes);
    if (!size && entries.size() % across != 0)
        return about(MessageKind::UNPACK_NOT_WHOLE_ROWS, path, {static_cast<int64_t>(entries.size()), across});
    // A height the file gives is taken as it is; otherwise it is counted from the entries, which
    // the check above has shown to be whole rows.
    const uint32_t down = size ? size->height : static_cast<uint32_t>(entries.size() / across);
    const uint32_t width = across * tile;
    const uint32_t height = down * tile;
    // The map's sequence runs frame by frame (a conversion refuses frames that do not fit), or
    // metatile by metatile where the tiles were cut so.
    const TileOrder order = settings.frame_width != 0
                                ? TileOrder{tile, 0, false, settings.frame_width, settings.frame_height}
                                : applied_tile_order(width, height, tile, settings.metatile_size, false, true);
    // entries belongs to the caller, so it outlives this function along with the view built from
    // it.
    view = {entries, across, down};
    view.rotate_scale = settings.rotscale_map;
    view.tile_offset = settings.vram_offset;
    view.column_order = settings.map_column_order;
    view.screen_blocks = settings.metatile_map;
    view.metatile_size = order.metatile_size;
    view.frame_width = order.frame_width;
    view.frame_height = order.frame_height;
    // Worked out in bits and 64-bit arithmetic, so depths below 8 stay exact: an 8 x 8 tile at 4
    // bits is 256 bits, or 32 bytes.
    const uint64_t tile_bits = uint64_t{tile} * tile * bits;
    trim_zero_padding(tiles.bytes, [&](size_t n) { return n > 0 && uint64_t{n} * 8 % tile_bits == 0; });
    return std::nullopt;
}

// Tiles without a map: the picture --width wide, in the order the options put a bitmap's tiles
// (or, in map mode, the order of the kept tiles' numbers).
std::optional<Message> lay_out_tiles(const Settings& settings, uint32_t tile, PixelFormat format, DataBlock& tiles,
                                     ConsoleData& data) {
    if (settings.unpack_width == 0) return about(MessageKind::UNPACK_NEEDS_WIDTH, settings.unpack_tiles);
    // --width counts tiles here, and a tile is 1 pixel wide when no size is set: 30 with 8-pixel
    // tiles and 240 without both give 240 pixels.
    const uint64_t width = uint64_t{settings.unpack_width} * tile;
    trim_zero_padding(tiles.bytes, [&](size_t n) { return bitmap_rows(format, width, n).has_value(); });
    // If the bytes do not make whole rows, the height is estimated, with 1 as the least: 100 bytes
    // at 4 bits are 200 pixels, less than one row of 240.
    const uint64_t height = bitmap_rows(format, width, tiles.bytes.size())
                                .value_or(std::max<uint64_t>(1, tiles.bytes.size() * 8 / pixel_bits(format) / width));
    // Sizes too big for 32 bits are capped, since a plain cast would wrap them to small,
    // believable numbers.
    const auto w = static_cast<uint32_t>(std::min<uint64_t>(width, UINT32_MAX));
    const auto h = static_cast<uint32_t>(std::min<uint64_t>(height, UINT32_MAX));
    // This plain order stays in force in map mode, where frames, metatiles and columns are not
    // applied to the kept tiles.
    TileOrder order{tile, 0, false};
    if (!settings.make_map && settings.frame_width != 0)
        order = {tile, 0, false, settings.frame_width, settings.frame_height};
    else if (!settings.make_map)
        order = applied_tile_order(w, h, tile, settings.metatile_size, settings.tiles_as_columns, false);
    data.tiles = {tiles.bytes, format, order.tile_size};
    // Divided by the tile size of the chosen order, which need not be the one passed in, so that
    // the picture keeps its width in pixels.
    data.tiles_across = static_cast<uint32_t>(width / order.tile_size);
    data.metatile_size = order.metatile_size;
    data.tiles_as_columns = order.tiles_as_columns;
    data.frame_width = order.frame_width;
    data.frame_height = order.frame_height;
    return std::nullopt;
}

// The picture, or the message that says why there is none.
std::optional<Message> rebuild(const Settings& settings, const RunIo& io, RebuiltPicture& picture) {
    const PixelFormat format = pixel_format_of_depth(static_cast<uint32_t>(color_limit(settings.color_mode)));
    const bool with_map = !settings.unpack_map.empty();
    // The tile size is never 0 from here on; the layout functions divide by products of it.
    const uint32_t tile = settings.tile_size != 0 ? settings.tile_size : with_map ? 8 : 1;

    DataBlock tiles;
    DataBlock map;
    DataBlock palette;
    if (std::optional<Message> wrong = read_block(settings, io, Role::TILES, settings.unpack_tiles, tiles))
        return wrong;
    if (with_map) {
        if (std::optional<Message> wrong = read_block(settings, io, Role::MAP, settings.unpack_map, map)) return wrong;
    }
    // An editor's palette file is read as --palette-from reads it; otherwise the palette is
    // 15-bit words, raw or in arrays.
    std::optional<std::vector<uint16_t>> editor_colors;
    if (!settings.unpack_palette.empty()) {
        // Read once just to see what kind of file it is. A file that cannot be read, or is no
        // editor's palette, goes on to read_block, which reads it again and reports the failure.
        // An editor's palette skips that path and so is never unpacked.
        std::vector<uint8_t> file;
        if (io.read_file(settings.unpack_palette, file) == ImageError::NONE &&
            is_editor_palette(settings.unpack_palette, file)) {
            std::optional<Message> fault;
            // Megabytes to bytes, widened before the shift: 4096 MB is 2^32 bytes, which 32 bits
            // cannot hold.
            const DecodeLimits limits{uint64_t{settings.max_memory_mb} << 20};
            // Only the first message is kept, as the run reports a single error.
            editor_colors = palette_from_file(settings.unpack_palette, file, limits, [&fault](const Message& message) {
                if (!fault) fault = message;
            });
            if (!editor_colors) return fault;
        } else if (std::optional<Message> wrong =
                       read_block(settings, io, Role::PALETTE, settings.unpack_palette, palette)) {
            return wrong;
        }
    }

    // The tile bytes, entries and words all live in this function until rebuild_picture has
    // returned, so whatever data refers to stays valid.
    ConsoleData data;
    std::vector<uint16_t> entries;
    if (with_map) {
        MapView view;
        if (std::optional<Message> wrong = lay_out_map(settings, tile, pixel_bits(format), map, tiles, entries, view))
            return wrong;
        data.map = view;
        data.tiles = {tiles.bytes, format, tile};
    } else if (std::optional<Message> wrong = lay_out_tiles(settings, tile, format, tiles, data)) {
        return wrong;
    }
    std::vector<uint16_t> words;
    if (editor_colors) {
        words = std::move(*editor_colors);
    } else if (!settings.unpack_palette.empty()) {
        // Any even length above 0 fits, so at most one zero byte goes: 33 bytes become 32, while a
        // last colour of 0 in a 32-byte palette is kept.
        trim_zero_padding(palette.bytes, [](size_t n) { return n > 0 && n % 2 == 0; });
        if (palette.bytes.size() % 2 != 0)
            return about(MessageKind::UNPACK_NOT_WHOLE_WORDS, settings.unpack_palette,
                         {static_cast<int64_t>(palette.bytes.size())});
        words = words_of(palette.bytes);
    }
    // A 16-color palette goes into the bank -b names, where a map made with -b expects it.
    data.palette = {words, banked(format) && (with_map || settings.make_map) ? settings.map_bank : 0};

    picture = rebuild_picture(data);
    if (picture.error.empty()) return std::nullopt;
    // The part at fault decides which file the message names. A palette fault without a palette
    // file is told against the tiles file, because there is no other name to give.
    switch (picture.fault) {
        case DataPart::MAP:
            return data_error(settings.unpack_map, picture.error);
        case DataPart::PALETTE:
            if (settings.unpack_palette.empty())
                return about(MessageKind::UNPACK_NO_PALETTE, settings.unpack_tiles, {}, {picture.error});
            return data_error(settings.unpack_palette, picture.error);
        case DataPart::TILES:
            break;
    }
    return data_error(settings.unpack_tiles, picture.error);
}

}  // namespace

std::vector<std::string> unpack_inputs(const Settings& settings) {
    std::vector<std::string> inputs;
    // Paths are compared as written, so two spellings of one file count as two inputs.
    for (const std::string* path : {&settings.unpack_tiles, &settings.unpack_map, &settings.unpack_palette})
        if (!path->empty() && std::find(inputs.begin(), inputs.end(), *path) == inputs.end()) inputs.push_back(*path);
    return inputs;
}

std::optional<Message> unpack_option_error(const Settings& settings, std::span<const std::string> files) {
    // Without --unpack, the first option found that belongs to it is the error; an ordinary run
    // without such options passes.
    if (settings.unpack_path.empty()) {
        if (!settings.unpack_tiles.empty()) return Message{MessageKind::UNPACK_ONLY_OPTION, {}, {"--tiles"}};
        if (!settings.unpack_map.empty()) return Message{MessageKind::UNPACK_ONLY_OPTION, {}, {"--map"}};
        if (!settings.unpack_palette.empty()) return Message{MessageKind::UNPACK_ONLY_OPTION, {}, {"--palette"}};
        if (settings.unpack_width != 0) return Message{MessageKind::UNPACK_ONLY_OPTION, {}, {"--width"}};
        return std::nullopt;
    }
    if (!files.empty()) return Message{MessageKind::UNPACK_WITH_FILES, {}, {files.front()}};
    if (settings.unpack_tiles.empty()) return Message{MessageKind::UNPACK_NEEDS_TILES};
    if (!settings.report_path.empty()) return Message{MessageKind::UNPACK_NO_REPORT};
    return std::nullopt;
}

int run_unpack(const Settings& settings, const OutputPlan& plan, const RunIo& io) {
    const PlannedOutput* planned = plan.find(0, OutputKind::UNPACKED_PICTURE);
    // The one failure that ends without a message.
    if (planned == nullptr) return 1;
    RebuiltPicture picture;
    if (std::optional<Message> wrong = rebuild(settings, io, picture)) {
        io.messages(*wrong);
        return 1;
    }
    // true_color says which of the two pictures is filled in; the messages below choose by it as
    // well.
    const EncodedPng png = picture.true_color ? encode_png(picture.rgb) : encode_indexed_png(picture.indexed);
    if (!png.error.empty()) {
        io.messages(data_error(planned->path, png.error));
        return 1;
    }
    // Quiet mode drops the progress messages only; the errors above are sent regardless.
    if (!settings.quiet) {
        const std::string inputs = joined(unpack_inputs(settings));
        if (picture.true_color)
            io.messages({MessageKind::UNPACKED_TRUE_COLOR, {picture.rgb.width, picture.rgb.height}, {inputs}});
        else
            io.messages(
                {MessageKind::UNPACKED_INDEXED,
                 {picture.indexed.width, picture.indexed.height, static_cast<int64_t>(picture.indexed.palette.size())},
                 {inputs}});
        io.messages({MessageKind::SAVING, {}, {planned->lead, planned->path}});
    }
    OutputFile file;
    file.path = planned->path;
    file.kind = planned->kind;
    file.content.assign(png.bytes.begin(), png.bytes.end());
    // The position of the output in the plan, taken by pointer difference, which holds only while
    // find returns a pointer into plan.outputs.
    file.planned = static_cast<size_t>(planned - plan.outputs.data());
    // A failed save still gets the SAVED message, with 0 in place of 1, and sets the exit status.
    const bool saved = io.save(file);
    if (!settings.quiet) io.messages({MessageKind::SAVED, {saved ? 1 : 0}});
    return saved ? 0 : 1;
}

}  // namespace tessoir
