// SPDX-License-Identifier: Apache-2.0
#pragma once

// A scale fitted to peptides says little of a protein: how many records of a run are longer
// than the longest sequence each of the run's peptide-fitted scales saw (FitBasis), for the one
// note a run gives. The figures stay what they are.

#include "analysis/pkset.h"
#include "rows/recordbatch.h"
#include "rows/recordtally.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmora::rows {

class LongRecords
{
public:
    explicit LongRecords(const std::vector<const PkSet *> &sets);
    LongRecords(const LongRecords &) = delete;
    LongRecords &operator=(const LongRecords &) = delete;

    // No scale of the run is fitted to peptides of a known length.
    bool empty() const { return watches_.empty(); }
    // The batch's modelled records; any thread may call it.
    void count(const RecordBatch &batch);

    // The counts so far, one per length the run watches; add() takes in another run's over the
    // same scales (a part of the input counted elsewhere).
    std::vector<std::uint64_t> counts() const;
    void add(const std::vector<std::uint64_t> &counts);

    // Empty when no record was longer; else a sentence per length, lines apart: "3 records are
    // longer than 60 residues, the longest peptide Velmora was fitted to: pIs past that length
    // are extrapolated (IPC2_protein is the scale fitted to proteins)".
    std::string note() const;

private:
    struct Watch {
        int longest;
        std::vector<std::string> names;
        std::atomic<std::uint64_t> records{0};
    };
    friend class LongRecordTally;
    // Adds the batch's long records to longer, one count per watch.
    void countInto(const RecordBatch &batch, std::vector<std::uint64_t> &longer) const;

    std::vector<std::unique_ptr<Watch>> watches_; // by longest, shortest first
};

// The counting of a run's rows as a tally, so that a record counts only where its row is
// written: a Pipeline merges the stretches in input order and drops those past a file's fault,
// as their rows are. The tally given records counts into it; its fresh tallies count apart
// until merged.
class LongRecordTally final : public RecordTally
{
public:
    explicit LongRecordTally(LongRecords &records) : records_(records), root_(true) {}

    std::unique_ptr<RecordTally> fresh() const override;
    void add(const RecordBatch &batch, const BatchValues &values) override;
    void merge(RecordTally &later) override;

private:
    LongRecordTally(LongRecords &records, bool root) : records_(records), root_(root) {}

    LongRecords &records_;
    bool root_;
    std::vector<std::uint64_t> counts_; // a fresh one's, until merged
};

} // namespace velmora::rows
