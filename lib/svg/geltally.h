// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "rows/recordtally.h"
#include "svg/svggel.h"

#include <cmath>
#include <memory>

namespace velmora::svg {

// The records of a run's rows for the 2-D gel, under the set with this index among the run's.
class GelTally final : public rows::RecordTally
{
public:
    explicit GelTally(std::size_t set, std::size_t pointLimit = kGelPointLimit)
        : GelTally(set, pointLimit, nullptr)
    {
    }

    // Stretches share the run's budget of points, wherever they are made.
    std::unique_ptr<rows::RecordTally> fresh() const override
    {
        return std::unique_ptr<rows::RecordTally>(new GelTally(set_, pointLimit_, budget_));
    }
    void add(const rows::RecordBatch &batch, const rows::BatchValues &values) override
    {
        for (std::size_t i = 0; i < batch.size(); ++i)
            gel_.add(batch.id(i), isoelectricPointOf(values, i), massOf(batch, i));
    }
    // Where record i of a batch goes: its pI under the gel's set (NaN where none was computed)
    // and the mass the table gives it.
    double isoelectricPointOf(const rows::BatchValues &values, std::size_t i) const
    {
        return i < values.records ? values.pI[set_ * values.records + i] : NAN;
    }
    static double massOf(const rows::RecordBatch &batch, std::size_t i)
    {
        return batch[i].figures.mass();
    }
    void merge(rows::RecordTally &later) override
    {
        gel_.merge(std::move(static_cast<GelTally &>(later).gel_));
    }

    const GelAccumulator &gel() const { return gel_; }
    // For records placed by another engine (the web page's parts of a file), after these.
    GelAccumulator &gel() { return gel_; }

private:
    GelTally(std::size_t set, std::size_t pointLimit, GelAccumulator::PointBudget *budget)
        : set_(set), pointLimit_(pointLimit), budget_(budget ? budget : &ownBudget_),
          gel_(pointLimit, budget_)
    {
    }

    std::size_t set_;
    std::size_t pointLimit_;
    GelAccumulator::PointBudget ownBudget_{0};
    GelAccumulator::PointBudget *budget_;
    GelAccumulator gel_;
};

} // namespace velmora::svg
