// SPDX-License-Identifier: Apache-2.0
#include "app/report.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/fasta.h"
#include "analysis/isoelectric.h"

namespace velmora {

namespace {

// The first line of every report: one space.
constexpr char kReportSeparator[] = " ";
// In place of the figures when the text holds no residue; a red level-2 heading.
constexpr char kNoResidueLine[] =
    "<h2><font color=red>\nIt looks like you forget to load sequence or it is inappropriate"
    "</font></h2>";
// The report lines around their figures. The mass line ends in a line feed, which the text area
// turns into an empty paragraph; the isoelectric point line is a navy level-3 heading.
constexpr char kCountPrefix[] = "Analysed protein (peptide) has ";
constexpr char kCountSuffix[] = " amino acids";
constexpr char kMassPrefix[] = "Protein mass: ";
constexpr char kMassSuffix[] = " Da";
constexpr char kPointOpen[] = "<h3><font color=navy>";
constexpr char kPointPrefix[] = "Isoelectric point: ";
constexpr char kPointClose[] = "</font></h3>\n";
// After the separator of each report when the text holds several FASTA entries: "Entry 2 of 3:
// sp|P01308|INS", a level-3 heading. Rich text on purpose, with the name escaped: as plain text a
// name holding a tag would make the text area render it.
constexpr char kEntryOpen[] = "<h3>";
constexpr char kEntryPrefix[] = "Entry ";
constexpr char kEntryOf[] = " of ";
constexpr char kEntryColon[] = ": ";
constexpr char kEntryClose[] = "</h3>";
constexpr char kLeadName[] = "(the text before the first header)";
constexpr char kNoName[] = "(a header without a name)";
// A chooser text that names no set; the fixed entries never get here.
constexpr char kUnknownSetPrefix[] = "No pK values are known by the name \"";
constexpr char kUnknownSetSuffix[] = "\"";

QString latin1(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// How a line appended as rich text reads back from the plain text: tags gone, and the line
// feeds that rich text takes for white space trimmed away with the rest.
QString plainOf(std::string_view markup)
{
    QString plain;
    bool inTag = false;
    for (const char c : markup) {
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false;
        else if (!inTag)
            plain.append(QLatin1Char(c));
    }
    return plain.trimmed();
}

// What the lines Calculate writes look like as they read back: the ones written word for word,
// and the first two characters of every kind of report line, which rule out nearly every
// sequence line at a glance.
struct KnownLines {
    std::vector<QString> fixed;
    std::vector<std::pair<QChar, QChar>> openings;
};

const KnownLines &knownLines()
{
    static const KnownLines known = [] {
        KnownLines k;
        for (const PkSet &set : pkSets) {
            k.fixed.push_back(plainOf(set.notice));
            if (!set.extraNotice.empty())
                k.fixed.push_back(plainOf(set.extraNotice));
        }
        k.fixed.push_back(plainOf(kNoResidueLine));
        std::vector<QString> starts = k.fixed;
        for (const char *prefix :
             {kCountPrefix, kMassPrefix, kPointPrefix, kEntryPrefix, kUnknownSetPrefix})
            starts.push_back(QString::fromLatin1(prefix));
        for (const QString &start : starts) {
            const std::pair<QChar, QChar> opening{start.at(0), start.at(1)};
            if (std::find(k.openings.begin(), k.openings.end(), opening) == k.openings.end())
                k.openings.push_back(opening);
        }
        return k;
    }();
    return known;
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// What QString::number gives for a count, or with 'g' and precision 6 for a finite positive
// figure: digits, then perhaps a fraction, then perhaps an exponent.
bool isNumber(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto digits = [&] {
        const qsizetype start = i;
        while (i < n && isDigit(text[i]))
            ++i;
        return i > start;
    };
    if (!digits())
        return false;
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        if (!digits())
            return false;
    }
    if (i < n && text[i] == QLatin1Char('e')) {
        ++i;
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
            ++i;
        if (!digits())
            return false;
    }
    return i == n;
}

// prefix, then something middle accepts, then suffix: the whole trimmed line.
template <typename Middle>
bool isFramed(QStringView line, const char *prefix, const char *suffix, Middle middle)
{
    const QLatin1String head(prefix);
    const QLatin1String tail(suffix);
    if (line.size() < head.size() + tail.size() || !line.startsWith(head) || !line.endsWith(tail))
        return false;
    return middle(line.mid(head.size(), line.size() - head.size() - tail.size()));
}

// "2 of 3:" and then the name, which may be anything, even nothing once trimmed.
bool isEntryNumbering(QStringView text)
{
    qsizetype i = 0;
    const auto digits = [&] {
        const qsizetype start = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        return i > start;
    };
    const QLatin1String of(kEntryOf);
    if (!digits() || !text.mid(i).startsWith(of))
        return false;
    i += of.size();
    return digits() && i < text.size() && text[i] == QLatin1Char(kEntryColon[0]);
}

std::u16string_view utf16(QStringView text)
{
    return std::u16string_view(text.utf16(), static_cast<std::size_t>(text.size()));
}

// Calls sequence(from, to) for each run of sequence lines and header(line) for each FASTA
// header line, in text order.
//
// Every line Calculate writes holds a space, and a header holds a '>': a line with neither is
// sequence without a closer look. So only lines with one of the two are looked at, and the runs
// of sequence between them go to the scanner whole (the line feeds in a run are no residues).
// A pasted sequence of a megabyte costs little more than one scan.
template <typename Sequence, typename Header>
void walkLines(QStringView plainText, Sequence sequence, Header header)
{
    const qsizetype size = plainText.size();
    qsizetype run = 0;    // start of the sequence not yet handed on
    qsizetype from = 0;   // start of the first line not yet looked at
    qsizetype space = -2; // next ' ' at or after from, -1 for none, -2 for not looked for
    qsizetype angle = -2; // next '>', likewise
    while (from < size) {
        if (space != -1 && space < from)
            space = plainText.indexOf(QLatin1Char(' '), from);
        if (angle != -1 && angle < from)
            angle = plainText.indexOf(QLatin1Char('>'), from);
        const qsizetype mark = std::min(space < 0 ? size : space, angle < 0 ? size : angle);
        if (mark == size)
            break;
        const qsizetype lineStart = plainText.lastIndexOf(QLatin1Char('\n'), mark) + 1;
        qsizetype lineEnd = plainText.indexOf(QLatin1Char('\n'), mark);
        if (lineEnd < 0)
            lineEnd = size;
        const QStringView line = plainText.mid(lineStart, lineEnd - lineStart);
        if (!isSequenceLine(line)) {
            if (run < lineStart)
                sequence(run, lineStart);
            if (isFastaHeader(utf16(line)))
                header(line);
            run = lineEnd + 1;
        }
        from = lineEnd + 1;
    }
    if (run < size)
        sequence(run, size);
}

} // namespace

bool isReportLine(QStringView line)
{
    line = line.trimmed();
    if (line.isEmpty())
        return true; // the separator
    const KnownLines &known = knownLines();
    if (line.size() < 2 || std::find(known.openings.begin(), known.openings.end(),
                                     std::pair{line[0], line[1]}) == known.openings.end())
        return false;
    if (std::find(known.fixed.begin(), known.fixed.end(), line) != known.fixed.end())
        return true;
    return isFramed(line, kCountPrefix, kCountSuffix,
                    [](QStringView n) {
                        return !n.isEmpty() && std::all_of(n.begin(), n.end(), isDigit);
                    }) ||
           isFramed(line, kMassPrefix, kMassSuffix, isNumber) ||
           isFramed(line, kPointPrefix, "", isNumber) ||
           isFramed(line, kEntryPrefix, "", isEntryNumbering) ||
           isFramed(line, kUnknownSetPrefix, kUnknownSetSuffix, [](QStringView) { return true; });
}

bool isSequenceLine(QStringView line)
{
    if (isFastaHeader(utf16(line)))
        return false; // its capitals are words, not residues
    return !isReportLine(line);
}

Composition sequenceComposition(QStringView plainText)
{
    CompositionScanner scanner;
    walkLines(
        plainText,
        [&scanner, plainText](qsizetype from, qsizetype to) {
            scanner.add(utf16(plainText.mid(from, to - from)));
        },
        [](QStringView) {});
    return scanner.composition();
}

std::vector<SequenceEntry> sequenceEntries(QStringView plainText)
{
    std::vector<SequenceEntry> entries(1);
    CompositionScanner scanner;
    walkLines(
        plainText,
        [&scanner, plainText](qsizetype from, qsizetype to) {
            scanner.add(utf16(plainText.mid(from, to - from)));
        },
        [&](QStringView line) {
            entries.back().composition = scanner.composition();
            scanner = CompositionScanner();
            SequenceEntry entry;
            entry.hasHeader = true;
            const std::u16string_view id = fastaHeaderId(utf16(line));
            entry.name = QString(reinterpret_cast<const QChar *>(id.data()),
                                 static_cast<qsizetype>(id.size()));
            entries.push_back(std::move(entry));
        });
    entries.back().composition = scanner.composition();
    return entries;
}

QString entryHeading(int number, int count, const SequenceEntry &entry)
{
    const QString name = !entry.hasHeader       ? latin1(kLeadName)
                         : entry.name.isEmpty() ? latin1(kNoName)
                                                : entry.name.toHtmlEscaped();
    return latin1(kEntryOpen) + latin1(kEntryPrefix) + QString::number(number, 10) +
           latin1(kEntryOf) + QString::number(count, 10) + latin1(kEntryColon) + name +
           latin1(kEntryClose);
}

QStringList reportLines(QStringView setName, const PkSet *set, const Composition &composition)
{
    QStringList lines;
    lines.append(latin1(kReportSeparator));
    if (!set) {
        lines.append(latin1(kUnknownSetPrefix) + setName.toString() + latin1(kUnknownSetSuffix));
        return lines;
    }
    lines.append(latin1(set->notice));
    if (!set->extraNotice.empty())
        lines.append(latin1(set->extraNotice));

    const double point = findVederozazazIzuvo(composition, *set);
    if (composition.total == 0) {
        lines.append(latin1(kNoResidueLine));
        return lines;
    }
    lines.append(latin1(kCountPrefix) + QString::number(composition.total, 10) +
                 latin1(kCountSuffix));
    lines.append(latin1(kMassPrefix) + QString::number(composition.mass, 'g', 6) +
                 latin1(kMassSuffix) + QLatin1Char('\n'));
    lines.append(latin1(kPointOpen) + latin1(kPointPrefix) + QString::number(point, 'g', 6) +
                 latin1(kPointClose));
    return lines;
}

QStringList calculationReport(QStringView plainText, QStringView setName)
{
    const PkSet *set = findPkSet(utf16(setName));
    std::vector<SequenceEntry> entries = sequenceEntries(plainText);
    // The text before the first header is an entry of its own only when it holds residues:
    // the placeholder line, or notes above the first header, are none.
    if (entries.size() > 1 && entries.front().composition.total == 0)
        entries.erase(entries.begin());
    if (entries.size() == 1)
        return reportLines(setName, set, entries.front().composition);

    QStringList lines;
    const int count = static_cast<int>(entries.size());
    for (int i = 0; i < count; ++i) {
        const SequenceEntry &entry = entries[static_cast<std::size_t>(i)];
        QStringList report = reportLines(setName, set, entry.composition);
        // Right after the separator: above it, the heading would sit on the last line of the
        // report before, as if it belonged there.
        report.insert(1, entryHeading(i + 1, count, entry));
        lines += report;
    }
    return lines;
}

} // namespace velmora
