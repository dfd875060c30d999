// SPDX-License-Identifier: Apache-2.0
#include "analysis/isoelectric.h"

#include "analysis/internal/builtintables.h"
#include "analysis/internal/searchengine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace velmora {

double netCharge(double pH, const Composition &c, const PkSet &s)
{
    if (s.hasElectrostatics())
        return std::nan("");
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

using search::PlainTable;
// Eight lanes: search_bench BM_PlainLanes8 against BM_PlainLanes1 and 4.
using PlainShape = search::Shape<8>;

VELMORA_SEARCH_CLONES void searchSideBySide(const PlainTable &table,
                                            const Composition *compositions, std::size_t count,
                                            unsigned short *leaves)
{
    table.leaves<PlainShape>(compositions, count, leaves);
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

} // namespace

double findVederozazazIzuvo(const Composition &c, const PkSet &set)
{
    if (set.hasElectrostatics())
        return std::nan("");
    if (const PlainTable *table = builtInTable<PlainTable>(set))
        return isoelectricLeafPh(table->leaf(c));
    return bisectIsoelectric([&](double pH, unsigned) { return netCharge(pH, c, set); });
}

void findIsoelectricLeaves(const Composition *compositions, std::size_t count, const PkSet &set,
                           unsigned short *leaves)
{
    if (search::noLeaves(set, count, leaves))
        return;
    const search::TableFor<PlainTable> table(set, count);
    if (table.get()) {
        searchSideBySide(*table.get(), compositions, count, leaves);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Composition &c = compositions[i];
        leaves[i] = static_cast<unsigned short>(
            search::bisectedLeaf([&](double pH) { return netCharge(pH, c, set); }));
    }
}

double isoelectricLeafPh(unsigned leaf)
{
    static const struct Leaves {
        double pH[search::kLeaves];
        Leaves()
        {
            search::walkTree([this](unsigned node, double x) { pH[node] = x; }, search::kLeaves);
            pH[0] = std::nan(""); // no leaf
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

// What a plain search's leaf depends on: the seven counts in 6 bits each, then the codes of the
// end residues with rules of their own in 5 bits each; 0 for counts past 6 bits.
std::uint64_t plainKey(const Composition &c, const search::RuledEnds &ends)
{
    const auto any = static_cast<unsigned>(c.countAsp | c.countGlu | c.countCys | c.countTyr |
                                           c.countHis | c.countLys | c.countArg);
    if (any >= 64)
        return 0;
    return std::uint64_t{1} << 52 | static_cast<std::uint64_t>(c.countAsp) |
           static_cast<std::uint64_t>(c.countGlu) << 6 |
           static_cast<std::uint64_t>(c.countCys) << 12 |
           static_cast<std::uint64_t>(c.countTyr) << 18 |
           static_cast<std::uint64_t>(c.countHis) << 24 |
           static_cast<std::uint64_t>(c.countLys) << 30 |
           static_cast<std::uint64_t>(c.countArg) << 36 | std::uint64_t{ends.first(c.first)} << 42 |
           std::uint64_t{ends.last(c.last)} << 47;
}

} // namespace

struct IsoelectricLeafCache::State : search::LeafCache<Composition, plainKey> {
    using LeafCache::LeafCache;
};

IsoelectricLeafCache::IsoelectricLeafCache(int bits) : bits_(bits)
{
}
IsoelectricLeafCache::~IsoelectricLeafCache() = default;
IsoelectricLeafCache::IsoelectricLeafCache(IsoelectricLeafCache &&) noexcept = default;
IsoelectricLeafCache &IsoelectricLeafCache::operator=(IsoelectricLeafCache &&) noexcept = default;

void IsoelectricLeafCache::find(const Composition *compositions, std::size_t count,
                                const PkSet &set, unsigned short *leaves)
{
    if (search::noLeaves(set, count, leaves))
        return;
    if (!state_)
        state_ = std::make_unique<State>(bits_);
    state_->find(compositions, count, set, leaves);
}

namespace {

// The charge as the exact root sees it: the same groups as netCharge, summed in a form that
// keeps its digits. A group more than half charged adds its whole charge, an integer, less its
// small uncharged part; so near the root no two terms close to +1 and -1 cancel (a pK file may
// put an acid at pK -5 and a base at 20), and the root keeps its precision on any scale.
double rootCharge(double pH, const ChargeModel &model)
{
    double whole = model.permanentCharge; // a sum of integers, exact
    double part = 0.0;
    for (const IonisableGroup &g : model.groups) {
        const double x = g.sign < 0 ? g.pk - pH : pH - g.pk; // charged: 1 / (1 + 10^x)
        const double charge = g.sign * g.count;
        if (x < 0.0) {
            whole += charge;
            part -= charge / (1.0 + std::pow(10.0, -x));
        } else {
            part += charge / (1.0 + std::pow(10.0, x));
        }
    }
    return whole + part;
}

} // namespace

double exactIsoelectricPoint(const Composition &c, const PkSet &set, double tolerance)
{
    return exactIsoelectricPoint(chargeModel(c, set), tolerance);
}

double findIsoelectricPoint(const ChargeModel &model)
{
    if (model.coupled)
        return std::nan("");
    return bisectIsoelectric([&](double pH, unsigned) { return netCharge(pH, model); });
}

double exactIsoelectricPoint(const ChargeModel &model, double tolerance)
{
    if (model.coupled)
        return std::nan("");
    return exactRoot([&](double pH) { return rootCharge(pH, model); }, tolerance);
}

} // namespace velmora
