// SPDX-License-Identifier: Apache-2.0
#pragma once

// velmora-cli's table without its text: the same reader, pipeline and calculator, with the
// rows' figures gathered in columns at full precision instead of formatted.

#include "analysis/modifiedcomposition.h"
#include "analysis/pkset.h"
#include "input/recordparser.h"
#include "rows/rowformatter.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::rows {

struct TableRequest {
    std::vector<std::string> files;
    std::vector<const PkSet *> sets; // in column order
    input::InputFormat input = input::InputFormat::Fasta;
    bool proforma = false;
    FixedModifications fixed;
    bool mono = false;
    bool exact = false;
    std::vector<double> chargeAt;
    unsigned threads = 0; // 0: every core this process may use
    // Once it is true the run reads no more input, and its columns are not to be used.
    const std::atomic<bool> *stop = nullptr;
};

// The figures of a stretch of records, in input order. NaN where the CLI writes NA; failed
// marks a record whose text was no notation the run reads (its counts are NA too).
struct TablePiece {
    std::string ids;                // one after another
    std::vector<std::size_t> idEnd; // where each ends in ids
    bool idsTaken = false;          // a caller took them (and may have freed them)
    std::vector<std::int64_t> residues;
    std::vector<std::int64_t> skipped;
    std::vector<unsigned char> failed;
    std::vector<double> mass;
    std::vector<double> mono;
    std::vector<std::vector<double>> points; // [column from pI_ on][record]
};

struct TableRun {
    std::vector<Column> columns; // the CLI's, in its order
    std::vector<std::unique_ptr<TablePiece>> pieces;
    std::size_t rows = 0;
    bool anyFailed = false;
    std::string fault;                 // the first input fault in input order; empty for none
    std::vector<std::string> messages; // everything the CLI would print to standard error
    // The run's note beyond them (LongRecords::note()), empty for none; velmora-cli prints it
    // last.
    std::string note;
};

// Calls no interpreter. With several threads and onPiece, the run goes on threads of its
// own and each piece, in input order, reaches onPiece on this thread as soon as it is whole, so
// that the caller may take its ids while later rows are made; the pieces are in the result
// too. An exception of onPiece ends the wait: it is thrown once the run has ended.
TableRun runTable(const TableRequest &request,
                  const std::function<void(TablePiece &)> &onPiece = nullptr);

} // namespace velmora::rows
