// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "cli/recordtally.h"
#include "cli/svggel.h"

#include <atomic>
#include <cmath>
#include <memory>

namespace velmora::cli {

// The records of a run's rows for the 2-D gel, under the set with this index among the run's.
class GelTally final : public RecordTally
{
public:
    explicit GelTally(std::size_t set, std::size_t pointLimit = kGelPointLimit)
        : set_(set), pointLimit_(pointLimit), gel_(pointLimit)
    {
    }

    // Called on any thread while the run's own tally merges: once the run is past its points,
    // a stretch that starts later keeps no ids.
    std::unique_ptr<RecordTally> fresh() const override
    {
        auto tally = std::make_unique<GelTally>(set_, pointLimit_);
        if (countsOnly_.load(std::memory_order_relaxed))
            tally->gel_.countOnly();
        return tally;
    }
    void add(const RecordBatch &batch, const BatchValues &values) override
    {
        for (std::size_t i = 0; i < batch.size(); ++i)
            gel_.add(batch.id(i), i < values.records ? values.pI[set_ * values.records + i] : NAN,
                     batch[i].figures.mass());
    }
    void merge(RecordTally &later) override
    {
        gel_.merge(std::move(static_cast<GelTally &>(later).gel_));
        countsOnly_.store(gel_.dense(), std::memory_order_relaxed);
    }

    const GelAccumulator &gel() const { return gel_; }

private:
    std::size_t set_;
    std::size_t pointLimit_;
    GelAccumulator gel_;
    std::atomic<bool> countsOnly_{false};
};

} // namespace velmora::cli
