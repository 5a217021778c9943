// The program as its users see it: arguments in; streams and exit status out.
#include <gtest/gtest.h>

#include "common/files.h"
#include "common/run_program.h"
#include "common/scratch_dir.h"

namespace {

// What a run without -q prints on standard output when it stops at its command line. The tests
// compare it whole, so the rules and the closing blank line count too. The version also stands in
// QUIET_BANNER and in the two --version rows further down, and these change together.
const std::string BANNER =
    "\n=======================\nTessoir Converter v0.13\n-----------------------\n"
    "paletted images to GBA data\n=======================\n\n";
// With -q this single line takes the place of BANNER, even when the run goes on to fail and print
// the usage, as the "-q -C999" and "-q -c a.bmp" rows expect.
const std::string QUIET_BANNER = "Tessoir Converter v0.13 paletted images to GBA data\n";

// Expected byte for byte on standard error after a command line that cannot run, and on standard
// output for --help. A new option, a changed default or a realigned column therefore has to be
// entered here as well. The name "tessoir" in its first line is not fixed text in the program: it
// follows the name the program was started under.
const std::string USAGE =
    "Usage: tessoir [options] png/bmp/pcx/tga/tim/spr files ...\n"
    "       tessoir [options] --manifest=FILE\n"
    "       tessoir --unpack=OUT.png --tiles=FILE [--map=FILE] [--palette=FILE] [options]\n"
    "\n"
    "Options are (the long name of each is its key in a manifest too):\n"
    "\n"
    " -p, --palette-name=NAME        file name of the master palette (default master.pal)\n"
    " -o, -O, --output-dir=DIR       output folder\n"
    " -f, --format=SYNTAX            output syntax (default raw): raw/src/asm/arm\n"
    " -s, --section=NAME             section of assembler output, of A-Z a-z 0-9 _ . $ (default .rodata)\n"
    " -Sp, --palette-suffix=SUFFIX   suffix of palette files (default .pal)\n"
    " -Sm, --map-suffix=SUFFIX       suffix of map files (default .map)\n"
    " -St, --tile-suffix=SUFFIX      suffix of tile and bitmap files (default .raw)\n"
    " -T, --metatile-size=N          metatile size: 1/8/16/32/64\n"
    " -t, --tile-size=N              tile size: 1/8/16/32/64\n"
    " -tc, --tile-columns            save tiles as columns\n"
    " -c, --colors=N                 color depth (default 256): 16/256/32k\n"
    " -C, --color-offset=N           color offset 0-255 (default 0)\n"
    " -A, --force-offset             force color offset add\n"
    " -a, --transparent-index=N      palette index 0-255 swapped with index 0 (transparent) (default 0)\n"
    " -v, -V, --vram-offset=N        number added to every map entry (VRAM offset) (default 0)\n"
    " -x, --no-merge                 don't merge palettes\n"
    " -q, -Q, --quiet                quiet mode\n"
    " -B, --blank-tiles-only         only optimize blank tiles\n"
    " -h, -H, -?                     show this text\n"
    " -m, --make-map                 generate map (optimized)\n"
    " -M, --unoptimized-map          generate map (not optimized)\n"
    " -mm, --metatile-map            generate metatiled map (optimized)\n"
    " -MM, --unoptimized-metatile-map\n"
    "                                generate metatiled map (not optimized)\n"
    " -b, --bank=N                   palette bank of the map 0-15 (default 0)\n"
    " -mc, --map-columns             save map in column order\n"
    " -F, --no-flip-check            turn off check for flipped tiles\n"
    " -rs, -Rs, --rotscale           output a rotate/scale BG screen map\n"
    " -P, --no-palette               don't save palette data\n"
    " -G, --no-tiles                 don't save tile/image data\n"
    " -D, --no-map                   don't save map data\n"
    " -X, --no-output                don't save anything\n"
    " -Z, --compress                 compress everything\n"
    " -zt, --compress-tiles          compress tile/bitmap data\n"
    " -zp, --compress-palette        compress palette data\n"
    " -zm, --compress-map            compress map data\n"
    " -ap, --aplib                   use aPLib as compressor\n"
    " -aps, --aplib-safe             use aPLib (safe) as compressor\n"
    " -align, --align                add alignment info for GCC\n"
    " --header                       also write a C header per image and for the master palette\n"
    " --depfile=FILE                 write a Make rule: files written, then images read\n"
    " --preview                      also write PNG pictures of what the console shows\n"
    " --single-file                  one source file per image for all its arrays (-f src, asm, arm)\n"
    " --report=FILE.json             write a JSON report of the run\n"
    " --list-outputs                 print the files a run would write, convert nothing\n"
    " --list-inputs                  print the files a run would read (with a manifest, also it and the\n"
    "                                folders its patterns search), convert nothing\n"
    " --codec=NAME                   packer of compressed blocks, wins over -ap and -aps (default lz77):\n"
    "                                lz77/lz77-optimal/lz77-vram/rle/huffman/smallest/aplib/aplib-safe\n"
    " --jobs=N                       threads that make the images' data, 1 or more (default one per core)\n"
    " --transparent=RRGGBB           the color that takes index 0 of true-color pictures\n"
    " --tile-banks                   16-color maps: each tile's palette bank from its pixels' indices\n"
    " --pack-banks[=N]               16-color maps: the colors in at most N banks, 1 to 16 (default 16)\n"
    " --pack-effort=N                search work of --pack-banks, in millions of steps (default 80)\n"
    " --pack-time=SECONDS            safety time limit of that search, 0 to 3600 (default 60)\n"
    " --quantize[=BANKS]             colors reduced: to 255 with -c256; into at most BANKS banks, 1 to 16\n"
    "                                (default 16)\n"
    " --dither=MODE                  dithering of --quantize (default none): none/ordered/diffusion\n"
    " --quantize-effort=N            search work of --quantize, in millions of comparisons (default 200)\n"
    " --max-memory=MB                megabytes decoding one picture may take (default 2048)\n"
    " --bpp=BITS                     bits per pixel, 1 and 2 for SWI 0x10 (default 8): 1/2/4/8/16\n"
    " --frame=WxH                    sprite frames of W x H pixels, their tiles in 1D mapping order\n"
    " --palette-count=N              palette entries written, 1 to 256\n"
    " --tile-count=N                 exactly N tiles: blank tiles added, or left out at the end\n"
    " --area=X,Y,W,H                 convert the part of each picture at X,Y of W x H pixels\n"
    " --map-size=WxH                 pad each map with the blank tile to W x H entries\n"
    " --shared-tiles=NAME            map mode: one tile file NAME for the maps of all pictures\n"
    " --tiles-from=FILE[,append]     map mode: maps against a raw tile file; ,append adds tiles it lacks\n"
    " --palette-from=FILE            the master palette from a .pal, .gpl, .act or PNG file, in its order\n"
    " --palette-format=FORMAT        also write each palette for an editor: jasc/gpl/act\n"
    " --manifest=FILE                convert the groups of pictures a TOML file describes\n"
    " --unpack=OUT.png               no conversion: a PNG of what --tiles, --map and --palette show\n"
    " --tiles=FILE                   --unpack: the tiles or bitmap, raw or as C or assembler arrays\n"
    " --map=FILE                     --unpack: the map of those tiles\n"
    " --palette=FILE                 --unpack: the palette of 15-bit color words\n"
    " --width=TILES                  --unpack: picture width in tiles (-t, else pixels) if no map says it\n"
    " --help                         show this text on standard output\n"
    " --version                      show the name and version\n"
    " --                             end of options: every later argument is a file\n"
    "\n"
    "A file may also be named by an absolute path (one that exists) or after --.\n";

// An empty command line counts as a failure, yet no error message precedes the usage. Comparing
// both streams in full makes any extra line fail the test.
TEST(CommandLine, NoArgumentsShowsBannerThenUsage) {
    const ProgramResult r = run_tessoir({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, BANNER);
    EXPECT_EQ(r.err, USAGE);
}

TEST(CommandLine, UsageCarriesTheProgramNameAsInvoked) {
    // Here the first list element is the program's own name (argv[0]), given apart from the
    // executable that is run, so the two can differ. Calls to run_tessoir list only the arguments
    // that follow the name.
    const ProgramResult r = run_program(TESSOIR_EXE, {"./bin/conv", "-h", "a.bmp"});
    EXPECT_EQ(r.status, 1);
    const std::string line = "Usage: ./bin/conv [options] png/bmp/pcx/tga/tim/spr files ...\n";
    // Only the first line is compared, so this test says nothing of the name in the later usage
    // lines. If the output is shorter than the expected line, substr returns what there is and the
    // comparison fails without throwing.
    EXPECT_EQ(r.err.substr(0, line.size()), line);
}

// Warnings are expected on standard output ahead of the banner, errors on standard error ahead of
// the usage. The two streams are captured separately, so the order is checked within each stream
// and not between them.
TEST(CommandLine, ParserMessagesComeBeforeTheBannerAndUsage) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    };
    // In the first row 999 is outside 0-255, which only warns and falls back to 0; the usage
    // follows because no file is named. In "-x -o" the last option lacks its value. "-c a.bmp"
    // takes the file name as its value and rejects it, while "-s a.bmp" accepts it, since letters
    // and a dot make a valid section name, and is then left without files. "--codecs" is close
    // enough to a known option to get a suggestion; "-w" gets none.
    const Case cases[] = {
        {{"-q", "-C999"}, "\n***WARNING: color offset must be 0-255, using default (0)!\n" + QUIET_BANNER, USAGE},
        {{"-x", "-o"}, BANNER, "invalid option -o\n\n" + USAGE},
        {{"-fxyz", "a.bmp"}, BANNER, "invalid option -fxyz\n\n" + USAGE},
        {{"-w", "a.bmp"}, BANNER, "unknown option -w\n\n" + USAGE},
        {{"-h", "a.bmp"}, BANNER, USAGE},
        {{"--codecs=rle", "a.bmp"}, BANNER, "unknown option --codecs=rle; did you mean --codec?\n\n" + USAGE},
        {{"-q", "-c", "a.bmp"}, QUIET_BANNER, "invalid option -c a.bmp: -c needs 16, 256 or 32k\n\n" + USAGE},
        {{"-s", "a.bmp"},
         BANNER,
         "-s took a.bmp as its value, so no file is left: -s needs a section name of letters, digits, _, . and $, "
         "then the files\n\n" +
             USAGE},
    };
    for (const Case& c : cases) {
        const ProgramResult r = run_tessoir(c.args);
        // Failures are labelled with the first argument alone, so the rows that begin with -q
        // share a label. Each row needs at least one argument, because args[0] of an empty vector
        // is undefined.
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
    }
}

// --help and --version answer on standard output and succeed, whatever else is on the line;
// --list-outputs prints the planned paths alone, parser warnings going to standard error.
TEST(CommandLine, HelpVersionAndListOutputsAnswerOnStandardOutput) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    };
    // For each image the planned paths run tiles, map, header, and the master palette with its
    // header comes last. So gfx/ship.bmp with -o out and -fsrc starts with out/ship.raw.c: the
    // input's folder is dropped. With -x each image lists its own palette and there is no
    // master.pal. When both lists are asked for, outputs come before inputs. The listing rows
    // succeed although this test stages no images.
    const Case cases[] = {
        {{"--help"}, USAGE, ""},
        {{"-q", "--help", "-k", "a.bmp"}, USAGE, ""},
        {{"--version"}, "Tessoir Converter v0.13\n", ""},
        {{"-m", "--version", "a.bmp"}, "Tessoir Converter v0.13\n", ""},
        {{"--help=yes"}, BANNER, "invalid option --help: takes no value\n\n" + USAGE},
        {{"--list-outputs", "-m", "-fsrc", "--header", "-C999", "-o", "out", "gfx/ship.bmp"},
         "out/ship.raw.c\nout/ship.map.c\nout/ship.h\nout/master.pal.c\nout/master.pal.h\n",
         "\n***WARNING: color offset must be 0-255, using default (0)!\n"},
        {{"--list-outputs", "-x", "-fasm", "a.bmp", "b.pcx"}, "a.raw.s\na.pal.s\nb.raw.s\nb.pal.s\n", ""},
        {{"--list-inputs", "-x", "a.bmp", "b.pcx"}, "a.bmp\nb.pcx\n", ""},
        {{"--list-inputs", "--list-outputs", "-m", "a.bmp"}, "a.raw\na.map\nmaster.pal\na.bmp\n", ""},
    };
    for (const Case& c : cases) {
        const ProgramResult r = run_tessoir(c.args);
        // The expected status is derived from the expected output: a row that expects BANNER must
        // exit with 1, any other with 0. A failing row added with -q would expect QUIET_BANNER and
        // so wrongly be held to 0.
        EXPECT_EQ(r.status, c.out == BANNER ? 1 : 0) << c.args[0];
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
    }
}

// An option written after the first file is read as a file; when there is no such file the
// error says so. "--" before the files means what it says, and a file that exists is converted.
TEST(CommandLine, AnOptionAfterTheFilesIsToldApartFromAFile) {
    ScratchDir dir;
    // The staged copy's name within the folder, used below as an argument, for dir.file and in the
    // folder listings.
    const std::string image = dir.stage(TESSOIR_FIXTURES "/corpus/bmp8_pil_w20_cu5.bmp");
    // Quiet, the error names the file, as no reading line does.
    const std::string not_found = "\n***ERROR: -x: file not found\n";
    const std::string loud_not_found = "\n***ERROR: file not found\n";
    // Expected only if the missing name begins with - and no -- came before the files. The later
    // runs take away one condition at a time: -- is given, the name is x.bmp, or a file called -x
    // exists.
    const std::string hint =
        "-x comes after the first file, so it was read as a file name: options go before the files, and -- before "
        "the files lets a file name begin with -\n";
    // The image has to come before -x; ahead of the first file, -x would be read as the option
    // --no-merge.
    const ProgramResult quiet = run_tessoir({"-q", image, "-x"}, dir.path);
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.err, not_found + hint);
    const ProgramResult loud = run_tessoir({image, "-x"}, dir.path);
    EXPECT_EQ(loud.status, 1);
    // The loud error leaves out the file name, so this line on standard output is what tells the
    // user which file was meant.
    EXPECT_NE(loud.out.find("Reading: -x "), std::string::npos) << loud.out;
    EXPECT_EQ(loud.err, loud_not_found + hint);
    const ProgramResult after_dashes = run_tessoir({"-q", "--", image, "-x"}, dir.path);
    EXPECT_EQ(after_dashes.status, 1);
    EXPECT_EQ(after_dashes.err, not_found);
    const ProgramResult plain_name = run_tessoir({"-q", image, "x.bmp"}, dir.path);
    EXPECT_EQ(plain_name.err, "\n***ERROR: x.bmp: file not found\n");
    // Four runs named a good image along with a missing file, and none left an output: one missing
    // file keeps the others from being written too. This has to be checked before the copy below
    // adds a file.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{image});

    // From here the same arguments as in the quiet run above mean two existing files.
    copy_as(dir.file(image), dir.file("-x"));
    const ProgramResult found = run_tessoir({"-q", image, "-x"}, dir.path);
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.err, "");
    // The names are in byte order: - before _ before letters. The leading - becomes _ in the
    // output's name. A single master.pal also shows that -x was not taken as an option, since
    // --no-merge would have given each image its own palette file.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"-x", "_x.raw", image, "bmp8_pil_w20_cu5.raw", "master.pal"}));
}

}  // namespace
