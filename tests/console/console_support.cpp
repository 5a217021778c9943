/*
 * Turns converter output and corpus files into values the tests can compare: palette indices,
 * 15-bit colour words and failure texts. Loaded pictures carry indices and a 256-entry colour
 * table; the composing functions rearrange the indices and keep the table of their first picture,
 * so both pictures must share one palette. Conversions report through a returned text, empty on
 * success, which lets a test print the reason as it is.
 */
#include "tests/console/console_support.h"

namespace fs = std::filesystem;

// Red lands in bits 0-4, green in 5-9 and blue in 10-14; bit 15 stays clear. For example (255,
// 128, 8) gives 31 | 16 << 5 | 1 << 10 = 1567.
uint16_t color_word(int red, int green, int blue) {
    return static_cast<uint16_t>((red >> 3) | ((green >> 3) << 5) | ((blue >> 3) << 10));
}

// The coordinates are not checked, so they must lie inside the picture.
uint16_t picture_color(const Picture& picture, int x, int y) {
    const size_t at = static_cast<size_t>(y) * picture.width + x;
    return picture.words.empty() ? picture.colors[picture.indices[at]] : picture.words[at];
}

Picture load_corpus_picture(const std::string& name, int width, int height) {
    Picture picture;
    const std::vector<uint8_t> indices = read_bytes(corpus_path(name + ".idx"));
    const std::vector<uint8_t> rgb = read_bytes(corpus_path(name + ".pal"));
    // 768 bytes are 256 RGB triples. Width and height are set only after this check, so a failed
    // load has size 0 x 0 and no indices.
    if (indices.size() != static_cast<size_t>(width) * height || rgb.size() != 768) return picture;
    picture.width = width;
    picture.height = height;
    picture.indices = indices;
    for (int i = 0; i < 256; i++) picture.colors[i] = color_word(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    return picture;
}

Picture mirrored(const Picture& picture, bool left_right, bool top_bottom) {
    Picture out = picture;
    for (int y = 0; y < picture.height; y++) {
        for (int x = 0; x < picture.width; x++) {
            const int sx = left_right ? picture.width - 1 - x : x;
            const int sy = top_bottom ? picture.height - 1 - y : y;
            // Reading from the untouched source keeps pixels already written from being read
            // again. In a row 8 wide, x = 0 takes the pixel at 7.
            out.indices[static_cast<size_t>(y) * picture.width + x] =
                picture.indices[static_cast<size_t>(sy) * picture.width + sx];
        }
    }
    return out;
}

// Rows are interleaved, one from each picture, so right needs at least as many rows as left.
Picture beside(const Picture& left, const Picture& right) {
    Picture out = left;
    out.width = left.width + right.width;
    out.indices.clear();
    for (int y = 0; y < left.height; y++) {
        const auto l = left.indices.begin() + static_cast<ptrdiff_t>(y) * left.width;
        const auto r = right.indices.begin() + static_cast<ptrdiff_t>(y) * right.width;
        out.indices.insert(out.indices.end(), l, l + left.width);
        out.indices.insert(out.indices.end(), r, r + right.width);
    }
    return out;
}

// Appending is enough because rows are stored top first, provided both widths are equal.
Picture above(const Picture& top, const Picture& bottom) {
    Picture out = top;
    out.height = top.height + bottom.height;
    out.indices.insert(out.indices.end(), bottom.indices.begin(), bottom.indices.end());
    return out;
}

// An odd last byte is dropped: 5 bytes give 2 words.
std::vector<uint16_t> words_of(std::span<const uint8_t> bytes) {
    std::vector<uint16_t> words(bytes.size() / 2);
    for (size_t i = 0; i < words.size(); i++) words[i] = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return words;
}

std::vector<uint8_t> bytes_of(std::span<const uint16_t> words) {
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) {
        bytes.push_back(static_cast<uint8_t>(w));
        bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    return bytes;
}

std::string convert_to_files(const fs::path& dir, const std::vector<std::string>& options,
                             const std::vector<std::string>& inputs, const std::vector<std::string>& expected_files,
                             ProgramResult* result) {
    std::vector<std::string> args = options;
    args.insert(args.end(), inputs.begin(), inputs.end());
    std::error_code ignored;
    // Files left by an earlier run would pass the existence check below, so they go first. One
    // that is not there is no error.
    for (const std::string& file : expected_files) fs::remove(dir / file, ignored);
    ProgramResult run = run_tessoir(args, dir);
    // Filled before the checks, so the caller has the output of a failed run too.
    if (result) *result = run;

    std::string command = "tessoir";
    for (const std::string& arg : args) command += " " + arg;
    if (run.status != 0) {
        return command + ": exit status " + std::to_string(run.status) + ", stderr: " + run.err.substr(0, 300);
    }
    for (const std::string& file : expected_files) {
        if (!fs::exists(dir / file)) return command + ": wrote no " + file;
    }
    return "";
}

ProgramResult run_in(const std::vector<std::string>& argv, const std::filesystem::path& dir) {
    return run_program(argv.front(), argv, dir.string());
}

std::string describe(const ProgramResult& run, const std::vector<std::string>& argv) {
    std::string text;
    for (const std::string& arg : argv) text += arg + " ";
    return text + "(exit status " + std::to_string(run.status) + "):\n" + run.out + run.err;
}
