/*
 * Runs parse_options over many argument lists and compares what it returns, the Settings it fills
 * and the text it prints. The return value is the argv index of the first file, or 0 when no file
 * is to be processed: nothing given, help or version asked for, or an option refused. The tests go
 * through parse(), which puts a program name in front and collects settings and messages in one
 * Parsed. Warnings are expected on out and let parsing go on, while errors are expected on err
 * with a return of 0. Texts are compared whole, so a change of wording, blank line or stream in
 * the parser needs the same change here.
 */
#include "driver/settings.h"

#include <gtest/gtest.h>

#include <cstring>

#include <functional>
#include <string>
#include <vector>

#include "common/message_log.h"
#include "output/array_writer.h"

using namespace tessoir;

namespace {

// One row of the big table. A row that gives no out or err still checks them: the empty defaults
// demand that the parser printed nothing, so a new warning breaks the rows that don't list it.
struct ParseCase {
    const char* title;
    std::vector<std::string> args;  // without the program name
    // Either LAST or a plain argv index that counts the program name: for a.bmp -q the file is at
    // index 1, not 0. That leaves 0 free to mean that there is no file.
    int result;                     // expected return of parse_options
    // Called for failing rows too, so a row can pin what was already stored when the parser
    // stopped.
    std::function<void(const Settings&)> check;
    std::string out = "";
    std::string err = "";
};

// The outcome of one run, returned by value. Some tests read section_name from it after the
// argument strings are gone, so that setting has to own its text and must not point into argv.
struct Parsed {
    int result = 0;
    Settings settings;
    MessageLog log;
};

// Calls the parser as main would, with the arguments starting at index 1. Settings and log are new
// for each call, so no option carries over from one case to the next.
Parsed parse(const std::vector<std::string>& args) {
    // Unlike the argv of main, this array has no null pointer at its end. The parser has to stop
    // by the count alone; rows that end in an option still waiting for its value, such as a lone
    // -o, depend on that.
    std::vector<const char*> argv{"tessoir"};
    // The pointers are borrowed from args, which the caller keeps alive until parse() returns.
    // Copying the strings into a local of the loop would leave them dangling.
    for (const std::string& a : args) argv.push_back(a.c_str());
    Parsed parsed;
    parsed.result = parse_options(static_cast<int>(argv.size()), argv.data(), parsed.settings, parsed.log.sink());
    return parsed;
}

// A std::string and not a character array, so that the rows can join it to literals on both sides
// with +.
const std::string WARN = "***WARNING: ";
// A marker that the table test turns into the real index. It is negative so that it can't be mixed
// up with 0 or with a true position in argv.
constexpr int LAST = -1;  // the last argument is the first file

// Builds the rows for CasesTable. The rows with /home/a.bmp, /usr/a.bmp and /tmp/a.bmp need those
// paths to be absent from the machine, because an absolute path that exists is taken as a file.
// /tmp/a.bmp then reads as -t with the value mp/a.bmp, which is no tile size.
std::vector<ParseCase> parse_cases() {
    return {
        {"no arguments", {}, 0, [](const Settings&) {}},
        {"options only", {"-q", "-m"}, 0, [](const Settings& s) { EXPECT_TRUE(s.quiet); }},
        {"help before the file", {"-q", "-h", "a.bmp"}, 0, [](const Settings&) {}},
        {"help with ?", {"-?"}, 0, [](const Settings&) {}},
        {"defaults",
         {"a.bmp"},
         LAST,
         [](const Settings& s) {
             EXPECT_EQ(s.palette_name, "master.pal");
             // Empty stands for the current directory. It must not become a slash, which would
             // name the root folder; the row for -o with an empty value checks the same.
             EXPECT_EQ(s.output_dir, "");
             EXPECT_EQ(s.tile_suffix, ".raw");
             EXPECT_EQ(s.palette_suffix, ".pal");
             EXPECT_EQ(s.map_suffix, ".map");
             EXPECT_EQ(s.section_name, ".rodata");
             EXPECT_EQ(s.syntax, Syntax::RAW);
             EXPECT_EQ(s.color_mode, ColorMode::COLORS_256);
             // 0 means that no tile size was asked for. The rows for -m depend on being able to
             // tell this from a chosen size.
             EXPECT_EQ(s.tile_size, 0u);
             // These switches start on and are turned off by options, while those on the next line
             // start off. Joined in one expectation, a failure tells that one of them is wrong but
             // not which.
             EXPECT_TRUE(s.optimize_map && s.flip_check && s.save_palette && s.save_tiles && s.save_map);
             EXPECT_FALSE(s.make_map || s.quiet || s.no_merge || s.compress_tiles);
         }},
        {"file list ends the options", {"a.bmp", "-q"}, 1, [](const Settings& s) { EXPECT_FALSE(s.quiet); }},
        {"slash starts an option", {"/home/a.bmp"}, 0, [](const Settings&) {}},
        {"unknown option", {"-k", "a.bmp"}, 0, [](const Settings&) {}, "", "unknown option -k\n\n"},
        {"unknown slash option", {"/usr/a.bmp"}, 0, [](const Settings&) {}, "", "unknown option /usr/a.bmp\n\n"},
        {"a slash path read as -t", {"/tmp/a.bmp"}, 0, [](const Settings&) {}, "", "invalid option /tmp/a.bmp\n\n"},
        {"later options are not applied after an error",
         {"-q", "-z", "-k", "-x", "a.bmp"},
         0,
         [](const Settings& s) {
             // The parser stops at the first error without undoing what came before: -q stays set,
             // and the -x after the unknown -k has no effect.
             EXPECT_TRUE(s.quiet);
             EXPECT_FALSE(s.no_merge);
         },
         "",
         "unknown option -k\n\n"},
        {"-c separate invalid value names the option, the value and what it takes",
         {"-c", "24", "a.bmp"},
         0,
         [](const Settings&) {},
         "",
         "invalid option -c 24: -c needs 16, 256 or 32k\n\n"},
        {"-c attached invalid value names the argument",
         {"-c24", "a.bmp"},
         0,
         [](const Settings&) {},
         "",
         "invalid option -c24\n\n"},
        {"-c compares first characters",
         {"-c1600", "a.bmp"},
         LAST,
         [](const Settings& s) { EXPECT_EQ(s.color_mode, ColorMode::COLORS_16); }},
        {"-c2561", {"-c2561", "a.bmp"}, LAST, [](const Settings& s) { EXPECT_EQ(s.color_mode, ColorMode::COLORS_256); }},
        {"-c 32k",
         {"-c", "32k", "a.bmp"},
         LAST,
         [](const Settings& s) { EXPECT_EQ(s.color_mode, ColorMode::TRUE_COLOR); },
         WARN + "TrueColor mode activated, ignoring all palette options!\n\n"},
        {"-f values",
         {"-fsrc", "-f", "asmx", "a.bmp"},
         LAST,
         [](const Settings& s) { EXPECT_EQ(s.syntax, Syntax::GAS); }},
        {"-farm", {"-farm", "a.bmp"}, LAST, [](const Settings& s) { EXPECT_EQ(s.syntax, Syntax::ARMASM); }},
        {"-fobj falls back to raw",
         {"-fsrc", "-fobj", "a.bmp"},
         LAST,
         [](const Settings& s) { EXPECT_EQ(s.syntax, Syntax::RAW); },
         "\n" + WARN + "obj output not yet supported!\n"},
        {"-f invalid", {"-fsr", "a.bmp"}, 0, [](const Settings&) {}, "", "invalid option -fsr\n\n"},
        {"-t160 is invalid", {"-t160", "a.bmp"}, 0, [](const Settings&) {}, "", "invalid option -t160\n\n"},
        {"-t1", {"-t1", "a.bmp"}, LAST, [](const Settings& s) { EXPECT_EQ(s.tile_size, 1u); }},
        {"-tc",
         {"-tcx", "a.bmp"},
         LAST,
         [](const Settings& s) {
             // After -t a leading c picks column order instead of a size. The x behind it is
             // ignored, and the size stays unset.
             EXPECT_TRUE(s.tiles_as_columns);
             EXPECT_EQ(s.tile_size, 0u);
         }},
        {"-T separate", {"-T", "32", "a.bmp"}, LAST, [](const Settings& s) { EXPECT_EQ(s.metatile_size, 32u); }},
        {"-T invalid", {"-T", "2", "a.bmp"}, 0, [](const Settings&) {}, "",
         "invalid option -T 2: -T needs 1, 8, 16, 32 or 64\n\n"},
        {"-m alone gives 8",
         {"-m", "a.bmp"},
         LAST,
         [](const Settings& s) {
             // Asking for a map fills in a size of 8 when none was given. The two rows after this
             // one give -t16 before and after -m and expect 16 both times, so the 8 must neither
             // overwrite a chosen size nor block a later one.
             EXPECT_EQ(s.tile_size, 8u);
             EXPECT_TRUE(s.make_map && s.optimize_map);
             EXPECT_FALSE(s.metatile_map);
         }},
        {"-m then -t16", {"-m", "-t16", "a.bmp"}, LAST, [](const Settings& s) { EXPECT_EQ(s.tile_size, 16u); }},
        {"-t16 then -m", {"-t16", "-m", "a.bmp"}, LAST, [](const Settings& s) { EXPECT_EQ(s.tile_size, 16u); }},
        {"-mc only sets column order",
         {"-mc", "a.bmp"},
         LAST,
         [](const Settings& s) {
             // The letter after -m changes its meaning: c sets the order but asks for no map, so
             // the size of 8 is not filled in either.
             EXPECT_TRUE(s.map_column_order);
             EXPECT_FALSE(s.make_map);
             EXPECT_EQ(s.tile_size, 0u);
         }},
        {"-mm", {"-mm", "a.bmp"}, LAST, [](const Settings& s) { EXPECT_TRUE(s.metatile_map && s.make_map); }},
        {"-MM clears optimisation",
         {"-m", "-MM", "a.bmp"},
         LAST,
         [](const Settings& s) { EXPECT_TRUE(s.metatile_map && s.make_map && !s.optimize_map); }},
        {"-C300 warns and goes on",
         {"-C300", "-q", "a.bmp"},
         LAST,
         [](const Settings& s) {
             // A number out of range is a warning and not an error: 300 is over 255, so the offset
             // falls back to 0 and the return value still points at the file.
             EXPECT_EQ(s.color_offset, 0u);
             // Shows that the options after the warning are still read.
             EXPECT_TRUE(s.quiet);
         },
         "\n" + WARN + "color offset must be 0-255, using default (0)!\n"},
        {"-C-1 fails the unsigned range check",
         {"-C-1", "a.bmp"},
         LAST,
         [](const Settings& s) { EXPECT_EQ(s.color_offset, 0u); },
         "\n" + WARN + "color offset must be 0-255, using default (0)!\n"},
        {"-C with no number keeps the value",
         {"-C12", "-Cx", "a.bmp"},
         LAST,
         [](const Settings& s) { EXPECT_EQ(s.color_offset, 12u); }},
        {"-b above 15",
         {"-b16", "a.bmp"},
         LAST,
         [](const Settings& s) { EXPECT_EQ(s.map_bank, 0u); },
         "\n" + WARN + "color bank must be 0-15, using default (0)!\n"},
        {"-b with blanks and sign",
         {"-b", " +3x", "a.bmp"},
         LAST,
         [](const Settings& s) { EXPECT_EQ(s.map_bank, 3u); }},
        {"-a separate", {"-a", "7", "a.bmp"}, LAST, [](const Settings& s) { EXPECT_EQ(s.transparent_color, 7u); }},
        {"-a above 255",
         {"-a256", "a.bmp"},
         LAST,
         [](const Settings& s) { EXPECT_EQ(s.transparent_color, 0u); },
         "\n" + WARN + "color must be 0-255, using default (0)!\n"},
        {"-v negative, no check", {"-V", "-5", "a.bmp"}, LAST, [](const Settings& s) { EXPECT_EQ(s.vram_offset, -5); }},
        {"-o appends a slash",
         {"-o", "out", "a.bmp"},
         LAST,
         [](const Settings& s) { EXPECT_EQ(s.output_dir, "out/"); }},
        {"-o keeps one slash", {"-Oout/", "a.bmp"}, LAST, [](const Settings& s) { EXPECT_EQ(s.output_dir, "out/"); }},
        {"-o empty stays the current directory",
         {"-o", "", "a.bmp"},
         LAST,
         [](const Settings& s) { EXPECT_EQ(s.output_dir, ""); }},
        {"long texts are kept whole",
         {"-p" + std::string(300, 'p'), "-s" + std::string(100, 's'), "a.bmp"},
         LAST,
         [](const Settings& s) {
             // Exactly 300 and 100 characters: the two characters of the option itself are cut off
             // and nothing of the value is, whatever its length.
             EXPECT_EQ(s.palette_name.size(), 300u);
             EXPECT_EQ(s.section_name.size(), 100u);
         }},
        {"suffixes",
         {"-Sp.pp", "-Sm", ".mm", "-St.tt", "a.bmp"},
         LAST,
         [](const Settings& s) {
             // The three suffixes mix both ways of giving a value: .pp and .tt are attached to
             // their option, .mm is the next argument. The letter after -S picks the suffix, so
             // the value starts at the third character.
             EXPECT_EQ(s.palette_suffix, ".pp");
             EXPECT_EQ(s.map_suffix, ".mm");
             EXPECT_EQ(s.tile_suffix, ".tt");
         }},
        {"-Sx consumes nothing", {"-Sx", "foo"}, 2, [](const Settings&) {}},
        {"flags",
         {"-A", "-B", "-F", "-G", "-P", "-D", "-x", "-Q", "-rs", "a.bmp"},
         LAST,
         [](const Settings& s) {
             // Upper and lower case letters are mixed on purpose in this row, as -A, -B and -Q
             // have to work like their small forms.
             EXPECT_TRUE(s.force_offset_add && s.blank_tiles_only && s.no_merge && s.quiet && s.rotscale_map);
             // All four start as true, so this fails if even one of the options that clear them is
             // lost.
             EXPECT_FALSE(s.flip_check || s.save_tiles || s.save_palette || s.save_map);
         }},
        {"-r without s is ignored", {"-rx", "a.bmp"}, LAST, [](const Settings& s) { EXPECT_FALSE(s.rotscale_map); }},
        {"-X",
         {"-X", "a.bmp"},
         LAST,
         [](const Settings& s) { EXPECT_FALSE(s.save_tiles || s.save_palette || s.save_map); }},
        {"-xyz acts as -x", {"-xyz", "a.bmp"}, LAST, [](const Settings& s) { EXPECT_TRUE(s.no_merge); }},
        {"-Z",
         {"-Z", "a.bmp"},
         LAST,
         [](const Settings& s) { EXPECT_TRUE(s.compress_map && s.compress_palette && s.compress_tiles); }},
        {"-z letters",
         {"-zt", "-zm", "-zq", "a.bmp"},
         LAST,
         [](const Settings& s) { EXPECT_TRUE(s.compress_tiles && s.compress_map && !s.compress_palette); }},
        {"value-taking option last", {"-o"}, 0, [](const Settings&) {}, "", "invalid option -o\n\n"},
        {"-c last", {"-q", "-c"}, 0, [](const Settings&) {}, "", "invalid option -c\n\n"},
        {"-Sp last", {"-Sp"}, 0, [](const Settings&) {}, "", "invalid option -Sp\n\n"},
        // An absolute path that names something starts the files; one that names nothing keeps
        // its old reading as an option (the rows above).
        {"existing absolute file", {"-q", TESSOIR_FIXTURES "/corpus/bad_bmp24.bmp"}, LAST, [](const Settings&) {}},
        {"existing absolute folder, then an option-like file",
         {"/tmp", "-q"},
         1,
         [](const Settings& s) { EXPECT_FALSE(s.quiet); }},
        {"-- ends the options", {"-m", "--", "-q", "a.bmp"}, 3, [](const Settings& s) { EXPECT_FALSE(s.quiet); }},
        {"-- before a missing absolute path", {"--", "/home/a.bmp"}, LAST, [](const Settings&) {}},
        {"-- with nothing after it", {"-q", "--"}, 0, [](const Settings& s) { EXPECT_TRUE(s.quiet); }},
        {"--help stops at once", {"--help", "-k"}, 0, [](const Settings& s) { EXPECT_TRUE(s.show_help); }},
        {"--version", {"-q", "--version", "a.bmp"}, 0, [](const Settings& s) { EXPECT_TRUE(s.show_version); }},
        {"--header and --depfile",
         {"--header", "--depfile=out/ship.d", "a.bmp"},
         LAST,
         [](const Settings& s) {
             // The row has both long options side by side: one is a bare switch, the other takes
             // its value after the equals sign and keeps it as written, folder included.
             EXPECT_TRUE(s.write_header);
             EXPECT_EQ(s.depfile, "out/ship.d");
         }},
        {"--depfile needs a name", {"--depfile", "a.bmp"}, 0, [](const Settings&) {}, "",
         "invalid option --depfile: needs a file name (--depfile=FILE)\n\n"},
        {"--header takes no value", {"--header=yes", "a.bmp"}, 0, [](const Settings&) {}, "",
         "invalid option --header: takes no value\n\n"},
        {"unknown long option", {"--headers", "a.bmp"}, 0, [](const Settings&) {}, "",
         "unknown option --headers; did you mean --header?\n\n"},
        {"--preview", {"--preview", "a.bmp"}, LAST,
         [](const Settings& s) {
             // Preview and report are independent: this row sets the first and leaves the path
             // empty, the next one does the reverse.
             EXPECT_TRUE(s.preview);
             EXPECT_EQ(s.report_path, "");
         }},
        {"--report", {"--report=out/run.json", "a.bmp"}, LAST,
         [](const Settings& s) {
             EXPECT_FALSE(s.preview);
             EXPECT_EQ(s.report_path, "out/run.json");
         }},
        {"the last --report counts", {"--report=a.json", "--report=b.json", "--preview", "-q", "a.bmp"}, LAST,
         [](const Settings& s) {
             // A repeated --report replaces the earlier path, and the --preview that follows does
             // not clear it.
             EXPECT_TRUE(s.preview);
             EXPECT_EQ(s.report_path, "b.json");
         }},
        {"--preview takes no value", {"--preview=yes", "a.bmp"}, 0,
         [](const Settings& s) { EXPECT_FALSE(s.preview); }, "", "invalid option --preview: takes no value\n\n"},
        {"--preview takes no empty value", {"--preview=", "a.bmp"}, 0,
         [](const Settings& s) { EXPECT_FALSE(s.preview); }, "", "invalid option --preview: takes no value\n\n"},
        {"--report needs a name", {"--report", "a.json", "a.bmp"}, 0,
         [](const Settings& s) { EXPECT_EQ(s.report_path, ""); }, "",
         "invalid option --report: needs a file name (--report=FILE.json)\n\n"},
        {"--report needs a name that is not empty", {"--report=", "a.bmp"}, 0,
         [](const Settings& s) { EXPECT_EQ(s.report_path, ""); }, "",
         "invalid option --report: needs a file name (--report=FILE.json)\n\n"},
        {"--previews is not ours", {"--previews", "a.bmp"}, 0, [](const Settings& s) { EXPECT_FALSE(s.preview); }, "",
         "unknown option --previews; did you mean --preview?\n\n"},
        {"long options are case-sensitive", {"--Preview", "a.bmp"}, 0,
         [](const Settings& s) { EXPECT_FALSE(s.preview); }, "",
         "unknown option --Preview; did you mean --preview?\n\n"},
    };
}

// Checks the return value, both texts and then the settings of each row. The expectations don't
// abort, so one broken row doesn't hide the others.
TEST(ParseOptions, CasesTable) {
    for (const ParseCase& c : parse_cases()) {
        // The checks are small functions shared by no loop, so a failure in one would show just
        // its own line. The trace adds the title of the row.
        SCOPED_TRACE(c.title);
        const Parsed parsed = parse(c.args);
        // With the program name in front, the last argument sits at the index equal to the number
        // of arguments: -c 32k a.bmp has three, and a.bmp is argv[3].
        EXPECT_EQ(parsed.result, c.result == LAST ? static_cast<int>(c.args.size()) : c.result);
        EXPECT_EQ(parsed.log.out, c.out);
        EXPECT_EQ(parsed.log.err, c.err);
        c.check(parsed.settings);
    }
}

// The aPLib options share their first letter with -a, the transparent colour. They overrule each
// other, so -aps followed by -ap ends as plain APLIB, and extra letters as in -apx are ignored.
TEST(ParseOptions, CompressorChoice) {
    const std::vector<std::pair<std::vector<std::string>, Compressor>> cases = {
        {{"a.bmp"}, Compressor::LZ77},
        {{"-ap", "a.bmp"}, Compressor::APLIB},
        {{"-apx", "a.bmp"}, Compressor::APLIB},
        {{"-aps", "a.bmp"}, Compressor::APLIB_SAFE},
        {{"-aps", "-ap", "a.bmp"}, Compressor::APLIB},
    };
    for (const auto& [args, expected] : cases) {
        const Parsed parsed = parse(args);
        // Being an ASSERT, this ends the whole test at the first list that is refused, as the
        // settings of a failed parse say nothing about the choice.
        ASSERT_EQ(parsed.result, static_cast<int>(args.size()));
        EXPECT_EQ(parsed.settings.compressor, expected) << args[0];
        // Guards against -ap being read as -a with a colour value: the colour has to stay at its
        // default.
        EXPECT_EQ(parsed.settings.transparent_color, 0u);
    }
}

// Unlike -ap and -aps among themselves, where the last one counts, --codec wins from either side:
// --codec=huffman followed by -aps still gives HUFFMAN.
TEST(ParseOptions, CodecWinsOverTheAplibOptionsInEitherOrder) {
    const std::vector<std::pair<std::vector<std::string>, Compressor>> cases = {
        {{"--codec=rle", "a.bmp"}, Compressor::RLE},
        {{"-ap", "--codec=lz77", "a.bmp"}, Compressor::LZ77},
        {{"--codec=huffman", "-aps", "a.bmp"}, Compressor::HUFFMAN},
        {{"--codec=aplib-safe", "a.bmp"}, Compressor::APLIB_SAFE},
    };
    for (const auto& [args, expected] : cases) {
        const Parsed parsed = parse(args);
        ASSERT_EQ(parsed.result, static_cast<int>(args.size()));
        // codec is an optional kept apart from compressor. Taking it first and falling back to
        // compressor is what makes the order of the options irrelevant; storing both choices in
        // one field would let a later -aps win.
        EXPECT_EQ(parsed.settings.codec.value_or(parsed.settings.compressor), expected) << args[0];
    }
    const Parsed unknown = parse({"--codec=zip", "a.bmp"});
    EXPECT_EQ(unknown.result, 0);
    // The message lists the codec names in a fixed order, so adding or renaming a codec means
    // changing this text too.
    EXPECT_EQ(unknown.log.err, "invalid option --codec=zip: the codecs are lz77, lz77-optimal, lz77-vram, rle, huffman, smallest, aplib, "
              "aplib-safe\n\n");
}

// The limit accepts 1 to 1048576 megabytes, both ends tested, with 2048 when the option is absent.
TEST(ParseOptions, MaxMemoryInMegabytes) {
    EXPECT_EQ(parse({"a.bmp"}).settings.max_memory_mb, 2048u);
    EXPECT_EQ(parse({"--max-memory=64", "a.bmp"}).settings.max_memory_mb, 64u);
    EXPECT_EQ(parse({"--max-memory=1048576", "a.bmp"}).settings.max_memory_mb, 1048576u);
    // The refused values are one below and one above the range, a unit suffix, an empty value, no
    // value at all and a negative number, which must not wrap round to a large unsigned one.
    for (const char* arg : {"--max-memory=0", "--max-memory=1048577", "--max-memory=2G", "--max-memory=", "--max-memory",
                            "--max-memory=-5"}) {
        const Parsed parsed = parse({arg, "a.bmp"});
        EXPECT_EQ(parsed.result, 0) << arg;
        // Rebuilds the value that the message echoes. The option with its equals sign is 13
        // characters long, so --max-memory=2G leaves 2G. Without the sign the argument has just
        // 12, and substr(13) would throw; the minimum makes it substr(12), which is empty. The
        // message shows the equals sign in both cases.
        EXPECT_EQ(parsed.log.err, "invalid option --max-memory=" + std::string(arg).substr(std::min<size_t>(
                                                                           std::strlen(arg), 13)) +
                                      ": expected megabytes from 1 to 1048576\n\n");
    }
}

TEST(ParseOptions, PaletteBankOptions) {
    struct Case {
        std::vector<std::string> args;
        bool tile_banks;
        // 0 means no packing. The option without a value stands for the maximum of 16.
        int pack_banks;
        uint32_t pack_effort;
        double pack_time;
    };
    // The effort and time options are stored even when packing is not asked for, and they may come
    // before or after --pack-banks. 0 is a valid value for both, so it can't serve as a sign that
    // they are unset.
    const Case cases[] = {
        {{"a.bmp"}, false, 0, 80, 60.0},
        {{"--tile-banks", "a.bmp"}, true, 0, 80, 60.0},
        {{"--pack-banks", "a.bmp"}, false, 16, 80, 60.0},
        {{"--pack-banks=1", "--pack-time=0.25", "a.bmp"}, false, 1, 80, 0.25},
        {{"--pack-time=0", "--pack-banks=16", "a.bmp"}, false, 16, 80, 0.0},
        {{"--pack-effort=0", "--pack-banks", "a.bmp"}, false, 16, 0, 60.0},
        {{"--pack-effort=1000000", "a.bmp"}, false, 0, 1'000'000, 60.0},
    };
    for (const Case& c : cases) {
        const Parsed parsed = parse(c.args);
        ASSERT_EQ(parsed.result, static_cast<int>(c.args.size())) << c.args[0];
        EXPECT_EQ(parsed.settings.tile_banks, c.tile_banks) << c.args[0];
        EXPECT_EQ(parsed.settings.pack_banks, c.pack_banks) << c.args[0];
        EXPECT_EQ(parsed.settings.pack_effort, c.pack_effort) << c.args[0];
        // Compared without a tolerance, which works because 60, 0.25 and 0 are exact in binary
        // floating point.
        EXPECT_EQ(parsed.settings.pack_time, c.pack_time) << c.args[0];
    }
    // The options that take a number echo the equals sign even if it was left out, as in
    // --pack-time=: for a bare --pack-time. The switch --tile-banks is named without the value it
    // was wrongly given.
    const std::pair<const char*, const char*> bad[] = {
        {"--pack-banks=17", "invalid option --pack-banks=17: the most banks to use is 1 to 16\n\n"},
        {"--pack-banks=", "invalid option --pack-banks=: the most banks to use is 1 to 16\n\n"},
        {"--pack-time=1s", "invalid option --pack-time=1s: expected seconds from 0 to 3600\n\n"},
        {"--pack-time", "invalid option --pack-time=: expected seconds from 0 to 3600\n\n"},
        {"--tile-banks=2", "invalid option --tile-banks: takes no value\n\n"},
        {"--pack-effort=1000001", "invalid option --pack-effort=1000001: expected a number from 0 to 1000000 (default 80)\n\n"},
        {"--pack-effort=-1", "invalid option --pack-effort=-1: expected a number from 0 to 1000000 (default 80)\n\n"},
        {"--pack-effort", "invalid option --pack-effort=: expected a number from 0 to 1000000 (default 80)\n\n"},
    };
    for (const auto& [arg, err] : bad) {
        const Parsed parsed = parse({arg, "a.bmp"});
        EXPECT_EQ(parsed.result, 0) << arg;
        EXPECT_EQ(parsed.log.err, err);
    }
}

// An option that took the wrong argument for its value says what it takes, naming it as it was
// written; the value of the last argument leaves no file, which is said too. A right separate
// value works as before.
TEST(ParseOptions, ValueErrorsNameTheOptionAndWhatItTakes) {
    struct Case {
        std::vector<std::string> args;
        int result;
        std::string out;
        std::string err;
    };
    const std::string section = "a section name of letters, digits, _, . and $";
    // Three outcomes are told apart. A value that can't be right is refused, as a.bmp for -c. One
    // that could be right but used up the last argument gets the message about no file left: a.bmp
    // is a valid section name. An option with nothing after it gets the short message. For -b 99
    // both streams are used, first the range warning on out and then the missing file on err.
    const Case cases[] = {
        {{"-c", "a.bmp"}, 0, "", "invalid option -c a.bmp: -c needs 16, 256 or 32k\n\n"},
        {{"-f", "a.bmp", "b.bmp"}, 0, "", "invalid option -f a.bmp: -f needs raw, src, asm or arm\n\n"},
        {{"-t", "a.bmp"}, 0, "", "invalid option -t a.bmp: -t needs 1, 8, 16, 32 or 64\n\n"},
        {{"-s", "a.bmp"},
         0,
         "",
         "-s took a.bmp as its value, so no file is left: -s needs " + section + ", then the files\n\n"},
        {{"-O", "a.bmp"},
         0,
         "",
         "-O took a.bmp as its value, so no file is left: -O needs a folder, then the files\n\n"},
        {{"-Sm", "a.bmp"},
         0,
         "",
         "-Sm took a.bmp as its value, so no file is left: -Sm needs a suffix, then the files\n\n"},
        {{"-b", "99"},
         0,
         "\n" + WARN + "color bank must be 0-15, using default (0)!\n",
         "-b took 99 as its value, so no file is left: -b needs a number 0-15, then the files\n\n"},
        {{"-q", "-c"}, 0, "", "invalid option -c\n\n"},
        {{"-o", "dir", "a.bmp"}, 3, "", ""},
        {{"-s", ".text", "a.bmp"}, 3, "", ""},
        {{"-c", "16", "-b", "3", "a.bmp"}, 5, "", ""},
    };
    for (const Case& c : cases) {
        // These rows have no title, so the whole argument list is printed to identify a failure.
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Parsed parsed = parse(c.args);
        EXPECT_EQ(parsed.result, c.result);
        EXPECT_EQ(parsed.log.out, c.out);
        EXPECT_EQ(parsed.log.err, c.err);
    }
}

// The section name goes into assembler output as it is: nothing but the characters of a name.
TEST(ParseOptions, SectionNamesTakeOnlyTheCharactersOfOne) {
    // The empty name is accepted as a separate argument. Each good name is tried both ways, which
    // moves the file from index 3 to index 2.
    for (const std::string name : {".rodata", "my_section.2", "$code", "ewram_data", ""}) {
        const Parsed separate = parse({"-s", name, "a.bmp"});
        EXPECT_EQ(separate.result, 3) << name;
        EXPECT_EQ(separate.settings.section_name, name);
        // Attached, an empty name would leave a bare -s, which takes a.bmp as its value and finds
        // no file left.
        if (name.empty()) continue;
        const Parsed attached = parse({"-s" + name, "a.bmp"});
        EXPECT_EQ(attached.result, 2) << name;
        EXPECT_EQ(attached.settings.section_name, name);
    }
    // Letters means ASCII letters: the bytes of an accented letter in UTF-8 are refused, as are
    // the hyphen, blanks and tabs. A line break in the name would start a new line in the
    // assembler source.
    for (const std::string name : {"a b", ".text\n\t.word 0", "data;", "x,y", "sec-tion", "\xC3\xA9t\xC3\xA9", "\t"}) {
        const Parsed separate = parse({"-s", name, "a.bmp"});
        EXPECT_EQ(separate.result, 0) << name;
        // A refused name leaves the default in place.
        EXPECT_EQ(separate.settings.section_name, ".rodata");
        EXPECT_EQ(separate.log.err,
                  "invalid option -s " + name + ": -s needs a section name of letters, digits, _, . and $\n\n");
        const Parsed attached = parse({"-s" + name, "a.bmp"});
        EXPECT_EQ(attached.result, 0) << name;
        // The attached form gets the short message, without the hint on what -s needs.
        EXPECT_EQ(attached.log.err, "invalid option -s" + name + "\n\n");
    }
}

// A long name mistyped by a letter or two is answered with the one meant; short options'
// names are no long spellings, and a name far from every option gets the plain message.
TEST(ParseOptions, UnknownLongOptionNamesTheNearestKnownOne) {
    // The part before the equals sign is compared, while the message repeats the argument in full
    // and suggests the bare option. The names that get a suggestion are at most two edits from the
    // known one: transparency becomes transparent by changing the c to t and dropping the y. --pre
    // lacks four letters of --preview and gets none. /-codecs is treated like --codecs, and --=x
    // checks an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"--codecs=lz77", "unknown option --codecs=lz77; did you mean --codec?\n\n"},
        {"--hepl", "unknown option --hepl; did you mean --help?\n\n"},
        {"--verison", "unknown option --verison; did you mean --version?\n\n"},
        {"--pack-bank=3", "unknown option --pack-bank=3; did you mean --pack-banks?\n\n"},
        {"--tile_banks", "unknown option --tile_banks; did you mean --tile-banks?\n\n"},
        {"--list-output", "unknown option --list-output; did you mean --list-outputs?\n\n"},
        {"--transparency=FF00FF", "unknown option --transparency=FF00FF; did you mean --transparent?\n\n"},
        {"/-codecs", "unknown option /-codecs; did you mean --codec?\n\n"},
        {"--xyz", "unknown option --xyz\n\n"},
        {"--report-file=a.json", "unknown option --report-file=a.json\n\n"},
        {"--pre", "unknown option --pre\n\n"},
        {"--make-map", "unknown option --make-map\n\n"},
        {"--=x", "unknown option --=x\n\n"},
    };
    for (const auto& [arg, err] : cases) {
        const Parsed parsed = parse({arg, "a.bmp"});
        EXPECT_EQ(parsed.result, 0) << arg;
        EXPECT_EQ(parsed.log.err, err);
    }
}

}  // namespace
