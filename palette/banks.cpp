#include "palette/banks.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <deque>
#include <numeric>
#include <set>

#include "palette/seeded_random.h"

namespace tessoir {

namespace {

using Clock = std::chrono::steady_clock;

// Moves the local search may weigh over all bank counts it tries: a fixed amount
// so that its result does not depend on the clock. Where a packing exists it is mostly found
// within a few thousand.
constexpr int64_t LOCAL_SEARCH_WORK = 1'000'000;
// Steps of the first, short branch and bound.
constexpr uint64_t QUICK_SEARCH_WORK = 2'000'000;
// Nodes between two looks at the clock, which costs more than a node.
constexpr uint64_t NODES_PER_CLOCK_LOOK = 1024;
// Times an item may be pushed out of an overfull bank before it is placed by first fit.
constexpr int OVERLOAD_REMOVALS = 4;
// Largest items the clique bound starts from, and the pairs it may test in all.
constexpr size_t CLIQUE_STARTS = 64;
constexpr size_t CLIQUE_WORK = 4'000'000;

// Bit count without a library call: the default target has no popcount instruction, and the
// call dominated the searches.
inline int bit_count(uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555ull;
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}

using Random = SeededRandom;

// Colour sets as ascending lists of colour indices, stored end to end.
struct SetList {
    std::vector<uint32_t> start{0};
    std::vector<uint16_t> colors;

    size_t size() const { return start.size() - 1; }
    std::span<const uint16_t> operator[](size_t i) const { return {colors.data() + start[i], start[i + 1] - start[i]}; }
    void add(std::span<const uint16_t> set) {
        colors.insert(colors.end(), set.begin(), set.end());
        start.push_back(static_cast<uint32_t>(colors.size()));
    }
};

// Bank contents as rows of colour bits.
struct BankRows {
    size_t words = 0;
    std::vector<uint64_t> bits;
    std::vector<int> sizes;

    explicit BankRows(size_t colors) : words((colors + 63) / 64) {}
    int count() const { return static_cast<int>(sizes.size()); }
    int open() {
        bits.resize(bits.size() + words, 0);
        sizes.push_back(0);
        return count() - 1;
    }
    bool has(int b, uint16_t c) const { return (bits[b * words + c / 64] >> (c % 64)) & 1; }
    int missing(int b, std::span<const uint16_t> set) const {
        int n = 0;
        for (uint16_t c : set) n += !has(b, c);
        return n;
    }
    void insert(int b, std::span<const uint16_t> set) {
        for (uint16_t c : set) {
            uint64_t& w = bits[b * words + c / 64];
            const uint64_t bit = uint64_t{1} << (c % 64);
            if (!(w & bit)) {
                w |= bit;
                ++sizes[b];
            }
        }
    }
    std::span<const uint64_t> row(int b) const { return {bits.data() + b * words, words}; }
};

// Banks made of the items given to each (assignment values 0 to banks - 1).
BankRows rows_of(const SetList& items, size_t colors, std::span<const int> assignment, int banks) {
    BankRows rows(colors);
    for (int b = 0; b < banks; ++b) rows.open();
    for (size_t i = 0; i < items.size(); ++i) rows.insert(assignment[i], items[i]);
    return rows;
}

bool row_within(std::span<const uint64_t> inner, std::span<const uint64_t> outer) {
    for (size_t w = 0; w < inner.size(); ++w)
        if (inner[w] & ~outer[w]) return false;
    return true;
}

int union_size(std::span<const uint64_t> a, std::span<const uint64_t> b) {
    int n = 0;
    for (size_t w = 0; w < a.size(); ++w) n += bit_count(a[w] | b[w]);
    return n;
}

// Drops banks that another bank contains and joins banks whose union still fits.
BankRows tidy(const BankRows& rows, int capacity) {
    std::vector<int> order(rows.count());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return rows.sizes[a] > rows.sizes[b]; });
    BankRows out(0);
    out.words = rows.words;
    for (int b : order) {
        int target = -1;
        for (int a = 0; a < out.count() && target < 0; ++a)
            if (row_within(rows.row(b), out.row(a)) || union_size(rows.row(b), out.row(a)) <= capacity) target = a;
        if (target < 0) target = out.open();
        for (size_t w = 0; w < rows.words; ++w) out.bits[target * rows.words + w] |= rows.bits[b * rows.words + w];
        out.sizes[target] = 0;
        for (uint64_t w : out.row(target)) out.sizes[target] += bit_count(w);
    }
    return out;
}

// --- Input ------------------------------------------------------------------------------------

struct Prepared {
    SetList tiles;                // every input tile, colours as indices
    SetList items;                // the distinct sets that no other set contains, largest first
    std::vector<uint16_t> words;  // colour word of each index, in order of first appearance
};

// Index sets of the tiles; the first tile over the capacity, if any, in `error`.
BankPacking prepare(std::span<const std::vector<uint16_t>> tile_colors, int capacity, Prepared& p) {
    BankPacking error;
    std::vector<int32_t> index_of(65536, -1);
    std::vector<uint16_t> set;
    for (size_t t = 0; t < tile_colors.size(); ++t) {
        std::vector<uint16_t> words = tile_colors[t];
        std::sort(words.begin(), words.end());
        words.erase(std::unique(words.begin(), words.end()), words.end());
        if (words.size() > static_cast<size_t>(capacity)) {
            error.error = BankPackError::TOO_MANY_COLORS;
            error.error_tile = t;
            error.error_color_count = words.size();
            return error;
        }
        set.clear();
        for (uint16_t w : words) {
            if (index_of[w] < 0) {
                index_of[w] = static_cast<int32_t>(p.words.size());
                p.words.push_back(w);
            }
            set.push_back(static_cast<uint16_t>(index_of[w]));
        }
        std::sort(set.begin(), set.end());
        p.tiles.add(set);
    }

    std::vector<uint32_t> order(p.tiles.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const auto sa = p.tiles[a], sb = p.tiles[b];
        if (sa.size() != sb.size()) return sa.size() > sb.size();
        if (!std::ranges::equal(sa, sb)) return std::ranges::lexicographical_compare(sa, sb);
        return a < b;
    });
    // Sets already inside a kept set add nothing: look them up through the kept sets holding
    // their rarest colour.
    std::vector<std::vector<uint32_t>> holders(p.words.size());
    for (size_t k = 0; k < order.size(); ++k) {
        const auto s = p.tiles[order[k]];
        if (s.empty()) break;
        if (k > 0 && std::ranges::equal(s, p.tiles[order[k - 1]])) continue;
        uint16_t rare = s[0];
        for (uint16_t c : s)
            if (holders[c].size() < holders[rare].size()) rare = c;
        bool inside = false;
        for (uint32_t m : holders[rare])
            if (std::ranges::includes(p.items[m], s)) {
                inside = true;
                break;
            }
        if (inside) continue;
        const auto id = static_cast<uint32_t>(p.items.size());
        p.items.add(s);
        for (uint16_t c : s) holders[c].push_back(id);
    }
    return error;
}

// --- Lower bound --------------------------------------------------------------------------------

int ceil_div(int a, int b) { return a <= 0 ? 0 : (a + b - 1) / b; }

// All colours must lie in some bank; sets that pairwise do not fit together need a bank each,
// and those banks have room for only so many other colours. Stops looking once above `enough`.
int lower_bound(const SetList& items, size_t colors, int capacity, int enough) {
    int best = ceil_div(static_cast<int>(colors), capacity);
    const size_t n = items.size();
    std::vector<uint32_t> mark(colors, 0), in_union(colors, 0);
    uint32_t epoch = 0, union_epoch = 0;
    auto conflicts = [&](uint32_t a, uint32_t b) {  // `a` marked with the current epoch
        const auto sa = items[a], sb = items[b];
        if (sa.size() + sb.size() <= static_cast<size_t>(capacity)) return false;
        size_t common = 0;
        for (uint16_t c : sb) common += mark[c] == epoch;
        return sa.size() + sb.size() - common > static_cast<size_t>(capacity);
    };
    std::vector<uint32_t> candidates, next;
    size_t work = 0;
    for (size_t s = 0; s < std::min(n, CLIQUE_STARTS) && best <= enough && work < CLIQUE_WORK; ++s) {
        candidates.resize(n);
        std::iota(candidates.begin(), candidates.end(), 0);
        uint32_t member = static_cast<uint32_t>(s);
        int clique = 0, union_count = 0, spare = 0;
        ++union_epoch;
        while (true) {
            ++clique;
            for (uint16_t c : items[member])
                if (in_union[c] != union_epoch) {
                    in_union[c] = union_epoch;
                    ++union_count;
                }
            spare += capacity - static_cast<int>(items[member].size());
            best = std::max(best, clique + ceil_div(static_cast<int>(colors) - union_count - spare, capacity));
            if (best > enough) break;
            ++epoch;
            for (uint16_t c : items[member]) mark[c] = epoch;
            next.clear();
            work += candidates.size();
            for (uint32_t c : candidates)
                if (c != member && conflicts(member, c)) next.push_back(c);
            if (next.empty()) break;
            candidates.swap(next);
            member = candidates.front();  // the largest: items are largest first
        }
    }
    return best;
}

// --- Constructive heuristics ------------------------------------------------------------------

enum class Fit { first, best_fusion, best_fusion_open };

// Items largest first into the first bank they fit (Fit::first), or the fitting bank that shares
// the most colours with them; with no colour shared, Fit::best_fusion takes the first fitting
// bank and Fit::best_fusion_open a new bank.
BankRows place_greedily(const SetList& items, size_t colors, int capacity, Fit fit) {
    BankRows rows(colors);
    for (size_t i = 0; i < items.size(); ++i) {
        const auto s = items[i];
        int target = -1, target_missing = INT_MAX;
        for (int b = 0; b < rows.count(); ++b) {
            const int m = rows.missing(b, s);
            if (rows.sizes[b] + m > capacity) continue;
            if (fit == Fit::first) {
                target = b;
                break;
            }
            if (m < target_missing) {
                target = b;
                target_missing = m;
            }
        }
        if (target < 0 || (fit == Fit::best_fusion_open && target_missing == static_cast<int>(s.size())))
            target = rows.open();
        rows.insert(target, s);
    }
    return rows;
}

// Items go to the bank that shares the most colours with them even when it overflows; the bank
// then sheds the items that free the most colours until it fits, and they queue again. An item
// pushed out too often is placed by first fit.
BankRows overload_and_remove(const SetList& items, size_t colors, int capacity) {
    BankRows rows(colors);
    std::vector<std::vector<uint32_t>> counts;  // per bank, items holding each colour
    std::vector<std::vector<uint32_t>> members;
    std::vector<int> removals(items.size(), 0);
    std::deque<uint32_t> queue(items.size());
    std::iota(queue.begin(), queue.end(), 0);

    auto add = [&](int b, uint32_t i) {
        rows.insert(b, items[i]);
        for (uint16_t c : items[i]) ++counts[b][c];
        members[b].push_back(i);
    };
    auto open = [&]() {
        counts.emplace_back(colors, 0);
        members.emplace_back();
        return rows.open();
    };
    auto first_fit = [&](uint32_t i) {
        for (int b = 0; b < rows.count(); ++b)
            if (rows.sizes[b] + rows.missing(b, items[i]) <= capacity) return add(b, i);
        add(open(), i);
    };

    while (!queue.empty()) {
        const uint32_t i = queue.front();
        queue.pop_front();
        const auto s = items[i];
        int target = -1, target_missing = INT_MAX;
        for (int b = 0; b < rows.count(); ++b) {
            const int m = rows.missing(b, s);
            if (m < target_missing || (m == target_missing && rows.sizes[b] < rows.sizes[target])) {
                target = b;
                target_missing = m;
            }
        }
        if (target < 0 || target_missing == static_cast<int>(s.size())) {
            first_fit(i);
            continue;
        }
        add(target, i);
        while (rows.sizes[target] > capacity) {
            // The member whose leaving frees the most colours; the latest among equals.
            size_t out = 0;
            int freed_most = -1;
            for (size_t k = 0; k < members[target].size(); ++k) {
                int freed = 0;
                for (uint16_t c : items[members[target][k]]) freed += counts[target][c] == 1;
                if (freed >= freed_most) {
                    freed_most = freed;
                    out = k;
                }
            }
            const uint32_t j = members[target][out];
            members[target].erase(members[target].begin() + static_cast<std::ptrdiff_t>(out));
            for (uint16_t c : items[j])
                if (--counts[target][c] == 0) {
                    rows.bits[target * rows.words + c / 64] &= ~(uint64_t{1} << (c % 64));
                    --rows.sizes[target];
                }
            if (++removals[j] > OVERLOAD_REMOVALS) {
                first_fit(j);
            } else {
                queue.push_back(j);
            }
        }
    }
    BankRows out(colors);
    for (int b = 0; b < rows.count(); ++b)
        if (!members[b].empty()) {
            const int o = out.open();
            std::copy_n(rows.bits.begin() + b * rows.words, rows.words, out.bits.begin() + o * rows.words);
            out.sizes[o] = rows.sizes[b];
        }
    return out;
}

// For colour sets far over the bank limit, where only a count is wanted, and banks and colours
// may be many: each item joins the fitting bank that shares the most colours with it (found
// through the banks holding each colour), else the first bank with room, else a new bank.
int count_banks_roughly(const SetList& items, size_t colors, int capacity) {
    std::vector<std::vector<uint32_t>> holders(colors);
    std::vector<std::vector<uint16_t>> banks;
    std::vector<std::set<uint32_t>> by_room(capacity + 1);  // banks by free slots
    std::vector<int> shared;
    std::vector<uint32_t> touched;
    for (size_t i = 0; i < items.size(); ++i) {
        const auto set = items[i];
        const int size = static_cast<int>(set.size());
        touched.clear();
        for (uint16_t c : set)
            for (uint32_t b : holders[c])
                if (shared[b]++ == 0) touched.push_back(b);
        uint32_t target = UINT32_MAX;
        int target_shared = 0;
        for (uint32_t b : touched) {
            const int room = capacity - static_cast<int>(banks[b].size());
            if (size - shared[b] <= room && (shared[b] > target_shared || (shared[b] == target_shared && b < target))) {
                target = b;
                target_shared = shared[b];
            }
        }
        for (uint32_t b : touched) shared[b] = 0;
        if (target == UINT32_MAX)
            for (int room = size; room <= capacity; ++room)
                if (!by_room[room].empty()) target = std::min(target, *by_room[room].begin());
        if (target == UINT32_MAX) {
            target = static_cast<uint32_t>(banks.size());
            banks.emplace_back();
            shared.push_back(0);
        } else {
            by_room[capacity - banks[target].size()].erase(target);
        }
        std::vector<uint16_t>& bank = banks[target];
        for (uint16_t c : set)
            if (std::find(bank.begin(), bank.end(), c) == bank.end()) {
                bank.push_back(c);
                holders[c].push_back(target);
            }
        by_room[capacity - bank.size()].insert(target);
    }
    return static_cast<int>(banks.size());
}

// --- Local search -------------------------------------------------------------------------------

// The first bank holding each item.
std::vector<int> assignment_of(const SetList& items, const BankRows& rows) {
    std::vector<int> a(items.size(), 0);
    for (size_t i = 0; i < items.size(); ++i)
        for (int b = 0; b < rows.count(); ++b)
            if (rows.missing(b, items[i]) == 0) {
                a[i] = b;
                break;
            }
    return a;
}

// A start for k banks from a packing with more: the smallest banks are dissolved and their items
// go, largest first, where they add the fewest colours, overflowing or not.
std::vector<int> squeeze(const SetList& items, size_t colors, const BankRows& rows, int k) {
    std::vector<int> a = assignment_of(items, rows);
    std::vector<int> item_count(rows.count(), 0);
    for (int b : a) ++item_count[b];
    std::vector<int> order(rows.count());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        if (rows.sizes[x] != rows.sizes[y]) return rows.sizes[x] > rows.sizes[y];
        return item_count[x] > item_count[y];
    });
    std::vector<int> renumber(rows.count(), -1);
    for (int r = 0; r < k; ++r) renumber[order[r]] = r;
    BankRows kept(colors);
    for (int b = 0; b < k; ++b) kept.open();
    for (size_t i = 0; i < items.size(); ++i)
        if (renumber[a[i]] >= 0) {
            a[i] = renumber[a[i]];
            kept.insert(a[i], items[i]);
        } else {
            a[i] = -1;
        }
    for (size_t i = 0; i < items.size(); ++i) {
        if (a[i] >= 0) continue;
        int target = 0, target_missing = INT_MAX;
        for (int b = 0; b < k; ++b) {
            const int m = kept.missing(b, items[i]);
            if (m < target_missing || (m == target_missing && kept.sizes[b] < kept.sizes[target])) {
                target = b;
                target_missing = m;
            }
        }
        a[i] = target;
        kept.insert(target, items[i]);
    }
    return a;
}

// Items as colour bit rows, for the searches (which run only where colours are few).
struct ItemBits {
    size_t words;
    std::vector<uint64_t> bits;

    ItemBits(const SetList& items, size_t colors) : words((colors + 63) / 64), bits(items.size() * words, 0) {
        for (size_t i = 0; i < items.size(); ++i)
            for (uint16_t c : items[i]) bits[i * words + c / 64] |= uint64_t{1} << (c % 64);
    }
    const uint64_t* row(size_t i) const { return bits.data() + i * words; }
};

// Colours of `a` that `b` lacks.
int count_missing(const uint64_t* a, const uint64_t* b, size_t words) {
    int n = 0;
    for (size_t w = 0; w < words; ++w) n += bit_count(a[w] & ~b[w]);
    return n;
}

int count_common(const uint64_t* a, const uint64_t* b, size_t words) {
    int n = 0;
    for (size_t w = 0; w < words; ++w) n += bit_count(a[w] & b[w]);
    return n;
}

// Tabu search over item moves towards k banks without overflow, from the given assignment.
// Minimises the colours over capacity, then the colours over all banks. Each move looks at the
// items of one overfull bank, those that hold a colour no other item there holds where any do,
// against every other bank; one such look costs one unit of `work`.
bool tabu_search(const SetList& items, const ItemBits& item_bits, size_t colors, int capacity, int k,
                 std::vector<int>& a, Random& rng, int64_t& work) {
    const size_t n = items.size();
    const size_t words = item_bits.words;
    std::vector<uint32_t> counts(static_cast<size_t>(k) * colors, 0);
    std::vector<uint64_t> present(k * words, 0), single(k * words, 0);  // colours held once
    std::vector<int> sizes(k, 0);
    std::vector<std::vector<uint32_t>> members(k);
    std::vector<uint32_t> position(n);
    auto over = [&](int size) { return std::max(0, size - capacity); };
    auto add_color = [&](int b, uint16_t c) {
        uint32_t& held = counts[b * colors + c];
        const uint64_t bit = uint64_t{1} << (c % 64);
        const size_t w = b * words + c / 64;
        if (held == 0) {
            present[w] |= bit;
            single[w] |= bit;
            ++sizes[b];
        } else if (held == 1) {
            single[w] &= ~bit;
        }
        ++held;
    };
    auto remove_color = [&](int b, uint16_t c) {
        uint32_t& held = counts[b * colors + c];
        const uint64_t bit = uint64_t{1} << (c % 64);
        const size_t w = b * words + c / 64;
        --held;
        if (held == 0) {
            present[w] &= ~bit;
            single[w] &= ~bit;
            --sizes[b];
        } else if (held == 1) {
            single[w] |= bit;
        }
    };
    for (size_t i = 0; i < n; ++i) {
        position[i] = static_cast<uint32_t>(members[a[i]].size());
        members[a[i]].push_back(static_cast<uint32_t>(i));
        for (uint16_t c : items[i]) add_color(a[i], c);
    }
    int cost = 0;
    for (int size : sizes) cost += over(size);
    int best_cost = cost;
    std::vector<int> best = a;
    std::vector<int64_t> tabu_until(n * k, 0);
    std::vector<int> overfull;
    std::vector<std::pair<uint32_t, int>> movable;  // item, colours its leaving frees
    int64_t step = 0;
    while (cost > 0 && work > 0) {
        ++step;
        overfull.clear();
        for (int b = 0; b < k; ++b)
            if (sizes[b] > capacity) overfull.push_back(b);
        const int from = overfull[rng.below(static_cast<uint32_t>(overfull.size()))];
        movable.clear();
        for (uint32_t i : members[from]) {
            const int freed = count_common(item_bits.row(i), single.data() + from * words, words);
            if (freed > 0) movable.emplace_back(i, freed);
        }
        if (movable.empty())
            for (uint32_t i : members[from]) movable.emplace_back(i, 0);
        work -= static_cast<int64_t>(members[from].size()) + k;
        int move_delta = INT_MAX, move_spread = INT_MAX, ties = 0;
        uint32_t move_item = 0;
        int move_to = -1;
        for (auto [i, freed] : movable) {
            const int leave = over(sizes[from] - freed) - over(sizes[from]);
            for (int to = 0; to < k; ++to) {
                if (to == from) continue;
                const int added = count_missing(item_bits.row(i), present.data() + to * words, words);
                const int delta = leave + over(sizes[to] + added) - over(sizes[to]);
                const int spread = added - freed;
                if (tabu_until[i * k + to] > step && cost + delta >= best_cost) continue;
                if (delta < move_delta || (delta == move_delta && spread < move_spread)) {
                    move_delta = delta;
                    move_spread = spread;
                    ties = 1;
                    move_item = i;
                    move_to = to;
                } else if (delta == move_delta && spread == move_spread && rng.below(++ties) == 0) {
                    move_item = i;
                    move_to = to;
                }
            }
        }
        work -= static_cast<int64_t>(movable.size()) * (k - 1);
        if (move_to < 0) continue;
        auto& source = members[from];
        const uint32_t last = source.back();
        source[position[move_item]] = last;
        position[last] = position[move_item];
        source.pop_back();
        position[move_item] = static_cast<uint32_t>(members[move_to].size());
        members[move_to].push_back(move_item);
        for (uint16_t c : items[move_item]) {
            remove_color(from, c);
            add_color(move_to, c);
        }
        a[move_item] = move_to;
        tabu_until[move_item * k + from] = step + 7 + rng.below(10);
        cost += move_delta;
        if (cost < best_cost) {
            best_cost = cost;
            best = a;
        }
    }
    if (cost == 0) return true;
    a = best;
    return false;
}

// --- Exact search -------------------------------------------------------------------------------

// Branch and bound over bank contents: an item already inside a bank needs nothing more; the
// open item with the fewest banks it fits goes into each of them in turn (the fewest added
// colours first, one new bank at most). Each open item carries the number of banks it fits,
// which only the bank changed by the last step can alter.
struct OpenItem {
    uint32_t item;
    int fits;  // existing banks
};

// The work the searches may do, counted over all of them: a node and each open item it looks
// at is a step. Only the safety limit looks at the clock.
struct SearchBudget {
    Clock::time_point deadline;
    uint64_t limit = 0;  // steps
    uint64_t steps = 0;
    uint64_t nodes = 0;
    bool timed_out = false;
};

struct Search {
    const ItemBits& items;
    std::span<const int> item_sizes;
    int capacity;
    int k;
    size_t words;
    std::vector<uint64_t> rows;  // k rows, `used` of them in use
    std::vector<int> sizes;
    int used = 0;
    std::vector<std::vector<OpenItem>> open{};  // per depth
    std::vector<uint64_t> saved{};              // per depth, the row changed there
    std::vector<uint64_t> spare;                // two scratch rows
    std::vector<uint32_t> clique{};
    SearchBudget& budget;
    bool stopped = false;
};

// Items that fit no existing bank and pairwise not together each need a new bank.
bool room_for_new_banks(Search& s, std::span<const OpenItem> open) {
    s.clique.clear();
    size_t seen = 0;
    for (const OpenItem& o : open) {
        if (o.fits > 0) continue;
        if (++seen > 64) break;
        const uint64_t* a = s.items.row(o.item);
        bool apart = true;
        for (uint32_t m : s.clique) {
            const uint64_t* b = s.items.row(m);
            int joined = 0;
            for (size_t w = 0; w < s.words; ++w) joined += bit_count(a[w] | b[w]);
            if (joined <= s.capacity) {
                apart = false;
                break;
            }
        }
        if (apart) s.clique.push_back(o.item);
    }
    return static_cast<int>(s.clique.size()) <= s.k - s.used;
}

// `changed`: the bank the last step grew (-1 at the start); `before`: its row until then (null
// for a bank opened by that step).
bool descend(Search& s, size_t depth, int changed, const uint64_t* before, int before_size) {
    SearchBudget& budget = s.budget;
    budget.steps += 1 + s.open[depth].size();
    if (budget.steps > budget.limit) {
        s.stopped = true;
    } else if (budget.nodes++ % NODES_PER_CLOCK_LOOK == 0 && Clock::now() >= budget.deadline) {
        s.stopped = budget.timed_out = true;
    }
    if (s.stopped) return false;
    const size_t words = s.words;
    const bool can_open = s.used < s.k;
    std::vector<OpenItem>& next = s.open[depth + 1];
    next.clear();
    size_t pick = 0;
    int pick_options = INT_MAX;
    const uint64_t* row = changed >= 0 ? s.rows.data() + changed * words : nullptr;
    for (OpenItem o : s.open[depth]) {
        if (row) {
            const uint64_t* item = s.items.row(o.item);
            const int m = count_missing(item, row, words);
            if (m == 0) continue;
            const bool fitted = before && before_size + count_missing(item, before, words) <= s.capacity;
            o.fits += (s.sizes[changed] + m <= s.capacity) - fitted;
        }
        const int options = o.fits + can_open;
        if (options == 0) return false;
        if (options < pick_options) {  // items come largest first: the largest among equals
            pick = next.size();
            pick_options = options;
        }
        next.push_back(o);
    }
    if (next.empty()) return true;

    // Colours no bank holds yet must fit into the room left.
    uint64_t* covered = s.spare.data();
    uint64_t* wanted = covered + words;
    std::fill_n(covered, 2 * words, 0);
    int room = (s.k - s.used) * s.capacity;
    for (int b = 0; b < s.used; ++b) {
        room += s.capacity - s.sizes[b];
        for (size_t w = 0; w < words; ++w) covered[w] |= s.rows[b * words + w];
    }
    for (const OpenItem& o : next)
        for (size_t w = 0; w < words; ++w) wanted[w] |= s.items.row(o.item)[w];
    if (count_missing(wanted, covered, words) > room) return false;
    if (!room_for_new_banks(s, next)) return false;

    const uint32_t item = next[pick].item;
    const uint64_t* bits = s.items.row(item);
    std::vector<std::pair<int, int>> choices;  // added colours, bank (-1: a new one)
    for (int b = 0; b < s.used; ++b) {
        const int m = count_missing(bits, s.rows.data() + b * words, words);
        if (s.sizes[b] + m <= s.capacity) choices.emplace_back(m, b);
    }
    // A new bank before an existing one that shares no colour with the item.
    if (can_open) choices.emplace_back(s.item_sizes[item], -1);
    std::sort(choices.begin(), choices.end());
    uint64_t* save = s.saved.data() + depth * words;
    for (auto [added, b] : choices) {
        if (b < 0) {
            b = s.used++;
            std::copy_n(bits, words, s.rows.begin() + b * words);
            s.sizes[b] = added;
            if (descend(s, depth + 1, b, nullptr, 0)) return true;
            --s.used;
        } else {
            const int size = s.sizes[b];
            uint64_t* target = s.rows.data() + b * words;
            std::copy_n(target, words, save);
            for (size_t w = 0; w < words; ++w) target[w] |= bits[w];
            s.sizes[b] += added;
            if (descend(s, depth + 1, b, save, size)) return true;
            std::copy_n(save, words, target);
            s.sizes[b] = size;
        }
        if (s.stopped) return false;
    }
    return false;
}

enum class SearchOutcome { found, impossible, stopped };

// Stops where the budget's steps, counted over all calls, pass its limit.
SearchOutcome search_banks(const SetList& items, const ItemBits& item_bits, size_t colors, int capacity, int k,
                           SearchBudget& budget, BankRows& found) {
    std::vector<int> item_sizes(items.size());
    for (size_t i = 0; i < items.size(); ++i) item_sizes[i] = static_cast<int>(items[i].size());
    const size_t words = item_bits.words;
    Search s{.items = item_bits,
             .item_sizes = item_sizes,
             .capacity = capacity,
             .k = k,
             .words = words,
             .rows = std::vector<uint64_t>(k * words, 0),
             .sizes = std::vector<int>(k, 0),
             .spare = std::vector<uint64_t>(2 * words, 0),
             .budget = budget};
    // Each step adds a colour to some bank.
    const size_t depths = static_cast<size_t>(k) * capacity + 2;
    s.open.resize(depths + 1);
    s.saved.resize(depths * words);
    for (uint32_t i = 0; i < items.size(); ++i) s.open[0].push_back({i, 0});
    const bool ok = descend(s, 0, -1, nullptr, 0);
    if (ok) {
        found = BankRows(colors);
        for (int b = 0; b < s.used; ++b) {
            found.open();
            std::copy_n(s.rows.begin() + b * words, words, found.bits.begin() + b * words);
            found.sizes[b] = s.sizes[b];
        }
        return SearchOutcome::found;
    }
    return s.stopped ? SearchOutcome::stopped : SearchOutcome::impossible;
}

// --- Result -------------------------------------------------------------------------------------

void fill_result(const Prepared& p, const BankRows& rows, BankPacking& result) {
    const int banks = rows.count();
    std::vector<std::vector<uint16_t>> color_words(banks);
    for (int b = 0; b < banks; ++b)
        for (size_t c = 0; c < p.words.size(); ++c)
            if (rows.has(b, static_cast<uint16_t>(c))) color_words[b].push_back(p.words[c]);
    std::vector<size_t> first_tile(banks, SIZE_MAX);
    for (size_t t = 0; t < p.tiles.size(); ++t)
        if (!p.tiles[t].empty())
            for (int b = 0; b < banks; ++b)
                if (first_tile[b] == SIZE_MAX && rows.missing(b, p.tiles[t]) == 0) first_tile[b] = t;
    std::vector<int> order(banks);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        if (first_tile[a] != first_tile[b]) return first_tile[a] < first_tile[b];
        return color_words[a] < color_words[b];
    });
    result.banks.clear();
    for (int b : order) result.banks.push_back(color_words[b]);
    result.tile_banks.assign(p.tiles.size(), {});
    for (size_t t = 0; t < p.tiles.size(); ++t)
        for (int r = 0; r < banks; ++r)
            if (rows.missing(order[r], p.tiles[t]) == 0) result.tile_banks[t].push_back(static_cast<uint8_t>(r));
}

}  // namespace

BankPacking pack_banks(std::span<const std::vector<uint16_t>> tile_colors, const BankPackOptions& options) {
    const auto start = Clock::now();
    BankPacking result;
    if (options.capacity < 1 || options.capacity > 255 || options.max_banks < 1 || options.max_banks > MAX_BANKS) {
        result.error = BankPackError::BAD_OPTIONS;
        return result;
    }
    const int capacity = options.capacity;
    Prepared p;
    result = prepare(tile_colors, capacity, p);
    if (result.error != BankPackError::NONE) return result;
    const SetList& items = p.items;
    const size_t colors = p.words.size();

    int bound = lower_bound(items, colors, capacity, options.max_banks);
    if (bound > options.max_banks) {
        result.banks_needed = count_banks_roughly(items, colors, capacity);
        result.heuristic_banks = result.banks_needed;
        result.lower_bound = bound;
        result.proven = result.banks_needed == bound;
        result.error = BankPackError::TOO_MANY_BANKS;
        return result;
    }
    BankRows best(colors);
    for (Fit fit : {Fit::first, Fit::best_fusion, Fit::best_fusion_open}) {
        BankRows rows = tidy(place_greedily(items, colors, capacity, fit), capacity);
        if (fit == Fit::first || rows.count() < best.count()) best = std::move(rows);
    }
    if (best.count() > bound) {
        BankRows rows = tidy(overload_and_remove(items, colors, capacity), capacity);
        if (rows.count() < best.count()) best = std::move(rows);
    }

    if (best.count() > bound) {
        const ItemBits item_bits(items, colors);
        SearchBudget budget;
        budget.deadline = start + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(std::max(0.0, options.time_limit)));
        // Branch and bound towards fewer banks, until its steps in all reach `limit`.
        auto search = [&](uint64_t limit) {
            budget.limit = limit;
            while (best.count() > bound && budget.steps < limit && !budget.timed_out) {
                BankRows found(colors);
                const SearchOutcome outcome =
                    search_banks(items, item_bits, colors, capacity, best.count() - 1, budget, found);
                if (outcome == SearchOutcome::found) {
                    best = tidy(found, capacity);
                } else {
                    if (outcome == SearchOutcome::impossible) bound = best.count();
                    break;
                }
            }
        };
        // A short search first: one bank over the bound is often proven the fewest in a few nodes,
        // which spares the local search's work.
        search(std::min(options.effort, QUICK_SEARCH_WORK));

        Random rng{options.seed};
        int64_t work = LOCAL_SEARCH_WORK;
        for (int k = best.count() - 1; k >= bound && work > 0; --k) {
            std::vector<int> a = squeeze(items, colors, best, k);
            if (!tabu_search(items, item_bits, colors, capacity, k, a, rng, work)) break;
            best = tidy(rows_of(items, colors, a, k), capacity);
            k = best.count();
        }
        result.heuristic_banks = best.count();
        search(options.effort);
        result.effort_used = std::min(budget.steps, options.effort);
        result.timed_out = budget.timed_out;
    } else {
        result.heuristic_banks = best.count();
    }

    result.banks_needed = best.count();
    result.lower_bound = std::min(bound, best.count());
    result.proven = result.banks_needed == result.lower_bound;
    if (result.banks_needed > options.max_banks) {
        result.error = BankPackError::TOO_MANY_BANKS;
        return result;
    }
    fill_result(p, best, result);
    return result;
}

int first_fit_decreasing_banks(std::span<const std::vector<uint16_t>> tile_colors, int capacity) {
    std::vector<std::vector<uint16_t>> sets;
    for (const auto& t : tile_colors) {
        std::vector<uint16_t> s = t;
        std::sort(s.begin(), s.end());
        s.erase(std::unique(s.begin(), s.end()), s.end());
        if (s.size() <= static_cast<size_t>(capacity)) sets.push_back(std::move(s));
    }
    std::stable_sort(sets.begin(), sets.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    std::vector<std::vector<uint16_t>> banks;
    std::vector<uint16_t> joined;
    for (const auto& s : sets) {
        bool placed = false;
        for (auto& bank : banks) {
            joined.clear();
            std::set_union(bank.begin(), bank.end(), s.begin(), s.end(), std::back_inserter(joined));
            if (joined.size() <= static_cast<size_t>(capacity)) {
                bank = joined;
                placed = true;
                break;
            }
        }
        if (!placed && !s.empty()) banks.push_back(s);
    }
    return static_cast<int>(banks.size());
}

}  // namespace tessoir
