#include "driver/manifest.h"

#include <fnmatch.h>
#include <toml++/toml.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>

#include "driver/bank_step.h"
#include "driver/option_table.h"
#include "driver/quantize_step.h"
#include "driver/tile_set_step.h"

namespace tessoir {

namespace {

namespace fs = std::filesystem;

// The keys of a manifest that are no options, by the table they stand in.
constexpr std::string_view GROUPS_KEY = "group";
constexpr std::string_view IMAGES_KEY = "images";
constexpr std::string_view FILE_KEY = "file";

// One option as a level of the manifest gives it.
struct Entry {
    const OptionSpec* option = nullptr;
    std::optional<std::string> value;  // none for a switch
    bool left_out = false;             // "= false": the option as a wider level gave it is taken back
    int line = 0;
    std::string shown;  // the value as written, for messages
};

struct Reader {
    const std::string& path;
    Manifest& manifest;

    void error(int line, std::string words) const {
        manifest.errors.push_back({MessageKind::MANIFEST_ERROR, {line}, {path, std::move(words)}});
    }
};

int line_of(const toml::source_region& region) { return static_cast<int>(region.begin.line); }

// A table's keys in the order they are written, which is the order their options apply in.
std::vector<std::pair<const toml::key*, const toml::node*>> in_file_order(const toml::table& table) {
    std::vector<std::pair<const toml::key*, const toml::node*>> items;
    for (const auto& [key, node] : table) items.emplace_back(&key, &node);
    std::sort(items.begin(), items.end(),
              [](const auto& a, const auto& b) { return a.first->source().begin < b.first->source().begin; });
    return items;
}

// What a value of this option is written as.
std::string wanted(const OptionSpec& option) {
    switch (option.kind) {
        case ValueKind::NONE:
            return "true or false";
        case ValueKind::TEXT:
        case ValueKind::FILE_NAME:
            return "a string (" + option.accepts + ")";
        case ValueKind::WORD:
        case ValueKind::CHOICE: {
            std::string words;
            for (std::string_view choice : option.choices) words += (words.empty() ? "" : ", ") + std::string(choice);
            return "one of " + words;
        }
        case ValueKind::NUMBER:
            return option.value_optional ? "true or a number" : "a number";
        case ValueKind::COLOR:
            return "a color, \"RRGGBB\" or 0xRRGGBB";
        case ValueKind::SIZE:
        case ValueKind::NUMBERS:
            return "a string, \"" + option.placeholder + "\"";
    }
    return {};
}

std::string type_name(const toml::node& node) {
    switch (node.type()) {
        case toml::node_type::string:
            return "a string";
        case toml::node_type::integer:
            return "a whole number";
        case toml::node_type::floating_point:
            return "a number with a fraction";
        case toml::node_type::boolean:
            return "true or false";
        case toml::node_type::array:
            return "a list";
        case toml::node_type::table:
            return "a table";
        default:
            return "a date or time";
    }
}

// The command line's text for a TOML value, as the option's own code reads it; nothing after
// saying why the value cannot be one.
std::optional<Entry> entry_of(const Reader& reader, const OptionSpec& option, const toml::key& key,
                              const toml::node& node) {
    Entry entry;
    entry.option = &option;
    entry.line = line_of(key.source());
    auto refuse = [&] {
        reader.error(line_of(node.source()), format_text("'%s' takes %s, not %s", key.str().data(),
                                                         wanted(option).c_str(), type_name(node).c_str()));
        return std::nullopt;
    };
    if (const auto* flag = node.as_boolean()) {
        entry.shown = flag->get() ? "true" : "false";
        // false leaves the option out; true is a switch, or the value an option may go without.
        if (!flag->get())
            entry.left_out = true;
        else if (option.kind != ValueKind::NONE && !option.value_optional)
            return refuse();
        return entry;
    }
    if (option.kind == ValueKind::NONE) return refuse();
    if (const auto* text = node.as_string()) {
        entry.value = text->get();
        entry.shown = "\"" + text->get() + "\"";
        return entry;
    }
    const bool numeric = option.kind == ValueKind::WORD || option.kind == ValueKind::CHOICE ||
                         option.kind == ValueKind::NUMBER || option.kind == ValueKind::COLOR;
    if (const auto* number = node.as_integer(); number != nullptr && numeric) {
        const int64_t n = number->get();
        entry.value = option.kind == ValueKind::COLOR && n >= 0 && n <= 0xFFFFFF
                          ? format_text("%06llX", static_cast<unsigned long long>(n))
                          : std::to_string(n);
        entry.shown = std::to_string(n);
        return entry;
    }
    if (const auto* number = node.as_floating_point(); number != nullptr && option.kind == ValueKind::NUMBER) {
        char buffer[64];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, number->get()).ptr;
        entry.value = std::string(buffer, end);
        entry.shown = *entry.value;
        return entry;
    }
    return refuse();
}

// The key of a table that is no option of the manifest's, or one that is not allowed there.
// `picture`: a picture's own table, whose options are those of OptionScope::PICTURE.
std::optional<Entry> option_entry(const Reader& reader, const toml::key& key, const toml::node& node,
                                  std::span<const std::string_view> also, bool picture) {
    const int line = line_of(key.source());
    const OptionSpec* option = find_option(key.str());
    if (option == nullptr) {
        // The nearest option or key of this table, when close enough to be the one meant.
        std::vector<std::string_view> words(also.begin(), also.end());
        for (const OptionSpec& known : option_table()) words.push_back(known.name);
        const std::string_view nearest = nearest_word(key.str(), words);
        reader.error(line,
                     format_text("unknown option '%s'%s", key.str().data(),
                                 nearest.empty() ? "" : ("; did you mean '" + std::string(nearest) + "'?").c_str()));
        return std::nullopt;
    }
    if (option->scope == OptionScope::COMMAND) {
        const std::string_view spelling =
            long_spelling_of(*option).empty() ? option->spellings.front() : long_spelling_of(*option);
        const bool unpacking = std::any_of(option->fills.begin(), option->fills.end(), [](Setting setting) {
            return setting == Setting::UNPACK_PATH || setting == Setting::UNPACK_TILES ||
                   setting == Setting::UNPACK_MAP || setting == Setting::UNPACK_PALETTE ||
                   setting == Setting::UNPACK_WIDTH;
        });
        // --map and --palette name files of --unpack; the manifest's keys of -m and -p are others.
        if (unpacking)
            reader.error(line, format_text("'%s' is for the command line (%.*s), not a manifest: it names what "
                                           "--unpack reads, which converts nothing%s",
                                           key.str().data(), static_cast<int>(spelling.size()), spelling.data(),
                                           key.str() == "map"       ? "; a map is make-map = true (-m)"
                                           : key.str() == "palette" ? "; the master palette's name is palette-name (-p)"
                                                                    : ""));
        else
            reader.error(line, format_text("'%s' is for the command line (%.*s), not a manifest: it says how the "
                                           "command runs, not what it converts",
                                           key.str().data(), static_cast<int>(spelling.size()), spelling.data()));
        return std::nullopt;
    }
    if (picture && option->scope == OptionScope::GROUP) {
        reader.error(line, format_text("'%s' cannot be given for one picture: the pictures of a group are read "
                                       "into one palette together; give it to the group",
                                       key.str().data()));
        return std::nullopt;
    }
    return entry_of(reader, *option, key, node);
}

// A wider level's entries with a narrower level's over them: an option given again replaces
// the earlier one, in the narrower level's place. `keep_left_out`: the options taken back stay
// listed, for a level wider still (a picture's entries gathered before the group's go under).
std::vector<Entry> over(std::vector<Entry> wider, const std::vector<Entry>& narrower, bool keep_left_out = false) {
    for (const Entry& entry : narrower) {
        std::erase_if(wider, [&](const Entry& earlier) { return earlier.option == entry.option; });
        if (!entry.left_out || keep_left_out) wider.push_back(entry);
    }
    return wider;
}

// A relative folder of the manifest, as the command line names it.
std::string under(const std::string& folder, const std::string& path) {
    if (folder.empty() || fs::path(path).is_absolute()) return path;
    return folder + (folder.ends_with('/') ? "" : "/") + path;
}

// The settings of base with the entries applied in order; their messages go to `warnings`
// (none: they were given already). Returns false after saying why a value is none the option
// takes.
bool apply_entries(const Reader& reader, const std::vector<Entry>& entries, const std::string& folder,
                   const std::string& output_base, Settings& settings, std::vector<Message>* warnings) {
    const MessageSink sink = [warnings](const Message& message) {
        if (warnings != nullptr) warnings->push_back(message);
    };
    bool ok = true;
    settings.output_dir = output_base;
    for (const Entry& entry : entries) {
        if (entry.left_out) continue;
        std::optional<std::string> value = entry.value;
        // The output folder lies under the command line's, or the manifest's.
        if (entry.option->name == "output-dir" && value) value = under(output_base, *value);
        // The files a group reads lie beside its pictures, under the manifest's folder.
        if ((entry.option->name == "tiles-from" || entry.option->name == "palette-from") && value)
            value = under(folder, *value);
        std::optional<std::string_view> view;
        if (value) view = *value;
        if (entry.option->apply(settings, view, sink) == Applied::INVALID) {
            const bool short_too = !is_long_option(*entry.option);
            reader.error(entry.line,
                         format_text("invalid %s = %s: %s%s", std::string(entry.option->name).c_str(),
                                     entry.shown.c_str(), short_too ? "needs " : "", entry.option->accepts.c_str()));
            ok = false;
        }
    }
    return ok;
}

// Options that cut and number tiles: in the bank modes they are made for all pictures together.
bool shapes_tiles(const OptionSpec& option) {
    for (Setting setting : option.fills) {
        switch (setting) {
            case Setting::TILE_SIZE:
            case Setting::METATILE_SIZE:
            case Setting::TILES_AS_COLUMNS:
            case Setting::MAKE_MAP:
            case Setting::OPTIMIZE_MAP:
            case Setting::METATILE_MAP:
            case Setting::MAP_COLUMN_ORDER:
            case Setting::FLIP_CHECK:
            case Setting::BLANK_TILES_ONLY:
            case Setting::ROTSCALE_MAP:
            case Setting::MAP_BANK:
            case Setting::VRAM_OFFSET:
            case Setting::SAVE_MAP:
                return true;
            default:
                break;
        }
    }
    return false;
}

// The options of a table's keys, leaving out the given other keys.
std::vector<Entry> options_of(const Reader& reader, const toml::table& table, std::span<const std::string_view> others,
                              bool picture) {
    std::vector<Entry> entries;
    for (const auto& [key, node] : in_file_order(table)) {
        if (std::find(others.begin(), others.end(), key->str()) != others.end()) continue;
        if (std::optional<Entry> entry = option_entry(reader, *key, *node, others, picture))
            entries.push_back(std::move(*entry));
    }
    return entries;
}

// One picture of a group, with the options that entries gave it of its own.
struct GroupPicture {
    std::string file;
    std::vector<Entry> own;
};

void read_group(const Reader& reader, const toml::table& table, const std::vector<Entry>& top, const Settings& base,
                const std::string& folder, const std::string& output_base, const ExpandPattern& expand) {
    constexpr std::string_view GROUP_KEYS[] = {IMAGES_KEY};
    constexpr std::string_view PICTURE_KEYS[] = {FILE_KEY};
    const size_t errors_before = reader.manifest.errors.size();
    ManifestGroup group;
    group.line = line_of(table.source());
    const std::vector<Entry> options = over(top, options_of(reader, table, GROUP_KEYS, false));

    std::vector<GroupPicture> pictures;
    auto add_pattern = [&](const std::string& pattern, const std::vector<Entry>& own, int line) {
        const std::vector<std::string> files = expand(under(folder, pattern), reader.manifest.searched);
        if (files.empty()) reader.error(line, format_text("'%s' matches no file", pattern.c_str()));
        for (const std::string& file : files) {
            // A picture named again takes the options of the later entry, in its first place.
            const auto found = std::find_if(pictures.begin(), pictures.end(),
                                            [&](const GroupPicture& picture) { return picture.file == file; });
            if (found == pictures.end())
                pictures.push_back({file, own});
            else
                found->own = over(found->own, own, true);
        }
    };
    const toml::node* images = table.get(IMAGES_KEY);
    if (images == nullptr) {
        reader.error(group.line, "the group names no pictures: images = [\"...\"]");
    } else if (const auto* one = images->as_string()) {
        add_pattern(one->get(), {}, line_of(images->source()));
    } else if (const auto* list = images->as_array()) {
        if (list->empty()) reader.error(line_of(images->source()), "the group's images are an empty list");
        for (const toml::node& item : *list) {
            const int line = line_of(item.source());
            if (const auto* name = item.as_string()) {
                add_pattern(name->get(), {}, line);
            } else if (const auto* picture = item.as_table()) {
                const auto* file = picture->get_as<std::string>(FILE_KEY);
                std::vector<Entry> own = options_of(reader, *picture, PICTURE_KEYS, true);
                if (file == nullptr)
                    reader.error(line, "a picture with options of its own names its file: { file = \"...\", ... }");
                else
                    add_pattern(file->get(), own, line);
            } else {
                reader.error(line, "an image is a file name or pattern, or a table { file = \"...\", ... }, not " +
                                       type_name(item));
            }
        }
    } else {
        reader.error(line_of(images->source()),
                     "images is a list of file names and patterns, not " + type_name(*images));
    }

    group.settings = base;
    if (!apply_entries(reader, options, folder, output_base, group.settings, &reader.manifest.warnings)) return;
    if (const std::string conflict = option_conflict(group.settings); !conflict.empty())
        reader.error(group.line, conflict);
    const bool any_own =
        std::any_of(pictures.begin(), pictures.end(), [](const GroupPicture& picture) { return !picture.own.empty(); });
    for (const GroupPicture& picture : pictures) {
        group.files.push_back(picture.file);
        if (!any_own) continue;
        Settings own = base;
        if (picture.own.empty()) {
            own = group.settings;
        } else {
            for (const Entry& entry : picture.own)
                if ((bank_mode(group.settings) || quantizing(group.settings) || tile_set_mode(group.settings)) &&
                    shapes_tiles(*entry.option))
                    reader.error(entry.line,
                                 format_text("'%s' cannot be given for one picture of a group with %s: its tiles and "
                                             "maps are made for all its pictures together; give it to the group",
                                             std::string(entry.option->name).c_str(),
                                             group.settings.tile_banks                ? "tile-banks"
                                             : group.settings.pack_banks != 0         ? "pack-banks"
                                             : quantizing(group.settings)             ? "quantize"
                                             : !group.settings.shared_tiles.empty()   ? "shared-tiles"
                                                                                      : "tiles-from"));
            // The group's options once more, quietly, with the picture's over them.
            if (!apply_entries(reader, over(options, picture.own), folder, output_base, own, nullptr)) continue;
            if (const std::string conflict = option_conflict(own); !conflict.empty())
                reader.error(picture.own.front().line, conflict);
        }
        group.pictures.push_back(std::move(own));
    }
    if (reader.manifest.errors.size() == errors_before) reader.manifest.groups.push_back(std::move(group));
}

bool has_wildcard(std::string_view text) { return text.find_first_of("*?[") != std::string_view::npos; }

}  // namespace

std::vector<std::string> expand_pattern(const std::string& pattern, std::vector<std::string>& searched) {
    if (!has_wildcard(pattern)) return {pattern};
    // Folder by folder: a part with wildcards is matched against the entries of the folders so far.
    std::vector<std::string> parts;
    for (size_t at = 0; at <= pattern.size();) {
        const size_t slash = std::min(pattern.find('/', at), pattern.size());
        parts.push_back(pattern.substr(at, slash - at));
        at = slash + 1;
    }
    std::vector<std::string> paths = {pattern.starts_with('/') ? "/" : ""};
    if (pattern.starts_with('/')) parts.erase(parts.begin());
    bool wildcard_seen = false;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        const bool last = i + 1 == parts.size();
        std::vector<std::string> next;
        const bool wildcard_before = wildcard_seen;
        for (const std::string& path : paths) {
            const std::string prefix = path.empty() || path.ends_with('/') ? path : path + "/";
            if (!has_wildcard(part)) {
                // Past a wildcard, a name is there or the path matches nothing.
                std::error_code ignored;
                const std::string named = prefix + part;
                if (!wildcard_before)
                    next.push_back(named);
                else if (last ? fs::is_regular_file(named, ignored) : fs::is_directory(named, ignored))
                    next.push_back(named);
                continue;
            }
            wildcard_seen = true;
            const std::string folder = path.empty() ? "." : path;
            searched.push_back(folder);
            std::error_code error;
            for (const fs::directory_entry& item : fs::directory_iterator(folder, error)) {
                const std::string name = item.path().filename().string();
                if (::fnmatch(part.c_str(), name.c_str(), FNM_PERIOD) != 0) continue;
                std::error_code ignored;
                if (last ? item.is_regular_file(ignored) : item.is_directory(ignored)) next.push_back(prefix + name);
            }
        }
        paths = std::move(next);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

Manifest read_manifest(const std::string& path, std::string_view text, const Settings& base,
                       const ExpandPattern& expand) {
    Manifest manifest;
    const Reader reader{path, manifest};
    toml::table root;
    try {
        root = toml::parse(text, path);
    } catch (const toml::parse_error& error) {
        const toml::source_position at = error.source().begin;
        reader.error(static_cast<int>(at.line),
                     format_text("not TOML (column %u): %.*s", static_cast<unsigned>(at.column),
                                 static_cast<int>(error.description().size()), error.description().data()));
        return manifest;
    }
    const std::string folder = fs::path(path).parent_path().string();
    // The outputs go under the command line's folder, else the manifest's.
    const std::string output_base = !base.output_dir.empty() ? base.output_dir
                                    : folder.empty()         ? std::string()
                                                             : folder + "/";
    constexpr std::string_view TOP_KEYS[] = {GROUPS_KEY};
    const std::vector<Entry> top = options_of(reader, root, TOP_KEYS, false);
    const toml::node* groups = root.get(GROUPS_KEY);
    const toml::array* list = groups != nullptr ? groups->as_array() : nullptr;
    if (groups == nullptr) {
        reader.error(0, "no group of pictures: [[group]] with images = [\"...\"]");
    } else if (list == nullptr || !list->is_array_of_tables()) {
        reader.error(line_of(groups->source()), "group is a list of tables: [[group]]");
    } else {
        for (const toml::node& group : *list)
            read_group(reader, *group.as_table(), top, base, folder, output_base, expand);
    }
    std::sort(manifest.searched.begin(), manifest.searched.end());
    manifest.searched.erase(std::unique(manifest.searched.begin(), manifest.searched.end()), manifest.searched.end());
    // Line by line, each fault once: an option of the top level is applied to every group.
    std::vector<Message>& errors = manifest.errors;
    std::stable_sort(errors.begin(), errors.end(),
                     [](const Message& a, const Message& b) { return a.numbers.front() < b.numbers.front(); });
    errors.erase(
        std::unique(errors.begin(), errors.end(),
                    [](const Message& a, const Message& b) { return a.numbers == b.numbers && a.names == b.names; }),
        errors.end());
    if (!errors.empty()) manifest.groups.clear();
    return manifest;
}

}  // namespace tessoir
