// SPDX-License-Identifier: Apache-2.0
// The table of measurements as spreadsheets and scripts save it, and what it says about rows
// it cannot use.

#include "fit/fittable.h"
#include "tests/casename.h"

#include <gtest/gtest.h>

namespace velmora::fit {
namespace {

struct TableCase {
    const char *name;
    std::string text;
    TableOptions options;
    std::vector<std::pair<std::string, double>> rows;         // sequence, pI
    std::vector<std::pair<std::size_t, std::string>> skipped; // line, part of the reason
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of TableCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const TableCase &c, std::ostream *os)
{
    *os << c.name;
}

class TableTest : public ::testing::TestWithParam<TableCase>
{
};

// Rows and skipped entries are compared by index, so both lists must come back in file order.
TEST_P(TableTest, ReadsRowsAndListsSkippedOnes)
{
    const TableCase &tc = GetParam();
    MeasurementTable table;
    ASSERT_EQ(readMeasurements(tc.text, tc.options, table), "");
    // The size checks are ASSERTs because the loops index table.rows and table.skipped by the
    // expected counts; a shorter result must end the test before it reads past the end.
    ASSERT_EQ(table.rows.size(), tc.rows.size());
    for (std::size_t i = 0; i < tc.rows.size(); ++i) {
        EXPECT_EQ(table.rows[i].sequence, tc.rows[i].first) << i;
        EXPECT_DOUBLE_EQ(table.rows[i].measured, tc.rows[i].second) << i;
    }
    ASSERT_EQ(table.skipped.size(), tc.skipped.size());
    for (std::size_t i = 0; i < tc.skipped.size(); ++i) {
        EXPECT_EQ(table.skipped[i].line, tc.skipped[i].first) << i;
        // Only a part of the reason is compared, so the wording around it can change without
        // touching the cases.
        EXPECT_NE(table.skipped[i].reason.find(tc.skipped[i].second), std::string::npos)
            << table.skipped[i].reason;
    }
}

TableOptions format(TableFormat f)
{
    TableOptions o;
    o.format = f;
    return o;
}

// Each argument is either a header name, matched without regard to case, or a column number
// counted from 1. With the header a, b, c, columns("B", "1") takes sequences from the second
// column and pIs from the first.
TableOptions columns(const char *sequence, const char *pi)
{
    TableOptions o;
    o.sequenceColumn = sequence;
    o.piColumn = pi;
    return o;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, TableTest,
    ::testing::Values(
        TableCase{"TsvByHeader",
                  "sequence\tpI\nPEPTIDE\t4.2\nKKR\t11\n",
                  {},
                  {{"PEPTIDE", 4.2}, {"KKR", 11}},
                  {}},
        TableCase{
            "CsvQuotedCrlfBom",
            "\xEF\xBB\xBFid,\"Peptide\",Measured\r\n1,\"PEPTIDE\",\"4.25\"\r\n2,\"A,\"\"B\",5\r\n",
            format(TableFormat::Csv),
            {{"PEPTIDE", 4.25}},
            {{3, "holds ',' at position 2, which is none of the residue letters "
                 "ACDEFGHIKLMNPQRSTUVWY"}}},
        TableCase{"LettersThatAreNoResidues",
                  "sequence\tpI\nPEPBK\t5\nPEPk\t5\nPEPK\t6\n",
                  {},
                  {{"PEPK", 6}},
                  {{2, "holds 'B' at position 4, which is none of the residue letters "
                       "ACDEFGHIKLMNPQRSTUVWY"},
                   {3, "(upper case, or ProForma reading)"}}},
        TableCase{"SemicolonsAndDecimalCommas",
                  "Seq;Experimental\nPEPTIDE;4,5\nGGK;9,75\n",
                  format(TableFormat::Csv),
                  {{"PEPTIDE", 4.5}, {"GGK", 9.75}},
                  {}},
        TableCase{"TabsInACsvFile",
                  "sequence\tpI\nPEPTIDE\t4,2\n",
                  format(TableFormat::Csv),
                  {{"PEPTIDE", 4.2}},
                  {}},
        TableCase{
            "CommasWithoutAnExtension", "sequence,pI\nPEPTIDE,4.2\n", {}, {{"PEPTIDE", 4.2}}, {}},
        TableCase{"LoneCarriageReturns",
                  "peptide\tpi\rAAA\t5.5\rCCC\t5\r",
                  {},
                  {{"AAA", 5.5}, {"CCC", 5}},
                  {}},
        TableCase{"BlankLinesAndSpacesIgnored",
                  "\n sequence \t pI \n\n  PEPTIDE \t 4.2 \n\t\n",
                  {},
                  {{"PEPTIDE", 4.2}},
                  {}},
        TableCase{"QuotedLineEndKeepsLineNumbers",
                  "seq,pi,note\nAAA,5,\"two\nlines\"\nBBB,5,x\nCCC,x,y\n",
                  format(TableFormat::Csv),
                  {{"AAA", 5}},
                  {{4, "no residue"}, {5, "is not a number"}}},
        TableCase{"EverySkipReason",
                  "sequence\tpI\n"
                  "\t5\n"          // 2: empty sequence
                  "n/a\t5\n"       // 3: no residue
                  "PEPtIDE\t5\n"   // 4: lower case
                  "PEPTIDE\tabc\n" // 5: not a number
                  "PEPTIDE\t\n"    // 6: no pI
                  "PEPTIDE\t15\n"  // 7: out of range
                  "PEPTIDE\tnan\n" // 8: not finite
                  "PEPTIDE\n"      // 9: too few fields
                  "PEPTIDE\t4.2e0\n",
                  {},
                  {{"PEPTIDE", 4.2}},
                  {{2, "empty sequence"},
                   {3, "no residue"},
                   {4, "'t' at position 4"},
                   {5, "'abc' is not a number"},
                   {6, "no measured pI"},
                   {7, "outside 0 to 14"},
                   {8, "is not a number"},
                   {9, "1 field"}}},
        TableCase{"ColumnsByNameAndNumber",
                  "a\tb\tc\n5.5\tGGG\tx\n",
                  columns("B", "1"),
                  {{"GGG", 5.5}},
                  {}}),
    [](const auto &info) { return std::string(info.param.name); });

TableOptions proforma()
{
    TableOptions o;
    o.proforma = true;
    return o;
}

// With --proforma, modifications count and bad notation is a skipped row like any other.
TEST(FitTableTest, ReadsProFormaRows)
{
    MeasurementTable table;
    ASSERT_EQ(readMeasurements("sequence\tpI\n"
                               "PEPT[Phospho]IDEK\t4.2\n"       // 2
                               "[Acetyl]-AAAK\t9\n"             // 3
                               "AAA[Phospho]\t3\n"              // 4: wrong site
                               "PEPTIDE[Foo]\t4\n"              // 5: unknown
                               "PEPTIDEB\t4\n"                  // 6: B
                               "[Acetyl]-AAAAA-[Amidated]\t7\n" // 7: no charge at all
                               "PEPTIDEK\t4.5\n",
                               proforma(), table),
              "");
    ASSERT_EQ(table.rows.size(), 3u);
    EXPECT_EQ(table.rows[0].peptide.fixedAcids[0], 1); // the phosphate's first pK
    // Acetylation takes away the free N-terminal amine, so its group count drops to 0; the
    // unmodified PEPTIDEK below keeps its 1.
    EXPECT_EQ(table.rows[1].peptide.count[kNTerm], 0);
    EXPECT_EQ(table.rows[2].peptide.count[kNTerm], 1);
    // The loop below runs over exactly these four entries, so this count, the array and the loop
    // bound have to change together.
    ASSERT_EQ(table.skipped.size(), 4u);
    const std::pair<std::size_t, const char *> expected[] = {
        {4, "cannot sit on A"},
        {5, "unknown modification 'Foo'"},
        {6, "'B' (D or N, ambiguous) is not a residue"},
        {7, "has no isoelectric point"}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(table.skipped[i].line, expected[i].first);
        EXPECT_NE(table.skipped[i].reason.find(expected[i].second), std::string::npos)
            << table.skipped[i].reason;
    }
    // Without ProForma reading the same rows say what would read them.
    MeasurementTable plain;
    // The only data row is skipped here and the call still returns an empty string: a table
    // without a usable row is not a read error, and a caller has to look at rows itself.
    ASSERT_EQ(readMeasurements("sequence\tpI\nPEPT[Phospho]IDEK\t4.2\n", {}, plain), "");
    ASSERT_EQ(plain.skipped.size(), 1u);
    EXPECT_NE(plain.skipped[0].reason.find("(modifications need ProForma reading)"),
              std::string::npos);
}

// Only the electrostatic model needs every group at its residue. No text the reader takes is
// known to leave a group unplaced, so the row is marked by hand.
TEST(FitTableTest, TheElectrostaticModelSkipsRowsWhoseGroupsAreNotPlacedInLineOrder)
{
    MeasurementTable read;
    ASSERT_EQ(readMeasurements("sequence\tpI\n"
                               "PEPTIDEK\t4.5\n" // 2
                               "AAAB\t4\n"       // 3: skipped by the reader
                               "DEKR\t6.1\n"     // 4: not placed
                               "KKDD\t7\n",      // 5
                               {}, read),
              "");
    ASSERT_EQ(read.rows.size(), 3u);
    read.rows[1].peptide.placed = false;
    for (const Model model : {Model::Nine, Model::Terminal, Model::Electrostatic}) {
        // skipUnusable changes the table it is given, so each model starts from a fresh copy and
        // read stays whole for the comparison with modelProblem below.
        MeasurementTable table = read;
        skipUnusable(table, model);
        const bool electrostatic = model == Model::Electrostatic;
        EXPECT_EQ(table.rows.size(), electrostatic ? 2u : 3u);
        ASSERT_EQ(table.skipped.size(), electrostatic ? 2u : 1u);
        EXPECT_EQ(table.skipped[0].line, 3u);
        if (electrostatic) {
            EXPECT_EQ(table.skipped[1].line, 4u);
            EXPECT_EQ(table.skipped[1].reason, modelProblem(read.rows[1], model));
            EXPECT_EQ(table.rows[1].line, 5u);
        }
    }
}

TEST(FitTableTest, ReadsUtf16WithByteOrderMark)
{
    const std::string utf8 = "peptide\tpI\nPEPTIDE\t4.2\n";
    std::string le = "\xFF\xFE";
    std::string be = "\xFE\xFF";
    // Widening by one zero byte is valid UTF-16 only because the text is ASCII: 'p' (0x70) becomes
    // 70 00 in little-endian order and 00 70 in big-endian order. A letter outside ASCII would
    // need a real conversion.
    for (const char c : utf8) {
        le += c;
        le += '\0';
        be += '\0';
        be += c;
    }
    // Both texts are full of zero bytes, which the Binary case below expects to be refused in a
    // text without a byte order mark. The mark therefore has to be handled before zero bytes are
    // looked for.
    for (const std::string &text : {le, be}) {
        MeasurementTable table;
        ASSERT_EQ(readMeasurements(text, {}, table), "");
        ASSERT_EQ(table.rows.size(), 1u);
        EXPECT_EQ(table.rows[0].sequence, "PEPTIDE");
    }
}

struct ErrorCase {
    const char *name;
    std::string text;
    TableOptions options;
    const char *message; // part of it
};

void PrintTo(const ErrorCase &c, std::ostream *os)
{
    *os << c.name;
}

class TableErrorTest : public ::testing::TestWithParam<ErrorCase>
{
};

// No message in the cases is empty, so a read that wrongly succeeds and returns an empty string
// fails here too. What the table holds after an error is not checked.
TEST_P(TableErrorTest, SaysWhyNothingCanBeRead)
{
    MeasurementTable table;
    const std::string error = readMeasurements(GetParam().text, GetParam().options, table);
    EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

// A name is not enough when the header repeats it: pI in columns 2 and 3 is refused until a number
// is given. An unclosed quote is reported at the line where it opens, 2, although the field runs
// on to the end of the text. Binary passes a length because std::string would otherwise stop at
// the first zero byte and never hold it.
INSTANTIATE_TEST_SUITE_P(
    Tables, TableErrorTest,
    ::testing::Values(
        ErrorCase{"Empty", "", {}, "empty"}, ErrorCase{"OnlyBlankLines", "\n \n\r\n", {}, "empty"},
        ErrorCase{"NoSequenceColumn", "name\tpI\nA\t5\n", {}, "no sequence column"},
        ErrorCase{"NoPiColumn", "sequence\tvalue\nA\t5\n", {}, "no pI column"},
        ErrorCase{"TwoSequenceColumns",
                  "seq\tpeptide\tpI\nA\tA\t5\n",
                  {},
                  "could both be the sequence column; choose one by its number: 1 or 2"},
        ErrorCase{"NamedColumnTwice", "sequence\tpI\tpI\nA\t5\t6\n", columns("", "pI"),
                  "columns 2 ('pI') and 3 ('pI') could both be the pI column; choose one by its "
                  "number: 2 or 3"},
        ErrorCase{"NamedColumnMissing", "sequence\tpI\nA\t5\n", columns("pep", ""),
                  "no column named 'pep'"},
        ErrorCase{"NumberPastTheHeader", "sequence\tpI\nA\t5\n", columns("", "3"), "has 2 columns"},
        ErrorCase{"SameColumnTwice", "sequence\tpI\nA\t5\n", columns("1", "sequence"),
                  "same column"},
        ErrorCase{"UnclosedQuote", "sequence,pI\n\"AAA,5\nBBB,5\n", format(TableFormat::Csv),
                  "line 2: a quoted field is never closed"},
        ErrorCase{"Binary", std::string("sequence\tpI\nA\0B\t5\n", 19), {}, "zero byte"}),
    [](const auto &info) { return std::string(info.param.name); });

struct NameCase {
    const char *file;
    TableFormat format;
};

void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << c.file;
}

class FormatNameTest : public ::testing::TestWithParam<NameCase>
{
};

// Only the name goes in, so no such file has to exist.
TEST_P(FormatNameTest, ExtensionChoosesTheFormat)
{
    EXPECT_EQ(formatFromName(GetParam().file), GetParam().format);
}

// The extension counts in either case and only in the last path component, so dir.csv/a gives
// Auto. Unlisted extensions and "-" give Auto as well. These file names hold dots and slashes,
// which GoogleTest does not accept in test names, so they cannot be returned unchanged as the
// lambdas above do.
INSTANTIATE_TEST_SUITE_P(
    Names, FormatNameTest,
    ::testing::Values(NameCase{"a.csv", TableFormat::Csv}, NameCase{"A.CSV", TableFormat::Csv},
                      NameCase{"a.tsv", TableFormat::Tsv}, NameCase{"x/a.txt", TableFormat::Auto},
                      NameCase{"a.tab", TableFormat::Tsv}, NameCase{"a.xlsx", TableFormat::Auto},
                      NameCase{"dir.csv/a", TableFormat::Auto}, NameCase{"-", TableFormat::Auto}),
    test::FieldName<&NameCase::file>());

} // namespace
} // namespace velmora::fit
