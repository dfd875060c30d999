// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "rows/recordbatch.h"
#include "rows/rowcalculator.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::rows {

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
    // The input ended in a fault, reported with this message after the batches added so far.
    virtual void fault(const std::string & /*message*/) {}
};

// Several tallies of one run (--plot and --gel), each fed and merged as if it were alone.
class TallyGroup final : public RecordTally
{
public:
    void join(RecordTally &tally) { members_.push_back(&tally); }
    bool empty() const { return members_.empty(); }

    std::unique_ptr<RecordTally> fresh() const override
    {
        auto group = std::make_unique<TallyGroup>();
        for (const RecordTally *member : members_) {
            group->owned_.push_back(member->fresh());
            group->members_.push_back(group->owned_.back().get());
        }
        return group;
    }
    void add(const RecordBatch &batch, const BatchValues &values) override
    {
        for (RecordTally *member : members_)
            member->add(batch, values);
    }
    void merge(RecordTally &later) override
    {
        auto &other = static_cast<TallyGroup &>(later);
        for (std::size_t i = 0; i < members_.size(); ++i)
            members_[i]->merge(*other.members_[i]);
    }

private:
    std::vector<RecordTally *> members_;
    std::vector<std::unique_ptr<RecordTally>> owned_;
};

// The first record, in input order, that has residues.
class FirstModelledRecord final : public RecordTally
{
public:
    struct Record {
        std::string id;
        ModifiedComposition composition;
        SideChains sites;
        std::vector<ChargeChange> changes;

        // Record i of a batch, which must be modelled.
        static Record of(const RecordBatch &batch, std::size_t i)
        {
            return Record{std::string(batch.id(i)), batch[i].figures.model(),
                          batch[i].figures.sites, batch[i].figures.changes};
        }
    };

    std::unique_ptr<RecordTally> fresh() const override
    {
        return std::make_unique<FirstModelledRecord>();
    }
    void add(const RecordBatch &batch, const BatchValues &) override
    {
        for (std::size_t i = 0; i < batch.size() && !record_; ++i)
            if (batch[i].figures.modelled())
                record_ = Record::of(batch, i);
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

} // namespace velmora::rows
