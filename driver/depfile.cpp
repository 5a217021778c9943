/*
 * Builds the text of Make rules from lists of paths, touching no files. depfile_text passes each
 * target and prerequisite through make_escape, while path_make_cannot_name looks at the raw paths
 * and has to be asked separately, since escaping turns a newline into "?" without reporting it.
 */
#include "driver/depfile.h"

namespace tessoir {

std::string make_escape(std::string_view path) {
    std::string out;
    out.reserve(path.size() + 8);
    for (size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (c == ' ' || c == '#') {
            // Backslashes right before an escaped character are doubled, as Make halves them.
            size_t slashes = 0;
            while (slashes < out.size() && out[out.size() - 1 - slashes] == '\\') ++slashes;
            out.append(slashes, '\\');
            out += '\\';
            out += c;
        } else if (c == '$') {
            out += "$$";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            // Without the cast, UTF-8 bytes would be negative where char is signed and end up here
            // too.
            out += '?';
        } else {
            out += c;
        }
    }
    return out;
}

std::string depfile_text(std::span<const std::string> targets, std::span<const std::string> prerequisites) {
    std::string text;
    for (size_t i = 0; i < targets.size(); ++i) {
        if (i != 0) text += " \\\n ";
        text += make_escape(targets[i]);
    }
    text += ':';
    for (const std::string& path : prerequisites) {
        text += " \\\n ";
        text += make_escape(path);
    }
    text += '\n';
    // Repeated prerequisites are not merged; each gets its own empty rule.
    for (const std::string& path : prerequisites) {
        text += '\n';
        text += make_escape(path);
        text += ":\n";
    }
    return text;
}

std::optional<std::string> path_make_cannot_name(std::span<const std::string> paths) {
    for (const std::string& path : paths) {
        // Other control bytes pass this check and show up as "?" in the rule.
        if (path.find('\n') == std::string::npos) continue;
        std::string shown;
        for (const char c : path) shown += c == '\n' ? std::string("\\n") : std::string(1, c);
        return shown;
    }
    return std::nullopt;
}

}  // namespace tessoir
