// SPDX-License-Identifier: Apache-2.0
// velmora_fit(): the rows are read as velmora-fit reads a table's, then calibrated by its code.

#include "analysis/numbertext.h"
#include "analysis/pkfile.h"
#include "analysis/proforma.h"
#include "analysis/quotedtext.h"
#include "interrupt.h"
#include "messages.h"
#include "scale.h"

#ifdef VELMORA_HAVE_FIT
#include "fit/fitcalibration.h"
#include "fit/fitnames.h"
#include "fit/fittable.h"
#endif

#include <Rcpp.h>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::r;

#ifdef VELMORA_HAVE_FIT
namespace {

// Checks and converts R's arguments, sorts the rows into usable and skipped ones, calibrates on
// the usable ones and packs the figures into a named R list. Options are checked before any row is
// read, so a bad option is reported ahead of a bad row. The calibration runs through
// runInterruptibly() on plain C++ data, and R objects are built only after it has returned. Errors
// are thrown as Rcpp exceptions inside BEGIN_RCPP and END_RCPP, which turn them into R errors.
// Without VELMORA_HAVE_FIT the same entry point only throws, so the registration with 11 arguments
// holds in both builds.
Rcpp::NumericVector errorsOf(const fit::ErrorSummary &errors)
{
    return Rcpp::NumericVector::create(errors.rmse, errors.mae, errors.maxError, errors.within);
}

// Turns R's loose values into options. An unknown model name falls back to Terminal and an unknown
// loss to Huber, without an error; folds out of range, or map = FALSE with another model than the
// electrostatic one, throws.
fit::CalibrationOptions calibrationOptions(const std::string &model, const std::string &loss,
                                           double folds, double seed, bool map)
{
    fit::CalibrationOptions options;
    options.fit.model = fit::modelNamed(model).value_or(fit::Model::Terminal);
    // This looks at the model after the fallback, so an unknown name with map = FALSE is refused
    // too.
    if (!map && options.fit.model != fit::Model::Electrostatic)
        throw Rcpp::exception("map = FALSE needs model = \"electrostatic\", the only model "
                              "with a pH map",
                              false);
    options.fit.map = map;
    options.fit.loss = fit::lossNamed(loss).value_or(fit::Loss::Huber);
    // The range is tested on the double, before the cast to int, so that a huge value is reported
    // instead of overflowing. The cast then drops any fraction.
    if (folds < fit::kFewestFolds || folds > fit::kMostFolds)
        throw Rcpp::exception(("folds is " + shortestText(folds) + ", not " +
                               std::to_string(fit::kFewestFolds) + " to " +
                               std::to_string(fit::kMostFolds))
                                  .c_str(),
                              false);
    options.folds = static_cast<int>(folds);
    options.seed = static_cast<std::uint64_t>(seed);
    return options;
}

} // namespace
#endif

#ifndef VELMORA_HAVE_FIT
extern "C" SEXP velmora_fit_run(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP)
{
    BEGIN_RCPP
    throw Rcpp::exception("this build of velmora has no fit (it was built without Ceres "
                          "Solver)",
                          false);
    END_RCPP
}
#else
// list(scale = NULL, skipped_rows, skipped_reasons) when some row cannot be used and skip is
// false; else the calibration's figures. Rows are counted from 1.
extern "C" SEXP velmora_fit_run(SEXP texts, SEXP measuredValues, SEXP modelName, SEXP lossName,
                                SEXP foldsValue, SEXP seedValue, SEXP proformaValue, SEXP fixedMods,
                                SEXP nameValue, SEXP skipValue, SEXP mapValue)
{
    BEGIN_RCPP
    const fit::CalibrationOptions options = calibrationOptions(
        Rcpp::as<std::string>(modelName), Rcpp::as<std::string>(lossName), Rf_asReal(foldsValue),
        Rf_asReal(seedValue), Rf_asLogical(mapValue) == TRUE);
    const std::string name = utf8(STRING_ELT(nameValue, 0));
    // The name must not shadow a built-in scale, and "all" is refused as well although it is a
    // plain word.
    if (!isPlainName(name) || findPkScale(name) || name == "all")
        throw Rcpp::exception(("name " + quotedText(name) +
                               " is not a plain word of its own (letters, digits and _, at "
                               "most 64, no built-in scale's)")
                                  .c_str(),
                              false);
    fit::TableOptions table;
    table.proforma = Rf_asLogical(proformaValue) == TRUE;
    table.fixed = fixedModificationsOf(fixedMods);
    // The modifications are parsed just above, so a malformed one is reported before this rule is
    // looked at.
    if (Rf_xlength(fixedMods) > 0 && !table.proforma)
        throw Rcpp::exception("fixed_mods apply to proforma = TRUE only", false);
    const bool skip = Rf_asLogical(skipValue) == TRUE;

    ProFormaReader reader(table.fixed);
    std::vector<fit::MeasuredRow> rows;
    // used runs parallel to rows and skippedRows to skippedReasons. With four rows of which the
    // second is NA, used ends as 1, 3, 4 and skippedRows as 2.
    std::vector<int> used;
    std::vector<int> skippedRows;
    std::vector<std::string> skippedReasons;
    const R_xlen_t n = Rf_xlength(texts);
    // REAL() reads the vector in place and without a length check: the caller must pass doubles,
    // at least as many as there are texts.
    const double *measured = REAL(measuredValues);
    for (R_xlen_t i = 0; i < n; ++i) {
        fit::MeasuredRow row;
        row.line = static_cast<std::size_t>(i);
        std::string reason;
        const SEXP text = STRING_ELT(texts, i);
        // NA has to be caught before utf8(), which would hand back the letters "NA", a readable
        // sequence.
        if (text == NA_STRING) {
            reason = "the sequence is NA";
        } else {
            reason = fit::readSequenceField(utf8(text), table, reader, row);
            // Each check runs only while reason is empty, so a row reports its first problem
            // alone. std::isnan() is true for R's NA and for NaN, and both are reported as NA.
            if (reason.empty())
                reason = std::isnan(measured[i])
                             ? std::string("the measured pI is NA")
                             : fit::checkMeasuredPi(measured[i], shortestText(measured[i]));
        }
        // The model's own demands come last, as they look at the row that readSequenceField() has
        // filled in.
        if (reason.empty())
            reason = fit::modelProblem(row, options.fit.model);
        if (!reason.empty()) {
            skippedRows.push_back(static_cast<int>(i + 1));
            skippedReasons.push_back(reason);
            continue;
        }
        row.measured = measured[i];
        rows.push_back(std::move(row));
        used.push_back(static_cast<int>(i + 1));
    }
    // All rows have been read by now, so the caller gets every skipped row at once and not just
    // the first.
    if (!skip && !skippedRows.empty())
        return Rcpp::List::create(Rcpp::Named("scale") = R_NilValue,
                                  Rcpp::Named("skipped_rows") = skippedRows,
                                  Rcpp::Named("skipped_reasons") = skippedReasons);
    // This judges the rows that are left. With skip set that may be none, and the early return
    // above does not catch that case.
    const std::string problem = fit::calibrationProblem(rows, options);
    if (!problem.empty())
        throw Rcpp::exception(problem.c_str(), false);

    // options is const, so a copy takes the pointer to stop. Both locals outlive the work, because
    // runInterruptibly() waits for it to return even on an interrupt.
    fit::CalibrationOptions run = options;
    std::atomic<bool> stop{false};
    run.fit.stop = &stop;
    fit::Calibration c;
    // The lambda may run on another thread, so it must not touch R's API. c is complete once this
    // call returns normally; on an interrupt it throws and c is never read.
    runInterruptibly(stop, [&] { c = fit::calibrate(rows, run); });
    std::vector<std::string> scoreNames;
    // One entry per built-in scale in each vector, in the order of scoreNames.
    std::vector<double> rmse, mae, maxError, within;
    for (const fit::ScaleScore &score : c.builtIns) {
        scoreNames.push_back(score.name);
        rmse.push_back(score.errors.rmse);
        mae.push_back(score.errors.mae);
        maxError.push_back(score.errors.maxError);
        within.push_back(score.errors.within);
    }
    std::vector<std::string> sequences;
    std::vector<double> kept;
    // Taken from rows, not from R's vectors, so that both line up with used when rows were
    // skipped.
    for (const fit::MeasuredRow &row : rows) {
        sequences.push_back(row.sequence);
        kept.push_back(row.measured);
    }
    std::vector<int> fold;
    // Folds are counted from 0 in the calibration and from 1 in R: fold 0 becomes 1.
    for (const int f : c.fold)
        fold.push_back(f + 1);
    Rcpp::List out;
    // What it was fitted to, as velmora-fit writes it into the pK file: the lab's scale
    // fitted to peptides notes longer records as the built-in one does.
    OwnedPkSet fitted = fit::pkSetOf(name, c.fitted);
    // The basis has to be set before scaleValue(), which copies it into the R value.
    fitted.setFittedTo(fit::fittedBasis(rows));
    out["scale"] = scaleValue(fitted.set(), false);
    out["start"] = c.start;
    out["training"] = errorsOf(c.training);
    out["cross_validated"] = errorsOf(c.crossValidated);
    out["noise"] = c.noise;
    out["penalty"] = c.penalty;
    out["converged"] = c.converged;
    out["score_names"] = scoreNames;
    out["score_rmse"] = rmse;
    out["score_mae"] = mae;
    out["score_max_error"] = maxError;
    out["score_within"] = within;
    out["rows"] = used;
    out["sequences"] = sequences;
    out["measured"] = kept;
    out["start_predictions"] = c.startPredictions;
    out["training_predictions"] = c.trainingPredictions;
    out["cv_predictions"] = c.crossValidatedPredictions;
    out["fold"] = fold;
    out["skipped_rows"] = skippedRows;
    out["skipped_reasons"] = skippedReasons;
    return out;
    END_RCPP
}
#endif
