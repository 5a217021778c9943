// Whole files in and out, for tests that look at what a run wrote or prepare what it reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The whole file; empty when it cannot be read (a missing file shows as a mismatch).
std::vector<uint8_t> read_bytes(const std::filesystem::path& path);
std::string read_text(const std::filesystem::path& path);

// Creates or replaces the file; false when it cannot be written.
bool write_bytes(const std::filesystem::path& path, std::span<const uint8_t> bytes);
bool write_text(const std::filesystem::path& path, std::string_view text);

// Copies source to target, making the folders target needs; an existing target is replaced.
void copy_as(const std::filesystem::path& source, const std::filesystem::path& target);
