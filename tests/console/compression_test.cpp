// Compression works on the console: every LZ77 block the converter writes unpacks through
// the BIOS call into work RAM (SWI 0x11), and every aPLib block through the ROM's depacker,
// to exactly the bytes the same conversion writes without compression.
#include <gtest/gtest.h>

#include "tests/console/console_conversion.h"
#include "tests/console/console_machine.h"
#include "tests/console/console_screen.h"

namespace {

struct PackCase {
    const char* name;
    const char* fixture;
    std::vector<std::string> options;  // without the compressor choice
};

// Blocks of every kind and size class: tiles, maps and palettes; 4, 8 and 16 bits per pixel;
// odd lengths; long runs (distance-1 copies); 128 KB with matches far back.
std::vector<PackCase> pack_cases() {
    return {
        {"tile scene map, 16 colours", "scene_tiles256_bmp4_im.bmp", {"-m", "-c16", "-Z"}},
        {"tile scene map, 256 colours, screen blocks", "scene_tiles256_pcx_pil.pcx", {"-mm", "-Z"}},
        {"tile scene bitmap, true colour (128 KB)", "scene_tiles256_tga_pil.tga", {"-c32k", "-Z"}},
        {"picture bitmap, 256 colours", "scene_pic240_bmp8_im.bmp", {"-Z"}},
        {"picture map, 256 colours", "scene_pic240_tga_im.tga", {"-m", "-Z"}},
        {"picture bitmap, true colour", "scene_pic240_pcx_npbm.pcx", {"-c32k", "-Z"}},
        {"sprite bitmap, 16 colours", "scene_sprites64_bmp8_pil.bmp", {"-c16", "-Z"}},
        {"sprite tiles, true colour", "scene_sprites64_spr.spr", {"-m", "-c32k", "-Z"}},
        {"odd size bitmap, 256 colours", "bmp8_im3_w37.bmp", {"-Z"}},
        {"odd size bitmap, 16 colours", "bmp4_im3_w45.bmp", {"-c16", "-Z"}},
        {"odd size bitmap, true colour", "bmp8_im3_w37.bmp", {"-c32k", "-Z"}},
        {"odd size map, 256 colours", "bmp8_im3_w37.bmp", {"-m", "-Z"}},
        {"palette only compressed", "scene_pic240_bmp8_im.bmp", {"-zp"}},
    };
}

// Blocks this long always shrink; a packed conversion that leaves one plain is a fault.
constexpr size_t MUST_SHRINK = 1024;

void check_every_block_unpacks(const char* compressor_option) {
    std::string why;
    Console* console = shared_console(&why);
    ASSERT_NE(console, nullptr) << why;
    int packed_blocks = 0;
    for (const PackCase& pc : pack_cases()) {
        SCOPED_TRACE(pc.name);
        std::vector<std::string> options = pc.options;
        if (*compressor_option) options.push_back(compressor_option);
        const Conversion c = conversion_of(pc.fixture, options);
        ScratchDir scratch;
        Converted converted;
        why = convert(scratch.path, pc.fixture, c, &converted);
        if (!produced_files(why)) continue;
        for (size_t i = 0; i < converted.files.size(); i++) {
            SCOPED_TRACE(converted.files[i]);
            WorkRamArea area;
            bool packed = false;
            const ConsoleData data =
                load_converted(*console, area, converted.written[i], converted.plain[i], c.packing, &packed);
            EXPECT_EQ(data.error, "");
            if (packed) packed_blocks++;
            // Only the blocks the options name are packed ("-zp": the palette).
            const bool asked = pc.options[0] != std::string("-zp") || converted.files[i] == "master.pal";
            if (!asked) {
                EXPECT_FALSE(packed) << "packed without being asked";
            } else if (converted.plain[i].size() >= MUST_SHRINK) {
                EXPECT_TRUE(packed) << "stored unpacked";
            }
        }
    }
    EXPECT_GT(packed_blocks, 0);
}

TEST(ConsoleCompression, EveryLz77BlockUnpacksWithTheBios) { check_every_block_unpacks(""); }

TEST(ConsoleCompression, EveryAplibBlockUnpacksWithTheRomDepacker) { check_every_block_unpacks("-ap"); }

TEST(ConsoleCompression, EverySafeAplibBlockUnpacksAndMatchesItsHeader) { check_every_block_unpacks("-aps"); }

// One wrong byte in a packed block the converter wrote must be caught.
TEST(ConsoleCompression, CatchesOneWrongByteInConvertedStreams) {
    std::string why;
    Console* console = shared_console(&why);
    ASSERT_NE(console, nullptr) << why;
    const std::string fixture = "scene_tiles256_bmp4_im.bmp";
    const struct {
        const char* compressor;
        size_t byte;  // a byte that reaches the output: the first literal, or the first byte
    } cases[] = {{"", 5}, {"-ap", 0}, {"-aps", 24}};
    for (const auto& pc : cases) {
        SCOPED_TRACE(*pc.compressor ? pc.compressor : "LZ77");
        std::vector<std::string> options = {"-m", "-c16", "-Z"};
        if (*pc.compressor) options.push_back(pc.compressor);
        const Conversion c = conversion_of(fixture, options);
        ScratchDir scratch;
        Converted converted;
        if (!produced_files(convert(scratch.path, fixture, c, &converted))) return;
        WorkRamArea area;
        bool packed = false;
        ASSERT_EQ(load_converted(*console, area, converted.written[0], converted.plain[0], c.packing, &packed).error,
                  "");
        ASSERT_TRUE(packed);
        std::vector<uint8_t> broken = converted.written[0];
        broken[pc.byte] ^= 0x01;
        area = WorkRamArea{};
        EXPECT_NE(load_converted(*console, area, broken, converted.plain[0], c.packing).error, "");
    }
}

}  // namespace
