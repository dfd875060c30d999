// SPDX-License-Identifier: Apache-2.0
#include "rows/runsetup.h"

#include "rows/proformascan.h"

namespace velmora::rows {

// One such scale is enough, since all of a run's scales are computed from the same scan's figures;
// an empty list needs none.
bool needsSites(const std::vector<const PkSet *> &sets)
{
    for (const PkSet *set : sets)
        if (set->hasElectrostatics())
            return true;
    return false;
}

RunSetup::RunSetup(const OutputOptions &output, const SequenceOptions &sequences, Text text)
    : calculator_(output), longRecords_(output.sets)
{
    // Must come before settings_ takes the formatter's address; with Text::None that pointer stays
    // null and a RowProducer still computes the values for its tally.
    if (text == Text::Rows)
        formatter_.emplace(output);
    settings_.input = sequences.input;
    settings_.calculator = &calculator_;
    settings_.formatter = formatter_ ? &*formatter_ : nullptr;
    settings_.longRecords = longRecords_.empty() ? nullptr : &longRecords_;
    settings_.scan = sequenceScanFor(sequences.proforma, output.mono, sequences.input,
                                     sequences.fixed, needsSites(output.sets));
}

} // namespace velmora::rows
