/*
 * Builds the manual page as one string of roff source: fixed sections around a list generated from
 * the option table. man_page() puts the page together and calls option_tag() and option_text() for
 * each table entry, so a new option appears here without a change. Plain text passes through
 * roff() exactly once, while macros and font codes are added around its result. No state is kept
 * between calls.
 */
#include "driver/man_page.h"

#include <string_view>

#include "driver/messages.h"
#include "driver/option_table.h"

namespace tessoir {

namespace {

// Text as roff prints it: backslashes and dashes escaped, and a line that would begin with a
// control character kept as text.
std::string roff(std::string_view text) {
    std::string out;
    // One pass over the input keeps an added backslash from being escaped again: "a-b" becomes
    // "a\-b".
    for (const char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
        // \& prints nothing but takes the first place on the new line, so a period or quote after
        // it is no longer a control character.
        if (c == '\n') out += "\\&";
    }
    // The first line has no newline before it, so the loop did not cover it.
    if (out.starts_with('.') || out.starts_with('\'')) out.insert(0, "\\&");
    return out;
}

// Takes raw text: nesting these two would escape the inner font codes and print them.
std::string bold(std::string_view text) { return "\\fB" + roff(text) + "\\fR"; }
std::string italic(std::string_view text) { return "\\fI" + roff(text) + "\\fR"; }

// The option's spellings, as the usage text shows them: "-o, -O, --output-dir=DIR".
std::string option_tag(const OptionSpec& option) {
    std::string tag;
    for (std::string_view spelling : option.spellings) tag += (tag.empty() ? "" : ", ") + bold(spelling);
    if (option.kind == ValueKind::NONE) return tag;
    // Without a long spelling the value stands after a space, and an optional one is not marked as
    // such.
    if (long_spelling_of(option).empty()) return tag + " " + italic(option.placeholder);
    if (option.value_optional) return tag + "[=" + italic(option.placeholder) + "]";
    // The value lands after the last spelling, so the long one must be listed last.
    return tag + "=" + italic(option.placeholder);
}

// Help "Depth", default "8" and choices 4 and 8 give "Depth (default 8): 4, 8." The help text
// therefore carries no period of its own.
std::string option_text(const OptionSpec& option) {
    std::string text = option.help;
    if (!option.default_value.empty()) text += " (default " + option.default_value + ")";
    if (!option.choices.empty()) {
        text += ": ";
        for (size_t i = 0; i < option.choices.size(); ++i)
            text += (i == 0 ? "" : ", ") + std::string(option.choices[i]);
    }
    text += ".";
    switch (option.scope) {
        case OptionScope::GROUP:
            text += " In a manifest, for a whole group.";
            break;
        case OptionScope::COMMAND:
            text += " On the command line only.";
            break;
        case OptionScope::PICTURE:
            break;
    }
    return roff(text);
}

}  // namespace

std::string man_page() {
    std::string page;
    // The empty argument holds the date's place, so the version and manual title stay in theirs.
    page += ".TH TESSOIR 1 \"\" \"Tessoir " + std::string(tool_version()) + "\" \"User Commands\"\n";
    page += ".SH NAME\ntessoir \\- convert pictures into Game Boy Advance graphics data\n";
    page +=
        ".SH SYNOPSIS\n.B tessoir\n[\\fIoptions\\fR] \\fIfile\\fR ...\n.br\n.B tessoir\n"
        "[\\fIoptions\\fR] \\fB\\-\\-manifest\\fR=\\fIFILE\\fR\n";
    // Newlines stay outside roff(): inside, each would gain a \& and the next macro would print as
    // text.
    page += ".SH DESCRIPTION\n" +
            roff(
                "Tessoir converts pictures (PNG, BMP, PCX, TGA, TIM and SPR; paletted or true color) into data "
                "for the Game Boy Advance: a plain bitmap, or tiles and a tile map in which repeated and mirrored "
                "tiles are stored once, with the palettes of all pictures merged into one 15-bit master palette. "
                "Every block is written as raw binary, a C array, GNU assembler or ARM assembler, and can be "
                "compressed for the BIOS unpackers or aPLib.") +
            "\n.PP\n" +
            roff(
                "Options come first; the first argument that does not begin with - or / starts the list of files. "
                "A value is attached to a short option (-ofoo) or follows it (-o foo), and follows a long one "
                "after = (--output-dir=foo). A later option overrides an earlier one.") +
            "\n.PP\n" +
            roff(
                "A manifest (--manifest=FILE, a TOML file) describes groups of pictures converted together, each "
                "as one command line would convert it, with the options under their long names as keys: "
                "map = true for -m, colors = 16 for -c16. Keys at its top apply to every group, keys of a "
                "[[group]] to its pictures (images = [\"gfx/*.png\"]), and a picture given as a table "
                "({ file = \"boss.png\", tile-size = 16 }) adds options for its own files; false takes back an "
                "option given at a wider level.") +
            "\n";
    page += ".SH OPTIONS\n";
    // .TP takes the next line as the tag and what follows as the indented body, so a tag must stay
    // on one line.
    for (const OptionSpec& option : option_table())
        page += ".TP\n" + option_tag(option) + "\n" + option_text(option) + "\n";
    page += ".SH EXIT STATUS\n" +
            roff(
                "0 after a complete run, --help, --version and --list-outputs; 1 after the usage text, when a "
                "picture cannot be read or has too many colors (nothing is written then), and when a file could "
                "not be written.") +
            "\n";
    page += ".SH SEE ALSO\n" + roff("The README of Tessoir, which describes every option and file in full.") + "\n";
    return page;
}

}  // namespace tessoir
