#include "driver/depfile.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace tessoir;

namespace {

TEST(Depfile, PathsAreEscapedAsMakeReadsThem) {
    const std::pair<std::string, std::string> cases[] = {
        {"gfx/ship.bmp", "gfx/ship.bmp"},
        {"my art/a b.bmp", "my\\ art/a\\ b.bmp"},
        {"a#1.bmp", "a\\#1.bmp"},
        {"$cost.bmp", "$$cost.bmp"},
        {"dir\\ x", "dir\\\\\\ x"},  // a backslash before a blank is doubled
        {"a\\b", "a\\b"},            // elsewhere it stays
        {"line\nbreak", "line?break"},
    };
    for (const auto& [path, escaped] : cases) EXPECT_EQ(make_escape(path), escaped) << path;
    const std::vector<std::string> targets{"a.c", "a.h"}, images{"a.bmp"};
    // The image also gets an empty rule of its own, so make does not stop with an error once a.bmp
    // is deleted or renamed.
    EXPECT_EQ(depfile_text(targets, images), "a.c \\\n a.h: \\\n a.bmp\n\na.bmp:\n");
}

// A newline ends a rule's line, whatever escapes it: such a path cannot be named.
TEST(Depfile, PathsWithANewlineCannotBeNamed) {
    const std::vector<std::string> fine{"a b.bmp", "tab\there.bmp", "x$#.bmp"};
    EXPECT_EQ(path_make_cannot_name(fine), std::nullopt);
    const std::vector<std::string> broken{"a.bmp", "gfx\nnew/ship.bmp", "b\nc.bmp"};
    EXPECT_EQ(path_make_cannot_name(broken), "gfx\\nnew/ship.bmp");
}

}  // namespace
