// The searches' one source of randomness: a fixed seed and the same numbers on every machine
// and in every build (SplitMix64), never the clock.
#pragma once

#include <cstdint>

namespace tessoir {

struct SeededRandom {
    uint64_t state;

    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
    // In [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
};

}  // namespace tessoir
