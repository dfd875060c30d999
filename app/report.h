// SPDX-License-Identifier: Apache-2.0
#pragma once

// What Calculate reads and writes, without a widget in sight.
//
// The text area is both the input and the output, so a second press would otherwise count the
// capitals of the first report ("pK", "EMBOSS", "Analysed", ...) as residues. Calculate therefore
// skips every line it writes itself, whether it was appended just now or came back in a saved
// file, and the header line of a FASTA entry. Everything else is sequence, the user's own words
// included.
//
// A text of two or more FASTA entries gets one report per entry, each under a heading line that
// names it; that heading is one of Calculate's own lines too. A text of one entry, or of none,
// gets the one report it always did.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

#include "analysis/composition.h"
#include "analysis/pkset.h"

namespace velmora {

// True for a line of the plain text that Calculate wrote: the separator, a notice, the
// Patrickios warning, the error heading, or a count, mass or isoelectric point line of the
// report's shape. White space at either end does not matter.
bool isReportLine(QStringView line);

// True for a line whose residues count: neither a report line nor a FASTA header (">" as the
// first character that is not white space).
bool isSequenceLine(QStringView line);

// The composition of the sequence lines of a plain text whose lines end in line feeds.
Composition sequenceComposition(QStringView plainText);

// One FASTA entry of a plain text: a header line and the sequence lines up to the next header,
// or the sequence lines before the first header (hasHeader false, name empty).
struct SequenceEntry {
    bool hasHeader = false;
    QString name; // the header's first word
    Composition composition;
};

// The entries of a plain text in text order; the first is always the part before the first
// header, even when that part is empty.
std::vector<SequenceEntry> sequenceEntries(QStringView plainText);

// The lines Calculate appends, in order, for a set chosen by name (null: no set has that name).
QStringList reportLines(QStringView setName, const PkSet *set, const Composition &composition);

// The heading line above the report of entry `number` (from 1) of `count`.
QString entryHeading(int number, int count, const SequenceEntry &entry);

// The whole of one Calculate press on a text and a chooser text.
QStringList calculationReport(QStringView plainText, QStringView setName);

} // namespace velmora
