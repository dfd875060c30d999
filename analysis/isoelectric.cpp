// SPDX-License-Identifier: Apache-2.0
#include "analysis/isoelectric.h"

#include "analysis/builtintables.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace velmora {

double netCharge(double pH, const Composition &c, const PkSet &s)
{
    const double t1 = -1.0 / (1.0 + std::pow(10.0, cTerminalPk(c, s) - pH));
    const double t2 = -static_cast<double>(c.countAsp) / (1.0 + std::pow(10.0, s.pkAsp - pH));
    const double t3 = -static_cast<double>(c.countGlu) / (1.0 + std::pow(10.0, s.pkGlu - pH));
    const double t4 = -static_cast<double>(c.countCys) / (1.0 + std::pow(10.0, s.pkCys - pH));
    const double t5 = -static_cast<double>(c.countTyr) / (1.0 + std::pow(10.0, s.pkTyr - pH));
    const double t6 = static_cast<double>(c.countHis) / (1.0 + std::pow(10.0, pH - s.pkHis));
    const double t7 = 1.0 / (1.0 + std::pow(10.0, pH - nTerminalPk(c, s)));
    const double t8 = static_cast<double>(c.countLys) / (1.0 + std::pow(10.0, pH - s.pkLys));
    const double t9 = static_cast<double>(c.countArg) / (1.0 + std::pow(10.0, pH - s.pkArg));
    return t1 + t2 + t3 + t4 + t5 + t6 + t7 + t8 + t9;
}

namespace {

// The bisection only ever tries the 1023 points of one fixed tree (node 1 first, then 2n below
// and 2n + 1 above node n), and after its tenth step it always stops, at one of the 1024 leaves.
// So for a scale the pH of every node and leaf, and the reciprocals 1 / (1 + 10^(...)) of every
// tried point, can be computed once, by the very same arithmetic as netCharge. A step then needs
// a few multiplications for an estimate of the charge whose error is far below a bound; only when
// the estimate lies within that bound of zero is the charge computed exactly as netCharge does.
// The search looks at nothing but the charge's sign, so its result is the plain search's, bit for
// bit. A terminus has one column per pK it can take: the general one, then one per residue rule.
constexpr unsigned kTried = 1024;  // nodes 1 .. 1023
constexpr unsigned kLeaves = 2048; // and the results, 1024 .. 2047
constexpr int kSteps = 10;

typedef double V4 __attribute__((vector_size(32)));

// The search's steps are inlined into each version of searchSideBySide, so that its AVX version
// does them with AVX.
#define VELMORA_STEP_INLINE inline __attribute__((always_inline))

// The versions are picked by a resolver that the dynamic loader runs while it relocates, before
// any sanitizer runtime is ready; ThreadSanitizer instruments that resolver, which then crashes.
// Such builds (and VELMORA_TARGET_CLONES=OFF) have the default version alone.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELMORA_UNDER_TSAN
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define VELMORA_UNDER_TSAN
#endif
#if defined(VELMORA_TARGET_CLONES) && !defined(VELMORA_UNDER_TSAN)
#define VELMORA_SEARCH_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VELMORA_SEARCH_CLONES
#endif

class SearchTable
{
public:
    explicit SearchTable(const PkSet &set) : set_(set)
    {
        // Residue letters with a rule get their own column; every other byte the general one.
        nColumns_ = columns(set.nTerminal, nIndex_);
        cColumns_ = columns(set.cTerminal, cIndex_);
        if (hasTerminalRules()) {
            nTerm_.resize(std::size_t{kTried} * nColumns_);
            cTerm_.resize(std::size_t{kTried} * cColumns_);
        }
        fill(1, 6.5, 0.0, 14.0);
    }

    const PkSet &set() const { return set_; }
    double leaf(unsigned node) const { return isoelectricLeafPh(node); }

    // One composition's side of the estimate: its counts, its terminal columns and the bound on
    // the estimate's error.
    struct Weights {
        V4 low;  // Asp, Glu, Cys, Tyr, negated
        V4 high; // His, Lys, Arg, 0
        unsigned n;
        unsigned c;
        double margin;
    };

    VELMORA_STEP_INLINE Weights weights(const Composition &c) const
    {
        Weights w;
        w.low = V4{-static_cast<double>(c.countAsp), -static_cast<double>(c.countGlu),
                   -static_cast<double>(c.countCys), -static_cast<double>(c.countTyr)};
        w.high = V4{static_cast<double>(c.countHis), static_cast<double>(c.countLys),
                    static_cast<double>(c.countArg), hasTerminalRules() ? 0.0 : 1.0};
        w.n = nIndex_[static_cast<unsigned char>(c.first)];
        w.c = cIndex_[static_cast<unsigned char>(c.last)];
        // Every term is at most its count in size (the denominators are at least 1), so the
        // estimate and the exact sum each lie within 12 * N * 2^-53 of the true value, N being
        // the sum of the counts: where the estimate is further than 2^-40 N from zero, the exact
        // sum has its sign.
        double groups = hasTerminalRules() ? 2.0 : 1.0;
        for (int i = 0; i < 4; ++i)
            groups += std::fabs(w.low[i]) + std::fabs(w.high[i]);
        w.margin = groups * 0x1p-40;
        return w;
    }

    bool hasTerminalRules() const { return nColumns_ > 1 || cColumns_ > 1; }

    // Without terminal rules the termini sit in the row's last column, with a weight of 1.
    template <bool kRules>
    VELMORA_STEP_INLINE double estimate(const Weights &w, unsigned node) const
    {
        V4 a;
        V4 b;
        std::memcpy(&a, groups_[node], sizeof a);
        std::memcpy(&b, groups_[node] + 4, sizeof b);
        const V4 sum = w.low * a + w.high * b;
        const double groups = (sum[0] + sum[1]) + (sum[2] + sum[3]);
        if constexpr (!kRules)
            return groups;
        return groups + (nTerm_[node * nColumns_ + w.n] - cTerm_[node * cColumns_ + w.c]);
    }

    // 1 where the charge at the node is zero or positive, 0 where it is negative: the
    // estimate's sign where it is clear, else the exact charge's.
    VELMORA_STEP_INLINE unsigned up(double estimate, const Weights &w, unsigned node,
                                    const Composition &c) const
    {
        if (std::fabs(estimate) > w.margin)
            return estimate >= 0.0;
        return netCharge(isoelectricLeafPh(node), c, set_) >= 0.0;
    }

    template <bool kRules> VELMORA_STEP_INLINE unsigned leafOf(const Composition &c) const
    {
        const Weights w = weights(c);
        // A branch, not arithmetic, picks the next node: the processor then starts on the likely
        // next step before this one is done, which beats a chain of data dependences.
        unsigned node = 1;
        for (int step = 0; step < kSteps; ++step) {
            if (up(estimate<kRules>(w, node), w, node, c))
                node = 2 * node + 1;
            else
                node = 2 * node;
        }
        return node;
    }

private:
    static unsigned columns(const TerminalPks &rules, unsigned char (&index)[256])
    {
        std::fill(std::begin(index), std::end(index), 0);
        unsigned count = 1;
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            if (rules.has(letter))
                index[static_cast<unsigned char>(letter)] = static_cast<unsigned char>(count++);
        return count;
    }

    static double acid(double pk, double pH) { return 1.0 / (1.0 + std::pow(10.0, pk - pH)); }
    static double base(double pk, double pH) { return 1.0 / (1.0 + std::pow(10.0, pH - pk)); }

    void fill(unsigned node, double pH, double low, double high)
    {
        if (node >= kTried)
            return;
        const PkSet &s = set_;
        double *g = groups_[node];
        g[0] = acid(s.pkAsp, pH);
        g[1] = acid(s.pkGlu, pH);
        g[2] = acid(s.pkCys, pH);
        g[3] = acid(s.pkTyr, pH);
        g[4] = base(s.pkHis, pH);
        g[5] = base(s.pkLys, pH);
        g[6] = base(s.pkArg, pH);
        g[7] = 0.0;
        if (!hasTerminalRules()) {
            g[7] = base(s.pkNTerminus, pH) - acid(s.pkCTerminus, pH);
        } else {
            double *n = &nTerm_[node * nColumns_];
            double *c = &cTerm_[node * cColumns_];
            n[0] = base(s.pkNTerminus, pH);
            c[0] = acid(s.pkCTerminus, pH);
            for (char letter = 'A'; letter <= 'Z'; ++letter) {
                const auto code = static_cast<unsigned char>(letter);
                if (nIndex_[code] != 0)
                    n[nIndex_[code]] = base(s.nTerminal.pkOf(letter, 0.0), pH);
                if (cIndex_[code] != 0)
                    c[cIndex_[code]] = acid(s.cTerminal.pkOf(letter, 0.0), pH);
            }
        }
        // Same update arithmetic as bisectIsoelectric.
        fill(2 * node, pH - (pH - low) * 0.5, low, pH);
        fill(2 * node + 1, pH + (high - pH) * 0.5, pH, high);
    }

    PkSet set_;
    alignas(32) double groups_[kTried][8];
    std::vector<double> nTerm_; // [node][column], with terminal rules only
    std::vector<double> cTerm_;
    unsigned char nIndex_[256];
    unsigned char cIndex_[256];
    unsigned nColumns_;
    unsigned cColumns_;
};

// Tables of other scales (read from a file, being fitted), found by their values. Making one
// costs about as much as a hundred plain searches, so only a batch large enough makes one.
constexpr std::size_t kBatchWorthATable = 128;
constexpr std::size_t kCachedTables = 32;

std::shared_ptr<const SearchTable> otherTable(const PkSet &set, std::size_t count)
{
    static std::mutex mutex;
    static std::vector<std::shared_ptr<const SearchTable>> cache; // most recent last
    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (auto it = cache.begin(); it != cache.end(); ++it) {
            if ((*it)->set().sameValues(set)) {
                std::shared_ptr<const SearchTable> found = *it;
                cache.erase(it);
                cache.push_back(found);
                return found;
            }
        }
    }
    if (count < kBatchWorthATable)
        return nullptr;
    auto table = std::make_shared<const SearchTable>(set);
    const std::lock_guard<std::mutex> lock(mutex);
    if (cache.size() == kCachedTables)
        cache.erase(cache.begin());
    cache.push_back(table);
    return table;
}

// The charge at the pH, its sign, decides the step: the plain bisection and the exact root
// share it for any model of the charge.
template <typename Charge> double exactRoot(Charge &&chargeAt, double tolerance)
{
    // The charge tends to the sum of the bases at low pH and to minus the acids at high pH, so a
    // root always exists; with pK 0 groups (Patrickios) it can lie below pH 0. The widening is
    // bounded all the same: a count that wrapped past INT_MAX is negative and may leave no root.
    double low = 0.0;
    double high = 14.0;
    for (int i = 0; i < 8 && chargeAt(low) < 0.0; ++i)
        low -= 14.0;
    for (int i = 0; i < 8 && chargeAt(high) >= 0.0; ++i)
        high += 14.0;
    while (high - low > tolerance) {
        const double mid = low + (high - low) * 0.5;
        if (chargeAt(mid) >= 0.0)
            low = mid;
        else
            high = mid;
    }
    return low + (high - low) * 0.5;
}

template <bool kRules>
VELMORA_STEP_INLINE void searchSideBySide(const SearchTable &table, const Composition *compositions,
                                          std::size_t count, unsigned short *leaves)
{
    // Eight searches side by side: each step of one waits on its previous step, so the
    // processor works on the other seven meanwhile.
    constexpr std::size_t kLanes = 8;
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        const Composition *c = compositions + i;
        SearchTable::Weights w[kLanes];
        unsigned node[kLanes];
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            w[lane] = table.weights(c[lane]);
            node[lane] = 1;
        }
        for (int step = 0; step < kSteps; ++step) {
            double estimate[kLanes];
#pragma GCC unroll 8
            for (std::size_t lane = 0; lane < kLanes; ++lane)
                estimate[lane] = table.estimate<kRules>(w[lane], node[lane]);
#pragma GCC unroll 8
            for (std::size_t lane = 0; lane < kLanes; ++lane)
                node[lane] =
                    2 * node[lane] + table.up(estimate[lane], w[lane], node[lane], c[lane]);
        }
        for (std::size_t lane = 0; lane < kLanes; ++lane)
            leaves[i + lane] = static_cast<unsigned short>(node[lane]);
    }
    for (; i < count; ++i)
        leaves[i] = static_cast<unsigned short>(table.leafOf<kRules>(compositions[i]));
}

// With AVX the estimate takes half the vector instructions; whole IEEE operations either way,
// without fused multiply-adds, so both versions give the same bits.
VELMORA_SEARCH_CLONES void searchSideBySide(const SearchTable &table,
                                            const Composition *compositions, std::size_t count,
                                            unsigned short *leaves)
{
    if (table.hasTerminalRules())
        searchSideBySide<true>(table, compositions, count, leaves);
    else
        searchSideBySide<false>(table, compositions, count, leaves);
}

} // namespace

double findVederozazazIzuvo(const Composition &c, const PkSet &set)
{
    if (const SearchTable *table = builtInTable<SearchTable>(set))
        return table->leaf(table->hasTerminalRules() ? table->leafOf<true>(c)
                                                     : table->leafOf<false>(c));
    return bisectIsoelectric([&](double pH, unsigned) { return netCharge(pH, c, set); });
}

void findIsoelectricLeaves(const Composition *compositions, std::size_t count, const PkSet &set,
                           unsigned short *leaves)
{
    if (const SearchTable *table = builtInTable<SearchTable>(set)) {
        searchSideBySide(*table, compositions, count, leaves);
        return;
    }
    if (const std::shared_ptr<const SearchTable> table = otherTable(set, count)) {
        searchSideBySide(*table, compositions, count, leaves);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        // The plain search, watching which node it tries last and which way it then goes.
        const Composition &c = compositions[i];
        unsigned last = 1;
        bool up = false;
        bisectIsoelectric([&](double pH, unsigned node) {
            const double charge = netCharge(pH, c, set);
            last = node;
            up = charge >= 0.0;
            return charge;
        });
        leaves[i] = static_cast<unsigned short>(2 * last + (up ? 1 : 0));
    }
}

double isoelectricLeafPh(unsigned leaf)
{
    static const struct Leaves {
        double pH[kLeaves];
        Leaves() { walk(1, 6.5, 0.0, 14.0); }
        // Same update arithmetic as bisectIsoelectric.
        void walk(unsigned node, double pH_, double low, double high)
        {
            pH[node] = pH_;
            if (node >= kTried)
                return;
            walk(2 * node, pH_ - (pH_ - low) * 0.5, low, pH_);
            walk(2 * node + 1, pH_ + (high - pH_) * 0.5, pH_, high);
        }
    } leaves;
    return leaves.pH[leaf];
}

void findIsoelectricPoints(const Composition *compositions, std::size_t count, const PkSet &set,
                           double *points)
{
    constexpr std::size_t kChunk = 256;
    unsigned short leaves[kChunk];
    for (std::size_t from = 0; from < count; from += kChunk) {
        const std::size_t n = std::min(kChunk, count - from);
        findIsoelectricLeaves(compositions + from, n, set, leaves);
        for (std::size_t i = 0; i < n; ++i)
            points[from + i] = isoelectricLeafPh(leaves[i]);
    }
}

namespace {

// An entry: the seven counts in 6 bits each, the codes of the end residues with rules of their
// own (0 for none, else 1 + the letter's place in the alphabet) in 5 bits each, the leaf less
// 1024 in bits 53 to 62, and bit 63 to tell a used entry from an empty one.
constexpr int kLeafShift = 53;
constexpr std::uint64_t kUsed = std::uint64_t{1} << 63;
constexpr std::uint64_t kKeyMask = ~(std::uint64_t{0x3FF} << kLeafShift);

inline std::size_t slotOf(std::uint64_t key, int bits)
{
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> (64 - bits));
}

} // namespace

IsoelectricLeafCache::IsoelectricLeafCache(int bits) : bits_(std::clamp(bits, 4, 20))
{
}
IsoelectricLeafCache::~IsoelectricLeafCache() = default;
IsoelectricLeafCache::IsoelectricLeafCache(IsoelectricLeafCache &&) noexcept = default;
IsoelectricLeafCache &IsoelectricLeafCache::operator=(IsoelectricLeafCache &&) noexcept = default;

void IsoelectricLeafCache::adopt(const PkSet &set)
{
    if (!entries_)
        entries_.reset(new std::uint64_t[std::size_t{1} << bits_]);
    std::fill(entries_.get(), entries_.get() + (std::size_t{1} << bits_), std::uint64_t{0});
    set_ = std::make_unique<PkSet>(set);
    for (int code = 0; code < 256; ++code) {
        const char letter = static_cast<char>(code);
        const auto place = static_cast<unsigned char>(code - 'A' + 1);
        nCode_[code] = set.nTerminal.has(letter) ? place : 0;
        cCode_[code] = set.cTerminal.has(letter) ? place : 0;
    }
}

void IsoelectricLeafCache::find(const Composition *compositions, std::size_t count,
                                const PkSet &set, unsigned short *leaves)
{
    if (!set_ || !set_->sameValues(set))
        adopt(set);
    missed_.clear();
    missedAt_.clear();
    missedKey_.clear();
    const std::uint64_t *entries = entries_.get();
    for (std::size_t i = 0; i < count; ++i) {
        const Composition &c = compositions[i];
        const auto any = static_cast<unsigned>(c.countAsp | c.countGlu | c.countCys | c.countTyr |
                                               c.countHis | c.countLys | c.countArg);
        std::uint64_t key = 0;
        if (any < 64) {
            key = kUsed | static_cast<std::uint64_t>(c.countAsp) |
                  static_cast<std::uint64_t>(c.countGlu) << 6 |
                  static_cast<std::uint64_t>(c.countCys) << 12 |
                  static_cast<std::uint64_t>(c.countTyr) << 18 |
                  static_cast<std::uint64_t>(c.countHis) << 24 |
                  static_cast<std::uint64_t>(c.countLys) << 30 |
                  static_cast<std::uint64_t>(c.countArg) << 36 |
                  std::uint64_t{nCode_[static_cast<unsigned char>(c.first)]} << 42 |
                  std::uint64_t{cCode_[static_cast<unsigned char>(c.last)]} << 47;
            const std::uint64_t entry = entries[slotOf(key, bits_)];
            if ((entry & kKeyMask) == key) {
                leaves[i] = static_cast<unsigned short>(1024 + (entry >> kLeafShift & 0x3FF));
                continue;
            }
        }
        // Counts past 6 bits are searched every time.
        missed_.push_back(c);
        missedAt_.push_back(i);
        missedKey_.push_back(key);
    }
    if (missed_.empty())
        return;
    missedLeaf_.resize(missed_.size());
    findIsoelectricLeaves(missed_.data(), missed_.size(), set, missedLeaf_.data());
    for (std::size_t j = 0; j < missed_.size(); ++j) {
        leaves[missedAt_[j]] = missedLeaf_[j];
        if (missedKey_[j] != 0)
            entries_[slotOf(missedKey_[j], bits_)] =
                missedKey_[j] | std::uint64_t{missedLeaf_[j] - 1024u} << kLeafShift;
    }
}

double exactIsoelectricPoint(const Composition &c, const PkSet &set, double tolerance)
{
    return exactRoot([&](double pH) { return netCharge(pH, c, set); }, tolerance);
}

double findIsoelectricPoint(const ChargeModel &model)
{
    return bisectIsoelectric([&](double pH, unsigned) { return netCharge(pH, model); });
}

double exactIsoelectricPoint(const ChargeModel &model, double tolerance)
{
    return exactRoot([&](double pH) { return netCharge(pH, model); }, tolerance);
}

} // namespace velmora
