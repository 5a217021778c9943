/*
 * Resolves a fixture name to the pixels the console should show and to a file the converter can
 * read, then runs conversions and compares the console's screen with those pixels. The usual path
 * is conversion_of, which reads the options, then convert, which fills in the written and the
 * plain bytes, then show_and_compare. The two lookups by name, fixture_picture and
 * prepare_fixture, must agree on the picture a name stands for. The output files have a fixed
 * order, pixels, then map, then palette, and the code that shows them relies on it.
 */
#include "tests/console/console_conversion.h"

#include <algorithm>
#include <map>

#include "common/bmp_writer.h"
#include "common/crc32.h"
#include "image/image.h"
#include "tests/image/load.h"

using namespace tessoir;

namespace fs = std::filesystem;

namespace {

const fs::path PHOTOS = fs::path(TESSOIR_FIXTURES) / "photos";

// The photo-like pictures (made by tests/fixtures/photos/make_photos.sh) are read with the
// converter's own PNG decoder; the CRC-32 of their RGB bytes as ImageMagick reads them
// (convert NAME -depth 8 rgb:-) ties that reading to another program's.
struct Photo {
    const char* name;
    uint32_t rgb_crc;
};
// A photo without an entry here yields an empty picture even if its file exists, so adding a photo
// means adding its CRC.
constexpr Photo PHOTO_CRCS[] = {
    {"rose_48.png", 0x4224c4cf},         {"rose_dither_64.png", 0x7cd9b39d}, {"plasma_100.png", 0x73f41e74},
    {"scene_pic240_64.png", 0xb6e78583}, {"wizard_64_rgb.png", 0x140e3841},
};

// The picture in 15-bit colour, each colour word at an index of its own; empty when the file
// does not decode to what ImageMagick sees or holds more than 256 colour words.
Picture photo_picture(const std::string& name) {
    const auto photo =
        std::find_if(std::begin(PHOTO_CRCS), std::end(PHOTO_CRCS), [&](const Photo& p) { return name == p.name; });
    ImageRecord image;
    if (photo == std::end(PHOTO_CRCS) || load_image((PHOTOS / name).string(), image) != ImageError::NONE) return {};
    std::vector<uint8_t> rgb;
    for (uint32_t y = 0; y < image.height; y++) {
        // The checksum was taken over rows from top to bottom. When the image stores its bottom
        // row first, y = 0 in a picture 64 rows high must read row 63.
        const uint32_t row = bottom_row_first(image) ? image.height - 1 - y : y;
        for (uint32_t x = 0; x < image.width; x++) {
            const size_t at = static_cast<size_t>(row) * image.width + x;
            if (image.kind == PixelKind::TRUE_COLOR) {
                rgb.insert(rgb.end(), {image.rgba[at].red, image.rgba[at].green, image.rgba[at].blue});
            } else {
                // Each palette entry takes four bytes, so index 3 starts at byte 12. The
                // components are stored in reverse and are swapped back for the checksum.
                const uint8_t* entry = &image.palette[4 * size_t{image.pixels[at]}];  // blue, green, red
                rgb.insert(rgb.end(), {entry[2], entry[1], entry[0]});
            }
        }
    }
    // The check runs on the full 8-bit components, before the reduction to 15 bits, so an error in
    // the low bits is noticed as well.
    if (reference_crc32(rgb) != photo->rgb_crc) return {};
    return picture_of_rgb(static_cast<int>(image.width), static_cast<int>(image.height), rgb);
}

Picture tile_scene() { return load_corpus_picture("scene_tiles256_bmp4_im", 256, 256); }

// Puts a mirrored copy next to the 256 x 256 scene. The result is 64 x 32 tiles, two whole screen
// blocks.
Picture wide_scene() {
    const Picture scene = tile_scene();
    return beside(scene, mirrored(scene, true, false));
}

// Doubles the wide scene in height, which gives 64 x 64 tiles or four screen blocks.
Picture square_scene() {
    const Picture wide = wide_scene();
    return above(wide, mirrored(wide, false, true));
}

// 16 x 8 tiles, each showing up to 8 colours of one of 4 banks of 15 colours, in a pattern
// that repeats some tiles in other banks. Index i of bank k is first + stride * k + i (i from 1):
// stride 15 packs 60 colours densely (for --pack-banks), stride 16 draws the picture in banks of
// a 256-colour palette (for --tile-banks).
Picture banks_scene(int stride) {
    Picture p;
    p.width = 128;
    p.height = 64;
    p.indices.assign(static_cast<size_t>(p.width * p.height), 0);
    p.colors[0] = color_word(255, 0, 255);
    // The components stay between 0 and 255: bank 3 with i = 15 gives red 240, green 15 and blue
    // 240. All 60 colours also stay distinct in 15 bits, because green reduces to 31 - 2i and so
    // fixes i, and red reduces to 5k + i and then fixes k.
    for (int k = 0; k < 4; k++)
        for (int i = 1; i <= 15; i++)
            p.colors[static_cast<size_t>(stride * k + i)] = color_word(40 * k + 8 * i, 255 - 16 * i, 60 * k + 4 * i);
    for (int t = 0; t < 128; t++) {
        const int bank = (t * 7 + t / 16) % 4;
        const int shape = t % 5;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                // The value n runs from 0 to 9. Values 8 and 9 become the shared colour 0, so a
                // tile uses at most eight colours of its bank. For t = 1 the bank is 3 and the
                // shape 1, so the top left pixel has n = 1 and with stride 16 gets index 48 + 1 +
                // 7 = 56.
                const int n = (x * (shape + 1) + y * 3 + shape) % 10;
                const int index = n < 8 ? stride * bank + 1 + (n + bank * 2) % 15 : 0;
                // Tiles are laid out 16 to a row. Tile 17 is the second tile of the second row, so
                // its first pixel is at 8 * 128 + 8 = 1032.
                p.indices[static_cast<size_t>((t / 16 * 8 + y) * p.width + t % 16 * 8 + x)] =
                    static_cast<uint8_t>(index);
            }
    }
    return p;
}

// Skips the dash and the letter, so "-v17" gives 17. Without digits after the letter the result is
// 0.
int number_after(const std::string& option) { return std::atoi(option.c_str() + 2); }

// The picture as an 8-bit BMP with its first color_count colours.
bool write_picture_bmp(const fs::path& path, const Picture& picture, int color_count) {
    std::vector<uint8_t> rgb;
    // Indices in the picture must stay below color_count, or they would point past the palette
    // that is written.
    for (int i = 0; i < color_count; i++) {
        // The words keep the top five bits; shifting back gives the same word again.
        const uint16_t c = picture.colors[i];
        rgb.push_back(static_cast<uint8_t>((c & 31) << 3));
        rgb.push_back(static_cast<uint8_t>(((c >> 5) & 31) << 3));
        rgb.push_back(static_cast<uint8_t>(((c >> 10) & 31) << 3));
    }
    return write_bmp8(path, static_cast<uint32_t>(picture.width), static_cast<uint32_t>(picture.height),
                      picture.indices, rgb);
}

// The true-colour PNG pictures: their source is kept beside them as RGBA bytes.
struct PngPicture {
    // The RGBA bytes have no header, so the dimensions must be given here.
    const char* file;
    int width, height;
};
constexpr PngPicture PNG_PICTURES[] = {{"tc_many_im.png", 80, 48}, {"tc_few_im.png", 64, 32}};

std::string png_path(const std::string& name) { return std::string(TESSOIR_FIXTURES) + "/png/" + name; }

const PngPicture* png_picture(const std::string& fixture) {
    for (const PngPicture& p : PNG_PICTURES)
        if (fixture == p.file) return &p;
    return nullptr;
}

// The source reduced to 15 bits, one word per pixel.
Picture load_png_picture(const PngPicture& png) {
    Picture picture;
    const std::string name(png.file);
    const std::vector<uint8_t> rgba = read_bytes(png_path(name.substr(0, name.rfind('.')) + ".rgba"));
    // The length must fit the dimensions exactly, 15360 bytes for 80 x 48 pixels; otherwise the
    // picture is returned without any pixels.
    if (rgba.size() != 4 * static_cast<size_t>(png.width) * png.height) return picture;
    picture.width = png.width;
    picture.height = png.height;
    // Alpha is dropped. Only the words are filled in, not the indices, so the number of colours is
    // not limited to 256.
    for (size_t i = 0; i < rgba.size(); i += 4) picture.words.push_back(color_word(rgba[i], rgba[i + 1], rgba[i + 2]));
    return picture;
}

// The map a bitmap in tile order needs: every position shows its own tile.
std::vector<uint8_t> identity_map(int width, int height) {
    // A 256 x 256 picture has 32 x 32 tiles and gets the entries 0 to 1023.
    std::vector<uint16_t> entries;
    for (int i = 0; i < width * height; i++) entries.push_back(static_cast<uint16_t>(i));
    return bytes_of(entries);
}

}  // namespace

// Colours are numbered in the order they first appear. Two RGB values that reduce to the same
// 15-bit word share one index.
Picture picture_of_rgb(int width, int height, const std::vector<uint8_t>& rgb) {
    Picture picture;
    picture.width = width;
    picture.height = height;
    std::map<uint16_t, uint8_t> index_of;
    for (size_t at = 0; at + 2 < rgb.size(); at += 3) {
        const uint16_t word = color_word(rgb[at], rgb[at + 1], rgb[at + 2]);
        if (!index_of.count(word)) {
            // The check comes before the new index is made: 255 is the last that fits in a byte,
            // and a 257th colour would wrap round to 0 and silently merge with the first.
            if (index_of.size() == 256) return {};
            const auto index = static_cast<uint8_t>(index_of.size());
            index_of[word] = index;
            picture.colors[index] = word;
        }
        picture.indices.push_back(index_of[word]);
    }
    return picture;
}

Picture fixture_picture(const std::string& fixture) {
    if (const PngPicture* png = png_picture(fixture)) return load_png_picture(*png);
    if (fixture == "wide.bmp") return wide_scene();
    if (fixture == "square.bmp") return square_scene();
    if (fixture == "banks.bmp") return banks_scene(15);
    if (fixture == "drawn_banks.bmp") return banks_scene(16);
    // Photos must be tried before the prefixes below. The name "scene_pic240_64.png" also starts
    // with "scene_pic240_" and would otherwise be looked up as a 240 x 160 corpus picture.
    if (fs::exists(PHOTOS / fixture)) return photo_picture(fixture);
    const std::string name = fixture.substr(0, fixture.rfind('.'));
    const struct {
        const char* prefix;
        int width, height;
    } sizes[] = {{"scene_tiles256_", 256, 256},
                 {"scene_pic240_", 240, 160},
                 {"scene_sprites64_", 64, 64},
                 {"bmp8_im3_w37", 37, 25}};
    for (const auto& size : sizes) {
        if (name.rfind(size.prefix, 0) == 0) return load_corpus_picture(name, size.width, size.height);
    }
    // A fixture not known here can still be converted, since prepare_fixture falls back to the
    // corpus, but there are no pixels to compare a screen with.
    return {};
}

bool prepare_fixture(const fs::path& dir, const std::string& fixture) {
    fs::create_directories(dir);
    if (fixture == "wide.bmp" || fixture == "square.bmp" || fixture == "banks.bmp" || fixture == "drawn_banks.bmp") {
        const Picture picture = fixture_picture(fixture);
        // A drawn picture without width means that the scene it is built from could not be loaded.
        // The bank pictures use indices up to 60 or 63 and need the large palette; the other two
        // get by with 16 colours.
        return picture.width > 0 &&
               write_picture_bmp(dir / fixture, picture, fixture.find("banks") != std::string::npos ? 256 : 16);
    }
    std::error_code error;
    // The sources are tried in the same order as in fixture_picture, so the file and the expected
    // pixels belong together.
    const fs::path source = png_picture(fixture)         ? fs::path(png_path(fixture))
                            : fs::exists(PHOTOS / fixture) ? PHOTOS / fixture
                                                           : fs::path(corpus_path(fixture));
    fs::copy_file(source, dir / fixture, fs::copy_options::overwrite_existing, error);
    return !error;
}

Conversion conversion_of(const std::string& fixture, const std::vector<std::string>& options) {
    Conversion c;
    c.options = options;
    c.base = fixture.substr(0, fixture.rfind('.'));
    c.packing = packing_of(options);
    for (const std::string& o : options) {
        if (o == "-m" || o == "-M" || o == "-mm" || o == "-MM") {
            c.map_mode = true;
            // Only the screen block options have three characters.
            if (o.size() == 3) c.screen_blocks = true;
            // A map needs tiles, so the size becomes 8 unless an earlier option chose another:
            // "-t16" followed by "-m" stays at 16. A size given later replaces it.
            if (c.tile_size == 1) c.tile_size = 8;
        }
        if (o == "-c16") c.bits_per_pixel = 4;
        if (o == "-c32k") {
            c.true_color = true;
            c.bits_per_pixel = 16;
        }
        if (o.rfind("-b", 0) == 0) c.bank = number_after(o);
        if (o.rfind("-v", 0) == 0) c.offset = number_after(o);
        // Without the exception "-tc" would be read as a tile size of 0. Long options such as
        // --tile-banks begin with two dashes and match none of these prefixes.
        if (o.rfind("-t", 0) == 0 && o != "-tc") c.tile_size = number_after(o);
    }
    return c;
}

std::vector<std::string> output_files(const Conversion& conversion) {
    std::vector<std::string> files = {conversion.base + ".raw"};
    if (conversion.map_mode) files.push_back(conversion.base + ".map");
    if (!conversion.true_color) files.push_back("master.pal");
    return files;
}

std::string convert(const fs::path& dir, const std::string& fixture, const Conversion& conversion, Converted* converted,
                    const std::vector<std::vector<uint8_t>>* known_plain) {
    converted->files = output_files(conversion);
    // The packed and the plain run write files of the same names, so they need separate
    // directories.
    const fs::path written_dir = dir / "written", plain_dir = dir / "plain";
    if (!prepare_fixture(written_dir, fixture)) return "fixture " + fixture + " is missing";
    std::string why = convert_to_files(written_dir, conversion.options, {fixture}, converted->files);
    if (!why.empty()) return why;
    // A caller that already has the plain bytes saves the second conversion. Only their number is
    // checked, so they must come in the order of output_files. Without packing they are ignored,
    // as the written files are then plain themselves.
    if (conversion.packing != Packing::none && known_plain) {
        if (known_plain->size() != converted->files.size()) return "the plain bytes given are not for these files";
        converted->written.clear();
        for (const std::string& file : converted->files) converted->written.push_back(read_bytes(written_dir / file));
        converted->plain = *known_plain;
        return "";
    }
    if (conversion.packing != Packing::none) {
        if (!prepare_fixture(plain_dir, fixture)) return "fixture " + fixture + " is missing";
        // The second run differs only in the packing options, so its files are what the packed
        // ones must unpack to.
        why = convert_to_files(plain_dir, without_packing(conversion.options), {fixture}, converted->files);
        if (!why.empty()) return why;
    }
    converted->written.clear();
    converted->plain.clear();
    for (const std::string& file : converted->files) {
        converted->written.push_back(read_bytes(written_dir / file));
        converted->plain.push_back(read_bytes((conversion.packing != Packing::none ? plain_dir : written_dir) / file));
    }
    return "";
}

std::string show_and_compare(Console& console, const Conversion& c, const Converted& converted,
                             const Picture& picture) {
    const int map_width = picture.width / 8;
    const int map_height = picture.height / 8;
    // The converter leaves a map in row order when it is not made of whole 32 x 32 blocks.
    const bool screen_block_order = c.screen_blocks && map_width % 32 == 0 && map_height % 32 == 0;
    // A bitmap cut into tiles of 8 is shown as tiles too, although it has no map of its own.
    const bool tile_mode = c.map_mode || c.tile_size == 8;
    WorkRamArea area;
    std::vector<ConsoleData> data;
    for (size_t i = 0; i < converted.files.size(); i++) {
        // Without map mode, index 1 is the palette.
        const bool map = c.map_mode && i == 1;
        // A map in row order fits video memory as it is only when it is 32 entries wide. A 30 x 20
        // map needs its rows spaced out, so it has to be unpacked in work RAM first.
        const bool in_place =
            unpacks_in_video_memory(c.packing) && tile_mode && (!map || screen_block_order || map_width == 32);
        data.push_back(in_place ? stage_converted(console, area, converted.written[i], converted.plain[i], c.packing)
                                : load_converted(console, area, converted.written[i], converted.plain[i], c.packing));
        if (!data.back().error.empty()) return converted.files[i] + ": " + data.back().error;
    }
    if (tile_mode) {
        TileScreen screen;
        screen.tiles = data[0];
        screen.map =
            c.map_mode ? data[1] : load_block(console, area, identity_map(map_width, map_height), Packing::none, 0);
        screen.palette = data.back();
        screen.bits_per_pixel = c.bits_per_pixel;
        screen.map_width = map_width;
        screen.map_height = map_height;
        screen.screen_block_order = screen_block_order;
        screen.tile_offset = c.offset;
        screen.palette_bank = c.bank;
        return compare_tile_screen(console, screen, picture);
    }
    BitmapScreen screen;
    screen.pixels = data[0];
    if (!c.true_color) screen.palette = data.back();
    // Mode 3 shows 16-bit colours directly, which is why no palette is set for it; mode 4 looks up
    // 8-bit pixels in one.
    screen.mode = c.true_color ? 3 : 4;
    screen.width = picture.width;
    screen.height = picture.height;
    return compare_bitmap_screen(console, screen, picture);
}
