// SPDX-License-Identifier: Apache-2.0
// Which lines Calculate reads and what it writes, tested without the window.

#include <QTextEdit>
#include <QtTest>

#include "app/report.h"

using velmora::calculationReport;
using velmora::isReportLine;
using velmora::isSequenceLine;
using velmora::sequenceComposition;

namespace {

const QString kWorkedExample = QStringLiteral("ACDEFGHIKLMNPQRSTVWY");

QString notice(const char *set)
{
    return QStringLiteral("pK values according <b>%1</b> were used").arg(QLatin1String(set));
}

} // namespace

class ReportTest : public QObject
{
    Q_OBJECT

private slots:
    void workedExampleLines_data();
    void workedExampleLines();
    void noResidueGivesErrorHeading_data();
    void noResidueGivesErrorHeading();
    void unknownSetNamesItself();
    void reportLineShapes_data();
    void reportLineShapes();
    void onlySequenceLinesCount_data();
    void onlySequenceLinesCount();
    void everyWrittenLineReadsBackAsReport_data();
    void everyWrittenLineReadsBackAsReport();
    void secondReportAddsNothing_data();
    void secondReportAddsNothing();
    void linesOfAnyEndingAreScanned();
    void eachEntryGetsItsOwnReport_data();
    void eachEntryGetsItsOwnReport();
    void oneEntryReportsAsAlone_data();
    void oneEntryReportsAsAlone();
};

void ReportTest::workedExampleLines_data()
{
    QTest::addColumn<QString>("set");
    QTest::addColumn<QStringList>("notices");
    QTest::addColumn<QString>("point");

    const QString nl = QStringLiteral("\n");
    QTest::newRow("EMBOSS") << "EMBOSS" << QStringList{notice("EMBOSS")} << "7.35693";
    QTest::newRow("DTASelect") << "DTASelect" << QStringList{notice("DTASelect")} << "7.18115";
    QTest::newRow("Solomon") << "Solomon" << QStringList{notice("Solomon")} << "7.13721";
    QTest::newRow("Sillero") << "Sillero" << QStringList{notice("Sillero")} << "7.25439";
    QTest::newRow("Rodwell") << "Rodwell" << QStringList{notice("Rodwell")} << "6.90283";
    QTest::newRow("Patrickios") << "Patrickios"
                                << QStringList{notice("Patrickios") + nl,
                                               QStringLiteral(
                                                   "Watch out, this model is highly simplified")}
                                << "3.90381";
    QTest::newRow("Wikipedia") << "Wikipedia" << QStringList{notice("Wikipedia") + nl} << "6.96143";
}

void ReportTest::workedExampleLines()
{
    QFETCH(QString, set);
    QFETCH(QStringList, notices);
    QFETCH(QString, point);

    QStringList expected{QStringLiteral(" ")};
    expected += notices;
    expected
        << QStringLiteral("Analysed protein (peptide) has 20 amino acids")
        << QStringLiteral("Protein mass: 2395.74 Da\n")
        << QStringLiteral("<h3><font color=navy>Isoelectric point: %1</font></h3>\n").arg(point);

    QCOMPARE(calculationReport(kWorkedExample, set), expected);
}

void ReportTest::noResidueGivesErrorHeading_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("placeholder")
        << "paste here one, raw amino acid sequence of analysed protein (peptide) - uppercase "
           "leters counts only";
    QTest::newRow("lower case") << "acdefghiklmnpqrstvwy";
    QTest::newRow("no residue letters") << "BJOXZ 0123 .,;-\n\t";
    QTest::newRow("header only") << ">sp|P69905|HBA_HUMAN Hemoglobin subunit alpha";
}

void ReportTest::noResidueGivesErrorHeading()
{
    QFETCH(QString, text);
    const QStringList expected{
        QStringLiteral(" "), notice("EMBOSS"),
        QStringLiteral("<h2><font color=red>\nIt looks like you forget to load sequence or it is "
                       "inappropriate</font></h2>")};
    QCOMPARE(calculationReport(text, u"EMBOSS"), expected);
}

void ReportTest::unknownSetNamesItself()
{
    // Lookup is exact: neither case nor a trailing space is forgiven.
    for (const QString &name : {QStringLiteral("emboss"), QStringLiteral("EMBOSS ")}) {
        const QStringList lines = calculationReport(kWorkedExample, name);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.first(), QStringLiteral(" "));
        QVERIFY2(lines.last().contains(QLatin1Char('"') + name + QLatin1Char('"')),
                 qPrintable(lines.last()));
        QVERIFY(isReportLine(lines.last()));
    }
}

void ReportTest::reportLineShapes_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("report");

    // What Calculate writes, as it reads back from the text area.
    QTest::newRow("separator") << " " << true;
    QTest::newRow("notice") << "pK values according EMBOSS were used" << true;
    QTest::newRow("notice, trailing space") << "pK values according Wikipedia were used " << true;
    QTest::newRow("warning") << "Watch out, this model is highly simplified" << true;
    QTest::newRow("error heading")
        << " It looks like you forget to load sequence or it is inappropriate" << true;
    QTest::newRow("count") << "Analysed protein (peptide) has 20 amino acids" << true;
    QTest::newRow("entry heading") << "Entry 2 of 13: sp|P01308|INS_HUMAN" << true;
    QTest::newRow("entry heading, name gone") << "Entry 1 of 2:" << true;
    QTest::newRow("mass") << "Protein mass: 2395.74 Da" << true;
    QTest::newRow("mass, exponent") << "Protein mass: 1.23457e+06 Da" << true;
    QTest::newRow("mass, whole") << "Protein mass: 18 Da" << true;
    QTest::newRow("point") << "Isoelectric point: 7.35693 " << true;
    QTest::newRow("point, smallest") << "Isoelectric point: 0.00634766" << true;
    QTest::newRow("indented, CR at the end") << "\tProtein mass: 189.171 Da\r" << true;

    // The user's own words keep their capitals.
    QTest::newRow("other set name") << "pK values according EMBOSSX were used" << false;
    QTest::newRow("notice, other words") << "pK values according to EMBOSS were used" << false;
    QTest::newRow("count, fraction") << "Analysed protein (peptide) has 2.5 amino acids" << false;
    QTest::newRow("count, no number") << "Analysed protein (peptide) has  amino acids" << false;
    QTest::newRow("mass, other unit") << "Protein mass: 12 kDa" << false;
    QTest::newRow("mass, words") << "Protein mass: about 12 Da" << false;
    QTest::newRow("point, comment") << "Isoelectric point: 7.3 (measured)" << false;
    QTest::newRow("point, dangling dot") << "Isoelectric point: 7." << false;
    QTest::newRow("warning, shortened") << "Watch out, this model is simplified" << false;
    QTest::newRow("entry, no numbers") << "Entry A of B: X" << false;
    QTest::newRow("entry, no total") << "Entry 2: INS" << false;
    QTest::newRow("entry, no colon") << "Entry 2 of 3 INS" << false;
    QTest::newRow("sequence") << "MKTAYIAKQRQISFVKSHFSRQ" << false;
    QTest::newRow("sequence, spaced") << "  ACDEF GHIKL" << false;
}

void ReportTest::reportLineShapes()
{
    QFETCH(QString, line);
    QFETCH(bool, report);
    QCOMPARE(isReportLine(line), report);
    QCOMPARE(isSequenceLine(line), !report);
}

void ReportTest::onlySequenceLinesCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("residues");

    QTest::newRow("header above the sequence")
        << ">sp|P69905|HBA_HUMAN Hemoglobin subunit alpha OS=Homo sapiens\nACDEFGHIKL\nMNPQRSTVWY"
        << 20;
    QTest::newRow("two entries") << ">one\nGGG\n>TWO HEADER\nKK\n" << 5;
    QTest::newRow("'>' further on counts") << "GG>GG" << 4;
    QTest::newRow("indented header") << " >AC" << 0;
    QTest::newRow("tab-indented header above sequence") << "\t>sp|P1 AC\nGG" << 2;
    QTest::newRow("no-break space is no white space") << QStringLiteral("\u00a0>AC") << 2;
    QTest::newRow("header last, no line feed") << "GGG\n>sp|P69905|HBA_HUMAN" << 3;
    QTest::newRow("report between sequences")
        << "GGG\npK values according EMBOSS were used\nProtein mass: 189.171 Da\nKK" << 5;
    QTest::newRow("report first and last")
        << "Isoelectric point: 6.1\nGG\nAnalysed protein (peptide) has 2 amino acids" << 2;
    QTest::newRow("spaced sequence") << "ACDEF GHIKL\nMNPQR STVWY" << 20;
    QTest::newRow("user's words count") << "Protein A, my sample\nGG" << 4;
}

void ReportTest::onlySequenceLinesCount()
{
    QFETCH(QString, text);
    QFETCH(int, residues);
    QCOMPARE(sequenceComposition(text).total, residues);
}

void ReportTest::everyWrittenLineReadsBackAsReport_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("set");
    for (const velmora::PkSet &set : velmora::pkSets) {
        const QString name = QString::fromLatin1(set.name.data(), set.name.size());
        QTest::newRow(qPrintable(name + QStringLiteral(", sequence"))) << kWorkedExample << name;
        QTest::newRow(qPrintable(name + QStringLiteral(", nothing"))) << QString() << name;
    }
    QTest::newRow("heavy protein") << QString(9000, QLatin1Char('W')) << "EMBOSS";
    QTest::newRow("several entries") << ">a<b>&amp;\nGGG\n>b\n>\nKK\n"
                                     << "Patrickios";
    QTest::newRow("unknown set") << kWorkedExample << "Nonesuch";
}

// The writer and the reader must agree on how each line looks in the text area's plain text,
// rich-text lines included; a real QTextEdit decides that.
void ReportTest::everyWrittenLineReadsBackAsReport()
{
    QFETCH(QString, text);
    QFETCH(QString, set);

    QTextEdit area;
    for (const QString &line : calculationReport(text, set))
        area.append(line);
    const QString plain = area.toPlainText();
    for (const QString &line : plain.split(QLatin1Char('\n')))
        QVERIFY2(isReportLine(line), qPrintable(line));
}

void ReportTest::secondReportAddsNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("set");
    QTest::newRow("worked example") << kWorkedExample << "EMBOSS";
    QTest::newRow("Patrickios") << kWorkedExample << "Patrickios";
    QTest::newRow("after the error") << QString() << "EMBOSS";
    QTest::newRow("header and sequence") << ">sp|P69905|HBA_HUMAN Hemoglobin\nGGGKKDE"
                                         << "Sillero";
    QTest::newRow("several entries") << "KK\n>a\nGGG\n>b\n>c d\nACDEF"
                                     << "Rodwell";
}

// Pressing again, or reading a saved text back, gives the same figures as the first press.
void ReportTest::secondReportAddsNothing()
{
    QFETCH(QString, text);
    QFETCH(QString, set);

    QTextEdit area;
    area.setPlainText(text);
    const QStringList first = calculationReport(area.toPlainText(), set);
    for (const QString &line : first)
        area.append(line);
    const QStringList second = calculationReport(area.toPlainText(), set);
    QCOMPARE(second, first);

    QTextEdit reloaded;
    reloaded.setPlainText(area.toPlainText());
    QCOMPARE(calculationReport(reloaded.toPlainText(), set), first);
}

void ReportTest::linesOfAnyEndingAreScanned()
{
    // The last line needs no line feed, and empty lines in between change nothing.
    QCOMPARE(sequenceComposition(u"AC\n\nDE").total, 4);
    QCOMPARE(sequenceComposition(u"AC\n\nDE\n").total, 4);
    const velmora::Composition whole = velmora::computeComposition(std::u16string_view(u"ACDE"));
    QCOMPARE(sequenceComposition(u"AC\nDE").mass, whole.mass);
}

void ReportTest::eachEntryGetsItsOwnReport_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");     // as the headings show them
    QTest::addColumn<QStringList>("sequences"); // each entry's residues on their own

    const QString lead = QStringLiteral("(the text before the first header)");
    const QString noName = QStringLiteral("(a header without a name)");
    QTest::newRow("two entries") << ">one first protein\nACDEFGHIKL\nMNPQRSTVWY\n>two\nGGG\n"
                                 << QStringList{QStringLiteral("one"), QStringLiteral("two")}
                                 << QStringList{kWorkedExample, QStringLiteral("GGG")};
    QTest::newRow("sequence before the first header")
        << "GGG\n>one\nACDEFGHIKLMNPQRSTVWY" << QStringList{lead, QStringLiteral("one")}
        << QStringList{QStringLiteral("GGG"), kWorkedExample};
    QTest::newRow("placeholder above the headers is no entry")
        << "paste here one, raw amino acid sequence of analysed protein (peptide) - uppercase "
           "leters counts only\n>a\nKK\n>b\nDE"
        << QStringList{QStringLiteral("a"), QStringLiteral("b")}
        << QStringList{QStringLiteral("KK"), QStringLiteral("DE")};
    QTest::newRow("entry without residues")
        << ">a\nGGG\n>b empty\n>c\nKK"
        << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}
        << QStringList{QStringLiteral("GGG"), QString(), QStringLiteral("KK")};
    QTest::newRow("headers without a name")
        << ">\nGGG\n>  \nKK" << QStringList{noName, noName}
        << QStringList{QStringLiteral("GGG"), QStringLiteral("KK")};
    QTest::newRow("indented headers")
        << "  >a\nGGG\n\t> b\nKK" << QStringList{QStringLiteral("a"), QStringLiteral("b")}
        << QStringList{QStringLiteral("GGG"), QStringLiteral("KK")};
    QTest::newRow("markup in a name")
        << ">a<b>&amp;</b> x\nGGG\n>\"b\"\nKK"
        << QStringList{QStringLiteral("a<b>&amp;</b>"), QStringLiteral("\"b\"")}
        << QStringList{QStringLiteral("GGG"), QStringLiteral("KK")};
    QTest::newRow("same name twice")
        << ">a\nG\n>a\nK" << QStringList{QStringLiteral("a"), QStringLiteral("a")}
        << QStringList{QStringLiteral("G"), QStringLiteral("K")};
}

// Entry by entry: the very lines the entry's residues get when they are the whole text, with
// the heading after the separator, as the text area shows it. Pressing again, or reading the saved
// text back, gives the same reports.
void ReportTest::eachEntryGetsItsOwnReport()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QFETCH(QStringList, sequences);

    for (const char *set : {"EMBOSS", "Patrickios"}) {
        const QString setName = QLatin1String(set);
        QTextEdit area;
        area.setPlainText(text);
        const QStringList lines = calculationReport(area.toPlainText(), setName);

        QStringList expected;
        QStringList shownHeadings;
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QString heading =
                QStringLiteral("Entry %1 of %2: %3").arg(i + 1).arg(names.size()).arg(names[i]);
            QStringList report = calculationReport(sequences[i], setName);
            report.insert(1, QString()); // the heading, compared below as the text area shows it
            expected += report;
            shownHeadings << heading;
        }
        QCOMPARE(lines.size(), expected.size());
        QStringList headings;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (!expected[i].isNull()) {
                QCOMPARE(lines[i], expected[i]);
                continue;
            }
            QTextEdit shown;
            shown.append(lines[i]);
            headings << shown.toPlainText();
            QVERIFY2(isReportLine(shown.toPlainText()), qPrintable(shown.toPlainText()));
        }
        QCOMPARE(headings, shownHeadings);

        for (const QString &line : lines)
            area.append(line);
        QCOMPARE(calculationReport(area.toPlainText(), setName), lines);
        QTextEdit reloaded;
        reloaded.setPlainText(area.toPlainText());
        QCOMPARE(calculationReport(reloaded.toPlainText(), setName), lines);
    }
}

void ReportTest::oneEntryReportsAsAlone_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sequence");
    QTest::newRow("no header") << kWorkedExample << kWorkedExample;
    QTest::newRow("one header") << ">one\nACDEFGHIKL\nMNPQRSTVWY" << kWorkedExample;
    QTest::newRow("notes above the one header")
        << "my sample, lower case only\n>one\nGGG" << QStringLiteral("GGG");
    QTest::newRow("one header, no residues") << ">one" << QString();
}

// No heading: a text of one entry or none reports as it always did.
void ReportTest::oneEntryReportsAsAlone()
{
    QFETCH(QString, text);
    QFETCH(QString, sequence);
    QCOMPARE(calculationReport(text, u"EMBOSS"), calculationReport(sequence, u"EMBOSS"));
}

QTEST_MAIN(ReportTest)
#include "report_test.moc"
