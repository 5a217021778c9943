// The option table against what is made from it or kept beside it: the usage text (which
// --help shows), the report's options object and the README's list of options.
#include "driver/option_table.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/run_program.h"
#include "driver/report_json.h"

using namespace tessoir;

namespace {

using OrderedJson = nlohmann::ordered_json;

std::string first_spelling(const OptionSpec& option) { return std::string(option.spellings.front()); }

// Two options spelled alike would leave one of them unreachable.
TEST(OptionTable, EveryOptionIsSpelledOnceAndSaysWhatItTakes) {
    std::set<std::string_view> names;
    std::set<std::string_view> spellings;
    for (const OptionSpec& option : option_table()) {
        SCOPED_TRACE(first_spelling(option));
        EXPECT_FALSE(option.name.empty());
        EXPECT_TRUE(names.insert(option.name).second);
        for (std::string_view spelling : option.spellings) EXPECT_TRUE(spellings.insert(spelling).second) << spelling;
        EXPECT_FALSE(option.help.empty());
        EXPECT_NE(option.apply, nullptr);
        if (option.kind != ValueKind::NONE) {
            EXPECT_FALSE(option.accepts.empty());
            if (is_long_option(option)) {
                EXPECT_FALSE(option.placeholder.empty());
            }
        }
    }
}

// The usage text's entries by option: each cell of the two columns, each long option's line
// with the lines it runs on to. A cell that begins with no option's spelling is kept under "".
std::map<const OptionSpec*, std::vector<std::string>> usage_entries(const std::string& text) {
    std::map<const OptionSpec*, std::vector<std::string>> entries;
    const size_t columns = text.find("Options are:\n\n");
    const size_t long_block = text.find("\nLong options:\n\n");
    if (columns == std::string::npos || long_block == std::string::npos) return entries;
    auto lines_of = [](const std::string& block) {
        std::vector<std::string> lines;
        for (size_t at = 0; at < block.size();) {
            const size_t end = block.find('\n', at);
            lines.push_back(block.substr(at, end - at));
            at = end == std::string::npos ? block.size() : end + 1;
        }
        return lines;
    };
    auto add_short = [&](std::string cell) {
        while (!cell.empty() && cell.back() == ' ') cell.pop_back();
        if (cell.empty()) return;
        const ShortMatch match = cell[0] == '-' ? find_short_option(cell.substr(1)) : ShortMatch{};
        entries[match.option].push_back(cell);
    };
    const size_t grid_start = columns + 14;
    for (const std::string& line : lines_of(text.substr(grid_start, long_block - grid_start))) {
        if (line.empty()) continue;
        EXPECT_EQ(line[0], ' ') << line;
        add_short(line.substr(1, 31));
        if (line.size() > 32) {
            EXPECT_EQ(line[31], ' ') << "the columns run into each other: " << line;
            add_short(line.substr(32));
        }
    }
    const OptionSpec* last = nullptr;
    for (const std::string& line : lines_of(text.substr(long_block + 16))) {
        if (line.empty()) break;
        if (line.starts_with(std::string(32, ' ')) && last != nullptr) {
            entries[last].back() += ' ';
            entries[last].back() += line.substr(32);
            continue;
        }
        const std::string spelling = line.substr(1, line.find_first_of(" =[", 1) - 1);
        last = spelling.starts_with("--") ? find_long_option(spelling.substr(2)) : nullptr;
        entries[last].push_back(line.substr(1));
    }
    return entries;
}

// A new option cannot be left out of the help: each shows once, with its values.
TEST(OptionTable, UsageTextShowsEveryOptionWithItsValues) {
    const std::string text = usage_text("tessoir");
    const auto entries = usage_entries(text);
    ASSERT_FALSE(entries.empty()) << text;
    EXPECT_FALSE(entries.contains(nullptr)) << "help for no option: " << entries.at(nullptr).front();
    for (const OptionSpec& option : option_table()) {
        SCOPED_TRACE(first_spelling(option));
        ASSERT_TRUE(entries.contains(&option)) << text;
        const std::vector<std::string>& shown = entries.at(&option);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].starts_with(first_spelling(option))) << shown[0];
        for (std::string_view choice : option.choices) EXPECT_NE(shown[0].find(choice), std::string::npos) << shown[0];
    }
    // The program shows this text for --help and for -h.
    EXPECT_EQ(run_tessoir({"--help"}).out, text);
    EXPECT_EQ(run_tessoir({"-h"}).err, text);
    // The values of the options whose help gave none.
    EXPECT_NE(text.find(" -fFormat raw/src/asm/arm "), std::string::npos);
    EXPECT_NE(text.find(" -cColordepth 16/256/32k "), std::string::npos);
    EXPECT_NE(text.find(" -tTilesize 1/8/16/32/64 "), std::string::npos);
    EXPECT_NE(text.find(" -TMetatilesize 1/8/16/32/64 "), std::string::npos);
}

// Every picture format the program reads, as the report's schema lists them.
TEST(OptionTable, UsageLineNamesEveryInputFormat) {
    const auto schema = nlohmann::json::parse(read_text(TESSOIR_REPORT_SCHEMA));
    const auto& formats = schema["properties"]["inputs"]["items"]["properties"]["format"]["enum"];
    const std::string text = usage_text("tessoir");
    const std::string line = text.substr(0, text.find('\n'));
    ASSERT_FALSE(formats.empty());
    for (const auto& format : formats) EXPECT_NE(line.find(format.get<std::string>()), std::string::npos) << line;
}

// Options that ask for something other than a conversion, or name the report itself.
const std::set<std::string> NOT_REPORTED = {"-h",       "--help",  "--version", "--list-outputs", "--report", "--",
                                            "--unpack", "--tiles", "--map",     "--palette",      "--width"};

// What an option sets shows in the report, in the order the schema lists the keys.
TEST(OptionTable, ReportShowsWhatEveryOptionSets) {
    const OrderedJson report = OrderedJson::parse(report_json(Settings{}, RunReport{}, {}));
    const OrderedJson& options = report["options"];
    for (const OptionSpec& option : option_table()) {
        SCOPED_TRACE(first_spelling(option));
        size_t reported = 0;
        for (Setting setting : option.fills) {
            const std::string_view key = setting_key(setting);
            if (key.empty()) continue;
            ++reported;
            EXPECT_TRUE(options.contains(std::string(key))) << key;
        }
        EXPECT_EQ(reported == 0, NOT_REPORTED.contains(first_spelling(option)));
    }
    const auto schema = nlohmann::json::parse(read_text(TESSOIR_REPORT_SCHEMA));
    std::vector<std::string> keys;
    for (const auto& [key, value] : options.items()) keys.push_back(key);
    EXPECT_EQ(keys, schema["properties"]["options"]["required"].get<std::vector<std::string>>());
}

// The spellings of the README's table of options, row by row: every `...` of a row's first
// cell, up to its value.
std::vector<std::string> readme_spellings() {
    const std::string readme = read_text(TESSOIR_README);
    std::vector<std::string> spellings;
    const size_t usage = readme.find("\n## Usage\n");
    if (usage == std::string::npos) return spellings;
    const size_t table = readme.find("\n| Option |", usage);
    if (table == std::string::npos) return spellings;
    size_t at = readme.find('\n', table + 1) + 1;
    at = readme.find('\n', at) + 1;  // the |---| line
    while (at < readme.size() && readme[at] == '|') {
        const size_t end = readme.find('\n', at);
        const std::string row = readme.substr(at, end - at);
        const std::string cell = row.substr(1, row.find(" | ") - 1);
        for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open + 1)) {
            const size_t close = cell.find('`', open + 1);
            const std::string token = cell.substr(open + 1, close - open - 1);
            spellings.push_back(token.substr(0, token.find_first_of(" =[")));
            open = close;
        }
        at = end + 1;
    }
    return spellings;
}

TEST(OptionTable, ReadmeListsEveryOptionAndNoOther) {
    const std::vector<std::string> listed = readme_spellings();
    ASSERT_FALSE(listed.empty());
    std::set<std::string> known;
    for (const OptionSpec& option : option_table()) {
        for (std::string_view spelling : option.spellings) known.insert(std::string(spelling));
        EXPECT_NE(std::find(listed.begin(), listed.end(), first_spelling(option)), listed.end())
            << first_spelling(option) << " is missing from the README";
    }
    for (const std::string& spelling : listed) EXPECT_TRUE(known.contains(spelling)) << spelling << " is no option";
}

}  // namespace
