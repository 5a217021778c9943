// The run-length and Huffman streams unpacked by the BIOS calls they are made for (SWI 0x14
// and 0x15, SWI 0x13), what those calls store past the end of the data, and the reason for a
// VRAM-safe LZ77: SWI 0x12 breaks copies from distance 1. Then the blocks the converter
// writes with each codec of --codec, unpacked by the calls the codec is meant for.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "common/files.h"
#include "common/message_log.h"
#include "output/array_writer.h"
#include "output/huffman.h"
#include "output/lz77.h"
#include "output/rle.h"
#include "tests/console/console_conversion.h"
#include "tests/console/console_machine.h"
#include "tests/console/console_screen.h"
#include "tests/console/console_support.h"

using namespace tessoir;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t MARK = 0xEE;  // what the destination holds before unpacking
constexpr uint32_t SLACK = 8;   // bytes past the end that are checked
constexpr uint32_t VRAM_SIZE = 0x18000;

Console* console_or_null() {
    std::string why;
    Console* console = shared_console(&why);
    EXPECT_NE(console, nullptr) << why;
    return console;
}

Bytes random_bytes(size_t size, uint32_t seed, int spread = 256) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() % spread);
    return bytes;
}

Bytes output_fixture(const std::string& name) {
    return read_bytes(std::filesystem::path(TESSOIR_FIXTURES) / "output" / name);
}

// Each of 256 values, shuffled, so that every code is 8 bits long.
Bytes all_byte_values(int copies) {
    Bytes bytes;
    for (int c = 0; c < copies; c++)
        for (int v = 0; v < 256; v++) bytes.push_back(static_cast<uint8_t>(v));
    std::shuffle(bytes.begin(), bytes.end(), std::mt19937(5));
    return bytes;
}

// Value v about 1.5^(40 - v) times: a code tree 30 levels deep.
Bytes skewed(size_t size) {
    Bytes bytes;
    double weight = 1;
    for (int v = 40; v >= 0 && bytes.size() < size; v--, weight *= 1.5)
        bytes.insert(bytes.end(), std::min(size - bytes.size(), static_cast<size_t>(weight)),
                     static_cast<uint8_t>(v * 6));
    bytes.resize(size, 0);
    std::shuffle(bytes.begin(), bytes.end(), std::mt19937(6));
    return bytes;
}

// Runs of every length around the unit limits (3 and 130), between short noisy stretches.
Bytes runs() {
    Bytes bytes;
    std::mt19937 random(8);
    for (size_t length : {1, 2, 3, 4, 129, 130, 131, 132, 260, 261, 1001}) {
        bytes.insert(bytes.end(), length, static_cast<uint8_t>(random()));
        for (int k = 0; k < 5; k++) bytes.push_back(static_cast<uint8_t>(random()));
    }
    bytes.resize(bytes.size() / 4 * 4);
    return bytes;
}

struct Block {
    std::string name;
    Bytes bytes;
};

std::vector<Block> sample_blocks() {
    return {
        {"granite tiles, 4 bits", output_fixture("granite128_16.til4")},
        {"logo map", output_fixture("logo512_256.map")},
        {"wizard unique tiles", output_fixture("wizard240_16.utl4")},
        {"wizard map", output_fixture("wizard240_16.map")},
        {"palette", output_fixture("granite128_16.pal")},
        {"runs", runs()},
        {"noise 1000", random_bytes(1000, 1)},
        {"few values 3000", random_bytes(3000, 2, 5)},
        {"256 distinct bytes", all_byte_values(1)},
        {"256 distinct bytes twice", all_byte_values(2)},
        {"one byte value", Bytes(64, 0x5A)},
        {"one nibble value", Bytes(96, 0x77)},
        {"skewed", skewed(4000)},
        {"4 bytes", {1, 2, 3, 4}},
    };
}

// Sizes that are not multiples of 4, for the calls that take any length.
std::vector<Block> odd_blocks() {
    return {
        {"1 byte", {0x5A}},
        {"2 bytes", {0x01, 0x02}},
        {"3 equal bytes", {0x61, 0x61, 0x61}},
        {"5 bytes", {1, 2, 3, 4, 5}},
        {"noise 999", random_bytes(999, 3)},
        {"runs and noise 1998",
         [] {
             Bytes b = runs();
             b.resize(1998);
             return b;
         }()},
    };
}

uint32_t round_up(uint32_t size, uint32_t unit) { return (size + unit - 1) / unit * unit; }

// Unpacks stream with the command into the destination, which holds MARK bytes before; returns
// the destination's bytes up to SLACK past the end of the unpacked size rounded up to 4.
Bytes unpack(Console& console, std::span<const uint8_t> stream, uint32_t size,
             ConsoleCommand (*command)(uint32_t, uint32_t), bool video_memory, std::string* why) {
    WorkRamArea area;
    const uint32_t seen = round_up(size, 4) + SLACK;
    const uint32_t source = place(console, area, stream);
    uint32_t destination = VRAM_ADDRESS;
    if (!video_memory) destination = place(console, area, Bytes(seen, MARK));
    if (source == 0 || destination == 0 || (video_memory && seen > VRAM_SIZE)) {
        *why = "no room for the block";
        return {};
    }
    std::vector<ConsoleCommand> commands;
    if (video_memory) commands.push_back(fill16_command(VRAM_ADDRESS, MARK * 0x0101, seen / 2));
    commands.push_back(command(source, destination));
    const std::vector<uint32_t> results = run_commands(console, commands, why);
    if (results.empty()) return {};
    if (results.back() != size) {
        *why = "the call reports " + std::to_string(results.back()) + " bytes";
        return {};
    }
    return read_memory(console, destination, seen);
}

// The unpacked bytes are the block's, and nothing is stored past its end.
void expect_exact(const Bytes& got, const Bytes& block, const std::string& why) {
    ASSERT_FALSE(got.empty()) << why;
    EXPECT_TRUE(std::equal(block.begin(), block.end(), got.begin())) << "unpacked bytes differ";
    EXPECT_TRUE(std::all_of(got.begin() + static_cast<long>(block.size()), got.end(), [](uint8_t b) {
        return b == MARK;
    })) << "stored past the end";
}

TEST(ConsoleBiosCodecs, RunLengthUnpacksWithBothCalls) {
    Console* console = console_or_null();
    ASSERT_NE(console, nullptr);
    for (const Block& block : sample_blocks()) {
        SCOPED_TRACE(block.name);
        const Bytes stream = rle_compress(block.bytes);
        const uint32_t size = static_cast<uint32_t>(block.bytes.size());
        std::string why;
        expect_exact(unpack(*console, stream, size, rle_command, false, &why), block.bytes, why);
        expect_exact(unpack(*console, stream, size, rle_vram_command, true, &why), block.bytes, why);
    }
}

TEST(ConsoleBiosCodecs, HuffmanUnpacksWithEitherSymbolSize) {
    Console* console = console_or_null();
    ASSERT_NE(console, nullptr);
    bool into_video_memory = false;
    for (const Block& block : sample_blocks()) {
        for (HuffmanSymbols symbols : {HuffmanSymbols::FOUR_BITS, HuffmanSymbols::EIGHT_BITS}) {
            SCOPED_TRACE(block.name + (symbols == HuffmanSymbols::FOUR_BITS ? ", 4-bit" : ", 8-bit"));
            const Bytes stream = huffman_compress(block.bytes, symbols);
            ASSERT_FALSE(stream.empty());
            std::string why;
            // The call stores 32 bits at a time, which video memory takes as well.
            expect_exact(unpack(*console, stream, static_cast<uint32_t>(block.bytes.size()), huffman_command,
                                into_video_memory, &why),
                         block.bytes, why);
            into_video_memory = !into_video_memory;
        }
    }
}

// What the emulated BIOS stores for sizes that are not multiples of 4: the run-length calls
// add zero bytes up to the next multiple of 4, and SWI 0x15 (like SWI 0x12) drops the last byte
// of an odd length; SWI 0x13 stores whole 32-bit units, so Huffman streams are only made for
// sizes that are multiples of 4.
TEST(ConsoleBiosCodecs, OddSizesUnpackAsMeasured) {
    Console* console = console_or_null();
    ASSERT_NE(console, nullptr);
    for (const Block& block : odd_blocks()) {
        SCOPED_TRACE(block.name);
        const uint32_t size = static_cast<uint32_t>(block.bytes.size());
        const uint32_t padded = round_up(size, 4);
        const Bytes stream = rle_compress(block.bytes);
        std::string why;

        Bytes want = block.bytes;
        want.resize(padded, 0);
        want.resize(padded + SLACK, MARK);
        EXPECT_EQ(unpack(*console, stream, size, rle_command, false, &why), want) << "SWI 0x14 " << why;

        want = block.bytes;
        if (size % 2) want.back() = MARK;
        want.resize(round_up(size, 2), MARK);
        want.resize(padded, 0);
        want.resize(padded + SLACK, MARK);
        EXPECT_EQ(unpack(*console, stream, size, rle_vram_command, true, &why), want) << "SWI 0x15 " << why;

        EXPECT_TRUE(huffman_compress(block.bytes).empty());
    }

    // SWI 0x13 with a stream for 5 bytes, made by hand: one symbol, all bits 0.
    const Bytes five = {0x28, 5, 0, 0, 1, 0xC0, 0x5A, 0x5A, 0, 0, 0, 0};
    std::string why;
    Bytes want(8, 0x5A);
    want.resize(8 + SLACK, MARK);
    EXPECT_EQ(unpack(*console, five, 5, huffman_command, false, &why), want) << why;
}

// Blocks of odd length (and for run-length, of any length not a multiple of 4) as the array
// writer packs them for video memory: padded with zeros, so that the call stores the whole
// block and nothing past the length in the stream's header.
TEST(ConsoleBiosCodecs, WriterPadsOddBlocksForVideoMemory) {
    Console* console = console_or_null();
    ASSERT_NE(console, nullptr);
    auto cut = [](Bytes bytes, size_t size) {
        bytes.resize(size);
        bytes.back() = 0x7B;  // a last byte that differs from the pad
        return bytes;
    };
    const std::vector<Block> blocks = {
        {"33 bytes of runs", cut(Bytes(33, 0x61), 33)},
        {"runs and noise 1997", cut(runs(), 1997)},
        {"runs and noise 1999", cut(runs(), 1999)},
        {"runs and noise 2002", cut(runs(), 2002)},
        {"few values 3001", cut(random_bytes(3001, 2, 3), 3001)},
    };
    for (const Block& block : blocks) {
        for (const Compressor codec : {Compressor::LZ77_VRAM, Compressor::SMALLEST, Compressor::RLE}) {
            SCOPED_TRACE(block.name + ", codec " + std::to_string(static_cast<int>(codec)));
            MessageLog log;
            ArrayWriter writer{{Syntax::RAW, codec}, {}, log.sink()};
            std::string out;
            write_u8_array(writer, out, "b", "b", block.bytes, true);
            if (!writer.written.back().compressed) {  // the noise does not pack with run-length
                EXPECT_EQ(log.err, "***WARNING: couldn't compress b, saving normal!");
                continue;
            }
            const Bytes stream(out.begin(), out.end());
            const uint32_t size = static_cast<uint32_t>(writer.written.back().unpacked_bytes);
            Bytes want = block.bytes;
            want.resize(size, 0);
            std::string why;
            switch (stream[0] & 0xF0) {
                case 0x10:
                    expect_exact(unpack(*console, stream, size, lz77_vram_command, true, &why), want, why);
                    break;
                case 0x20:
                    expect_exact(unpack(*console, stream, size, huffman_command, true, &why), want, why);
                    break;
                default:
                    expect_exact(unpack(*console, stream, size, rle_vram_command, true, &why), want, why);
                    expect_exact(unpack(*console, stream, size, rle_command, false, &why), want, why);
            }
        }
    }
}

// The negative control for VRAM-safe LZ77: the fixed encoder's stream for a run holds
// copies from distance 1, which SWI 0x11 unpacks into work RAM and SWI 0x12 does not (it
// stores 16 bits at a time and reads back a byte it has not stored yet). Copies from
// distance 2 unpack right with both.
TEST(ConsoleBiosCodecs, VideoMemoryLz77BreaksDistanceOneCopies) {
    Console* console = console_or_null();
    ASSERT_NE(console, nullptr);
    for (const char* text : {"xyaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "xyabababababababababababab"}) {
        SCOPED_TRACE(text);
        const std::string s = text;
        const Bytes block(s.begin(), s.end());
        Lz77Encoder encoder;
        Bytes stream(lz77_max_size(block.size()));
        stream.resize(lz77_compress(encoder, block, stream));
        // The first match unit follows the three or four literals before the repeat.
        const size_t literals = s[3] == 'a' ? 3 : 4;
        ASSERT_EQ(stream[4] >> (7 - literals) & 1, 1) << "no match after the literals";
        const bool distance_one = (stream[5 + literals] & 0x0F) == 0 && stream[6 + literals] == 0;
        EXPECT_EQ(distance_one, s[3] == 'a');

        const uint32_t size = static_cast<uint32_t>(block.size());
        std::string why;
        expect_exact(unpack(*console, stream, size, lz77_command, false, &why), block, why);
        const Bytes got = unpack(*console, stream, size, lz77_vram_command, true, &why);
        ASSERT_FALSE(got.empty()) << why;
        EXPECT_EQ(std::equal(block.begin(), block.end(), got.begin()), !distance_one);
    }
}

// --- Converted blocks ----------------------------------------------------------------------

// The codecs whose streams the BIOS unpacks, and where: into work RAM (SWI 0x11 LZ77, 0x14
// run-length, 0x13 Huffman) and into video memory (SWI 0x12, 0x15, 0x13).
struct CodecCalls {
    const char* codec;
    bool work_ram;
    bool video_memory;
};
constexpr CodecCalls CODEC_CALLS[] = {
    {"lz77", true, false}, {"lz77-optimal", true, false}, {"lz77-vram", false, true},
    {"rle", true, true},   {"huffman", true, true},       {"smallest", false, true},
};

struct ConvertedCase {
    const char* name;
    const char* fixture;
    std::vector<std::string> options;  // without the codec
};

// Tiles of 4 and 8 bits, maps, palettes and a true-colour bitmap; each compression option;
// an odd length (for the calls into work RAM only). The smallest codec takes each of its
// formats for some of these blocks.
std::vector<ConvertedCase> converted_cases() {
    return {
        {"tile scene, 16 colours", "scene_tiles256_bmp4_im.bmp", {"-m", "-c16", "-Z"}},
        {"picture, 256 colours, screen blocks, tiles and map", "scene_pic240_tga_im.tga", {"-mm", "-zt", "-zm"}},
        {"picture bitmap, true colour (75 KB)", "scene_pic240_pcx_npbm.pcx", {"-c32k", "-Z"}},
        {"sprites, 16 colours, map and palette", "scene_sprites64_spr.spr", {"-m", "-c16", "-zm", "-zp"}},
        {"bitmap of odd length, 256 colours", "bmp8_im3_w37.bmp", {"-Z"}},
    };
}

// Whether the options ask for the file's block to be packed.
bool asked(const std::vector<std::string>& options, const std::string& file) {
    const std::string extension = file.substr(file.rfind('.'));
    for (const std::string& o : options) {
        if (o == "-Z" || (o == "-zt" && extension == ".raw") || (o == "-zm" && extension == ".map") ||
            (o == "-zp" && extension == ".pal"))
            return true;
    }
    return false;
}

// Empty when the call left the block, then (run-length calls) zero bytes up to a multiple of 4,
// as measured above, then the marks; else where it differs first.
std::string left_behind(const Bytes& got, const Bytes& block, bool run_length) {
    if (got.empty()) return "nothing unpacked";
    Bytes want = block;
    const uint32_t padded = round_up(static_cast<uint32_t>(block.size()), 4);
    want.resize(padded, run_length ? 0 : MARK);
    want.resize(padded + SLACK, MARK);
    const auto first = std::mismatch(want.begin(), want.end(), got.begin(), got.end());
    if (first.first == want.end()) return "";
    const size_t at = static_cast<size_t>(first.first - want.begin());
    return (at < block.size() ? "differs from byte " : "stored past the end at byte ") + std::to_string(at);
}

// Every block the converter packs with a codec for the BIOS is a stream of that codec for the
// plain size (padded as the writer pads for video memory) and unpacks with the calls the codec
// is meant for to exactly the plain bytes; blocks of odd length are unpacked into work RAM
// only, the Huffman ones not at all (they are stored plain). The negative control: some blocks of the fixed LZ77 encoder come out wrong
// from SWI 0x12, so the checks in video memory can fail on converted data.
TEST(ConsoleBiosCodecs, ConvertedBlocksUnpackByTheirCalls) {
    Console* console = console_or_null();
    ASSERT_NE(console, nullptr);
    std::map<std::string, int> unpacked;  // blocks checked per codec and memory
    std::set<int> smallest_formats;       // high nibble of the header byte
    int broken_by_video_memory = 0;
    for (const ConvertedCase& cc : converted_cases()) {
        ScratchDir scratch;
        Converted plain;
        if (!produced_files(convert(scratch.path + "/plain", cc.fixture,
                                    conversion_of(cc.fixture, without_packing(cc.options)), &plain)))
            continue;
        for (const CodecCalls& calls : CODEC_CALLS) {
            SCOPED_TRACE(std::string(cc.name) + ", " + calls.codec);
            std::vector<std::string> options = cc.options;
            options.push_back("--codec=" + std::string(calls.codec));
            const Conversion c = conversion_of(cc.fixture, options);
            Converted converted;
            if (!produced_files(convert(scratch.path + "/" + calls.codec, cc.fixture, c, &converted, &plain.written)))
                continue;
            for (size_t i = 0; i < converted.files.size(); i++) {
                SCOPED_TRACE(converted.files[i]);
                const Bytes& written = converted.written[i];
                const Bytes& plain_block = converted.plain[i];
                if (written == plain_block) continue;  // stored plain
                EXPECT_TRUE(asked(cc.options, converted.files[i])) << "packed without being asked";
                ASSERT_GE(written.size(), 4u);
                const uint8_t header = written[0];
                EXPECT_TRUE(packing_writes(c.packing, header)) << "header byte " << int{header};
                // The writer pads blocks for the video-memory codecs with zeros: to an even
                // length for lz77-vram and smallest, to whole words for rle.
                const std::string codec = calls.codec;
                const uint32_t unit = codec == "rle" ? 4 : (codec == "lz77-vram" || codec == "smallest") ? 2 : 1;
                const uint32_t size = round_up(static_cast<uint32_t>(plain_block.size()), unit);
                ASSERT_EQ(uint32_t(written[1] | written[2] << 8 | written[3] << 16), size);
                Bytes plain = plain_block;
                plain.resize(size, 0);
                if (header == 0x24 || header == 0x28) {
                    EXPECT_EQ(size % 4, 0u) << "the Huffman call stores whole words";
                }
                const bool run_length = header == 0x30;
                if (c.packing == Packing::smallest) smallest_formats.insert(header >> 4);
                std::string why;
                if (calls.work_ram) {
                    const Bytes got = unpack(*console, written, size, bios_call(header, false), false, &why);
                    EXPECT_EQ(left_behind(got, plain, run_length), "") << "work RAM " << why;
                    unpacked[std::string(calls.codec) + " in work RAM"]++;
                }
                if (size % 2) continue;
                if (calls.video_memory) {
                    const Bytes got = unpack(*console, written, size, bios_call(header, true), true, &why);
                    EXPECT_EQ(left_behind(got, plain, run_length), "") << "video memory " << why;
                    unpacked[std::string(calls.codec) + " in video memory"]++;
                }
                if (c.packing == Packing::lz77) {
                    const Bytes got = unpack(*console, written, size, lz77_vram_command, true, &why);
                    if (left_behind(got, plain, false) != "") broken_by_video_memory++;
                }
            }
        }
    }
    for (const CodecCalls& calls : CODEC_CALLS) {
        SCOPED_TRACE(calls.codec);
        if (calls.work_ram) {
            EXPECT_GT(unpacked[std::string(calls.codec) + " in work RAM"], 0);
        }
        if (calls.video_memory) {
            EXPECT_GT(unpacked[std::string(calls.codec) + " in video memory"], 0);
        }
    }
    EXPECT_EQ(smallest_formats, (std::set<int>{1, 2, 3})) << "LZ77, Huffman and run-length";
    EXPECT_GT(broken_by_video_memory, 0);
}

}  // namespace
