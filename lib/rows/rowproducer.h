// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "input/inputreader.h"
#include "input/recordparser.h"
#include "input/recordsink.h"
#include "rows/longrecords.h"
#include "rows/recordbatch.h"
#include "rows/recordtally.h"
#include "rows/rowbuffer.h"
#include "rows/rowcalculator.h"
#include "rows/rowformatter.h"
#include "rows/sequencescan.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::rows {

// Where rows and messages go, in order: standard output and error, or the sequencer that puts
// the stretches of many threads back into input order.
class OutputSink
{
public:
    virtual ~OutputSink() = default;
    // Takes the rows (leaving rows empty, perhaps holding a spare buffer's memory) and the
    // messages that belong after them; status 1 says some input was bad.
    virtual void deliver(RowBuffer &rows, std::vector<std::string> &messages, int status) = 0;
};

// What every thread of a run shares: fixed for the whole run.
struct RunSettings {
    input::InputFormat input = input::InputFormat::Fasta;
    const RowCalculator *calculator = nullptr;
    // Null: no rows are written, only the tally gathers the figures (a caller that keeps them).
    const RowFormatter *formatter = nullptr;
    SequenceScanFactory scan = makeCompositionScan;
    // Once it is true the pipeline reads no more input and its rows stop short (a package's
    // user interrupted the call); may be null.
    const std::atomic<bool> *stop = nullptr;
    // Follows the message of a record that names a modification the table lacks: the front
    // end's pointer to its list of them (" (see --help for the ones known)"); may be empty.
    std::string modificationsPointer;
    // Counts the records longer than a peptide-fitted scale saw, where the rows are written (a
    // Pipeline does; a lone RowProducer's owner joins a LongRecordTally); may be null.
    LongRecords *longRecords = nullptr;
};

// Turns text into rows on one thread: records -> figures -> computed values -> rows, batch by
// batch, with the warnings of records without residues and the fault an input ends in.
class RowProducer final : private input::RecordSink
{
public:
    RowProducer(const RunSettings &settings, OutputSink &sink);

    // About the most a batch's values and rows hold, and so what a delivery holds beyond the
    // 64 KiB it waits for: a row wider than this is made alone.
    static constexpr std::size_t kHeldBytes = std::size_t{1} << 20;

    // Text from the start of an input, or from a record start inside it, follows.
    void start(const std::string &display, const std::string &rawId);
    // Where the records' figures are gathered as well; may be null.
    void setTally(RecordTally *tally) { tally_ = tally; }

    // One block of the InputReader. Returns false when the input failed in it (the fault is
    // reported): nothing more of that input may be given.
    bool take(const input::TextBlock &block);
    // Text that ends where a record ends (or continues, when more follows), then endText once.
    bool feed(std::string_view text);
    void endText() { parser_->finish(*this); }
    // Reports a fault of the input that is not the text's (a read error, say).
    void fail(const std::string &what);

    // Makes the rows of the records so far and delivers everything.
    void flush();
    // Delivers the rows made so far and leaves the open batch alone: after an exception
    // thrown in the middle of a take(), nothing else of it can be trusted.
    void deliverMade() { deliver(); }

private:
    void begin(std::string_view id) override;
    bool sequence(std::string_view bytes) override;
    void end() override;

    static std::size_t batchRecords(const OutputOptions &options);
    void warn(const RecordFigures &figures);
    void note();
    void rows();
    void deliver();

    const RunSettings &settings_;
    OutputSink &sink_;
    RecordTally *tally_ = nullptr;
    std::unique_ptr<SequenceScan> scan_;
    CompositionScan *composition_; // scan_, when it is the default one
    // Another scan on a peptide list takes each word whole, in one call.
    bool whole_;
    std::string_view word_;
    bool pieces_ = false; // the word is longer than a piece: scan_ reads it piece by piece
    std::optional<input::RecordParser> parser_;
    std::string display_;
    std::size_t batchRecords_;
    RecordBatch batch_;
    BatchValues values_;
    RowBuffer rows_;
    std::vector<std::string> messages_;
    int status_ = 0;
};

} // namespace velmora::rows
