// SPDX-License-Identifier: Apache-2.0
#pragma once

// The sequence scans of --proforma and --mono: the first reads each record as a ProForma
// peptide, the second keeps the window's residue rules and adds the monoisotopic mass.

#include "analysis/modifiedcomposition.h"
#include "analysis/proforma.h"
#include "input/recordparser.h"
#include "rows/sequencescan.h"

#include <string>

namespace velmora::rows {

// A record whose text is not ProForma this program reads gets no figures: finish() says failed
// and problem() why and where (the column, or the line and column of a FASTA record). A record
// is held whole up to kLongestRecord bytes; a longer one is read in pieces when it is plain
// residue letters, and refused otherwise, so that memory stays bounded.
class ProFormaScan final : public SequenceScan
{
public:
    static constexpr std::size_t kLongestRecord = std::size_t{4} << 20;

    // mono: the record's monoisotopic mass is wanted even where nothing is modified.
    ProFormaScan(input::InputFormat format, const FixedModifications &fixed, bool mono);

    void begin() override;
    bool add(std::string_view bytes) override;
    RecordFigures finish() override;
    void finishInto(RecordFigures &figures) override;
    void scanWhole(std::string_view bytes, RecordFigures &figures) override
    {
        read(bytes, figures);
    }
    std::string_view problem() const override { return problem_; }
    bool unknownModification() const override { return unknown_; }

private:
    void read(std::string_view text, RecordFigures &figures);
    void fail(RecordFigures &figures, std::string_view text);
    void keep(std::string_view bytes);
    void stream(std::string_view bytes);

    ProFormaReader reader_;
    bool lines_;
    bool mono_;
    bool fixed_; // fixed modifications apply: every record goes through the reader
    CompositionScanner scanner_;
    // The record's sequence text: a peptide list's word as the parser holds it (it comes in one
    // piece that stays until the record ends), else a copy of the pieces.
    std::string_view word_;
    std::string text_;
    bool streamed_ = false;     // longer than kLongestRecord, plain so far: in scanner_
    bool tooLong_ = false;      // longer, and not plain: no figures
    double monoisotopic_ = 0.0; // of the streamed letters, with --mono
    std::string problem_;
    bool unknown_ = false; // problem_ is a modification the table lacks
    ProFormaError error_;
};

// The window's residue rules, and the monoisotopic mass beside them.
class MonoCompositionScan final : public SequenceScan
{
public:
    void begin() override;
    bool add(std::string_view bytes) override;
    RecordFigures finish() override;
    void scanWhole(std::string_view bytes, RecordFigures &figures) override
    {
        begin();
        add(bytes);
        figures = finish();
    }

private:
    CompositionScanner scanner_;
    double mono_ = 0.0;
};

// The window's residue rules with fixed modifications (--fixed-mod without --proforma): every
// residue of a kind carries its modification; nothing in the text is read as notation.
class FixedModificationScan final : public SequenceScan
{
public:
    explicit FixedModificationScan(const FixedModifications &fixed) : fixed_(fixed) {}

    void begin() override;
    bool add(std::string_view bytes) override;
    RecordFigures finish() override;
    void scanWhole(std::string_view bytes, RecordFigures &figures) override
    {
        begin();
        add(bytes);
        figures = finish();
    }
    std::string_view problem() const override { return problem_; }

private:
    FixedModifications fixed_;
    ModifiedCompositionBuilder builder_;
    std::string problem_;
    std::int64_t skipped_ = 0;
    RecordFigures figures_;
};

// The scan a run's options ask for.
// sites: the side chains' places too (SiteScan), for a scale with couplings.
SequenceScanFactory sequenceScanFor(bool proforma, bool mono, input::InputFormat format,
                                    const FixedModifications &fixed, bool sites = false);

} // namespace velmora::rows
