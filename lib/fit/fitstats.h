// SPDX-License-Identifier: Apache-2.0
#pragma once

// How well predictions meet measurements, and K-fold cross-validation.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace velmora::fit {

struct ErrorSummary {
    double rmse = 0.0;
    double mae = 0.0;
    double maxError = 0.0; // largest absolute error
    double within = 0.0;   // share of rows with an absolute error of at most kWithin
};

inline constexpr double kWithin = 0.5;

// predicted and measured have the same, non-zero length.
ErrorSummary summarizeErrors(const std::vector<double> &predicted,
                             const std::vector<double> &measured);

// Fold of each of rows rows, 0 .. folds - 1: a shuffle drawn from seed, then dealt round, so
// fold sizes differ by at most one. The same seed gives the same folds on every platform.
std::vector<int> assignFolds(std::size_t rows, int folds, std::uint64_t seed);

// fitAndPredict(training, held) fits on the rows listed in training and returns predictions
// for the rows listed in held, in that order. Returns each row's prediction by the model that
// did not see it; the cross-validated RMSE is the RMSE of these against the measurements, over
// all rows at once (not a mean of the folds' RMSEs, which would weigh small folds more).
using FitAndPredict = std::function<std::vector<double>(const std::vector<std::size_t> &training,
                                                        const std::vector<std::size_t> &held)>;
// The folds run on up to threads threads at once (fitAndPredict must allow it); the result
// does not depend on their number.
std::vector<double> crossValidatedPredictions(const std::vector<int> &fold, int folds,
                                              const FitAndPredict &fitAndPredict,
                                              unsigned threads = 1);

} // namespace velmora::fit
