// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "analysis/pkset.h"

#include <vector>

namespace velmora::rows {

enum class Format { Tsv, Csv, Json };

// What goes into each row; fixed for the whole run.
struct OutputOptions {
    Format format = Format::Tsv;
    std::vector<const PkSet *> sets; // in column order
    std::vector<double> chargeAt;    // pH values of the extra charge columns
    bool exact = false;              // true root, four decimals, instead of the ten-step value
    int decimals = 4;                // of the exact pIs, 4 to 9
    bool curve = false;              // titration curve rows instead of the table
    double step = 0.1;               // pH step of the curve
    bool header = true;              // TSV and CSV header row
    bool mono = false;               // a mono_mass column after mass
};

} // namespace velmora::rows
