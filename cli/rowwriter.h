// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "analysis/composition.h"
#include "cli/outputoptions.h"
#include "cli/recordbatch.h"

#include <string>
#include <string_view>
#include <vector>

namespace velmora::cli {

// Formats records as rows: the table (id, residues, skipped, mass, a pI per set, then the
// charge at each --charge-at pH per set) or, with curve set, one row per pH step. A record
// without residues gets NA (JSON null) where the window would refuse to compute.
class RowWriter
{
public:
    explicit RowWriter(OutputOptions options);

    const OutputOptions &options() const { return options_; }
    // The column names, which are also the JSON keys.
    const std::vector<std::string> &columns() const { return columns_; }

    // Nothing for JSON, or when the header is turned off.
    void writeHeader(std::string &out) const;
    // The rows of every record in the batch, in order; a record without residues gets NA.
    void writeBatch(const RecordBatch &batch, std::string &out) const;

    // The isoelectric point as this run reports it (ten-step or exact).
    double isoelectricPoint(const Composition &composition, const PkSet &set) const;
    // pH values of the curve: 0, step, 2 step, ... up to 14.
    std::vector<double> curvePoints() const;

private:
    void field(std::string &out, std::size_t column, std::string_view text, bool quoted) const;
    void number(std::string &out, std::size_t column, double value, bool fixed4) const;
    void missing(std::string &out, std::size_t column) const;
    void endRow(std::string &out) const;
    void writeCurve(std::string_view id, const Composition &composition, std::string &out) const;
    void writeRow(std::string_view id, const RecordBatch::Entry &entry, const double *pIs,
                  std::size_t stride, std::string &out) const;

    OutputOptions options_;
    std::vector<std::string> columns_;
    std::vector<std::string> jsonKeys_; // `"name":` with the separator before it
    std::vector<double> points_;
};

} // namespace velmora::cli
