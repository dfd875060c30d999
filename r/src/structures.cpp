// SPDX-License-Identifier: Apache-2.0
// from_smiles(): structures as velmora-cli --input smiles gives them, computed by the library
// while R's thread watches for an interrupt; the columns become R vectors here.

#include "interrupt.h"
#include "scale.h"

#include <Rcpp.h>

#ifdef VELMORA_STRUCTURE
#include "structure/structurerun.h"
#endif

#include <cmath>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::r;

#ifndef VELMORA_STRUCTURE
// Computes structures from SMILES and returns their figures as R columns, with separate lists of
// the rows refused and the rows noted. Scales, group tables and texts are first copied out of R,
// then computeStructures() runs under runInterruptibly(), and R vectors are built from the
// finished batch. The columns are pushed in a fixed order that has to match the names from
// StructureRows. Without VELMORA_STRUCTURE the entry point keeps its nine arguments and only
// raises an error.
extern "C" SEXP velmora_from_smiles(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP)
{
    Rf_error("this velmora was built without RDKit: it reads no structures");
}
#else
extern "C" SEXP velmora_from_smiles(SEXP smilesTexts, SEXP nameTexts, SEXP scaleSpecs, SEXP mono,
                                    SEXP exact, SEXP chargeAt, SEXP groups, SEXP groupFiles,
                                    SEXP threads)
{
    BEGIN_RCPP
    std::vector<Scale> held;
    // All scales are built before any pointer is taken from them. held then stays in scope to the
    // end, because options.output.sets keeps bare pointers and the group texts read held again.
    for (R_xlen_t i = 0; i < Rf_xlength(scaleSpecs); ++i)
        held.emplace_back(VECTOR_ELT(scaleSpecs, i));
    structure::StructureRunOptions options;
    for (const Scale &scale : held)
        options.output.sets.push_back(&scale.set());
    options.output.mono = Rf_asLogical(mono) == TRUE;
    options.output.exact = Rf_asLogical(exact) == TRUE;
    options.output.chargeAt = Rcpp::as<std::vector<double>>(chargeAt);
    options.groups = Rf_asLogical(groups) == TRUE;
    options.table = structure::GroupTable::builtIn();
    // The tables build on one another: the built-in one is the base for the first file, and each
    // result is the base for the next. The old table is replaced only after the new one has been
    // read.
    for (R_xlen_t i = 0; i < Rf_xlength(groupFiles); ++i) {
        std::string error;
        auto table = structure::readGroupFile(Rf_translateChar(STRING_ELT(groupFiles, i)),
                                              options.table.get(), error);
        // A group file that cannot be read is returned as a value in fault, not thrown, and
        // nothing has been computed yet.
        if (!table)
            return Rcpp::List::create(Rcpp::Named("fault") = error);
        options.table = std::move(table);
    }
    std::vector<std::string> smiles;
    // The texts are copied here because the work may run on another thread, where R's API must not
    // be called.
    for (R_xlen_t i = 0; i < Rf_xlength(smilesTexts); ++i)
        smiles.push_back(utf8(STRING_ELT(smilesTexts, i)));
    const std::size_t n = smiles.size();
    structure::StructureBatch batch;
    // stop is shared with the work: it is set on an interrupt, and the call below returns or
    // throws only when the work is done with it and with batch.
    std::atomic<bool> stop{false};
    runInterruptibly(stop, [&] {
        structure::computeStructures(options, smiles, static_cast<unsigned>(Rf_asInteger(threads)),
                                     &stop, batch);
    });

    const structure::StructureRows rows(options);
    Rcpp::CharacterVector names;
    // The names depend on the same options as the pushes below. A column added or moved in one
    // place has to change in the other.
    for (const std::string &c : rows.columns())
        names.push_back(c);
    Rcpp::List columns;
    Rcpp::CharacterVector ids(static_cast<R_xlen_t>(n));
    Rcpp::IntegerVector atoms(static_cast<R_xlen_t>(n));
    Rcpp::NumericVector mass(static_cast<R_xlen_t>(n));
    Rcpp::NumericVector monoMass(static_cast<R_xlen_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
        const auto at = static_cast<R_xlen_t>(i);
        // The length is tested first, so nameTexts may be shorter than the SMILES or empty. A row
        // whose name is absent, NA or empty takes its SMILES as the id.
        const bool hasName = i < static_cast<std::size_t>(Rf_xlength(nameTexts)) &&
                             STRING_ELT(nameTexts, at) != NA_STRING &&
                             !utf8(STRING_ELT(nameTexts, at)).empty();
        // The R string itself is reused, so the id keeps its encoding mark.
        ids[at] = hasName ? STRING_ELT(nameTexts, at) : STRING_ELT(smilesTexts, at);
        const structure::Structure &s = batch.structures[i];
        // A refused structure keeps its row, with NA in the figures, so the columns stay aligned
        // with the input.
        atoms[at] = s.ok() ? s.atoms : NA_INTEGER;
        mass[at] = s.ok() ? s.averageMass : NA_REAL;
        monoMass[at] = s.ok() ? s.monoisotopicMass : NA_REAL;
    }
    columns.push_back(ids);
    columns.push_back(atoms);
    columns.push_back(mass);
    // monoMass is filled in any case but handed over only when asked for.
    if (options.output.mono)
        columns.push_back(monoMass);
    const std::size_t sets = held.size();
    for (std::size_t s = 0; s < sets; ++s) {
        Rcpp::NumericVector pI(static_cast<R_xlen_t>(n));
        for (std::size_t i = 0; i < n; ++i) {
            // pI holds one value per scale, in the order of held. NaN becomes R's NA, so that R
            // shows a missing value.
            const double x = batch.figures[i].pI[s];
            pI[static_cast<R_xlen_t>(i)] = std::isnan(x) ? NA_REAL : x;
        }
        columns.push_back(pI);
    }
    // The charges of a row lie in one flat array, one for each pair of scale and pH. Two scales
    // and three pH values give six columns, k from 0 to 5.
    for (std::size_t k = 0; k < sets * options.output.chargeAt.size(); ++k) {
        Rcpp::NumericVector charge(static_cast<R_xlen_t>(n));
        for (std::size_t i = 0; i < n; ++i) {
            const double x = batch.figures[i].charge[k];
            charge[static_cast<R_xlen_t>(i)] = std::isnan(x) ? NA_REAL : x;
        }
        columns.push_back(charge);
    }
    if (options.groups) {
        // One column per scale, since the text is made with that scale's values. A refused
        // structure gets NA, and groupsText() is not called for it.
        for (std::size_t s = 0; s < sets; ++s) {
            Rcpp::CharacterVector listed(static_cast<R_xlen_t>(n));
            for (std::size_t i = 0; i < n; ++i) {
                const structure::Structure &st = batch.structures[i];
                if (!st.ok())
                    listed[static_cast<R_xlen_t>(i)] = NA_STRING;
                else
                    listed[static_cast<R_xlen_t>(i)] =
                        structure::groupsText(st, *options.table, held[s].set());
            }
            columns.push_back(listed);
        }
    }
    Rcpp::IntegerVector refusedAt;
    Rcpp::CharacterVector refusedWhy;
    Rcpp::IntegerVector notedAt;
    Rcpp::CharacterVector notedWhy;
    // A row is in one of the two lists at most: the note is looked up only when the structure is
    // good. Positions are counted from 1, so index 0 is reported as row 1.
    for (std::size_t i = 0; i < n; ++i) {
        if (!batch.structures[i].ok()) {
            refusedAt.push_back(static_cast<int>(i) + 1);
            refusedWhy.push_back(batch.structures[i].error);
        } else if (const std::string_view note = structure::pointNote(batch.figures[i]);
                   !note.empty()) {
            notedAt.push_back(static_cast<int>(i) + 1);
            notedWhy.push_back(std::string(note));
        }
    }
    return Rcpp::List::create(
        Rcpp::Named("fault") = std::string(), Rcpp::Named("names") = names,
        Rcpp::Named("columns") = columns, Rcpp::Named("refused_at") = refusedAt,
        Rcpp::Named("refused_why") = refusedWhy, Rcpp::Named("noted_at") = notedAt,
        Rcpp::Named("noted_why") = notedWhy);
    END_RCPP
}
#endif
