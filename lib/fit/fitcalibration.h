// SPDX-License-Identifier: Apache-2.0
#pragma once

// One calibration run: every built-in scale scored on the rows, a fit started from the best of
// them, and its cross-validation, each fold started from the best built-in scale of its own
// training rows, so no held-out row touches the model that predicts it.

#include "analysis/ownedpkset.h"
#include "analysis/pkset.h"
#include "fit/fitstats.h"
#include "fit/fittable.h"
#include "fit/fitter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::fit {

struct NamedScale {
    std::string name;
    TerminalScale scale;
};

// The same scale in the analysis library's form and in the fit's.
TerminalScale terminalScaleOf(const PkSet &set);
OwnedPkSet pkSetOf(const std::string &name, const TerminalScale &scale);

// The built-in scales in their table order.
const std::vector<NamedScale> &builtInScales();

struct ScaleScore {
    std::string name;
    ErrorSummary errors;
};

struct CalibrationOptions {
    FitOptions fit;
    int folds = 5;
    std::uint64_t seed = 1;
    unsigned threads = 0; // fits run side by side; 0: one a core
};

struct Calibration {
    std::vector<ScaleScore> builtIns; // best (lowest RMSE) first
    std::string start;                // the built-in the fit started from
    TerminalScale startScale;         // and its values inside the bounds
    TerminalScale fitted;             // rounded as the pK file holds it
    ErrorSummary training;
    ErrorSummary crossValidated;
    std::vector<double> startPredictions; // by the scale the fit started from
    std::vector<double> trainingPredictions;
    std::vector<double> crossValidatedPredictions;
    std::vector<int> fold;     // of each row
    double noise = 0.0;        // the fit's robust estimate of the measurements' noise
    double penalty = 0.0;      // and the terminal offsets' weight it used
    double shiftPenalty = 0.0; // and the neighbour shifts'
    bool converged = true;     // the fit on all rows and every fold's
    std::array<int, kLetterCount> firstCount{}; // rows starting with each letter
    std::array<int, kLetterCount> lastCount{};
};

// pKs rounded to 1e-4: what the pK file holds and every reported figure uses.
TerminalScale roundedScale(const TerminalScale &scale);

// Folds by sequence: the rows of one sequence (a peptide measured twice) share a fold, so no
// row is predicted by a model that saw the same peptide; the sequences are dealt as
// assignFolds deals rows.
std::vector<int> sequenceFolds(const std::vector<MeasuredRow> &rows, int folds, std::uint64_t seed);

// The fewest rows a fit takes.
inline constexpr std::size_t kMinimumRows = 20;
// Why rows cannot be calibrated with options (too few rows, fewer different sequences than
// folds), one line; empty when they can.
std::string calibrationProblem(const std::vector<MeasuredRow> &rows,
                               const CalibrationOptions &options);

// rows hold at least options.folds different sequences.
Calibration calibrate(const std::vector<MeasuredRow> &rows, const CalibrationOptions &options);

} // namespace velmora::fit
