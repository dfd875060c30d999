// SPDX-License-Identifier: Apache-2.0
#include "rows/rowformatter.h"

#include "analysis/composition.h"
#include "analysis/pkset.h"
#include "rows/rowcalculator.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using velmora::computeComposition;
using velmora::pkScales;
using velmora::PkSet;
using velmora::pkSets;
using velmora::rows::BatchValues;
using velmora::rows::chargeColumnPh;
using velmora::rows::Format;
using velmora::rows::kFormats;
using velmora::rows::OutputOptions;
using velmora::rows::RecordBatch;
using velmora::rows::RecordFigures;
using velmora::rows::RowBuffer;
using velmora::rows::RowCalculator;
using velmora::rows::RowFormatter;

namespace {

// A record read as the reader reads one: its id, and its sequence's figures.
RecordFigures &addRecord(RecordBatch &batch, std::string_view id, std::string_view sequence)
{
    batch.begin(id);
    RecordFigures &figures = batch.end();
    figures = RecordFigures();
    figures.composition = computeComposition(sequence);
    figures.residues = figures.composition.total;
    figures.skipped = static_cast<std::int64_t>(sequence.size()) - figures.residues;
    return figures;
}

std::string rowsOf(const OutputOptions &options, const RecordBatch &batch)
{
    BatchValues values;
    RowCalculator(options).compute(batch, values);
    RowBuffer out;
    RowFormatter(options).writeRows(batch, values, out);
    return std::string(out.view());
}

OutputOptions withFormat(Format format)
{
    OutputOptions options;
    options.format = format;
    options.sets = {&pkSets[0]};
    options.chargeAt = {7.4};
    return options;
}

struct FormatCase {
    const char *name;
    Format format;
    const char *rows;
};

class FormattedRows : public testing::TestWithParam<FormatCase>
{
};

// A record with residues, one without (its letters skipped) and one whose text failed (bad
// ProForma): figures, NA for the figures it lacks, NA for all but the id.
TEST_P(FormattedRows, GiveEachRecordItsFiguresOrTheFormatsMissingValue)
{
    RecordBatch batch;
    addRecord(batch, "a", "ACDEFGHIK");
    addRecord(batch, "b", "xyz");
    batch.begin("c");
    RecordFigures &failed = batch.end();
    failed = RecordFigures();
    failed.failed = true;
    EXPECT_EQ(rowsOf(withFormat(GetParam().format), batch), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FormattedRows,
    testing::Values(FormatCase{"tsv", Format::Tsv,
                               "a\t9\t0\t1019.14\t5.45264\t-1.02055\n"
                               "b\t0\t3\tNA\tNA\tNA\n"
                               "c\tNA\tNA\tNA\tNA\tNA\n"},
                    FormatCase{"csv", Format::Csv,
                               "a,9,0,1019.14,5.45264,-1.02055\n"
                               "b,0,3,NA,NA,NA\n"
                               "c,NA,NA,NA,NA,NA\n"},
                    FormatCase{"json", Format::Json,
                               "{\"id\":\"a\",\"residues\":9,\"skipped\":0,\"mass\":1019.14,"
                               "\"pI_EMBOSS\":5.45264,\"charge_pH7.4_EMBOSS\":-1.02055}\n"
                               "{\"id\":\"b\",\"residues\":0,\"skipped\":3,\"mass\":null,"
                               "\"pI_EMBOSS\":null,\"charge_pH7.4_EMBOSS\":null}\n"
                               "{\"id\":\"c\",\"residues\":null,\"skipped\":null,\"mass\":null,"
                               "\"pI_EMBOSS\":null,\"charge_pH7.4_EMBOSS\":null}\n"}),
    [](const testing::TestParamInfo<FormatCase> &info) { return info.param.name; });

class EveryFormat : public testing::TestWithParam<Format>
{
};

std::string formatName(const testing::TestParamInfo<Format> &info)
{
    return std::string(kFormats[static_cast<int>(info.param)].name);
}

// The row of a record under an id, written by the format's own escaping function (the slow,
// plain way) in place of the id of the row under "x".
std::string expectedRow(Format format, const std::string &plainRow, std::string_view id)
{
    std::string escaped;
    kFormats[static_cast<int>(format)].appendText(escaped, id);
    const std::string plainId = format == Format::Json ? "\"x\"" : "x";
    const std::size_t at = plainRow.find(plainId);
    return plainRow.substr(0, at) + escaped + plainRow.substr(at + plainId.size());
}

// Ids are copied 16 bytes at a time while they need no escaping: every byte value at every
// place of a 34-byte id (three words, the last one short), and ids far longer than a row's
// room, must come out as the format's escaping writes them.
TEST_P(EveryFormat, IdsComeOutAsTheFormatEscapesThem)
{
    const Format format = GetParam();
    OutputOptions options = withFormat(format);
    RecordBatch plain;
    addRecord(plain, "x", "KDE");
    const std::string plainRow = rowsOf(options, plain);

    std::vector<std::string> ids;
    for (int byte = 0; byte < 256; ++byte)
        for (std::size_t at = 0; at < 34; ++at) {
            std::string id(34, 'P');
            id[at] = static_cast<char>(byte);
            ids.push_back(id);
        }
    ids.push_back(std::string(20000, 'Q'));
    ids.push_back(std::string(20000, 'Q') + ",");
    ids.push_back(std::string(5000, '\t'));
    ids.push_back("");
    RecordBatch batch;
    for (const std::string &id : ids)
        addRecord(batch, id, "KDE");
    std::string expected;
    for (const std::string &id : ids)
        expected += expectedRow(format, plainRow, id);
    const std::string rows = rowsOf(options, batch);
    ASSERT_EQ(rows.size(), expected.size());
    // The first row that differs, not a dump of the whole text.
    std::size_t row = 0;
    for (std::size_t at = 0, next = 0; at < expected.size(); at = next + 1, ++row) {
        next = expected.find('\n', at);
        ASSERT_EQ(rows.substr(at, next - at), expected.substr(at, next - at)) << "id " << row;
    }
}

// A field's lead (a separator, or a JSON key) is moved as a fixed 32 bytes when short enough,
// whole when not: a scale's name of any length gives the same rows as a one-letter name, but
// for its name (lengths on both sides of 32 bytes for the pI and the charge keys).
TEST_P(EveryFormat, LongColumnNamesGiveTheSameRows)
{
    PkSet shortSet = pkSets[3];
    shortSet.name = "S";
    OutputOptions shortOptions = withFormat(GetParam());
    shortOptions.sets = {&shortSet, &pkSets[0]};
    shortOptions.chargeAt = {7.4, 3.25};
    shortOptions.mono = true;
    RecordBatch batch;
    addRecord(batch, "first", "MKWVTFISLLLLFSSAYSRGVFRR");
    addRecord(batch, "second", "");
    addRecord(batch, "third", "DDDDYC");
    const std::string shortRows = rowsOf(shortOptions, batch);
    for (std::size_t length = 2; length <= 70; ++length) {
        const std::string name(length, 'L');
        PkSet longSet = pkSets[3];
        longSet.name = name;
        OutputOptions longOptions = shortOptions;
        longOptions.sets = {&longSet, &pkSets[0]};
        std::string expected = shortRows;
        for (const std::string key : {"\"pI_", "_pH7.4_", "_pH3.25_"}) {
            const std::string from = key + "S\"";
            const std::string to = key + name + "\"";
            for (std::size_t at = 0; (at = expected.find(from, at)) != std::string::npos;
                 at += to.size())
                expected.replace(at, from.size(), to);
        }
        ASSERT_EQ(rowsOf(longOptions, batch), expected) << "a name of " << length;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat,
                         testing::Values(Format::Tsv, Format::Csv, Format::Json), formatName);

// The ten-step pI's text is looked up by its leaf; without the leaf it is formatted from the
// value. Both must be the same text for every leaf the searches reach.
TEST(RowFormatter, LeafTextsAreTheTextsOfTheirValues)
{
    OutputOptions options;
    for (std::size_t set = 0; set < 7; ++set)
        options.sets.push_back(&pkSets[set]);
    std::mt19937 random(5);
    const char letters[] = "ACDEFGHIKLMNPQRSTVWYDDEEKKRRHHC";
    RecordBatch batch;
    for (int i = 0; i < 3000; ++i) {
        std::string sequence(1 + random() % 40, 'A');
        for (char &c : sequence)
            c = letters[random() % (sizeof letters - 1)];
        addRecord(batch, "r", sequence);
    }
    BatchValues values;
    RowCalculator(options).compute(batch, values);
    std::size_t looked = 0;
    for (unsigned short leaf : values.leaf)
        looked += leaf != 0;
    ASSERT_GT(looked, values.leaf.size() / 2) << "the leaves are not used: nothing is compared";
    const RowFormatter formatter(options);
    RowBuffer byLeaf;
    formatter.writeRows(batch, values, byLeaf);
    values.leaf.assign(values.leaf.size(), 0);
    RowBuffer byValue;
    formatter.writeRows(batch, values, byValue);
    EXPECT_EQ(byLeaf.view(), byValue.view());
}

// Counts below 100 come from a table of digit pairs, others from to_chars; a count past
// INT_MAX gets its count but no figures.
TEST(RowFormatter, CountsAreWrittenWhole)
{
    OutputOptions options;
    options.sets = {&pkSets[0]};
    RecordBatch counted;
    for (const std::int64_t skipped : {0LL, 9LL, 10LL, 99LL, 100LL, 123456789012LL})
        addRecord(counted, "k", "K").skipped = skipped;
    counted.begin("huge");
    RecordFigures &huge = counted.end();
    huge = RecordFigures();
    huge.residues = std::int64_t{3000000000};
    EXPECT_EQ(rowsOf(options, counted), "k\t1\t0\t146.189\t9.70068\n"
                                        "k\t1\t9\t146.189\t9.70068\n"
                                        "k\t1\t10\t146.189\t9.70068\n"
                                        "k\t1\t99\t146.189\t9.70068\n"
                                        "k\t1\t100\t146.189\t9.70068\n"
                                        "k\t1\t123456789012\t146.189\t9.70068\n"
                                        "huge\t3000000000\t0\tNA\tNA\n");
}

TEST(RowFormatter, ExactPointsHaveTheirDecimalsAndNaNIsMissing)
{
    OutputOptions options;
    options.sets = {&pkSets[0], &pkSets[1]};
    options.exact = true;
    options.decimals = 9;
    RecordBatch batch;
    addRecord(batch, "a", "ACDEFGHIKLMNPQRSTVWY");
    BatchValues values;
    RowCalculator(options).compute(batch, values);
    values.pI[1] = std::nan(""); // as for a chain without a root under the second set
    RowBuffer out;
    RowFormatter(options).writeRows(batch, values, out);
    EXPECT_EQ(out.view(), "a\t20\t0\t2395.74\t7.356542524\tNA\n");
}

TEST(RowFormatter, CurveRowsArePhAndACharge)
{
    for (const auto &[format, rows] :
         {std::pair{Format::Tsv, "a\\tb\t0\t1.5\t-2\na\\tb\t7.25\t0.125\t1e-07\n"},
          {Format::Json,
           "{\"id\":\"a\\u0009b\",\"pH\":0,\"charge_EMBOSS\":1.5,\"charge_Rodwell\":-2}\n"
           "{\"id\":\"a\\u0009b\",\"pH\":7.25,\"charge_EMBOSS\":0.125,"
           "\"charge_Rodwell\":1e-07}\n"}}) {
        OutputOptions options;
        options.format = format;
        options.curve = true;
        options.sets = {&pkSets[0], &pkSets[4]};
        RecordBatch batch;
        addRecord(batch, "a\tb", "K");
        BatchValues values;
        values.curve = {1.5, -2.0, 0.125, 1e-7};
        RowBuffer out;
        RowFormatter(options).writeCurve(batch, 0, {0.0, 7.25}, values, out);
        EXPECT_EQ(out.view(), rows);
    }
}

TEST(RowFormatter, HeaderIsTheColumnNamesWhereTheFormatHasOne)
{
    OutputOptions options;
    options.sets = {&pkSets[0], &pkScales[13]};
    options.mono = true;
    options.chargeAt = {7.123456789, 10};
    std::string header;
    RowFormatter(options).writeHeader(header);
    EXPECT_EQ(header, "id\tresidues\tskipped\tmass\tmono_mass\tpI_EMBOSS\tpI_Bjellqvist\t"
                      "charge_pH7.12346_EMBOSS\tcharge_pH7.12346_Bjellqvist\t"
                      "charge_pH10_EMBOSS\tcharge_pH10_Bjellqvist\n");
    options.format = Format::Csv;
    header.clear();
    RowFormatter(options).writeHeader(header);
    EXPECT_EQ(header.substr(0, 22), "id,residues,skipped,ma");
    for (const auto &[format, on] : {std::pair{Format::Tsv, false}, {Format::Json, true}}) {
        options.format = format;
        options.header = on;
        header.clear();
        RowFormatter(options).writeHeader(header);
        EXPECT_EQ(header, "");
    }
    EXPECT_EQ(chargeColumnPh(7.4), "7.4");
    EXPECT_EQ(chargeColumnPh(0.1 + 0.2), "0.3");
}

} // namespace
