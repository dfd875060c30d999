// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "cli/recordbatch.h"
#include "cli/rowcalculator.h"

#include <memory>
#include <optional>
#include <string>

namespace velmora::cli {

// Gathers something over all records of a run (the record --plot draws, a gel's spots) while
// the rows are made. Each stretch of input gets a fresh tally on whichever thread makes its
// rows; the tallies are then merged in input order, so the result is the one-thread result.
class RecordTally
{
public:
    virtual ~RecordTally() = default;
    // An empty tally of the same kind.
    virtual std::unique_ptr<RecordTally> fresh() const = 0;
    // A batch of records and their computed figures (none for curve runs).
    virtual void add(const RecordBatch &batch, const BatchValues &values) = 0;
    // Takes in what later, the tally of the input that follows this one's, gathered.
    virtual void merge(RecordTally &later) = 0;
};

// The first record, in input order, that has residues.
class FirstModelledRecord final : public RecordTally
{
public:
    struct Record {
        std::string id;
        Composition composition;
    };

    std::unique_ptr<RecordTally> fresh() const override
    {
        return std::make_unique<FirstModelledRecord>();
    }
    void add(const RecordBatch &batch, const BatchValues &) override
    {
        for (std::size_t i = 0; i < batch.size() && !record_; ++i)
            if (batch[i].figures.modelled())
                record_ = Record{std::string(batch.id(i)), batch[i].figures.composition};
    }
    void merge(RecordTally &later) override
    {
        auto &other = static_cast<FirstModelledRecord &>(later);
        if (!record_)
            record_ = std::move(other.record_);
    }
    const std::optional<Record> &record() const { return record_; }

private:
    std::optional<Record> record_;
};

} // namespace velmora::cli
