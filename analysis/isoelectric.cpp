// SPDX-License-Identifier: Apache-2.0
#include "analysis/isoelectric.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <mutex>

namespace velmora {

double netCharge(double pH, const Composition &c, const PkSet &s)
{
    const double t1 = -1.0 / (1.0 + std::pow(10.0, s.pkCTerminus - pH));
    const double t2 = -static_cast<double>(c.countAsp) / (1.0 + std::pow(10.0, s.pkAsp - pH));
    const double t3 = -static_cast<double>(c.countGlu) / (1.0 + std::pow(10.0, s.pkGlu - pH));
    const double t4 = -static_cast<double>(c.countCys) / (1.0 + std::pow(10.0, s.pkCys - pH));
    const double t5 = -static_cast<double>(c.countTyr) / (1.0 + std::pow(10.0, s.pkTyr - pH));
    const double t6 = static_cast<double>(c.countHis) / (1.0 + std::pow(10.0, pH - s.pkHis));
    const double t7 = 1.0 / (1.0 + std::pow(10.0, pH - s.pkNTerminus));
    const double t8 = static_cast<double>(c.countLys) / (1.0 + std::pow(10.0, pH - s.pkLys));
    const double t9 = static_cast<double>(c.countArg) / (1.0 + std::pow(10.0, pH - s.pkArg));
    return t1 + t2 + t3 + t4 + t5 + t6 + t7 + t8 + t9;
}

namespace {

// The bisection only ever tries the 1023 points of one fixed tree (node 1 first, then 2n below
// and 2n + 1 above node n), and after its tenth step it always stops, at one of the 1024 leaves.
// So for each built-in set the pH of every node and leaf, and the reciprocals
// 1 / (1 + 10^(...)) of every tried point, can be computed once, by the very same arithmetic.
// A step then needs nine multiplications for an estimate of the charge whose error is far below
// a bound; only when the estimate lies within that bound of zero is the charge computed exactly
// as netCharge does. The search looks at nothing but the charge's sign, so its result is the
// plain search's, bit for bit.
constexpr unsigned kTried = 1024;  // nodes 1 .. 1023
constexpr unsigned kLeaves = 2048; // and the results, 1024 .. 2047
constexpr int kSteps = 10;

struct SearchTree {
    double r[kTried][9];
    double pH[kLeaves];
};

void fill(SearchTree &tree, const PkSet &s, unsigned node, double pH, double low, double high)
{
    tree.pH[node] = pH;
    if (node >= kTried)
        return;
    const double exponents[9] = {s.pkCTerminus - pH, s.pkAsp - pH, s.pkGlu - pH,
                                 s.pkCys - pH,       s.pkTyr - pH, pH - s.pkHis,
                                 pH - s.pkNTerminus, pH - s.pkLys, pH - s.pkArg};
    for (int g = 0; g < 9; ++g)
        tree.r[node][g] = 1.0 / (1.0 + std::pow(10.0, exponents[g]));
    // Same update arithmetic as bisectIsoelectric.
    fill(tree, s, 2 * node, pH - (pH - low) * 0.5, low, pH);
    fill(tree, s, 2 * node + 1, pH + (high - pH) * 0.5, pH, high);
}

const SearchTree *treeFor(const PkSet &set)
{
    static SearchTree trees[pkSets.size()];
    static std::once_flag built[pkSets.size()];
    for (std::size_t i = 0; i < pkSets.size(); ++i) {
        if (&pkSets[i] == &set) {
            std::call_once(built[i], [i] { fill(trees[i], pkSets[i], 1, 6.5, 0.0, 14.0); });
            return &trees[i];
        }
    }
    return nullptr;
}

// One composition's side of the estimate: the signed counts and the bound on the error.
struct Weights {
    double n[9];
    double margin;

    explicit Weights(const Composition &c)
        : n{-1.0,
            -static_cast<double>(c.countAsp),
            -static_cast<double>(c.countGlu),
            -static_cast<double>(c.countCys),
            -static_cast<double>(c.countTyr),
            static_cast<double>(c.countHis),
            1.0,
            static_cast<double>(c.countLys),
            static_cast<double>(c.countArg)}
    {
        // Every term is at most its count in size (the denominators are at least 1), so the
        // estimate and the exact sum each lie within 10 * N * 2^-53 of the true value, N being
        // the sum of the counts: where the estimate is further than 2^-40 N from zero, the exact
        // sum has its sign.
        double groups = 0.0;
        for (const double x : n)
            groups += std::fabs(x);
        margin = groups * 0x1p-40;
    }

    double estimate(const SearchTree &tree, unsigned node) const
    {
        const double *r = tree.r[node];
        return ((n[0] * r[0] + n[1] * r[1]) + (n[2] * r[2] + n[3] * r[3])) +
               ((n[4] * r[4] + n[5] * r[5]) + (n[6] * r[6] + n[7] * r[7])) + n[8] * r[8];
    }

    // 1 where the charge at the node is zero or positive, 0 where it is negative: the
    // estimate's sign where it is clear, else the exact charge's.
    unsigned up(double estimate, const SearchTree &tree, unsigned node, const Composition &c,
                const PkSet &set) const
    {
        if (std::fabs(estimate) > margin)
            return estimate >= 0.0;
        return netCharge(tree.pH[node], c, set) >= 0.0;
    }
};

} // namespace

double findVederozazazIzuvo(const Composition &c, const PkSet &set)
{
    const SearchTree *tree = treeFor(set);
    if (!tree)
        return bisectIsoelectric([&](double pH, unsigned) { return netCharge(pH, c, set); });
    const Weights weights(c);
    // A branch, not arithmetic, picks the next node: the processor then starts on the likely
    // next step before this one is done, which beats a chain of data dependences.
    unsigned node = 1;
    for (int step = 0; step < kSteps; ++step) {
        if (weights.up(weights.estimate(*tree, node), *tree, node, c, set))
            node = 2 * node + 1;
        else
            node = 2 * node;
    }
    return tree->pH[node];
}

void findIsoelectricLeaves(const Composition *compositions, std::size_t count, const PkSet &set,
                           unsigned short *leaves)
{
    const SearchTree *tree = treeFor(set);
    std::size_t i = 0;
    if (tree) {
        // Four searches side by side: each step of one waits on its previous step, so the
        // processor works on the other three meanwhile.
        constexpr std::size_t kLanes = 4;
        for (; i + kLanes <= count; i += kLanes) {
            const Composition *c = compositions + i;
            const Weights w[kLanes] = {Weights(c[0]), Weights(c[1]), Weights(c[2]), Weights(c[3])};
            unsigned node[kLanes] = {1, 1, 1, 1};
            for (int step = 0; step < kSteps; ++step) {
                double estimate[kLanes];
#pragma GCC unroll 4
                for (std::size_t lane = 0; lane < kLanes; ++lane)
                    estimate[lane] = w[lane].estimate(*tree, node[lane]);
#pragma GCC unroll 4
                for (std::size_t lane = 0; lane < kLanes; ++lane)
                    node[lane] = 2 * node[lane] +
                                 w[lane].up(estimate[lane], *tree, node[lane], c[lane], set);
            }
            for (std::size_t lane = 0; lane < kLanes; ++lane)
                leaves[i + lane] = static_cast<unsigned short>(node[lane]);
        }
    }
    for (; i < count; ++i) {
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

double exactIsoelectricPoint(const Composition &c, const PkSet &set, double tolerance)
{
    // The charge tends to 1 + His + Lys + Arg at low pH and to -(1 + acids) at high pH, so a
    // root always exists; with pK 0 groups (Patrickios) it can lie below pH 0. The widening is
    // bounded all the same: a count that wrapped past INT_MAX is negative and may leave no root.
    double low = 0.0;
    double high = 14.0;
    for (int i = 0; i < 8 && netCharge(low, c, set) < 0.0; ++i)
        low -= 14.0;
    for (int i = 0; i < 8 && netCharge(high, c, set) >= 0.0; ++i)
        high += 14.0;
    while (high - low > tolerance) {
        const double mid = low + (high - low) * 0.5;
        if (netCharge(mid, c, set) >= 0.0)
            low = mid;
        else
            high = mid;
    }
    return low + (high - low) * 0.5;
}

} // namespace velmora
