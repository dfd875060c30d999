// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "rows/recordbatch.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace velmora::rows {

// Reads one record's sequence text into its figures: the step a run may replace (another
// notation for the sequence) without touching the reader or the rows. One object per thread,
// used for one record after another.
class SequenceScan
{
public:
    virtual ~SequenceScan() = default;
    virtual void begin() = 0;
    // The record's sequence bytes as they stand in the input, in pieces, line ends included.
    // Returns true when they may hold a zero byte, false only when they surely do not.
    virtual bool add(std::string_view bytes) = 0;
    virtual RecordFigures finish() = 0;
    // The same into figures that may hold an earlier record's, without a copy of them: every
    // field that is read is set (modifications only where modified is true).
    virtual void finishInto(RecordFigures &figures) { figures = finish(); }
    // A record whose text is one piece (a peptide list's word): the same as begin, add and
    // finishInto, in one call.
    virtual void scanWhole(std::string_view bytes, RecordFigures &figures)
    {
        begin();
        add(bytes);
        finishInto(figures);
    }
    // Why the last record's figures failed, for its message.
    virtual std::string_view problem() const { return {}; }
    // Whether that problem is a modification the table lacks.
    virtual bool unknownModification() const { return false; }
};

using SequenceScanFactory = std::function<std::unique_ptr<SequenceScan>()>;

// Another scan's figures plus the places of the side chains, which a scale with couplings
// needs. In ProForma text what stands in brackets is notation, not residues.
class SiteScan final : public SequenceScan
{
public:
    SiteScan(std::unique_ptr<SequenceScan> inner, bool proforma)
        : inner_(std::move(inner)), proforma_(proforma)
    {
    }
    void begin() override
    {
        inner_->begin();
        sites_.clear();
        depth_ = 0;
    }
    bool add(std::string_view bytes) override
    {
        addSites(bytes);
        return inner_->add(bytes);
    }
    RecordFigures finish() override
    {
        RecordFigures figures = inner_->finish();
        sites_.moveInto(figures.sites);
        return figures;
    }
    void finishInto(RecordFigures &figures) override
    {
        inner_->finishInto(figures);
        sites_.moveInto(figures.sites);
    }
    void scanWhole(std::string_view bytes, RecordFigures &figures) override
    {
        sites_.clear();
        depth_ = 0;
        addSites(bytes);
        inner_->scanWhole(bytes, figures);
        sites_.moveInto(figures.sites);
    }
    std::string_view problem() const override { return inner_->problem(); }
    bool unknownModification() const override { return inner_->unknownModification(); }

private:
    void addSites(std::string_view bytes)
    {
        if (proforma_)
            sites_.addProForma(bytes, depth_);
        else
            sites_.add(bytes);
    }

    std::unique_ptr<SequenceScan> inner_;
    bool proforma_;
    GroupSiteScanner sites_;
    int depth_ = 0;
};

// The window's residue rules: upper-case letters of the residue table count, the rest is
// skipped.
class CompositionScan final : public SequenceScan
{
public:
    // A copy of a fresh scanner: constructing one in place costs a string store per record.
    void begin() override { scanner_ = fresh(); }
    bool add(std::string_view bytes) override
    {
        // A zero byte is skipped like any other non-residue, so only bytes that add to the
        // skipped count need looking at.
        const std::int64_t skipped = scanner_.skipped();
        scanner_.add(bytes);
        return scanner_.skipped() != skipped;
    }
    RecordFigures finish() override
    {
        RecordFigures figures;
        finishInto(figures);
        return figures;
    }
    void finishInto(RecordFigures &figures) override
    {
        figures.composition = scanner_.composition();
        figures.residues = scanner_.residues();
        figures.skipped = scanner_.skipped();
        figures.failed = false;
        figures.monoisotopicMass = 0.0;
        figures.modified = false;
    }

private:
    static const CompositionScanner &fresh()
    {
        static const CompositionScanner scanner;
        return scanner;
    }

    CompositionScanner scanner_;
};

inline std::unique_ptr<SequenceScan> makeCompositionScan()
{
    return std::make_unique<CompositionScan>();
}

} // namespace velmora::rows
