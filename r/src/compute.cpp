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
using rows::Chunks;
using rows::Figure;
using rows::onThreads;
using rows::TextViews;
using rows::threadsFor;

// Fewer texts than this are computed on R's thread at once: no interrupt could come between.
constexpr R_xlen_t kAtOnce = 8192;

// Whether a string's bytes are its UTF-8 text as they are.
bool readAsIs(SEXP s, cetype_t encoding, bool utf8Session)
{
    if (encoding == CE_UTF8)
        return true;
    if (encoding != CE_NATIVE)
        return false;
    if (utf8Session)
        return true;
    const char *bytes = CHAR(s);
    const R_xlen_t size = LENGTH(s);
    for (R_xlen_t k = 0; k < size; ++k)
        if (static_cast<unsigned char>(bytes[k]) >= 0x80)
            return false;
    return true;
}

// The texts of a character vector; NA is no text. The views are set on the computation's
// threads, for each string is a trip to memory of its own: they only read strings (the type,
// the encoding mark, the bytes), which no R code runs to change meanwhile, and call nothing that
// allocates or raises an error for them. A string whose bytes are not its UTF-8 (latin1, or
// another session's encoding) is translated afterwards, here, into memory R frees when the call
// returns. Returns the first element that cannot be read, with why; it is no text either.
std::optional<std::pair<R_xlen_t, std::string>> viewTexts(SEXP strings, TextViews &views,
                                                          bool utf8Session, unsigned threads)
{
    const SEXP *items = STRING_PTR_RO(strings);
    const auto n = static_cast<std::size_t>(Rf_xlength(strings));
    Chunks chunks(n);
    std::vector<std::vector<std::size_t>> later(chunks.count());
    onThreads(threadsFor(n, threads), [&] {
        std::size_t index = 0;
        std::size_t from = 0;
        std::size_t to = 0;
        while (chunks.take(index, from, to)) {
            for (std::size_t i = from; i < to; ++i) {
                const SEXP s = items[i];
                if (s != NA_STRING && readAsIs(s, Rf_getCharCE(s), utf8Session)) {
                    views.set(i, std::string_view(CHAR(s), static_cast<std::size_t>(LENGTH(s))));
                } else {
                    views.set(i, {});
                    if (s != NA_STRING)
                        later[index].push_back(i);
                }
            }
        }
    });
    std::optional<std::pair<R_xlen_t, std::string>> unread;
    for (const auto &chunk : later) {
        for (const std::size_t i : chunk) {
            const SEXP s = items[i];
            if (Rf_getCharCE(s) == CE_BYTES) {
                if (!unread)
                    unread.emplace(static_cast<R_xlen_t>(i),
                                   "its text is marked as bytes, which have no encoding to read "
                                   "(see ?Encoding)");
                continue;
            }
            const char *text = Rf_translateCharUTF8(s);
            views.set(i, std::string_view(text, std::strlen(text)));
        }
    }
    return unread;
}

} // namespace
} // namespace velmora::r

using namespace velmora;
using namespace velmora::r;

// list(values, missing, note): the figure of every text (for the charge, of every text at each
// pH, pH after pH), the positions of texts with no figure, and the call's note on texts longer
// than a peptide-fitted scale saw (empty for none), which R/sequences.R raises as the warning;
// or, when one cannot be read and nan is false, list(fault = its position from 1, message = why).
extern "C" SEXP velmora_compute(SEXP figureName, SEXP texts, SEXP scaleSpec, SEXP phs, SEXP exact,
                                SEXP proforma, SEXP fixedMods, SEXP threads, SEXP nanValue,
                                SEXP utf8Session)
{
    BEGIN_RCPP
    if (TYPEOF(texts) != STRSXP)
        throw Rcpp::exception("sequences are a character vector", false);
    BatchRequest request;
    const std::optional<Figure> named = rows::figureNamed(Rcpp::as<std::string>(figureName));
    if (!named)
        throw Rcpp::exception("no such figure", false);
    request.figure = *named;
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
    const auto unread = viewTexts(texts, views, Rf_asLogical(utf8Session) == TRUE, request.threads);
    if (unread && !nan)
        return Rcpp::List::create(Rcpp::Named("fault") = static_cast<double>(unread->first + 1),
                                  Rcpp::Named("message") = unread->second);

    const R_xlen_t points = request.figure == Figure::Charge ? Rf_xlength(phs) : 1;
    Rcpp::NumericVector values(Rcpp::no_init(n * points));
    // Every pH sees the same texts: the first gives the call's note.
    std::string note;
    for (R_xlen_t p = 0; p < points; ++p) {
        request.pH = REAL(phs)[p];
        request.note = p == 0 ? &note : nullptr;
        double *out = values.begin() + p * n;
        BatchFault fault;
        const auto compute = [&] { fault = rows::computeBatch(request, views, out, nan); };
        if (n < kAtOnce)
            compute();
        else
            runInterruptibly(stop, compute);
        if (fault.found())
            return Rcpp::List::create(Rcpp::Named("fault") = static_cast<double>(fault.index + 1),
                                      Rcpp::Named("message") = fault.message);
    }
    // NaN is what the engine gives for no figure; R's own missing value says so in R. The
    // texts that have no figure are listed for the warning that names them.
    std::vector<double> missing;
    for (R_xlen_t i = 0; i < n * points; ++i) {
        if (!std::isnan(values[i]))
            continue;
        values[i] = NA_REAL;
        if (i < n && views[static_cast<std::size_t>(i)].data() != nullptr)
            missing.push_back(static_cast<double>(i + 1));
    }
    return Rcpp::List::create(Rcpp::Named("values") = values, Rcpp::Named("missing") = missing,
                              Rcpp::Named("note") = note);
    END_RCPP
}

extern "C" SEXP velmora_most_threads()
{
    BEGIN_RCPP
    return Rf_ScalarInteger(static_cast<int>(rows::kMostThreads));
    END_RCPP
}
