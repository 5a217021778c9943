/*
 * Puts converted files on the emulated console and compares what the screen shows with the
 * expected picture, pixel by pixel. A file first becomes a ConsoleData in work RAM, either
 * unpacked there or kept packed with a call that unpacks it in video memory later. The compare
 * functions then blank the display, load video and palette memory, set the registers and check
 * captured frames. Errors travel as text: one stored in a ConsoleData is returned before anything
 * is loaded for display, and an empty text means that the picture matched.
 */
#include "tests/console/console_screen.h"

#include <algorithm>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>

#include "common/crc32.h"

namespace {

constexpr uint32_t SCREEN_BLOCK = 28;  // maps live in screen blocks 28-31, the last 8 KB
// This is 0x0600E000, which leaves 56 KB in front of it for tiles.
constexpr uint32_t MAP_ADDRESS = VRAM_ADDRESS + SCREEN_BLOCK * 0x800;
constexpr uint32_t BG_VRAM_HALFWORDS = 0x8000;      // 64 KB of background video memory
constexpr uint32_t BITMAP_VRAM_HALFWORDS = 0xC000;  // 96 KB, all of it in bitmap modes
constexpr size_t REPORTED_MISMATCHES = 5;

// Reads little-endian; the caller makes sure that four bytes follow. The top byte is widened to
// unsigned first, since shifting a value of 0x80 or more by 24 would not fit a signed int.
uint32_t read_u32(std::span<const uint8_t> bytes, size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (uint32_t{bytes[at + 3]} << 24);
}

// A colour the picture does not use: every slot of palette memory that the data does not
// fill shows it, so a pixel drawn through a wrong entry cannot look right.
uint16_t unused_color(const Picture& picture) {
    // A picture holds its pixels either as indices into colors or as colour words, so both are
    // collected.
    std::set<uint16_t> used;
    for (uint8_t index : picture.indices) used.insert(picture.colors[index]);
    used.insert(picture.words.begin(), picture.words.end());
    // The step 0x0421 adds one to each channel, so 0x7C1F is followed by 0x0040 after masking. As
    // the step is odd, the search passes through all 32768 colours before it repeats, and it ends
    // as long as the picture leaves one of them unused.
    uint16_t color = 0x7C1F;
    while (used.count(color)) color = static_cast<uint16_t>((color + 0x0421) & 0x7FFF);
    return color;
}

std::string hex(uint32_t value) {
    std::ostringstream text;
    text << "0x" << std::hex << value;
    return text.str();
}

// Compares one frame: screen pixel (x, y) shows background pixel (x + sx, y + sy), wrapped
// at the background's size; pixels outside the picture are not looked at.
void compare_frame(const std::vector<uint16_t>& frame, const Picture& picture, int sx, int sy, int bg_width,
                   int bg_height, std::vector<std::string>& mismatches, size_t& count, std::vector<bool>& seen) {
    for (int y = 0; y < SCREEN_HEIGHT; y++) {
        for (int x = 0; x < SCREEN_WIDTH; x++) {
            // The background repeats at its own size, which can be larger than the picture.
            const int px = (x + sx) % bg_width;
            const int py = (y + sy) % bg_height;
            if (px >= picture.width || py >= picture.height) continue;
            // Marked before the comparison, so a wrong pixel counts as a mismatch but not as one
            // that was never shown. The index uses the picture's width, so seen must have been
            // made for the same picture.
            seen[static_cast<size_t>(py) * picture.width + px] = true;
            const uint16_t want = picture_color(picture, px, py);
            const uint16_t got = frame[static_cast<size_t>(y) * SCREEN_WIDTH + x];
            if (want == got) continue;
            // Each mismatch is counted, but only the first few get a text. A pixel visible at two
            // scroll positions can count twice.
            if (count++ < REPORTED_MISMATCHES) {
                mismatches.push_back("pixel (" + std::to_string(px) + "," + std::to_string(py) + ") shows " + hex(got) +
                                     ", picture has " + hex(want));
            }
        }
    }
}

// Matching pixels alone are not enough to pass: a part of the picture that no frame showed is an
// error as well.
std::string report(const std::vector<std::string>& mismatches, size_t count, const std::vector<bool>& seen) {
    const size_t unseen = static_cast<size_t>(std::count(seen.begin(), seen.end(), false));
    if (count == 0 && unseen == 0) return "";
    std::string text = std::to_string(count) + " pixel mismatches";
    for (const std::string& line : mismatches) text += "; " + line;
    if (unseen) text += "; " + std::to_string(unseen) + " pixels never shown";
    return text;
}

// Scroll positions that bring every part of a length onto a screen of the given size.
std::vector<int> scroll_steps(int length, int screen) {
    // The last step is pulled back so that the screen ends at the edge. A length of 512 on a
    // screen of 240 gives 0, 240 and 272; a length that fits gives just 0.
    std::vector<int> steps;
    for (int at = 0;; at += screen) {
        if (at + screen >= length) {
            steps.push_back(std::max(0, length - screen));
            break;
        }
        steps.push_back(at);
    }
    return steps;
}

}  // namespace

// Copies a file into work RAM and, unless packing is none, has the console unpack it into a second
// reserved area. On success address and size describe the plain bytes; otherwise error says why.
// The capacity is the most the stream may unpack to, and it is not used for unpacked files.
ConsoleData load_block(Console& console, WorkRamArea& area, std::span<const uint8_t> file, Packing packing,
                       uint32_t capacity) {
    ConsoleData data;
    const uint32_t placed = place(console, area, file);
    if (!placed && !file.empty()) {
        data.error = "no room in work RAM for " + std::to_string(file.size()) + " bytes";
        return data;
    }
    if (packing == Packing::none) {
        data.address = placed;
        data.size = static_cast<uint32_t>(file.size());
        return data;
    }
    // The run-length calls store zeros, and the Huffman call whole words, up to a multiple of 4.
    const uint32_t target = reserve(area, (capacity + 3) / 4 * 4);
    // Reserving returns 0 when the area is full. The room for the packed bytes stays taken, since
    // the area only grows.
    if (!target) {
        data.error = "no room in work RAM to unpack " + std::to_string(capacity) + " bytes";
        return data;
    }
    ConsoleCommand command{};
    uint32_t expected = 0;
    // The BIOS formats share a 4-byte header whose first byte names the codec. It is checked
    // before the call, so a stream of another codec is reported and not run.
    if (packing != Packing::aplib && packing != Packing::aplib_safe) {
        const BiosCall call =
            file.size() < 4 || !packing_writes(packing, file[0]) ? nullptr : bios_call(file[0], false);
        if (!call) {
            data.error =
                "not a stream of the codec (header byte " + (file.empty() ? std::string("none") : hex(file[0])) + ")";
            return data;
        }
        // The upper 24 bits hold the unpacked size: the bytes 10 00 20 00 read as 0x00200010 and
        // announce 0x2000 = 8192 bytes.
        expected = read_u32(file, 0) >> 8;
        // The BIOS calls are given no capacity, so a larger stream would write past the reserved
        // target.
        if (expected > capacity) {
            data.error =
                "the stream announces " + std::to_string(expected) + " bytes, more than " + std::to_string(capacity);
            return data;
        }
        command = call(placed, target);
    } else if (packing == Packing::aplib) {
        // A bare aPLib stream is not checked for a header here; its unpacked size is known only
        // from the command's result.
        command = aplib_command(placed, static_cast<uint32_t>(file.size()), target, capacity);
    } else {
        // The first word is the tag "AP32" read little-endian. The words used after the header
        // size are the packed size at 8, its CRC at 12, the unpacked size at 16 and its CRC at 20.
        if (file.size() < 24 || read_u32(file, 0) != 0x32335041u || read_u32(file, 4) != 24) {
            data.error = "no \"AP32\" header of 24 bytes";
            return data;
        }
        // Behind the packed bytes a block written as 16-bit words carries one zero byte of
        // padding when its length is odd.
        const size_t stated = read_u32(file, 8);
        // With 101 packed bytes the file would be 125 bytes long; padded it has 126, so 102 bytes
        // follow the header. Any other surplus is an error.
        const size_t behind = file.size() - 24;
        const bool padded = behind == stated + 1 && (file.size() & 1) == 0 && file.back() == 0;
        if (behind != stated && !padded) {
            data.error =
                "header states " + std::to_string(stated) + " packed bytes, " + std::to_string(behind) + " follow";
            return data;
        }
        // The padding byte is left out, because the CRC covers just the stated length.
        const std::span<const uint8_t> packed = file.subspan(24, stated);
        if (read_u32(file, 12) != reference_crc32(packed)) {
            data.error = "header CRC of the packed data is wrong";
            return data;
        }
        expected = read_u32(file, 16);
        // The depacker gets the bare stream behind the header. Skipping 24 bytes keeps the 4-byte
        // alignment of the placed block.
        command = aplib_command(placed + 24, static_cast<uint32_t>(packed.size()), target, capacity);
    }
    // The target is filled first, so bytes the console does not write cannot pass for output.
    std::string why;
    // An odd capacity is rounded up to whole halfwords, 5 bytes to 3 of them, which still fits the
    // target because its size was rounded up to a multiple of 4.
    std::vector<uint32_t> results =
        run_commands(console, {fill16_command(target, 0xA55A, (capacity + 1) / 2), command}, &why);
    if (results.empty()) {
        data.error = why;
        return data;
    }
    // Drops the result of the fill, so that the unpack command's result comes first.
    results.erase(results.begin());
    if (results[0] == CONSOLE_FAILED) {
        data.error = "the console could not unpack the block";
        return data;
    }
    data.address = target;
    // The aPLib command returns the number of bytes it produced. For the BIOS codecs the size
    // announced in the header is used, and load_converted compares the bytes afterwards.
    data.size = packing == Packing::aplib || packing == Packing::aplib_safe ? results[0] : expected;
    if (packing == Packing::aplib_safe) {
        // The length is compared first, so the CRC is taken over bytes the console reported as
        // unpacked.
        if (results[0] != expected) {
            data.error = "header states " + std::to_string(expected) + " unpacked bytes, the console got " +
                         std::to_string(results[0]);
        } else if (read_u32(file, 20) != reference_crc32(read_memory(console, target, expected))) {
            data.error = "header CRC of the unpacked data does not match what the console unpacked";
        }
    }
    return data;
}

// Tells whether a codec may produce a stream with this first byte. Huffman has two, 0x24 for 4-bit
// and 0x28 for 8-bit units, and smallest may give any of the BIOS formats. The aPLib variants have
// no such byte and are checked in load_block.
bool packing_writes(Packing packing, uint8_t header) {
    switch (packing) {
        case Packing::lz77:
        case Packing::lz77_optimal:
        case Packing::lz77_vram:
            return header == 0x10;
        case Packing::rle:
            return header == 0x30;
        case Packing::huffman:
            return header == 0x24 || header == 0x28;
        case Packing::smallest:
            return header == 0x10 || header == 0x30 || header == 0x24 || header == 0x28;
        case Packing::none:
        case Packing::aplib:
        case Packing::aplib_safe:
            break;
    }
    return false;
}

// Plain LZ77 is left out because its streams may copy from distance 1, which goes wrong when video
// memory is written in halfwords. The aPLib variants have no BIOS call at all.
bool unpacks_in_video_memory(Packing packing) {
    return packing == Packing::lz77_vram || packing == Packing::rle || packing == Packing::huffman ||
           packing == Packing::smallest;
}

// Huffman has one call for both kinds of memory because it stores whole words. Callers must handle
// null, which stands for an unknown header byte.
BiosCall bios_call(uint8_t header, bool video_memory) {
    if (header == 0x10) return video_memory ? lz77_vram_command : lz77_command;
    if (header == 0x30) return video_memory ? rle_vram_command : rle_command;
    if (header == 0x24 || header == 0x28) return huffman_command;
    return nullptr;
}

namespace {

bool is_pack_option(const std::string& o) { return o == "-Z" || o == "-zt" || o == "-zm" || o == "-zp"; }

// The names must be spelled as on the command line, since packing_of compares the whole option.
constexpr std::pair<std::string_view, Packing> CODECS[] = {
    {"lz77", Packing::lz77},   {"lz77-optimal", Packing::lz77_optimal}, {"lz77-vram", Packing::lz77_vram},
    {"rle", Packing::rle},     {"huffman", Packing::huffman},           {"smallest", Packing::smallest},
    {"aplib", Packing::aplib}, {"aplib-safe", Packing::aplib_safe},
};

}  // namespace

// Packing happens only when one of the pack options is present; the others merely choose the
// codec. A --codec option wins over -ap in either order, so "-Z -aps --codec=rle" gives rle, while
// "--codec=rle" alone gives none.
Packing packing_of(const std::vector<std::string>& options) {
    Packing packer = Packing::lz77;
    std::optional<Packing> codec;
    bool packs = false;
    for (const std::string& o : options) {
        if (is_pack_option(o)) packs = true;
        // The longer prefix is tested first, because an option that starts with -aps also starts
        // with -ap.
        if (o.rfind("-ap", 0) == 0) packer = o.rfind("-aps", 0) == 0 ? Packing::aplib_safe : Packing::aplib;
        for (const auto& [name, packing] : CODECS)
            if (o == "--codec=" + std::string(name)) codec = packing;
    }
    return packs ? codec.value_or(packer) : Packing::none;
}

// Removes the options that packing_of looks at, so the remaining ones describe the same conversion
// without compression. The two functions must change together.
std::vector<std::string> without_packing(const std::vector<std::string>& options) {
    std::vector<std::string> plain;
    for (const std::string& o : options) {
        if (is_pack_option(o) || o.rfind("-ap", 0) == 0 || o.rfind("--codec=", 0) == 0) continue;
        plain.push_back(o);
    }
    return plain;
}

ConsoleData load_converted(Console& console, WorkRamArea& area, const std::vector<uint8_t>& written,
                           const std::vector<uint8_t>& plain, Packing packing, bool* was_packed) {
    // A file equal to its plain version counts as not packed even when a codec was asked for, and
    // is then loaded as it is.
    const bool packed = packing != Packing::none && written != plain;
    if (was_packed) *was_packed = packed;
    if (!packed) return load_block(console, area, written, Packing::none, 0);
    // The plain size serves as capacity, so a stream that announces more is refused before it
    // runs.
    ConsoleData data = load_block(console, area, written, packing, static_cast<uint32_t>(plain.size()));
    if (!data.error.empty()) return data;
    // The sizes must agree before the bytes are compared, because std::mismatch reads as far into
    // plain as unpacked is long.
    if (data.size != plain.size()) {
        data.error = "the console unpacked " + std::to_string(data.size) + " bytes, the plain output has " +
                     std::to_string(plain.size());
        return data;
    }
    const std::vector<uint8_t> unpacked = read_memory(console, data.address, data.size);
    const auto first = std::mismatch(unpacked.begin(), unpacked.end(), plain.begin());
    if (first.first != unpacked.end()) {
        data.error = "the console unpacked bytes that differ from the plain output from offset " +
                     std::to_string(first.first - unpacked.begin()) + " on";
    }
    return data;
}

// Leaves the packed bytes in work RAM and records the call that will unpack them at their final
// place. Nothing is unpacked here, so the checks cover just the codec, the header byte and the
// announced size; wrong contents show up later in the picture.
ConsoleData stage_converted(Console& console, WorkRamArea& area, const std::vector<uint8_t>& written,
                            const std::vector<uint8_t>& plain, Packing packing, bool* was_packed) {
    const bool packed = packing != Packing::none && written != plain;
    if (was_packed) *was_packed = packed;
    ConsoleData data = load_block(console, area, written, Packing::none, 0);
    if (!packed || !data.error.empty()) return data;
    if (!unpacks_in_video_memory(packing)) {
        data.error = "the codec's streams are not meant for video memory";
    } else if (written.size() < 4 || !packing_writes(packing, written[0])) {
        data.error = "not a stream of the codec (header byte " + hex(written.empty() ? 0 : written[0]) + ")";
    } else if ((read_u32(written, 0) >> 8) != plain.size()) {
        data.error = "the stream announces " + std::to_string(read_u32(written, 0) >> 8) +
                     " bytes, the plain output has " + std::to_string(plain.size());
    }
    // From here on size is the unpacked length while address still points at the packed stream.
    // The room checks before the in-place call rely on this.
    data.size = static_cast<uint32_t>(plain.size());
    // The call is set only for a stream that passed the checks, and the video memory variant is
    // asked for.
    if (data.error.empty()) data.in_place_call = bios_call(written[0], true);
    return data;
}

namespace {

// Copies a block into video or palette memory, where only `room` bytes are taken, or has the
// BIOS unpack it there, which needs room for all of it. None when it does not fit.
std::optional<ConsoleCommand> put_command(const ConsoleData& data, uint32_t destination, uint32_t room) {
    // A plain copy can be cut off at the room there is, but a BIOS call writes its whole output,
    // so a block that is too long is refused below.
    if (!data.in_place_call) return copy_command(data.address, destination, std::min(data.size, room));
    if (data.size > room) return std::nullopt;
    return data.in_place_call(data.address, destination);
}

}  // namespace

// Shows tiles, map and palette on background 0 in mode 0 and scrolls over the part of the picture
// that the map covers. What would not fit is rejected before the console is touched.
std::string compare_tile_screen(Console& console, const TileScreen& screen, const Picture& picture) {
    for (const ConsoleData* data : {&screen.tiles, &screen.map, &screen.palette}) {
        if (!data->error.empty()) return data->error;
    }
    // A screen block holds 32 x 32 entries, so a longer side needs a second block.
    const int blocks_across = screen.map_width > 32 ? 2 : 1;
    const int blocks_down = screen.map_height > 32 ? 2 : 1;
    if (screen.map_width > 64 || screen.map_height > 64) return "map larger than 64 x 64 entries";
    if (screen.map.size < static_cast<uint32_t>(screen.map_width * screen.map_height * 2))
        return "map holds " + std::to_string(screen.map.size) + " bytes, too few for " +
               std::to_string(screen.map_width) + " x " + std::to_string(screen.map_height) + " entries";
    const uint32_t tile_bytes = screen.bits_per_pixel == 4 ? 32 : 64;
    // The offset counts whole tiles: 16 tiles of 8 bits start 1024 bytes into video memory.
    const uint32_t tiles_at = VRAM_ADDRESS + static_cast<uint32_t>(screen.tile_offset) * tile_bytes;
    if (tiles_at + screen.tiles.size > MAP_ADDRESS) return "tiles run into the map area of video memory";

    // The map goes into the screen blocks at once when it comes in their order: in screen blocks,
    // or one block across.
    const bool map_at_once = screen.screen_block_order || screen.map_width == 32;
    // Such a map has to be split over screen blocks or spread to their row length, which an
    // unpacking call cannot do.
    if (screen.map.in_place_call && !map_at_once)
        return "a map in row order wider or narrower than 32 entries cannot be unpacked in place";

    // The order matters: the fills come before the data they would otherwise erase, and the
    // display is switched on last.
    std::vector<ConsoleCommand> load = {
        write16_command(REG_DISPCNT, 0x0080),  // blank while loading
        fill16_command(VRAM_ADDRESS, 0, BG_VRAM_HALFWORDS),
        fill16_command(PALETTE_ADDRESS, unused_color(picture), 256),
    };
    // A bank is 16 colours of 2 bytes, so bank 3 starts at 0x05000060.
    const uint32_t bank_at = PALETTE_ADDRESS + 32 * static_cast<uint32_t>(screen.palette_bank);
    const std::optional<ConsoleCommand> puts[] = {
        put_command(screen.tiles, tiles_at, MAP_ADDRESS - tiles_at),
        // A 16-colour palette goes in from the bank on (several banks for tiles in banks of
        // their own).
        screen.bits_per_pixel == 4 ? put_command(screen.palette, bank_at, PALETTE_ADDRESS + 512 - bank_at)
                                   : put_command(screen.palette, PALETTE_ADDRESS, 512),
    };
    for (const std::optional<ConsoleCommand>& put : puts) {
        if (!put) return "a block to unpack in place does not fit where it goes";
        load.push_back(*put);
    }
    // Entry 0 of palette memory is the backdrop that transparent pixels show, so it gets the
    // transparent colour too.
    if (screen.bits_per_pixel == 4) load.push_back(copy_command(bank_at, PALETTE_ADDRESS, 2));
    if (map_at_once) {
        // For 64 x 64 entries this is 8192 bytes, exactly the four screen blocks.
        const uint32_t size = static_cast<uint32_t>(screen.map_width * screen.map_height * 2);
        const std::optional<ConsoleCommand> put = put_command(screen.map, MAP_ADDRESS, size);
        if (!put) return "the map to unpack in place holds more than its entries";
        load.push_back(*put);
    } else {
        // Row order: each 32 x 32 part of the map goes into its screen block row by row.
        for (int by = 0; by < blocks_down; by++) {
            for (int bx = 0; bx < blocks_across; bx++) {
                // The last part may be narrower: a map 48 entries wide has 16 columns in its
                // second block, and the rest of that block keeps the zeros of the fill.
                const int columns = std::min(32, screen.map_width - 32 * bx);
                const int rows = std::min(32, screen.map_height - 32 * by);
                if (columns <= 0 || rows <= 0) continue;
                // In a map 64 entries wide the lower right part starts at entry 32 * 64 + 32 =
                // 2080, byte 4160.
                const uint32_t source =
                    screen.map.address + static_cast<uint32_t>((32 * by * screen.map_width + 32 * bx) * 2);
                // Blocks are numbered row by row over the blocks in use: the lower half of a map
                // one block wide goes to block 1, of a map two blocks wide to block 2 and the one
                // after it.
                const uint32_t target = MAP_ADDRESS + static_cast<uint32_t>(by * blocks_across + bx) * 0x800;
                // The source advances by a full map row, the destination by the 64 bytes of a
                // screen block row.
                load.push_back(copy_rect_command(source, target, static_cast<uint32_t>(columns * 2),
                                                 static_cast<uint32_t>(rows),
                                                 static_cast<uint32_t>(screen.map_width * 2), 64));
            }
        }
    }
    // The hardware's size code: 1 is two blocks across, 2 is two down and 3 is both.
    const int size_code = (blocks_across == 2 ? 1 : 0) | (blocks_down == 2 ? 2 : 0);
    // Bit 7 selects 8-bit tiles and bits 8-12 the first screen block. The tile base stays 0, so
    // map entries count from the start of video memory. An 8-bit map of 64 x 64 gives 0xDC80.
    load.push_back(write16_command(REG_BG0CNT, static_cast<uint16_t>((screen.bits_per_pixel == 8 ? 0x80 : 0) |
                                                                     (SCREEN_BLOCK << 8) | (size_code << 14))));
    load.push_back(write16_command(REG_DISPCNT, 0x0100));  // mode 0, background 0 on

    std::string why;
    if (run_commands(console, load, &why).empty()) return why;

    // The hardware wraps at whole screen blocks, not at the map's size: a map 48 entries wide
    // still repeats after 512 pixels.
    const int bg_width = 256 * blocks_across;
    const int bg_height = 256 * blocks_down;
    // The map may be smaller than the picture, and pixels it does not cover must not be reported
    // as never shown.
    const int width = std::min(picture.width, screen.map_width * 8);
    const int height = std::min(picture.height, screen.map_height * 8);
    Picture shown = picture;  // the part of the picture the map covers
    if (width != picture.width || height != picture.height) {
        shown.width = width;
        shown.height = height;
        shown.indices.clear();
        shown.words.clear();
        for (int y = 0; y < height; y++) {
            // Rows are cut from the full picture, so the offset uses its original width. The
            // copied picture keeps its colours, so the indices stay valid.
            const ptrdiff_t at = static_cast<ptrdiff_t>(y) * picture.width;
            if (picture.words.empty())
                shown.indices.insert(shown.indices.end(), picture.indices.begin() + at,
                                     picture.indices.begin() + at + width);
            else
                shown.words.insert(shown.words.end(), picture.words.begin() + at, picture.words.begin() + at + width);
        }
    }
    std::vector<std::string> mismatches;
    size_t count = 0;
    std::vector<bool> seen(static_cast<size_t>(width) * height, false);
    for (int sy : scroll_steps(height, SCREEN_HEIGHT)) {
        for (int sx : scroll_steps(width, SCREEN_WIDTH)) {
            // Each scroll position is a request of its own, finished before capture_frame renders
            // the frame that uses it.
            if (run_commands(console,
                             {write16_command(REG_BG0HOFS, static_cast<uint16_t>(sx)),
                              write16_command(REG_BG0VOFS, static_cast<uint16_t>(sy))},
                             &why)
                    .empty())
                return why;
            compare_frame(capture_frame(console), shown, sx, sy, bg_width, bg_height, mismatches, count, seen);
        }
    }
    return report(mismatches, count, seen);
}

// Shows a bitmap on background 2 without scrolling. The pixel and palette blocks are copied from
// work RAM as they are, so they must already be unpacked there. If the picture is larger than the
// screen, the rest is reported as never shown.
std::string compare_bitmap_screen(Console& console, const BitmapScreen& screen, const Picture& picture) {
    for (const ConsoleData* data : {&screen.pixels, &screen.palette}) {
        if (!data->error.empty()) return data->error;
    }
    if (screen.width > SCREEN_WIDTH || screen.height > SCREEN_HEIGHT) return "bitmap larger than the screen";
    // Mode 3 stores a 15-bit colour in each pixel; the other modes are treated as one palette
    // index per byte.
    const uint32_t bytes_per_pixel = screen.mode == 3 ? 2 : 1;
    const uint32_t row_bytes = static_cast<uint32_t>(screen.width) * bytes_per_pixel;
    if (screen.pixels.size < row_bytes * static_cast<uint32_t>(screen.height))
        return "bitmap holds " + std::to_string(screen.pixels.size) + " bytes, too few for " +
               std::to_string(screen.width) + " x " + std::to_string(screen.height) + " pixels";

    // Rows are packed tightly in the file but lie a full screen width apart in video memory: a
    // mode 4 bitmap 120 pixels wide is read in steps of 120 bytes and written in steps of 240.
    std::vector<ConsoleCommand> load = {
        write16_command(REG_DISPCNT, 0x0080),
        fill16_command(VRAM_ADDRESS, unused_color(picture), BITMAP_VRAM_HALFWORDS),
        fill16_command(PALETTE_ADDRESS, unused_color(picture), 256),
        copy_rect_command(screen.pixels.address, VRAM_ADDRESS, row_bytes, static_cast<uint32_t>(screen.height),
                          row_bytes, SCREEN_WIDTH * bytes_per_pixel),
    };
    // Mode 3 has no use for a palette, so its block is not copied, although an error stored in it
    // still ends the comparison above.
    if (screen.mode == 4)
        load.push_back(
            copy_command(screen.palette.address, PALETTE_ADDRESS, std::min<uint32_t>(screen.palette.size, 512)));
    // Bit 10 turns the background on and the low bits hold the mode, so mode 4 gives 0x0404.
    load.push_back(write16_command(REG_DISPCNT, static_cast<uint16_t>(0x0400 | screen.mode)));  // background 2 on

    std::string why;
    if (run_commands(console, load, &why).empty()) return why;
    std::vector<std::string> mismatches;
    size_t count = 0;
    std::vector<bool> seen(static_cast<size_t>(picture.width) * picture.height, false);
    compare_frame(capture_frame(console), picture, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, mismatches, count, seen);
    return report(mismatches, count, seen);
}

namespace {

constexpr uint32_t OBJ_VRAM_BYTES = 0x8000;  // sprite tiles in the text modes: 32 KB
constexpr uint32_t OAM_HALFWORDS = 512;      // 128 sprites of 4 halfwords
constexpr uint32_t MAX_SPRITES = 128;
constexpr uint16_t SPRITE_HIDDEN = 0x0200;  // attribute 0: not shown

// The shape (attribute 0, bits 14-15) and size (attribute 1, bits 14-15) of a sprite of
// width x height pixels; false for a size that is no sprite shape.
bool sprite_shape(int width, int height, uint16_t& shape, uint16_t& size) {
    // The first index is the shape and the second the size, in the hardware's numbering, so the
    // order of the entries must stay. A sprite of 32 x 16 gives shape 1 and size 2.
    const int shapes[3][4][2] = {
        {{8, 8}, {16, 16}, {32, 32}, {64, 64}},  // square
        {{16, 8}, {32, 8}, {32, 16}, {64, 32}},  // wide
        {{8, 16}, {8, 32}, {16, 32}, {32, 64}},  // tall
    };
    for (uint16_t s = 0; s < 3; s++)
        for (uint16_t z = 0; z < 4; z++)
            if (shapes[s][z][0] == width && shapes[s][z][1] == height) {
                shape = s;
                size = z;
                return true;
            }
    return false;
}

}  // namespace

// Rebuilds the sheet from one sprite per frame, each placed where its frame lies in the picture,
// so a single captured frame can be compared with the whole sheet. Tiles and palette must already
// be unpacked in work RAM.
std::string compare_sprite_screen(Console& console, const SpriteScreen& screen, const Picture& picture) {
    for (const ConsoleData* data : {&screen.tiles, &screen.palette}) {
        if (!data->error.empty()) return data->error;
    }
    uint16_t shape = 0;
    uint16_t size = 0;
    if (!sprite_shape(screen.frame_width, screen.frame_height, shape, size))
        return std::to_string(screen.frame_width) + " x " + std::to_string(screen.frame_height) + " is no sprite shape";
    // Nothing is scrolled here, so the whole sheet has to fit on the screen at once.
    if (picture.width > SCREEN_WIDTH || picture.height > SCREEN_HEIGHT) return "sheet larger than the screen";
    if (picture.width % screen.frame_width != 0 || picture.height % screen.frame_height != 0)
        return "sheet is no whole number of frames";
    const int across = picture.width / screen.frame_width;
    const uint32_t frames = static_cast<uint32_t>(across * (picture.height / screen.frame_height));
    // A frame of 16 x 16 pixels takes 128 bytes at 4 bits and 256 at 8 bits.
    const uint32_t frame_bytes =
        static_cast<uint32_t>(screen.frame_width * screen.frame_height * screen.bits_per_pixel / 8);
    if (frames > MAX_SPRITES) return "more frames than sprites";
    if (screen.tiles.size < frames * frame_bytes)
        return "tiles hold " + std::to_string(screen.tiles.size) + " bytes, too few for " + std::to_string(frames) +
               " frames of " + std::to_string(frame_bytes);
    if (frames * frame_bytes > OBJ_VRAM_BYTES) return "frames larger than sprite video memory";

    const uint16_t unused = unused_color(picture);
    const bool eight_bits = screen.bits_per_pixel == 8;
    // Only 4-bit tiles use a bank; an 8-bit palette starts at sprite colour 0.
    const uint32_t bank_at = OBJ_PALETTE_ADDRESS + (eight_bits ? 0 : 32 * static_cast<uint32_t>(screen.palette_bank));
    // Hiding the whole sprite table first keeps sprites beyond the frame count, and those of an
    // earlier test, off the screen.
    std::vector<ConsoleCommand> load = {
        write16_command(REG_DISPCNT, 0x0080),  // blank while loading
        fill16_command(OBJ_VRAM_ADDRESS, 0, OBJ_VRAM_BYTES / 2),
        fill16_command(PALETTE_ADDRESS, unused, 512),  // background and sprite palettes
        fill16_command(OAM_ADDRESS, SPRITE_HIDDEN, OAM_HALFWORDS),
        copy_command(screen.tiles.address, OBJ_VRAM_ADDRESS, frames * frame_bytes),
        copy_command(screen.palette.address, bank_at,
                     std::min<uint32_t>(screen.palette.size, PALETTE_ADDRESS + 1024 - bank_at)),
        // The backdrop, which transparent pixels show, is the palette's colour 0.
        copy_command(screen.palette.address, PALETTE_ADDRESS, 2),
    };
    // Sprite tiles are numbered in 32-byte units in 1D mapping, whatever the depth.
    std::vector<uint16_t> attributes;
    for (uint32_t f = 0; f < frames; f++) {
        // Frames run row by row: with 8 frames of 16 x 16 across, frame 9 lies at x 16, y 16.
        const int x = static_cast<int>(f) % across * screen.frame_width;
        const int y = static_cast<int>(f) / across * screen.frame_height;
        // Frame 9 of 256 bytes starts at tile 9 * 256 / 32 = 72. The 32 KB checked above hold 1024
        // such units, so the number fits its 10 bits.
        const uint32_t tile = f * frame_bytes / 32;
        // Bit 13 selects 8-bit tiles. Bits 8 and 9 stay clear, which shows the sprite that the
        // fill had hidden.
        attributes.push_back(static_cast<uint16_t>((y & 0xFF) | (eight_bits ? 0x2000 : 0) | (shape << 14)));
        attributes.push_back(static_cast<uint16_t>((x & 0x1FF) | (size << 14)));
        // The bank goes into bits 12-15 and is left at 0 for 8-bit tiles.
        attributes.push_back(static_cast<uint16_t>((tile & 0x3FF) | (eight_bits ? 0 : screen.palette_bank << 12)));
    }
    for (size_t i = 0; i < attributes.size(); i++) {
        const uint32_t sprite = static_cast<uint32_t>(i / 3);
        // A sprite's entry is 8 bytes long but only three halfwords are written. Attribute 4 in
        // the list is the second one of sprite 1, at offset 10.
        load.push_back(write16_command(OAM_ADDRESS + 8 * sprite + 2 * static_cast<uint32_t>(i % 3), attributes[i]));
    }
    // Stays the last command, so the display is still blank while the earlier requests run.
    load.push_back(write16_command(REG_DISPCNT, 0x1040));  // mode 0, sprites on, 1D mapping, no background
    // The commands of one request are limited: the sprites' attributes go in several.
    std::string why;
    // With 128 sprites the list has 392 commands. The parts run in order, and the first failure
    // ends the comparison.
    for (size_t at = 0; at < load.size(); at += CONSOLE_MAX_COMMANDS) {
        const std::vector<ConsoleCommand> part(
            load.begin() + static_cast<ptrdiff_t>(at),
            load.begin() + static_cast<ptrdiff_t>(std::min(load.size(), at + CONSOLE_MAX_COMMANDS)));
        if (run_commands(console, part, &why).empty()) return why;
    }
    std::vector<std::string> mismatches;
    size_t count = 0;
    std::vector<bool> seen(static_cast<size_t>(picture.width) * picture.height, false);
    compare_frame(capture_frame(console), picture, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, mismatches, count, seen);
    return report(mismatches, count, seen);
}
