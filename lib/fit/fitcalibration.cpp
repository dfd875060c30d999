// SPDX-License-Identifier: Apache-2.0
#include "fit/fitcalibration.h"

#include "analysis/pkset.h"
#include "text/cores.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <set>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace velmora::fit {
namespace {

std::vector<NamedScale> makeBuiltIns()
{
    std::vector<NamedScale> scales;
    for (const PkSet &set : pkScales)
        scales.push_back({std::string(set.name), terminalScaleOf(set)});
    return scales;
}

std::vector<double> predict(const TerminalScale &scale, const std::vector<MeasuredRow> &rows,
                            const std::vector<std::size_t> &which)
{
    std::vector<double> p;
    p.reserve(which.size());
    for (const std::size_t i : which)
        p.push_back(isoelectricPoint(scale, rows[i].peptide));
    return p;
}

double squaredError(const std::vector<double> &predicted, const std::vector<MeasuredRow> &rows,
                    const std::vector<std::size_t> &which)
{
    double sum = 0.0;
    for (std::size_t j = 0; j < which.size(); ++j) {
        const double e = predicted[which[j]] - rows[which[j]].measured;
        sum += e * e;
    }
    return sum;
}

} // namespace

TerminalScale terminalScaleOf(const PkSet &set)
{
    TerminalScale scale;
    scale.pk = set.groupPks();
    for (int x = 0; x < kLetterCount; ++x) {
        if (set.nTerminal.has(kLetters[x]))
            scale.nTerm[x] = set.nTerminal.pkOf(kLetters[x], 0.0);
        if (set.cTerminal.has(kLetters[x]))
            scale.cTerm[x] = set.cTerminal.pkOf(kLetters[x], 0.0);
    }
    if (set.hasElectrostatics()) {
        scale.electrostatic = true;
        scale.terms = *set.electrostatic;
    }
    return scale;
}

OwnedPkSet pkSetOf(const std::string &name, const TerminalScale &scale)
{
    PkSet set{};
    set.setGroupPks(scale.pk);
    for (int x = 0; x < kLetterCount; ++x) {
        if (!std::isnan(scale.nTerm[x]))
            set.nTerminal.set(kLetters[x], scale.nTerm[x]);
        if (!std::isnan(scale.cTerm[x]))
            set.cTerminal.set(kLetters[x], scale.cTerm[x]);
    }
    if (scale.electrostatic)
        set.electrostatic = &scale.terms;
    return OwnedPkSet(name, set);
}

std::vector<int> sequenceFolds(const std::vector<MeasuredRow> &rows, int folds, std::uint64_t seed)
{
    std::unordered_map<std::string_view, std::size_t> id;
    std::vector<std::size_t> group(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        group[i] = id.emplace(rows[i].sequence, id.size()).first->second;
    const std::vector<int> groupFold = assignFolds(id.size(), folds, seed);
    std::vector<int> fold(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        fold[i] = groupFold[group[i]];
    return fold;
}

const std::vector<NamedScale> &builtInScales()
{
    static const std::vector<NamedScale> scales = makeBuiltIns();
    return scales;
}

TerminalScale roundedScale(const TerminalScale &scale)
{
    const auto round = [](double x) { return std::isnan(x) ? x : std::round(x * 1e4) / 1e4; };
    TerminalScale r;
    for (int g = 0; g < kGroups; ++g)
        r.pk[g] = round(scale.pk[g]);
    for (int x = 0; x < kLetterCount; ++x) {
        r.nTerm[x] = round(scale.nTerm[x]);
        r.cTerm[x] = round(scale.cTerm[x]);
    }
    r.electrostatic = scale.electrostatic;
    for (std::size_t d = 0; d < r.terms.coupling.size(); ++d)
        r.terms.coupling[d] = round(scale.terms.coupling[d]);
    for (std::size_t k = 0; k < r.terms.map.size(); ++k)
        r.terms.map[k] = round(scale.terms.map[k]);
    for (std::size_t j = 0; j < r.terms.shift.size(); ++j)
        r.terms.shift[j] = round(scale.terms.shift[j]);
    return r;
}

std::string calibrationProblem(const std::vector<MeasuredRow> &rows,
                               const CalibrationOptions &options)
{
    if (rows.size() < kMinimumRows)
        return std::to_string(rows.size()) + " usable rows; a fit needs at least " +
               std::to_string(kMinimumRows);
    std::set<std::string_view> sequences;
    for (const MeasuredRow &row : rows)
        sequences.insert(row.sequence);
    if (static_cast<std::size_t>(options.folds) > sequences.size())
        return std::to_string(options.folds) +
               " folds need as many different sequences; there are " +
               std::to_string(sequences.size());
    return {};
}

namespace {

// Every built-in's predictions of the rows, once: the folds pick their start from these. The
// scores go to c.builtIns, best first.
std::vector<std::vector<double>> scoreBuiltIns(const std::vector<MeasuredRow> &rows,
                                               const std::vector<std::size_t> &all,
                                               const std::vector<double> &measured, Calibration &c)
{
    std::vector<std::vector<double>> predictions;
    for (const NamedScale &s : builtInScales()) {
        predictions.push_back(predict(s.scale, rows, all));
        // An electrostatic scale predicts no row whose modifications change the charge: it is
        // not scored on part of the rows beside the others on all of them.
        const std::vector<double> &p = predictions.back();
        if (std::none_of(p.begin(), p.end(), [](double x) { return std::isnan(x); }))
            c.builtIns.push_back({s.name, summarizeErrors(p, measured)});
    }
    std::stable_sort(
        c.builtIns.begin(), c.builtIns.end(),
        [](const ScaleScore &a, const ScaleScore &b) { return a.errors.rmse < b.errors.rmse; });
    return predictions;
}

// The built-in scale a fit on the rows `which` starts from: the plain one that fits them best.
std::size_t bestStart(const std::vector<std::vector<double>> &predictions,
                      const std::vector<MeasuredRow> &rows, const std::vector<std::size_t> &which)
{
    const std::vector<NamedScale> &scales = builtInScales();
    std::size_t best = 0;
    double bestError = INFINITY;
    for (std::size_t s = 0; s < scales.size(); ++s) {
        // A fit starts from a plain scale, so that it does not depend on a fitted one.
        if (scales[s].scale.electrostatic)
            continue;
        const double e = squaredError(predictions[s], rows, which);
        if (e < bestError) {
            bestError = e;
            best = s;
        }
    }
    return best;
}

// The fit on the rows `which` from the built-in scale start; converged turns false when it
// does not converge. The same whatever other fits run beside it.
FitResult fitOn(const std::vector<MeasuredRow> &rows, const std::vector<std::size_t> &which,
                std::size_t start, const FitOptions &options, std::atomic<bool> &converged)
{
    std::vector<Observation> observations;
    observations.reserve(which.size());
    for (const std::size_t i : which)
        observations.push_back({rows[i].peptide, rows[i].measured});
    FitResult result = fitScale(observations, builtInScales()[start].scale, options);
    if (!result.converged)
        converged = false;
    return result;
}

// The fit on all rows and the folds' run side by side, each on one thread. Returns the fit on
// all rows; the cross-validated predictions go to held.
FitResult fitAllAndFolds(const std::vector<MeasuredRow> &rows, const CalibrationOptions &options,
                         const std::vector<std::vector<double>> &predictions,
                         const std::vector<std::size_t> &all, std::size_t start,
                         const std::vector<int> &fold, std::atomic<bool> &converged,
                         std::vector<double> &held)
{
    const unsigned threads = text::usableThreads(options.threads);
    FitResult whole;
    std::exception_ptr failure;
    std::thread wholeFit;
    const auto fitWhole = [&] {
        try {
            whole = fitOn(rows, all, start, options.fit, converged);
        } catch (...) {
            failure = std::current_exception();
        }
    };
    if (threads > 1)
        wholeFit = std::thread(fitWhole);
    else
        fitWhole();
    try {
        held = crossValidatedPredictions(
            fold, options.folds,
            [&](const std::vector<std::size_t> &training,
                const std::vector<std::size_t> &rowsHeld) {
                return predict(
                    roundedScale(fitOn(rows, training, bestStart(predictions, rows, training),
                                       options.fit, converged)
                                     .scale),
                    rows, rowsHeld);
            },
            threads > 1 ? threads - 1 : 1);
    } catch (...) {
        if (wholeFit.joinable())
            wholeFit.join();
        throw;
    }
    if (wholeFit.joinable())
        wholeFit.join();
    if (failure)
        std::rethrow_exception(failure);
    return whole;
}

} // namespace

Calibration calibrate(const std::vector<MeasuredRow> &rows, const CalibrationOptions &options)
{
    Calibration c;
    const std::vector<NamedScale> &scales = builtInScales();
    std::vector<std::size_t> all(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        all[i] = i;
    std::vector<double> measured;
    for (const MeasuredRow &row : rows) {
        measured.push_back(row.measured);
        ++c.firstCount[row.peptide.first];
        ++c.lastCount[row.peptide.last];
    }
    const std::vector<std::vector<double>> predictions = scoreBuiltIns(rows, all, measured, c);

    std::atomic<bool> converged{true};
    const std::size_t start = bestStart(predictions, rows, all);
    c.start = scales[start].name;
    c.startPredictions = predictions[start];
    c.startScale = boundedStart(scales[start].scale, options.fit.model);
    c.fold = sequenceFolds(rows, options.folds, options.seed);
    std::vector<double> held;
    const FitResult whole =
        fitAllAndFolds(rows, options, predictions, all, start, c.fold, converged, held);
    c.crossValidatedPredictions = std::move(held);
    c.crossValidated = summarizeErrors(c.crossValidatedPredictions, measured);
    c.fitted = roundedScale(whole.scale);
    c.noise = whole.noise;
    c.penalty = whole.penalty;
    c.shiftPenalty = whole.shiftPenalty;
    c.converged = converged;
    c.trainingPredictions = predict(c.fitted, rows, all);
    c.training = summarizeErrors(c.trainingPredictions, measured);
    return c;
}

} // namespace velmora::fit
