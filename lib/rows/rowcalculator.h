// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "analysis/composition.h"
#include "analysis/electrostatic.h"
#include "analysis/isoelectric.h"
#include "analysis/modifiedcomposition.h"
#include "rows/outputoptions.h"
#include "rows/recordbatch.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora::rows {

// The figures of one batch's rows beyond the record's own: the isoelectric point under each
// set and the charges at the --charge-at pHs, or the titration curve of one record.
struct BatchValues {
    std::size_t records = 0;
    std::vector<double> pI;           // [set * records + record]
    std::vector<unsigned short> leaf; // the ten-step search's leaf, when not exact (0: none)
    std::vector<double> charge;       // [(pH * sets + set) * records + record]
    std::vector<double> curve;        // [point * sets + set], curve runs only
    // Records whose site model did not fit in memory, with the set it was for: their pI and
    // charges under that set are NaN. In record order, set by set.
    struct Unheld {
        std::size_t record;
        std::size_t set;
    };
    std::vector<Unheld> unheld;

    // Scratch of the searches, kept with the values so that nothing is allocated per batch.
    std::vector<Composition> compositions;
    std::vector<std::size_t> modelled;
    std::vector<std::size_t> chargeModified; // records the plain search cannot take
    std::vector<const ModifiedComposition *> modifiedCompositions;
    std::vector<double> points;
    std::vector<unsigned short> leaves;
    std::vector<IsoelectricLeafCache> leafCaches;      // one per set, for batches of short records
    std::vector<ModifiedLeafCache> modifiedLeafCaches; // one per set
    ElectrostaticChain chain;                          // for scales with couplings
    std::vector<GroupSite> sites;
    std::vector<std::size_t> sited;
    std::vector<Composition> sitedCompositions;
};

// Computes the figures of rows, and only that: what a run wants is fixed by its options.
class RowCalculator
{
public:
    explicit RowCalculator(const OutputOptions &options);

    const OutputOptions &options() const { return options_; }

    // For every record of the batch: NaN (and leaf 0) where the record is not modelled or has
    // no isoelectric point (a modified chain whose charge keeps one sign).
    void compute(const RecordBatch &batch, BatchValues &values) const;
    // The curve of one record into values.curve.
    void computeCurve(const RecordFigures &figures, BatchValues &values) const;

    // pH values of the curve: 0, step, 2 step, ... up to 14.
    const std::vector<double> &curvePoints() const { return points_; }

private:
    void computeSited(const RecordBatch &batch, BatchValues &values) const;

    OutputOptions options_;
    std::vector<double> points_;
};

} // namespace velmora::rows
