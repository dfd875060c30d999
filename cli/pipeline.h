// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "analysis/composition.h"
#include "cli/diagnostics.h"
#include "cli/rowwriter.h"

#include <optional>
#include <string>
#include <vector>

namespace velmora::cli {

// The record --plot draws: the first one, in input order, that has residues.
struct PlotRecord {
    std::string id;
    Composition composition;
};

// Reads the files in order and writes their rows to standard output in that order. With more
// than one thread the reading thread cuts the text into blocks of whole records for the
// workers; a record longer than a block is scanned by the reading thread as it streams past.
// Memory stays bounded by the number of blocks in flight, whatever the input.
class Pipeline
{
public:
    Pipeline(const RowWriter &writer, Diagnostics &diagnostics, unsigned threads, bool wantPlot);

    // Returns the exit status: 0, or 1 when some input was bad.
    int run(const std::vector<std::string> &files);

    const std::optional<PlotRecord> &plotRecord() const { return plot_; }

private:
    int runSerial(const std::vector<std::string> &files);
    int runParallel(const std::vector<std::string> &files);

    const RowWriter &writer_;
    Diagnostics &diagnostics_;
    unsigned threads_;
    bool wantPlot_;
    std::optional<PlotRecord> plot_;
};

// Writes all of text to standard output; on failure reports and ends the process, since
// nothing more can be delivered.
void writeStdout(const std::string &text, Diagnostics &diagnostics);

} // namespace velmora::cli
