// The long options of the pictures and the report: what they set, and the values they refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/message_log.h"
#include "driver/settings.h"

namespace {

struct LongCase {
    std::vector<std::string> args;
    int result;  // of parse_options
    bool preview;
    std::string report_path;
    std::string err;
};

TEST(LongOptions, PreviewAndReport) {
    const LongCase cases[] = {
        {{"--preview", "a.bmp"}, 2, true, "", ""},
        {{"--report=out/run.json", "a.bmp"}, 2, false, "out/run.json", ""},
        {{"--report=a.json", "--report=b.json", "--preview", "-q", "a.bmp"}, 5, true, "b.json", ""},
        // A value where none belongs, none where one must be, and names that are not ours.
        {{"--preview=yes", "a.bmp"}, 0, false, "", "invalid option --preview: takes no value\n\n"},
        {{"--preview=", "a.bmp"}, 0, false, "", "invalid option --preview: takes no value\n\n"},
        {{"--report", "a.json", "a.bmp"},
         0,
         false,
         "",
         "invalid option --report: needs a file name (--report=FILE.json)\n\n"},
        {{"--report=", "a.bmp"}, 0, false, "", "invalid option --report: needs a file name (--report=FILE.json)\n\n"},
        {{"--previews", "a.bmp"}, 0, false, "", "unknown option --previews\n\n"},
        {{"--Preview", "a.bmp"}, 0, false, "", "unknown option --Preview\n\n"},
    };
    for (const LongCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<const char*> argv{"tessoir"};
        for (const std::string& a : c.args) argv.push_back(a.c_str());
        Settings settings;
        MessageLog log;
        EXPECT_EQ(parse_options(static_cast<int>(argv.size()), argv.data(), settings, log.sink()), c.result);
        EXPECT_EQ(settings.preview, c.preview);
        EXPECT_EQ(settings.report_path, c.report_path);
        EXPECT_EQ(log.err, c.err);
        EXPECT_EQ(log.out, "");
    }
}

}  // namespace
