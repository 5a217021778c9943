/*
 * Reads, writes and copies whole files. The byte versions go through the text versions, and both
 * open in binary mode so that line ends and zero bytes pass unchanged.
 */
#include "common/files.h"

#include <fstream>
#include <iterator>

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // On a stream that failed to open, the first iterator already equals the end iterator, which
    // yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
    const std::string text = read_text(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

bool write_text(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(out);
}

bool write_bytes(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    return write_text(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void copy_as(const std::filesystem::path& source, const std::filesystem::path& target) {
    // A bare file name has an empty parent path, which names no folder to create.
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
}
