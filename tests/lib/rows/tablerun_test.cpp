// SPDX-License-Identifier: Apache-2.0
// The packages' table run without an interpreter: files in, the CLI's columns out as figures.
#include "rows/tablerun.h"

#include "analysis/composition.h"
#include "analysis/isoelectric.h"
#include "analysis/pkset.h"
#include "tests/gzip.h"
#include "tests/runner.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using velmora::computeComposition;
using velmora::findPkScale;
using velmora::rows::runTable;
using velmora::rows::TablePiece;
using velmora::rows::TableRequest;
using velmora::rows::TableRun;

namespace {

struct Record {
    std::string id;
    std::string sequence;
};

// A FASTA file of n records over several lines each; every 50th has no residues.
std::vector<Record> records(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    const char letters[] = "ACDEFGHIKLMNPQRSTVWYKRDEH";
    std::vector<Record> out;
    for (std::size_t i = 0; i < n; ++i) {
        std::string sequence(i % 50 == 7 ? 0 : 1 + random() % 300, 'A');
        for (char &c : sequence)
            c = letters[random() % (sizeof letters - 1)];
        out.push_back({"p" + std::to_string(i), sequence});
    }
    return out;
}

std::string fasta(const std::vector<Record> &records)
{
    std::string text;
    for (const Record &r : records) {
        text += ">" + r.id + " a protein\n";
        for (std::size_t at = 0; at < r.sequence.size(); at += 60)
            text += r.sequence.substr(at, 60) + "\n";
    }
    return text;
}

// The rows of a run, one after another whichever pieces hold them.
struct Rows {
    std::vector<std::string> ids;
    std::vector<std::int64_t> residues;
    std::vector<double> mass;
    std::vector<std::vector<double>> points;
};

Rows gather(const TableRun &run)
{
    Rows rows;
    for (const auto &piece : run.pieces) {
        for (std::size_t i = 0; i < piece->idEnd.size(); ++i) {
            const std::size_t from = i == 0 ? 0 : piece->idEnd[i - 1];
            rows.ids.push_back(piece->ids.substr(from, piece->idEnd[i] - from));
        }
        rows.residues.insert(rows.residues.end(), piece->residues.begin(), piece->residues.end());
        rows.mass.insert(rows.mass.end(), piece->mass.begin(), piece->mass.end());
        rows.points.resize(piece->points.size());
        for (std::size_t c = 0; c < piece->points.size(); ++c)
            rows.points[c].insert(rows.points[c].end(), piece->points[c].begin(),
                                  piece->points[c].end());
    }
    return rows;
}

bool sameBits(const std::vector<double> &a, const std::vector<double> &b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TableRequest requestFor(const std::string &file, unsigned threads)
{
    TableRequest request;
    request.files = {file};
    request.sets = {findPkScale("EMBOSS"), findPkScale("Bjellqvist")};
    request.chargeAt = {7.4};
    request.threads = threads;
    return request;
}

// The columns are the CLI's; each record's figures are those of the one-record functions, NaN
// where the CLI writes NA; and every thread count gives the same rows, bit for bit, a file of
// 3 MB being read in parts by several threads.
TEST(TableRun, RowsAreTheRecordsFiguresWhateverTheThreads)
{
    Scratch scratch;
    const std::vector<Record> expected = records(20000, 1);
    const std::string file = scratch.write("p.fa", fasta(expected));
    const TableRun one = runTable(requestFor(file, 1));
    ASSERT_TRUE(one.fault.empty()) << one.fault;
    std::vector<std::string> names;
    for (const auto &column : one.columns)
        names.push_back(column.name);
    EXPECT_EQ(names, (std::vector<std::string>{"id", "residues", "skipped", "mass", "pI_EMBOSS",
                                               "pI_Bjellqvist", "charge_pH7.4_EMBOSS",
                                               "charge_pH7.4_Bjellqvist"}));
    ASSERT_EQ(one.rows, expected.size());
    const Rows rows = gather(one);
    ASSERT_EQ(rows.points.size(), 4u);
    std::size_t empty = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(rows.ids[i], expected[i].id);
        const auto composition = computeComposition(std::string_view(expected[i].sequence));
        ASSERT_EQ(rows.residues[i], composition.total);
        if (composition.total == 0) {
            ++empty;
            EXPECT_TRUE(std::isnan(rows.mass[i]) && std::isnan(rows.points[0][i]));
            continue;
        }
        ASSERT_EQ(rows.mass[i], composition.mass) << i;
        ASSERT_EQ(rows.points[0][i],
                  velmora::findVederozazazIzuvo(composition, velmora::pkScales[0]));
        ASSERT_NEAR(rows.points[2][i], velmora::netCharge(7.4, composition, velmora::pkScales[0]),
                    1e-12);
    }
    // Each record without residues gets the CLI's note.
    EXPECT_EQ(one.messages.size(), empty);
    EXPECT_NE(one.messages.at(0).find("record p7: no residue letters"), std::string::npos)
        << one.messages.at(0);

    for (const unsigned threads : {4u, 15u}) {
        const TableRun many = runTable(requestFor(file, threads));
        const Rows again = gather(many);
        EXPECT_EQ(again.ids, rows.ids) << threads;
        EXPECT_EQ(again.residues, rows.residues) << threads;
        EXPECT_TRUE(sameBits(again.mass, rows.mass)) << threads;
        for (std::size_t c = 0; c < rows.points.size(); ++c)
            EXPECT_TRUE(sameBits(again.points[c], rows.points[c])) << threads << " column " << c;
        EXPECT_EQ(many.messages, one.messages) << threads;
    }
}

// A file that ends in a fault: the rows of the records before it, and the first fault in
// input order, the same on one thread and many.
TEST(TableRun, FaultKeepsTheRowsBeforeIt)
{
    Scratch scratch;
    const std::string whole = gzipCompress(fasta(records(3000, 2)));
    const std::string file = scratch.write("cut.fa.gz", whole.substr(0, whole.size() / 2));
    const TableRun one = runTable(requestFor(file, 1));
    EXPECT_FALSE(one.fault.empty());
    EXPECT_GT(one.rows, 0u);
    EXPECT_LT(one.rows, 3000u);
    const TableRun many = runTable(requestFor(file, 6));
    EXPECT_EQ(many.fault, one.fault);
    EXPECT_EQ(gather(many).ids, gather(one).ids);

    const TableRun none = runTable(requestFor(scratch.path("none.fa"), 2));
    EXPECT_NE(none.fault.find("No such file or directory"), std::string::npos) << none.fault;
    EXPECT_EQ(none.rows, 0u);
}

// With several threads each piece reaches the caller in input order while later rows are made;
// a failure of the caller's is thrown once the run has ended, its pieces all kept.
TEST(TableRun, PiecesReachTheCallerInOrder)
{
    Scratch scratch;
    const std::vector<Record> expected = records(30000, 3);
    const std::string file = scratch.write("p.fa", fasta(expected));
    std::vector<std::string> firstIds;
    std::size_t handed = 0;
    const TableRun run = runTable(requestFor(file, 4), [&](TablePiece &piece) {
        firstIds.push_back(piece.ids.substr(0, piece.idEnd.at(0)));
        handed += piece.residues.size();
    });
    EXPECT_EQ(handed, expected.size());
    EXPECT_EQ(run.rows, expected.size());
    ASSERT_EQ(firstIds.size(), run.pieces.size());
    std::size_t at = 0;
    for (std::size_t p = 0; p < run.pieces.size(); ++p) {
        EXPECT_EQ(firstIds[p], expected[at].id) << "piece " << p;
        at += run.pieces[p]->residues.size();
    }

    int calls = 0;
    EXPECT_THROW(runTable(requestFor(file, 4),
                          [&](TablePiece &) {
                              if (++calls == 2)
                                  throw std::runtime_error("the caller gave up");
                          }),
                 std::runtime_error);
    EXPECT_EQ(calls, 2) << "pieces after the failure reached the caller";
}

} // namespace
