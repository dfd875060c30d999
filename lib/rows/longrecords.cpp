// SPDX-License-Identifier: Apache-2.0
#include "rows/longrecords.h"

#include <algorithm>

namespace velmora::rows {

// Counts the records longer than the peptides a run's scales were fitted to, and words the note on
// them. The constructor makes one watch per distinct length, and every vector of counts is indexed
// as watches_ is. Batches reach the shared atomic counters through count() or through a
// LongRecordTally, whose fresh tallies hold plain counts of their own until the root merges them.
LongRecords::LongRecords(const std::vector<const PkSet *> &sets)
{
    for (const PkSet *set : sets) {
        const int longest = set->fittedTo.peptideLimit();
        if (longest <= 0)
            continue;
        // Scales with the same limit share a watch, so the note names them together in one
        // sentence.
        auto same = std::find_if(watches_.begin(), watches_.end(),
                                 [&](const auto &watch) { return watch->longest == longest; });
        if (same == watches_.end()) {
            watches_.push_back(std::make_unique<Watch>());
            watches_.back()->longest = longest;
            same = watches_.end() - 1;
        }
        const std::string name(set->name);
        if (std::find((*same)->names.begin(), (*same)->names.end(), name) == (*same)->names.end())
            (*same)->names.push_back(name);
    }
    // countInto stops at the first watch a record does not exceed, which is right only while the
    // lengths ascend.
    std::sort(watches_.begin(), watches_.end(),
              [](const auto &a, const auto &b) { return a->longest < b->longest; });
}

void LongRecords::countInto(const RecordBatch &batch, std::vector<std::uint64_t> &longer) const
{
    // Gives an empty vector one zero per watch; counts already there stay, so a fresh tally adds
    // up over its batches.
    longer.resize(watches_.size(), 0);
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const RecordFigures &figures = batch[i].figures;
        // Length 0 passes no watch, since every length kept is above 0.
        const std::int64_t length = figures.modelled() ? figures.residues : 0;
        // With watches at 30 and 60, a record of 60 residues adds to the first only, one of 61 to
        // both.
        for (std::size_t w = 0; w < watches_.size() && length > watches_[w]->longest; ++w)
            ++longer[w];
    }
}

void LongRecords::count(const RecordBatch &batch)
{
    if (watches_.empty())
        return;
    // Counted here, then added once: threads share the counters.
    std::vector<std::uint64_t> longer;
    countInto(batch, longer);
    add(longer);
}

std::vector<std::uint64_t> LongRecords::counts() const
{
    std::vector<std::uint64_t> out;
    for (const auto &watch : watches_)
        out.push_back(watch->records.load(std::memory_order_relaxed));
    return out;
}

void LongRecords::add(const std::vector<std::uint64_t> &counts)
{
    for (std::size_t w = 0; w < watches_.size() && w < counts.size(); ++w)
        if (counts[w] != 0)
            watches_[w]->records.fetch_add(counts[w], std::memory_order_relaxed);
}

std::unique_ptr<RecordTally> LongRecordTally::fresh() const
{
    return std::unique_ptr<RecordTally>(new LongRecordTally(records_, false));
}

void LongRecordTally::add(const RecordBatch &batch, const BatchValues &)
{
    if (root_)
        records_.count(batch);
    else
        records_.countInto(batch, counts_);
}

void LongRecordTally::merge(RecordTally &later)
{
    // The cast is unchecked: later must be a LongRecordTally, as fresh() makes them.
    auto &other = static_cast<LongRecordTally &>(later);
    if (root_) {
        records_.add(other.counts_);
        return;
    }
    // counts_ is empty until a batch or a merge fills it, so either side may be the shorter.
    counts_.resize(std::max(counts_.size(), other.counts_.size()), 0);
    for (std::size_t w = 0; w < other.counts_.size(); ++w)
        counts_[w] += other.counts_[w];
}

std::string LongRecords::note() const
{
    std::string out;
    for (const auto &watch : watches_) {
        const std::uint64_t n = watch->records.load(std::memory_order_relaxed);
        if (n == 0)
            continue;
        std::string names;
        // Two names read "A and B", three "A, B and C".
        for (std::size_t i = 0; i < watch->names.size(); ++i)
            names += (i == 0                         ? ""
                      : i + 1 == watch->names.size() ? " and "
                                                     : ", ") +
                     watch->names[i];
        if (!out.empty())
            out += "\n";
        out += std::to_string(n) + (n == 1 ? " record is" : " records are") + " longer than " +
               std::to_string(watch->longest) + " residues, the longest peptide " + names +
               (watch->names.size() == 1 ? " was" : " were") +
               " fitted to: pIs past that length are extrapolated (IPC2_protein is the scale "
               "fitted to proteins)";
    }
    return out;
}

} // namespace velmora::rows
