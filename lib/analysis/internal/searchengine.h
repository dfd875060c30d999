// SPDX-License-Identifier: Apache-2.0
#pragma once

// The engine of the ten-step searches, plain (isoelectric.cpp) and modified
// (modifiedcomposition.cpp); internal to velmora_analysis, and included by bench/ to time it.
//
// The bisection only ever tries the 1023 points of one fixed tree (node 1 first, then 2n below
// and 2n + 1 above node n), and after its tenth step it always stops, at one of the 1024 leaves.
// So for a scale the fraction 1 / (1 + 10^(...)) of every group at every tried point can be
// computed once, by the very arithmetic of netCharge, into a row of columns per node. A step then
// needs a few multiplications for an estimate of the charge whose error is far below a bound; only
// when the estimate lies within that bound of zero is the charge computed exactly, as the plain
// search does. The search looks at nothing but the charge's sign, so its result is the plain
// search's, bit for bit. A terminus has one column per pK it can take: the general one, then one
// per residue rule. A chain's side of the estimate is its weight for every column.
//
// A table (PlainTable, ModifiedTable) adds what its chains are: their weights and their exact
// charge. The leaf caches remember leaves by a key of everything a leaf depends on.

#include "analysis/internal/builtintables.h"
#include "analysis/isoelectric.h"
#include "analysis/modifiedcomposition.h"
#include "analysis/ownedpkset.h"
#include "analysis/pkset.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace velmora::search {

constexpr unsigned kTried = 1024;  // nodes 1 .. 1023
constexpr unsigned kLeaves = 2048; // and the results, 1024 .. 2047
constexpr int kSteps = 10;

inline double acidFraction(double pk, double pH)
{
    return 1.0 / (1.0 + std::pow(10.0, pk - pH));
}
inline double baseFraction(double pk, double pH)
{
    return 1.0 / (1.0 + std::pow(10.0, pH - pk));
}

// visit(node, pH) for every node below end (the tried ones, or kLeaves for the leaves too), the
// pH by the update arithmetic of bisectIsoelectric.
template <typename Visit>
void walkTree(Visit &&visit, unsigned end = kTried, unsigned node = 1, double pH = 6.5,
              double low = 0.0, double high = 14.0)
{
    if (node >= end)
        return;
    visit(node, pH);
    walkTree(visit, end, 2 * node, pH - (pH - low) * 0.5, low, pH);
    walkTree(visit, end, 2 * node + 1, pH + (high - pH) * 0.5, pH, high);
}

// Four columns at once: with AVX2 one instruction, else two.
// Pays: search_bench BM_PlainLanes8 against BM_PlainLanes8ScalarSum, the same for Modified.
typedef double V4 __attribute__((vector_size(32)));

// A chain's weights: one per column (acids negative), the ends' columns with terminal rules, a
// charge no pH changes, and the bound on the estimate's error.
template <std::size_t kVectors> struct Weights {
    V4 w[kVectors];
    double nWeight;
    double cWeight;
    unsigned n; // terminal columns
    unsigned c;
    double constant;
    double margin;
};

// The steps are compiled into each caller, the versions of the target clones too: there they
// take the caller's instruction set, where a call would run the default steps. It pays with the
// clones only: search_bench BM_PlainTargetAvx2 (an AVX2 caller of the steps) against
// BM_PlainTargetDefault.
#define VELMORA_STEP inline __attribute__((always_inline))

// The batch searches of each table are built twice, for AVX2 and for any x86-64, and the loader
// picks one. With AVX2 the estimate's vectors take one instruction each; whole IEEE operations
// either way, without fused multiply-adds, so both versions give the same bits.
// Pays: search_bench BM_PlainTargetAvx2 against BM_PlainTargetDefault, the same for Modified.
// The loader runs the pick's resolver while it relocates, before any sanitizer runtime is ready;
// ThreadSanitizer instruments that resolver, which then crashes. Such builds (and
// VELMORA_TARGET_CLONES=OFF) have the default version alone, the path the tsan preset runs.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELMORA_UNDER_TSAN
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define VELMORA_UNDER_TSAN
#endif
#if defined(VELMORA_TARGET_CLONES) && !defined(VELMORA_UNDER_TSAN) && defined(__x86_64__)
#define VELMORA_SEARCH_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VELMORA_SEARCH_CLONES
#endif

// How a table sums a row: vector by vector, which does the most sums in a given time (search_bench
// BM_PlainLanes8 against BM_PlainLanes8ScalarSum), or column by column in pairs, which finishes
// one sum soonest, what a search alone waits on (BM_PlainLanes1ScalarSum against
// BM_PlainLanes1); the same for Modified.
enum class Sum { Vector, Scalar };

// kVectors * 4 columns a node for the groups, and the terminal columns of scales with rules;
// kConstant where chains carry a charge no pH changes (adding a zero would lengthen each step).
template <std::size_t kVectors, bool kConstant> class Columns
{
public:
    static constexpr std::size_t kColumns = 4 * kVectors;

    explicit Columns(const PkSet &set)
    {
        // Residue letters with a rule get their own column; every other byte (and a chain
        // without residues, 0) the general one, as pkOf gives.
        nColumns_ = index(set.nTerminal, nIndex_);
        cColumns_ = index(set.cTerminal, cIndex_);
        if (!hasTerminalRules())
            return;
        nTerm_.resize(std::size_t{kTried} * nColumns_);
        cTerm_.resize(std::size_t{kTried} * cColumns_);
        walkTree([&](unsigned node, double pH) {
            double *n = &nTerm_[node * nColumns_];
            double *c = &cTerm_[node * cColumns_];
            n[0] = baseFraction(set.pkNTerminus, pH);
            c[0] = acidFraction(set.pkCTerminus, pH);
            for (char letter = 'A'; letter <= 'Z'; ++letter) {
                const auto code = static_cast<unsigned char>(letter);
                if (nIndex_[code] != 0)
                    n[nIndex_[code]] = baseFraction(set.nTerminal.pkOf(letter, 0.0), pH);
                if (cIndex_[code] != 0)
                    c[cIndex_[code]] = acidFraction(set.cTerminal.pkOf(letter, 0.0), pH);
            }
        });
    }

    bool hasTerminalRules() const { return nColumns_ > 1 || cColumns_ > 1; }
    unsigned nColumn(char first) const { return nIndex_[static_cast<unsigned char>(first)]; }
    unsigned cColumn(char last) const { return cIndex_[static_cast<unsigned char>(last)]; }
    double *row(unsigned node) { return groups_[node]; }

    template <bool kRules, Sum kSum = Sum::Vector>
    VELMORA_STEP double estimate(const Weights<kVectors> &w, unsigned node) const
    {
        double sum;
        if constexpr (kSum == Sum::Vector) {
            V4 total;
            std::memcpy(&total, groups_[node], sizeof total);
            total *= w.w[0];
            for (std::size_t v = 1; v < kVectors; ++v) {
                V4 r;
                std::memcpy(&r, groups_[node] + 4 * v, sizeof r);
                total += w.w[v] * r;
            }
            sum = (total[0] + total[1]) + (total[2] + total[3]);
        } else {
            sum = pairwise<0, kColumns>(w, groups_[node]);
        }
        if constexpr (kConstant)
            sum += w.constant;
        if constexpr (kRules)
            sum += w.nWeight * nTerm_[node * nColumns_ + w.n] -
                   w.cWeight * cTerm_[node * cColumns_ + w.c];
        return sum;
    }

private:
    // The products of columns kFrom .. kTo, summed in pairs, so that the additions of one level
    // wait on nothing but the level below.
    template <std::size_t kFrom, std::size_t kTo>
    static VELMORA_STEP double pairwise(const Weights<kVectors> &w, const double *row)
    {
        if constexpr (kTo - kFrom == 1) {
            return w.w[kFrom / 4][kFrom % 4] * row[kFrom];
        } else {
            constexpr std::size_t kMiddle = kFrom + (kTo - kFrom) / 2;
            return pairwise<kFrom, kMiddle>(w, row) + pairwise<kMiddle, kTo>(w, row);
        }
    }

    static unsigned index(const TerminalPks &rules, unsigned char (&index)[256])
    {
        std::fill(std::begin(index), std::end(index), 0);
        unsigned count = 1;
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            if (rules.has(letter))
                index[static_cast<unsigned char>(letter)] = static_cast<unsigned char>(count++);
        return count;
    }

    alignas(32) double groups_[kTried][kColumns] = {};
    std::vector<double> nTerm_; // [node][column], with terminal rules only
    std::vector<double> cTerm_;
    unsigned char nIndex_[256];
    unsigned char cIndex_[256];
    unsigned nColumns_;
    unsigned cColumns_;
};

// 1 where the charge at the node is zero or positive, 0 where it is negative: the estimate's
// sign where it is clear, else the exact charge's.
template <typename Table, typename Chain>
VELMORA_STEP unsigned up(const Table &table, double estimate, const typename Table::Weights &w,
                         unsigned node, const Chain &chain)
{
    if (std::fabs(estimate) > w.margin)
        return estimate >= 0.0;
    return table.exactCharge(isoelectricLeafPh(node), chain) >= 0.0;
}

// The leaf one chain's search ends in.
template <bool kRules, Sum kSum = Sum::Scalar, typename Table, typename Chain>
VELMORA_STEP unsigned leafOf(const Table &table, const Chain &chain)
{
    const typename Table::Weights w = table.weights(chain);
    unsigned node = 1;
    for (int step = 0; step < kSteps; ++step)
        node = 2 * node +
               up(table, table.columns().template estimate<kRules, kSum>(w, node), w, node, chain);
    return node;
}

// How the lanes' loops are compiled: written out lane by lane, so that every lane's node and
// estimate stay in registers, or as loops (to time the written-out ones against).
// Pays: search_bench BM_PlainLanes8 against BM_PlainLanes8Looped, the same for Modified.
enum class Loop { WrittenOut, Looped };

template <typename Step, std::size_t... kLane>
VELMORA_STEP void writtenOut(Step &step, std::index_sequence<kLane...>)
{
    (step(kLane), ...);
}

template <std::size_t kLanes, Loop kLoop, typename Step> VELMORA_STEP void eachLane(Step &&step)
{
    if constexpr (kLoop == Loop::WrittenOut) {
        writtenOut(step, std::make_index_sequence<kLanes>());
    } else {
        for (std::size_t lane = 0; lane < kLanes; ++lane)
            step(lane);
    }
}

// How one table's searches are compiled: lanes side by side, their loops, their sums.
template <std::size_t kLanesOf, Loop kLoopOf = Loop::WrittenOut,
          Sum kSumOf = kLanesOf == 1 ? Sum::Scalar : Sum::Vector>
struct Shape {
    static constexpr std::size_t kLanes = kLanesOf;
    static constexpr Loop kLoop = kLoopOf;
    static constexpr Sum kSum = kSumOf;
};

// Shape::kLanes searches side by side: each step of one waits on its previous step, so the
// processor works on the others meanwhile. chainAt(i) is the i-th of count chains.
// Pays: search_bench BM_PlainLanes8 and BM_ModifiedLanes8 against Lanes1 and Lanes4.
template <typename Shape, bool kRules, typename Table, typename ChainAt>
VELMORA_STEP void sideBySide(const Table &table, ChainAt &&chainAt, std::size_t count,
                             unsigned short *leaves)
{
    constexpr std::size_t kLanes = Shape::kLanes;
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        typename Table::Weights w[kLanes];
        unsigned node[kLanes];
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            w[lane] = table.weights(chainAt(i + lane));
            node[lane] = 1;
        }
        for (int step = 0; step < kSteps; ++step) {
            double estimate[kLanes];
            eachLane<kLanes, Shape::kLoop>([&](std::size_t lane) __attribute__((always_inline)) {
                estimate[lane] =
                    table.columns().template estimate<kRules, Shape::kSum>(w[lane], node[lane]);
            });
            eachLane<kLanes, Shape::kLoop>([&](std::size_t lane) __attribute__((always_inline)) {
                node[lane] = 2 * node[lane] +
                             up(table, estimate[lane], w[lane], node[lane], chainAt(i + lane));
            });
        }
        for (std::size_t lane = 0; lane < kLanes; ++lane)
            leaves[i + lane] = static_cast<unsigned short>(node[lane]);
    }
    for (; i < count; ++i)
        leaves[i] = static_cast<unsigned short>(leafOf<kRules>(table, chainAt(i)));
}

// Either table's batch and single searches, the terminal rules chosen once for the call.
template <typename Shape, typename Table, typename ChainAt>
VELMORA_STEP void ruledLeaves(const Table &table, const ChainAt &chainAt, std::size_t count,
                              unsigned short *leaves)
{
    if (table.columns().hasTerminalRules())
        sideBySide<Shape, true>(table, chainAt, count, leaves);
    else
        sideBySide<Shape, false>(table, chainAt, count, leaves);
}

template <typename Table, typename Chain> unsigned ruledLeaf(const Table &table, const Chain &c)
{
    return table.columns().hasTerminalRules() ? leafOf<true>(table, c) : leafOf<false>(table, c);
}

// Tables of other scales (read from a file, being fitted), found by their values. Making one
// costs about as much as a hundred plain searches, so only a batch large enough makes one.
constexpr std::size_t kBatchWorthATable = 128;
constexpr std::size_t kCachedTables = 32;

template <typename Table>
std::shared_ptr<const Table> otherTable(const PkSet &set, std::size_t count)
{
    static std::mutex mutex;
    static std::vector<std::shared_ptr<const Table>> cache; // most recent last
    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (auto it = cache.begin(); it != cache.end(); ++it) {
            if ((*it)->set().sameValues(set)) {
                std::shared_ptr<const Table> found = *it;
                cache.erase(it);
                cache.push_back(found);
                return found;
            }
        }
    }
    if (count < kBatchWorthATable)
        return nullptr;
    auto table = std::make_shared<const Table>(set);
    const std::lock_guard<std::mutex> lock(mutex);
    if (cache.size() == kCachedTables)
        cache.erase(cache.begin());
    cache.push_back(table);
    return table;
}

// The table for a batch of count searches under a scale: the built-in scale's, one made before
// for the same values, a new one where the batch is worth it, or none (search plainly).
template <typename Table> class TableFor
{
public:
    TableFor(const PkSet &set, std::size_t count) : table_(builtInTable<Table>(set))
    {
        if (!table_) {
            other_ = otherTable<Table>(set, count);
            table_ = other_.get();
        }
    }
    const Table *get() const { return table_; }

private:
    const Table *table_;
    std::shared_ptr<const Table> other_;
};

// A scale with couplings has no leaves in a plain search: each is 0, whose pH is NaN (see
// chargemodel.h). Returns whether that was so.
inline bool noLeaves(const PkSet &set, std::size_t count, unsigned short *leaves)
{
    if (!set.hasElectrostatics())
        return false;
    std::fill(leaves, leaves + count, static_cast<unsigned short>(0));
    return true;
}

// The leaf a plain bisection over chargeAt ends in.
template <typename ChargeAt> unsigned bisectedLeaf(ChargeAt &&chargeAt)
{
    unsigned leaf = 0;
    bisectIsoelectric([&](double pH, unsigned node) {
        const double charge = chargeAt(pH);
        leaf = 2 * node + (charge >= 0.0 ? 1u : 0u);
        return charge;
    });
    return leaf;
}

// The memory of a leaf cache: 2^bits words, each key << 11 | leaf, 0 where empty. A key is
// what a leaf depends on, packed into at most 53 bits with a top bit set so that it is never
// 0; a chain whose numbers do not fit has the key 0 and is searched every time.
class LeafMemory
{
public:
    static constexpr unsigned kLeafBits = 11; // leaves are 1024 .. 2047
    static constexpr int kKeyBits = 64 - kLeafBits;

    explicit LeafMemory(int bits) : bits_(std::clamp(bits, 4, 20)) {}

    void clear()
    {
        if (!entries_)
            entries_.reset(new std::uint64_t[std::size_t{1} << bits_]);
        std::fill(entries_.get(), entries_.get() + (std::size_t{1} << bits_), std::uint64_t{0});
    }
    // The leaf remembered for key, 0 for none.
    unsigned recall(std::uint64_t key) const
    {
        const std::uint64_t entry = entries_[slotOf(key)];
        return entry >> kLeafBits == key ? static_cast<unsigned>(entry & 0x7FF) : 0;
    }
    void remember(std::uint64_t key, unsigned leaf)
    {
        entries_[slotOf(key)] = key << kLeafBits | leaf;
    }

private:
    std::size_t slotOf(std::uint64_t key) const
    {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> (64 - bits_));
    }

    int bits_;
    std::unique_ptr<std::uint64_t[]> entries_;
};

// One pass of a cache over a batch: the leaves it remembers, one batch search of the others
// (chains of type Missed, copied or pointed to), and what that search found remembered.
template <typename Missed> class CachePass
{
public:
    // keyOf(i), missedOf(i): the key and what the search takes of the i-th chain;
    // search(missed, n, leaves) runs n searches.
    template <typename KeyOf, typename MissedOf, typename Search>
    void run(LeafMemory &memory, std::size_t count, KeyOf &&keyOf, MissedOf &&missedOf,
             Search &&search, unsigned short *leaves)
    {
        missed_.clear();
        missedAt_.clear();
        missedKey_.clear();
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t key = keyOf(i);
            if (key != 0) {
                if (const unsigned leaf = memory.recall(key)) {
                    leaves[i] = static_cast<unsigned short>(leaf);
                    continue;
                }
            }
            missed_.push_back(missedOf(i));
            missedAt_.push_back(i);
            missedKey_.push_back(key);
        }
        if (missed_.empty())
            return;
        missedLeaf_.resize(missed_.size());
        search(missed_.data(), missed_.size(), missedLeaf_.data());
        for (std::size_t j = 0; j < missed_.size(); ++j) {
            leaves[missedAt_[j]] = missedLeaf_[j];
            if (missedKey_[j] != 0)
                memory.remember(missedKey_[j], missedLeaf_[j]);
        }
    }

private:
    std::vector<Missed> missed_;
    std::vector<std::size_t> missedAt_;
    std::vector<std::uint64_t> missedKey_;
    std::vector<unsigned short> missedLeaf_;
};

// The end residues a scale has rules for, as a key holds them: 0 for none, else 1 + the
// letter's place in the alphabet (5 bits).
class RuledEnds
{
public:
    void adopt(const PkSet &set)
    {
        for (int code = 0; code < 256; ++code) {
            const char letter = static_cast<char>(code);
            const auto place = static_cast<unsigned char>(code - 'A' + 1);
            nCode_[code] = set.nTerminal.has(letter) ? place : 0;
            cCode_[code] = set.cTerminal.has(letter) ? place : 0;
        }
    }
    unsigned first(char residue) const { return nCode_[static_cast<unsigned char>(residue)]; }
    unsigned last(char residue) const { return cCode_[static_cast<unsigned char>(residue)]; }

private:
    unsigned char nCode_[256] = {};
    unsigned char cCode_[256] = {};
};

// A leaf cache under one scale at a time, the state behind IsoelectricLeafCache and
// ModifiedLeafCache: a batch holds Chain values (compositions, or pointers to them) and kKeyOf
// packs what a chain's leaf depends on. A scale of other values forgets every leaf.
template <typename Chain, std::uint64_t (*kKeyOf)(const Chain &, const RuledEnds &)> class LeafCache
{
public:
    explicit LeafCache(int bits) : memory_(bits) {}

    void find(const Chain *chains, std::size_t count, const PkSet &set, unsigned short *leaves)
    {
        if (!set_ || !set_->set().sameValues(set)) {
            memory_.clear();
            set_ = std::make_unique<OwnedPkSet>(std::string(set.name), set);
            ends_.adopt(set);
        }
        pass_.run(
            memory_, count, [&](std::size_t i) { return kKeyOf(chains[i], ends_); },
            [&](std::size_t i) { return chains[i]; },
            [&](const Chain *missed, std::size_t n, unsigned short *found) {
                findIsoelectricLeaves(missed, n, set, found);
            },
            leaves);
    }

private:
    LeafMemory memory_;
    // The scale of the entries, a copy of its own: the caller may free its scale and pass
    // another.
    std::unique_ptr<OwnedPkSet> set_;
    RuledEnds ends_;
    CachePass<Chain> pass_;
};

// The seven side chains' charged fractions at pH, in the tables' first seven columns.
inline void sideChainFractions(const PkSet &set, double pH, double *g)
{
    g[0] = acidFraction(set.pkAsp, pH);
    g[1] = acidFraction(set.pkGlu, pH);
    g[2] = acidFraction(set.pkCys, pH);
    g[3] = acidFraction(set.pkTyr, pH);
    g[4] = baseFraction(set.pkHis, pH);
    g[5] = baseFraction(set.pkLys, pH);
    g[6] = baseFraction(set.pkArg, pH);
}

// The plain chains' table: Asp, Glu, Cys, Tyr, then His, Lys, Arg and both termini in one
// column (weight 1), or 0 there and the termini from their own columns with terminal rules.
class PlainTable
{
public:
    using Weights = search::Weights<2>;

    explicit PlainTable(const PkSet &set) : set_(std::string(set.name), set), columns_(set)
    {
        const bool rules = columns_.hasTerminalRules();
        walkTree([&](unsigned node, double pH) {
            double *g = columns_.row(node);
            sideChainFractions(set, pH, g);
            g[7] =
                rules ? 0.0 : baseFraction(set.pkNTerminus, pH) - acidFraction(set.pkCTerminus, pH);
        });
    }

    const PkSet &set() const { return set_.set(); }
    const Columns<2, false> &columns() const { return columns_; }

    VELMORA_STEP Weights weights(const Composition &c) const
    {
        const bool rules = columns_.hasTerminalRules();
        Weights w;
        w.w[0] = V4{-static_cast<double>(c.countAsp), -static_cast<double>(c.countGlu),
                    -static_cast<double>(c.countCys), -static_cast<double>(c.countTyr)};
        w.w[1] = V4{static_cast<double>(c.countHis), static_cast<double>(c.countLys),
                    static_cast<double>(c.countArg), rules ? 0.0 : 1.0};
        w.nWeight = 1.0;
        w.cWeight = 1.0;
        w.n = columns_.nColumn(c.first);
        w.c = columns_.cColumn(c.last);
        w.constant = 0.0;
        // Every term is at most its count in size (the denominators are at least 1), so the
        // estimate and the exact sum each lie within 12 * N * 2^-53 of the true value, N being
        // the sum of the counts: where the estimate is further than 2^-40 N from zero, the exact
        // sum has its sign.
        double groups = rules ? 2.0 : 1.0;
        for (int i = 0; i < 4; ++i)
            groups += std::fabs(w.w[0][i]) + std::fabs(w.w[1][i]);
        w.margin = groups * 0x1p-40;
        return w;
    }

    double exactCharge(double pH, const Composition &c) const
    {
        return netCharge(pH, c, set_.set());
    }

    template <typename Shape>
    VELMORA_STEP void leaves(const Composition *chains, std::size_t count,
                             unsigned short *leaves) const
    {
        const auto at = [chains](std::size_t i) -> const Composition & { return chains[i]; };
        ruledLeaves<Shape>(*this, at, count, leaves);
    }

    unsigned leaf(const Composition &c) const { return ruledLeaf(*this, c); }

private:
    // Its own copy of the name and couplings: the cache outlives the caller's scale.
    OwnedPkSet set_;
    Columns<2, false> columns_;
};

// The modified chains' table: Asp, Glu, Cys, Tyr; His, Lys, Arg, N-terminus; C-terminus and the
// three groups with their own pK (kOwnPkGroups); the permanent charge as a constant. With
// terminal rules the termini's weights go to their own columns.
class ModifiedTable
{
public:
    using Weights = search::Weights<3>;

    explicit ModifiedTable(const PkSet &set) : set_(std::string(set.name), set), columns_(set)
    {
        static_assert(kOwnPkGroups.size() == 3, "the groups with their own pK fill one vector");
        walkTree([&](unsigned node, double pH) {
            double *g = columns_.row(node);
            sideChainFractions(set, pH, g);
            g[7] = baseFraction(set.pkNTerminus, pH);
            g[8] = acidFraction(set.pkCTerminus, pH);
            for (std::size_t k = 0; k < kOwnPkGroups.size(); ++k)
                g[9 + k] = acidFraction(kOwnPkGroups[k].pK, pH);
        });
    }

    const PkSet &set() const { return set_.set(); }
    const Columns<3, true> &columns() const { return columns_; }

    VELMORA_STEP Weights weights(const ModifiedComposition &c) const
    {
        const auto count = [&](Group g) {
            return static_cast<double>(c.groups[static_cast<int>(g)]);
        };
        const bool rules = columns_.hasTerminalRules();
        Weights w;
        w.w[0] = V4{-count(Group::Asp), -count(Group::Glu), -count(Group::Cys), -count(Group::Tyr)};
        w.w[1] = V4{count(Group::His), count(Group::Lys), count(Group::Arg),
                    rules ? 0.0 : count(Group::NTerminus)};
        w.w[2] = V4{rules ? 0.0 : -count(Group::CTerminus), -static_cast<double>(c.ownPk[0]),
                    -static_cast<double>(c.ownPk[1]), -static_cast<double>(c.ownPk[2])};
        w.nWeight = count(Group::NTerminus);
        w.cWeight = count(Group::CTerminus);
        w.n = columns_.nColumn(c.composition.first);
        w.c = columns_.cColumn(c.composition.last);
        w.constant = static_cast<double>(c.permanentCharge);
        // Each term is at most its count in size, so the estimate and the model's own sum each
        // lie within 16 * N * 2^-53 of the true charge.
        double size = std::fabs(w.constant);
        for (const int n : c.groups)
            size += static_cast<double>(n);
        for (const int n : c.ownPk)
            size += static_cast<double>(n);
        w.margin = size * 0x1p-40;
        return w;
    }

    double exactCharge(double pH, const ModifiedComposition &c) const
    {
        return netCharge(pH, chargeModel(c, set_.set()));
    }

    template <typename Shape>
    VELMORA_STEP void leaves(const ModifiedComposition *const *chains, std::size_t count,
                             unsigned short *leaves) const
    {
        const auto at = [chains](std::size_t i) -> const ModifiedComposition & {
            return *chains[i];
        };
        ruledLeaves<Shape>(*this, at, count, leaves);
    }

    unsigned leaf(const ModifiedComposition &c) const { return ruledLeaf(*this, c); }

private:
    OwnedPkSet set_; // owns what it views, as the plain table's
    Columns<3, true> columns_;
};

} // namespace velmora::search
