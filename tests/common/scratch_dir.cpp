/*
 * Creates a uniquely named directory under the system's temporary path and deletes it with the
 * object.
 */
#include "common/scratch_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "tessoir-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer and pattern then
    // holds the real name.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

ScratchDir::~ScratchDir() {
    // Taking the error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

std::vector<std::string> ScratchDir::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ScratchDir::stage_into(const std::string& dir, const std::string& source) {
    const std::string name = fs::path(source).filename().string();
    fs::copy_file(source, fs::path(dir) / name, fs::copy_options::overwrite_existing);
    return name;
}
