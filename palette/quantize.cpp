// Quantising into palette banks.
//
// Pictures whose colours already fit are not quantised: when every tile holds at most
// `bank_colors` colours and pack_banks (with a node limit, so that the clock decides nothing)
// packs the tiles' colour sets into at most `banks` banks, the source words are kept.
//
// Otherwise the error is the squared distance in Oklab, a perceptual colour space (or, on
// request, in the 5-bit RGB components that PSNR measures), summed over the opaque pixels.
// Colours are 15-bit words throughout: the source is reduced to five bits per component first,
// as the console shows it, and every bank colour is a word, so the error optimised is the
// error shown.
//
// Identical tiles are folded into one tile kind with a weight, each kind into a histogram of
// its colours. The problem is then: at most `banks` banks of at most `bank_colors` words and
// one bank per kind, so that the sum over kinds of weight x distance from each colour to the
// nearest word of the kind's bank is least. Two steps lower it in turn, as in k-means: each
// kind takes the bank that renders it best (from a table of every colour's distance to every
// bank, made again only for banks that changed); each bank's words move to the weighted means
// of the colours they render, then to the word nearest that mean (Lloyd's algorithm on the
// bank's histogram).
//
// Both steps stop in local minima, and two kinds of relocation lead out of them: within a
// bank, the word whose loss costs least moves into the cluster of most error; across banks,
// the bank whose loss costs least (its kinds rendered by their second best banks) gives up
// its kinds and takes half of the bank of most error, pairs of banks tried in the order of
// their promise. A relocation is kept where the error, after the steps have run again, is
// lower. When no pair is left to try, a share of the kinds, drawn with a fixed seed, is moved
// to their second best banks and kept likewise; the search ends when too many of these fail
// in a row.
//
// Two starts: the banks split one by one (the bank of most error cut
// along the principal axis of its kinds' mean colours, the halves' words found anew by
// k-means++ with a fixed seed and Lloyd), and k-means++ over kinds (each bank seeded with one
// kind, drawn by its error under the banks so far). The lower error wins.
//
// A last pass then judges in a blend: each colour's place in Oklab beside its 5-bit components
// (over 31, at half Oklab's weight), the error PSNR measures. Every kind moves to its best
// bank under the blend and each bank takes a few Lloyd steps in it, twice at most; undithered
// pixels take the word nearest in the blend. The search stays perceptual, and the last choices
// between words that look about equally close go to the one nearer in the components shown.
//
// All work is counted in colour comparisons and bounded by `work_limit`, never by the clock
// (`time_limit` is a safety net, which the result names when it was reached); the last pass
// takes a twentieth of it, the two starts half the rest each.
// Arithmetic is IEEE basic operations in a fixed order, never fused (the four-lane vector code
// compares lanes independently), and the cube roots of Oklab are computed here by Newton's
// method, so the result is the same on every machine.
//
// Dithering changes only the final rendering: banks and the choice of bank come from the
// undithered optimisation. Ordered dithering mixes, by an 8 x 8 Bayer threshold at the pixel's
// position in the picture, the pair of its bank's words whose mix comes nearest, so a still
// part of an animation keeps its pattern; error diffusion spreads each pixel's error
// (Floyd-Steinberg, each component limited) to the pixels not yet drawn, each of which chooses
// within its own tile's bank.
#include "palette/quantize.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <numeric>

#include "base/gba.h"
#include "palette/banks.h"
#include "palette/seeded_random.h"

namespace tessoir {

namespace {

constexpr uint8_t OPAQUE_FROM_ALPHA = 128;
constexpr size_t WORDS = 32768;
constexpr uint32_t NO_KIND = UINT32_MAX;
constexpr uint64_t SEED = 0x7E5501A5EEDull;
// Lloyd iterations for a bank's words from a new start, and when they only follow a change.
constexpr int FRESH_ITERATIONS = 40;
constexpr int WARM_ITERATIONS = 12;
// Rounds of the two halves of a split against each other.
constexpr int SPLIT_ROUNDS = 4;
// Rounds over all banks until no kind moves, at most.
constexpr int CONVERGE_ROUNDS = 40;
// Rounds after seeding banks with kinds.
constexpr int SEEDED_ROUNDS = 10;
// Word relocations tried in a bank per refit; bank relocations that may fail in a row before
// the kinds are shaken, and shakes that may fail in a row after them; the share of kinds a
// shake moves.
constexpr int WORD_RELOCATIONS = 6;
constexpr int BANK_FAILURES = 6;
constexpr int SHAKES = 30;
constexpr double SHAKEN_SHARE = 0.1;
// The final pass: its rounds at most, and its share of the work (the two starts share the rest).
constexpr int FINISH_ROUNDS = 2;
constexpr uint64_t FINISH_SHARE = 20;

// Colours compared four at a time; the last block padded with a colour far from all.
constexpr size_t LANES = 4;
constexpr float FAR = 1e6f;
using Floats = float __attribute__((vector_size(LANES * sizeof(float))));
using Ints = int32_t __attribute__((vector_size(LANES * sizeof(int32_t))));

struct Lab {
    float l = 0;
    float a = 0;
    float b = 0;
};

inline float distance(const Lab& x, const Lab& y) {
    const float dl = x.l - y.l;
    const float da = x.a - y.a;
    const float db = x.b - y.b;
    return dl * dl + da * da + db * db;
}

inline int red_of(uint16_t word) { return word & 31; }
inline int green_of(uint16_t word) { return (word >> 5) & 31; }
inline int blue_of(uint16_t word) { return (word >> 10) & 31; }
inline uint16_t word_of(int red, int green, int blue) {
    return static_cast<uint16_t>(red | (green << 5) | (blue << 10));
}

// --- Colour spaces ----------------------------------------------------------------------------

// Linear light of each 5-bit level v: the sRGB curve at v / 31.
constexpr double LINEAR[32] = {0,
                               0.00249675422,
                               0.00537053735,
                               0.00952947858,
                               0.0151335072,
                               0.022298883,
                               0.0311300899,
                               0.0417225739,
                               0.0541645734,
                               0.0685384129,
                               0.0849214566,
                               0.103386834,
                               0.124004009,
                               0.146839231,
                               0.171955903,
                               0.19941489,
                               0.22927477,
                               0.26159205,
                               0.296421353,
                               0.333815575,
                               0.373826021,
                               0.416502533,
                               0.46189359,
                               0.510046406,
                               0.561007014,
                               0.614820343,
                               0.671530283,
                               0.731179749,
                               0.793810735,
                               0.859464367,
                               0.928180948,
                               1};

// Newton's method from a guess made of the exponent: the same bits on every machine, which a
// library's cube root does not promise.
double cube_root(double x) {
    if (x <= 0) return 0;
    int e = 0;
    const double m = std::frexp(x, &e);  // x = m 2^e, m in [0.5, 1)
    int q = e / 3;
    int r = e % 3;
    if (r < 0) {
        r += 3;
        --q;
    }
    constexpr double ROOT_OF_POWER[3] = {1.0, 1.2599210498948732, 1.5874010519681994};
    double y = std::ldexp((0.6 + 0.4 * m) * ROOT_OF_POWER[r], q);
    for (int i = 0; i < 5; ++i) y = (2 * y + x / (y * y)) / 3;
    return y;
}

Lab oklab(uint16_t word) {
    const double r = LINEAR[red_of(word)];
    const double g = LINEAR[green_of(word)];
    const double b = LINEAR[blue_of(word)];
    const double l = cube_root(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = cube_root(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = cube_root(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {static_cast<float>(0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s),
            static_cast<float>(1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s),
            static_cast<float>(0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s)};
}

// Every word's place in the space, made once and never changed.
const std::vector<Lab>& space_table(ErrorSpace space) {
    static const std::vector<Lab> oklab_words = [] {
        std::vector<Lab> t(WORDS);
        for (size_t w = 0; w < WORDS; ++w) t[w] = oklab(static_cast<uint16_t>(w));
        return t;
    }();
    static const std::vector<Lab> rgb_words = [] {
        std::vector<Lab> t(WORDS);
        for (size_t w = 0; w < WORDS; ++w) {
            const auto word = static_cast<uint16_t>(w);
            t[w] = {static_cast<float>(red_of(word)) / 31, static_cast<float>(green_of(word)) / 31,
                    static_cast<float>(blue_of(word)) / 31};
        }
        return t;
    }();
    return space == ErrorSpace::RGB ? rgb_words : oklab_words;
}

// The final pass's space: a word's place in Oklab beside its 5-bit components over 31, which
// count at this weight, so that the last choices also heed the error PSNR measures.
constexpr float BLEND_RGB_WEIGHT = 0.5f;

struct Blend {
    std::array<float, 6> v{};
};

inline float distance(const Blend& x, const Blend& y) {
    float sum = 0;
    for (size_t i = 0; i < 6; ++i) sum += (x.v[i] - y.v[i]) * (x.v[i] - y.v[i]);
    return sum;
}

const std::vector<Blend>& blend_table() {
    static const std::vector<Blend> words = [] {
        const std::vector<Lab>& ok = space_table(ErrorSpace::OKLAB);
        const float scale = std::sqrt(BLEND_RGB_WEIGHT) / 31;
        std::vector<Blend> t(WORDS);
        for (size_t w = 0; w < WORDS; ++w) {
            const auto word = static_cast<uint16_t>(w);
            t[w].v = {ok[w].l,
                      ok[w].a,
                      ok[w].b,
                      static_cast<float>(red_of(word)) * scale,
                      static_cast<float>(green_of(word)) * scale,
                      static_cast<float>(blue_of(word)) * scale};
        }
        return t;
    }();
    return words;
}

// The safety limit, shared by the searches of one call: the clock is looked at only every
// CLOCK_LOOK_INTERVAL-th time the work is.
constexpr uint64_t CLOCK_LOOK_INTERVAL = 64;

struct Deadline {
    std::chrono::steady_clock::time_point at;
    uint64_t looks = 0;
    bool passed = false;

    bool reached() {
        if (!passed && looks++ % CLOCK_LOOK_INTERVAL == 0 && std::chrono::steady_clock::now() >= at) passed = true;
        return passed;
    }
};

using Random = SeededRandom;

// --- The pictures as tiles ------------------------------------------------------------------

struct TileRef {
    size_t picture = 0;
    uint32_t x = 0;  // of its top left pixel
    uint32_t y = 0;
};

struct Entry {
    uint32_t color = 0;  // index into Problem::words
    float weight = 0;    // pixels of the colour over all tiles of the kind
};

struct Problem {
    std::vector<uint16_t> words;     // per colour, in order of first appearance
    std::vector<Lab> lab;            // per colour
    std::vector<float> l, a, b;      // the same, component by component, padded to whole LANES
    std::vector<uint32_t> start{0};  // per kind: its entries
    std::vector<Entry> entries;      // per kind, heaviest first
    std::vector<uint32_t> kind_of;   // per tile; NO_KIND for a tile without opaque pixels
    std::vector<TileRef> tiles;

    size_t kinds() const { return start.size() - 1; }
    std::span<const Entry> of(size_t kind) const {
        return {entries.data() + start[kind], start[kind + 1] - start[kind]};
    }
};

bool transparent(const uint8_t* pixel, const std::optional<uint16_t>& transparent_color) {
    return pixel[3] < OPAQUE_FROM_ALPHA ||
           (transparent_color && color_word(pixel[0], pixel[1], pixel[2]) == *transparent_color);
}

// The tiles of all pictures as kinds; per tile its distinct colour words, ascending, in `tile_sets`.
Problem build_problem(std::span<const QuantizeSource> pictures, const QuantizeOptions& options,
                      const std::vector<Lab>& table, std::vector<std::vector<uint16_t>>& tile_sets) {
    Problem p;
    std::vector<uint32_t> color_of(WORDS, UINT32_MAX);
    std::map<std::vector<uint32_t>, uint32_t> kind_of_key;
    std::vector<uint16_t> words;
    std::vector<uint32_t> key;
    const uint32_t size = options.tile_size;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const QuantizeSource& picture = pictures[i];
        for (uint32_t y0 = 0; y0 < picture.height; y0 += size)
            for (uint32_t x0 = 0; x0 < picture.width; x0 += size) {
                words.clear();
                for (uint32_t y = y0; y < y0 + size; ++y)
                    for (uint32_t x = x0; x < x0 + size; ++x) {
                        const uint8_t* pixel = picture.rgba.data() + 4 * (size_t{y} * picture.width + x);
                        if (!transparent(pixel, options.transparent_color))
                            words.push_back(color_word(pixel[0], pixel[1], pixel[2]));
                    }
                std::sort(words.begin(), words.end());
                // The key: (colour, count) pairs, ascending by colour.
                key.clear();
                std::vector<uint16_t> set;
                for (size_t k = 0; k < words.size();) {
                    size_t end = k;
                    while (end < words.size() && words[end] == words[k]) ++end;
                    uint32_t& c = color_of[words[k]];
                    if (c == UINT32_MAX) {
                        c = static_cast<uint32_t>(p.words.size());
                        p.words.push_back(words[k]);
                        p.lab.push_back(table[words[k]]);
                    }
                    key.push_back(c);
                    key.push_back(static_cast<uint32_t>(end - k));
                    set.push_back(words[k]);
                    k = end;
                }
                tile_sets.push_back(std::move(set));
                p.tiles.push_back({i, x0, y0});
                if (key.empty()) {
                    p.kind_of.push_back(NO_KIND);
                    continue;
                }
                const auto found = kind_of_key.try_emplace(key, static_cast<uint32_t>(kind_of_key.size())).first;
                p.kind_of.push_back(found->second);
            }
    }
    // Entries of each kind, weighted by the number of its tiles.
    std::vector<uint32_t> tiles_of_kind(kind_of_key.size(), 0);
    for (uint32_t k : p.kind_of)
        if (k != NO_KIND) ++tiles_of_kind[k];
    std::vector<const std::vector<uint32_t>*> key_of_kind(kind_of_key.size());
    for (const auto& [k, kind] : kind_of_key) key_of_kind[kind] = &k;
    for (size_t kind = 0; kind < key_of_kind.size(); ++kind) {
        const std::vector<uint32_t>& k = *key_of_kind[kind];
        const size_t first = p.entries.size();
        for (size_t j = 0; j < k.size(); j += 2)
            p.entries.push_back({k[j], static_cast<float>(k[j + 1]) * static_cast<float>(tiles_of_kind[kind])});
        std::stable_sort(p.entries.begin() + static_cast<std::ptrdiff_t>(first), p.entries.end(),
                         [](const Entry& a, const Entry& b) { return a.weight > b.weight; });
        p.start.push_back(static_cast<uint32_t>(p.entries.size()));
    }
    for (const Lab& c : p.lab) {
        p.l.push_back(c.l);
        p.a.push_back(c.a);
        p.b.push_back(c.b);
    }
    while (p.l.size() % LANES != 0) {
        p.l.push_back(FAR);
        p.a.push_back(FAR);
        p.b.push_back(FAR);
    }
    return p;
}

// --- Banks -----------------------------------------------------------------------------------

struct Bank {
    std::vector<uint16_t> words;
    std::vector<Lab> lab;
};

enum class Start { SPLITS, SEEDED_KINDS };

class Optimiser {
public:
    Optimiser(const Problem& p, const QuantizeOptions& options, const std::vector<Lab>& table, uint64_t work_limit,
              Deadline& deadline)
        : p_(p),
          capacity_(static_cast<size_t>(options.bank_colors)),
          max_banks_(options.banks),
          transparent_color_(options.transparent_color),
          work_limit_(work_limit),
          deadline_(deadline),
          table_(table),
          bank_of_(p.kinds(), 0),
          weight_(p.words.size(), 0),
          in_bank_(p.words.size(), 0) {}

    // The banks, and per kind its bank; the error they give.
    double run(Start start) {
        if (start == Start::SPLITS)
            split_banks();
        else
            seed_banks();
        polish();
        const double error = evaluate();
        bank_of_ = best_;
        return error;
    }

    // The last reassignment of kinds to banks and the last Lloyd steps, judged in the blend,
    // within `work_limit` more work.
    void finish(uint64_t work_limit) {
        work_limit_ = work_ + work_limit;
        const std::vector<Blend>& blend = blend_table();
        const size_t colors = p_.words.size();
        std::vector<float> nearest(banks_.size() * colors);
        for (int r = 0; r < FINISH_ROUNDS && !spent(); ++r) {
            for (size_t b = 0; b < banks_.size(); ++b) {
                for (size_t c = 0; c < colors; ++c) {
                    float best = std::numeric_limits<float>::max();
                    for (uint16_t w : banks_[b].words) best = std::min(best, distance(blend[p_.words[c]], blend[w]));
                    nearest[b * colors + c] = best;
                }
                work_ += colors * (banks_[b].words.size() + 1);
            }
            bool moved = false;
            for (size_t k = 0; k < p_.kinds(); ++k) {
                double best = std::numeric_limits<double>::max();
                int best_b = bank_of_[k];
                for (size_t b = 0; b < banks_.size(); ++b) {
                    double sum = 0;
                    for (const Entry& e : p_.of(k)) sum += e.weight * nearest[b * colors + e.color];
                    if (sum < best) {
                        best = sum;
                        best_b = static_cast<int>(b);
                    }
                }
                work_ += p_.of(k).size() * banks_.size();
                moved |= best_b != bank_of_[k];
                bank_of_[k] = best_b;
            }
            if (!moved && r > 0) break;
            for (size_t b = 0; b < banks_.size(); ++b) blend_lloyd(static_cast<int>(b));
        }
    }

    const std::vector<Bank>& banks() const { return banks_; }
    uint64_t work() const { return work_; }
    const std::vector<int>& bank_of() const { return bank_of_; }

private:
    const Problem& p_;
    size_t capacity_;
    int max_banks_;
    std::optional<uint16_t> transparent_color_;
    uint64_t work_limit_;
    uint64_t work_ = 0;
    Deadline& deadline_;
    const std::vector<Lab>& table_;
    std::vector<Bank> banks_;
    std::vector<int> bank_of_;                      // per kind
    std::vector<float> nearest_;                    // per bank and colour: the distance to the bank's nearest word
    std::vector<std::vector<uint16_t>> row_words_;  // per bank: its words when its row was made
    // Per kind, after evaluate(): its best bank and the cost there, its second best and the cost there.
    std::vector<int> best_;
    std::vector<double> cost_;
    std::vector<int> second_;
    std::vector<double> second_cost_;
    // Scratch, per colour.
    std::vector<float> weight_;
    std::vector<uint8_t> in_bank_;

    bool spent() { return work_ >= work_limit_ || deadline_.reached(); }

    static float nearest_in(const Bank& bank, const Lab& x) {
        float best = std::numeric_limits<float>::max();
        for (const Lab& c : bank.lab) best = std::min(best, distance(x, c));
        return best;
    }

    double kind_cost(size_t kind, const Bank& bank) {
        double sum = 0;
        for (const Entry& e : p_.of(kind)) sum += e.weight * nearest_in(bank, p_.lab[e.color]);
        work_ += p_.of(kind).size() * (bank.lab.size() + 1);
        return sum;
    }

    // The word nearest `target` in the space of `table` (never the transparent colour): a walk
    // over neighbouring words from the given one.
    template <typename Point>
    uint16_t snap(const std::vector<Point>& table, const Point& target, int red, int green, int blue) {
        auto allowed = [&](uint16_t w) { return !transparent_color_ || w != *transparent_color_; };
        uint16_t best = word_of(std::clamp(red, 0, 31), std::clamp(green, 0, 31), std::clamp(blue, 0, 31));
        float best_d = allowed(best) ? distance(table[best], target) : std::numeric_limits<float>::max();
        for (bool moved = true; moved;) {
            moved = false;
            const int r0 = red_of(best), g0 = green_of(best), b0 = blue_of(best);
            for (int dr = -1; dr <= 1; ++dr)
                for (int dg = -1; dg <= 1; ++dg)
                    for (int db = -1; db <= 1; ++db) {
                        const int r = r0 + dr, g = g0 + dg, b = b0 + db;
                        if (r < 0 || r > 31 || g < 0 || g > 31 || b < 0 || b > 31) continue;
                        const uint16_t w = word_of(r, g, b);
                        if (!allowed(w)) continue;
                        const float d = distance(table[w], target);
                        if (d < best_d) {
                            best_d = d;
                            best = w;
                            moved = true;
                        }
                    }
            work_ += 100;
        }
        return best;
    }

    // The colours of a bank's kinds with their weights, ascending by colour index.
    struct Members {
        std::vector<uint32_t> colors;
        std::vector<float> l, a, b;  // padded to whole LANES
        std::vector<float> w;
        size_t size() const { return colors.size(); }
    };

    Members members(int b) {
        Members m;
        size_t visited = 0;
        for (size_t k = 0; k < p_.kinds(); ++k) {
            if (bank_of_[k] != b) continue;
            for (const Entry& e : p_.of(k)) {
                if (!in_bank_[e.color]) {
                    in_bank_[e.color] = 1;
                    m.colors.push_back(e.color);
                }
                weight_[e.color] += e.weight;
            }
            visited += p_.of(k).size();
        }
        std::sort(m.colors.begin(), m.colors.end());
        for (uint32_t c : m.colors) {
            m.l.push_back(p_.l[c]);
            m.a.push_back(p_.a[c]);
            m.b.push_back(p_.b[c]);
            m.w.push_back(weight_[c]);
            in_bank_[c] = 0;
            weight_[c] = 0;
        }
        while (m.l.size() % LANES != 0) {
            m.l.push_back(FAR);
            m.a.push_back(FAR);
            m.b.push_back(FAR);
        }
        work_ += p_.kinds() + visited + 16 * m.size();
        return m;
    }

    void set_word(Bank& bank, size_t i, uint16_t w) {
        bank.words[i] = w;
        bank.lab[i] = table_[w];
    }

    // k-means++ seeds with the fixed seed, the heaviest colour first.
    void seed(Bank& bank, const Members& m, uint64_t salt) {
        Random random{SEED ^ (salt * 0x2545F4914F6CDD1Dull)};
        std::vector<double> d(m.size(), std::numeric_limits<double>::max());
        bank.words.clear();
        bank.lab.clear();
        size_t pick = 0;
        for (size_t i = 1; i < m.size(); ++i)
            if (m.w[i] > m.w[pick]) pick = i;
        while (bank.words.size() < capacity_) {
            bank.words.push_back(p_.words[m.colors[pick]]);
            bank.lab.push_back(p_.lab[m.colors[pick]]);
            const Lab& c = bank.lab.back();
            double total = 0;
            for (size_t i = 0; i < m.size(); ++i) {
                const float dl = m.l[i] - c.l, da = m.a[i] - c.a, db = m.b[i] - c.b;
                d[i] = std::min<double>(d[i], dl * dl + da * da + db * db);
                total += m.w[i] * d[i];
            }
            work_ += 2 * m.size();
            if (total <= 0) break;
            const double target = random.unit() * total;
            double run = 0;
            pick = m.size() - 1;
            for (size_t i = 0; i < m.size(); ++i) {
                run += m.w[i] * d[i];
                if (run > target && d[i] > 0) {
                    pick = i;
                    break;
                }
            }
        }
    }

    // Members' nearest words (the lowest of equals) and distances; the total distortion.
    double own(const Bank& bank, const Members& m, std::vector<int32_t>& owner, std::vector<float>& owner_d) {
        for (size_t i = 0; i < m.l.size(); i += LANES) {
            Floats l, a, b;
            std::memcpy(&l, m.l.data() + i, sizeof l);
            std::memcpy(&a, m.a.data() + i, sizeof a);
            std::memcpy(&b, m.b.data() + i, sizeof b);
            Floats best_d = l - l + std::numeric_limits<float>::max();
            Ints best = Ints{} - Ints{};
            for (uint32_t j = 0; j < bank.lab.size(); ++j) {
                const Lab& c = bank.lab[j];
                const Floats dl = l - c.l, da = a - c.a, db = b - c.b;
                const Floats d = dl * dl + da * da + db * db;
                const Ints closer = d < best_d;
                best_d = closer ? d : best_d;
                best = closer ? Ints{} + static_cast<int32_t>(j) : best;
            }
            std::memcpy(owner_d.data() + i, &best_d, sizeof best_d);
            std::memcpy(owner.data() + i, &best, sizeof best);
        }
        double total = 0;
        for (size_t i = 0; i < m.size(); ++i) total += m.w[i] * owner_d[i];
        work_ += m.size() * (bank.lab.size() + 1);
        return total;
    }

    // Lloyd's algorithm over the members; the distortion it ends with.
    double lloyd(Bank& bank, const Members& m, int iterations) {
        const size_t n = bank.words.size();
        std::vector<double> sum(7 * n);
        std::vector<int32_t> owner(m.l.size());
        std::vector<float> owner_d(m.l.size());
        std::vector<uint8_t> taken(m.size());
        double distortion = own(bank, m, owner, owner_d);
        for (int it = 0; it < iterations && !spent(); ++it) {
            std::fill(sum.begin(), sum.end(), 0.0);
            for (size_t i = 0; i < m.size(); ++i) {
                const double w = m.w[i];
                const uint16_t word = p_.words[m.colors[i]];
                double* s = sum.data() + 7 * owner[i];
                s[0] += w;
                s[1] += w * m.l[i];
                s[2] += w * m.a[i];
                s[3] += w * m.b[i];
                s[4] += w * red_of(word);
                s[5] += w * green_of(word);
                s[6] += w * blue_of(word);
            }
            work_ += 2 * m.size() + 20 * n;
            bool changed = false;
            std::fill(taken.begin(), taken.end(), 0);
            for (size_t j = 0; j < n; ++j) {
                const double* s = sum.data() + 7 * j;
                uint16_t w;
                if (s[0] > 0) {
                    const Lab mean{static_cast<float>(s[1] / s[0]), static_cast<float>(s[2] / s[0]),
                                   static_cast<float>(s[3] / s[0])};
                    w = snap(table_, mean, static_cast<int>(std::lround(s[4] / s[0])),
                             static_cast<int>(std::lround(s[5] / s[0])), static_cast<int>(std::lround(s[6] / s[0])));
                } else {
                    // An empty word moves to the colour rendered worst.
                    w = p_.words[m.colors[worst_untaken(m, owner_d, taken)]];
                }
                if (w != bank.words[j]) {
                    set_word(bank, j, w);
                    changed = true;
                }
            }
            if (!changed) break;
            distortion = own(bank, m, owner, owner_d);
        }
        return distortion;
    }

    // Lloyd's algorithm over the members in the blend, from the bank's words.
    void blend_lloyd(int b) {
        const std::vector<Blend>& blend = blend_table();
        Bank& bank = banks_[b];
        const Members m = members(b);
        if (take_all(bank, m)) return;
        const size_t n = bank.words.size();
        std::vector<size_t> owner(m.size());
        std::vector<float> owner_d(m.size());
        std::vector<std::array<double, 10>> sum(n);
        std::vector<uint8_t> taken(m.size());
        for (int it = 0; it < WARM_ITERATIONS && !spent(); ++it) {
            for (size_t i = 0; i < m.size(); ++i) {
                const Blend& x = blend[p_.words[m.colors[i]]];
                owner_d[i] = std::numeric_limits<float>::max();
                for (size_t j = 0; j < n; ++j) {
                    const float d = distance(x, blend[bank.words[j]]);
                    if (d < owner_d[i]) {
                        owner_d[i] = d;
                        owner[i] = j;
                    }
                }
            }
            for (std::array<double, 10>& s : sum) s.fill(0);
            for (size_t i = 0; i < m.size(); ++i) {
                const double w = m.w[i];
                const uint16_t word = p_.words[m.colors[i]];
                std::array<double, 10>& s = sum[owner[i]];
                s[0] += w;
                for (size_t q = 0; q < 6; ++q) s[1 + q] += w * blend[word].v[q];
                s[7] += w * red_of(word);
                s[8] += w * green_of(word);
                s[9] += w * blue_of(word);
            }
            work_ += m.size() * (n + 2) + 20 * n;
            bool changed = false;
            std::fill(taken.begin(), taken.end(), 0);
            for (size_t j = 0; j < n; ++j) {
                const std::array<double, 10>& s = sum[j];
                uint16_t w;
                if (s[0] > 0) {
                    Blend mean;
                    for (size_t q = 0; q < 6; ++q) mean.v[q] = static_cast<float>(s[1 + q] / s[0]);
                    w = snap(blend, mean, static_cast<int>(std::lround(s[7] / s[0])),
                             static_cast<int>(std::lround(s[8] / s[0])), static_cast<int>(std::lround(s[9] / s[0])));
                } else {
                    w = p_.words[m.colors[worst_untaken(m, owner_d, taken)]];
                }
                if (w != bank.words[j]) {
                    set_word(bank, j, w);
                    changed = true;
                }
            }
            if (!changed) break;
        }
    }

    // The member rendered worst that no empty word has taken yet, now taken.
    size_t worst_untaken(const Members& m, std::vector<float>& owner_d, std::vector<uint8_t>& taken) {
        size_t worst = 0;
        double worst_e = -1;
        for (size_t i = 0; i < m.size(); ++i) {
            const double e = m.w[i] * owner_d[i];
            if (!taken[i] && e > worst_e) {
                worst_e = e;
                worst = i;
            }
        }
        work_ += m.size();
        taken[worst] = 1;
        owner_d[worst] = 0;
        return worst;
    }

    // All the members' colours as the bank's words, where they fit; whether they do.
    bool take_all(Bank& bank, const Members& m) const {
        if (m.size() > capacity_) return false;
        bank.words.clear();
        bank.lab.clear();
        for (uint32_t c : m.colors) {
            bank.words.push_back(p_.words[c]);
            bank.lab.push_back(p_.lab[c]);
        }
        return true;
    }

    // Moves the word whose loss costs least to the colour rendered worst in the cluster of the
    // `rank`-th most distortion. False when there is nothing to move.
    bool relocate_word(Bank& bank, const Members& m, int rank) {
        const size_t n = bank.lab.size();
        // The nearest and second nearest word of every member.
        std::vector<float> near(m.l.size()), next(m.l.size());
        std::vector<int32_t> owner(m.l.size());
        for (size_t i = 0; i < m.l.size(); i += LANES) {
            Floats l, a, b;
            std::memcpy(&l, m.l.data() + i, sizeof l);
            std::memcpy(&a, m.a.data() + i, sizeof a);
            std::memcpy(&b, m.b.data() + i, sizeof b);
            Floats d1 = l - l + std::numeric_limits<float>::max();
            Floats d2 = d1;
            Ints first = Ints{} - Ints{};
            for (uint32_t j = 0; j < n; ++j) {
                const Lab& c = bank.lab[j];
                const Floats dl = l - c.l, da = a - c.a, db = b - c.b;
                const Floats d = dl * dl + da * da + db * db;
                const Ints closer = d < d1;
                d2 = closer ? d1 : (d < d2 ? d : d2);
                d1 = closer ? d : d1;
                first = closer ? Ints{} + static_cast<int32_t>(j) : first;
            }
            std::memcpy(near.data() + i, &d1, sizeof d1);
            std::memcpy(next.data() + i, &d2, sizeof d2);
            std::memcpy(owner.data() + i, &first, sizeof first);
        }
        std::vector<double> utility(n, 0), distortion(n, 0);
        std::vector<size_t> worst(n, SIZE_MAX);
        std::vector<double> worst_e(n, -1);
        for (size_t i = 0; i < m.size(); ++i) {
            const auto first = static_cast<size_t>(owner[i]);
            const double w = m.w[i];
            utility[first] += w * (next[i] - near[i]);
            distortion[first] += w * near[i];
            if (w * near[i] > worst_e[first]) {
                worst_e[first] = w * near[i];
                worst[first] = i;
            }
        }
        work_ += m.size() * (n + 2);
        std::vector<size_t> order(n);
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return distortion[a] > distortion[b]; });
        const size_t high = order[static_cast<size_t>(rank) % n];
        size_t low = SIZE_MAX;
        for (size_t j = 0; j < n; ++j)
            if (j != high && (low == SIZE_MAX || utility[j] < utility[low])) low = j;
        if (low == SIZE_MAX || worst[high] == SIZE_MAX || distortion[high] <= 0) return false;
        set_word(bank, low, p_.words[m.colors[worst[high]]]);
        return true;
    }

    // The bank's words for its kinds: all their colours where they fit, else Lloyd's algorithm
    // from the bank's words (`fresh`: from k-means++ seeds), then word relocations while they
    // lower the error.
    void refit(int b, bool fresh, int relocations = 0) {
        Bank& bank = banks_[b];
        const Members m = members(b);
        if (take_all(bank, m)) return;
        if (fresh || bank.words.empty()) seed(bank, m, static_cast<uint64_t>(b) + 1);
        while (bank.words.size() < capacity_) {
            bank.words.push_back(bank.words.back());
            bank.lab.push_back(bank.lab.back());
        }
        double distortion = lloyd(bank, m, fresh ? FRESH_ITERATIONS : WARM_ITERATIONS);
        for (int attempt = 0, failures = 0; attempt < relocations && failures < 3 && !spent(); ++attempt) {
            const Bank saved = bank;
            if (!relocate_word(bank, m, failures)) break;
            const double d = lloyd(bank, m, WARM_ITERATIONS);
            if (d < distortion) {
                distortion = d;
                failures = 0;
            } else {
                bank = saved;
                ++failures;
            }
        }
    }

    // First start: one bank, split while there are banks to spare and error to lower.
    void split_banks() {
        banks_.push_back({});
        refit(0, true);
        while (static_cast<int>(banks_.size()) < max_banks_) {
            const int b = worst_bank();
            if (b < 0 || !split(b, static_cast<int>(banks_.size()))) break;
            if (!spent()) round();
        }
    }

    // Second start: k-means++ over kinds, each new bank the words of one kind, drawn by its
    // error under the banks so far; the kind of most colours first.
    void seed_banks() {
        Random random{SEED};
        std::vector<double> d(p_.kinds(), std::numeric_limits<double>::max());
        size_t pick = 0;
        for (size_t k = 1; k < p_.kinds(); ++k)
            if (p_.of(k).size() > p_.of(pick).size()) pick = k;
        while (static_cast<int>(banks_.size()) < max_banks_) {
            const int b = static_cast<int>(banks_.size());
            banks_.push_back({});
            const int was = bank_of_[pick];
            bank_of_[pick] = b;
            refit(b, true);
            bank_of_[pick] = was;
            double total = 0;
            for (size_t k = 0; k < p_.kinds(); ++k) {
                d[k] = std::min(d[k], kind_cost(k, banks_[b]));
                total += d[k];
            }
            if (total <= 0) break;
            const double target = random.unit() * total;
            double run = 0;
            for (size_t k = 0; k < p_.kinds(); ++k) {
                run += d[k];
                if (run > target && d[k] > 0) {
                    pick = k;
                    break;
                }
            }
        }
        for (int r = 0; r < SEEDED_ROUNDS && !spent(); ++r)
            if (!round()) break;
    }

    int worst_bank() {
        std::vector<double> cost(banks_.size(), 0);
        std::vector<int> kinds(banks_.size(), 0);
        for (size_t k = 0; k < p_.kinds(); ++k) {
            cost[bank_of_[k]] += kind_cost(k, banks_[bank_of_[k]]);
            ++kinds[bank_of_[k]];
        }
        int worst = -1;
        for (size_t b = 0; b < banks_.size(); ++b)
            if (kinds[b] > 1 && cost[b] > 0 && (worst < 0 || cost[b] > cost[worst])) worst = static_cast<int>(b);
        return worst;
    }

    // Splits bank b along the principal axis of its kinds' mean colours, half of them going to
    // bank nb (a new bank, or one without kinds); the halves refined against each other.
    bool split(int b, int nb) {
        std::vector<size_t> kinds;
        std::vector<Lab> means;
        std::vector<double> weights;
        for (size_t k = 0; k < p_.kinds(); ++k) {
            if (bank_of_[k] != b) continue;
            double l = 0, a = 0, bb = 0, w = 0;
            for (const Entry& e : p_.of(k)) {
                l += e.weight * p_.lab[e.color].l;
                a += e.weight * p_.lab[e.color].a;
                bb += e.weight * p_.lab[e.color].b;
                w += e.weight;
            }
            work_ += p_.of(k).size();
            kinds.push_back(k);
            means.push_back({static_cast<float>(l / w), static_cast<float>(a / w), static_cast<float>(bb / w)});
            weights.push_back(w);
        }
        if (kinds.size() < 2) return false;
        double total = 0, ml = 0, ma = 0, mb = 0;
        for (size_t i = 0; i < kinds.size(); ++i) {
            total += weights[i];
            ml += weights[i] * means[i].l;
            ma += weights[i] * means[i].a;
            mb += weights[i] * means[i].b;
        }
        ml /= total;
        ma /= total;
        mb /= total;
        double cov[3][3] = {};
        for (size_t i = 0; i < kinds.size(); ++i) {
            const double v[3] = {means[i].l - ml, means[i].a - ma, means[i].b - mb};
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) cov[r][c] += weights[i] * v[r] * v[c];
        }
        double axis[3] = {1, 0.5, 0.25};
        for (int it = 0; it < 30; ++it) {
            double next[3] = {};
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) next[r] += cov[r][c] * axis[c];
            const double norm = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2]);
            if (norm <= 0) break;
            for (int r = 0; r < 3; ++r) axis[r] = next[r] / norm;
        }
        size_t moved = 0;
        for (size_t i = 0; i < kinds.size(); ++i) {
            const double t = (means[i].l - ml) * axis[0] + (means[i].a - ma) * axis[1] + (means[i].b - mb) * axis[2];
            if (t > 0) {
                bank_of_[kinds[i]] = nb;
                ++moved;
            }
        }
        if (moved == 0 || moved == kinds.size()) {
            for (size_t k : kinds) bank_of_[k] = b;
            return false;
        }
        if (nb == static_cast<int>(banks_.size())) banks_.push_back({});
        refit(b, true);
        refit(nb, true);
        for (int r = 0; r < SPLIT_ROUNDS; ++r) {
            bool changed = false;
            for (size_t k : kinds) {
                const double here = kind_cost(k, banks_[bank_of_[k]]);
                const int other = bank_of_[k] == b ? nb : b;
                if (kind_cost(k, banks_[other]) < here) {
                    bank_of_[k] = other;
                    changed = true;
                }
            }
            if (!changed) break;
            refit(b, false);
            refit(nb, false);
        }
        return true;
    }

    // The nearest-word table, and every kind's best and second best bank; the total error were
    // every kind in its best bank.
    double evaluate() {
        const size_t colors = p_.l.size();
        nearest_.resize(banks_.size() * colors);
        row_words_.resize(banks_.size());
        for (size_t b = 0; b < banks_.size(); ++b) {
            // Only rows whose bank changed are made again.
            if (row_words_[b] == banks_[b].words && !banks_[b].words.empty()) continue;
            row_words_[b] = banks_[b].words;
            float* row = nearest_.data() + b * colors;
            std::fill(row, row + colors, std::numeric_limits<float>::max());
            for (const Lab& w : banks_[b].lab)
                for (size_t c = 0; c < colors; c += LANES) {
                    Floats l, a, bb, r;
                    std::memcpy(&l, p_.l.data() + c, sizeof l);
                    std::memcpy(&a, p_.a.data() + c, sizeof a);
                    std::memcpy(&bb, p_.b.data() + c, sizeof bb);
                    std::memcpy(&r, row + c, sizeof r);
                    l -= w.l;
                    a -= w.a;
                    bb -= w.b;
                    const Floats d = l * l + a * a + bb * bb;
                    r = d < r ? d : r;
                    std::memcpy(row + c, &r, sizeof r);
                }
            work_ += colors * (banks_[b].lab.size() + 1);
        }
        best_.assign(p_.kinds(), 0);
        cost_.assign(p_.kinds(), 0);
        second_.assign(p_.kinds(), -1);
        second_cost_.assign(p_.kinds(), std::numeric_limits<double>::max());
        double total = 0;
        for (size_t k = 0; k < p_.kinds(); ++k) {
            double best = std::numeric_limits<double>::max(), second = best;
            int best_b = bank_of_[k], second_b = -1;
            for (size_t b = 0; b < banks_.size(); ++b) {
                double sum = 0;
                const float* row = nearest_.data() + b * colors;
                for (const Entry& e : p_.of(k)) {
                    sum += e.weight * row[e.color];
                    if (sum >= second) break;
                }
                if (sum < best) {
                    second = best;
                    second_b = best_b;
                    best = sum;
                    best_b = static_cast<int>(b);
                } else if (sum < second) {
                    second = sum;
                    second_b = static_cast<int>(b);
                }
            }
            work_ += p_.of(k).size() * banks_.size() / 2 + banks_.size();
            best_[k] = best_b;
            cost_[k] = best;
            second_[k] = second_b == best_b ? -1 : second_b;
            second_cost_[k] = second;
            total += best;
        }
        return total;
    }

    // Every kind to the bank that renders it best, banks left without kinds to the kinds
    // rendered worst, and the banks that changed refitted. Whether any kind moved.
    bool round(int relocations = 0) {
        evaluate();
        std::vector<uint8_t> touched(banks_.size(), 0);
        std::vector<int> kinds(banks_.size(), 0);
        bool moved = false;
        for (size_t k = 0; k < p_.kinds(); ++k) {
            if (best_[k] != bank_of_[k]) {
                touched[bank_of_[k]] = 1;
                touched[best_[k]] = 1;
                bank_of_[k] = best_[k];
                moved = true;
            }
            ++kinds[bank_of_[k]];
        }
        for (size_t e = 0; e < banks_.size(); ++e) {
            if (kinds[e] != 0) continue;
            size_t worst = SIZE_MAX;
            for (size_t k = 0; k < p_.kinds(); ++k)
                if (kinds[bank_of_[k]] > 1 && (worst == SIZE_MAX || cost_[k] > cost_[worst])) worst = k;
            work_ += p_.kinds();
            if (worst == SIZE_MAX || cost_[worst] <= 0) break;
            touched[bank_of_[worst]] = 1;
            --kinds[bank_of_[worst]];
            bank_of_[worst] = static_cast<int>(e);
            ++kinds[e];
            cost_[worst] = 0;
            touched[e] = 1;
            moved = true;
        }
        for (size_t b = 0; b < banks_.size(); ++b)
            if (touched[b]) refit(static_cast<int>(b), false, relocations);
        return moved;
    }

    // Rounds until no kind moves; the error then.
    double converge() {
        for (int r = 0; r < CONVERGE_ROUNDS && !spent(); ++r)
            if (!round(WORD_RELOCATIONS)) break;
        return evaluate();
    }

    struct Saved {
        std::vector<Bank> banks;
        std::vector<int> bank_of;
    };

    Saved save() {
        work_ += p_.kinds() + banks_.size() * capacity_;
        return {banks_, bank_of_};
    }

    void restore(Saved& saved) {
        banks_ = std::move(saved.banks);
        bank_of_ = std::move(saved.bank_of);
        evaluate();
    }

    // Bank relocations, and shakes of the kinds once no pair of banks is left to try, until
    // too many fail in a row or the work is spent.
    void polish() {
        for (size_t b = 0; b < banks_.size(); ++b) refit(static_cast<int>(b), false, WORD_RELOCATIONS);
        double error = converge();
        const size_t n = banks_.size();
        std::vector<uint8_t> tried(n * n, 0);
        Random random{SEED + 1};
        for (int failures = 0; !spent() && n > 1 && failures < BANK_FAILURES + SHAKES;) {
            Saved saved = save();
            // evaluate() has run: the use and error of the banks as they are.
            std::vector<double> use(n, 0), bank_error(n, 0);
            std::vector<int> kinds(n, 0);
            for (size_t k = 0; k < p_.kinds(); ++k) {
                bank_error[bank_of_[k]] += cost_[k];
                use[bank_of_[k]] += second_[k] < 0 ? 1e30 : second_cost_[k] - cost_[k];
                ++kinds[bank_of_[k]];
            }
            // Pairs by the sum of their ranks: the bank of most error to split, the bank of
            // least use to give up; pairs tried since the last gain are passed over.
            std::vector<size_t> by_error(n), by_use(n);
            std::iota(by_error.begin(), by_error.end(), 0);
            std::iota(by_use.begin(), by_use.end(), 0);
            std::stable_sort(by_error.begin(), by_error.end(),
                             [&](size_t a, size_t b) { return bank_error[a] > bank_error[b]; });
            std::stable_sort(by_use.begin(), by_use.end(), [&](size_t a, size_t b) { return use[a] < use[b]; });
            size_t high = SIZE_MAX, low = SIZE_MAX;
            if (failures < BANK_FAILURES)
                for (size_t sum = 0; sum <= 2 * (n - 1) && high == SIZE_MAX; ++sum)
                    for (size_t rh = 0; rh <= std::min(sum, n - 1) && high == SIZE_MAX; ++rh) {
                        const size_t rl = sum - rh;
                        if (rl >= n) continue;
                        const size_t h = by_error[rh], l = by_use[rl];
                        if (h == l || kinds[h] < 2 || bank_error[h] <= 0 || tried[h * n + l]) continue;
                        high = h;
                        low = l;
                    }
            work_ += n * n;
            if (high != SIZE_MAX) {
                tried[high * n + low] = 1;
                std::vector<uint8_t> touched(n, 0);
                for (size_t k = 0; k < p_.kinds(); ++k)
                    if (bank_of_[k] == static_cast<int>(low)) {
                        const int to = second_[k] >= 0 ? second_[k] : static_cast<int>(high);
                        bank_of_[k] = to;
                        touched[to] = 1;
                    }
                for (size_t b = 0; b < n; ++b)
                    if (touched[b] && b != high) refit(static_cast<int>(b), false, WORD_RELOCATIONS);
                if (!split(static_cast<int>(high), static_cast<int>(low))) {
                    restore(saved);
                    ++failures;
                    continue;
                }
            } else {
                // Shake: a share of the kinds to their second best banks.
                std::vector<uint8_t> touched(n, 0);
                for (size_t k = 0; k < p_.kinds(); ++k)
                    if (random.unit() < SHAKEN_SHARE && second_[k] >= 0) {
                        touched[bank_of_[k]] = 1;
                        bank_of_[k] = second_[k];
                        touched[second_[k]] = 1;
                    }
                work_ += p_.kinds();
                for (size_t b = 0; b < n; ++b)
                    if (touched[b]) refit(static_cast<int>(b), false, WORD_RELOCATIONS);
            }
            const double e = converge();
            if (e < error) {
                error = e;
                failures = 0;
                std::fill(tried.begin(), tried.end(), 0);
            } else {
                restore(saved);
                ++failures;
            }
        }
    }
};

// --- Rendering -------------------------------------------------------------------------------

constexpr int BAYER[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                             {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                             {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                             {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

// How much the spread of a mixed pair counts against it: 0 would mix any two words on a line
// through the pixel's colour, 1 never mixes.
constexpr float MIX_SPREAD_WEIGHT = 0.35f;
// The largest error a pixel passes on, per component.
constexpr float DIFFUSION_LIMIT = 0.3f;

size_t nearest_index(const Bank& bank, const Lab& x) {
    size_t best = 0;
    float best_d = std::numeric_limits<float>::max();
    for (size_t i = 0; i < bank.lab.size(); ++i) {
        const float d = distance(x, bank.lab[i]);
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return best;
}

// The bank's word nearest `word` in the final pass's blend.
size_t nearest_in_blend(const Bank& bank, uint16_t word) {
    const std::vector<Blend>& blend = blend_table();
    size_t best = 0;
    float best_d = std::numeric_limits<float>::max();
    for (size_t i = 0; i < bank.words.size(); ++i) {
        const float d = distance(blend[word], blend[bank.words[i]]);
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return best;
}

// Of the pair of words whose mix comes nearest, the first below the threshold's share.
size_t ordered_index(const Bank& bank, const Lab& x, float threshold) {
    size_t first = nearest_index(bank, x);
    size_t second = first;
    float ratio = 0;
    float best = distance(x, bank.lab[first]);
    for (size_t i = 0; i < bank.lab.size(); ++i)
        for (size_t j = i + 1; j < bank.lab.size(); ++j) {
            const Lab& a = bank.lab[i];
            const Lab& b = bank.lab[j];
            const float vl = b.l - a.l, va = b.a - a.a, vb = b.b - a.b;
            const float vv = vl * vl + va * va + vb * vb;
            if (vv <= 0) continue;
            const float t = std::clamp(((x.l - a.l) * vl + (x.a - a.a) * va + (x.b - a.b) * vb) / vv, 0.0f, 1.0f);
            const Lab mix{a.l + t * vl, a.a + t * va, a.b + t * vb};
            const float e = distance(x, mix) + MIX_SPREAD_WEIGHT * t * (1 - t) * vv;
            if (e < best) {
                best = e;
                first = i;
                second = j;
                ratio = t;
            }
        }
    return ratio > threshold ? second : first;
}

// Every opaque pixel as a word of its tile's bank.
void render(std::span<const QuantizeSource> pictures, const QuantizeOptions& options, const std::vector<Lab>& table,
            const std::vector<Bank>& banks, const std::vector<std::vector<int>>& bank_at,
            std::vector<QuantizedPicture>& out) {
    const uint32_t size = options.tile_size;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const QuantizeSource& s = pictures[i];
        std::vector<uint16_t>& words = out[i].words;
        const uint32_t across = s.width / size;
        // Diffused errors of this row and the next, one pixel of margin either side.
        std::vector<Lab> error_row(s.width + 2), next_row(s.width + 2);
        for (uint32_t y = 0; y < s.height; ++y) {
            std::fill(next_row.begin(), next_row.end(), Lab{});
            for (uint32_t x = 0; x < s.width; ++x) {
                const uint8_t* pixel = s.rgba.data() + 4 * (size_t{y} * s.width + x);
                if (transparent(pixel, options.transparent_color)) continue;
                const Bank& bank = banks[bank_at[i][(y / size) * across + x / size]];
                Lab target = table[color_word(pixel[0], pixel[1], pixel[2])];
                size_t index = 0;
                switch (options.dither) {
                    case Dither::NONE:
                        index = options.space == ErrorSpace::OKLAB
                                    ? nearest_in_blend(bank, color_word(pixel[0], pixel[1], pixel[2]))
                                    : nearest_index(bank, target);
                        break;
                    case Dither::ORDERED:
                        index = ordered_index(bank, target, (static_cast<float>(BAYER[y % 8][x % 8]) + 0.5f) / 64);
                        break;
                    case Dither::DIFFUSION: {
                        const Lab& e = error_row[x + 1];
                        target = {target.l + e.l, target.a + e.a, target.b + e.b};
                        index = nearest_index(bank, target);
                        const Lab& c = bank.lab[index];
                        const Lab d{std::clamp(target.l - c.l, -DIFFUSION_LIMIT, DIFFUSION_LIMIT),
                                    std::clamp(target.a - c.a, -DIFFUSION_LIMIT, DIFFUSION_LIMIT),
                                    std::clamp(target.b - c.b, -DIFFUSION_LIMIT, DIFFUSION_LIMIT)};
                        auto spread = [&d](Lab& to, float f) {
                            to.l += d.l * f;
                            to.a += d.a * f;
                            to.b += d.b * f;
                        };
                        spread(error_row[x + 2], 7.0f / 16);
                        spread(next_row[x], 3.0f / 16);
                        spread(next_row[x + 1], 5.0f / 16);
                        spread(next_row[x + 2], 1.0f / 16);
                        break;
                    }
                }
                words[size_t{y} * s.width + x] = bank.words[index];
            }
            std::swap(error_row, next_row);
        }
    }
}

}  // namespace

float oklab_distance(uint16_t a, uint16_t b) {
    const std::vector<Lab>& table = space_table(ErrorSpace::OKLAB);
    return distance(table[a & 0x7FFF], table[b & 0x7FFF]);
}

double psnr_15bit(uint64_t squared_error, uint64_t pixels) {
    if (squared_error == 0) return std::numeric_limits<double>::infinity();
    return 10 * std::log10(31.0 * 31.0 * 3.0 * static_cast<double>(pixels) / static_cast<double>(squared_error));
}

Quantization quantize_banks(std::span<const QuantizeSource> pictures, const QuantizeOptions& options) {
    Quantization result;
    if (options.tile_size == 0 || options.banks < 1 || options.banks > MAX_BANKS || options.bank_colors < 1 ||
        options.bank_colors > 255) {
        result.error = QuantizeError::BAD_OPTIONS;
        return result;
    }
    for (size_t i = 0; i < pictures.size(); ++i) {
        const QuantizeSource& s = pictures[i];
        if (s.width == 0 || s.height == 0 || s.width % options.tile_size != 0 || s.height % options.tile_size != 0 ||
            s.rgba.size() / 4 < uint64_t{s.width} * s.height) {
            result.error = QuantizeError::BAD_PICTURE;
            result.error_picture = i;
            return result;
        }
    }

    const std::vector<Lab>& table = space_table(options.space);
    std::vector<std::vector<uint16_t>> tile_sets;
    const Problem problem = build_problem(pictures, options, table, tile_sets);
    const size_t tile_count = problem.tiles.size();
    for (const QuantizeSource& s : pictures)
        result.pictures.push_back({std::vector<uint16_t>(size_t{s.width} * s.height, TRANSPARENT_PIXEL), {}});

    // Colours that fit as they are stay as they are, dithered or not.
    const bool tiles_fit = options.keep_fitting && std::ranges::all_of(tile_sets, [&](const std::vector<uint16_t>& s) {
                               return s.size() <= static_cast<size_t>(options.bank_colors);
                           });
    BankPacking packing;
    if (tiles_fit) {
        BankPackOptions pack;
        pack.capacity = options.bank_colors;
        pack.max_banks = options.banks;
        pack.effort = options.fit_effort;
        pack.time_limit = options.fit_time_limit;
        packing = pack_banks(tile_sets, pack);
        result.fit_timed_out = packing.timed_out;
    }
    std::vector<int> tile_bank(tile_count, 0);
    std::vector<Bank> banks;
    if (tiles_fit && packing.error == BankPackError::NONE) {
        for (size_t t = 0; t < tile_count; ++t)
            tile_bank[t] = packing.tile_banks[t].empty() ? 0 : packing.tile_banks[t].front();
        for (size_t i = 0; i < pictures.size(); ++i) {
            const QuantizeSource& s = pictures[i];
            for (size_t at = 0; at < size_t{s.width} * s.height; ++at) {
                const uint8_t* pixel = s.rgba.data() + 4 * at;
                if (!transparent(pixel, options.transparent_color))
                    result.pictures[i].words[at] = color_word(pixel[0], pixel[1], pixel[2]);
            }
        }
    } else {
        const uint64_t finish_share = options.work_limit / FINISH_SHARE;
        const uint64_t share = (options.work_limit - finish_share) / 2;
        Deadline deadline{std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(std::max(0.0, options.time_limit)))};
        Optimiser first(problem, options, table, share, deadline);
        const double first_error = first.run(Start::SPLITS);
        Optimiser second(problem, options, table, share, deadline);
        const double second_error = second.run(Start::SEEDED_KINDS);
        Optimiser& best = second_error < first_error ? second : first;
        if (options.space == ErrorSpace::OKLAB) best.finish(finish_share);
        result.work_used = first.work() + second.work();
        result.timed_out = deadline.passed;
        banks = best.banks();
        for (size_t t = 0; t < tile_count; ++t)
            tile_bank[t] = problem.kind_of[t] == NO_KIND ? 0 : best.bank_of()[problem.kind_of[t]];
        std::vector<std::vector<int>> bank_at(pictures.size());
        for (size_t t = 0; t < tile_count; ++t) bank_at[problem.tiles[t].picture].push_back(tile_bank[t]);
        render(pictures, options, table, banks, bank_at, result.pictures);
    }

    // Banks renumbered in the order tiles first use them, their words in the order pixels do;
    // the error against the source.
    const std::vector<Lab>& oklab_words = space_table(ErrorSpace::OKLAB);
    std::vector<int> renumbered(tile_count == 0 ? 0 : *std::max_element(tile_bank.begin(), tile_bank.end()) + 1, -1);
    std::vector<std::vector<uint8_t>> in_bank;
    const uint32_t size = options.tile_size;
    for (size_t t = 0; t < tile_count; ++t) {
        const TileRef& ref = problem.tiles[t];
        const QuantizeSource& s = pictures[ref.picture];
        const std::vector<uint16_t>& words = result.pictures[ref.picture].words;
        bool any = false;
        for (uint32_t y = ref.y; y < ref.y + size; ++y)
            for (uint32_t x = ref.x; x < ref.x + size; ++x) {
                const size_t at = size_t{y} * s.width + x;
                const uint16_t word = words[at];
                if (word == TRANSPARENT_PIXEL) continue;
                any = true;
                int& b = renumbered[tile_bank[t]];
                if (b < 0) {
                    b = static_cast<int>(result.banks.size());
                    result.banks.push_back({});
                    in_bank.emplace_back(WORDS, 0);
                }
                if (!in_bank[b][word]) {
                    in_bank[b][word] = 1;
                    result.banks[b].push_back(word);
                }
                const uint8_t* pixel = s.rgba.data() + 4 * at;
                const uint16_t source = color_word(pixel[0], pixel[1], pixel[2]);
                const int dr = red_of(source) - red_of(word);
                const int dg = green_of(source) - green_of(word);
                const int db = blue_of(source) - blue_of(word);
                const auto squared = static_cast<uint64_t>(dr * dr + dg * dg + db * db);
                result.squared_error += squared;
                result.perceptual_error += distance(oklab_words[source], oklab_words[word]);
                ++result.opaque_pixels;
                result.pictures[ref.picture].squared_error += squared;
                ++result.pictures[ref.picture].opaque_pixels;
            }
        result.pictures[ref.picture].tile_banks.push_back(any ? static_cast<uint8_t>(renumbered[tile_bank[t]]) : 0);
    }
    result.changed = result.squared_error != 0;
    return result;
}

}  // namespace tessoir
