// True-colour pictures through the whole program: the palette they become, the colour limit,
// the named transparent colour and true-colour output.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/corpus.h"
#include "common/files.h"
#include "common/run_program.h"
#include "common/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Words = std::vector<uint16_t>;

std::string png_fixture(const std::string& name) { return std::string(TESSOIR_FIXTURES) + "/png/" + name; }

Words words_of(const Bytes& bytes) {
    Words words;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) words.push_back(static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8));
    return words;
}

// The 5 x 3 fixture, as seen (T1, T2 fully transparent, black and magenta underneath):
//   A  B  A  C  D
//   B  T1 E  A  T2
//   F  A' B  G  A      (A' has the same 15-bit colour as A)
constexpr uint16_t A = 0x1999, B = 0x0000, C = 0x7FFF, D = 0x0F21, E = 0x7D6B, F = 0x001F, G = 0x7C00, T2 = 0x7C1F;

TEST(TrueColorInput, BecomesAPaletteOfItsColoursInOrderOfAppearance) {
    struct Case {
        const char* what;
        std::vector<std::string> options;
        Bytes pixels;
        Words palette;
    };
    const Case cases[] = {
        {"transparent pixels take index 0", {}, {1, 2, 1, 3, 4, 2, 0, 5, 1, 0, 6, 1, 2, 7, 1}, {B, A, B, C, D, E, F, G}},
        {"a named colour takes index 0",
         {"--transparent=FFFFFF"},
         {1, 2, 1, 0, 3, 2, 0, 4, 1, 0, 5, 1, 2, 6, 1},
         {C, A, B, D, E, F, G}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        std::vector<std::string> args{"-q", "-x"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(dir.stage(png_fixture("small_rgba_pil.png")));
        const ProgramResult r = run_tessoir(args, dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_bytes(dir.file("small_rgba_pil.raw")), c.pixels);
        Words palette = c.palette;
        palette.resize(256, 0);
        EXPECT_EQ(words_of(read_bytes(dir.file("small_rgba_pil.pal"))), palette);
    }
}

TEST(TrueColorInput, TrueColourOutputIsThePicturesOwnWords) {
    ScratchDir dir;
    const ProgramResult r = run_tessoir({"-q", "-c32k", dir.stage(png_fixture("small_rgba_pil.png"))}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(words_of(read_bytes(dir.file("small_rgba_pil.raw"))), (Words{A, B, A, C, D, B, B, E, A, T2, F, A, B, G, A}));
}

TEST(TrueColorInput, TooManyColoursNamesThePictureTheCountAndThePixel) {
    ScratchDir dir;
    const std::string name = dir.stage(png_fixture("grey8_pil.png"));
    const ProgramResult r = run_tessoir({"-q", "-c16", name}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "\n***ERROR: grey8_pil.png has 32 colors, but max. color count is 16; the first pixel that does not fit is "
              "at (3, 1)\n\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{name});

    const ProgramResult bad = run_tessoir({"-q", "--transparent=12345", name}, dir.path);
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err.substr(0, bad.err.find('\n')),
              "invalid option --transparent=12345: expected six hexadecimal digits RRGGBB, as in --transparent=FF00FF");
}

}  // namespace
