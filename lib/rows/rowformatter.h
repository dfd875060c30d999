// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "rows/outputoptions.h"
#include "rows/recordbatch.h"
#include "rows/rowbuffer.h"
#include "rows/rowcalculator.h"

#include <string>
#include <string_view>
#include <vector>

namespace velmora::rows {

// One entry per output format, in the order of Format.
struct FormatInfo {
    std::string_view name;
    char separator; // between fields; 0 for JSON, whose keys lead the fields instead
    bool headerRow;
    std::string_view missing; // a figure the record does not have
    // Text fields (the id): how the format writes any bytes.
    void (*appendText)(std::string &out, std::string_view text);
};
extern const FormatInfo kFormats[3];

// What a column shows; set and pH index the run's sets and --charge-at values.
enum class Field {
    Id,
    Residues,
    Skipped,
    Mass,
    MonoMass,
    IsoelectricPoint,
    Charge,
    Ph,
    CurveCharge
};

struct Column {
    std::string name; // also the JSON key
    Field field;
    std::size_t set = 0;
    std::size_t pH = 0;
};

// The columns of a run: the table (id, residues, skipped, mass, with --mono mono_mass, a pI per
// set, then the charge at each --charge-at pH per set) or, for curves, id, pH and a charge per set.
std::vector<Column> columnsFor(const OutputOptions &options);
// The pH part of a --charge-at column's name: six significant digits, so two pH values that
// agree there would name the same columns.
std::string chargeColumnPh(double pH);

// Writes rows, and only that: the figures come computed. A record without residues gets NA
// (JSON null) where the window would refuse to compute.
class RowFormatter
{
public:
    explicit RowFormatter(const OutputOptions &options);

    const std::vector<Column> &columns() const { return columns_; }

    // Nothing for JSON, or when the header is turned off.
    void writeHeader(std::string &out) const;
    // One row per record of the batch, in order.
    void writeRows(const RecordBatch &batch, const BatchValues &values, RowBuffer &out) const;
    // One row per pH of the curve in values, for the batch's record.
    void writeCurve(const RecordBatch &batch, std::size_t record, const std::vector<double> &points,
                    const BatchValues &values, RowBuffer &out) const;

private:
    // id is one of a RecordBatch, which may be read past its end.
    char *writeId(char *p, std::string_view id, RowBuffer &out, std::size_t rest) const;

    OutputOptions options_;
    const FormatInfo &format_;
    std::vector<Column> columns_;
    char *writeLead(char *p, std::size_t column) const;

    // What goes before each field: a separator or a JSON key; short ones padded so that a
    // fixed-size copy moves them.
    static constexpr std::size_t kShortLead = 32;
    struct Lead {
        char text[kShortLead] = {};
        std::string whole;
    };
    std::vector<Lead> lead_;
    char rowEnd_[2] = {}; // moved whole, rowEndSize_ of it kept
    std::size_t rowEndSize_ = 0;
    std::size_t rowBound_ = 0; // room a row needs besides its id
};

} // namespace velmora::rows
