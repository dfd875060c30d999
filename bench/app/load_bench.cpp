// SPDX-License-Identifier: Apache-2.0
// Loading a 10 MB sequence file into the text area against its floor: reading the file whole
// and setPlainText of the same text, which any loading must pay. Browse is measured too, with
// its dialog answered on screen, beside a cancelled Browse that pays for the dialog alone.
// Before every round the text area is reset to a short text and laid out, untimed.
//
//   load_bench [--benchmark_filter=...]   (runs on the offscreen platform unless told)

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

#include "app/textfile.h"
#include "app/zivevu.h"

namespace {

constexpr char kResidues[] = "ACDEFGHIKLMNPQRSTVWY";
constexpr qsizetype kFileBytes = 10 * 1000 * 1000;

// Deterministic FASTA entries in lines of 60, so every run reads the same file.
QByteArray sequenceFile()
{
    std::uint32_t seed = 3;
    QByteArray bytes;
    bytes.reserve(kFileBytes + 100);
    int entry = 0;
    while (bytes.size() < kFileBytes) {
        bytes += ">entry_" + QByteArray::number(++entry) + " a protein\n";
        for (int line = 0; line < 50 && bytes.size() < kFileBytes; ++line) {
            for (int i = 0; i < 60; ++i) {
                seed = seed * 1664525u + 1013904223u;
                bytes += kResidues[(seed >> 16) % 20];
            }
            bytes += '\n';
        }
    }
    return bytes;
}

struct Bench {
    Bench()
    {
        QFile file(dir.filePath(QStringLiteral("sequence.fasta")));
        if (!file.open(QIODevice::WriteOnly) || file.write(sequenceFile()) < kFileBytes)
            qFatal("cannot write the benchmark's file");
        path = file.fileName();
        window.show();
        area = window.findChild<QTextEdit *>(QStringLiteral("textEdit"));
        browse = window.findChild<QPushButton *>(QStringLiteral("pushButtonBrowse"));
    }
    QTemporaryDir dir;
    QString path;
    ZIVevu window;
    QTextEdit *area = nullptr;
    QPushButton *browse = nullptr;
};

// Made in main, after the application object and destroyed before it: a window that outlives
// the application crashes on its way out.
Bench *theBench = nullptr;

Bench &bench()
{
    return *theBench;
}

// `layout`: whether the round includes laying out the new text, as a shown window must before
// it paints; without it only the document is built.
void settle(Bench &b, bool layout)
{
    if (layout)
        b.area->document()->documentLayout()->documentSize();
}

void reset(Bench &b)
{
    b.area->setPlainText(QStringLiteral("MKVLAAG"));
    b.area->document()->documentLayout()->documentSize();
    QCoreApplication::processEvents();
}

void floorRead(benchmark::State &state, bool layout)
{
    Bench &b = bench();
    for (auto _ : state) {
        state.PauseTiming();
        reset(b);
        state.ResumeTiming();
        QFile file(b.path);
        if (!file.open(QIODevice::ReadOnly))
            state.SkipWithError("cannot open");
        b.area->setPlainText(QString::fromLatin1(file.readAll()));
        settle(b, layout);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

// What getPath() does once the dialog has returned.
void load(benchmark::State &state, bool layout)
{
    Bench &b = bench();
    for (auto _ : state) {
        state.PauseTiming();
        reset(b);
        state.ResumeTiming();
        QByteArray bytes;
        QString reason;
        if (!velmora::readTextFile(b.path, &bytes, &reason))
            state.SkipWithError("cannot read");
        b.area->setPlainText(velmora::decodeText(bytes).text);
        settle(b, layout);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

// The Browse press itself; the dialog is answered as soon as it is on screen.
void pressBrowse(benchmark::State &state, bool choose)
{
    Bench &b = bench();
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&b, choose] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        if (!choose) {
            dialog->reject();
            return;
        }
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(b.path);
        static_cast<QDialog *>(dialog)->accept();
    });
    for (auto _ : state) {
        state.PauseTiming();
        reset(b);
        poll.start();
        state.ResumeTiming();
        b.browse->click();
        settle(b, true);
        state.PauseTiming();
        poll.stop();
        if (choose && b.area->document()->characterCount() < kFileBytes)
            state.SkipWithError("the file was not loaded");
        state.ResumeTiming();
    }
}

void decodeOnly(benchmark::State &state)
{
    Bench &b = bench();
    QByteArray bytes;
    QString reason;
    if (!velmora::readTextFile(b.path, &bytes, &reason))
        state.SkipWithError("cannot read");
    for (auto _ : state)
        benchmark::DoNotOptimize(velmora::decodeText(bytes));
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The file dialog keeps its history in the user's settings: not the benchmark's to change.
    QTemporaryDir settings;
    if (!settings.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    QApplication app(argc, argv);
    Bench b;
    theBench = &b;

    const auto ms = benchmark::kMillisecond;
    benchmark::RegisterBenchmark("Load/file_10MB", load, false)->Unit(ms);
    benchmark::RegisterBenchmark("Floor/file_10MB", floorRead, false)->Unit(ms);
    benchmark::RegisterBenchmark("Load/file_10MB_laid_out", load, true)->Unit(ms);
    benchmark::RegisterBenchmark("Floor/file_10MB_laid_out", floorRead, true)->Unit(ms);
    benchmark::RegisterBenchmark("Decode/file_10MB", decodeOnly)->Unit(ms);
    benchmark::RegisterBenchmark("Browse/file_10MB_laid_out", pressBrowse, true)->Unit(ms);
    benchmark::RegisterBenchmark("Browse/cancelled", pressBrowse, false)->Unit(ms);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
