#include "tests/console/console_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const fs::path& dir) {
    ProcessResult result;
    ScratchDir streams;
    const std::string out_path = (streams.path / "out").string();
    const std::string err_path = (streams.path / "err").string();
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    // posix_spawn, not fork: the test process may be large (sanitizer shadow memory).
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t child = 0;
    const int spawned = posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.err = "cannot run " + argv[0] + ": " + std::strerror(spawned);
        return result;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return result;
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = slurp(out_path);
    result.err = slurp(err_path);
    return result;
}

ScratchDir::ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "tessoir-console-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
}

std::vector<uint8_t> read_file(const fs::path& path) {
    const std::string text = slurp(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

bool write_file(const fs::path& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool write_text_file(const fs::path& path, const std::string& text) {
    return write_file(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

uint16_t color_word(int red, int green, int blue) {
    return static_cast<uint16_t>((red >> 3) | ((green >> 3) << 5) | ((blue >> 3) << 10));
}

uint16_t picture_color(const Picture& picture, int x, int y) {
    return picture.colors[picture.indices[static_cast<size_t>(y) * picture.width + x]];
}

fs::path corpus_file(const std::string& file_name) { return fs::path(TESSOIR_FIXTURES) / "corpus" / file_name; }

Picture load_corpus_picture(const std::string& name, int width, int height) {
    Picture picture;
    const std::vector<uint8_t> indices = read_file(corpus_file(name + ".idx"));
    const std::vector<uint8_t> rgb = read_file(corpus_file(name + ".pal"));
    if (indices.size() != static_cast<size_t>(width) * height || rgb.size() != 768) return picture;
    picture.width = width;
    picture.height = height;
    picture.indices = indices;
    for (int i = 0; i < 256; i++) picture.colors[i] = color_word(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    return picture;
}

bool write_bmp8(const fs::path& path, const Picture& picture, int color_count) {
    const uint32_t stride = (static_cast<uint32_t>(picture.width) + 3) & ~3u;
    const uint32_t pixel_offset = 14 + 40 + 4 * static_cast<uint32_t>(color_count);
    const uint32_t file_size = pixel_offset + stride * static_cast<uint32_t>(picture.height);
    std::vector<uint8_t> bmp;
    auto u16 = [&](uint32_t v) {
        bmp.push_back(static_cast<uint8_t>(v));
        bmp.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    bmp.push_back('B');
    bmp.push_back('M');
    u32(file_size);
    u32(0);
    u32(pixel_offset);
    u32(40);
    u32(static_cast<uint32_t>(picture.width));
    u32(static_cast<uint32_t>(picture.height));
    u16(1);
    u16(8);
    u32(0);
    u32(stride * static_cast<uint32_t>(picture.height));
    u32(2835);
    u32(2835);
    u32(static_cast<uint32_t>(color_count));
    u32(static_cast<uint32_t>(color_count));
    for (int i = 0; i < color_count; i++) {
        // The words keep the top five bits; shifting back gives the same word again.
        const uint16_t c = picture.colors[i];
        bmp.push_back(static_cast<uint8_t>(((c >> 10) & 31) << 3));
        bmp.push_back(static_cast<uint8_t>(((c >> 5) & 31) << 3));
        bmp.push_back(static_cast<uint8_t>((c & 31) << 3));
        bmp.push_back(0);
    }
    for (int y = picture.height - 1; y >= 0; y--) {
        const auto row = picture.indices.begin() + static_cast<ptrdiff_t>(y) * picture.width;
        bmp.insert(bmp.end(), row, row + picture.width);
        bmp.resize(bmp.size() + (stride - static_cast<uint32_t>(picture.width)), 0);
    }
    return write_file(path, bmp);
}

Picture mirrored(const Picture& picture, bool left_right, bool top_bottom) {
    Picture out = picture;
    for (int y = 0; y < picture.height; y++) {
        for (int x = 0; x < picture.width; x++) {
            const int sx = left_right ? picture.width - 1 - x : x;
            const int sy = top_bottom ? picture.height - 1 - y : y;
            out.indices[static_cast<size_t>(y) * picture.width + x] =
                picture.indices[static_cast<size_t>(sy) * picture.width + sx];
        }
    }
    return out;
}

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

Picture above(const Picture& top, const Picture& bottom) {
    Picture out = top;
    out.height = top.height + bottom.height;
    out.indices.insert(out.indices.end(), bottom.indices.begin(), bottom.indices.end());
    return out;
}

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

uint32_t crc32_of(std::span<const uint8_t> bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; bit++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string run_tessoir(const fs::path& dir, const std::vector<std::string>& options,
                        const std::vector<std::string>& inputs, const std::vector<std::string>& expected_files,
                        ProcessResult* result) {
    std::vector<std::string> argv = {TESSOIR_EXE};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), inputs.begin(), inputs.end());
    std::error_code ignored;
    for (const std::string& file : expected_files) fs::remove(dir / file, ignored);
    ProcessResult run = run_process(argv, dir);
    if (result) *result = run;

    std::string command = "tessoir";
    for (size_t i = 1; i < argv.size(); i++) command += " " + argv[i];
    if (run.status != 0) {
        return command + ": exit status " + std::to_string(run.status) + ", stderr: " + run.err.substr(0, 300);
    }
    for (const std::string& file : expected_files) {
        if (!fs::exists(dir / file)) return command + ": wrote no " + file;
    }
    return "";
}
