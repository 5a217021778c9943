// The texts the command line makes of the library's messages: the same words, prefixes and
// blank lines users and their scripts have always seen, and with an input's name where one is
// given (quiet runs).
#include "driver/message_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/image.h"
#include "palette/palette_files.h"

using namespace tessoir;

namespace {

// Pairs a message with the exact text message_text must make of it. A message is written as its
// kind, then lists of whole numbers, strings and decimals, whose meaning depends on the kind and
// on their position; trailing lists may be left out. The first test compares whole texts made
// without options, so padding, blank lines and line ends count as much as the words. The second
// passes an input's name and checks where it appears, then looks at the bare words, the severity
// and the output stream of single messages.
struct TextCase {
    Message message;
    const char* text;
};

// SAVING and SAVED make up one printed line: the first has no line end, and the second starts with
// a space and closes the line, so a line end added to SAVING would split it. Some numbers are
// flags that choose the wording. A 0 in SAVED gives FAILED. In BANKS_LEFT_EXCEEDED the 0 after the
// 6 gives "at least 5" along with the best packing found, while the 1 in BANKS_ALLOWED_EXCEEDED
// gives a plain 5. BANKS_USED says nothing about colors when its third number is absent.
TEST(MessageText, EachKindKeepsItsText) {
    // Some rows pin values worked out while formatting. In TILES_LEFT_OUT the numbers 8, 16, 20,
    // 8, 12 are the tile size, the first column left out, the width, the first row left out and
    // the height, so columns 16 to 20 - 1 = 19 and rows 8 to 11 are named. With a width of 17 only
    // column 16 remains, in the singular, and equal row numbers mean no row is mentioned.
    // COLORS_SAVED prints 40 - 30 = 10. In COLOR_NOT_IN_PALETTE, -1 means no entry holds the
    // color, while 20 lies beyond the first 16.
    const TextCase cases[] = {
        {{MessageKind::READING, {}, {"a.bmp"}}, "Reading: a.bmp                    "},
        {{MessageKind::PICTURE_FACTS, {32, 8, 5}}, "( 32x  8 pixel,   5 colors)\n"},
        {{MessageKind::IMAGE_ERROR, {static_cast<int64_t>(ImageError::COMPRESSED)}},
         "\n***ERROR: compressed data not supported\n"},
        {{MessageKind::TRUE_COLOR_TOO_MANY, {300, 256, 4, 7}, {"p.png"}},
         "\n***ERROR: p.png has 300 colors, but max. color count is 256; the first pixel that does not fit is at (4, "
         "7)\n\n"},
        {{MessageKind::NEED_FREE_COLORS, {12, 3}}, "***ERROR: need 12 free colors, only 3 available!\n"},
        {{MessageKind::TILE_COUNTS, {64, 7}},
         "Number of tiles before optimization: 0064\nNumber of tiles after  optimization: 0007\n"},
        {{MessageKind::TOO_MANY_TILES, {1100, 1024}}, "\n***WARNING: number of tiles (1100) exceeds 1024!\n"},
        {{MessageKind::TILES_LEFT_OUT, {8, 16, 20, 8, 12}},
         "\n***WARNING: either height or width is not a multiple of tilesize 8: columns 16-19 and rows 8-11 are left "
         "out!\n"},
        {{MessageKind::TILES_LEFT_OUT, {8, 16, 17, 8, 8}},
         "\n***WARNING: either height or width is not a multiple of tilesize 8: column 16 is left out!\n"},
        {{MessageKind::BANK_INDEX_CLASH, {17, 0x7C1F, 0x03E0}, {"b.bmp"}},
         "\n***ERROR: b.bmp gives palette index 17 another color (0x7C1F) than an earlier picture (0x03E0); with "
         "--tile-banks the pictures share one palette\n\n"},
        {{MessageKind::BANK_TILE_TOO_MANY_COLORS, {2, 3, 18, 15}, {"c.png"}},
         "\n***ERROR: c.png: tile (2, 3) has 18 colors, but a palette bank holds at most 15 besides the transparent "
         "color\n\n"},
        {{MessageKind::BANKS_ALLOWED_EXCEEDED, {5, 1, 5, 4}},
         "\n***ERROR: the tiles need 5 palette banks, but --pack-banks allows 4\n\n"},
        {{MessageKind::BANKS_LEFT_EXCEEDED, {6, 0, 5, 12, 4}},
         "\n***ERROR: the tiles need at least 5 palette banks (the best packing found uses 6), but from first bank 12 "
         "(-b) only 4 are left\n\n"},
        {{MessageKind::BANKS_USED, {3, 0}}, "Palette banks used: 3 (not proven fewest)\n"},
        {{MessageKind::BANKS_USED, {3, 1, 1}}, "Palette banks used: 3 (proven fewest; no colors changed)\n"},
        {{MessageKind::BANKS_QUANTIZED, {4, 0}}, "Palette banks used: 4 (quantized; no colors changed)\n"},
        {{MessageKind::PALETTE_QUANTIZED, {200, 1}, {}, {31.456}},
         "Palette colors used: 200 (quantized; PSNR 31.46 dB)\n"},
        {{MessageKind::PACK_TIME_EXPIRED, {80}, {}, {1.5, 12.25}},
         "\n***WARNING: --pack-banks stopped at the time limit (--pack-time=1.5) after effort 12.2 of 80 "
         "(--pack-effort): its banks may differ on a faster or slower machine; give it more time, or less effort for "
         "the same banks everywhere\n"},
        {{MessageKind::SAVING, {}, {"Saving map data to: ", "a.map"}}, "Saving map data to: a.map"},
        {{MessageKind::SAVED, {0}}, " ... FAILED!\n"},
        {{MessageKind::NOT_COMPRESSED, {}, {"a_Map"}}, "***WARNING: couldn't compress a_Map, saving normal!"},
        {{MessageKind::NO_PICTURE, {}, {"a.preview.png", "too large"}},
         "\n***WARNING: no picture a.preview.png: too large\n"},
        {{MessageKind::COLORS_SAVED, {40, 30}},
         "Colors used before converting:  40\nColors used after converting.:  30\nColors saved.................:  10\n"},
        {{MessageKind::OPTION_OUT_OF_RANGE, {15}, {"color bank"}},
         "\n***WARNING: color bank must be 0-15, using default (0)!\n"},
        {{MessageKind::OPTION_ERROR, {}, {"unknown option -k\n\n"}}, "unknown option -k\n\n"},
        {{MessageKind::GIVEN_FILE_UNREADABLE,
          {static_cast<int64_t>(ImageError::NOT_FOUND)},
          {"tile file", "set.raw", "--tiles-from"}},
         "\n***ERROR: cannot read the tile file set.raw (--tiles-from): file not found\n\n"},
        {{MessageKind::TILE_FILE_NOT_WHOLE, {100, 8, 32}, {"set.raw", "16 colors"}},
         "\n***ERROR: set.raw (--tiles-from) is 100 bytes, not a whole number of tiles: a 8x8 tile in 16 colors takes "
         "32 bytes (the tile file must be raw and not compressed, of the same tile size and colors as this run)\n\n"},
        {{MessageKind::TILE_NOT_IN_FILE, {3, 1, 24, 8}, {"b.png", "hud.raw"}},
         "\n***ERROR: b.png: tile (3, 1), at pixel (24, 8), is not in hud.raw (--tiles-from), unchanged or mirrored; "
         "--tiles-from=hud.raw,append adds the tiles it lacks\n\n"},
        {{MessageKind::TILE_SET_COUNTS, {1024, 12, 3, 40}, {"a.bmp"}},
         "Tiles of a.bmp: 1024 positions, 0012 different, 0003 new; the tile set holds 0040\n"},
        {{MessageKind::PALETTE_FILE_FAULT,
          {static_cast<int64_t>(PaletteFileError::BAD_COLOR_LINE), 7, 0, 90},
          {"p.gpl"}},
         "\n***ERROR: p.gpl (--palette-from): line 7 is no color: expected red, green and blue, each 0-255\n\n"},
        {{MessageKind::PALETTE_FILE_FAULT,
          {static_cast<int64_t>(PaletteFileError::BIT_15_SET), 3, 0x8001, 8},
          {"p.pal"}},
         "\n***ERROR: p.pal (--palette-from): entry 3 is 0x8001, which is no 15-bit color word (bit 15 is set)\n\n"},
        {{MessageKind::COLOR_NOT_IN_PALETTE, {5, 9, 0x7C1F, -1, 256}, {"a.bmp", "p.gpl"}},
         "\n***ERROR: a.bmp: pixel (5, 9) has the color 0x7C1F (red 31, green 0, blue 31 of 31), which the palette "
         "p.gpl (--palette-from) does not hold\n\n"},
        {{MessageKind::COLOR_NOT_IN_PALETTE, {5, 9, 0x7C1F, 20, 16}, {"a.bmp", "p.gpl"}},
         "\n***ERROR: a.bmp: pixel (5, 9) has the color 0x7C1F (red 31, green 0, blue 31 of 31), which the palette "
         "p.gpl (--palette-from) does not hold; its entry 20 holds it, but 16-color data uses its first 16 "
         "entries\n\n"},
    };
    // The kind is shown as a number, so rows that share a kind are told apart only by the texts in
    // the failure.
    for (const TextCase& c : cases) EXPECT_EQ(message_text(c.message), c.text) << static_cast<int>(c.message.kind);
}

// A quiet run names the input a warning or error concerns, unless the words name it already;
// status lines never change; a warning that shares no status line ends its own.
TEST(MessageText, NamesTheInputWhenAsked) {
    // The name goes between the prefix and the words, after any blank line the text starts with.
    const TextOptions quiet{"ship.bmp", true};
    EXPECT_EQ(message_text({MessageKind::IMAGE_ERROR, {static_cast<int64_t>(ImageError::COMPRESSED)}}, quiet),
              "\n***ERROR: ship.bmp: compressed data not supported\n");
    EXPECT_EQ(message_text({MessageKind::NO_FREE_INDEX}, quiet), "***ERROR: ship.bmp: no free index found!?\n");
    // This message carries the name among its own strings, so it must not be put in front again.
    // The search includes the colon and space because the words themselves may hold the name.
    EXPECT_EQ(message_text({MessageKind::INDICES_BEYOND_DEPTH, {31, 16}, {"ship.bmp"}}, quiet).find("ship.bmp: "),
              std::string::npos);
    EXPECT_EQ(message_text({MessageKind::TILE_COUNTS, {1, 1}}, quiet).find("ship.bmp"), std::string::npos);
    // Two things change against the row in the table above: the name is added, and the text gains
    // a line end.
    EXPECT_EQ(message_text({MessageKind::NOT_COMPRESSED, {}, {"ship_Map"}}, quiet),
              "***WARNING: ship.bmp: couldn't compress ship_Map, saving normal!\n");
    // message_words gives the sentence alone, without blank line, prefix or line end.
    EXPECT_EQ(message_words({MessageKind::TOO_MANY_TILES, {1100, 1024}}), "number of tiles (1100) exceeds 1024!");
    // Severity and stream are asked of messages without any values, so both must follow from the
    // kind alone.
    EXPECT_EQ(message_severity({MessageKind::TOO_MANY_TILES}), Severity::WARNING);
    EXPECT_EQ(message_stream({MessageKind::BANKS_USED}), Stream::OUT);
}

}  // namespace
