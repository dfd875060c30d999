#include "app/report.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "analysis/isoelectric.h"

namespace velmora {

namespace {

// The report lines around their figures. The mass line ends in a line feed, which the text area
// turns into an empty paragraph; the isoelectric point line is a navy level-3 heading.
constexpr char kCountPrefix[] = "Analysed protein (peptide) has ";
constexpr char kCountSuffix[] = " amino acids";
constexpr char kMassPrefix[] = "Protein mass: ";
constexpr char kMassSuffix[] = " Da";
constexpr char kPointOpen[] = "<h3><font color=navy>";
constexpr char kPointPrefix[] = "Isoelectric point: ";
constexpr char kPointClose[] = "</font></h3>\n";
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

// The lines Calculate writes word for word, as they read back.
const std::vector<QString> &fixedReportLines()
{
    static const std::vector<QString> lines = [] {
        std::vector<QString> result;
        for (const PkSet &set : pkSets) {
            result.push_back(plainOf(set.notice));
            if (!set.extraNotice.empty())
                result.push_back(plainOf(set.extraNotice));
        }
        result.push_back(plainOf(kNoResidueLine));
        return result;
    }();
    return lines;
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

// Every residue letter is upper case, so a line with a lower-case first letter or no letter at
// the start can only be a report line if it is one of the few that begin that way.
bool mayBeReportLine(QChar first)
{
    switch (first.unicode()) {
    case u'p': // notice
    case u'W': // Patrickios warning
    case u'I': // error heading, isoelectric point
    case u'A': // residue count
    case u'P': // mass
    case u'N': // unknown set
        return true;
    default:
        return false;
    }
}

} // namespace

bool isReportLine(QStringView line)
{
    line = line.trimmed();
    if (line.isEmpty())
        return true; // the separator
    if (!mayBeReportLine(line.front()))
        return false;
    for (const QString &fixed : fixedReportLines()) {
        if (line == fixed)
            return true;
    }
    return isFramed(line, kCountPrefix, kCountSuffix,
                    [](QStringView n) {
                        return !n.isEmpty() && std::all_of(n.begin(), n.end(), isDigit);
                    }) ||
           isFramed(line, kMassPrefix, kMassSuffix, isNumber) ||
           isFramed(line, kPointPrefix, "", isNumber) ||
           isFramed(line, kUnknownSetPrefix, kUnknownSetSuffix, [](QStringView) { return true; });
}

bool isSequenceLine(QStringView line)
{
    if (!line.isEmpty() && line.front() == QLatin1Char('>'))
        return false; // a FASTA header: its capitals are words, not residues
    return !isReportLine(line);
}

Composition sequenceComposition(QStringView plainText)
{
    CompositionScanner scanner;
    qsizetype start = 0;
    while (start <= plainText.size()) {
        qsizetype end = plainText.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = plainText.size();
        const QStringView line = plainText.mid(start, end - start);
        if (isSequenceLine(line))
            scanner.add(std::u16string_view(line.utf16(), static_cast<std::size_t>(line.size())));
        start = end + 1;
    }
    return scanner.composition();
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
    const PkSet *set =
        findPkSet(std::u16string_view(setName.utf16(), static_cast<std::size_t>(setName.size())));
    return reportLines(setName, set, sequenceComposition(plainText));
}

} // namespace velmora
