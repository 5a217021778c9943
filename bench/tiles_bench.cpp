// Map building on large pictures: slicing, de-duplication and the raw tile file timed separately,
// and the plain quadratic search on a smaller cut for the ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "output/data_files.h"
#include "tiles/indexed_image.h"
#include "tiles/slicing.h"
#include "tiles/tile_map.h"

using namespace tessoir;

namespace {

using Clock = std::chrono::steady_clock;
using Tile = std::vector<uint8_t>;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Bit 0 of `flips` mirrors the columns and bit 1 the rows, so out[0] comes from t[7] for flips 1,
// from t[56] for 2 and from t[63] for 3.
Tile flipped(const Tile& t, unsigned flips) {
    Tile out(64);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) out[r * 8 + c] = t[((flips & 2) ? 7 - r : r) * 8 + ((flips & 1) ? 7 - c : c)];
    return out;
}

// With 256 colours every byte value can occur, and two tiles are practically never equal; with 16
// the indices stay within 0 to 15.
Tile random_tile(std::mt19937_64& rng, int colors) {
    Tile t(64);
    for (auto& p : t) p = static_cast<uint8_t>(rng() % colors);
    return t;
}

struct Picture {
    uint32_t tiles_across, tiles_down;
    std::vector<Tile> tiles;  // row by row

    // Spreads the tiles over full pixel rows, the layout slice_image takes apart again. At 255
    // tiles across the width is 2040, so row 2 of tile (1, 0) starts at pixel 2 * 2040 + 8 = 4088.
    IndexedImage image() const {
        IndexedImage img;
        img.width = tiles_across * 8;
        img.height = tiles_down * 8;
        img.pixels.resize(size_t{img.width} * img.height);
        for (uint32_t ty = 0; ty < tiles_down; ++ty)
            for (uint32_t tx = 0; tx < tiles_across; ++tx)
                for (uint32_t r = 0; r < 8; ++r)
                    std::copy_n(tiles[ty * tiles_across + tx].begin() + r * 8, 8,
                                img.pixels.begin() + (ty * 8 + r) * img.width + tx * 8);
        return img;
    }

    // Takes the top left corner. `across` and `down` must not exceed the picture's own size, since
    // the index into `tiles` is not checked.
    Picture cut(uint32_t across, uint32_t down) const {
        Picture p{across, down, {}};
        for (uint32_t ty = 0; ty < down; ++ty)
            for (uint32_t tx = 0; tx < across; ++tx) p.tiles.push_back(tiles[ty * tiles_across + tx]);
        return p;
    }
};

Picture all_different(uint32_t across, uint32_t down) {
    // The fixed seed gives the same picture on every run, so timings can be compared between runs.
    std::mt19937_64 rng(1);
    Picture p{across, down, {}};
    for (uint32_t i = 0; i < across * down; ++i) p.tiles.push_back(random_tile(rng, 256));
    return p;
}

// A level map: ground of a few tiles in every orientation, objects of 2 x 2 and 4 x 4 tiles
// placed all over (half of them mirrored), and a sprinkle of one-off detail tiles.
Picture game_map(uint32_t across, uint32_t down) {
    std::mt19937_64 rng(2);
    std::vector<Tile> set;
    for (int i = 0; i < 320; ++i) {
        Tile t = random_tile(rng, 16);
        // Column 7 - c becomes a copy of column c, so the tile equals its own horizontal mirror
        // image and more than one flip matches it.
        if (i % 5 == 0)  // some symmetric tiles, as ground and walls often are
            for (int r = 0; r < 8; ++r)
                for (int c = 0; c < 4; ++c) t[r * 8 + 7 - c] = t[r * 8 + c];
        set.push_back(t);
    }
    Picture p{across, down, std::vector<Tile>(size_t{across} * down)};
    // The ground uses only tiles 0 to 11 of the set; objects start at tile 12, so the two share no
    // entries.
    for (auto& t : p.tiles) t = flipped(set[rng() % 12], static_cast<unsigned>(rng() % 4));
    for (int n = 0; n < 6000; ++n) {
        const uint32_t size = rng() % 3 == 0 ? 4 : 2;
        // The highest start is 12 + 39 * 7 = 285, and a 4 x 4 object reaches 15 further, to 300,
        // still inside the 320 tiles. Starts lie 7 apart while a large object takes 16 tiles, so
        // different objects can share tiles.
        const uint32_t first = 12 + static_cast<uint32_t>(rng() % 40) * 7;
        const bool mirror = rng() % 2;
        // Subtracting the size keeps the whole object inside the map; both sides must be larger
        // than 4, or the remainder would be taken by zero or by a wrapped number.
        const uint32_t x0 = static_cast<uint32_t>(rng() % (across - size)),
                       y0 = static_cast<uint32_t>(rng() % (down - size));
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x) {
                const Tile& t = set[(first + y * size + x) % set.size()];
                // Mirroring an object takes two steps: its columns are placed in reverse order,
                // and each tile is flipped as well. In a 4-wide object, tile column 0 lands in
                // column 3.
                const uint32_t column = mirror ? size - 1 - x : x;
                p.tiles[(y0 + y) * across + x0 + column] = mirror ? flipped(t, 1) : t;
            }
    }
    // Placed last so that no object covers them. A position can be drawn twice, so at most 1500 of
    // them remain.
    for (int n = 0; n < 1500; ++n) p.tiles[rng() % p.tiles.size()] = random_tile(rng, 16);
    return p;
}

// A photograph-like picture: about 45,000 different tiles, the rest repeats of earlier tiles
// in any orientation.
Picture mostly_different(uint32_t across, uint32_t down, uint32_t unique) {
    std::mt19937_64 rng(3);
    Picture p{across, down, {}};
    const uint32_t n = across * down;
    for (uint32_t i = 0; i < n; ++i) {
        // The first tile must be new, as there is no earlier one to repeat and the remainder below
        // would divide by zero. After that a tile is new with a chance of `unique` in n: 45183 of
        // 65536 is about 69 in 100. Copying a tile that is itself a flipped copy still gives a
        // flip of the original.
        if (i == 0 || rng() % n < unique)
            p.tiles.push_back(random_tile(rng, 256));
        else
            p.tiles.push_back(flipped(p.tiles[rng() % p.tiles.size()], static_cast<unsigned>(rng() % 4)));
    }
    return p;
}

const SliceOptions SLICE{8, 0, true, false};

MapOptions bench_settings() {
    MapOptions s;
    s.quiet = true;
    return s;
}

void ignore(const Message&) {}

// The huge starting values make the first round's times replace them. Each field keeps its own
// minimum, so the parts may come from different rounds and `total` can exceed their sum.
struct Timing {
    double slice = 1e30, map = 1e30, file = 1e30, total = 1e30;
    uint32_t kept = 0;
};

Timing time_fast(const Picture& picture, int rounds) {
    const MapOptions settings = bench_settings();
    const IndexedImage source = picture.image();
    ArrayWriter writer{WriterOptions{}, {}, ignore};
    Timing best;
    for (int i = 0; i < rounds; ++i) {
        // slice_image consumes its input, so every round needs a new copy; it is made before the
        // clock starts.
        IndexedImage image = source;
        const auto t0 = Clock::now();
        const TiledImage tiles = slice_image(std::move(image), SLICE, ignore);
        const auto t1 = Clock::now();
        const MapResult result = build_tile_map(tiles, settings, ignore);
        const auto t2 = Clock::now();
        const std::string data = tiles_file(writer, "bench", tiles, result, ColorMode::COLORS_256, false);
        const auto t3 = Clock::now();
        best.slice = std::min(best.slice, std::chrono::duration<double, std::milli>(t1 - t0).count());
        best.map = std::min(best.map, std::chrono::duration<double, std::milli>(t2 - t1).count());
        best.file = std::min(best.file, std::chrono::duration<double, std::milli>(t3 - t2).count());
        best.total = std::min(best.total, std::chrono::duration<double, std::milli>(t3 - t0).count());
        best.kept = result.kept_count;
        // At 256 colours a pixel takes one byte, hence 64 bytes per kept tile. The check comes
        // after the last clock reading, so it costs no measured time.
        if (data.size() != size_t{result.kept_count} * 64) std::printf("encoding size mismatch\n");
    }
    return best;
}

// The plain search: every kept tile against every later tile still in the selection, on copies.
uint32_t reference_search(const TiledImage& tiles) {
    const uint32_t n = tiles.grid.tile_count;
    std::vector<uint32_t> selection(n);
    // Every tile starts as its own representative; REMOVED_TILE marks those found to repeat an
    // earlier one.
    for (uint32_t p = 0; p < n; ++p) selection[p] = p;
    std::vector<uint8_t> a(64), b(64);
    uint32_t kept = 0;
    for (uint32_t p = 0; p < n; ++p) {
        if (selection[p] == REMOVED_TILE) continue;
        ++kept;
        std::copy_n(tiles.pixels.begin() + p * 64, 64, a.begin());
        // Only later tiles need a look: an earlier kept tile has already been compared with p.
        // When all 4096 tiles of a 64 x 64 cut differ, that makes 4096 * 4095 / 2 = 8,386,560
        // comparisons.
        for (uint32_t q = p + 1; q < n; ++q) {
            if (selection[q] == REMOVED_TILE) continue;
            std::copy_n(tiles.pixels.begin() + q * 64, 64, b.begin());
            if (repeat_flips(a.data(), b.data(), 8, true) >= 0) selection[q] = REMOVED_TILE;
        }
    }
    return kept;
}

// `cut` is the side in tiles of the smaller picture and must fit in the full one. The ratio sets
// the plain search against the map step alone, without slicing or the tile file, and both must
// keep the same number of tiles.
void run_case(const char* name, const Picture& picture, uint32_t cut) {
    const Timing t = time_fast(picture, 5);
    std::printf(
        "%-34s %4u x %4u px %6u tiles %6u kept | slice %6.2f ms  map %6.2f ms  tile file %5.2f ms  total %6.2f ms\n", name,
        picture.tiles_across * 8, picture.tiles_down * 8, picture.tiles_across * picture.tiles_down, t.kept, t.slice,
        t.map, t.file, t.total);

    const Picture small = picture.cut(cut, cut);
    const Timing fast_small = time_fast(small, 5);
    // Sliced again with the same options as in time_fast, before the clock starts, so that both
    // searches see the same tiles.
    const TiledImage tiles = slice_image(small.image(), SLICE, ignore);
    const auto start = Clock::now();
    const uint32_t kept = reference_search(tiles);
    const double slow = ms_since(start);
    const double n_small = double(cut) * cut;
    const double n_full = double(picture.tiles_across) * picture.tiles_down;
    std::printf(
        "%-34s %4u x %4u px %6u tiles %6u kept | plain search %8.1f ms, fast map %6.3f ms: %.0f times faster"
        "%s\n",
        "  same kind, plain search", cut * 8, cut * 8, cut * cut, kept, slow, fast_small.map, slow / fast_small.map,
        kept == fast_small.kept ? "" : " (KEPT COUNTS DIFFER)");
    // The search grows with the square of the tile count: from 64 x 64 to 256 x 256 there are 16
    // times the tiles, so the time is multiplied by 256.
    std::printf("%-34s plain search scaled by n^2 to the full size: about %.1f s\n", "",
                slow * (n_full / n_small) * (n_full / n_small) / 1000.0);
}

}  // namespace

int main() {
    // Every run warns that the tiles exceed the map's index range; the warnings would bury the
    // figures.
    if (std::freopen("/dev/null", "w", stderr) == nullptr) return 1;
    std::printf("Map building, 8 x 8 tiles, 256 colours, flips on (best of 5 runs)\n\n");
    run_case("every tile different", all_different(255, 255), 64);
    run_case("game map, heavy repetition + flips", game_map(256, 256), 64);
    run_case("photo-like, ~45k different", mostly_different(256, 256, 45183), 64);
    return 0;
}
