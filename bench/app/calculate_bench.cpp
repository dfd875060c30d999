// SPDX-License-Identifier: Apache-2.0
// Calculate on a shown window against its floor: the same text area's toPlainText plus the
// same appends in one edit, which any Calculate must pay. The text is reset before every press,
// untimed.
//
//   calculate_bench [--benchmark_filter=...]   (runs on the offscreen platform unless told)

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <benchmark/benchmark.h>

#include <cstdint>

#include "app/report.h"
#include "app/zivevu.h"

namespace {

constexpr char kResidues[] = "ACDEFGHIKLMNPQRSTVWY";

// Deterministic residues, so every run measures the same text.
QString residues(qsizetype count, std::uint32_t &seed)
{
    QString text;
    text.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        text.append(QLatin1Char(kResidues[(seed >> 16) % 20]));
    }
    return text;
}

// One sequence on one line, as pasted from a database entry of a large protein.
QString oneProtein(qsizetype length)
{
    std::uint32_t seed = 1;
    return residues(length, seed);
}

// About a megabyte of sequence text in lines of 60, as in a FASTA file.
QString megabyteOfLines()
{
    std::uint32_t seed = 2;
    QString text;
    while (text.size() < 1000000)
        text += residues(60, seed) + QLatin1Char('\n');
    return text;
}

// About a megabyte of FASTA entries of a thousand residues each, one report per entry.
QString megabyteOfEntries()
{
    std::uint32_t seed = 4;
    QString text;
    for (int entry = 1; text.size() < 1000000; ++entry) {
        text += QStringLiteral(">entry_%1 a protein\n").arg(entry);
        for (int line = 0; line < 1000 / 50; ++line)
            text += residues(50, seed) + QLatin1Char('\n');
    }
    return text;
}

struct Window {
    Window()
    {
        window.show();
        area = window.findChild<QTextEdit *>(QStringLiteral("textEdit"));
    }
    ZIVevu window;
    QTextEdit *area = nullptr;
};

// The new text is laid out and painted before the clock runs, so that neither contender pays
// for the text that was there before the press.
void reset(Window &w, const QString &text)
{
    w.area->setPlainText(text);
    w.area->document()->documentLayout()->documentSize();
    QCoreApplication::processEvents();
}

// Made in main, after the application object and destroyed before it.
Window *theWindow = nullptr;

Window &window()
{
    return *theWindow;
}

void calculate(benchmark::State &state, const QString &text)
{
    Window &w = window();
    for (auto _ : state) {
        state.PauseTiming();
        reset(w, text);
        state.ResumeTiming();
        w.window.calculate();
    }
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

void plainTextAndAppends(benchmark::State &state, const QString &text)
{
    Window &w = window();
    const QStringList lines = velmora::calculationReport(text, u"EMBOSS");
    for (auto _ : state) {
        state.PauseTiming();
        reset(w, text);
        state.ResumeTiming();
        QString plain = w.area->document()->toPlainText();
        benchmark::DoNotOptimize(plain);
        QTextCursor edit(w.area->document());
        edit.beginEditBlock();
        for (const QString &line : lines)
            w.area->append(line);
        edit.endEditBlock();
    }
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

// The widget-free part alone: which lines are sequence, the scan, the search, the lines.
void report(benchmark::State &state, const QString &text)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(velmora::calculationReport(text, u"EMBOSS"));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Window w;
    theWindow = &w;

    const QString protein = oneProtein(35000);
    const QString megabyte = megabyteOfLines();
    benchmark::RegisterBenchmark("Calculate/protein_35000", calculate, protein)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(30);
    benchmark::RegisterBenchmark("Floor/protein_35000", plainTextAndAppends, protein)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(30);
    benchmark::RegisterBenchmark("Report/protein_35000", report, protein)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5);
    benchmark::RegisterBenchmark("Calculate/text_1MB", calculate, megabyte)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(30);
    benchmark::RegisterBenchmark("Floor/text_1MB", plainTextAndAppends, megabyte)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(30);
    benchmark::RegisterBenchmark("Report/text_1MB", report, megabyte)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5);

    const QString entries = megabyteOfEntries();
    benchmark::RegisterBenchmark("Calculate/entries_1MB", calculate, entries)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("Floor/entries_1MB", plainTextAndAppends, entries)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("Report/entries_1MB", report, entries)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
