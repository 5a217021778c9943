// The --report document: it conforms to the schema kept in the repository, and its figures are
// those of the files the run left on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "common/bmp_writer.h"
#include "common/corpus.h"
#include "common/files.h"
#include "common/json_schema.h"
#include "common/run_program.h"
#include "common/scratch_dir.h"
#include "common/unpack.h"

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

const std::string SCENE = "scene_tiles256_bmp4_im";      // 256 x 256, 16 colours, a sky of index 0
const std::string SPRITES = "scene_sprites64_bmp8_pil";  // 64 x 64
const std::string SMALL = "bmp8_pil_w20_cu5";            // 20 x 12, 5 colours

Json schema() { return Json::parse(read_text(TESSOIR_REPORT_SCHEMA)); }

// The report stays null when the run left no report text.
struct Reported {
    ProgramResult run;
    Json report;
    std::vector<std::string> inputs;  // the staged names
};

// Converts the corpus images in dir with the options and reads the report.
Reported convert(const ScratchDir& dir, std::vector<std::string> options, const std::vector<std::string>& images) {
    Reported r;
    options.push_back("--report=report.json");
    for (const std::string& image : images) {
        // The three constants carry no extension and get .bmp here; other names, such as
        // pcx8_pil_w80.pcx, bring their own.
        const std::string extension = image == SPRITES || image == SCENE || image == SMALL ? ".bmp" : "";
        r.inputs.push_back(dir.stage(corpus_path(image + extension)));
        options.push_back(r.inputs.back());
    }
    r.run = run_tessoir(options, dir.path);
    const std::string text = read_text(dir.file("report.json"));
    // Parsing an empty text would throw. Skipping it leaves the caller to see the failure through
    // the exit status and the error text.
    if (!text.empty()) r.report = Json::parse(text);
    return r;
}

// Sets consumed to the number of bytes of the file that the packed stream took up, which lets the
// caller check what follows it.
std::vector<uint8_t> unpacked(const std::string& codec, const std::vector<uint8_t>& file, size_t& consumed) {
    std::optional<std::vector<uint8_t>> data;
    // The three lz77 names differ in how the data was packed, not in its format, so one decoder
    // reads them all.
    if (codec == "lz77" || codec == "lz77-optimal" || codec == "lz77-vram") data = lz77_decode(file, &consumed);
    if (codec == "rle") data = rle_decode(file, &consumed);
    if (codec == "huffman") data = huffman_decode(file, &consumed);
    if (codec == "aplib") data = aplib_depack(file, &consumed);
    // Here the stream follows a header of 24 bytes. The decoder counts from the start of the
    // subspan, so the header is added back: a stream of 99 bytes gives 123. The size check keeps
    // subspan within the file.
    if (codec == "aplib-safe" && file.size() > 24) {
        data = aplib_depack(std::span(file).subspan(24), &consumed);
        consumed += 24;
    }
    EXPECT_TRUE(data.has_value()) << codec;
    return data.value_or(std::vector<uint8_t>{});
}

// Every promise of the report that can be checked against the disk and the corpus.
void check_against_disk(const ScratchDir& dir, const Reported& r) {
    // An ASSERT leaves this helper but not the test that called it, which is why the callers look
    // at HasFatalFailure() before they go on.
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    const std::vector<std::string> errors = json_schema::validate(schema(), r.report);
    EXPECT_TRUE(errors.empty()) << testing::PrintToString(errors);
    const Json& report = r.report;
    EXPECT_NE(r.run.out.find(std::string("v") + report["tool"]["version"].get<std::string>()), std::string::npos);
    const Json& options = report["options"];
    const bool raw = options["syntax"] == "raw";
    const uint32_t tile = options["tile_size"];

    // The outputs are exactly the files the run left, each as large as reported.
    std::set<std::string> on_disk;
    // The report does not list itself among its outputs, so it is left out here together with the
    // staged inputs.
    for (const std::string& name : dir.entries())
        if (name != "report.json" && std::find(r.inputs.begin(), r.inputs.end(), name) == r.inputs.end())
            on_disk.insert(name);
    std::set<std::string> reported;
    for (const Json& output : report["outputs"]) reported.insert(output["path"].get<std::string>());
    EXPECT_EQ(reported, on_disk);

    ASSERT_EQ(report["inputs"].size(), r.inputs.size());
    for (size_t i = 0; i < r.inputs.size(); ++i) {
        const Json& input = report["inputs"][i];
        // The corpus's own decoding is the independent reference for sizes and pixels. It is
        // looked up by file stem as a .bmp, so the images checked through this function have to be
        // bitmaps of the corpus.
        const CorpusImage image = load_corpus(fs::path(r.inputs[i]).stem().string(), ".bmp");
        EXPECT_EQ(input["path"], r.inputs[i]);
        EXPECT_EQ(input["format"], "bmp");
        EXPECT_EQ(input["width"], image.width);
        EXPECT_EQ(input["height"], image.height);
        if (!options["make_map"].get<bool>()) continue;
        const Json& tiles = input["tiles"];
        const Json& map = input["map"];
        // Whole tiles only, as the divisions round down. For 256 x 256 pixels and tiles of 8 that
        // is 32 x 32 = 1024.
        EXPECT_EQ(tiles["total"], (image.width / tile) * (image.height / tile));
        EXPECT_EQ(map["width"], image.width / tile);
        EXPECT_EQ(map["height"], image.height / tile);
        // Blank tiles: every pixel transparent (index 0 stays 0 through the merge).
        uint32_t blank = 0;
        for (uint32_t ty = 0; ty < image.height / tile; ++ty)
            for (uint32_t tx = 0; tx < image.width / tile; ++tx) {
                bool all_zero = true;
                // The index counts whole rows first. Pixel (3, 4) of tile (1, 2) lies in row 2 * 8
                // + 4 = 20 and column 8 + 3 = 11, which is index 20 * 256 + 11 = 5131 in a picture
                // 256 wide.
                for (uint32_t y = 0; y < tile; ++y)
                    for (uint32_t x = 0; x < tile; ++x)
                        all_zero = all_zero && image.idx[(ty * tile + y) * image.width + tx * tile + x] == 0;
                blank += all_zero ? 1 : 0;
            }
        EXPECT_EQ(tiles["blank"], blank) << r.inputs[i];
    }

    for (const Json& output : report["outputs"]) {
        const std::string path = output["path"];
        SCOPED_TRACE(path);
        const std::vector<uint8_t> file = read_bytes(dir.file(path));
        EXPECT_EQ(output["file_bytes"], file.size());
        EXPECT_TRUE(output["saved"].get<bool>());
        const std::string kind = output["kind"];
        // Pictures and headers leave the loop early, because the checks on symbols and packed data
        // below are for data arrays.
        if (output["syntax"] == "png") {
            EXPECT_TRUE(path.ends_with(".png"));
            continue;
        }
        if (kind == "header") {
            EXPECT_TRUE(path.ends_with(".h"));
            EXPECT_EQ(output["syntax"], "c");
            EXPECT_EQ(output["packed_bytes"], file.size());
            continue;
        }
        // A raw file has no place for a name, so its symbol is null; source files must give one.
        EXPECT_EQ(output["symbol"].is_null(), raw);
        if (!raw) {
            // Defined: a C array, or an assembler label at the start of its line.
            const std::string symbol = output["symbol"];
            const std::string text = read_text(dir.file(path));
            EXPECT_NE(text.find(options["syntax"] == "c" ? symbol + "[" : "\n" + symbol), std::string::npos);
        }
        if (output["codec"].is_null()) {
            EXPECT_EQ(output["packed_bytes"], output["unpacked_bytes"]);
        }
        // In a source file the array is written as text, so the file size says nothing about the
        // number of data bytes.
        if (!raw) continue;

        // Raw files are the array itself: the packed bytes, unpacking to the plain block.
        EXPECT_EQ(output["packed_bytes"], file.size());
        std::vector<uint8_t> plain = file;
        if (!output["codec"].is_null()) {
            size_t consumed = 0;
            plain = unpacked(output["codec"], file, consumed);
            EXPECT_LE(file.size() - consumed, 1u);  // at most the pad after a packed word array
        }
        const size_t plain_size = plain.size();
        EXPECT_EQ(output["unpacked_bytes"], plain_size);
        // Files of the run itself, such as the shared palette, belong to no input whose figures
        // they could be compared with.
        if (output["input"].is_null()) continue;
        const Json& input = report["inputs"][output["input"].get<size_t>()];
        // Bits per pixel: 4 for 16 colours, 8 for 256 and 16 for colour words. A tile of 8 x 8 at
        // 4 bits takes 8 * 8 * 4 / 8 = 32 bytes.
        const uint32_t depth = options["colors"] == 16 ? 4 : options["colors"] == 256 ? 8 : 16;
        if (kind == "tiles") {
            EXPECT_EQ(plain_size, input["tiles"]["kept"].get<size_t>() * tile * tile * depth / 8);
        }
        if (kind == "map") {
            // A rotscale map has one byte an entry and a text map two, so 32 x 32 entries take
            // 1024 or 2048 bytes.
            const bool rotscale = options["rotscale_map"].get<bool>();
            EXPECT_EQ(plain_size,
                      input["map"]["width"].get<size_t>() * input["map"]["height"].get<size_t>() * (rotscale ? 1 : 2));
            // The banks are those the entries name.
            std::set<uint32_t> banks;
            // The bank is the top four bits of a text map entry: 0x5003 names bank 5. Rotscale
            // entries have no such bits, so the set stays empty and matches an empty array. The
            // set is sorted, so the report must list its banks in rising order.
            for (size_t i = 0; !rotscale && i < plain_size / 2; ++i) banks.insert(u16_at(plain, i) >> 12);
            EXPECT_EQ(input["map"]["banks"], Json(banks));
        }
        if (kind == "bitmap") {
            // For example, 64 x 64 pixels of 16 bits are 64 * 64 * 16 / 8 = 8192 bytes.
            EXPECT_EQ(plain_size, input["width"].get<size_t>() * input["height"].get<size_t>() * depth / 8);
        }
    }
}

TEST(Report, MapModeFiguresMatchTheFiles) {
    ScratchDir dir;
    // -b20 lies outside the banks 0 to 15 on purpose; the checks below expect the default bank 0
    // and a warning.
    const Reported r = convert(dir, {"-q", "-m", "-zt", "-b20", "--preview"}, {SCENE, SPRITES});
    check_against_disk(dir, r);
    if (HasFatalFailure()) return;
    const Json& report = r.report;
    EXPECT_EQ(report["status"], 0);
    EXPECT_EQ(report["options"]["map_bank"], 0);
    // The parser's warning belongs to the run, not to an image.
    EXPECT_EQ(report["warnings"], Json::array({"color bank must be 0-15, using default (0)!"}));
    // The master palette as the file holds it.
    const std::vector<uint8_t> palette = read_bytes(dir.file("master.pal"));
    // Two bytes a colour. The sizes must agree before the loop, which uses the file's length to
    // index the report's array.
    ASSERT_EQ(report["master_palette"]["colors"].size() * 2, palette.size());
    for (size_t i = 0; i < palette.size() / 2; ++i)
        EXPECT_EQ(report["master_palette"]["colors"][i], u16_at(palette, i));
    EXPECT_EQ(report["inputs"][1]["colors"], 16);
    EXPECT_EQ(report["inputs"][0]["map"]["banks"], Json::array({0}));
    // 657 of the 1024 tiles. The shared check has already counted them from the pixels; the fixed
    // number here also guards that count.
    EXPECT_EQ(report["inputs"][0]["tiles"]["blank"], 657);  // the sky
    for (const Json& output : report["outputs"])
        if (output["kind"] == "tiles") {
            // -zt was given without --codec, so this pins lz77 as the codec used by default.
            EXPECT_EQ(output["codec"], "lz77");
        }
}

TEST(Report, BanksCodecsAndSyntaxes) {
    struct Case {
        std::vector<std::string> options;
        Json banks;  // of every input; "any": as the map files give them
    };
    // Expected banks take three forms besides a list: an empty array for a rotscale map, null
    // where no map is made, and "any" where the packer chooses the banks.
    const Case cases[] = {
        {{"-q", "-m", "-c16", "-b5", "-x", "-Z", "-aps"}, Json::array({5})},
        {{"-q", "-mm", "-c16", "-b7", "-x", "-Z", "-ap", "-fsrc"}, Json::array({7})},
        {{"-q", "-m", "-rs", "-zm", "-fasm", "-v3"}, Json::array()},
        {{"-q", "-c32k", "-Z", "-farm"}, nullptr},
        {{"-q", "-c16", "-t8", "-x", "-Z"}, nullptr},
        {{"-q", "-m", "-c16", "--pack-banks", "-Z", "--codec=smallest", "--header"}, "any"},
        {{"-q", "-m", "-c16", "-x", "--tile-banks", "-zm", "--codec=rle", "--header", "-fsrc"}, "any"},
        {{"-q", "-m", "-zt", "--codec=huffman", "--jobs=2", "--preview"}, Json::array({0})},
        {{"-q", "-m", "-x", "-Z", "--codec=lz77-vram", "--header"}, Json::array({0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        ScratchDir dir;
        const Reported r = convert(dir, c.options, {SCENE, SPRITES});
        check_against_disk(dir, r);
        if (HasFatalFailure()) return;
        // For "any" the shared check has already compared the reported banks with those in the map
        // files.
        if (c.banks == "any") continue;
        // Tests for null before looking inside the map, because a constant null value cannot be
        // indexed by name.
        for (const Json& input : r.report["inputs"])
            EXPECT_EQ(c.banks.is_null() ? Json(nullptr) : c.banks,
                      input["map"].is_null() ? Json(nullptr) : input["map"]["banks"]);
    }
}

TEST(Report, WarningsGoWhereTheyArose) {
    ScratchDir dir;
    // The 20 x 12 picture: its tiles do not fit, and aPLib with its header cannot shrink a block
    // this small.
    const Reported r = convert(dir, {"-q", "-m", "-c16", "-x", "-Z", "-aps"}, {SMALL, SCENE});
    // Data that does not shrink gives a warning and not an error, so the status is still 0. In the
    // 20 x 12 picture 2 x 1 whole tiles fit, covering columns 0-15 and rows 0-7, which leaves the
    // columns and rows named below.
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_EQ(r.report["inputs"][0]["warnings"],
              Json::array({"either height or width is not a multiple of tilesize 8: columns 16-19 and rows 8-11 are left out!"}));
    EXPECT_EQ(r.report["inputs"][1]["warnings"], Json::array());
    std::set<size_t> unshrunk;  // inputs with a block that did not shrink
    for (const Json& output : r.report["outputs"]) {
        if (output["warnings"].empty()) continue;
        // The conversion throws if input is null, so a warning attached to a file of the run
        // itself would fail the test here.
        const size_t input = output["input"];
        const std::string name = r.report["inputs"][input]["base_name"];
        EXPECT_EQ(output["warnings"], Json::array({"couldn't compress " + name + ", saving normal!"}));
        // A block that would not shrink is saved plain, and its codec must then be null even
        // though -Z asked for packing.
        EXPECT_TRUE(output["codec"].is_null());
        unshrunk.insert(input);
    }
    // Only the small picture is required to have such a block; the scene may have one or not.
    EXPECT_TRUE(unshrunk.contains(0));
    EXPECT_EQ(r.report["warnings"], Json::array());
    EXPECT_TRUE(json_schema::validate(schema(), r.report).empty());
}

// A true-colour picture kept as colour words: its blank tiles are those of its backdrop
// colour (the top-left pixel), the colour -B looks for.
TEST(Report, BlankTilesOfATrueColorPicture) {
    ScratchDir dir;
    // 24 x 16: three tiles across, two down; the backdrop everywhere but one pixel in each of
    // the middle tiles, and 64 colours in the last tile of the top row.
    const uint32_t width = 24, height = 16;
    // Every byte is 40, so the whole picture starts as one grey, and the top-left pixel keeps it.
    std::vector<uint8_t> rgb(size_t{width} * height * 3, 40);
    auto paint = [&](uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* at = &rgb[3 * (size_t{y} * width + x)];
        at[0] = r, at[1] = g, at[2] = b;
    };
    // Column 12, row 3 is in the middle tile of the top row, and column 11, row 12 below is in the
    // middle tile of the bottom row.
    paint(12, 3, 255, 0, 0);
    paint(11, 12, 0, 255, 0);
    // Red runs from 128 to 184 and green from 0 to 56 in steps of 8. A step of 8 is one step in a
    // 5-bit channel, so the 8 x 8 colours stay distinct as colour words.
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 16; x < 24; ++x) paint(x, y, static_cast<uint8_t>(8 * x), static_cast<uint8_t>(8 * y), 200);
    ASSERT_TRUE(write_bmp24(dir.file("words.bmp"), width, height, rgb));
    // The same picture goes through both colour modes. Its 64 + 2 + 1 = 67 colours fit in 256, so
    // the blank count should be equal.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-q", "-m", "-c32k", "--report=report.json", "words.bmp"},
          std::vector<std::string>{"-q", "-m", "-c256", "--report=report.json", "words.bmp"}}) {
        SCOPED_TRACE(options[2]);
        const ProgramResult run = run_tessoir(options, dir.path);
        ASSERT_EQ(run.status, 0) << run.err;
        const Json report = Json::parse(read_text(dir.file("report.json")));
        EXPECT_TRUE(json_schema::validate(schema(), report).empty());
        EXPECT_EQ(report["inputs"][0]["tiles"]["total"], 6);
        // Of the 3 x 2 tiles three were painted on, which leaves the two on the left and the last
        // of the bottom row.
        EXPECT_EQ(report["inputs"][0]["tiles"]["blank"], 3);
    }
}

TEST(Report, NoReportAfterAFatalErrorAndItsPathIsChecked) {
    ScratchDir dir;
    const std::string image = dir.stage(corpus_path(SCENE + ".bmp"));
    // The first image is good and the second does not exist. The error must leave neither a report
    // nor any output of the first image.
    const ProgramResult missing = run_tessoir({"-m", "--report=r.json", image, "missing.bmp"}, dir.path);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{image});

    const ProgramResult over_input = run_tessoir({"-m", "--report=" + image, image}, dir.path);
    EXPECT_EQ(over_input.status, 1);
    EXPECT_NE(over_input.err.find("the output " + image + " of the report would overwrite the input file"),
              std::string::npos)
        << over_input.err;
    // master.pal is the name the run gives its shared palette, so two outputs would claim the same
    // path.
    const ProgramResult over_output = run_tessoir({"-m", "--report=master.pal", image}, dir.path);
    EXPECT_EQ(over_output.status, 1);
    EXPECT_NE(over_output.err.find("would both be written to master.pal"), std::string::npos) << over_output.err;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{image});
}

// Images made on several threads are reported as when made one after another.
TEST(Report, AnyNumberOfJobsGivesTheSameReport) {
    std::vector<Json> reports;
    for (const std::string jobs : {"--jobs=1", "--jobs=3"}) {
        ScratchDir dir;
        Reported r = convert(dir, {"-q", "-m", "-x", "-Z", "--codec=aplib", "--preview", "--header", jobs},
                             {SCENE, SMALL, SPRITES, "pcx8_pil_w80.pcx"});
        ASSERT_EQ(r.run.status, 0) << r.run.err;
        // The number of jobs is itself among the reported options and is the one expected
        // difference.
        r.report["options"].erase("jobs");
        reports.push_back(r.report);
    }
    EXPECT_EQ(reports[0], reports[1]);
    // The small picture, at index 1, has a warning, so the equality above also covers warnings
    // raised while several threads were at work.
    EXPECT_FALSE(reports[0]["inputs"][1]["warnings"].empty());
}

// The checker itself: a report that breaks the schema is caught.
TEST(Report, SchemaCheckCatchesBrokenReports) {
    ScratchDir dir;
    const Reported r = convert(dir, {"-q", "-m"}, {SPRITES});
    // The untouched report must pass first; otherwise the failures below could come from something
    // other than the change made to each copy.
    ASSERT_TRUE(json_schema::validate(schema(), r.report).empty());
    // Each copy breaks one rule: a required field is gone, a number has become a string, an
    // unknown option is present, or a codec is not one of those listed.
    Json missing = r.report;
    missing["outputs"][0].erase("packed_bytes");
    Json wrong_type = r.report;
    wrong_type["inputs"][0]["width"] = "64";
    Json extra = r.report;
    extra["options"]["colour"] = 1;
    Json bad_enum = r.report;
    bad_enum["outputs"][0]["codec"] = "zip";
    for (const Json& broken : {missing, wrong_type, extra, bad_enum})
        EXPECT_FALSE(json_schema::validate(schema(), broken).empty());
}

}  // namespace
