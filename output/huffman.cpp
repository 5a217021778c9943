#include "output/huffman.h"

#include <algorithm>
#include <array>
#include <bit>

#include "output/bios_header.h"

namespace tessoir {

namespace {

// A node reaches its child pair at most this many pairs past its own (6-bit field).
constexpr int MAX_DISTANCE = 63;

struct Code {
    uint64_t bits = 0;
    int length = 0;
};

struct Slot {
    bool leaf = true;
    uint8_t symbol = 0;
    int child = -1;  // the child pair of an inner node
};

// A code tree as pairs of sibling nodes; pairs[0] holds the root's children.
struct Tree {
    struct Pair {
        std::array<Slot, 2> slots;
        int depth = 0;
        bool has_inner() const { return !slots[0].leaf || !slots[1].leaf; }
    };
    std::vector<Pair> pairs;
    std::array<Code, 256> codes{};
};

using Counts = std::array<uint64_t, 256>;
using Lengths = std::array<int, 256>;

// The used symbols, most frequent first (ties: lower value first).
std::vector<int> used_symbols(const Counts& counts, int symbol_count) {
    std::vector<int> used;
    for (int s = 0; s < symbol_count; ++s)
        if (counts[s] != 0) used.push_back(s);
    std::stable_sort(used.begin(), used.end(), [&](int a, int b) { return counts[a] > counts[b]; });
    return used;
}

// Optimal code lengths (Huffman's construction with two queues, leaves first on equal
// weights, which keeps the tree shallow). A lone symbol gets a 1-bit code.
Lengths optimal_lengths(const Counts& counts, const std::vector<int>& used) {
    Lengths lengths{};
    const size_t m = used.size();
    if (m == 1) lengths[used[0]] = 1;
    if (m < 2) return lengths;
    std::vector<uint64_t> weight(2 * m - 1);
    std::vector<size_t> parent(2 * m - 1, 0);
    for (size_t i = 0; i < m; ++i) weight[i] = counts[used[m - 1 - i]];  // lightest first
    size_t leaf = 0, inner = m;
    auto take = [&](size_t next) {
        if (leaf < m && (inner >= next || weight[leaf] <= weight[inner])) return leaf++;
        return inner++;
    };
    for (size_t next = m; next < 2 * m - 1; ++next) {
        const size_t a = take(next);
        const size_t b = take(next);
        weight[next] = weight[a] + weight[b];
        parent[a] = parent[b] = next;
    }
    std::vector<int> depth(2 * m - 1, 0);
    for (size_t k = 2 * m - 1; k-- > 0;)
        if (k != 2 * m - 2) depth[k] = depth[parent[k]] + 1;
    for (size_t i = 0; i < m; ++i) lengths[used[m - 1 - i]] = depth[i];
    return lengths;
}

// The code of a complete tree as near as can be: lengths L - 1 and L with L = ceil(log2 m),
// the shorter ones for the most frequent symbols. Optimal among codes no longer than L.
Lengths flat_lengths(const std::vector<int>& used) {
    Lengths lengths{};
    const size_t m = used.size();
    if (m < 2) return optimal_lengths({}, used);
    const int longest = std::bit_width(m - 1);
    const size_t shorter = (size_t(1) << longest) - m;
    for (size_t i = 0; i < m; ++i) lengths[used[i]] = i < shorter ? longest - 1 : longest;
    return lengths;
}

// The tree built depth by depth from the lengths: at each depth the inner nodes come first,
// then the leaves in symbol order. A lone symbol fills both children of the root.
Tree build_tree(const Lengths& lengths, const std::vector<int>& used) {
    std::vector<int> symbols = used;
    std::sort(symbols.begin(), symbols.end(),
              [&](int a, int b) { return lengths[a] != lengths[b] ? lengths[a] < lengths[b] : a < b; });
    std::vector<int> leaves_at(1, 0);
    for (int s : symbols) {
        if (size_t(lengths[s]) >= leaves_at.size()) leaves_at.resize(lengths[s] + 1, 0);
        ++leaves_at[lengths[s]];
    }
    if (symbols.size() == 1) {
        symbols.push_back(symbols[0]);
        leaves_at[1] = 2;
    }

    struct Node {
        int pair;  // -1: the root
        int slot;
        uint64_t code;
    };
    Tree tree;
    std::vector<bool> coded(256, false);
    std::vector<Node> inner = {{-1, 0, 0}};
    size_t next_symbol = 0;
    for (size_t depth = 1; depth < leaves_at.size(); ++depth) {
        std::vector<Node> nodes;
        for (const Node& parent : inner) {
            const int p = int(tree.pairs.size());
            tree.pairs.push_back({});
            tree.pairs.back().depth = int(depth);
            if (parent.pair >= 0) {
                Slot& slot = tree.pairs[parent.pair].slots[parent.slot];
                slot.leaf = false;
                slot.child = p;
            }
            nodes.push_back({p, 0, parent.code << 1});
            nodes.push_back({p, 1, parent.code << 1 | 1});
        }
        const size_t inner_count = nodes.size() - size_t(leaves_at[depth]);
        for (size_t k = inner_count; k < nodes.size(); ++k) {
            const int s = symbols[next_symbol++];
            tree.pairs[nodes[k].pair].slots[nodes[k].slot].symbol = uint8_t(s);
            if (!coded[s]) tree.codes[s] = {nodes[k].code, int(depth)};
            coded[s] = true;
        }
        nodes.resize(inner_count);
        inner = std::move(nodes);
    }
    return tree;
}

// Where each pair goes in the node table, so that every inner node reaches its child pair.
// Breadth-first order does not do: 256 equally frequent values already need a reach of 126.
// A pair becomes due when its parent is placed and must follow within 64 places. Due pairs
// are placed depth first (pairs without inner nodes first, as they make nothing more due,
// then the deepest); but when the due pairs have no place to spare (the k soonest are all
// due within the next k places), one of those k goes first. Empty when a deadline is missed,
// which the tests and the bench have never met.
std::vector<int> place_pairs(const Tree& tree) {
    struct Due {
        int deadline;
        int pair;
    };
    std::vector<int> position(tree.pairs.size(), -1);
    // Soonest deadline first: a pair placed later makes pairs due later.
    std::vector<Due> due = {{MAX_DISTANCE, 0}};
    for (int t = 0; !due.empty(); ++t) {
        size_t choices = due.size();
        for (size_t j = 0; j < due.size(); ++j) {
            if (due[j].deadline < t + int(j)) return {};
            if (due[j].deadline == t + int(j) && choices == due.size()) choices = j + 1;
        }
        size_t pick = 0;
        auto better = [&](const Due& a, const Due& b) {
            const Tree::Pair& pa = tree.pairs[a.pair];
            const Tree::Pair& pb = tree.pairs[b.pair];
            if (pa.has_inner() != pb.has_inner()) return !pa.has_inner();
            if (pa.depth != pb.depth) return pa.depth > pb.depth;
            return false;  // otherwise the sooner deadline
        };
        for (size_t j = 1; j < choices; ++j)
            if (better(due[j], due[pick])) pick = j;
        const Tree::Pair& placed = tree.pairs[due[pick].pair];
        position[due[pick].pair] = t;
        due.erase(due.begin() + long(pick));
        for (const Slot& slot : placed.slots)
            if (!slot.leaf) due.push_back({t + MAX_DISTANCE + 1, slot.child});
    }
    return position;
}

// The size byte and the nodes, padded to a 32-bit unit.
std::vector<uint8_t> node_table(const Tree& tree, const std::vector<int>& position) {
    const size_t pairs = tree.pairs.size();
    std::vector<uint8_t> table((2 + 2 * pairs + 3) & ~size_t(3), 0);
    table[0] = uint8_t(table.size() / 2 - 1);
    auto inner_node = [&](int own_position, int child) {
        const Tree::Pair& pair = tree.pairs[child];
        return uint8_t((position[child] - own_position - 1) | (pair.slots[0].leaf ? 0x80 : 0) |
                       (pair.slots[1].leaf ? 0x40 : 0));
    };
    table[1] = inner_node(-1, 0);
    for (size_t p = 0; p < pairs; ++p) {
        for (int k = 0; k < 2; ++k) {
            const Slot& slot = tree.pairs[p].slots[k];
            table[2 + 2 * position[p] + k] = slot.leaf ? slot.symbol : inner_node(position[p], slot.child);
        }
    }
    return table;
}

// Everything decided for one symbol size, before the bits are written.
struct Plan {
    int symbol_bits = 8;
    std::vector<uint8_t> table;
    std::array<Code, 256> codes{};
    size_t size = 0;  // of the whole stream
};

Plan plan_for(std::span<const uint8_t> src, int symbol_bits) {
    const int symbol_count = 1 << symbol_bits;
    Counts counts{};
    if (symbol_bits == 8) {
        for (uint8_t b : src) ++counts[b];
    } else {
        for (uint8_t b : src) {
            ++counts[b & 15];
            ++counts[b >> 4];
        }
    }
    std::vector<int> used = used_symbols(counts, symbol_count);
    if (used.empty()) used.push_back(0);

    Plan plan;
    plan.symbol_bits = symbol_bits;
    Lengths lengths = optimal_lengths(counts, used);
    Tree tree = build_tree(lengths, used);
    std::vector<int> position = place_pairs(tree);
    if (position.empty()) {
        // Never seen: the flat code's trees are placed for every symbol count (tested).
        lengths = flat_lengths(used);
        tree = build_tree(lengths, used);
        position = place_pairs(tree);
        if (position.empty()) return plan;
    }
    plan.table = node_table(tree, position);
    plan.codes = tree.codes;
    uint64_t bits = 0;
    for (int s : used) bits += counts[s] * uint64_t(lengths[s]);
    plan.size = 4 + plan.table.size() + 4 * ((bits + 31) / 32);
    return plan;
}

// Codes into 32-bit little-endian units, first bit in the top bit.
struct BitWriter {
    std::vector<uint8_t>& out;
    uint64_t pending = 0;
    int count = 0;  // bits in pending, below 32 between calls

    void put(Code code) {
        for (int left = code.length; left > 0;) {
            const int take = std::min(left, 32);
            left -= take;
            pending = (pending << take) | ((code.bits >> left) & ((uint64_t(1) << take) - 1));
            count += take;
            if (count >= 32) {
                count -= 32;
                unit(uint32_t(pending >> count));
            }
        }
    }
    void finish() {
        if (count > 0) unit(uint32_t(pending << (32 - count)));
        count = 0;
    }
    void unit(uint32_t word) {
        for (int k = 0; k < 4; ++k) out.push_back(uint8_t(word >> (8 * k)));
    }
};

}  // namespace

std::vector<uint8_t> huffman_compress(std::span<const uint8_t> src, HuffmanSymbols symbols) {
    if (src.size() > HUFFMAN_MAX_SOURCE || src.size() % 4 != 0) return {};
    Plan plan;
    if (symbols == HuffmanSymbols::FOUR_BITS) {
        plan = plan_for(src, 4);
    } else if (symbols == HuffmanSymbols::EIGHT_BITS) {
        plan = plan_for(src, 8);
    } else {
        plan = plan_for(src, 8);
        Plan four = plan_for(src, 4);
        if (four.size != 0 && (plan.size == 0 || four.size < plan.size)) plan = std::move(four);
    }
    if (plan.size == 0) return {};

    const auto header = bios_header(uint8_t(0x20 | plan.symbol_bits), src.size());
    std::vector<uint8_t> out(header.begin(), header.end());
    out.reserve(plan.size);
    out.insert(out.end(), plan.table.begin(), plan.table.end());
    BitWriter bits{out};
    if (plan.symbol_bits == 8) {
        for (uint8_t b : src) bits.put(plan.codes[b]);
    } else {
        for (uint8_t b : src) {
            bits.put(plan.codes[b & 15]);
            bits.put(plan.codes[b >> 4]);
        }
    }
    bits.finish();
    return out;
}

}  // namespace tessoir
