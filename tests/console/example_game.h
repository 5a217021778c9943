// The example game (examples/game) as its build tests use it: a copy to build and touch, and
// its screen on the emulated console compared with the source pictures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/console/console_machine.h"
#include "tests/console/console_support.h"

namespace example_game {

namespace fs = std::filesystem;

// A copy of the example, so that its pictures can be touched.
inline fs::path copy_example(const fs::path& into) {
    const fs::path game = into / "game";
    fs::copy(TESSOIR_EXAMPLES "/game", game, fs::copy_options::recursive);
    return game;
}

inline size_t count_matches(const std::string& text, const std::string& pattern) {
    const std::regex re(pattern);
    return static_cast<size_t>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

// Runs the ROM on the emulated console and compares its screen with the source pictures: the
// meadow from its top left corner, the sprite at (88, 48) over it wherever its index is not 0.
// Returns what went wrong, or nothing.
inline std::string screen_mismatch(const fs::path& rom) {
    const Picture meadow = load_corpus_picture("scene_tiles256_pcx_pil", 256, 256);
    const Picture sprite = load_corpus_picture("scene_sprites64_bmp8_pil", 64, 64);
    if (meadow.indices.empty() || sprite.indices.empty()) return "the source pictures' decodings are missing";
    std::string why;
    Console* console = shared_console(&why);
    if (console == nullptr) return why;
    // The game has no mailbox: loading runs it for some frames and then says so.
    load_rom(*console, rom.string(), &why);
    const std::vector<uint16_t> frame = capture_frame(*console);
    int wrong = 0;
    std::string first;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            uint16_t expected = picture_color(meadow, x, y);
            const int sx = x - 88, sy = y - 48;
            if (sx >= 0 && sx < 64 && sy >= 0 && sy < 64 && sprite.indices[static_cast<size_t>(sy * 64 + sx)] != 0)
                expected = picture_color(sprite, sx, sy);
            const uint16_t shown = frame[static_cast<size_t>(y * SCREEN_WIDTH + x)];
            if (shown != expected && wrong++ == 0) {
                std::ostringstream where;
                where << "(" << x << ", " << y << ") shows " << shown << ", the picture has " << expected;
                first = where.str();
            }
        }
    }
    return wrong == 0 ? "" : std::to_string(wrong) + " pixels differ, the first at " + first;
}

}  // namespace example_game
