// SPDX-License-Identifier: Apache-2.0
// The CLI's rows against the window's own Calculate on the same records: one record pasted
// into the text area, header line and all, must give the mass and isoelectric point the CLI
// prints for it, character for character.

#include "app/report.h"
#include "tests/runner.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace {

// Builds 300 random FASTA records, runs velmora-cli once on all of them, and then gives each
// record's text to velmora::calculationReport, once per pK set. The report is prose, so between()
// cuts a figure out of the first line that holds the text before it, up to the text after it; with
// no such line it returns "(none)", which fails the comparison. Rows and records are paired by
// position alone, so both must keep the same order.
QString between(const QStringList &lines, const QString &before, const QString &after)
{
    for (const QString &line : lines) {
        const qsizetype start = line.indexOf(before);
        if (start < 0)
            continue;
        const qsizetype from = start + before.size();
        return line.mid(from, line.indexOf(after, from) - from);
    }
    return QStringLiteral("(none)");
}

TEST(WindowPath, CliRowsAreTheWindowsNumbers)
{
    std::mt19937_64 random(99);
    const std::string letters = "ACDEFGHIKLMNPQRSTVWYUXBacdz";
    std::vector<std::string> records;
    std::string fasta;
    for (int i = 0; i < 300; ++i) {
        // Some headers indented: a header for both, wherever it stands.
        const char *indent[] = {"", "", "", " ", "\t "};
        std::string record = indent[i % 5] + (">rec" + std::to_string(i)) + " random protein\n";
        const std::size_t length = 1 + random() % 1500;
        for (std::size_t k = 0; k < length; ++k) {
            // The first 21 letters are the 20 standard residues and U; every seventh position, the
            // first included, draws from all 27, which adds X, B and lower case.
            record += letters[random() % (k % 7 == 0 ? letters.size() : 21)];
            // Breaks the line after 60 letters. A length of 60 or a multiple of it thus ends in an
            // empty line, from the line feed added after the loop.
            if (k % 60 == 59)
                record += '\n';
        }
        record += '\n';
        records.push_back(record);
        fasta += record;
    }
    Scratch scratch;
    const RunResult r = scratch.run({"-s", "all", "--no-header", scratch.write("r.fa", fasta)});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream rows(r.out);
    for (const std::string &record : records) {
        std::string row;
        ASSERT_TRUE(std::getline(rows, row));
        std::vector<std::string> fields;
        std::istringstream split(row);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        ASSERT_EQ(fields.size(), 4 + velmora::pkScales.size());
        // The fields id, residues, skipped and mass come before the pIs, so field 4 + s must
        // belong to pkSets[s]: -s all has to print these sets first and in this order.
        for (std::size_t s = 0; s < velmora::pkSets.size(); ++s) {
            const QString name =
                QString::fromLatin1(velmora::pkSets[s].name.data(), velmora::pkSets[s].name.size());
            const QStringList report =
                velmora::calculationReport(QString::fromLatin1(record.c_str()), name);
            EXPECT_EQ(between(report, QStringLiteral("has "), QStringLiteral(" amino")),
                      QString::fromStdString(fields[1]));
            EXPECT_EQ(between(report, QStringLiteral("Protein mass: "), QStringLiteral(" Da")),
                      QString::fromStdString(fields[3]));
            EXPECT_EQ(
                between(report, QStringLiteral("Isoelectric point: "), QStringLiteral("</font>")),
                QString::fromStdString(fields[4 + s]))
                << fields[0] << " " << velmora::pkSets[s].name;
        }
    }
}

} // namespace
