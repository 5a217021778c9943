#include "palette/banks.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <climits>
#include <deque>
#include <numeric>

namespace {

using Clock = std::chrono::steady_clock;

// Colour-index probes the local search may spend over all bank counts it tries: a fixed amount
// so that its result does not depend on the clock (about 20 ms here).
constexpr int64_t LOCAL_SEARCH_WORK = 40'000'000;
// Times an item may be pushed out of an overfull bank before it is placed by first fit.
constexpr int OVERLOAD_REMOVALS = 4;
// Largest starts tried for the clique bound.
constexpr size_t CLIQUE_STARTS = 64;

struct Random {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
};

// Colour sets as ascending lists of colour indices, stored end to end.
struct SetList {
    std::vector<uint32_t> start{0};
    std::vector<uint16_t> colours;

    size_t size() const { return start.size() - 1; }
    std::span<const uint16_t> operator[](size_t i) const {
        return {colours.data() + start[i], start[i + 1] - start[i]};
    }
    void add(std::span<const uint16_t> set) {
        colours.insert(colours.end(), set.begin(), set.end());
        start.push_back(static_cast<uint32_t>(colours.size()));
    }
};

// Bank contents as rows of colour bits.
struct BankRows {
    size_t words = 0;
    std::vector<uint64_t> bits;
    std::vector<int> sizes;

    explicit BankRows(size_t colours) : words((colours + 63) / 64) {}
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
BankRows rows_of(const SetList& items, size_t colours, std::span<const int> assignment, int banks) {
    BankRows rows(colours);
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
    for (size_t w = 0; w < a.size(); ++w) n += std::popcount(a[w] | b[w]);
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
        for (uint64_t w : out.row(target)) out.sizes[target] += std::popcount(w);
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
            error.error = BankPackError::too_many_colors;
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
// and those banks have room for only so many other colours.
int lower_bound(const SetList& items, size_t colours, int capacity) {
    int best = ceil_div(static_cast<int>(colours), capacity);
    const size_t n = items.size();
    std::vector<uint32_t> mark(colours, 0), in_union(colours, 0);
    uint32_t epoch = 0, union_epoch = 0;
    auto conflicts = [&](uint32_t a, uint32_t b) {  // `a` marked with the current epoch
        const auto sa = items[a], sb = items[b];
        if (sa.size() + sb.size() <= static_cast<size_t>(capacity)) return false;
        size_t common = 0;
        for (uint16_t c : sb) common += mark[c] == epoch;
        return sa.size() + sb.size() - common > static_cast<size_t>(capacity);
    };
    std::vector<uint32_t> candidates, next;
    for (size_t s = 0; s < std::min(n, CLIQUE_STARTS); ++s) {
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
            best = std::max(best, clique + ceil_div(static_cast<int>(colours) - union_count - spare, capacity));
            ++epoch;
            for (uint16_t c : items[member]) mark[c] = epoch;
            next.clear();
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
BankRows place_greedily(const SetList& items, size_t colours, int capacity, Fit fit) {
    BankRows rows(colours);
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
BankRows overload_and_remove(const SetList& items, size_t colours, int capacity) {
    BankRows rows(colours);
    std::vector<std::vector<uint16_t>> counts;  // per bank, items holding each colour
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
        counts.emplace_back(colours, 0);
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
    BankRows out(colours);
    for (int b = 0; b < rows.count(); ++b)
        if (!members[b].empty()) {
            const int o = out.open();
            std::copy_n(rows.bits.begin() + b * rows.words, rows.words, out.bits.begin() + o * rows.words);
            out.sizes[o] = rows.sizes[b];
        }
    return out;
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
std::vector<int> squeeze(const SetList& items, size_t colours, const BankRows& rows, int k) {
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
    BankRows kept(colours);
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

// Tabu search over item moves towards k banks without overflow, from the given assignment.
// Minimises the colours over capacity, then the colours over all banks. Spends `work`.
bool tabu_search(const SetList& items, size_t colours, int capacity, int k, std::vector<int>& a, Random& rng,
                 int64_t& work) {
    const size_t n = items.size();
    std::vector<uint16_t> counts(static_cast<size_t>(k) * colours, 0);
    std::vector<int> sizes(k, 0);
    std::vector<std::vector<uint32_t>> members(k);
    std::vector<uint32_t> position(n);
    auto over = [&](int size) { return std::max(0, size - capacity); };
    for (size_t i = 0; i < n; ++i) {
        position[i] = static_cast<uint32_t>(members[a[i]].size());
        members[a[i]].push_back(static_cast<uint32_t>(i));
        for (uint16_t c : items[i])
            if (counts[a[i] * colours + c]++ == 0) ++sizes[a[i]];
    }
    int cost = 0;
    for (int s : sizes) cost += over(s);
    int best_cost = cost;
    std::vector<int> best = a;
    std::vector<int64_t> tabu_until(n * k, 0);
    std::vector<int> overfull;
    int64_t step = 0;
    while (cost > 0 && work > 0) {
        ++step;
        overfull.clear();
        for (int b = 0; b < k; ++b)
            if (sizes[b] > capacity) overfull.push_back(b);
        const int from = overfull[rng.below(static_cast<uint32_t>(overfull.size()))];
        int move_delta = INT_MAX, move_spread = INT_MAX, ties = 0;
        uint32_t move_item = 0;
        int move_to = -1;
        for (uint32_t i : members[from]) {
            const auto s = items[i];
            int freed = 0;
            for (uint16_t c : s) freed += counts[from * colours + c] == 1;
            const int leave = over(sizes[from] - freed) - over(sizes[from]);
            for (int to = 0; to < k; ++to) {
                if (to == from) continue;
                int added = 0;
                for (uint16_t c : s) added += counts[to * colours + c] == 0;
                work -= static_cast<int64_t>(s.size());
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
        if (move_to < 0) continue;
        // Move.
        auto& source = members[from];
        const uint32_t last = source.back();
        source[position[move_item]] = last;
        position[last] = position[move_item];
        source.pop_back();
        position[move_item] = static_cast<uint32_t>(members[move_to].size());
        members[move_to].push_back(move_item);
        for (uint16_t c : items[move_item]) {
            if (--counts[from * colours + c] == 0) --sizes[from];
            if (counts[move_to * colours + c]++ == 0) ++sizes[move_to];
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
// colours first, one new bank at most).
struct Search {
    const SetList& items;
    int capacity;
    int k;
    BankRows rows;
    std::vector<std::vector<uint32_t>> open;  // per depth
    std::vector<uint64_t> saved;              // per depth, the row changed there
    std::vector<uint32_t> mark;
    uint32_t epoch = 0;
    Clock::time_point deadline;
    uint64_t node_limit;
    uint64_t nodes = 0;
    bool stopped = false;
};

bool descend(Search& s, size_t depth) {
    if ((++s.nodes & 255) == 0 && Clock::now() >= s.deadline) s.stopped = true;
    if (s.node_limit && s.nodes > s.node_limit) s.stopped = true;
    if (s.stopped) return false;
    const BankRows& rows = s.rows;
    const int used = rows.count();
    std::vector<uint32_t>& next = s.open[depth + 1];
    next.clear();
    uint32_t pick = 0;
    int pick_options = INT_MAX;
    for (uint32_t i : s.open[depth]) {
        const auto set = s.items[i];
        int options = used < s.k ? 1 : 0;
        bool inside = false;
        for (int b = 0; b < used && !inside; ++b) {
            const int m = rows.missing(b, set);
            inside = m == 0;
            options += rows.sizes[b] + m <= s.capacity;
        }
        if (inside) continue;
        if (options == 0) return false;
        next.push_back(i);
        if (options < pick_options) {  // items come largest first: the largest among equals
            pick = i;
            pick_options = options;
        }
    }
    if (next.empty()) return true;

    // Colours no bank holds yet must fit into the room left.
    ++s.epoch;
    int uncovered = 0;
    for (uint32_t i : next)
        for (uint16_t c : s.items[i]) {
            if (s.mark[c] == s.epoch) continue;
            s.mark[c] = s.epoch;
            bool held = false;
            for (int b = 0; b < used && !held; ++b) held = rows.has(b, c);
            uncovered += !held;
        }
    int room = (s.k - used) * s.capacity;
    for (int b = 0; b < used; ++b) room += s.capacity - rows.sizes[b];
    if (uncovered > room) return false;

    const auto set = s.items[pick];
    std::vector<std::pair<int, int>> choices;  // added colours, bank (used: a new bank)
    for (int b = 0; b < used; ++b) {
        const int m = rows.missing(b, set);
        if (rows.sizes[b] + m <= s.capacity) choices.emplace_back(m, b);
    }
    // A new bank before an existing one that shares nothing with the item.
    if (used < s.k) choices.emplace_back(static_cast<int>(set.size()), -1);
    std::sort(choices.begin(), choices.end());
    const size_t words = rows.words;
    uint64_t* save = s.saved.data() + depth * words;
    for (auto [added, b] : choices) {
        (void)added;
        if (b < 0) {
            const int o = s.rows.open();
            s.rows.insert(o, set);
            if (descend(s, depth + 1)) return true;
            s.rows.bits.resize(s.rows.bits.size() - words);
            s.rows.sizes.pop_back();
        } else {
            const int size = s.rows.sizes[b];
            std::copy_n(s.rows.bits.begin() + b * words, words, save);
            s.rows.insert(b, set);
            if (descend(s, depth + 1)) return true;
            std::copy_n(save, words, s.rows.bits.begin() + b * words);
            s.rows.sizes[b] = size;
        }
        if (s.stopped) return false;
    }
    return false;
}

enum class SearchOutcome { found, impossible, stopped };

// `nodes` counts over all calls, against `node_limit` (0: none).
SearchOutcome search_banks(const SetList& items, size_t colours, int capacity, int k, Clock::time_point deadline,
                           uint64_t node_limit, uint64_t& nodes, BankRows& found) {
    Search s{items, capacity, k, BankRows(colours), {}, {}, std::vector<uint32_t>(colours, 0), 0, deadline,
             node_limit, nodes, false};
    // Each step adds a colour to some bank.
    const size_t depths = static_cast<size_t>(k) * capacity + 2;
    s.open.resize(depths + 1);
    s.saved.resize(depths * s.rows.words);
    s.open[0].resize(items.size());
    std::iota(s.open[0].begin(), s.open[0].end(), 0);
    const bool ok = descend(s, 0);
    nodes = s.nodes;
    if (ok) {
        found = s.rows;
        return SearchOutcome::found;
    }
    return s.stopped ? SearchOutcome::stopped : SearchOutcome::impossible;
}

// --- Result -------------------------------------------------------------------------------------

void fill_result(const Prepared& p, const BankRows& rows, BankPacking& result) {
    const int banks = rows.count();
    std::vector<std::vector<uint16_t>> colour_words(banks);
    for (int b = 0; b < banks; ++b)
        for (size_t c = 0; c < p.words.size(); ++c)
            if (rows.has(b, static_cast<uint16_t>(c))) colour_words[b].push_back(p.words[c]);
    std::vector<size_t> first_tile(banks, SIZE_MAX);
    for (size_t t = 0; t < p.tiles.size(); ++t)
        if (!p.tiles[t].empty())
            for (int b = 0; b < banks; ++b)
                if (first_tile[b] == SIZE_MAX && rows.missing(b, p.tiles[t]) == 0) first_tile[b] = t;
    std::vector<int> order(banks);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        if (first_tile[a] != first_tile[b]) return first_tile[a] < first_tile[b];
        return colour_words[a] < colour_words[b];
    });
    result.banks.clear();
    for (int b : order) result.banks.push_back(colour_words[b]);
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
        result.error = BankPackError::bad_options;
        return result;
    }
    const int capacity = options.capacity;
    Prepared p;
    result = prepare(tile_colors, capacity, p);
    if (result.error != BankPackError::none) return result;
    const SetList& items = p.items;
    const size_t colours = p.words.size();

    int bound = lower_bound(items, colours, capacity);
    BankRows best(colours);
    for (Fit fit : {Fit::first, Fit::best_fusion, Fit::best_fusion_open}) {
        BankRows rows = tidy(place_greedily(items, colours, capacity, fit), capacity);
        if (fit == Fit::first || rows.count() < best.count()) best = std::move(rows);
    }
    if (best.count() > bound) {
        BankRows rows = tidy(overload_and_remove(items, colours, capacity), capacity);
        if (rows.count() < best.count()) best = std::move(rows);
    }

    // Fewer banks than the bound, or more than allowed however well packed: nothing to search.
    const bool searchable = bound <= options.max_banks;
    if (searchable) {
        Random rng{options.seed};
        int64_t work = LOCAL_SEARCH_WORK;
        for (int k = best.count() - 1; k >= bound && work > 0; --k) {
            std::vector<int> a = squeeze(items, colours, best, k);
            if (!tabu_search(items, colours, capacity, k, a, rng, work)) break;
            best = tidy(rows_of(items, colours, a, k), capacity);
            k = best.count();
        }
    }
    result.heuristic_banks = best.count();

    if (searchable) {
        const auto deadline = start + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(std::max(0.0, options.time_budget)));
        uint64_t nodes = 0;
        while (best.count() > bound) {
            BankRows found(colours);
            const SearchOutcome outcome =
                search_banks(items, colours, capacity, best.count() - 1, deadline, options.node_limit, nodes, found);
            if (outcome == SearchOutcome::found) {
                best = tidy(found, capacity);
            } else {
                if (outcome == SearchOutcome::impossible) bound = best.count();
                break;
            }
        }
    }

    result.banks_needed = best.count();
    result.lower_bound = std::min(bound, best.count());
    result.proven = result.banks_needed == result.lower_bound;
    if (result.banks_needed > options.max_banks) {
        result.error = BankPackError::too_many_banks;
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
