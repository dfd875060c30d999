// SPDX-License-Identifier: Apache-2.0
#include "rows/proformascan.h"

#include "analysis/monoisotopic.h"
#include "analysis/quotedtext.h"

#include <cstring>

namespace velmora::rows {

ProFormaScan::ProFormaScan(input::InputFormat format, const FixedModifications &fixed, bool mono)
    : reader_(fixed), lines_(format == input::InputFormat::Lines), mono_(mono),
      fixed_(!fixed.empty())
{
}

void ProFormaScan::begin()
{
    word_ = {};
    text_.clear();
    streamed_ = false;
    tooLong_ = false;
}

bool ProFormaScan::add(std::string_view bytes)
{
    // A peptide list's word never holds a zero byte: the list's parser stops at one.
    if (lines_ && word_.empty() && text_.empty() && !streamed_ && !tooLong_) {
        word_ = bytes;
        return false;
    }
    if (!word_.empty()) {
        keep(word_);
        word_ = {};
    }
    keep(bytes);
    return !lines_ && std::memchr(bytes.data(), '\0', bytes.size()) != nullptr;
}

// The text is kept up to kLongestRecord bytes. Past that, plain residue letters go on through
// the window's scanner as they come; anything else makes the record too long to read.
void ProFormaScan::keep(std::string_view bytes)
{
    if (tooLong_)
        return;
    if (!streamed_) {
        if (text_.size() + bytes.size() <= kLongestRecord) {
            text_.append(bytes);
            return;
        }
        static const CompositionScanner fresh;
        scanner_ = fresh;
        monoisotopic_ = kMonoWaterMass;
        streamed_ = !fixed_;
        stream(text_);
        std::string().swap(text_);
    }
    stream(bytes);
}

void ProFormaScan::stream(std::string_view bytes)
{
    if (!streamed_ || tooLong_) {
        tooLong_ = true;
        return;
    }
    scanner_.add(bytes);
    if (mono_)
        for (const char c : bytes) // in text order, as monoisotopicMass sums a whole text
            monoisotopic_ = monoisotopicResidueMass(static_cast<unsigned char>(c)) + monoisotopic_;
    if (scanner_.skipped() != 0) {
        tooLong_ = true;
        streamed_ = false;
    }
}

RecordFigures ProFormaScan::finish()
{
    RecordFigures figures;
    finishInto(figures);
    return figures;
}

void ProFormaScan::finishInto(RecordFigures &figures)
{
    if (tooLong_) {
        figures.failed = true;
        figures.modified = false;
        figures.residues = 0;
        figures.skipped = 0;
        unknown_ = false;
        problem_ = "ProForma text longer than " + std::to_string(kLongestRecord) +
                   " bytes (4 MiB), which is read only where it is plain residue letters";
        return;
    }
    if (streamed_) {
        figures.failed = false;
        figures.composition = scanner_.composition();
        figures.residues = scanner_.residues();
        figures.skipped = 0;
        figures.modified = false;
        figures.monoisotopicMass = mono_ ? monoisotopic_ : 0.0;
        return;
    }
    read(word_.empty() ? std::string_view(text_) : word_, figures);
}

void ProFormaScan::read(std::string_view text, RecordFigures &figures)
{
    figures.failed = false;
    figures.skipped = 0; // the reader passes over white space only: any other letter is refused
    // Most peptides are residue letters and nothing else: their figures are the window's,
    // from the window's scanner, and the reader is not needed. Anything else (a dash, a
    // lower-case letter) is skipped by the scanner, and then the reader decides; a bracket
    // says so at once, before a scan that would be thrown away.
    if (!fixed_ && std::memchr(text.data(), '[', text.size()) == nullptr) {
        static const CompositionScanner fresh; // copied, not cleared: cheaper per record
        scanner_ = fresh;
        scanner_.add(text);
        if (scanner_.skipped() == 0) {
            figures.composition = scanner_.composition();
            figures.residues = scanner_.residues();
            figures.modified = false;
            figures.monoisotopicMass = mono_ ? monoisotopicMass(text) : 0.0;
            return;
        }
    }
    ModifiedComposition &m = figures.modifications;
    reader_.logChanges(&figures.changes);
    const bool read = reader_.read(text, m, figures.residues, error_);
    reader_.logChanges(nullptr);
    if (!read) {
        fail(figures, text);
        return;
    }
    figures.composition = m.composition;
    figures.monoisotopicMass = m.monoisotopicMass;
    figures.modified = m.chargeModified || m.mass != m.composition.mass;
}

void ProFormaScan::fail(RecordFigures &figures, std::string_view text)
{
    const ProFormaError &error = error_;
    figures.failed = true;
    figures.modified = false;
    figures.residues = 0;
    figures.skipped = 0;
    // Where it is as a reader finds it: the column of a peptide list's line, or the line
    // of a FASTA record's sequence and the column on it.
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < error.offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    // In characters, as an editor or a Python str counts them: a modification's note may hold
    // text of any language before the place.
    const std::string column =
        "column " +
        std::to_string(characterPosition(text.substr(lineStart), error.offset - lineStart));
    unknown_ = error.unknownModification;
    problem_ = lines_ || line == 1
                   ? column + ": " + error.message
                   : "sequence line " + std::to_string(line) + ", " + column + ": " + error.message;
}

void MonoCompositionScan::begin()
{
    scanner_ = CompositionScanner();
    mono_ = kMonoWaterMass;
}

bool MonoCompositionScan::add(std::string_view bytes)
{
    const std::int64_t skipped = scanner_.skipped();
    scanner_.add(bytes);
    // Water plus each residue in text order, as monoisotopicMass sums one whole text.
    for (const char c : bytes)
        mono_ = monoisotopicResidueMass(static_cast<unsigned char>(c)) + mono_;
    return scanner_.skipped() != skipped;
}

RecordFigures MonoCompositionScan::finish()
{
    RecordFigures figures;
    figures.composition = scanner_.composition();
    figures.residues = scanner_.residues();
    figures.skipped = scanner_.skipped();
    figures.monoisotopicMass = mono_;
    return figures;
}

void FixedModificationScan::begin()
{
    builder_.logChanges(&figures_.changes);
    builder_.reset(&fixed_);
    skipped_ = 0;
}

bool FixedModificationScan::add(std::string_view bytes)
{
    bool zero = false;
    for (const char c : bytes) {
        if (monoisotopicResidueMass(static_cast<unsigned char>(c)) != 0.0) {
            builder_.residue(c); // upper case only: the window's rule
        } else if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r') {
            ++skipped_;
            zero = zero || c == '\0';
        }
    }
    return zero;
}

RecordFigures FixedModificationScan::finish()
{
    RecordFigures &figures = figures_;
    ModifiedComposition &m = figures.modifications;
    // A terminal one that needs another first residue is left out.
    const SiteError error = builder_.finish(m);
    figures.failed = error == SiteError::FileGroups;
    problem_ = figures.failed ? "its modifications bring groups of more than " +
                                    std::to_string(kFileGroupSlots) +
                                    " pKs of their own from mod files, and a peptide holds " +
                                    std::to_string(kFileGroupSlots)
                              : std::string();
    figures.composition = m.composition;
    figures.residues = builder_.residues();
    figures.skipped = skipped_;
    figures.monoisotopicMass = m.monoisotopicMass;
    figures.modified = m.chargeModified || m.mass != m.composition.mass;
    return figures;
}

SequenceScanFactory sequenceScanFor(bool proforma, bool mono, input::InputFormat format,
                                    const FixedModifications &fixed, bool sites)
{
    if (sites) {
        SequenceScanFactory inner = sequenceScanFor(proforma, mono, format, fixed, false);
        return [inner, proforma] { return std::make_unique<SiteScan>(inner(), proforma); };
    }
    if (proforma)
        return
            [format, fixed, mono] { return std::make_unique<ProFormaScan>(format, fixed, mono); };
    if (!fixed.empty())
        return [fixed] { return std::make_unique<FixedModificationScan>(fixed); };
    if (mono)
        return [] { return std::make_unique<MonoCompositionScan>(); };
    return makeCompositionScan;
}

} // namespace velmora::rows
