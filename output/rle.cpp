#include "output/rle.h"

#include <array>
#include <deque>

#include "output/bios_header.h"

namespace tessoir {

namespace {

constexpr size_t MAX_LITERALS = 128;
constexpr size_t MIN_RUN = 3;
constexpr size_t MAX_RUN = 130;

struct Candidate {
    size_t end;     // where the unit would stop
    uint32_t cost;  // what is compared: bytes from `end` on, plus `end` for literals
};

// The minimum over a window of candidates that enter at its low end and leave at its high
// end, both moving down as the coder walks backwards through the source.
struct WindowMinimum {
    std::deque<Candidate> kept;  // ends falling, costs rising from front to back

    void enter(Candidate c) {
        while (!kept.empty() && kept.back().cost >= c.cost) kept.pop_back();
        kept.push_back(c);
    }
    void leave_above(size_t last_end) {
        while (!kept.empty() && kept.front().end > last_end) kept.pop_front();
    }
};

}  // namespace

std::vector<uint8_t> rle_compress(std::span<const uint8_t> src) {
    if (src.size() > RLE_MAX_SOURCE) return {};
    const size_t n = src.size();

    // cost(i): bytes of the shortest coding of src[i..n); unit[i]: the first unit of it, as
    // its length, with RUN_BIT set for a run. Filled from the end, so that each position
    // sees the best literal unit (any length up to 128, 1 + length bytes) and, inside a stretch
    // of equal bytes, the best run (any length from 3 up to the stretch's end, 2 bytes). The
    // windows keep the costs they need, so only the last few are kept here.
    constexpr uint16_t RUN_BIT = 0x8000;
    std::array<uint32_t, 4> recent_cost{};  // cost(j) at j % 4, for j from i + 1 to i + 3
    auto cost = [&](size_t j) -> uint32_t& { return recent_cost[j % 4]; };
    std::vector<uint16_t> unit(n, 0);
    WindowMinimum literal_ends;  // cost(j) + j over j in (i, i + 128]
    WindowMinimum run_ends;      // cost(j) over j in [i + 3, min(i + 130, stretch end)]
    size_t stretch_end = n;
    for (size_t i = n; i-- > 0;) {
        literal_ends.enter({i + 1, uint32_t(cost(i + 1) + i + 1)});
        literal_ends.leave_above(i + MAX_LITERALS);
        const Candidate literal = literal_ends.kept.front();
        uint32_t best = uint32_t(literal.cost - i + 1);
        unit[i] = uint16_t(literal.end - i);

        if (i + 1 == n || src[i] != src[i + 1]) {
            stretch_end = i + 1;
            run_ends.kept.clear();
        }
        if (stretch_end - i >= MIN_RUN) {
            run_ends.enter({i + MIN_RUN, cost(i + MIN_RUN)});
            run_ends.leave_above(i + MAX_RUN);
            const Candidate run = run_ends.kept.front();
            if (run.cost + 2 <= best) {
                best = run.cost + 2;
                unit[i] = uint16_t((run.end - i) | RUN_BIT);
            }
        }
        cost(i) = best;
    }

    std::vector<uint8_t> out;
    out.reserve(4 + cost(0));
    const auto header = bios_header(0x30, n);
    out.insert(out.end(), header.begin(), header.end());
    for (size_t i = 0; i < n;) {
        const size_t length = unit[i] & ~RUN_BIT;
        if (unit[i] & RUN_BIT) {
            out.push_back(uint8_t(0x80 | (length - MIN_RUN)));
            out.push_back(src[i]);
        } else {
            out.push_back(uint8_t(length - 1));
            out.insert(out.end(), src.begin() + i, src.begin() + i + length);
        }
        i += length;
    }
    return out;
}

}  // namespace tessoir
