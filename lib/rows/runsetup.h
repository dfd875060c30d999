// SPDX-License-Identifier: Apache-2.0
#pragma once

// What every front end sets up before a run: the calculator and the formatter over the run's
// output options, and the sequence scan its notation asks for (with the side chains' places
// only when a scale of the run has couplings). One object, so that the CLI, the Python package
// and the page run the very same pieces on the same options.

#include "analysis/modifiedcomposition.h"
#include "input/recordparser.h"
#include "rows/longrecords.h"
#include "rows/outputoptions.h"
#include "rows/rowcalculator.h"
#include "rows/rowformatter.h"
#include "rows/rowproducer.h"

#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::rows {

// How a run reads its records' sequences.
struct SequenceOptions {
    input::InputFormat input = input::InputFormat::Fasta;
    bool proforma = false;
    FixedModifications fixed;
};

// Whether any of the scales has couplings, and so needs the side chains' places.
bool needsSites(const std::vector<const PkSet *> &sets);

class RunSetup
{
public:
    // Text::None: the run makes no rows of text (a tally keeps the figures), so no formatter.
    enum class Text { Rows, None };

    RunSetup(const OutputOptions &output, const SequenceOptions &sequences, Text text = Text::Rows);
    RunSetup(const RunSetup &) = delete; // settings() points into it
    RunSetup &operator=(const RunSetup &) = delete;

    const OutputOptions &output() const { return calculator_.options(); }
    const RowCalculator &calculator() const { return calculator_; }
    // Only for Text::Rows.
    const RowFormatter &formatter() const { return *formatter_; }
    // What a RowProducer or Pipeline runs on.
    const RunSettings &settings() const { return settings_; }
    // Once *stop is true the run reads no more input (null: it runs to the end).
    void stopOn(const std::atomic<bool> *stop) { settings_.stop = stop; }
    // See RunSettings::modificationsPointer.
    void pointAtModifications(std::string pointer)
    {
        settings_.modificationsPointer = std::move(pointer);
    }
    // A new scan for one thread.
    std::unique_ptr<SequenceScan> scan() const { return settings_.scan(); }
    // The records of the run so far that are longer than a peptide-fitted scale of it saw: the
    // run's one note, LongRecords::note(), once it has ended.
    LongRecords &longRecords() { return longRecords_; }
    const LongRecords &longRecords() const { return longRecords_; }

private:
    RowCalculator calculator_;
    LongRecords longRecords_;
    std::optional<RowFormatter> formatter_;
    RunSettings settings_;
};

} // namespace velmora::rows
