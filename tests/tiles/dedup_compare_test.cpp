// The de-duplication against a plain search that compares every kept tile with every later
// tile still in the selection, tile copies and all. Both must give the same map and selection.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/corpus.h"
#include "common/files.h"
#include "common/message_log.h"
#include "tile_test_support.h"
#include "tiles/slicing.h"
#include "tiles/tile_map.h"

using namespace tessoir;

namespace {

using tile_test::mirror_h;
using tile_test::mirror_v;
using tile_test::Tile;

// The four tests by their definitions: a is the kept tile, b the candidate.
bool same_as(const Tile& a, const Tile& b, uint32_t s, bool flip_c, bool flip_r) {
    // Pixel (r, c) of a is held against the pixel of b at the mirrored position: with s = 8 and
    // flip_c, column 0 of a meets column 7 of b.
    for (uint32_t r = 0; r < s; ++r)
        for (uint32_t c = 0; c < s; ++c)
            if (a[r * s + c] != b[(flip_r ? s - 1 - r : r) * s + (flip_c ? s - 1 - c : c)]) return false;
    return true;
}

// Tile p of the tiles, copied out.
Tile tile_at(const TiledImage& tiles, uint32_t p) {
    // The tiles lie one after another in the buffer, so at size 8 tile 3 starts at byte 192. p is
    // a position in the buffer, not a tile number of the map.
    const size_t area = size_t{tiles.tile_size} * tiles.tile_size;
    const auto first = tiles.pixels.begin() + static_cast<std::ptrdiff_t>(p * area);
    return Tile(first, first + static_cast<std::ptrdiff_t>(area));
}

// Walks the tiles in visiting order. A tile not yet removed is kept, gets the next number and
// removes the later tiles that match it. The map and the selection are indexed by position in the
// grid, while kept lists the positions by tile number.
MapResult reference_map(const TiledImage& tiles, const MapOptions& settings) {
    const TileGrid& grid = tiles.grid;
    const uint32_t s = tiles.tile_size;
    const uint32_t n = grid.tile_count;
    std::vector<uint32_t> order;
    // By columns, a grid of 3 x 2 tiles is visited as 0, 3, 1, 4, 2, 5. Only the numbering follows
    // this order; positions still count row by row.
    if (settings.tiles_as_columns) {
        for (uint32_t c = 0; c < grid.tiles_across; ++c)
            for (uint32_t r = 0; r < grid.tiles_down; ++r) order.push_back(r * grid.tiles_across + c);
    } else {
        for (uint32_t p = 0; p < n; ++p) order.push_back(p);
    }
    MapResult result;
    result.map.resize(n);
    result.selection.resize(n);
    for (uint32_t p = 0; p < n; ++p) result.selection[p] = p;
    if (!settings.optimize_map) {
        for (uint32_t i = 0; i < n; ++i) result.map[order[i]] = static_cast<MapEntry>(i);
        result.kept = order;
        result.kept_count = n;
        return result;
    }
    uint32_t next = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t p = order[i];
        if (result.selection[p] == REMOVED_TILE) continue;
        result.map[p] = static_cast<MapEntry>(next);
        result.kept.push_back(p);
        const Tile a = tile_at(tiles, p);
        const bool blank = std::all_of(a.begin(), a.end(), [](uint8_t v) { return v == 0; });
        // With blank_tiles_only a tile of other content still gets a number but does not search,
        // so its repeats stay under numbers of their own.
        if (!settings.blank_tiles_only || blank) {
            for (uint32_t j = i + 1; j < n; ++j) {
                const uint32_t q = order[j];
                // A removed tile belongs to the first kept tile that matched it; testing it again
                // could overwrite its map entry.
                if (result.selection[q] == REMOVED_TILE) continue;
                const Tile b = tile_at(tiles, q);
                // -1 means no match, since 0 is the match without a flip. The order of the tests
                // is part of the result: a repeated left-right symmetric tile passes the first two
                // tests and must get 0, not 1024.
                int flips = -1;
                if (same_as(a, b, s, false, false))
                    flips = 0;
                else if (settings.flip_check && same_as(a, b, s, true, false))
                    flips = 1024;
                else if (settings.flip_check && same_as(a, b, s, false, true))
                    flips = 2048;
                else if (settings.flip_check && same_as(a, b, s, true, true))
                    flips = 3072;
                if (flips < 0) continue;
                // The flips are added to the number, so the left-right mirror of tile 5 gets 1029.
                // From tile 1024 on the number itself reaches into the flip bits.
                result.map[q] = static_cast<MapEntry>(next + flips);
                result.selection[q] = REMOVED_TILE;
            }
        }
        ++next;
    }
    result.kept_count = static_cast<uint32_t>(result.kept.size());
    return result;
}

struct Options {
    bool optimise, flips, blank_only, columns;
};

std::string describe(const Options& o) {
    return std::string(o.optimise ? "-m" : "-M") + (o.flips ? "" : " -F") + (o.blank_only ? " -B" : "") +
           (o.columns ? " -tc" : "");
}

std::vector<Options> all_options() {
    std::vector<Options> all;
    // The low two bits switch a setting off, the high two switch one on: bits = 0 is optimisation
    // with flips, and bits = 15 has both off with -B and -tc set.
    for (int bits = 0; bits < 16; ++bits)
        all.push_back({(bits & 1) == 0, (bits & 2) == 0, (bits & 4) != 0, (bits & 8) != 0});
    return all;
}

// Slices the upright picture as the write pass would and checks the map building against the
// reference; with optimisation also checks that the map rebuilds the picture from the kept tiles.
void compare_with_reference(const IndexedImage& upright, uint32_t s, const Options& o, const std::string& what) {
    MapOptions settings;
    settings.optimize_map = o.optimise;
    settings.flip_check = o.flips;
    settings.blank_tiles_only = o.blank_only;
    settings.tiles_as_columns = o.columns;
    settings.quiet = true;
    MessageLog log;
    // make_map is true, so the buffer keeps row order even with tiles_as_columns. The reference's
    // positions depend on that.
    const TiledImage tiles = slice_image(upright, SliceOptions{s, 0, true, settings.tiles_as_columns}, log.sink());
    const MapResult fast = build_tile_map(tiles, settings, log.sink());
    const MapResult slow = reference_map(tiles, settings);

    const std::string context = what + " tile size " + std::to_string(s) + " " + describe(o);
    // A failed ASSERT leaves only this function, so the callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_EQ(fast.map, slow.map) << context;
    ASSERT_EQ(fast.selection, slow.selection) << context;
    ASSERT_EQ(fast.kept, slow.kept) << context;
    ASSERT_EQ(fast.kept_count, slow.kept_count) << context;

    // An entry has ten bits for the tile number, 0 to 1023. With more kept tiles the number can no
    // longer be told from the flips, and the picture cannot be rebuilt from the map.
    if (!o.optimise || fast.kept_count > 1024) return;
    for (uint32_t p = 0; p < tiles.grid.tile_count; ++p) {
        const MapEntry e = fast.map[p];
        ASSERT_LT(e & 0x3FFu, fast.kept.size()) << context;
        const Tile tile = tile_at(tiles, p);
        Tile kept = tile_at(tiles, fast.kept[e & 0x3FF]);
        // A mirror undoes itself and the two can be applied in either order, so the flips that
        // matched the tile also turn the kept tile into it. 3072 has both bits set.
        if (e & 1024) kept = mirror_h(kept, s);
        if (e & 2048) kept = mirror_v(kept, s);
        ASSERT_EQ(kept, tile) << context << " position " << p;
    }
}

// Tiles with the symmetries that decide between the tests.
std::vector<Tile> base_tiles(std::mt19937& rng, uint32_t s) {
    const auto any = [&] { return tile_test::random_tile(rng, s, 3); };
    std::vector<Tile> kinds;
    kinds.push_back(any());
    Tile t = any();  // left-right symmetric
    for (uint32_t r = 0; r < s; ++r)
        for (uint32_t c = 0; c < s / 2; ++c) t[r * s + (s - 1 - c)] = t[r * s + c];
    kinds.push_back(t);
    Tile u = any();  // top-bottom symmetric
    for (uint32_t r = 0; r < s / 2; ++r)
        for (uint32_t c = 0; c < s; ++c) u[(s - 1 - r) * s + c] = u[r * s + c];
    kinds.push_back(u);
    // The rows of t already read the same both ways, and copying whole rows keeps that.
    Tile both = t;  // symmetric both ways
    for (uint32_t r = 0; r < s / 2; ++r)
        for (uint32_t c = 0; c < s; ++c) both[(s - 1 - r) * s + c] = both[r * s + c];
    kinds.push_back(both);
    Tile turn = any();  // unchanged by a half turn, not by either mirror
    // The two mirror images of such a tile are equal, so both single-flip tests pass for a
    // mirrored repeat and the earlier one has to win with 1024.
    for (size_t i = 0; i < turn.size() / 2; ++i) turn[turn.size() - 1 - i] = turn[i];
    kinds.push_back(turn);
    kinds.push_back(Tile(size_t{s} * s, 0));
    // At an even size either mirror swaps the two colours and both together restore them; at size
    // 1 this is one more blank tile.
    Tile checker(size_t{s} * s);
    for (uint32_t r = 0; r < s; ++r)
        for (uint32_t c = 0; c < s; ++c) checker[r * s + c] = static_cast<uint8_t>((r + c) % 2);
    kinds.push_back(checker);
    std::shuffle(kinds.begin(), kinds.end(), rng);
    // One to five of the seven shuffled kinds remain, so tiles repeat often.
    kinds.resize(std::uniform_int_distribution<size_t>(1, 5)(rng));
    return kinds;
}

IndexedImage random_picture(std::mt19937& rng, uint32_t s) {
    const uint32_t across = std::uniform_int_distribution<uint32_t>(1, 12)(rng);
    const uint32_t down = std::uniform_int_distribution<uint32_t>(1, 12)(rng);
    const std::vector<Tile> kinds = base_tiles(rng, s);
    const uint32_t width = across * s;
    std::vector<uint8_t> pixels(size_t{width} * down * s);
    for (uint32_t ty = 0; ty < down; ++ty)
        for (uint32_t tx = 0; tx < across; ++tx) {
            // About one tile in ten is drawn afresh; the others repeat one of the kinds, in any of
            // the four orientations.
            Tile t = rng() % 10 == 0 ? tile_test::random_tile(rng, s, 4) : kinds[rng() % kinds.size()];
            const unsigned turn = rng() % 4;
            if (turn & 1) t = mirror_h(t, s);
            if (turn & 2) t = mirror_v(t, s);
            for (uint32_t r = 0; r < s; ++r)
                std::copy_n(t.begin() + r * s, s, pixels.begin() + (ty * s + r) * width + tx * s);
        }
    return tile_test::plain_image(width, down * s, std::move(pixels));
}

TEST(DedupAgainstReference, RandomPicturesOfFewTilesInAllOrientations) {
    // The fixed seed gives the same pictures on every run, so a round named in a failure can be
    // repeated.
    std::mt19937 rng(20240611);
    for (const uint32_t s : {1u, 8u, 16u})
        for (int round = 0; round < 25; ++round) {
            const IndexedImage picture = random_picture(rng, s);
            for (const Options& o : all_options())
                ASSERT_NO_FATAL_FAILURE(
                    compare_with_reference(picture, s, o, "random picture " + std::to_string(round)));
        }
}

IndexedImage fixture_picture(const std::string& name, uint32_t width, uint32_t height) {
    std::vector<uint8_t> pixels = read_bytes(corpus_path(name));
    // ASSERT cannot be used in a function that returns a value. The resize below keeps the picture
    // consistent with its sizes even when this check fails.
    EXPECT_EQ(pixels.size(), size_t{width} * height) << name;
    pixels.resize(size_t{width} * height);
    return tile_test::plain_image(width, height, std::move(pixels));
}

TEST(DedupAgainstReference, RealPictures) {
    struct Picture {
        const char* name;
        uint32_t width, height;
        uint32_t smallest_tile;  // one-pixel tiles over many colours make the plain search slow
    };
    const Picture pictures[] = {
        {"scene_tiles256_pcx_pil.idx", 256, 256, 1},
        {"scene_pic240_bmp8_im.idx", 240, 160, 8},
        {"scene_sprites64_bmp8_pil.idx", 64, 64, 1}};
    const Options options[] = {
        {true, true, false, false}, {true, false, false, false}, {true, true, true, false}, {true, true, false, true}};
    for (const Picture& p : pictures) {
        const IndexedImage picture = fixture_picture(p.name, p.width, p.height);
        // Sizes 32 and 64 do not divide the width of 240, so there the comparison covers the whole
        // tiles only.
        for (const uint32_t s : {1u, 8u, 16u, 32u, 64u}) {
            if (s < p.smallest_tile) continue;
            for (const Options& o : options) ASSERT_NO_FATAL_FAILURE(compare_with_reference(picture, s, o, p.name));
        }
    }
}

}  // namespace
