// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "analysis/composition.h"
#include "analysis/electrostatic.h"
#include "analysis/modifiedcomposition.h"
#include "rows/rowbuffer.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::rows {

// What the rows need of one record's sequence, whoever read it.
struct RecordFigures {
    Composition composition;
    std::int64_t residues = 0;
    std::int64_t skipped = 0;
    // The text is not what the run reads (bad ProForma): no figures, a message says why.
    bool failed = false;
    double monoisotopicMass = 0.0; // with --mono or --proforma
    // Modifications change the mass or the charge model; modifications then holds it all.
    bool modified = false;
    ModifiedComposition modifications = {};
    // The side chains by residue, for scales with couplings (SiteScan fills them; else empty),
    // and where modifications change the charge (with modified).
    SideChains sites;
    std::vector<ChargeChange> changes;

    // The model's counts are ints: a record past INT_MAX residues gets no figures at all
    // rather than figures of wrapped counts.
    bool modelled() const { return !failed && residues > 0 && residues <= INT_MAX; }
    double mass() const { return modified ? modifications.mass : composition.mass; }
    // What the charge functions take, modified or not.
    ModifiedComposition model() const
    {
        return modified ? modifications : unmodified(composition, monoisotopicMass);
    }
};

// Finished records waiting for their rows. Rows are made a batch at a time so that the
// isoelectric search runs set after set over many records, keeping one set's tables in cache.
class RecordBatch
{
public:
    struct Entry {
        std::size_t idOffset;
        std::size_t idLength;
        RecordFigures figures;
    };

    // Every id is followed by this many readable bytes, so that it may be read a fixed-size
    // word at a time.
    static constexpr std::size_t kIdSlack = 16;

    // A record whose id is known and whose figures are to come: the id is kept once only.
    void begin(std::string_view id)
    {
        pending_ = ids_.size();
        char *p = ids_.room(id.size() + kIdSlack);
        if (!id.empty())
            std::memcpy(p, id.data(), id.size());
        std::memset(p + id.size(), 0, kIdSlack);
        ids_.commit(p + id.size());
    }
    // The figures of the record begun, to be filled in. Slots are kept from batch to batch, so
    // a record costs no construction of its (large) figures: the filler sets every field it
    // owns, and the rest (modifications when not modified) is not looked at.
    RecordFigures &end()
    {
        if (size_ == entries_.size())
            entries_.emplace_back();
        Entry &entry = entries_[size_++];
        entry.idOffset = pending_;
        entry.idLength = ids_.size() - pending_;
        return entry.figures;
    }

    void clear()
    {
        ids_.clear();
        size_ = 0;
    }
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    const Entry &operator[](std::size_t i) const { return entries_[i]; }
    std::string_view id(std::size_t i) const
    {
        return ids_.view().substr(entries_[i].idOffset, entries_[i].idLength);
    }

private:
    RowBuffer ids_;
    std::vector<Entry> entries_;
    std::size_t size_ = 0;
    std::size_t pending_ = 0;
};

} // namespace velmora::rows
