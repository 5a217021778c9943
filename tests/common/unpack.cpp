#include "common/unpack.h"

std::optional<std::vector<uint8_t>> lz77_decode(std::span<const uint8_t> stream, size_t* consumed) {
    if (stream.size() < 4 || stream[0] != 0x10) return std::nullopt;
    const size_t length = stream[1] | (stream[2] << 8) | (stream[3] << 16);
    std::vector<uint8_t> out;
    size_t at = 4;
    while (out.size() < length) {
        if (at >= stream.size()) return std::nullopt;
        uint8_t flags = stream[at++];
        for (int bit = 7; bit >= 0 && out.size() < length; --bit) {
            if ((flags >> bit & 1) == 0) {
                if (at >= stream.size()) return std::nullopt;
                out.push_back(stream[at++]);
            } else {
                if (at + 1 >= stream.size()) return std::nullopt;
                size_t count = (stream[at] >> 4) + 3;
                size_t distance = (((stream[at] & 15) << 8) | stream[at + 1]) + 1;
                at += 2;
                if (distance > out.size()) return std::nullopt;
                for (size_t k = 0; k < count; ++k) out.push_back(out[out.size() - distance]);
            }
        }
    }
    if (consumed != nullptr)
        *consumed = at;
    else if (at != stream.size())
        return std::nullopt;  // the encoder never leaves bytes behind the last unit
    return out;
}

std::optional<std::vector<uint8_t>> lz77_decode_vram(std::span<const uint8_t> stream, uint8_t old) {
    if (stream.size() < 4 || stream[0] != 0x10) return std::nullopt;
    const size_t length = stream[1] | (stream[2] << 8) | (stream[3] << 16);
    std::vector<uint8_t> memory(length + (length & 1), old);
    size_t written = 0;
    uint8_t waiting = 0;  // the even byte of the halfword being collected
    auto put = [&](uint8_t byte) {
        if (written % 2 == 0) {
            waiting = byte;
        } else {
            memory[written - 1] = waiting;
            memory[written] = byte;
        }
        ++written;
    };
    size_t at = 4;
    while (written < length) {
        if (at >= stream.size()) return std::nullopt;
        uint8_t flags = stream[at++];
        for (int bit = 7; bit >= 0 && written < length; --bit) {
            if ((flags >> bit & 1) == 0) {
                if (at >= stream.size()) return std::nullopt;
                put(stream[at++]);
            } else {
                if (at + 1 >= stream.size()) return std::nullopt;
                size_t count = (stream[at] >> 4) + 3;
                size_t distance = (((stream[at] & 15) << 8) | stream[at + 1]) + 1;
                at += 2;
                if (distance > written || count > length - written) return std::nullopt;
                for (size_t k = 0; k < count; ++k) put(memory[written - distance]);
            }
        }
    }
    if (at != stream.size()) return std::nullopt;
    memory.resize(length);
    return memory;
}

namespace {

struct BitReader {
    std::span<const uint8_t> in;
    size_t at = 0;
    uint8_t tag = 0;
    int bits = 0;
    bool bad = false;

    int byte() {
        if (at >= in.size()) {
            bad = true;
            return 0;
        }
        return in[at++];
    }
    unsigned bit() {
        if (bits == 0) {
            tag = uint8_t(byte());
            bits = 8;
        }
        --bits;
        return (tag >> bits) & 1;
    }
    uint32_t gamma() {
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

std::optional<std::vector<uint8_t>> aplib_depack(std::span<const uint8_t> stream, size_t* consumed) {
    BitReader in{stream};
    std::vector<uint8_t> out;
    out.push_back(uint8_t(in.byte()));
    bool last_was_match = false;
    bool offset_set = false;
    uint32_t r0 = 0;
    auto copy = [&](uint32_t offset, uint32_t length) {
        if (offset == 0 || offset > out.size()) return false;
        for (uint32_t k = 0; k < length; ++k) out.push_back(out[out.size() - offset]);
        return true;
    };
    while (!in.bad) {
        if (in.bit() == 0) {
            out.push_back(uint8_t(in.byte()));
            last_was_match = false;
        } else if (in.bit() == 0) {
            uint32_t high = in.gamma();
            if (!last_was_match && high == 2) {
                if (!offset_set || !copy(r0, in.gamma())) return std::nullopt;
            } else {
                high -= last_was_match ? 2 : 3;
                uint32_t offset = (high << 8) + uint32_t(in.byte());
                uint32_t length = in.gamma();
                if (offset >= 32000) ++length;
                if (offset >= 1280) ++length;
                if (offset < 128) length += 2;
                if (!copy(offset, length)) return std::nullopt;
                r0 = offset;
                offset_set = true;
            }
            last_was_match = true;
        } else if (in.bit() == 0) {
            uint32_t b = uint32_t(in.byte());
            uint32_t offset = b >> 1;
            if (offset == 0) break;
            if (!copy(offset, 2 + (b & 1))) return std::nullopt;
            r0 = offset;
            offset_set = true;
            last_was_match = true;
        } else {
            uint32_t n = 0;
            for (int k = 0; k < 4; ++k) n = 2 * n + in.bit();
            if (n == 0) {
                out.push_back(0);
            } else {
                if (n > out.size()) return std::nullopt;
                out.push_back(out[out.size() - n]);
            }
            last_was_match = false;
        }
    }
    if (in.bad) return std::nullopt;
    if (consumed != nullptr) *consumed = in.at;
    return out;
}
