#include "support.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <unistd.h>

#include <gtest/gtest.h>

ScratchDir::ScratchDir()
{
    std::string pattern = testing::TempDir() + "tessoir-output-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

ScratchDir::~ScratchDir()
{
    for (const std::string& name : entries())
        ::unlink(file(name).c_str());
    ::rmdir(path.c_str());
}

std::vector<std::string> ScratchDir::entries() const
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(path.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::vector<uint8_t>> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string read_text(const std::string& path)
{
    auto bytes = read_file(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

void write_file(const std::string& path, std::span<const uint8_t> bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::optional<std::vector<uint8_t>> lz77_decode(std::span<const uint8_t> stream)
{
    if (stream.size() < 4 || stream[0] != 0x10)
        return std::nullopt;
    const size_t length = stream[1] | (stream[2] << 8) | (stream[3] << 16);
    std::vector<uint8_t> out;
    size_t at = 4;
    while (out.size() < length) {
        if (at >= stream.size())
            return std::nullopt;
        uint8_t flags = stream[at++];
        for (int bit = 7; bit >= 0 && out.size() < length; --bit) {
            if ((flags >> bit & 1) == 0) {
                if (at >= stream.size())
                    return std::nullopt;
                out.push_back(stream[at++]);
            } else {
                if (at + 1 >= stream.size())
                    return std::nullopt;
                size_t count = (stream[at] >> 4) + 3;
                size_t distance = (((stream[at] & 15) << 8) | stream[at + 1]) + 1;
                at += 2;
                if (distance > out.size())
                    return std::nullopt;
                for (size_t k = 0; k < count; ++k)
                    out.push_back(out[out.size() - distance]);
            }
        }
    }
    if (out.size() != length || at != stream.size())
        return std::nullopt;  // the encoder never leaves bytes behind the last unit
    return out;
}

namespace {

struct BitReader {
    std::span<const uint8_t> in;
    size_t at = 0;
    uint8_t tag = 0;
    int bits = 0;
    bool bad = false;

    int byte()
    {
        if (at >= in.size()) {
            bad = true;
            return 0;
        }
        return in[at++];
    }
    unsigned bit()
    {
        if (bits == 0) {
            tag = uint8_t(byte());
            bits = 8;
        }
        --bits;
        return (tag >> bits) & 1;
    }
    uint32_t gamma()
    {
        uint32_t v = 1;
        do {
            v = 2 * v + bit();
            if (v > (1u << 30)) {
                bad = true;
                return 0;
            }
        } while (bit() != 0 && !bad);
        return v;
    }
};

}  // namespace

std::optional<std::vector<uint8_t>> aplib_depack(std::span<const uint8_t> stream, size_t* consumed)
{
    BitReader in{stream};
    std::vector<uint8_t> out;
    out.push_back(uint8_t(in.byte()));
    bool last_was_match = false;
    bool offset_set = false;
    uint32_t r0 = 0;
    auto copy = [&](uint32_t offset, uint32_t length) {
        if (offset == 0 || offset > out.size())
            return false;
        for (uint32_t k = 0; k < length; ++k)
            out.push_back(out[out.size() - offset]);
        return true;
    };
    while (!in.bad) {
        if (in.bit() == 0) {
            out.push_back(uint8_t(in.byte()));
            last_was_match = false;
        } else if (in.bit() == 0) {
            uint32_t high = in.gamma();
            if (!last_was_match && high == 2) {
                if (!offset_set || !copy(r0, in.gamma()))
                    return std::nullopt;
            } else {
                high -= last_was_match ? 2 : 3;
                uint32_t offset = (high << 8) + uint32_t(in.byte());
                uint32_t length = in.gamma();
                if (offset >= 32000)
                    ++length;
                if (offset >= 1280)
                    ++length;
                if (offset < 128)
                    length += 2;
                if (!copy(offset, length))
                    return std::nullopt;
                r0 = offset;
                offset_set = true;
            }
            last_was_match = true;
        } else if (in.bit() == 0) {
            uint32_t b = uint32_t(in.byte());
            uint32_t offset = b >> 1;
            if (offset == 0)
                break;
            if (!copy(offset, 2 + (b & 1)))
                return std::nullopt;
            r0 = offset;
            offset_set = true;
            last_was_match = true;
        } else {
            uint32_t n = 0;
            for (int k = 0; k < 4; ++k)
                n = 2 * n + in.bit();
            if (n == 0) {
                out.push_back(0);
            } else {
                if (n > out.size())
                    return std::nullopt;
                out.push_back(out[out.size() - n]);
            }
            last_was_match = false;
        }
    }
    if (in.bad)
        return std::nullopt;
    if (consumed != nullptr)
        *consumed = in.at;
    return out;
}

std::vector<uint8_t> random_bytes(size_t count, uint32_t seed)
{
    std::mt19937 engine(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes)
        b = uint8_t(engine() >> 24);
    return bytes;
}

std::vector<uint8_t> fixture(const std::string& name)
{
    auto bytes = read_file(std::string(TESSOIR_FIXTURES) + "/output/" + name);
    if (!bytes)
        throw std::runtime_error("missing fixture " + name);
    return *bytes;
}
