// SPDX-License-Identifier: Apache-2.0
// pI(), charge(), mass() and residues(): R's strings are viewed where they are (R never moves
// them) and the figures are written into the result's own memory by the batch computation of
// velmora-cli's scans and calculator, on as many threads as asked, while R's thread watches
// for an interrupt.

#include "interrupt.h"
#include "messages.h"
#include "rows/batchcompute.h"
#include "rows/pipeline.h"
#include "scale.h"

#include <Rcpp.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace velmora::r {
namespace {

using rows::BatchFault;
using rows::BatchRequest;
using rows::Figure;
using rows::TextViews;

Figure figureNamed(const std::string &name)
{
    if (name == "pI")
        return Figure::IsoelectricPoint;
    if (name == "charge")
        return Figure::Charge;
    if (name == "mass")
        return Figure::Mass;
    if (name == "mono_mass")
        return Figure::MonoisotopicMass;
    return Figure::Residues;
}

// Fewer texts than this are computed on R's thread at once: no interrupt could come between.
constexpr R_xlen_t kAtOnce = 8192;

// The texts of a character vector; NA is no text. A string R does not hold as UTF-8 (latin1,
// or another session encoding) is translated, in memory R frees when the call returns. Returns
// the first element that cannot be read, with why; it is no text either.
std::optional<std::pair<R_xlen_t, std::string>> viewTexts(SEXP strings, TextViews &views)
{
    std::optional<std::pair<R_xlen_t, std::string>> unread;
    const R_xlen_t n = Rf_xlength(strings);
    for (R_xlen_t i = 0; i < n; ++i) {
        const SEXP s = STRING_ELT(strings, i);
        if (s == NA_STRING || Rf_getCharCE(s) == CE_BYTES) {
            views.set(static_cast<std::size_t>(i), {});
            if (s != NA_STRING && !unread)
                unread.emplace(i, "its text is marked as bytes, which have no encoding to "
                                  "read (see ?Encoding)");
            continue;
        }
        const char *bytes = CHAR(s);
        // Returns the very bytes for ASCII and UTF-8.
        const char *text = Rf_translateCharUTF8(s);
        views.set(static_cast<std::size_t>(i),
                  std::string_view(text, text == bytes ? static_cast<std::size_t>(LENGTH(s))
                                                       : std::strlen(text)));
    }
    return unread;
}

} // namespace
} // namespace velmora::r

using namespace velmora;
using namespace velmora::r;

// The figure of every text (for the charge, of every text at each pH, pH after pH); or, when
// one cannot be read and nan is false, list(fault = its position from 1, message = why).
extern "C" SEXP velmora_compute(SEXP figureName, SEXP texts, SEXP scaleSpec, SEXP phs, SEXP exact,
                                SEXP proforma, SEXP fixedMods, SEXP threads, SEXP nanValue)
{
    BEGIN_RCPP
    if (TYPEOF(texts) != STRSXP)
        throw Rcpp::exception("sequences are a character vector", false);
    BatchRequest request;
    request.figure = figureNamed(Rcpp::as<std::string>(figureName));
    std::optional<Scale> scale;
    if (!Rf_isNull(scaleSpec)) {
        scale.emplace(scaleSpec);
        request.set = &scale->set();
    }
    request.exact = Rf_asLogical(exact) == TRUE;
    request.proforma = Rf_asLogical(proforma) == TRUE;
    request.fixed = fixedModificationsOf(fixedMods);
    request.threads = static_cast<unsigned>(Rf_asInteger(threads));
    const bool nan = Rf_asLogical(nanValue) == TRUE;
    std::atomic<bool> stop{false};
    request.stop = &stop;

    const R_xlen_t n = Rf_xlength(texts);
    TextViews views(static_cast<std::size_t>(n));
    const auto unread = viewTexts(texts, views);
    if (unread && !nan)
        return Rcpp::List::create(Rcpp::Named("fault") = static_cast<double>(unread->first + 1),
                                  Rcpp::Named("message") = unread->second);

    const R_xlen_t points = request.figure == Figure::Charge ? Rf_xlength(phs) : 1;
    Rcpp::NumericVector values(Rcpp::no_init(n * points));
    for (R_xlen_t p = 0; p < points; ++p) {
        request.pH = REAL(phs)[p];
        double *out = values.begin() + p * n;
        BatchFault fault;
        const auto compute = [&] { fault = rows::computeBatch(request, views, out, nan); };
        if (n < kAtOnce)
            compute();
        else
            runInterruptibly(stop, compute);
        if (fault.found())
            return Rcpp::List::create(Rcpp::Named("fault") = static_cast<double>(fault.index + 1),
                                      Rcpp::Named("message") = forR(fault.message));
    }
    // NaN is what the engine gives for no figure; R's own missing value says so in R.
    for (double &x : values)
        if (std::isnan(x))
            x = NA_REAL;
    return Rcpp::List::create(Rcpp::Named("values") = values);
    END_RCPP
}

extern "C" SEXP velmora_most_threads()
{
    BEGIN_RCPP
    return Rf_ScalarInteger(static_cast<int>(rows::kMostThreads));
    END_RCPP
}
