#include "analysis/isoelectric.h"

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

// The bisection only ever tries the 1023 points of one fixed tree, so for each built-in set the
// reciprocals 1 / (1 + 10^(...)) of every point can be computed once. A step then needs nine
// multiplications for an estimate of the charge whose error is far below a bound; only when the
// estimate lies within that bound of zero is the charge computed exactly as netCharge does. The
// search looks at nothing but the charge's sign, so its result is the plain search's, bit for bit.
constexpr unsigned kNodes = 1024;  // node 1 .. 1023

struct ReciprocalTree {
    double r[kNodes][9];
};

void fill(ReciprocalTree &tree, const PkSet &s, unsigned node, double pH, double low, double high)
{
    if (node >= kNodes)
        return;
    const double exponents[9] = {s.pkCTerminus - pH, s.pkAsp - pH, s.pkGlu - pH,
                                 s.pkCys - pH,       s.pkTyr - pH, pH - s.pkHis,
                                 pH - s.pkNTerminus, pH - s.pkLys, pH - s.pkArg};
    for (int g = 0; g < 9; ++g)
        tree.r[node][g] = 1.0 / (1.0 + std::pow(10.0, exponents[g]));
    // Same update arithmetic as bisectIsoelectric, so every node's pH is the one it tries.
    fill(tree, s, 2 * node, pH - (pH - low) * 0.5, low, pH);
    fill(tree, s, 2 * node + 1, pH + (high - pH) * 0.5, pH, high);
}

const ReciprocalTree &treeFor(std::size_t index)
{
    static ReciprocalTree trees[pkSets.size()];
    static std::once_flag built[pkSets.size()];
    std::call_once(built[index], [index] { fill(trees[index], pkSets[index], 1, 6.5, 0.0, 14.0); });
    return trees[index];
}

}  // namespace

double findVederozazazIzuvo(const Composition &c, const PkSet &set)
{
    const auto exact = [&](double pH) { return netCharge(pH, c, set); };
    std::size_t index = 0;
    while (index < pkSets.size() && &pkSets[index] != &set)
        ++index;
    if (index == pkSets.size())
        return bisectIsoelectric([&](double pH, unsigned) { return exact(pH); });

    const ReciprocalTree &tree = treeFor(index);
    const double n[9] = {-1.0,
                         -static_cast<double>(c.countAsp),
                         -static_cast<double>(c.countGlu),
                         -static_cast<double>(c.countCys),
                         -static_cast<double>(c.countTyr),
                         static_cast<double>(c.countHis),
                         1.0,
                         static_cast<double>(c.countLys),
                         static_cast<double>(c.countArg)};
    // Every term is at most its count in size (the denominators are at least 1), so the
    // estimate and the exact sum each lie within 10 * N * 2^-53 of the true value, N being the
    // sum of the counts: where the estimate is further than 2^-40 N from zero, the exact sum
    // has its sign.
    double groups = 0.0;
    for (const double x : n)
        groups += std::fabs(x);
    const double margin = groups * 0x1p-40;
    return bisectIsoelectric([&](double pH, unsigned node) {
        const double *r = tree.r[node];
        const double estimate = ((n[0] * r[0] + n[1] * r[1]) + (n[2] * r[2] + n[3] * r[3])) +
                                ((n[4] * r[4] + n[5] * r[5]) + (n[6] * r[6] + n[7] * r[7])) +
                                n[8] * r[8];
        return std::fabs(estimate) > margin ? estimate : exact(pH);
    });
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

}  // namespace velmora
