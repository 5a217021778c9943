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

// Two options spelled alike would leave one of them unreachable. Every option but -h and "--"
// has a long spelling, its name, which is also its key in a manifest.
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
        const std::string_view long_spelling = long_spelling_of(option);
        if (option.name != "usage" && option.name != "end-of-options") {
            EXPECT_EQ(long_spelling, "--" + std::string(option.name));
            EXPECT_EQ(long_spelling, option.spellings.back()) << "the long spelling comes last";
            EXPECT_EQ(find_long_option(option.name), &option);
        }
        EXPECT_EQ(find_option(option.name), &option);
        if (option.kind != ValueKind::NONE) {
            EXPECT_FALSE(option.accepts.empty());
            EXPECT_FALSE(option.placeholder.empty());
        }
    }
}

// The usage text's entries by option: each line, with the lines it runs on to, under the
// option whose first spelling begins it; a line that begins with no spelling is kept under "".
std::map<const OptionSpec*, std::vector<std::string>> usage_entries(const std::string& text) {
    std::map<const OptionSpec*, std::vector<std::string>> entries;
    const std::string heading = "Options are (the long name of each is its key in a manifest too):\n\n";
    const size_t start = text.find(heading);
    if (start == std::string::npos) return entries;
    const OptionSpec* last = nullptr;
    for (size_t at = start + heading.size(); at < text.size();) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (line.empty()) break;
        if (line.starts_with(std::string(32, ' ')) && last != nullptr) {
            entries[last].back() += ' ';
            entries[last].back() += line.substr(32);
            continue;
        }
        const std::string spelling = line.substr(1, line.find_first_of(", =[", 1) - 1);
        last = nullptr;
        for (const OptionSpec& option : option_table())
            if (option.spellings.front() == spelling) last = &option;
        entries[last].push_back(line.substr(1));
    }
    return entries;
}

// A new option cannot be left out of the help: each shows once, with all its spellings (the
// short and the long) and its values.
TEST(OptionTable, UsageTextShowsEveryOptionWithItsSpellingsAndValues) {
    const std::string text = usage_text("tessoir");
    const auto entries = usage_entries(text);
    ASSERT_FALSE(entries.empty()) << text;
    EXPECT_FALSE(entries.contains(nullptr)) << "help for no option: " << entries.at(nullptr).front();
    for (const OptionSpec& option : option_table()) {
        SCOPED_TRACE(first_spelling(option));
        ASSERT_TRUE(entries.contains(&option)) << text;
        const std::vector<std::string>& shown = entries.at(&option);
        ASSERT_EQ(shown.size(), 1u);
        std::string spellings;
        for (std::string_view spelling : option.spellings)
            spellings += (spellings.empty() ? "" : ", ") + std::string(spelling);
        EXPECT_TRUE(shown[0].starts_with(spellings)) << shown[0];
        for (std::string_view choice : option.choices) EXPECT_NE(shown[0].find(choice), std::string::npos) << shown[0];
    }
    // The program shows this text for --help and for -h.
    EXPECT_EQ(run_tessoir({"--help"}).out, text);
    EXPECT_EQ(run_tessoir({"-h"}).err, text);
    EXPECT_NE(text.find(" -f, --format=SYNTAX            output syntax (default raw): raw/src/asm/arm\n"),
              std::string::npos);
    EXPECT_NE(text.find(" -c, --colors=N                 color depth (default 256): 16/256/32k\n"), std::string::npos);
    EXPECT_NE(text.find(" -m, --make-map                 generate map (optimized)\n"), std::string::npos);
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
const std::set<std::string> NOT_REPORTED = {"-h",       "--help",    "--version",  "--list-outputs", "--list-inputs",
                                            "--report", "--",        "--manifest", "--unpack",       "--tiles",
                                            "--map",    "--palette", "--width"};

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
        const std::string long_spelling(long_spelling_of(option));
        if (!long_spelling.empty()) {
            EXPECT_NE(std::find(listed.begin(), listed.end(), long_spelling), listed.end())
                << long_spelling << " is missing from the README";
        }
    }
    for (const std::string& spelling : listed) EXPECT_TRUE(known.contains(spelling)) << spelling << " is no option";
}

}  // namespace
