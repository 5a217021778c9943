#include "driver/settings.h"

#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "driver/option_table.h"

namespace tessoir {

namespace {

// The pictures the usage line names: every input format.
constexpr const char* INPUT_FORMATS = "png/bmp/pcx/tga/tim/spr";
// The long options' help runs on to further lines beyond this column.
constexpr size_t HELP_WIDTH = 100;
constexpr size_t HELP_COLUMN = 32;

// An absolute path is told from an option only by naming something that exists: every
// option-like argument keeps the meaning it always had.
bool names_existing_path(const char* arg) {
    // With the error_code overload a failed lookup does not throw but yields false, and the
    // argument is then read as an option.
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::path(arg), ignored);
}

std::string joined(const std::vector<std::string_view>& items, std::string_view between) {
    std::string text;
    for (std::string_view item : items) text += std::string(text.empty() ? "" : between) + std::string(item);
    return text;
}

// "--name" or "--name=value". Returns false when parsing ends there, after saying why unless
// the option asked for it.
bool parse_long_option(const char* arg, Settings& settings, const MessageSink& messages) {
    const std::string_view text(arg + 2);
    const size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    // Filled by assignment: GCC 12 takes the conditional form for possibly uninitialised.
    std::optional<std::string_view> value;
    if (equals != std::string_view::npos) value = text.substr(equals + 1);
    const int length = static_cast<int>(name.size());
    const OptionSpec* option = name.empty() ? nullptr : find_long_option(name);
    if (option == nullptr) {
        const OptionSpec* nearest = nearest_long_option(name);
        if (nearest == nullptr)
            messages({MessageKind::OPTION_ERROR, {}, {format_text("unknown option %s\n\n", arg)}});
        else
            messages({MessageKind::OPTION_ERROR,
                      {},
                      {format_text("unknown option %s; did you mean %s?\n\n", arg,
                                   std::string(nearest->spellings.front()).c_str())}});
        return false;
    }
    if (option->kind == ValueKind::NONE && value) {
        messages({MessageKind::OPTION_ERROR,
                  {},
                  {format_text("invalid option --%.*s: takes no value\n\n", length, name.data())}});
        return false;
    }
    if (option->kind == ValueKind::FILE_NAME && value.value_or("").empty()) {
        messages({MessageKind::OPTION_ERROR,
                  {},
                  {format_text("invalid option --%.*s: needs %s (--%.*s=%s)\n\n", length, name.data(),
                               option->accepts.c_str(), length, name.data(), option->placeholder.c_str())}});
        return false;
    }
    switch (option->apply(settings, value, messages)) {
        case Applied::DONE:
            return true;
        case Applied::STOP:
            return false;
        case Applied::INVALID:
            break;
    }
    const std::string_view given = value.value_or("");
    messages({MessageKind::OPTION_ERROR,
              {},
              {format_text("invalid option --%.*s=%.*s: %s\n\n", length, name.data(), static_cast<int>(given.size()),
                           given.data(), option->accepts.c_str())}});
    return false;
}

// An entry of the usage text's two columns: a value is written straight after the letters.
std::string short_cell(const OptionSpec& option) {
    const std::string spelling(option.spellings.front());
    std::string cell = spelling;
    if (option.kind == ValueKind::NONE) cell += ' ';
    cell += option.help;
    if (option.kind != ValueKind::NONE && !option.choices.empty()) {
        cell += ' ';
        cell += joined(option.choices, "/");
    }
    return cell;
}

// The words of a long option's help from HELP_COLUMN on, in lines that end by HELP_WIDTH.
std::string long_help(const OptionSpec& option) {
    std::string text = option.help;
    if (!option.default_value.empty()) text += " (default " + option.default_value + ")";
    if (!option.choices.empty()) text += ": " + joined(option.choices, "/");
    std::string lines;
    size_t column = HELP_COLUMN;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view word = std::string_view(text).substr(start, end - start);
        const bool first = column == HELP_COLUMN;
        if (!first && column + 1 + word.size() > HELP_WIDTH) {
            lines += "\n" + std::string(HELP_COLUMN, ' ');
            column = HELP_COLUMN;
        } else if (!first) {
            lines += ' ';
            ++column;
        }
        lines += word;
        column += word.size();
        start = end + 1;
    }
    return lines;
}

std::string long_spelling(const OptionSpec& option) {
    const std::string spelling(option.spellings.front());
    if (option.kind == ValueKind::NONE) return spelling;
    return spelling + (option.value_optional ? "[=" + option.placeholder + "]" : "=" + option.placeholder);
}

// The end of the options with no file after them: the usage text, except for --unpack, which
// reads the files its options name.
int no_files(int argc, const Settings& settings) { return settings.unpack_path.empty() ? 0 : argc; }

}  // namespace

int parse_options(int argc, const char* const* argv, Settings& settings, const MessageSink& messages) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-' && arg[0] != '/') return i;
        if (arg[0] == '/' && names_existing_path(arg)) return i;
        if (std::strcmp(arg, "--") == 0) {
            find_long_option("")->apply(settings, std::nullopt, messages);
            return i + 1 < argc ? i + 1 : no_files(argc, settings);
        }
        if (arg[1] == '-' && arg[2] != '\0') {
            if (!parse_long_option(arg, settings, messages)) return 0;
            continue;
        }

        // "/" stands for "-" here, as it always did.
        const ShortMatch match = find_short_option(arg + 1);
        if (match.option == nullptr) {
            if (is_skipped_letter(arg[1])) continue;
            messages({MessageKind::OPTION_ERROR, {}, {format_text("unknown option %s\n\n", arg)}});
            return 0;
        }
        const OptionSpec& option = *match.option;
        if (option.kind == ValueKind::NONE) {
            if (option.apply(settings, std::nullopt, messages) == Applied::STOP) return 0;
            continue;
        }
        // The value: the rest of the argument after the letters, or else the next argument,
        // which is then consumed.
        const size_t letters = match.letters + 1;
        const bool attached = arg[letters] != '\0';
        if (!attached && i + 1 >= argc) {
            messages({MessageKind::OPTION_ERROR, {}, {format_text("invalid option %s\n\n", arg)}});
            return 0;
        }
        const char* value = attached ? arg + letters : argv[++i];
        const std::string spelled(arg, letters);
        switch (option.apply(settings, value, messages)) {
            case Applied::DONE:
                break;
            case Applied::STOP:
                return 0;
            case Applied::INVALID:
                // A separate value may be a file the option took for want of its own value.
                if (attached)
                    messages({MessageKind::OPTION_ERROR, {}, {format_text("invalid option %s\n\n", arg)}});
                else
                    messages({MessageKind::OPTION_ERROR,
                              {},
                              {format_text("invalid option %s %s: %s needs %s\n\n", spelled.c_str(), value,
                                           spelled.c_str(), option.accepts.c_str())}});
                return 0;
        }
        if (!attached && i + 1 == argc && settings.unpack_path.empty()) {
            messages({MessageKind::OPTION_ERROR,
                      {},
                      {format_text("%s took %s as its value, so no file is left: %s needs %s, then the files\n\n",
                                   spelled.c_str(), value, spelled.c_str(), option.accepts.c_str())}});
            return 0;
        }
    }
    return no_files(argc, settings);
}

std::string usage_text(const char* program_name) {
    std::vector<std::string> cells;
    std::string long_rows;
    for (const OptionSpec& option : option_table()) {
        if (is_long_option(option))
            long_rows += format_text(" %-31s%s\n", long_spelling(option).c_str(), long_help(option).c_str());
        else
            cells.push_back(short_cell(option));
    }
    std::string text = format_text("Usage: %s [options] %s files ...\n", program_name, INPUT_FORMATS);
    text +=
        format_text("       %s --unpack=OUT.png --tiles=FILE [--map=FILE] [--palette=FILE] [options]\n", program_name);
    text += "\nOptions are:\n\n";
    // Down the left column, then down the right one.
    const size_t rows = (cells.size() + 1) / 2;
    for (size_t row = 0; row < rows; ++row) {
        const std::string left = " " + cells[row];
        if (row + rows < cells.size())
            text += format_text("%-32s%s\n", left.c_str(), cells[row + rows].c_str());
        else
            text += left + "\n";
    }
    text += "\nLong options:\n\n" + long_rows;
    text += "\nA file may also be named by an absolute path (one that exists) or after --.\n";
    return text;
}

bool misplaced_option(const Settings& settings, std::string_view file) {
    return !settings.end_of_options && file.starts_with('-');
}

}  // namespace tessoir
