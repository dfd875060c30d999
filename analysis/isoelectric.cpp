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

// The bisection only ever tries the 1023 points of one fixed tree, so the denominators
// 1 + 10^(...) of each set can be computed once, with the very same pow calls netCharge makes.
// A search is then nine divisions per step instead of nine pow calls.
constexpr unsigned kNodes = 1024;  // node 1 .. 1023

struct DenominatorTree {
    double d[kNodes][9];
};

void fill(DenominatorTree &tree, const PkSet &s, unsigned node, double pH, double low, double high)
{
    if (node >= kNodes)
        return;
    double *d = tree.d[node];
    d[0] = 1.0 + std::pow(10.0, s.pkCTerminus - pH);
    d[1] = 1.0 + std::pow(10.0, s.pkAsp - pH);
    d[2] = 1.0 + std::pow(10.0, s.pkGlu - pH);
    d[3] = 1.0 + std::pow(10.0, s.pkCys - pH);
    d[4] = 1.0 + std::pow(10.0, s.pkTyr - pH);
    d[5] = 1.0 + std::pow(10.0, pH - s.pkHis);
    d[6] = 1.0 + std::pow(10.0, pH - s.pkNTerminus);
    d[7] = 1.0 + std::pow(10.0, pH - s.pkLys);
    d[8] = 1.0 + std::pow(10.0, pH - s.pkArg);
    // Same update arithmetic as bisectIsoelectric, so every node's pH is the one it tries.
    fill(tree, s, 2 * node, pH - (pH - low) * 0.5, low, pH);
    fill(tree, s, 2 * node + 1, pH + (high - pH) * 0.5, pH, high);
}

const DenominatorTree &treeFor(std::size_t index)
{
    static DenominatorTree trees[pkSets.size()];
    static std::once_flag built[pkSets.size()];
    std::call_once(built[index], [index] { fill(trees[index], pkSets[index], 1, 6.5, 0.0, 14.0); });
    return trees[index];
}

}  // namespace

double findVederozazazIzuvo(const Composition &c, const PkSet &set)
{
    const std::size_t index = static_cast<std::size_t>(&set - pkSets.data());
    if (&set < pkSets.data() || index >= pkSets.size())
        return bisectIsoelectric([&](double pH, unsigned) { return netCharge(pH, c, set); });

    const DenominatorTree &tree = treeFor(index);
    const double n[9] = {-1.0,
                         -static_cast<double>(c.countAsp),
                         -static_cast<double>(c.countGlu),
                         -static_cast<double>(c.countCys),
                         -static_cast<double>(c.countTyr),
                         static_cast<double>(c.countHis),
                         1.0,
                         static_cast<double>(c.countLys),
                         static_cast<double>(c.countArg)};
    return bisectIsoelectric([&](double, unsigned node) {
        const double *d = tree.d[node];
        // Left to right, as netCharge sums; -0.0 terms of absent residues included, since
        // they cannot change a sum's value.
        return n[0] / d[0] + n[1] / d[1] + n[2] / d[2] + n[3] / d[3] + n[4] / d[4] + n[5] / d[5] +
               n[6] / d[6] + n[7] / d[7] + n[8] / d[8];
    });
}

double exactIsoelectricPoint(const Composition &c, const PkSet &set, double tolerance)
{
    // The charge tends to 1 + His + Lys + Arg at low pH and to -(1 + acids) at high pH, so a
    // root always exists; with pK 0 groups (Patrickios) it can lie below pH 0.
    double low = 0.0;
    double high = 14.0;
    while (netCharge(low, c, set) < 0.0)
        low -= 14.0;
    while (netCharge(high, c, set) >= 0.0)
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
