// SPDX-License-Identifier: Apache-2.0
#include "rows/rowcalculator.h"

#include "analysis/electrostatic.h"
#include "analysis/isoelectric.h"
#include "analysis/modifiedcomposition.h"

#include <cmath>
#include <limits>
#include <new>

namespace velmora::rows {

RowCalculator::RowCalculator(const OutputOptions &options) : options_(options)
{
    // Multiples of the step rather than a running sum, so 14 is reached when the step divides
    // it and no error piles up.
    const auto steps = static_cast<long>(std::floor(14.0 / options_.step + 1e-9));
    for (long i = 0; i <= steps; ++i)
        points_.push_back(std::min(14.0, static_cast<double>(i) * options_.step));
}

void RowCalculator::compute(const RecordBatch &batch, BatchValues &values) const
{
    const std::size_t n = batch.size();
    const std::size_t sets = options_.sets.size();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    values.records = n;
    values.pI.assign(n * sets, kNaN);
    values.leaf.assign(options_.exact ? 0 : n * sets, 0);
    values.charge.assign(n * sets * options_.chargeAt.size(), kNaN);

    values.unheld.clear();
    values.compositions.clear();
    values.modelled.clear();
    values.chargeModified.clear();
    std::int64_t residues = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const RecordFigures &figures = batch[i].figures;
        if (!figures.modelled())
            continue;
        if (figures.modified && figures.modifications.chargeModified) {
            values.chargeModified.push_back(i);
        } else {
            values.compositions.push_back(figures.composition);
            values.modelled.push_back(i);
            residues += figures.residues;
        }
    }
    const std::size_t m = values.compositions.size();
    // Peptides repeat their charged residues so often that a search is mostly looked up;
    // proteins hardly ever do, and their rows are not worth the cache's memory.
    constexpr std::int64_t kShortRecord = 64;
    const bool shortRecords = residues < kShortRecord * static_cast<std::int64_t>(m);
    const bool cached = !options_.exact && shortRecords;
    // A scale with couplings starts its roots from the plain search's leaves, exact or not.
    bool coupled = false;
    for (const PkSet *set : options_.sets)
        coupled = coupled || set->hasElectrostatics();
    if (shortRecords && (cached || coupled) && values.leafCaches.empty()) {
        // 32 KiB a set for one or two, 8 KiB from five up: hits fall from 95% to 89% or so on
        // a digest, and the memory of every thread's caches stays small.
        const int bits = sets <= 2 ? 12 : sets <= 4 ? 11 : 10;
        for (std::size_t s = 0; s < sets; ++s)
            values.leafCaches.emplace_back(bits);
    }
    // Set by set over the whole batch: the search's tables of one set stay in cache, and the
    // ten-step searches of many records run side by side.
    for (std::size_t s = 0; s < sets; ++s) {
        const PkSet &set = *options_.sets[s];
        if (set.hasElectrostatics())
            continue; // below
        if (options_.exact) {
            for (std::size_t k = 0; k < m; ++k)
                values.pI[s * n + values.modelled[k]] =
                    exactIsoelectricPoint(values.compositions[k], set, 1e-7);
        } else {
            values.leaves.resize(m);
            if (cached)
                values.leafCaches[s].find(values.compositions.data(), m, set, values.leaves.data());
            else
                findIsoelectricLeaves(values.compositions.data(), m, set, values.leaves.data());
            for (std::size_t k = 0; k < m; ++k) {
                const std::size_t at = s * n + values.modelled[k];
                values.leaf[at] = values.leaves[k];
                values.pI[at] = isoelectricLeafPh(values.leaves[k]);
            }
        }
    }
    computeSited(batch, values);
    for (std::size_t p = 0; p < options_.chargeAt.size(); ++p)
        for (std::size_t s = 0; s < sets; ++s)
            for (std::size_t k = 0; k < m && !options_.sets[s]->hasElectrostatics(); ++k)
                values.charge[(p * sets + s) * n + values.modelled[k]] =
                    netCharge(options_.chargeAt[p], values.compositions[k], *options_.sets[s]);

    // Chains whose modifications change the charge model.
    const std::size_t k = values.chargeModified.size();
    if (k == 0)
        return;
    values.modifiedCompositions.clear();
    for (const std::size_t i : values.chargeModified)
        values.modifiedCompositions.push_back(&batch[i].figures.modifications);
    values.leaves.resize(k);
    if (!options_.exact && values.modifiedLeafCaches.size() < sets)
        values.modifiedLeafCaches.resize(sets);
    for (std::size_t s = 0; s < sets; ++s) {
        const PkSet &set = *options_.sets[s];
        if (set.hasElectrostatics())
            continue;
        if (!options_.exact)
            values.modifiedLeafCaches[s].find(values.modifiedCompositions.data(), k, set,
                                              values.leaves.data());
        for (std::size_t j = 0; j < k; ++j) {
            const ModifiedComposition &c = *values.modifiedCompositions[j];
            const std::size_t at = s * n + values.chargeModified[j];
            // A chain whose charge keeps one sign has no root; the ten-step search would
            // still end at a leaf, a made-up figure.
            if (!hasIsoelectricPoint(c)) {
                values.pI[at] = kNaN; // and leaf 0
            } else if (options_.exact) {
                values.pI[at] = exactIsoelectricPoint(c, set, 1e-7);
            } else {
                values.leaf[at] = values.leaves[j];
                values.pI[at] = isoelectricLeafPh(values.leaves[j]);
            }
            for (std::size_t p = 0; p < options_.chargeAt.size(); ++p)
                values.charge[(p * sets + s) * n + values.chargeModified[j]] =
                    netCharge(options_.chargeAt[p], c, set);
        }
    }
}

void RowCalculator::computeSited(const RecordBatch &batch, BatchValues &values) const
{
    // Scales with couplings: the site model for every record.
    const std::size_t n = batch.size();
    const std::size_t sets = options_.sets.size();
    for (std::size_t s = 0; s < sets; ++s) {
        const PkSet &set = *options_.sets[s];
        if (!set.hasElectrostatics())
            continue;
        values.sited.clear();
        values.sitedCompositions.clear();
        for (std::size_t i = 0; i < n; ++i) {
            if (!batch[i].figures.modelled())
                continue;
            values.sited.push_back(i);
            values.sitedCompositions.push_back(batch[i].figures.composition);
        }
        // Newton's steps start from the plain model's ten-step points, which the search tables
        // give for a whole batch at once: the plain copy of the scale is searched (the scale
        // itself has no leaves), so that no table kept between runs points to its couplings.
        PkSet plain = set;
        plain.electrostatic = nullptr;
        const std::size_t m = values.sited.size();
        values.leaves.resize(m);
        const PkSet &searched = plain;
        if (s < values.leafCaches.size()) // a batch of short records: most are looked up
            values.leafCaches[s].find(values.sitedCompositions.data(), m, searched,
                                      values.leaves.data());
        else
            findIsoelectricLeaves(values.sitedCompositions.data(), m, searched,
                                  values.leaves.data());
        for (std::size_t k = 0; k < m; ++k) {
            const std::size_t i = values.sited[k];
            const RecordFigures &figures = batch[i].figures;
            const std::size_t at = s * n + i;
            // The model's memory grows with the chain: a chain too long for the machine (or
            // the page's engine) leaves this record NA and the others computed.
            try {
                double start = isoelectricLeafPh(values.leaves[k]);
                if (figures.modified && figures.modifications.chargeModified) {
                    if (!chainOf(figures.modifications, figures.sites, figures.changes, set,
                                 values.sites, values.chain))
                        continue;
                    start = NAN; // the unmodified chain's point is no guide
                } else {
                    values.chain.assign(figures.sites, figures.composition.total,
                                        figures.composition.first, figures.composition.last, set);
                }
                values.pI[at] =
                    options_.exact
                        ? electrostaticExactPoint(values.chain, *set.electrostatic, start)
                        : electrostaticTenStepPoint(values.chain, *set.electrostatic, start);
                if (!options_.exact)
                    values.leaf[at] = 0; // the map moves the point off the search's leaves
                for (std::size_t p = 0; p < options_.chargeAt.size(); ++p)
                    values.charge[(p * sets + s) * n + i] =
                        measuredCharge(values.chain, *set.electrostatic, options_.chargeAt[p]);
            } catch (const std::bad_alloc &) {
                values.pI[at] = NAN;
                if (!options_.exact)
                    values.leaf[at] = 0;
                for (std::size_t p = 0; p < options_.chargeAt.size(); ++p)
                    values.charge[(p * sets + s) * n + i] = NAN;
                values.chain = ElectrostaticChain();
                values.unheld.push_back({i, s});
            }
        }
    }
}

void RowCalculator::computeCurve(const RecordFigures &figures, BatchValues &values) const
{
    const std::size_t sets = options_.sets.size();
    const ModifiedComposition composition = figures.model();
    values.curve.resize(points_.size() * sets);
    for (std::size_t s = 0; s < sets; ++s)
        netCharges(points_.data(), points_.size(), composition, figures.sites, figures.changes,
                   *options_.sets[s], values.chain, values.curve.data() + s, sets);
}

} // namespace velmora::rows
