// The word every stream the console BIOS unpacks begins with: the format in its low byte, the
// unpacked length in the other 24 bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessoir {

inline std::array<uint8_t, 4> bios_header(uint8_t type, size_t length) {
    return {type, uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16)};
}

}  // namespace tessoir
