// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "support/optionvalue.h"

#include "fit/fitcalibration.h"

#include <stdexcept>
#include <string>

namespace velmora::fit {

using UsageError = support::UsageError;

enum class ReportFormat { Text, Json };

struct FitProgramOptions {
    std::string file; // "-" is standard input
    TableOptions table;
    CalibrationOptions calibration;
    ReportFormat format = ReportFormat::Text;
    std::string output;      // pK file, empty for none
    std::string predictions; // TSV of every row's predictions, empty for none
    std::string name = "fitted";
    bool help = false;
    bool version = false;
};

// Throws UsageError.
FitProgramOptions parseFitOptions(int argc, char **argv);
std::string fitHelpText();
std::string fitVersionText();

} // namespace velmora::fit
