// SPDX-License-Identifier: Apache-2.0
#pragma once

// The table of measured isoelectric points: TSV or CSV with a header row, as a spreadsheet
// saves it (quoted fields, CRLF, a byte-order mark, UTF-16 "Unicode text", semicolons and
// decimal commas where the comma is the decimal sign).

#include "analysis/proforma.h"
#include "fit/fitmodel.h"
#include "fit/fitter.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::fit {

enum class TableFormat { Auto, Tsv, Csv };

struct TableOptions {
    TableFormat format = TableFormat::Auto;
    std::string sequenceColumn; // header name or 1-based number; empty: found by name
    std::string piColumn;
    // How the front end names the choice of each column, for the messages that ask for one
    // ("--sequence-column"); empty: the messages name no option.
    std::string sequenceColumnOption;
    std::string piColumnOption;
    bool proforma = false;    // sequences in ProForma notation, modifications and all
    FixedModifications fixed; // on every row, with proforma
};

struct MeasuredRow {
    std::size_t line = 0;
    std::string sequence;
    Peptide peptide;
    double measured = 0.0;
};

struct SkippedRow {
    std::size_t line = 0;
    std::string reason;
};

struct MeasurementTable {
    std::vector<MeasuredRow> rows;
    std::vector<SkippedRow> skipped;
    std::string sequenceColumn; // the header texts of the columns used
    std::string piColumn;
};

// The format a file name stands for: .csv is CSV, .tsv and .tab are TSV; Auto otherwise (.txt
// included: the header then decides, a tab makes it TSV).
TableFormat formatFromName(std::string_view name);

// Reads the whole text of a table. Returns an empty string, or the reason nothing can be read
// (no header, a column that is not there or is ambiguous); rows that cannot be used are not
// errors but land in skipped with their line and reason.
std::string readMeasurements(std::string_view bytes, const TableOptions &options,
                             MeasurementTable &table);

// The checks readMeasurements makes of a row: a sequence field (one-letter, or ProForma with
// options.proforma, read by reader) into the row's peptide and sequence, and a measured pI (text
// as the row shows it, for the message). Each returns an empty string, or why the row cannot be
// used.
std::string readSequenceField(std::string_view field, const TableOptions &options,
                              ProFormaReader &reader, MeasuredRow &row);
std::string checkMeasuredPi(double value, std::string_view text);

// The check a model makes of a row that was read, after those above: the electrostatic model
// puts each group at its residue, so a row whose modifications could not be placed there has
// no charge under it. Empty, or why the model cannot use the row.
std::string modelProblem(const MeasuredRow &row, Model model);
// What a fit to rows is a fit to: their longest and median length in residues; not stated for
// no rows.
FitBasis fittedBasis(const std::vector<MeasuredRow> &rows);

// Moves the rows of the table that the model cannot use to its skipped rows, in line order.
void skipUnusable(MeasurementTable &table, Model model);

} // namespace velmora::fit
