// SPDX-License-Identifier: Apache-2.0
// velmora_table(): velmora-cli's table run, its figures gathered in columns at full precision,
// while R's thread watches for an interrupt; the columns become R vectors here.

#include "interrupt.h"
#include "messages.h"
#include "rows/inputnames.h"
#include "rows/runrules.h"
#include "rows/tablerun.h"
#include "scale.h"

#include <Rcpp.h>

#include <climits>
#include <cmath>
#include <string>
#include <strings.h>
#include <vector>

namespace velmora::r {
namespace {

using rows::TablePiece;
using rows::TableRequest;
using rows::TableRun;

// Whether bytes are UTF-8: an id is the file's bytes, which need not be.
bool isUtf8(std::string_view s)
{
    // Walks from lead byte to lead byte. The lead's top bits give the number of continuation
    // bytes, and 9 marks a byte that cannot lead. For C3 A9, C3 >> 5 is 6, so one byte must
    // follow; A9 >> 6 is 2, as it has to be, and i moves on by 2. Empty text passes.
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t more = c < 0x80         ? 0
                           : (c >> 5) == 6  ? 1
                           : (c >> 4) == 14 ? 2
                           : (c >> 3) == 30 ? 3
                                            : 9;
        // C0 and C1 are refused because they could only encode ASCII in two bytes. The last test
        // refuses a sequence cut off by the end: a lone C3 gives 0 + 1 >= 1. For ASCII the added 1
        // keeps the test false, so that a final plain byte passes.
        if (more == 9 || (more == 1 && c < 0xc2) || i + more >= s.size() + (more == 0 ? 1 : 0))
            return false;
        for (std::size_t k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2)
                return false;
        i += more + 1;
    }
    return true;
}

SEXP idColumn(const TableRun &run)
{
    // The vector is sized from run.rows, so the pieces together must hold just that many ids; the
    // other column builders rely on the same.
    Rcpp::CharacterVector ids(Rcpp::no_init(static_cast<R_xlen_t>(run.rows)));
    R_xlen_t row = 0;
    for (const auto &piece : run.pieces) {
        // A piece keeps its ids joined in one buffer, with idEnd holding where each stops. "P1Q22"
        // with ends 2 and 5 gives "P1" and "Q22". start goes back to 0 for each piece.
        std::size_t start = 0;
        for (const std::size_t end : piece->idEnd) {
            const std::string_view id(piece->ids.data() + start, end - start);
            // An id that is no UTF-8 keeps its bytes, marked as such.
            SET_STRING_ELT(ids, row++,
                           Rf_mkCharLenCE(id.data(), static_cast<int>(id.size()),
                                          isUtf8(id) ? CE_UTF8 : CE_BYTES));
            start = end;
        }
    }
    return ids;
}

// Goes over the counts twice: first for the largest, which settles the R type of the whole column,
// then to fill it. residues chooses between the residue counts and the skipped ones.
SEXP countColumn(const TableRun &run, bool residues)
{
    std::int64_t most = 0;
    for (const auto &piece : run.pieces)
        for (const std::int64_t x : residues ? piece->residues : piece->skipped)
            most = std::max(most, x);
    // A count past R's integers (a record of 2^31 residues) makes the column a double.
    const bool integer = most <= INT_MAX;
    // The RObject keeps the vector protected from R's garbage collector while it is filled through
    // raw pointers.
    Rcpp::RObject column =
        integer
            ? Rcpp::RObject(Rcpp::IntegerVector(Rcpp::no_init(static_cast<R_xlen_t>(run.rows))))
            : Rcpp::RObject(Rcpp::NumericVector(Rcpp::no_init(static_cast<R_xlen_t>(run.rows))));
    R_xlen_t row = 0;
    for (const auto &piece : run.pieces) {
        const auto &counts = residues ? piece->residues : piece->skipped;
        // row runs on across the pieces while i starts anew in each. A failed row shows NA
        // whatever its count is.
        for (std::size_t i = 0; i < counts.size(); ++i, ++row) {
            const bool failed = piece->failed[i] != 0;
            if (integer)
                INTEGER(column)[row] = failed ? NA_INTEGER : static_cast<int>(counts[i]);
            else
                REAL(column)[row] = failed ? NA_REAL : static_cast<double>(counts[i]);
        }
    }
    return column;
}

// point matters only when field is neither Mass nor MonoMass; it then picks one of the piece's
// points vectors.
SEXP figureColumn(const TableRun &run, rows::Field field, std::size_t point)
{
    Rcpp::NumericVector column(Rcpp::no_init(static_cast<R_xlen_t>(run.rows)));
    double *out = column.begin();
    for (const auto &piece : run.pieces) {
        const std::vector<double> &source = field == rows::Field::Mass       ? piece->mass
                                            : field == rows::Field::MonoMass ? piece->mono
                                                                             : piece->points[point];
        // NaN from the run becomes R's NA, so a figure that is missing reads as such in R.
        for (const double x : source)
            *out++ = std::isnan(x) ? NA_REAL : x;
    }
    return column;
}

} // namespace
} // namespace velmora::r

using namespace velmora;
using namespace velmora::r;

extern "C" SEXP velmora_table_run(SEXP files, SEXP scaleSpecs, SEXP input, SEXP proforma,
                                  SEXP fixedMods, SEXP mono, SEXP exact, SEXP chargeAt,
                                  SEXP threads)
{
    BEGIN_RCPP
    TableRequest request;
    // Paths are translated to the session's encoding, not to UTF-8, as they are used to open
    // files.
    for (R_xlen_t i = 0; i < Rf_xlength(files); ++i)
        request.files.emplace_back(Rf_translateChar(STRING_ELT(files, i)));
    std::vector<Scale> held;
    for (R_xlen_t i = 0; i < Rf_xlength(scaleSpecs); ++i)
        held.emplace_back(VECTOR_ELT(scaleSpecs, i));
    // The request keeps pointers into held, so held is complete before this loop and lives until
    // the run is over.
    for (const Scale &scale : held) {
        const std::string problem = rows::addRunScale(request.sets, &scale.set());
        if (!problem.empty())
            throw Rcpp::exception(problem.c_str(), false);
    }
    // An input name that is not known is read as Fasta, without an error.
    request.input =
        rows::inputNamed(Rcpp::as<std::string>(input)).value_or(input::InputFormat::Fasta);
    request.proforma = Rf_asLogical(proforma) == TRUE;
    request.fixed = fixedModificationsOf(fixedMods);
    request.mono = Rf_asLogical(mono) == TRUE;
    request.exact = Rf_asLogical(exact) == TRUE;
    request.chargeAt = Rcpp::as<std::vector<double>>(chargeAt);
    request.threads = static_cast<unsigned>(Rf_asInteger(threads));
    std::atomic<bool> stop{false};
    // The flag reaches the run through the request, and runInterruptibly() sets it on an
    // interrupt.
    request.stop = &stop;

    TableRun run;
    // The lambda works on C++ data alone, since it may run off R's thread; all R vectors are made
    // after it.
    runInterruptibly(stop, [&] { run = rows::runTable(request); });

    std::vector<std::string> messages;
    for (const std::string &line : run.messages)
        messages.push_back(line);
    // A fault of the run is returned with the messages gathered so far, which a thrown error would
    // lose.
    if (!run.fault.empty())
        return Rcpp::List::create(Rcpp::Named("fault") = run.fault,
                                  Rcpp::Named("messages") = messages);
    Rcpp::CharacterVector names;
    Rcpp::List columns;
    // Counts the figure columns other than the masses, as those are the ones stored in points.
    std::size_t point = 0;
    for (const rows::Column &column : run.columns) {
        names.push_back(column.name);
        if (column.field == rows::Field::Id) {
            columns.push_back(idColumn(run));
        } else if (column.field == rows::Field::Residues || column.field == rows::Field::Skipped) {
            columns.push_back(countColumn(run, column.field == rows::Field::Residues));
        } else {
            columns.push_back(figureColumn(run, column.field, point));
            // The masses have vectors of their own and must not advance point. With Id, Residues,
            // Mass and two further figures, Mass leaves it at 0 and the two read points[0] and
            // points[1].
            if (column.field != rows::Field::Mass && column.field != rows::Field::MonoMass)
                ++point;
        }
    }
    return Rcpp::List::create(Rcpp::Named("fault") = std::string(),
                              Rcpp::Named("messages") = messages, Rcpp::Named("names") = names,
                              Rcpp::Named("columns") = columns, Rcpp::Named("note") = run.note);
    END_RCPP
}
