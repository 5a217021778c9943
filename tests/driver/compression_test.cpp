// Compressed conversions: every packed file unpacks to exactly what the plain run wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "common/bmp_writer.h"
#include "common/corpus.h"
#include "common/crc32.h"
#include "common/files.h"
#include "common/run_program.h"
#include "common/scratch_dir.h"
#include "common/unpack.h"
#include "command_line_run.h"

namespace {

// Runs the converter on the same picture with and without packing, undoes the packing with the
// test helpers' decoders and compares the bytes. The main test sends what it read to unpack, which
// picks a decoder by compressor option, reads header fields with u32_at and has expect_padded
// judge the length. A block equal to its plain twin is not unpacked but must have caused a
// warning. The other tests cover the text listing, blocks that do not shrink, and equal results
// for different job counts.
uint32_t u32_at(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// A 16-bit block whose stream has an odd length carries one zero byte more.
void expect_padded(const std::vector<uint8_t>& packed, size_t consumed) {
    // A 13-byte stream may fill a file of 13 bytes, or of 14 if the last is zero; 15 fails. Adding
    // 1 to consumed, rather than subtracting it from the size, avoids unsigned wrap on an empty
    // file, and back() is then not reached.
    EXPECT_TRUE(consumed == packed.size() || (consumed + 1 == packed.size() && packed.back() == 0));
}

// Returns nullopt when the AP32 header is missing or the decoder gives nothing. Wrong sizes and
// checksums are recorded as failures on the way, but the data is still returned so the caller can
// compare it.
std::optional<std::vector<uint8_t>> unpack(const std::vector<uint8_t>& packed, const std::string& compressor) {
    size_t consumed = 0;
    if (compressor == "-ap") {
        auto data = aplib_depack(packed, &consumed);
        expect_padded(packed, consumed);
        return data;
    }
    if (compressor == "-aps") {
        // The size test comes first because u32_at does no bounds check. After the tag the header
        // holds, at offsets 4 to 20, the header size, packed size, packed CRC, unpacked size and
        // unpacked CRC.
        if (packed.size() < 24 || std::string(packed.begin(), packed.begin() + 4) != "AP32") return std::nullopt;
        const uint32_t size = u32_at(packed, 8);
        EXPECT_EQ(u32_at(packed, 4), 24u);
        expect_padded(packed, 24 + size);
        // The body is cut at the stated size so that a padding byte stays out of the CRC. The min
        // keeps the range inside the file when the header claims more than is there.
        const std::vector<uint8_t> body(packed.begin() + 24,
                                        packed.begin() + 24 + std::min<size_t>(size, packed.size() - 24));
        EXPECT_EQ(u32_at(packed, 12), reference_crc32(body));
        // No consumed count is asked for here: the stream's length was already checked against the
        // header.
        auto data = aplib_depack(body);
        if (data) {
            EXPECT_EQ(u32_at(packed, 16), data->size());
            EXPECT_EQ(u32_at(packed, 20), reference_crc32(*data));
        }
        return data;
    }
    // The BIOS formats announce themselves in their first byte, as "smallest" relies on.
    auto data = bios_decode(packed, &consumed);
    expect_padded(packed, consumed);
    return data;
}

TEST(CompressedConversion, EveryBlockUnpacksToThePlainFile) {
    // mode goes to both the plain and the packed run. An entry of files that starts with a dot is
    // a suffix to name; others are whole file names.
    struct Input {
        const char* name;
        const char* extension;
        std::vector<std::string> mode;
        std::vector<std::string> files;
    };
    const Input inputs[] = {
        {"scene_tiles256_pcx_pil", ".pcx", {"-m"}, {".raw", ".map", "master.pal"}},
        {"scene_tiles256_bmp4_im", ".bmp", {"-mm", "-c16"}, {".raw", ".map", "master.pal"}},
        {"scene_sprites64_bmp8_pil", ".bmp", {"-x"}, {".raw", ".pal"}},
        {"scene_sprites64_bmp8_pil", ".bmp", {"-c32k", "-t8"}, {".raw"}},
    };
    for (const Input& input : inputs) {
        const CorpusImage image = load_corpus(input.name, input.extension);
        // Lives outside the compressor loop, so one plain run serves as reference for all eight
        // packed ones.
        ScratchDir plain;
        std::vector<std::string> args = input.mode;
        args.push_back(plain.stage(image.file));
        ASSERT_EQ(run_tessoir(args, plain.path).status, 0);
        // The list holds C strings; the std::string loop variable makes the comparisons below look
        // at text and not at addresses.
        for (const std::string compressor : {"-ap", "-aps", "-ap-lz77", "--codec=rle", "--codec=huffman",
                                             "--codec=lz77-optimal", "--codec=lz77-vram", "--codec=smallest"}) {
            SCOPED_TRACE(std::string(input.name) + " " + input.mode[0] + " " + compressor);
            ScratchDir packed;
            std::vector<std::string> packed_args = input.mode;
            packed_args.push_back("-Z");
            // "-ap-lz77" is only a label for a run with -Z and no codec option. In unpack it
            // matches neither "-ap" nor "-aps", so it goes to the BIOS decoder.
            if (compressor != "-ap-lz77") packed_args.push_back(compressor);
            packed_args.push_back(packed.stage(image.file));
            const ProgramResult r = run_tessoir(packed_args, packed.path);
            ASSERT_EQ(r.status, 0);
            for (const std::string& file : input.files) {
                // ".raw" becomes "scene_tiles256_pcx_pil.raw", while "master.pal" stays as it is.
                const std::string name = file[0] == '.' ? input.name + file : file;
                const std::vector<uint8_t> expected = read_bytes(plain.path + "/" + name);
                const std::vector<uint8_t> written = read_bytes(packed.path + "/" + name);
                if (written == expected) {  // too small to pack: written plain, with the warning
                    EXPECT_NE(r.err.find("couldn't compress"), std::string::npos) << name;
                    continue;
                }
                const auto unpacked = unpack(written, compressor);
                // ASSERT, since the next line dereferences the optional.
                ASSERT_TRUE(unpacked.has_value()) << name;
                EXPECT_EQ(*unpacked, expected) << name;
            }
        }
    }
}

TEST(CompressedConversion, TextSyntaxListsThePackedBytesUnderTheUnpackedCount) {
    const CorpusImage image = load_corpus("scene_sprites64_bmp8_pil", ".bmp");
    ScratchDir dir;
    const std::string file = dir.stage(image.file);
    // The directory must exist before the run: the converter reports a missing output directory as
    // a failed save.
    std::filesystem::create_directory(dir.path + "/raw");
    ASSERT_EQ(run_tessoir({"-zt", "-o", "raw", file}, dir.path).status, 0);
    ASSERT_EQ(run_tessoir({"-zt", "-fsrc", file}, dir.path).status, 0);
    const std::vector<uint8_t> stream = read_bytes(dir.path + "/raw/scene_sprites64_bmp8_pil.raw");
    const std::string text = read_text(dir.path + "/scene_sprites64_bmp8_pil.raw.c");
    // The expected heading is exactly 60 characters long; 4096 is 64 x 64 pixels at one byte each.
    EXPECT_EQ(text.substr(0, 60), "//\n// scene_sprites64_bmp8_pil (4096 uncompressed bytes)\n//\n");
    EXPECT_NE(text.find("extern const unsigned char scene_sprites64_bmp8_pil_Bitmap[4096] = {\n"), std::string::npos);
    std::vector<uint8_t> listed;
    // Takes the listing byte by byte, so a wider element such as 0x1234 would yield only 0x12 and
    // fail the comparison. Any other 0x number in the text would be picked up too.
    const std::regex element("0x([0-9a-f]{2})");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), element); it != std::sregex_iterator(); ++it)
        listed.push_back(static_cast<uint8_t>(std::stoul((*it)[1], nullptr, 16)));
    EXPECT_EQ(listed, stream);
}

TEST(CompressedConversion, BlocksThatDoNotShrinkAreWrittenPlainWithAWarning) {
    // A 16 x 8 picture of distinct indices: its 128 bytes do not pack.
    std::vector<uint8_t> idx(128), pal(768);
    // 97 and 251 share no factor, so the 128 values differ: 13, 110, 207, 53 and so on.
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<uint8_t>((i * 97 + 13) % 251);
    for (size_t i = 0; i < pal.size(); ++i) pal[i] = static_cast<uint8_t>(i);
    ScratchDir dir;
    write_bmp8(dir.path + "/noise.bmp", 16, 8, idx, pal);
    ASSERT_EQ(run_tessoir({"-x", "noise.bmp"}, dir.path).status, 0);
    const std::vector<uint8_t> plain = read_bytes(dir.path + "/noise.raw");

    // Quiet, no status line follows to end the warning's line: it ends it itself, one line each.
    copy_as(dir.path + "/noise.bmp", dir.path + "/again.bmp");
    ProgramResult r = run_tessoir({"-q", "-x", "-zt", "noise.bmp", "again.bmp"}, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "***WARNING: noise.bmp: couldn't compress noise, saving normal!\n"
              "***WARNING: again.bmp: couldn't compress again, saving normal!\n");
    // The packed run overwrote noise.raw, so this shows that the fallback wrote the same bytes as
    // the run without packing.
    EXPECT_EQ(read_bytes(dir.path + "/noise.raw"), plain);

    r = run_tessoir({"-x", "-zt", "-ap", "-fasm", "noise.bmp"}, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "***WARNING: couldn't compress noise_Bitmap, saving normal!");
    // The size given to the symbol is that of the plain data.
    EXPECT_NE(read_text(dir.path + "/noise.raw.s").find("\t.SIZE noise_Bitmap, 128\n"), std::string::npos);
}

// Images made on several threads are saved and shown in command-line order: the same files
// (preview pictures too), the same lines, warnings where they belong, whatever the number of
// jobs.
TEST(CompressedConversion, AnyNumberOfJobsGivesTheSameRun) {
    const std::vector<std::string> images = {"scene_tiles256_pcx_pil.pcx", "bmp8_pil_w20_cu5.bmp",
                                             "scene_sprites64_bmp8_pil.bmp", "pcx8_pil_w41.pcx", "tim8_w48.tim"};
    // options is taken by value because the common options are inserted at its front. The caller's
    // set keeps the codec at index 0, which the Huffman check relies on.
    auto convert = [&](const std::string& jobs, std::vector<std::string> options) {
        options.insert(options.begin(), {"-x", "-Z", "-fsrc", jobs});
        return by_command_line(options, images);
    };
    const std::vector<std::vector<std::string>> option_sets = {
        {"--codec=aplib"}, {"--codec=huffman"}, {"--codec=lz77"}, {"--codec=rle", "--preview", "-m"}};
    for (const std::vector<std::string>& options : option_sets) {
        SCOPED_TRACE(testing::PrintToString(options));
        const Result one = convert("--jobs=1", options);
        ASSERT_EQ(one.status, 0) << one.err;
        // Huffman leaves blocks whose length is no multiple of 4 plain, with the warning.
        if (options[0] == "--codec=huffman") {
            EXPECT_NE(one.err.find("couldn't compress"), std::string::npos);
        }
        for (const std::string jobs : {"--jobs=2", "--jobs=5"}) {
            const Result many = convert(jobs, options);
            EXPECT_EQ(many.status, 0);
            EXPECT_EQ(many.out, one.out) << jobs;
            EXPECT_EQ(many.err, one.err) << jobs;
            // A plain == inside EXPECT_TRUE keeps a failure from printing the contents of the
            // files.
            EXPECT_TRUE(many.files == one.files) << jobs;
        }
    }
}

}  // namespace
