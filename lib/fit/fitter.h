// SPDX-License-Identifier: Apache-2.0
#pragma once

// Fits a pK scale to measured isoelectric points: bounded, robust non-linear least squares on
// the predicted pI (Ceres Solver, Levenberg-Marquardt, with the analytic derivative of the
// root). Beside the data, two priors keep the fit sensible where the data say little:
//   - each group pK is held toward the starting scale, so a group the rows barely see (Cys in
//     a set without Cys) stays where chemistry put it;
//   - each per-residue terminal pK of the terminal model is an offset from its group's pK,
//     held toward zero: an end residue seen in many rows moves freely, one seen in two rows
//     stays near the group value.
// A prior's weight w counts like w rows whose pI moves one to one with that pK. With noise of
// standard deviation s and a spread t of the true values around the prior's, the weight that
// makes the fit the most probable model is (s / t)^2. The noise is what the data show: a first
// fit with weights for s = t gives residuals, whose median absolute deviation (blind to a few
// gross errors) estimates s; the second fit uses the weights for that s, with t = 0.5 for the
// terminal offsets (the Bjellqvist offsets spread about so) and t = 1 for the groups (the
// published scales disagree about so).

#include "fit/fitmodel.h"

#include <atomic>
#include <string>
#include <vector>

namespace velmora::fit {

enum class Model { Nine, Terminal, Electrostatic };
enum class Loss { Squared, Huber };

struct FitOptions {
    Model model = Model::Terminal;
    Loss loss = Loss::Huber;
    double penalty = -1.0; // weight of a terminal offset's pull toward zero; < 0: from the noise
    // pH units where the Huber loss turns linear. For the electrostatic model 1 gave 0.0006
    // lower 2-fold CV RMSE on the IPC 2.0 training split, but on generated rows with 2% gross
    // errors missed the C-terminal pK by 0.17 where 0.5 stays within 0.15: too small a gain.
    double huberDelta = 0.5;
    int maxIterations = 100;
    bool map = true;    // the electrostatic model's pH map; off: c = 0
    bool shifts = true; // and its neighbour shifts; off: all 0
    // Weight of each neighbour shift's pull toward 0; < 0: from the noise (kShiftSpread).
    double shiftPenalty = -1.0;
    // Once it is true every fit ends at its next iteration and the result is not to be used
    // (a package whose user interrupted the call sets it from another thread).
    const std::atomic<bool> *stop = nullptr;
};

inline constexpr double kOffsetSpread = 0.5;
inline constexpr double kGroupSpread = 1.0;
// The electrostatic model's priors, as spreads in the same sense: each step of the couplings'
// decay (w_d = u_d + ... + u_8, so w falls with d and no u is negative) about 0.1 pH per
// charge, the map's level 0.5 pH, its bends (second differences at the knots) 0.05 pH.
inline constexpr double kCouplingSpread = 0.1;
inline constexpr double kMapSpread = 0.5;
inline constexpr double kMapBendSpread = 0.05;
// Each neighbour shift's spread around 0, the ridge that holds the 132 of them. Chosen by 2-fold
// CV on the IPC 2.0 training split with seed 2 (not seed 1, which reports the figures): a
// weight of 3 gave RMSE 0.2269, 10 0.2268, 30 0.2269, 100 0.2272, 300 0.2276, 1000 0.2281, no
// shifts 0.2288. 10 at that split's noise of 0.07 pH is a spread of 0.022.
inline constexpr double kShiftSpread = 0.022;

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
inline constexpr Bounds kCouplingStepBounds = {0.0, 0.3};
// The couplings' bound of the fit: ln10 / 4 times the largest row sum (couplingsContract)
// stays below 1 by more than rounding each coupling to 0.0001 can take away.
double couplingRowSumBound();
// The couplings of the steps u (w_d = u_d + ... + u_8), scaled as a whole onto the bound
// where they would cross it: a parametrisation that no step can take past the bound.
std::array<double, kCouplingCount> couplingsOfSteps(const double *u);
// The map's level c(3.5), and its increments from knot to knot: the map is a change of the pH
// scale, so x + c(x) must rise. Its slope 1 + c' stays within [kMapSlopeFloor, 1 /
// kMapSlopeFloor]; the floor is raised by 0.0004 so that knots rounded to 0.0001 keep it.
inline constexpr Bounds kMapBounds = {-2.0, 2.0};
inline constexpr Bounds kMapStepBounds = {-(1.0 - kMapSlopeFloor - 0.0004) * kMapKnotStep,
                                          (1.0 / kMapSlopeFloor - 1.0) * kMapKnotStep};

// The start moved inside the bounds; per-residue terminal pKs of the start survive only for
// the terminal and electrostatic models, and the electrostatic one starts without couplings
// or map whatever the start has.
TerminalScale boundedStart(const TerminalScale &start, Model model);

struct FitResult {
    TerminalScale scale;
    double noise = 0.0;        // the robust estimate of the noise's standard deviation
    double penalty = 0.0;      // the terminal offsets' weight used
    double shiftPenalty = 0.0; // the neighbour shifts' (0 for a model without them)
    int iterations = 0;
    bool converged = false;
    std::string summary; // the solver's one-line report
};

FitResult fitScale(const std::vector<Observation> &rows, const TerminalScale &start,
                   const FitOptions &options);

} // namespace velmora::fit
