// SPDX-License-Identifier: Apache-2.0
#pragma once

// What velmora-fit prints and writes: the report for a person or for a pipeline, and the pK
// file that velmora-cli --pk-file loads.

#include "fit/fitcalibration.h"

#include <string>

namespace velmora::fit {

struct RunInfo {
    std::string file;     // the data file as named on the command line
    std::size_t rows = 0; // usable rows
    std::size_t skipped = 0;
    std::string name; // of the fitted scale
    CalibrationOptions options;
    FitBasis fittedTo; // the lengths of the rows used (fittedBasis)
};

std::string textReport(const RunInfo &run, const Calibration &c);
// One JSON object; numbers keep every digit (shortest round-trip form).
std::string jsonReport(const RunInfo &run, const Calibration &c);
std::string pkFileText(const RunInfo &run, const Calibration &c);
// One TSV row per usable row: its line in the data file, the sequence, the measured pI, the
// starting scale's, the fitted model's and the cross-validated prediction, and the fold.
std::string predictionsText(const std::vector<MeasuredRow> &rows, const Calibration &c);

const char *modelName(Model model);
const char *lossName(Loss loss);

} // namespace velmora::fit
