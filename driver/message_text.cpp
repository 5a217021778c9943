#include "driver/message_text.h"

#include <cstdio>
#include <iterator>

#include "image/image.h"

namespace {

// lead + prefix + words + tail is the text; the words are a printf format whose %s take the
// message's names and whose other directives take its numbers, both in order.
struct MessageForm {
    MessageKind kind;
    Severity severity;
    Stream stream;
    const char* lead;
    const char* words;
    const char* tail;
    bool names_input;  // the words name the input themselves
};

constexpr Severity S = Severity::STATUS;
constexpr Severity W = Severity::WARNING;
constexpr Severity E = Severity::ERROR;
constexpr Stream OUT = Stream::OUT;
constexpr Stream ERR = Stream::ERR;

// In the order of MessageKind.
constexpr MessageForm FORMS[] = {
    {MessageKind::PROGRESS, S, OUT, "", "%s", "", false},
    {MessageKind::IMAGE_ERROR, E, ERR, "\n", "", "\n", false},
    {MessageKind::TRUE_COLOR_TILE_BANKS, E, ERR, "\n",
     "%s is a true-color picture: --tile-banks takes the banks from palette indices, which it has none of "
     "(--pack-banks arranges its colors)",
     "\n\n", true},
    {MessageKind::TRUE_COLOR_TOO_MANY, E, ERR, "\n",
     "%s has %u colors, but max. color count is %d; the first pixel that does not fit is at (%u, %u)", "\n\n", true},
    {MessageKind::IMAGE_COLORS_EXCEED, E, ERR, "\n", "image has %d unique colors, but max. color count is %d!", "\n\n",
     false},
    {MessageKind::MASTER_PALETTE_EXCEEDS, E, ERR, "\n", "master palette exceeds max. color count of %d!", "\n\n",
     false},
    {MessageKind::NEED_FREE_COLORS, E, ERR, "", "need %d free colors, only %d available!", "\n", false},
    {MessageKind::NO_FREE_INDEX, E, ERR, "", "no free index found!?", "\n", false},
    {MessageKind::NOT_TILE_MULTIPLE, W, ERR, "\n", "either height or width is not a multiple of tilesize %d!", "\n",
     false},
    {MessageKind::TILE_COUNTS, S, OUT, "",
     "Number of tiles before optimization: %04u\nNumber of tiles after  optimization: %04u\n", "", false},
    {MessageKind::TOO_MANY_TILES, W, ERR, "\n", "number of tiles (%d) exceeds %u!", "\n", false},
    {MessageKind::OFFSET_PAST_TILE_LIMIT, W, ERR, "\n", "adding offset %d will exceed max tile index of %u!", "\n",
     false},
    {MessageKind::MAP_NOT_SCREEN_BLOCKS, W, ERR, "\n", "either height or width is not a multiple of 256!", "\n",
     false},
    {MessageKind::BANK_OPTIONS_TOGETHER, E, ERR, "\n", "--tile-banks and --pack-banks cannot be used together",
     "\n\n", false},
    {MessageKind::BANK_NEEDS_16_COLOR_MAP, E, ERR, "\n", "%s needs 16-color map mode (-c16 with -m or -M)", "\n\n",
     false},
    {MessageKind::BANK_NEEDS_TEXT_MAP, E, ERR, "\n", "%s needs a text background map: -rs maps have no palette banks",
     "\n\n", false},
    {MessageKind::BANK_NO_COLOR_OFFSET, E, ERR, "\n", "-C cannot be used with %s: the palette indices are its own",
     "\n\n", false},
    {MessageKind::BANK_NO_MAP_BANK, E, ERR, "\n",
     "-b cannot be used with --tile-banks: the picture's indices give the banks", "\n\n", false},
    {MessageKind::BANK_NOT_WHOLE_TILES, E, ERR, "\n",
     "%s: %s needs the width and height to be multiples of the tile size%s", "\n\n", true},
    {MessageKind::BANK_INDEX_CLASH, E, ERR, "\n",
     "%s gives palette index %d another color (0x%04X) than an earlier picture (0x%04X); with --tile-banks the "
     "pictures share one palette",
     "\n\n", true},
    {MessageKind::BANK_TILE_SPANS, E, ERR, "\n",
     "%s: tile (%u, %u) has colors of banks %d and %d, but with --tile-banks all colors of a tile must lie in one "
     "group of 16 palette indices",
     "\n\n", true},
    {MessageKind::BANK_TILE_TOO_MANY_COLORS, E, ERR, "\n",
     "%s: tile (%u, %u) has %zu colors, but a palette bank holds at most %d besides the transparent color", "\n\n",
     true},
    {MessageKind::BANKS_ALLOWED_EXCEEDED, E, ERR, "\n", "the tiles need %s, but --pack-banks allows %d", "\n\n", false},
    {MessageKind::BANKS_LEFT_EXCEEDED, E, ERR, "\n", "the tiles need %s, but from first bank %d (-b) only %d are left",
     "\n\n", false},
    {MessageKind::BANKS_NOT_PACKED, E, ERR, "\n", "palette banks could not be packed", "\n\n", false},
    {MessageKind::BANKS_USED, S, OUT, "", "Palette banks used: %d (%s)\n", "", false},
    {MessageKind::NOT_COMPRESSED, W, ERR, "", "couldn't compress %s, saving normal!", "", false},
    {MessageKind::NO_PICTURE, W, ERR, "\n", "no picture %s: %s", "\n", false},
};

const MessageForm& form_of(MessageKind kind) {
    for (const MessageForm& form : FORMS)
        if (form.kind == kind) return form;
    return FORMS[0];
}

// A printf format filled from the message's figures, in order; a missing figure counts as 0 or "".
std::string fill(const char* words, const std::vector<int64_t>& numbers, const std::vector<std::string>& names) {
    std::string out;
    size_t number = 0;
    size_t name = 0;
    for (const char* p = words; *p != '\0'; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            ++p;
            continue;
        }
        // Flags and width, then the length modifier (dropped) and the conversion.
        std::string directive = "%";
        ++p;
        while (*p != '\0' && std::string_view("-+ #0123456789").find(*p) != std::string_view::npos) directive += *p++;
        while (*p == 'l' || *p == 'z' || *p == 'h') ++p;
        if (*p == '\0') break;
        if (*p == 's') {
            out += name < names.size() ? names[name] : std::string();
            ++name;
            continue;
        }
        const long long value = number < numbers.size() ? static_cast<long long>(numbers[number]) : 0;
        ++number;
        directive += "ll";
        directive += *p;
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, directive.c_str(), value);
        out += buffer;
    }
    return out;
}

// How many banks the tiles need: proven, or a bound and the best packing found.
std::string banks_needed(const Message& message) {
    const auto at = [&](size_t i) { return i < message.numbers.size() ? message.numbers[i] : 0; };
    if (at(1) != 0) return format_text("%lld palette banks", static_cast<long long>(at(0)));
    return format_text("at least %lld palette banks (the best packing found uses %lld)", static_cast<long long>(at(2)),
                       static_cast<long long>(at(0)));
}

}  // namespace

Severity message_severity(const Message& message) { return form_of(message.kind).severity; }

Stream message_stream(const Message& message) { return form_of(message.kind).stream; }

std::string message_words(const Message& message) {
    const MessageForm& form = form_of(message.kind);
    switch (message.kind) {
        case MessageKind::IMAGE_ERROR:
            return image_error_text(static_cast<ImageError>(message.numbers.empty() ? 1 : message.numbers[0]));
        case MessageKind::BANKS_USED:
            return fill(form.words, message.numbers,
                        {message.numbers.size() > 1 && message.numbers[1] != 0 ? "proven fewest" : "not proven fewest"});
        case MessageKind::BANKS_ALLOWED_EXCEEDED:
        case MessageKind::BANKS_LEFT_EXCEEDED: {
            // numbers: needed, proven, lower bound, then the figures of the words.
            const std::vector<int64_t> rest(message.numbers.begin() + std::min<size_t>(3, message.numbers.size()),
                                            message.numbers.end());
            return fill(form.words, rest, {banks_needed(message)});
        }
        default:
            return fill(form.words, message.numbers, message.names);
    }
}

std::string message_text(const Message& message, std::string_view input_name) {
    const MessageForm& form = form_of(message.kind);
    std::string text = form.lead;
    if (form.severity != Severity::STATUS) {
        text += form.severity == Severity::WARNING ? PREFIX_WARNING : PREFIX_ERROR;
        if (!input_name.empty() && !form.names_input) {
            text += input_name;
            text += ": ";
        }
    }
    text += message_words(message);
    text += form.tail;
    return text;
}
