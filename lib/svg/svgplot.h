// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "analysis/electrostatic.h"
#include "analysis/modifiedcomposition.h"
#include "analysis/pkset.h"
#include "rows/recordtally.h"

#include <string>
#include <string_view>
#include <vector>

namespace velmora::svg {

struct PlotCurve {
    const PkSet *set;
    double isoelectricPoint;
};

// A self-contained SVG of the net charge against pH of one record: one polyline per set
// (class "curve"), its isoelectric point marked on the zero line (class "pi"), labelled axes
// and a legend with the values.
// sites and changes: the record's side chains by residue and where its modifications change
// the charge, for scales with couplings.
std::string renderTitrationPlot(std::string_view id, const ModifiedComposition &composition,
                                const SideChains &sites, const std::vector<ChargeChange> &changes,
                                const std::vector<PlotCurve> &curves,
                                const std::vector<double> &points, bool exact, int decimals);

// --plot's picture of a record under the run's sets, each curve with its pI as the table gives
// it (the ten-step value or, with exact, the root to decimals places).
std::string renderRecordPlot(const rows::FirstModelledRecord::Record &record,
                             const std::vector<const PkSet *> &sets,
                             const std::vector<double> &points, bool exact, int decimals);

} // namespace velmora::svg
