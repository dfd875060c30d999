// SPDX-License-Identifier: Apache-2.0
// The scale functions of R/scale.R: built-in scales, pK files, scales of numbers, the table.

#include "scale.h"

#include "analysis/numbertext.h"
#include "analysis/pkfile.h"
#include "analysis/proforma.h"
#include "analysis/quotedtext.h"
#include "text/pkfileread.h"

#include <Rcpp.h>

#include <array>
#include <charconv>

namespace velmora::r {
namespace {

// Carries pK scales between R and the library. Inward, Scale unpacks the list that R passes and
// either points at a row of the built-in table or parses and owns the pK file text. Outward,
// scaleValue() writes any scale as a list whose text can be parsed again, so R needs no native
// pointer between calls. The entry points find, read or build a scale and return it through
// scaleValue(), or tabulate the built-in ones. Parsers report failure by an empty scale and an
// error text, which is thrown here.
const PkSet &builtInByName(const std::string &name)
{
    if (const PkSet *set = findPkScale(name))
        return *set;
    throw Rcpp::exception(unknownPkScale(quotedText(name)).c_str(), false);
}

// source is handed to the parser along with the text. The scale is moved out of the local PkFile,
// so the caller owns it alone.
OwnedPkSet parsed(const std::string &text, const std::string &source)
{
    PkFile file = parsePkFile(text, source);
    if (!file.scale)
        throw Rcpp::exception(file.error.c_str(), false);
    return std::move(*file.scale);
}

// A length of the fit, NA where it is not known.
int lengthValue(int residues)
{
    // Zero or less stands for an unknown length, which R must see as NA and not as a number.
    return residues > 0 ? residues : NA_INTEGER;
}

// list(kind, longest, median, text), as R/scale.R keeps it.
SEXP fittedToValue(const FitBasis &basis)
{
    return Rcpp::List::create(Rcpp::Named("kind") = std::string(fitBasisName(basis.kind)),
                              Rcpp::Named("longest") = lengthValue(basis.longest),
                              Rcpp::Named("median") = lengthValue(basis.median),
                              Rcpp::Named("text") = fitBasisText(basis));
}

} // namespace

std::string utf8(SEXP string)
{
    // R raises its own error when asked to translate a bytes string, and that would jump over C++
    // frames without running destructors. Throwing first keeps the unwinding in C++. NA is not
    // caught here: it comes back as the text "NA", so callers that care test for NA_STRING
    // beforehand.
    if (Rf_getCharCE(string) == CE_BYTES)
        throw Rcpp::exception("a string is marked as bytes, which have no encoding to read", false);
    return Rf_translateCharUTF8(string);
}

Scale::Scale(SEXP handle)
{
    // The shape is checked before any VECTOR_ELT() or STRING_ELT(), as those do not report a wrong
    // type or length in a way C++ can catch.
    if (TYPEOF(handle) != VECSXP || Rf_xlength(handle) != 3)
        throw Rcpp::exception("scale is a built-in scale's name or a velmora scale", false);
    const bool builtIn = Rf_asLogical(VECTOR_ELT(handle, 0)) == TRUE;
    const SEXP name = VECTOR_ELT(handle, 1);
    const SEXP text = VECTOR_ELT(handle, 2);
    if (TYPEOF(name) != STRSXP || Rf_xlength(name) != 1 || TYPEOF(text) != STRSXP ||
        Rf_xlength(text) != 1)
        throw Rcpp::exception("scale is a built-in scale's name or a velmora scale", false);
    // Just one of the two members is set, and set() chooses by builtIn_. For a built-in scale the
    // text is ignored; for another the name is, since the scale comes from its text.
    if (builtIn)
        builtIn_ = &builtInByName(utf8(STRING_ELT(name, 0)));
    else
        owned_ = std::make_shared<const OwnedPkSet>(parsed(utf8(STRING_ELT(text, 0)), "scale"));
}

// The set sits behind a shared_ptr, so copies of a Scale share it and a pointer from set() stays
// good while one of them lives, even when a vector of them grows.
Scale::Scale(OwnedPkSet owned) : owned_(std::make_shared<const OwnedPkSet>(std::move(owned)))
{
}

SEXP scaleValue(const PkSet &set, bool builtIn)
{
    // The whole scale is kept as text as well as in pairs; the text is what the Scale constructor
    // parses later.
    const std::string text = formatPkFile(set);
    // Every key of the pK file but its name, so that the vector holds whatever the format
    // does (terminal rules, couplings, the pH map) and scale_from_pks() reads it back whole.
    std::vector<std::string> keys;
    std::vector<double> values;
    for (const auto &[key, value] : pkFilePairs(set)) {
        keys.push_back(key);
        values.push_back(value);
    }
    Rcpp::CharacterVector name(1);
    // set.name is copied into a std::string first, and the encoding is marked so that R does not
    // take the bytes for the session's own.
    name[0] = Rcpp::String(std::string(set.name), CE_UTF8);
    return Rcpp::List::create(Rcpp::Named("name") = name, Rcpp::Named("builtin") = builtIn,
                              Rcpp::Named("text") = Rcpp::String(text, CE_UTF8),
                              Rcpp::Named("keys") = keys, Rcpp::Named("values") = values,
                              Rcpp::Named("fitted_to") = fittedToValue(set.fittedTo));
}

} // namespace velmora::r

using namespace velmora;
using namespace velmora::r;

extern "C" SEXP velmora_scale_names()
{
    BEGIN_RCPP
    std::vector<std::string> names;
    // The order is the built-in table's, the same as the rows of velmora_scale_table().
    for (const PkSet &set : pkScales)
        names.emplace_back(set.name);
    return Rcpp::wrap(names);
    END_RCPP
}

extern "C" SEXP velmora_builtin_scale(SEXP name)
{
    BEGIN_RCPP
    return scaleValue(builtInByName(Rcpp::as<std::string>(name)), true);
    END_RCPP
}

extern "C" SEXP velmora_read_scale(SEXP path)
{
    BEGIN_RCPP
    // The name's bytes as the session has them: the file system's.
    const std::string name = Rcpp::as<std::string>(path);
    // Unlike the other strings here the path does not go through utf8(), since a converted name
    // might not match the file on disk.
    PkFile file = text::readPkFile(name);
    if (!file.scale)
        throw Rcpp::exception(file.error.c_str(), false);
    return scaleValue(file.scale->set(), false);
    END_RCPP
}

extern "C" SEXP velmora_scale_from_pks(SEXP nameValue, SEXP keysValue, SEXP valuesValue)
{
    BEGIN_RCPP
    const std::string name = utf8(STRING_ELT(nameValue, 0));
    PkPairs pairs;
    // The length comes from the keys alone, so valuesValue must be a double vector at least as
    // long.
    const R_xlen_t n = Rf_xlength(keysValue);
    for (R_xlen_t i = 0; i < n; ++i)
        pairs.emplace_back(utf8(STRING_ELT(keysValue, i)), REAL(valuesValue)[i]);
    // The pairs go through the pK file code, so numbers given in R come under its checks and their
    // faults come back in file.error.
    PkFile file = pkFileFromPairs(name, pairs);
    if (!file.scale)
        throw Rcpp::exception(file.error.c_str(), false);
    return scaleValue(file.scale->set(), false);
    END_RCPP
}

// Gives one row per built-in scale as parallel columns. The nine group pK columns travel in a
// nested list, in the order of groupPks().
extern "C" SEXP velmora_scale_table()
{
    BEGIN_RCPP
    const std::size_t n = std::size(pkScales);
    Rcpp::CharacterVector names(n);
    Rcpp::List groups(9);
    std::array<Rcpp::NumericVector, 9> columns;
    // The loop needs the reference: each of the nine elements is given a vector of its own with n
    // entries, filled row by row below.
    for (auto &column : columns)
        column = Rcpp::NumericVector(n);
    Rcpp::CharacterVector terminal(n);
    Rcpp::LogicalVector electrostatic(n);
    Rcpp::CharacterVector fittedTo(n);
    Rcpp::IntegerVector fittedLongest(n);
    Rcpp::IntegerVector fittedMedian(n);
    std::size_t row = 0;
    for (const PkSet &set : pkScales) {
        names[row] = std::string(set.name);
        const std::array<double, 9> pks = set.groupPks();
        for (std::size_t g = 0; g < 9; ++g)
            columns[g][row] = pks[g];
        // The terminal rules as the pK file writes them: "n_term.A 7.59" lines, here joined.
        std::string rules;
        // For each letter the N-terminal rule comes before the C-terminal one. A scale with just
        // the rule A 7.59 at the N-terminus gives "n_term.A=7.59", and one without rules gives an
        // empty string. has() guards pkOf(), so the 0.0 passed as its default never shows up.
        for (char c = 'A'; c <= 'Z'; ++c) {
            if (set.nTerminal.has(c))
                rules += (rules.empty() ? "" : ", ") + std::string("n_term.") + c + "=" +
                         shortestText(set.nTerminal.pkOf(c, 0.0));
            if (set.cTerminal.has(c))
                rules += (rules.empty() ? "" : ", ") + std::string("c_term.") + c + "=" +
                         shortestText(set.cTerminal.pkOf(c, 0.0));
        }
        terminal[row] = rules;
        electrostatic[row] = set.hasElectrostatics();
        fittedTo[row] = std::string(fitBasisName(set.fittedTo.kind));
        fittedLongest[row] = lengthValue(set.fittedTo.longest);
        fittedMedian[row] = lengthValue(set.fittedTo.median);
        ++row;
    }
    // The columns are put into the list only once they are filled.
    for (std::size_t g = 0; g < 9; ++g)
        groups[g] = columns[g];
    return Rcpp::List::create(
        Rcpp::Named("name") = names, Rcpp::Named("groups") = groups,
        Rcpp::Named("terminal") = terminal, Rcpp::Named("electrostatic") = electrostatic,
        Rcpp::Named("fitted_to") = fittedTo, Rcpp::Named("fitted_longest") = fittedLongest,
        Rcpp::Named("fitted_median") = fittedMedian);
    END_RCPP
}

extern "C" SEXP velmora_modification_table()
{
    BEGIN_RCPP
    return Rcpp::wrap(modificationTable());
    END_RCPP
}
