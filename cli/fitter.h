// SPDX-License-Identifier: Apache-2.0
#pragma once

// Fits a pK scale to measured isoelectric points: bounded, robust non-linear least squares on
// the predicted pI (Ceres Solver, Levenberg-Marquardt, with the analytic derivative of the
// root). Beside the data, two priors keep the fit sensible where the data say little:
//   - each group pK is held weakly toward the starting scale (weight kAnchorWeight), so a
//     group the rows barely see (Cys in a set without Cys) stays where chemistry put it;
//   - each per-residue terminal pK of the terminal model is an offset from its group's pK,
//     held toward zero with weight `penalty`: an end residue seen in many rows moves freely,
//     one seen in two rows stays near the group value.
// A weight w counts like w rows whose pI moves one to one with that pK: with noise of standard
// deviation s and a spread t of true offsets around the group value, the best weight is
// (s / t)^2, about 1 for s ~ 0.4 and t ~ 0.4 pH units (the Bjellqvist offsets spread so).

#include "cli/fitmodel.h"

#include <string>
#include <vector>

namespace velmora::fit {

enum class Model { Nine, Terminal };
enum class Loss { Squared, Huber };

struct FitOptions {
    Model model = Model::Terminal;
    Loss loss = Loss::Huber;
    double penalty = 1.0;    // weight of a terminal offset's pull toward zero
    double huberDelta = 0.5; // pH units where the Huber loss turns linear
    int maxIterations = 100;
};

inline constexpr double kAnchorWeight = 0.1;

struct Observation {
    Peptide peptide;
    double measured = 0.0;
};

// The chemically sensible range of each group pK, and of a terminal offset from its group.
struct Bounds {
    double low;
    double high;
};
extern const std::array<Bounds, kGroups> kGroupBounds;
inline constexpr Bounds kOffsetBounds = {-2.0, 2.0};

// The start moved inside the bounds; per-residue terminal pKs of the start survive only for
// the terminal model.
TerminalScale boundedStart(const TerminalScale &start, Model model);

struct FitResult {
    TerminalScale scale;
    int iterations = 0;
    bool converged = false;
    std::string summary; // the solver's one-line report
};

FitResult fitScale(const std::vector<Observation> &rows, const TerminalScale &start,
                   const FitOptions &options);

} // namespace velmora::fit
