// The program as its users see it: arguments in; streams and exit status out.
#include <gtest/gtest.h>

#include "common/run_program.h"

namespace {

// Goes to standard output, while usage and errors go to standard error. The tests compare streams
// whole, so the blank lines before and after the frame count too.
const std::string BANNER =
    "\n=======================\nTessoir Converter v0.13\n-----------------------\n"
    "paletted images to GBA data\n=======================\n\n";
// With -q this single line replaces the framed banner, with no blank line around it.
const std::string QUIET_BANNER = "Tessoir Converter v0.13 paletted images to GBA data\n";

// Compared in full, so a changed option line must be changed here as well. The first line carries
// the name the program was invoked under, here "tessoir". The text lands on standard error after a
// bad or empty command line, and on standard output when --help asks for it.
const std::string USAGE =
    "Usage: tessoir [options] bmp/pcx/tga/tim/spr files ...\n"
    "\n"
    "Options are:\n"
    "\n"
    " -pPalettename                  -m generate map (optimized)\n"
    " -oOutputdir                    -M generate map (not optimized)\n"
    " -fOutput format                -mm generate metatiled map (optimized)\n"
    " -sSection                      -MM generate metatiled map (not optimized)\n"
    " -SpSuffix for palette          -bBank for map\n"
    " -SmSuffix for map              -mc save map in column order\n"
    " -StSuffix for tiledata         -F turn off check for flipped tiles\n"
    " -TMetatilesize                 -rs output a rotate/scale BG screen map\n"
    " -tTilesize                     -P don't save palette data\n"
    " -tc save tiles as columns      -G don't save tile/image data\n"
    " -cColordepth                   -D don't save map data\n"
    " -CColor-Offset                 -X don't save anything\n"
    " -A force color offset add      -Z compress everything\n"
    " -aTransparent color            -zt compress tile/bitmap data\n"
    " -vVRAM-Offset                  -zp compress palette data\n"
    " -x don't merge palettes        -zm compress map data\n"
    " -q quiet mode                  -ap use aPLib as compressor\n"
    " -B only optimize blank tiles   -aps use aPLib (safe) as compressor\n"
    "                                -align add alignment info for GCC\n"
    "\n"
    "Long options:\n"
    "\n"
    " --header                       also write a C header per image and for the master palette\n"
    " --depfile=FILE                 write a Make rule: files written, then images read\n"
    " --preview                      also write PNG pictures of what the console shows\n"
    " --report=FILE.json             write a JSON report of the run\n"
    " --list-outputs                 print the files a run would write, convert nothing\n"
    " --help                         show this text on standard output\n"
    " --version                      show the name and version\n"
    " --                             end of options: every later argument is a file\n"
    "\n"
    "A file may also be named by an absolute path (one that exists) or after --.\n";

TEST(CommandLine, NoArgumentsShowsBannerThenUsage) {
    const ProgramResult r = run_tessoir({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, BANNER);
    EXPECT_EQ(r.err, USAGE);
}

TEST(CommandLine, UsageCarriesTheProgramNameAsInvoked) {
    // The first element of the list is what the program sees as its own name, separate from the
    // executable that is run; the usage text must echo it unchanged. The short -h counts as a
    // failed command line with status 1, unlike --help.
    const ProgramResult r = run_program(TESSOIR_EXE, {"./bin/conv", "-h", "a.bmp"});
    EXPECT_EQ(r.status, 1);
    // The expected line is 58 characters long, newline included, so the comparison stops right
    // after it and leaves the option list to the other tests.
    EXPECT_EQ(r.err.substr(0, 58), "Usage: ./bin/conv [options] bmp/pcx/tga/tim/spr files ...\n");
}

TEST(CommandLine, ParserMessagesComeBeforeTheBannerAndUsage) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    };
    // The first case has valid options but no file, so it ends in the usage text, and its warning
    // precedes the banner on standard output. In the others the message opens standard error and
    // the usage follows after a blank line. An -o with nothing after it is invalid because it
    // lacks its value.
    const Case cases[] = {
        {{"-q", "-C999"}, "\n***WARNING: color offset must be 0-255, using default (0)!\n" + QUIET_BANNER, USAGE},
        {{"-x", "-o"}, BANNER, "invalid option -o\n\n" + USAGE},
        {{"-fxyz", "a.bmp"}, BANNER, "invalid option -fxyz\n\n" + USAGE},
        {{"-w", "a.bmp"}, BANNER, "unknown option -w\n\n" + USAGE},
    };
    for (const Case& c : cases) {
        // The two streams are captured apart, so order is checked within each stream and not
        // between them.
        const ProgramResult r = run_tessoir(c.args);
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
    // The unlisted -k raises no complaint beside --help, but giving --help a value is an error.
    // The planned paths come in saving order: for one image data, map and header, then the master
    // palette and its header. With -x there is no master palette and a .pal follows each image's
    // data instead.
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
    };
    for (const Case& c : cases) {
        const ProgramResult r = run_tessoir(c.args);
        // The banner is expected just in the failing case, so it doubles as the marker for status
        // 1.
        EXPECT_EQ(r.status, c.out == BANNER ? 1 : 0) << c.args[0];
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
    }
}

}  // namespace
