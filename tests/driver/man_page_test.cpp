// The manual page: made from the option table, so it names every option with all its
// spellings; it formats without a warning, and cmake --install puts it beside the program.
#include "driver/man_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/files.h"
#include "common/run_program.h"
#include "common/scratch_dir.h"
#include "driver/option_table.h"

using namespace tessoir;

namespace {

// Turns -zt into \-zt, since a bare hyphen in roff may be set as a typographic hyphen, not the
// minus sign a user types. Other characters pass unchanged.
std::string roff_escaped(std::string_view text) {
    std::string out;
    for (const char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

TEST(ManPage, NamesEveryOptionWithItsSpellingsAndHelp) {
    const std::string page = man_page();
    EXPECT_TRUE(page.starts_with(".TH TESSOIR 1 \"\" \"Tessoir 0.13\" \"User Commands\"\n")) << page.substr(0, 80);
    for (const OptionSpec& option : option_table()) {
        SCOPED_TRACE(option.name);
        std::string tag;
        // Spellings are joined in table order, each in bold, so a page that lists them in another
        // order fails.
        for (std::string_view spelling : option.spellings)
            tag += (tag.empty() ? "" : ", ") + std::string("\\fB") + roff_escaped(spelling) + "\\fR";
        // Starting at .TP ties the match to an entry's tag, so a mention of the option in running
        // text does not count.
        const size_t at = page.find(".TP\n" + tag);
        ASSERT_NE(at, std::string::npos);
        // Adding 4 skips ".TP\n"; the inner search ends the tag line and the outer one the line
        // after it, so the help must begin and end there.
        const size_t line = page.find('\n', page.find('\n', at + 4) + 1);
        EXPECT_NE(page.substr(at, line - at).find(roff_escaped(option.help)), std::string::npos);
    }
}

TEST(ManPage, FormatsWithoutAWarning) {
    if (std::string(GROFF_PROGRAM).empty()) GTEST_SKIP() << "groff is not installed";
    ScratchDir dir;
    ASSERT_TRUE(write_text(dir.file("tessoir.1"), man_page()));
    // -ww turns on all warnings and -z drops the formatted page. Warnings need not change the exit
    // status, hence the check of the error stream.
    const ProgramResult r = run_program(GROFF_PROGRAM, {"groff", "-man", "-Tutf8", "-ww", "-z", "tessoir.1"}, dir.path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// The prefix keeps the install inside the scratch folder. It copies what is already built, so the
// program must exist in the build folder first.
TEST(ManPage, IsInstalledBesideTheProgram) {
    ScratchDir dir;
    const ProgramResult r =
        run_program(CMAKE_PROGRAM, {"cmake", "--install", TESSOIR_BUILD_DIR, "--prefix", dir.path + "/prefix"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file("prefix/bin/tessoir")));
    EXPECT_EQ(read_text(dir.file("prefix/share/man/man1/tessoir.1")), man_page());
}

}  // namespace
