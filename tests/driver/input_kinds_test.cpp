// Run-length, OS/2, 1- and 2-bit BMP, PCX with the palette in the header and PNG as editors save
// them: each converts to exactly what the same picture saved as a plain 8-bit BMP converts to.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/bmp_writer.h"
#include "common/files.h"
#include "common/run_program.h"
#include "common/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The test process itself reads and copies these files; the converter sees only the staged copy.
std::string fixture(const std::string& name) { return std::string(TESSOIR_FIXTURES) + "/decoders/" + name; }

// Two conversions are compared through this: equal maps mean the same file names with the same
// contents.
struct Outcome {
    int status = -1;
    std::map<std::string, std::string> files;  // written files by name, the input left out
};

// Converts one picture staged as "pic" with its own extension.
Outcome convert(const std::vector<std::string>& options, const std::string& staged_name,
                const std::function<void(const fs::path&)>& stage) {
    // Each call gets a fresh folder, so files from an earlier option set cannot slip into the
    // outcome.
    ScratchDir dir;
    stage(fs::path(dir.file(staged_name)));
    std::vector<std::string> args = options;
    args.push_back(staged_name);
    const ProgramResult r = run_tessoir(args, dir.path);
    Outcome outcome{r.status, {}};
    // The staged name differs between the two runs (pic.png against pic.bmp), so keeping the input
    // would make the maps unequal.
    for (const std::string& name : dir.entries())
        if (name != staged_name) outcome.files[name] = read_text(dir.file(name));
    return outcome;
}

class EditorFile : public testing::TestWithParam<const char*> {};

TEST_P(EditorFile, ConvertsAsThePlainBmpOfTheSamePicture) {
    const std::string file = GetParam();
    // Cutting at the last dot turns rle8_im.bmp into rle8_im, whose pixels are in rle8_im.idx and
    // colours in rle8_im.pal.
    const std::string stem = file.substr(0, file.rfind('.'));
    const Bytes indices = read_bytes(fixture(stem + ".idx"));
    const Bytes rgb = read_bytes(fixture(stem + ".pal"));
    // One byte per pixel of a 13 x 7 picture makes 91; a fixture of another size stops here,
    // before the plain BMP is written from it.
    ASSERT_EQ(indices.size(), 13u * 7u);
    const std::string extension = file.substr(file.rfind('.'));
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"-m"}, std::vector<std::string>{"-m", "-c16", "-x"}}) {
        SCOPED_TRACE(options.empty() ? "bitmap" : options.size() == 1 ? "map" : "16-colour map");
        // Both runs stage their picture as "pic", because output names follow the input's base
        // name.
        const Outcome got = convert(options, "pic" + extension,
                                    [&](const fs::path& to) { fs::copy_file(fixture(file), to); });
        // ASSERT_TRUE needs a function returning void; on failure it leaves this lambda only, and
        // convert goes on.
        const Outcome plain = convert(options, "pic.bmp", [&](const fs::path& to) {
            ASSERT_TRUE(write_bmp8(to, 13, 7, indices, rgb));
        });
        // Two runs that failed alike or wrote nothing would compare equal, so success and at least
        // one file are demanded separately.
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.status, plain.status);
        EXPECT_FALSE(got.files.empty());
        EXPECT_EQ(got.files, plain.files);
    }
}

// GoogleTest takes only letters, digits and underscores here: rle8_im.bmp becomes rle8_im_bmp.
// Names must stay distinct within a suite after this replacement.
std::string test_name(const testing::TestParamInfo<const char*>& info) {
    std::string name = info.param;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

// A file added to any of these suites needs its .idx and .pal beside it, under the same stem and
// 13 x 7 in size.
INSTANTIATE_TEST_SUITE_P(
    Bmp, EditorFile,
    testing::Values("rle8_im.bmp", "rle8_im_default.bmp", "rle8_gimp.bmp", "rle8_delta_own.bmp", "rle4_gimp.bmp",
                    "rle4_gimp_4c.bmp", "rle4_delta_own.bmp", "os2_8_im.bmp", "os2_4_im.bmp", "os2_4_npbm.bmp",
                    "bmp1_im.bmp", "bmp1_npbm.bmp", "bmp1_gimp.bmp", "bmp1_pil.bmp", "bmp2_own.bmp"),
    test_name);

INSTANTIATE_TEST_SUITE_P(Pcx, EditorFile,
                         testing::Values("pcx1x4_npbm.pcx", "pcx1x4_own.pcx", "pcx1x2_npbm.pcx", "pcx1_npbm.pcx",
                                         "pcx1_gimp.pcx", "pcx1_pil.pcx", "pcx4_gimp.pcx", "pcx4_npbm.pcx",
                                         "pcx2_npbm.pcx", "pcx2_own.pcx"),
                         test_name);

INSTANTIATE_TEST_SUITE_P(Png, EditorFile,
                         testing::Values("png4_p48_pil.png", "png1_p256_pil.png", "png4_p256_own.png", "ztxt_pil.png",
                                         "ztxt_im.png", "trns_pil.png", "trns0_pil.png", "trns_im.png"),
                         test_name);

}  // namespace
