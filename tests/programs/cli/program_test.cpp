// SPDX-License-Identifier: Apache-2.0
// velmora-cli run as a program: its output on small fixtures, bad input, and the same rows
// whatever the thread count.

#include "analysis/composition.h"
#include "analysis/isoelectric.h"
#include "tests/exitstatus.h"
#include "tests/gzip.h"
#include "tests/lib/svg/svgattributes.h"
#include "tests/pkfiletext.h"
#include "tests/plainscales.h"
#include "tests/programs/cli/fields.h"
#include "tests/runner.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sstream>

namespace {

// CRLF in the second record, a header without sequence, skipped characters in the last.
const std::string kFixture = ">sp|P1|A desc\nACDEFGHIKLMNPQRSTVWY\n>two\r\nGGG\r\nxx\r\n"
                             ">empty\n>kkkk\nKKKK\n>mix\nDDYC\nHUBZ*\n";

// The numbers below were computed by a separate Python script that writes the residue table,
// the nine-term charge model, the ten-step search and a 200-step bisection for the true root
// out plainly from the formulas, printed with '%.6g' (and '%.10f' for the roots).
const std::string kTableAllSets =
    "id\tresidues\tskipped\tmass\tpI_EMBOSS\tpI_DTASelect\tpI_Solomon\tpI_Sillero\tpI_Rodwell"
    "\tpI_Patrickios\tpI_Wikipedia\n"
    "sp|P1|A\t20\t0\t2395.74\t7.35693\t7.18115\t7.13721\t7.25439\t6.90283\t3.90381\t6.96143\n"
    "two\t3\t2\t189.171\t6.1001\t5.5542\t5.99854\t5.69385\t5.5542\t7.69385\t5.92236\n"
    "empty\t0\t0\tNA\tNA\tNA\tNA\tNA\tNA\tNA\tNA\n"
    "kkkk\t4\t0\t530.712\t11.2827\t10.4771\t11.0044\t10.8726\t11.9712\t11.7954\t11.019\n"
    "mix\t6\t3\t792.698\t4.10693\t4.43701\t3.9165\t4.09424\t3.81494\t0.29834\t4.11963\n";

// One row for each record of kFixture that has residues, in the order sp|P1|A, two, kkkk, mix, and
// one column for each set in the order of withWindowSets. GGG shows how to check one by hand: its
// two ends are its only groups, so under EMBOSS the root is their mean, (8.6 + 3.6) / 2 = 6.1.
const double kRoots[4][7] = {
    {7.3565425381, 7.1744048316, 7.1396300933, 7.2604812522, 6.9098602835, 3.8992163315,
     6.9560472988},
    {6.1, 5.55, 6.0, 5.7, 5.55, 7.7, 5.925},
    {11.2783340481, 10.4790387342, 10.9996030332, 10.8783340481, 11.9771822808, 11.8020600049,
     11.0180008737},
    {4.1065473064, 4.4310740189, 3.9183801105, 4.0942777674, 3.8155740637, 0.3007835708,
     4.1154921780},
};

// The window's seven, which the values above are for.
std::vector<std::string> withWindowSets(std::vector<std::string> args)
{
    // The order of the names is the order of the pI columns in kTableAllSets and of the columns in
    // kRoots. "-s all" would not do here, as it adds the scales beyond these seven.
    const char *const names[] = {"EMBOSS",  "DTASelect",  "Solomon",  "Sillero",
                                 "Rodwell", "Patrickios", "Wikipedia"};
    std::vector<std::string> all;
    for (const char *name : names)
        all.insert(all.end(), {"-s", name});
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

// The search resumes one byte after each hit, so overlapping hits count: "aa" is found twice in
// "aaa". The texts looked for in these tests cannot overlap themselves, so for them this is the
// plain number of occurrences.
std::size_t count(const std::string &text, const std::string &what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A new fixture object is made for each TEST_F, so tests can reuse names such as f.fa without one
// meeting the other's Scratch.
class Program : public ::testing::Test
{
protected:
    Scratch scratch;
};

TEST_F(Program, TableHoldsIndependentlyComputedValues)
{
    const std::string file = scratch.write("f.fa", kFixture);
    // kFixture is small but awkward: record two ends its lines in CRLF, and its row must show 3
    // residues and 2 skipped, with no CR counted. In mix, U counts as a residue while B, Z and the
    // asterisk are skipped, which gives 6 and 3.
    for (const char *threads : {"1", "4"}) {
        const RunResult r = scratch.run(withWindowSets({"-t", threads, file}));
        EXPECT_EQ(r.out, kTableAllSets);
        // The record without residue is a warning naming it, and the exit status says so.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "velmora-cli: " + file +
                             ": record empty: no residue letters; mass "
                             "and pI are NA\n");
    }
    // With no -s the table has one pI column, that of EMBOSS.
    const RunResult defaults = scratch.run({file});
    EXPECT_EQ(split(defaults.out, '\t')[0],
              (std::vector<std::string>{"id", "residues", "skipped", "mass", "pI_EMBOSS"}));
    EXPECT_EQ(split(defaults.out, '\t')[1][4], "7.35693");
}

TEST_F(Program, CsvAndJsonGiveTheSameFields)
{
    const std::string file = scratch.write("f.fa", kFixture);
    const RunResult csv = scratch.run(withWindowSets({"--format", "csv", file}));
    // No field of the fixture holds a comma, a quote or a line end, so the CSV is the
    // tab-separated text with its separators exchanged. Ids that need quoting have a test of their
    // own.
    std::string expected = kTableAllSets;
    for (char &c : expected)
        if (c == '\t')
            c = ',';
    EXPECT_EQ(csv.out, expected);

    // JSON has no header and gives one object per line, with the column names as keys. What the
    // table writes as NA becomes null, and numbers stand without quotes.
    const RunResult json = scratch.run({"--format=json", "-s", "EMBOSS", "-s", "Patrickios", file});
    EXPECT_EQ(json.out, "{\"id\":\"sp|P1|A\",\"residues\":20,\"skipped\":0,\"mass\":2395.74,"
                        "\"pI_EMBOSS\":7.35693,\"pI_Patrickios\":3.90381}\n"
                        "{\"id\":\"two\",\"residues\":3,\"skipped\":2,\"mass\":189.171,"
                        "\"pI_EMBOSS\":6.1001,\"pI_Patrickios\":7.69385}\n"
                        "{\"id\":\"empty\",\"residues\":0,\"skipped\":0,\"mass\":null,"
                        "\"pI_EMBOSS\":null,\"pI_Patrickios\":null}\n"
                        "{\"id\":\"kkkk\",\"residues\":4,\"skipped\":0,\"mass\":530.712,"
                        "\"pI_EMBOSS\":11.2827,\"pI_Patrickios\":11.7954}\n"
                        "{\"id\":\"mix\",\"residues\":6,\"skipped\":3,\"mass\":792.698,"
                        "\"pI_EMBOSS\":4.10693,\"pI_Patrickios\":0.29834}\n");
}

TEST_F(Program, IdsThatNeedQuotingOrEscaping)
{
    // An id ends at the first white space, so the first one is a,"b" without the x. The second
    // holds a valid two-byte character, a backslash and a control character, and the third has
    // bytes that are not valid UTF-8.
    const std::string file =
        scratch.write("q.fa", ">a,\"b\" x\nG\n>caf\xc3\xa9\\\x01\nG\n>\xe9t\xe9\nG\n");
    EXPECT_EQ(split(scratch.run({"-f", "csv", file}).out, '\n').size(), 4u);
    const std::string csv = scratch.run({"-f", "csv", file}).out;
    // The comma makes the field quoted, and each quote inside it is doubled. The ",1," that
    // follows shows that the next column starts where it belongs.
    EXPECT_NE(csv.find("\n\"a,\"\"b\"\"\",1,"), std::string::npos) << csv;
    const std::string json = scratch.run({"-f", "json", file}).out;
    EXPECT_NE(json.find("{\"id\":\"a,\\\"b\\\"\""), std::string::npos) << json;
    // Valid UTF-8 stays, a control character and Latin-1 bytes become escapes.
    EXPECT_NE(json.find("{\"id\":\"caf\xc3\xa9\\\\\\u0001\""), std::string::npos) << json;
    EXPECT_NE(json.find("{\"id\":\"\\u00e9t\\u00e9\""), std::string::npos) << json;
}

// A raw sequence is named after its file, and a file name may hold a tab or a line end: the row
// must keep its columns and its one line in every format.
TEST_F(Program, IdsFromFileNamesKeepTheirRow)
{
    const std::string name = "x\ty\nz\rw\\v.fa";
    // The text has no header line, so the record takes the whole path as its id, with the tab,
    // both line ends and the backslash in it.
    const std::string file = scratch.write(name, "ACDEK\n");
    const std::string folder = file.substr(0, file.size() - name.size());
    const struct {
        const char *format;
        std::string id; // as the row holds it
    } cases[] = {
        {"tsv", folder + "x\\ty\\nz\\rw\\\\v.fa"},
        {"csv", "\"" + folder + name + "\""},
        {"json", "{\"id\":\"" + folder + "x\\u0009y\\u000az\\u000dw\\\\v.fa\""},
    };
    for (const auto &c : cases) {
        const RunResult r = scratch.run({"-f", c.format, "--no-header", file});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.substr(0, c.id.size()), c.id) << c.format;
        if (std::string(c.format) != "csv") { // CSV quotes its line ends; the others have none
            EXPECT_EQ(count(r.out, "\n"), 1u) << c.format << ": " << r.out;
        }
        const char separator = std::string(c.format) == "tsv" ? '\t' : ',';
        // Five columns need four separators after the id. Counting starts behind the id, since the
        // id itself may hold the separator, as the tab does in CSV.
        EXPECT_EQ(count(r.out.substr(c.id.size()), std::string(1, separator)), 4u) << c.format;
    }
}

TEST_F(Program, ExactGivesTheTrueRootToFourDecimals)
{
    const std::string file = scratch.write("f.fa", kFixture);
    const RunResult r = scratch.run(withWindowSets({"--exact", file}));
    const auto rows = split(r.out, '\t');
    ASSERT_EQ(rows.size(), 6u);
    // Row 0 is the header and row 3 is the record named empty, whose pIs are NA, so kRoots has no
    // line for it. Index i of kRoots therefore belongs to row withResidues[i] of the table.
    const int withResidues[] = {1, 2, 4, 5};
    for (int i = 0; i < 4; ++i) {
        const auto &row = rows[static_cast<std::size_t>(withResidues[i])];
        for (int s = 0; s < 7; ++s) {
            const std::string &text = row[static_cast<std::size_t>(4 + s)];
            // The length from the point counts the point too, so 5 means four decimals. This
            // matters for roots such as 6.1, which must be printed as 6.1000.
            ASSERT_EQ(text.size() - text.find('.'), 5u) << text; // four decimals
            // Rounded to four decimals from a value within 1e-6 of the root.
            EXPECT_LE(std::fabs(std::stod(text) - kRoots[i][s]), 0.00005 + 1e-6)
                << row[0] << " set " << s << ": " << text;
        }
    }
}

TEST_F(Program, ChargeAtAddsAColumnPerPhAndSet)
{
    const std::string file = scratch.write("f.fa", kFixture);
    // Both spellings of the option and a set name in lower case are used. The charge columns
    // follow the pIs, grouped by pH: both sets at 7.4, then both at 0, with the name in the
    // table's own spelling.
    const RunResult r =
        scratch.run({"--charge-at", "7.4", "-s", "EMBOSS", "-s", "rodwell", "--charge-at=0", file});
    const auto rows = split(r.out, '\t');
    EXPECT_EQ(rows[0],
              (std::vector<std::string>{"id", "residues", "skipped", "mass", "pI_EMBOSS",
                                        "pI_Rodwell", "charge_pH7.4_EMBOSS", "charge_pH7.4_Rodwell",
                                        "charge_pH0_EMBOSS", "charge_pH0_Rodwell"}));
    // From the same independent script.
    EXPECT_EQ(rows[1][6], "-0.0225444");
    EXPECT_EQ(rows[1][7], "-0.268955");
    EXPECT_EQ(rows[1][8], "3.99954");
    EXPECT_EQ(rows[4][6], "3.93922");
    // Row 3 has no residues, so its charges are NA like its pI.
    EXPECT_EQ(rows[3][6], "NA");
}

TEST_F(Program, CurveRowsPerRecord)
{
    const std::string file = scratch.write("f.fa", kFixture);
    // A step of 7 gives three rows per record, at 0, 7 and 14. The record without residues gives
    // no row at all here, unlike in the table, but it still causes the warning and the status of
    // 1.
    const RunResult coarse = scratch.run({"--curve", "--step", "7", file});
    EXPECT_EQ(coarse.out, "id\tpH\tcharge_EMBOSS\n"
                          "sp|P1|A\t0\t3.99954\nsp|P1|A\t7\t0.18659\nsp|P1|A\t14\t-4.96858\n"
                          "two\t0\t0.999749\ntwo\t7\t-0.0241054\ntwo\t14\t-0.999996\n"
                          "kkkk\t0\t4.99975\nkkkk\t7\t3.97526\nkkkk\t14\t-0.997474\n"
                          "mix\t0\t1.9995\nmix\t7\t-1.81371\nmix\t14\t-4.99987\n");
    EXPECT_EQ(coarse.status, 1);
    EXPECT_NE(coarse.err.find("record empty"), std::string::npos);

    const RunResult fine = scratch.run({"--curve", "-s", "all", "-f", "csv", file});
    const auto rows = split(fine.out, ',');
    // Row 0 is the header and each record takes 141 rows, so pH 7 of the first record is row 1 +
    // 70 = 71, its pH 14 is row 141, and row 142 opens the second record. pH 7 printed as "7"
    // shows that steps of 0.1 leave no rounding residue.
    ASSERT_EQ(rows.size(), 1 + 4 * 141u); // 0, 0.1, ... 14 for the four records with residues
    EXPECT_EQ(rows[0].size(), 2 + velmora::pkScales.size());
    EXPECT_EQ(rows[71][1], "7");
    EXPECT_EQ(rows[71][2], "0.18659");
    EXPECT_EQ(rows[141][1], "14");
    EXPECT_EQ(rows[142][0], "two");
}

TEST_F(Program, PlotIsAnSvgWithOneCurvePerSet)
{
    // An extra record without residues is put in front, so the plot has to pass over it to find
    // the first one it can draw.
    const std::string file = scratch.write("f.fa", ">empty\n" + kFixture);
    const std::string svg = scratch.path("curve.svg");
    const RunResult r = scratch.run({"--plot", svg, "-s", "all", file});
    EXPECT_EQ(r.out, scratch.run({"-s", "all", file}).out); // the table as usual
    const std::string text = Scratch::read(svg);
    ASSERT_FALSE(text.empty()) << r.err;
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_NE(text.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
    // One curve and one pI mark for each scale, counted by their class, so the test does not
    // depend on how they are drawn.
    EXPECT_EQ(count(text, "class=\"curve\""), velmora::pkScales.size());
    EXPECT_EQ(count(text, "class=\"pi\""), velmora::pkScales.size());
    EXPECT_NE(text.find(">pH</text>"), std::string::npos);
    EXPECT_NE(text.find("Net charge"), std::string::npos);
    // The first record with residues, and its values in the legend.
    EXPECT_NE(text.find("Net charge of sp|P1|A"), std::string::npos);
    EXPECT_NE(text.find("EMBOSS, pI 7.35693"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 7), "</svg>\n");

    // Neither record has residues, so there is nothing to draw. The program says that the picture
    // was not written, and the path stays empty.
    const RunResult none = scratch.run({"--plot", svg + "2", scratch.write("e.fa", ">a\n>b\n")});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("not written"), std::string::npos);
    EXPECT_TRUE(Scratch::read(svg + "2").empty());
}

// The legend's exact pIs have the table's decimals.
TEST_F(Program, PlotLegendFollowsDecimals)
{
    const std::string file = scratch.write("f.fa", kFixture);
    for (const char *decimals : {"4", "7", "9"}) {
        const std::string svg = scratch.path(std::string("curve") + decimals + ".svg");
        const RunResult r = scratch.run(
            {"--exact", "--decimals", decimals, "--plot", svg, "-s", "Bjellqvist", file});
        // The legend is compared with the text of the table's own cell. The "<" after it belongs
        // to the closing tag, so a legend with further digits would not match.
        const std::string pI = split(r.out, '\t').at(1).at(4);
        EXPECT_NE(Scratch::read(svg).find("Bjellqvist, pI " + pI + "<"), std::string::npos)
            << decimals << ": " << pI;
    }
}

// Rows and plot into one stream, in that order: the name of standard output is written through
// it, never replaced by a file of its own.
TEST_F(Program, PlotOntoStandardOutputFollowsTheRows)
{
    const std::string file = scratch.write("f.fa", kFixture);
    const std::string rows = scratch.run({file}).out;
    // "-" is standard output, as for velmora-fit, and no file of that name.
    for (const char *name : {"/dev/stdout", "-"}) {
        const RunResult r = scratch.run({"--plot", name, file});
        EXPECT_EQ(r.status, 1) << r.err; // the fixture's empty record
        // The rows must stand first and unbroken, and the XML declaration must start at the very
        // byte after them. ASSERT is used because the search below starts at rows.size() and has a
        // meaning only if the prefix matched.
        ASSERT_EQ(r.out.substr(0, rows.size()), rows);
        EXPECT_EQ(r.out.find("<?xml", rows.size()), rows.size());
        EXPECT_EQ(r.out.substr(r.out.size() - 7), "</svg>\n");
    }
    // This looks in the working directory for a file named "-", which would be there if the name
    // had been opened as an ordinary path.
    EXPECT_NE(::access("-", F_OK), 0);
}

TEST_F(Program, GelDrawsTheTablesRecordsUnderTheChosenSet)
{
    const std::string file = scratch.write("f.fa", kFixture);
    const std::string svg = scratch.path("gel.svg");
    // The first case picks one of several computed sets by --gel-set, in another case of letters.
    // The second leaves the choice to the program, which draws the set named first on the command
    // line, Rodwell and not the default EMBOSS.
    const struct {
        std::vector<std::string> options;
        std::vector<std::string> gelOptions;
        std::string set; // the one drawn
    } cases[] = {
        {{"-s", "all"}, {"--gel-set", "solomon"}, "Solomon"},
        {{"-s", "Rodwell", "-s", "EMBOSS", "--exact", "--decimals", "6"}, {}, "Rodwell"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = c.options;
        args.push_back(file);
        // The same options are run first without the gel, so that the picture can be shown to
        // change neither the rows nor the status.
        const RunResult table = scratch.run(args);
        args.insert(args.end(), c.gelOptions.begin(), c.gelOptions.end());
        args.insert(args.end(), {"--gel", svg});
        const RunResult r = scratch.run(args);
        EXPECT_EQ(r.out, table.out);
        EXPECT_EQ(r.status, table.status);
        const std::string text = Scratch::read(svg);
        ASSERT_FALSE(text.empty()) << r.err;
        EXPECT_NE(text.find("<title>2-D gel of " + file + ", pK set " + c.set + "</title>"),
                  std::string::npos);
        // Each record with residues is a point whose tooltip has the table's own figures; the
        // one with NA is only counted.
        const auto rows = split(table.out, '\t');
        // The set's column is looked up by name, because its position depends on the options of
        // the case.
        const auto column = std::find(rows[0].begin(), rows[0].end(), "pI_" + c.set);
        ASSERT_NE(column, rows[0].end());
        std::size_t drawn = 0;
        for (std::size_t i = 1; i < rows.size(); ++i) {
            const auto &row = rows[i];
            if (row[3] == "NA")
                continue;
            ++drawn;
            const std::string pI = row[static_cast<std::size_t>(column - rows[0].begin())];
            EXPECT_NE(text.find("<title>" + row[0] + ": pI " + pI + ", " + row[3] + " Da</title>"),
                      std::string::npos)
                << row[0] << " " << pI;
        }
        // The points are counted as well, so a picture with a point too many fails even though
        // each expected tooltip is there. The one record without residues appears as data-missing
        // on the note.
        EXPECT_EQ(count(text, "class=\"point\""), drawn);
        EXPECT_EQ(attributes(text, "note", "data-missing"), std::vector<std::string>{"1"});
    }

    const RunResult none = scratch.run({"--gel", svg + "2", scratch.write("e.fa", ">a\n>b\n")});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find(svg + "2: not written, no record has residues"), std::string::npos);
    // The message alone would not show that no empty file was left behind, so the path is opened
    // too.
    EXPECT_FALSE(std::ifstream(svg + "2").good());
}

// The gel is written as the plot is: onto standard output after the rows, and a write that
// cannot be done is reported with the rows still printed.
TEST_F(Program, GelIsWrittenAsThePlotIs)
{
    const std::string file = scratch.write("f.fa", kFixture);
    const std::string rows = scratch.run({file}).out;
    const RunResult out = scratch.run({"--gel", "/dev/stdout", file});
    ASSERT_EQ(out.out.substr(0, rows.size()), rows);
    EXPECT_EQ(out.out.find("<?xml", rows.size()), rows.size());
    EXPECT_EQ(out.out.substr(out.out.size() - 7), "</svg>\n");

    // The folder does not exist, so opening the gel fails after the records have been read. The
    // rows are still complete, and the status of 1 tells a script that something was not written.
    const std::string nowhere = scratch.path("no/such/folder/gel.svg");
    const RunResult failed = scratch.run({"--gel", nowhere, file});
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, rows);
    EXPECT_NE(failed.err.find(nowhere + ": cannot write the gel: "), std::string::npos)
        << failed.err;

    // Never over an input, which is read before the gel is written, nor through a link to one.
    const std::string link = scratch.path("link.fa");
    // The link has a different name but leads to the same file, so comparing the two names as text
    // would not find the clash. The status of 2 and the unchanged content show that the run
    // stopped before it wrote anything there.
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    for (const std::string &target : {file, link}) {
        const RunResult clobber = scratch.run({"--gel", target, file});
        EXPECT_EQ(clobber.status, 2) << target;
        EXPECT_NE(clobber.err.find("would replace an input"), std::string::npos) << clobber.err;
        EXPECT_EQ(Scratch::read(file), kFixture);
    }
}

// Points while few, bins past the limit: the file is the same whatever the thread count, and
// the bins hold every record that has residues.
TEST_F(Program, GelIsTheSameWhateverTheThreadCount)
{
    std::mt19937_64 random(5);
    const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
    // The two sizes lie on either side of the 5,000 records up to which the gel draws points: 300
    // gives one point each, 12,000 gives bins.
    for (const std::size_t records : {300u, 12000u}) {
        std::string fasta;
        for (std::size_t i = 0; i < records; ++i) {
            fasta += ">r" + std::to_string(i) + "\n";
            // The start value is drawn once and then counted down, so each record has 5 to 404
            // residues.
            for (std::size_t n = 5 + random() % 400; n > 0; --n)
                fasta += letters[random() % letters.size()];
            fasta += "\n";
        }
        fasta += ">none\n";
        const std::string file = scratch.write("r.fa", fasta);
        std::string first;
        for (const char *threads : {"1", "3", "8"}) {
            const std::string svg = scratch.path(std::string("gel") + threads + ".svg");
            const RunResult r = scratch.run({"-t", threads, "--gel", svg, file});
            EXPECT_EQ(r.status, 1) << r.err; // the record without residues
            const std::string text = Scratch::read(svg);
            // The picture of the run with one thread becomes the reference for the others, so the
            // drawing may not depend on the order in which workers finish.
            if (first.empty())
                first = text;
            EXPECT_EQ(text, first) << threads << " threads, " << records << " records";
        }
        // The sum of the bins' counts must be the number of records with residues. The one named
        // none is in neither bins nor points and shows up in data-missing instead.
        std::uint64_t binned = 0;
        for (const std::string &n : attributes(first, "bin", "data-count"))
            binned += std::stoull(n);
        EXPECT_EQ(count(first, "class=\"point\""), records <= 5000 ? records : 0);
        EXPECT_EQ(binned, records <= 5000 ? 0 : records);
        EXPECT_EQ(attributes(first, "note", "data-missing"), std::vector<std::string>{"1"});
    }
}

// A careless --plot never costs a file: not an input (read before the plot is written), directly
// or through a link, and not the gel of the same run.
TEST_F(Program, PlotReplacesNoInputAndNoGel)
{
    const std::string file = scratch.write("f.fa", kFixture);
    const std::string link = scratch.path("link.fa");
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    const std::string svg = scratch.path("out.svg");
    const std::string svgLink = scratch.path("out-link.svg");
    // out.svg does not exist yet, so this link leads nowhere when the program starts. That is the
    // case tried after the table, which cannot be seen before the gel is there.
    ASSERT_EQ(::symlink(svg.c_str(), svgLink.c_str()), 0);
    // The third case turns the link round: the plot names the real file and the input is given by
    // the link. In the last one neither file exists, so the clash has to be found from the names
    // alone.
    const struct {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"--plot", file, file}, "would replace an input"},
        {{"--plot", link, file}, "would replace an input"},
        {{"--plot", file, "-", link}, "would replace an input"},
        {{"--plot", svg, "--gel", svg, file}, "name the same file"},
        {{"--plot", scratch.path("new.svg"), "--gel", scratch.path("new.svg"), file},
         "name the same file"},
    };
    for (const auto &c : cases) {
        const RunResult r = scratch.run(c.args, kFixture);
        EXPECT_EQ(r.status, 2) << c.args[1];
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(Scratch::read(file), kFixture);
        EXPECT_TRUE(r.out.empty());
    }
    // A link that ends where the gel is about to be written: found once the gel is there, and
    // the plot is not written over it.
    const RunResult late = scratch.run({"--plot", svgLink, "--gel", svg, file});
    // The clash appears only when the gel has been written, with the run well under way, so the
    // status is 1 and not the 2 of a command line refused at the start.
    EXPECT_EQ(late.status, 1);
    EXPECT_NE(late.err.find("name the same file"), std::string::npos) << late.err;
    // "Titration curve" is text of the plot, so its absence together with an <svg> element shows
    // that the file still holds the gel.
    EXPECT_EQ(Scratch::read(svg).find("Titration curve"), std::string::npos); // still the gel
    EXPECT_NE(Scratch::read(svg).find("<svg"), std::string::npos);

    // Standard output takes both, after the rows.
    for (const char *name : {"/dev/stdout", "-"}) {
        const RunResult both = scratch.run({"--plot", name, "--gel", "-", file});
        // Two XML declarations in one output mean that both pictures were written through the
        // stream and neither replaced the other.
        EXPECT_EQ(count(both.out, "<?xml"), 2u) << both.err;
    }
    EXPECT_NE(::access("-", F_OK), 0);
}

// Nor is a pK file the run has read, nor the input that arrives on standard input, whatever
// name leads to either: each is read before the picture is written.
TEST_F(Program, PicturesReplaceNoPkFileAndNoStandardInput)
{
    const std::string pk = velmora::testfiles::kCompletePkFile;
    const std::string keep = scratch.write("keep.pk", pk);
    const std::string link = scratch.path("keep-link.pk");
    ASSERT_EQ(::symlink(keep.c_str(), link.c_str()), 0);
    const std::string file = scratch.write("f.fa", kFixture);
    // The runner puts the text meant for standard input into this file, so its path and /dev/stdin
    // lead to the same file. This lets the test name standard input in a form that the program can
    // compare with a picture's target.
    const std::string in = scratch.path(".stdin"); // what the runner gives as standard input
    // The pK file is tried with the link on either side, as the target and as the file read.
    // Standard input is tried as the implied input, as "-", and after another file.
    const struct {
        std::vector<std::string> args; // after the picture's option and name
        std::string target;
        std::string message;
    } cases[] = {
        {{"--pk-file", keep, file}, keep, "would replace the --pk-file " + keep},
        {{"--pk-file", keep, file}, link, "would replace the --pk-file " + keep},
        {{"--pk-file", link, file}, keep, "would replace the --pk-file " + link},
        {{}, in, "would replace standard input"},
        {{"-"}, in, "would replace standard input"},
        {{}, "/dev/stdin", "would replace standard input"},
        {{file, "-"}, "/dev/stdin", "would replace standard input"},
    };
    for (const char *picture : {"--gel", "--plot"}) {
        for (const auto &c : cases) {
            std::vector<std::string> args = {picture, c.target};
            args.insert(args.end(), c.args.begin(), c.args.end());
            const RunResult r = scratch.run(args, kFixture);
            SCOPED_TRACE(std::string(picture) + " " + c.target);
            // Each refusal is a usage error with one exact line that names the option, the target
            // as it was typed and what it would have replaced. The reads after it check that both
            // files kept their bytes.
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, "velmora-cli: " + std::string(picture) + " " + c.target + " " +
                                 c.message + "; choose another name\n");
            EXPECT_TRUE(r.out.empty());
            EXPECT_EQ(Scratch::read(keep), pk);
            EXPECT_EQ(Scratch::read(in), kFixture);
        }
    }
    // A pK file read from standard input is read first too.
    const RunResult pkIn = scratch.run({"--gel", "/dev/stdin", "--pk-file", "-", file}, pk);
    // Here the FASTA comes from a file and it is the pK text that arrives on standard input, so
    // the check must cover each reader of that stream and not the sequence input alone.
    EXPECT_EQ(pkIn.status, 2);
    EXPECT_NE(pkIn.err.find("would replace standard input"), std::string::npos) << pkIn.err;
    EXPECT_EQ(Scratch::read(in), pk);
    // Standard input that the run does not read is no input of it.
    const RunResult unread = scratch.run({"--gel", in, file}, kFixture);
    // The run names its own input file and so never reads standard input. The target is then an
    // ordinary file, and the gel replaces its content.
    EXPECT_EQ(unread.err.find("would replace"), std::string::npos) << unread.err;
    EXPECT_NE(Scratch::read(in).find("<svg"), std::string::npos);
}

TEST_F(Program, RawSequenceAndStandardInput)
{
    // A text that does not start with ">" is one record, named after its file. The line end in the
    // middle is no skipped character: the row has 20 residues and 0 skipped.
    const std::string raw = scratch.write("raw.txt", "ACDEFGHIK\nLMNPQRSTVWY\n");
    EXPECT_EQ(split(scratch.run({raw}).out, '\t')[1],
              (std::vector<std::string>{raw, "20", "0", "2395.74", "7.35693"}));
    // Standard input with no FILE and with "-"; raw text there is named "-".
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{}, std::vector<std::string>{"-"}}) {
        EXPECT_EQ(scratch.run(args, "ACDEFGHIKLMNPQRSTVWY").out,
                  "id\tresidues\tskipped\tmass\tpI_EMBOSS\n-\t20\t0\t2395.74\t7.35693\n");
        // A record with a header keeps its own id on standard input, so the output must be that of
        // the same bytes read from a file.
        EXPECT_EQ(scratch.run(args, kFixture).out,
                  scratch.run({scratch.write("f.fa", kFixture)}).out);
    }
    // Files and standard input in the order given, one header.
    const RunResult both = scratch.run({raw, "-", "--no-header"}, ">x\nK\n");
    // The order of the rows is that of the arguments, and a raw record may be followed by a FASTA
    // one, because each input is judged by itself. The single K weighs 146.189, water included.
    EXPECT_EQ(both.out, raw + "\t20\t0\t2395.74\t7.35693\nx\t1\t0\t146.189\t9.70068\n");
}

TEST_F(Program, GzipByContentWhateverTheName)
{
    const std::string plain = scratch.run({scratch.write("f.fa", kFixture)}).out;
    // Two gzip members, one after the other, are one text. The cut at byte 40 falls between the CR
    // and the LF of the header ">two", so the line end has to be recognised across the border of
    // the members.
    const std::string packed =
        gzipCompress(kFixture.substr(0, 40)) + gzipCompress(kFixture.substr(40));
    for (const char *threads : {"1", "3"}) {
        // The first name ends in .gz, the second has no extension and standard input has no name
        // at all, so the format must be told from the bytes.
        EXPECT_EQ(scratch.run({"-t", threads, scratch.write("f.fa.gz", packed)}).out, plain);
        EXPECT_EQ(scratch.run({"-t", threads, scratch.write("noext", packed)}).out, plain);
        EXPECT_EQ(scratch.run({"-t", threads}, packed).out, plain);
    }
}

// A few megabytes with records of every size, one longer than the reader's blocks and one
// single line of several megabytes: every thread count gives the same rows, and they are the
// rows of the core's own functions on each record's sequence text.
TEST_F(Program, RowsInInputOrderWhateverTheThreads)
{
    std::mt19937_64 random(11);
    // The five letters after the twenty residues, X, B and the lower-case a, c and z, are the ones
    // the loop in add counts as skipped.
    const std::string letters = "ACDEFGHIKLMNPQRSTVWYXBacz";
    std::string text;
    std::string expected = "id\tresidues\tskipped\tmass\tpI_EMBOSS\tpI_Patrickios\n";
    // Adds one record to the input and its row to the expected output, so the two keep the same
    // order. A line end goes in after each line-th character, which the library has to pass over.
    // With a line of 100,000,000 the 6,000,000 letters stay on one line.
    const auto add = [&](const std::string &id, std::size_t length, std::size_t line,
                         const char *end) {
        std::string sequence = "M"; // a residue, whatever the random letters
        for (std::size_t i = 1; i < length; ++i) {
            sequence += letters[random() % letters.size()];
            if (i % line == line - 1)
                sequence += end;
        }
        text += ">" + id + " d\n" + sequence + "\n";
        const auto c = velmora::computeComposition(std::string_view(sequence));
        std::size_t skipped = 0;
        for (const char ch : sequence)
            skipped += ch == 'X' || ch == 'B' || ch == 'a' || ch == 'c' || ch == 'z';
        char row[256];
        // The indexes follow the order of the sets in the program's list: pkSets[0] is EMBOSS and
        // pkSets[5] is Patrickios, the two asked for below.
        std::snprintf(row, sizeof row, "%s\t%d\t%zu\t%.6g\t%.6g\t%.6g\n", id.c_str(), c.total,
                      skipped, c.mass, velmora::findVederozazazIzuvo(c, velmora::pkSets[0]),
                      velmora::findVederozazazIzuvo(c, velmora::pkSets[5]));
        expected += row;
    };
    for (int i = 0; i < 3000; ++i)
        add("r" + std::to_string(i), 20 + random() % 900, 60, "\n");
    // The long records stand between runs of short ones, so a mistake about where a long one ends
    // would spoil the rows after it. This one also ends its lines in CRLF, unlike its neighbours.
    add("long", 700000, 60, "\r\n");
    for (int i = 0; i < 500; ++i)
        add("s" + std::to_string(i), 1 + random() % 50, 60, "\n");
    add("oneline", 6000000, 100000000, "\n");
    add("last", 30, 60, "\n");

    const std::string file = scratch.write("big.fa", text);
    for (const char *threads : {"1", "2", "7"}) {
        const RunResult r = scratch.run({"-t", threads, "-s", "EMBOSS", "-s", "Patrickios", file});
        EXPECT_EQ(r.status, 0) << r.err;
        // EXPECT_TRUE is used because EXPECT_EQ would print several thousand rows twice on a
        // failure.
        EXPECT_TRUE(r.out == expected) << "threads " << threads;
    }
    const std::string packed = scratch.write("big.gz", gzipCompress(text, 1));
    EXPECT_TRUE(scratch.run({"-s", "EMBOSS", "-s", "Patrickios", packed}).out == expected);
}

// Tens of thousands of records of a few bytes, a third without residues: blocks whose rows and
// warnings leave in parts must still come out in input order, for the table and for curves.
TEST_F(Program, TinyRecordsAndTheirWarningsInInputOrder)
{
    std::string text;
    std::size_t empty = 0;
    for (int i = 0; i < 40000; ++i) {
        // Each third record, from t0 on, is a header and nothing more. The others hold a single M,
        // so rows and warnings alternate all the way through the file.
        text += ">t" + std::to_string(i) + (i % 3 == 0 ? "\n" : "\nM\n");
        empty += i % 3 == 0;
    }
    const std::string file = scratch.write("tiny.fa", text);
    const RunResult serial = scratch.run({"-t", "1", "-s", "all", file});
    // 40,000 rows and the header: a record without residues keeps its row of NA beside its
    // warning. Checking the run with one thread first matters, since it is the reference for the
    // rest.
    EXPECT_EQ(count(serial.out, "\n"), 40001u);
    EXPECT_EQ(count(serial.err, "no residue letters"), empty);
    EXPECT_NE(serial.out.find("\nt39998\t1\t0\t149.208\t"), std::string::npos);
    for (const char *threads : {"2", "8"}) {
        const RunResult r = scratch.run({"-t", threads, "-s", "all", file});
        EXPECT_TRUE(r.out == serial.out) << threads;
        EXPECT_TRUE(r.err == serial.err) << threads;
    }
    // The first 40,000 bytes are enough for curves, as each record with a residue gives 141 rows
    // over all scales. The size check makes certain that the output is large, more than 5 MiB, and
    // so tests output that leaves in parts.
    const std::string few = scratch.write("few.fa", text.substr(0, 40000));
    const RunResult curve = scratch.run({"-t", "1", "--curve", "-s", "all", few});
    EXPECT_GT(curve.out.size(), 5u << 20);
    EXPECT_TRUE(scratch.run({"-t", "6", "--curve", "-s", "all", few}).out == curve.out);
}

// One input that cannot be read to its end. rowsKept is a lower limit and not an exact count: the
// rows may hold more than that many records from before the fault.
struct BadInput {
    const char *name;
    std::string bytes;    // file content; "(missing)" or "(directory)" for those
    const char *message;  // part of the one-line message
    std::size_t rowsKept; // rows before the fault that must be in the output
};

// GoogleTest calls this to show the parameter in its messages. Without it the struct would be
// printed as raw bytes.
void PrintTo(const BadInput &c, std::ostream *os)
{
    *os << c.name;
}

class BadInputs : public ::testing::TestWithParam<BadInput>
{
};

// A cut at two thirds of the compressed bytes leaves the start of the stream intact, so records a
// and b can be decompressed and their rows must be in the output.
std::string truncatedGzip()
{
    std::string text = ">a\nKK\n>b\nDD\n";
    for (int i = 0; i < 5000; ++i)
        text += ">r" + std::to_string(i) + "\nACDEFGHIKLMNPQRSTVWY\n";
    const std::string packed = gzipCompress(text);
    return packed.substr(0, packed.size() * 2 / 3);
}

std::string corruptGzip()
{
    std::string packed = gzipCompress(">a\nKK\n>b\nDD\n");
    // A gzip member ends with four bytes of CRC and four of length, so the fifth byte from the end
    // belongs to the CRC. The data still decompresses in full, and the fault shows only when the
    // checksum is compared.
    packed[packed.size() - 5] = static_cast<char>(packed[packed.size() - 5] ^ 1);
    return packed;
}

TEST_P(BadInputs, OneLineNamingTheFileNonZeroExitRowsKept)
{
    const BadInput &c = GetParam();
    Scratch scratch;
    std::string file = scratch.path("input");
    // The missing case creates nothing at the path, so the name passed to the program leads
    // nowhere. The other words stand for the file's own content.
    if (c.bytes == "(directory)")
        mkdir(file.c_str(), 0755);
    else if (c.bytes != "(missing)")
        scratch.write("input", c.bytes);
    const std::string good = scratch.write("good.fa", ">g\nGGG\n");
    for (const char *threads : {"1", "4"}) {
        const RunResult r = scratch.run({"-t", threads, "--no-header", file, good});
        EXPECT_EQ(r.status, 1) << threads;
        // One line, naming the file; then the next file is read all the same.
        EXPECT_EQ(count(r.err, "\n"), 1u) << r.err;
        // rfind with position 0 can match only at the start, so the line must begin with the
        // program's name and the file's path.
        EXPECT_EQ(r.err.rfind("velmora-cli: " + file + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        const auto rows = split(r.out, '\t');
        // The extra 1 is the row of good.fa, which comes last and shows that the fault ended one
        // input and not the run.
        ASSERT_GE(rows.size(), c.rowsKept + 1) << r.out;
        EXPECT_EQ(rows.back()[0], "g");
        if (c.rowsKept > 0) {
            EXPECT_EQ(rows[0][0], "a");
        }
    }
}

// Texts with zero bytes are built with an explicit length, since a plain literal would end at the
// first zero. The little-endian UTF-32 mark begins with the two bytes of the UTF-16 one, so the
// two cases together check that the longer mark is recognised. The xz bytes are split because the
// digit 7 would otherwise join the hex escape before it.
INSTANTIATE_TEST_SUITE_P(
    Table, BadInputs,
    ::testing::Values(BadInput{"Missing", "(missing)", "No such file or directory", 0},
                      BadInput{"Directory", "(directory)", "Is a directory", 0},
                      BadInput{"Empty", "", "empty file", 0},
                      BadInput{"EmptyGzip", gzipCompress(""), "empty input", 0},
                      BadInput{"WhiteSpaceOnly", "\n \r\n\t\n", "only white space", 0},
                      BadInput{"BinaryFromTheStart",
                               std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "binary data", 0},
                      BadInput{"ZeroByteInARecord",
                               std::string(">a\nKK\n>b\nDD\n>c\nAC\0GT\n>d\nK\n", 27),
                               "record c: binary data", 2},
                      BadInput{"TruncatedGzip", truncatedGzip(), "truncated gzip", 2},
                      BadInput{"CorruptGzip", corruptGzip(), "corrupt gzip", 0},
                      BadInput{"Xz",
                               std::string("\xfd"
                                           "7zXZ\0\0\x04\xe6\xd6\xb4\x46",
                                           12),
                               "xz", 0},
                      BadInput{"Utf16LittleEndian", std::string("\xff\xfe>\0a\0\n\0K\0", 10),
                               "UTF-16 (little-endian) text is not supported", 0},
                      BadInput{"Utf16BigEndian", std::string("\xfe\xff\0>\0a\0\n\0K", 10),
                               "UTF-16 (big-endian) text is not supported", 0},
                      BadInput{"Utf32LittleEndian", std::string("\xff\xfe\0\0>\0\0\0", 8),
                               "UTF-32 (little-endian) text is not supported", 0},
                      BadInput{"Utf32BigEndian", std::string("\0\0\xfe\xff\0\0\0>", 8),
                               "UTF-32 (big-endian) text is not supported", 0},
                      BadInput{"OverlongId",
                               ">a\nKK\n>b\nDD\n>" + std::string(70000, 'x') + "\nGG\n",
                               "record id longer than", 2}),
    [](const ::testing::TestParamInfo<BadInput> &info) { return std::string(info.param.name); });

TEST_F(Program, CrlfLoneCrAndLfGiveTheSameRows)
{
    std::string crlf;
    std::string cr; // old Mac files
    for (const char c : kFixture) {
        // The fixture already has CRLF in one record, so a CR is added only where none stands
        // before the LF. Otherwise those lines would end in two CRs.
        if (c == '\n' && (crlf.empty() || crlf.back() != '\r'))
            crlf += '\r';
        crlf += c;
        // Each line end becomes one CR. In a CRLF the CR has been copied already, so the LF adds
        // nothing. Two LFs in a row would also collapse into one CR, which does no harm as
        // kFixture has no empty line.
        if (c == '\n' && (cr.empty() || cr.back() != '\r'))
            cr += '\r';
        else if (c != '\n')
            cr += c;
    }
    for (const char *threads : {"1", "3"}) {
        EXPECT_EQ(scratch.run(withWindowSets({"-t", threads, scratch.write("crlf.fa", crlf)})).out,
                  kTableAllSets);
        EXPECT_EQ(scratch.run(withWindowSets({"-t", threads, scratch.write("cr.fa", cr)})).out,
                  kTableAllSets);
    }
    // With no LF in the whole text, a reader that knew only LF would take it for a single header
    // line. Two rows and no warning show that each CR ended a line.
    const RunResult two = scratch.run({"--no-header"}, ">a\rACDEK\r>b\rKKKK\r");
    EXPECT_EQ(split(two.out, '\t').size(), 2u) << two.out;
    EXPECT_EQ(two.status, 0) << two.err;
}

// A byte-order mark at the start of the text, after decompression: UTF-8's is skipped, the
// others name the encoding instead of passing for binary data or for residues.
TEST_F(Program, ByteOrderMarks)
{
    std::string large;
    // The fixture is repeated until it is at least 3 MiB, so the text with the mark in front is
    // large as well and its three bytes move the rest against the block borders.
    while (large.size() < (3 << 20))
        large += kFixture;
    const std::string plain = scratch.run({"-s", "all", scratch.write("f.fa", kFixture)}).out;
    const std::string largePlain = scratch.run({"-s", "all", scratch.write("l.fa", large)}).out;
    const std::string marked = "\xef\xbb\xbf" + kFixture;
    for (const char *threads : {"1", "4"}) {
        EXPECT_EQ(
            scratch.run({"-s", "all", "-t", threads, scratch.write("l.fa", "\xef\xbb\xbf" + large)})
                .out,
            largePlain);
        // The compressed form has the mark inside the stream, so it can be seen only after
        // decompression. The same rows are asked of both.
        for (const std::string &bytes : {marked, gzipCompress(marked)}) {
            const RunResult r =
                scratch.run({"-s", "all", "-t", threads, scratch.write("b.fa", bytes)});
            EXPECT_EQ(r.out, plain) << threads;
        }
    }
}

// Rows of every record that was complete when the data ended, whatever came after it.
struct Ending {
    // The name becomes the test's name through the generator at the end of the table, so it may
    // hold letters, digits and underscores only.
    const char *name;
    std::string bytes;
    int status;
    const char *message; // in the one message, or "" for none
};

// Gives GoogleTest a readable name for the case in place of the bytes of the struct.
void PrintTo(const Ending &c, std::ostream *os)
{
    *os << c.name;
}

class Endings : public ::testing::TestWithParam<Ending>
{
};

TEST_P(Endings, NoCompleteRecordIsLost)
{
    const Ending &c = GetParam();
    Scratch scratch;
    const std::string file = scratch.write("in", c.bytes);
    for (const char *threads : {"1", "4"}) {
        const RunResult r = scratch.run({"--no-header", "-t", threads, file});
        EXPECT_EQ(r.status, c.status) << threads << r.err;
        const auto rows = split(r.out, '\t');
        // Both records must be there and no third row may follow, even where another gzip member
        // with a record c comes after the zeros.
        ASSERT_EQ(rows.size(), 2u) << r.out;
        EXPECT_EQ(rows[0][0], "a");
        EXPECT_EQ(rows[1][0], "b");
        EXPECT_EQ(rows[1][1], "2");
        // An empty message stands for a clean end, in which case nothing at all may be written to
        // standard error.
        if (*c.message == '\0') {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(count(r.err, "\n"), 1u) << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
    }
}

const std::string kTwoRecords = ">a\nKK\n>b\nDD\n";

// Zero bytes after a gzip stream are accepted as padding, with status 0. Anything else there is
// reported with status 1, including a valid member behind zeros and the single byte 0x1f, which is
// only the first half of the gzip magic. The rows already read stay in each case.
INSTANTIATE_TEST_SUITE_P(
    Table, Endings,
    ::testing::Values(
        Ending{"Plain", kTwoRecords, 0, ""}, Ending{"Gzip", gzipCompress(kTwoRecords), 0, ""},
        Ending{"GzipWithZeroPadding", gzipCompress(kTwoRecords) + std::string(512, '\0'), 0, ""},
        Ending{"GzipMembersWithZeroPadding",
               gzipCompress(">a\nKK\n") + gzipCompress(">b\nDD\n") + std::string(3, '\0'), 0, ""},
        Ending{"GzipThenText", gzipCompress(kTwoRecords) + "trailing", 1,
               "unexpected data after the end of the gzip stream"},
        Ending{"GzipThenZerosThenText", gzipCompress(kTwoRecords) + std::string(100, '\0') + "x", 1,
               "unexpected data after the end of the gzip stream"},
        Ending{"GzipThenZerosThenAMember",
               gzipCompress(kTwoRecords) + std::string(4, '\0') + gzipCompress(">c\nK\n"), 1,
               "unexpected data after the end of the gzip stream"},
        Ending{"GzipThenAByteOfMagic", gzipCompress(kTwoRecords) + "\x1f", 1,
               "unexpected data after the end of the gzip stream"}),
    [](const ::testing::TestParamInfo<Ending> &info) { return std::string(info.param.name); });

// Where one input holds several faults, or a fault far from a block's start, the message is
// the first fault's in input order, the same whatever the thread count.
TEST_F(Program, OneInputOneMessageWhateverTheThreads)
{
    // 70,000 lines of eleven bytes make a record of 770,000 bytes, so a fault at its end lies far
    // from the header that the message has to name.
    std::string longRecord = ">a\nKK\n>long\n";
    for (int i = 0; i < 70000; ++i)
        longRecord += "ACDEFGHIKL\n";
    // Two faults in one stream: a zero byte in record b, and a checksum spoiled on the next line,
    // which can be checked only when the stream has ended. The zero byte comes first in the input,
    // so it is the one to be reported.
    std::string corrupt =
        gzipCompress(">a\nKK\n>c\n" + std::string(200, 'G') + std::string("\n>b\nD\0D\n", 9));
    corrupt[corrupt.size() - 6] = static_cast<char>(corrupt[corrupt.size() - 6] ^ 1); // the CRC
    std::string many;
    for (int i = 0; i < 30000; ++i)
        many += ">r" + std::to_string(i) + "\nACDEFGHIK\n";
    // The search for ">" from the middle on finds the start of a record, so the faulty record z
    // goes in between two whole ones.
    const std::size_t middle = many.find('>', many.size() / 2);
    const std::string zeroInTheMiddle =
        many.substr(0, middle) + std::string(">z\nA\0A\n", 7) + many.substr(middle);
    std::string cutGzip = gzipCompress(zeroInTheMiddle);
    // The cut takes the last tenth of the compressed bytes, while the zero byte stands in the
    // middle of the text. The zero byte is met first, and its message must win over that of the
    // cut stream.
    cutGzip.resize(cutGzip.size() * 9 / 10);
    const struct {
        const char *name;
        std::string bytes;
        const char *message;
    } cases[] = {
        {"long id", ">a\nKK\n>" + std::string(1 << 20, 'x') + "\nGG\n",
         "record id longer than 65536 bytes, starting "
         "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\n"},
        {"zero byte before a corrupt checksum", corrupt, "record b: binary data"},
        {"zero byte in a long record", longRecord + std::string("KK\0K\n>z\nK\n", 10),
         "record long: binary data"},
        {"zero byte in a cut gzip stream", cutGzip, "record z: binary data"},
        {"zero byte after many records", many + std::string(">z\nA\0A\n", 7),
         "record z: binary data"},
        // Files large enough for the workers to read parts of them by themselves.
        {"zero byte in a large file", many + many + many + zeroInTheMiddle + many,
         "record z: binary data"},
        {"zero byte in a long record of a large file",
         many + many + many + longRecord + std::string("KK\0K\n>z\nK\n", 10) + many,
         "record long: binary data"},
        {"long id in a large file",
         many + many + many + ">" + std::string(1 << 20, 'y') + "\nGG\n" + many,
         "record id longer than 65536 bytes, starting yyyy"},
    };
    for (const auto &c : cases) {
        const std::string file = scratch.write("in", c.bytes);
        const RunResult one = scratch.run({"-t", "1", file});
        EXPECT_EQ(one.status, 1) << c.name;
        EXPECT_EQ(count(one.err, "\n"), 1u) << c.name << ": " << one.err;
        EXPECT_NE(one.err.find(c.message), std::string::npos) << c.name << ": " << one.err;
        for (const char *threads : {"2", "8"}) {
            // The run with one thread has been checked against the expected text, so the others
            // need only equal it. Comparing the rows too shows that the output stops at the same
            // record however the file was divided.
            const RunResult r = scratch.run({"-t", threads, file});
            EXPECT_EQ(r.err, one.err) << c.name << ", " << threads << " threads";
            EXPECT_TRUE(r.out == one.out) << c.name << ", " << threads << " threads";
        }
    }
}

// A record's id in a message is shown as any text of the user's is: its first 40 bytes, so that
// a 60,000-byte id makes a short line, for a warning and a fault alike.
TEST_F(Program, MessagesCutALongIdAsEveryQuotedText)
{
    // 60,000 bytes is below the 65,536 at which an id is refused, so the record is accepted and
    // its id reaches the message through the ordinary path.
    const std::string id(60000, 'x');
    const std::string shown = std::string(40, 'x') + "...";
    const struct {
        const char *name;
        std::vector<std::string> options;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"no residues", {}, ">" + id + "\n123\n", "record " + shown + ": no residue letters"},
        {"zero byte",
         {},
         ">" + id + std::string("\nK\0K\n", 5),
         "record " + shown + ": binary data (a zero byte)"},
        {"no ProForma",
         {"--proforma"},
         ">" + id + "\nPEP[Nonsense]\n",
         "record " + shown +
             ": column 4: unknown modification 'Nonsense' (see --help for the ones known)"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = c.options;
        args.push_back(scratch.write("in", c.bytes));
        const RunResult r = scratch.run(args);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        // The limit of 200 bytes for the whole of err catches a message that quotes the cut id
        // once and then the full one somewhere else.
        EXPECT_LT(r.err.size(), 200u) << c.name;
    }
}

// --input lines: a peptide list, one record per line, named by its sequence.
TEST_F(Program, PeptideListsGiveTheRowsOfTheSameSequencesAsFasta)
{
    // Each line tries one rule: text after the first word is a note, empty and blank lines give no
    // record, leading spaces are passed over, a lone CR ends a line as LF and CRLF do, and the
    // last line needs no line end. Five records remain.
    const std::string list = "PEPTIDEK some note\n\n  ACDK\r\nKK\tx\rGGxG\n \t\nDDHR";
    // The same five words as FASTA, each under a header equal to its sequence, which is how the
    // list names them. GGxG keeps the x in its id though it is skipped as a residue.
    const std::string fasta =
        ">PEPTIDEK\nPEPTIDEK\n>ACDK\nACDK\n>KK\nKK\n>GGxG\nGGxG\n>DDHR\nDDHR\n";
    const std::string expected = scratch.run({"-s", "all", scratch.write("p.fa", fasta)}).out;
    for (const char *threads : {"1", "3"}) {
        const RunResult r = scratch.run(
            {"--input", "lines", "-s", "all", "-t", threads, scratch.write("p.txt", list)});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, expected);
    }
    // A header line is a word like any other in a list; FASTA stays the default.
    EXPECT_EQ(split(scratch.run({"--input=lines", "--no-header"}, ">x\nKK\n").out, '\t').size(),
              2u);
    // As FASTA the first line is a header and one record results, while the list above makes two
    // rows of the same bytes, the first of them without residues. The value is accepted in any
    // case of letters.
    EXPECT_EQ(split(scratch.run({"--input=FASTA", "--no-header"}, ">x\nKK\n").out, '\t').size(),
              1u);
    const RunResult bad = scratch.run({"--input", "csv"}, "KK\n");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("unknown input 'csv'; valid inputs: fasta, lines"), std::string::npos);
}

// A list line longer than an id (here longer than a block too) is computed as the same
// sequence in FASTA is, under its first 65536 bytes, and the lines after it are read.
TEST_F(Program, PeptideListLineOfAnyLength)
{
    std::mt19937 rng(12);
    std::string word;
    for (int i = 0; i < 300000; ++i)
        word += "ACDEFGHIKLMNPQRSTVWY"[rng() % 20];
    const std::string list = "PEPK\n" + word + " note\nGGK\n";
    // The expected id is cut by hand to 65,536 bytes while the sequence stays whole. A FASTA
    // header longer than that would be refused, so the cut form is also the longest that can be
    // compared.
    const std::string fasta =
        ">PEPK\nPEPK\n>" + word.substr(0, 65536) + "\n" + word + "\n>GGK\nGGK\n";
    // The variable holds one of two options, so the plain reading and the ProForma reading are
    // both tried on a word of 300,000 letters.
    for (const char *proforma : {"--mono", "--proforma"}) {
        const RunResult expected =
            scratch.run({proforma, "-s", "all", scratch.write("p.fa", fasta)});
        ASSERT_EQ(expected.status, 0) << expected.err;
        for (const char *threads : {"1", "3"}) {
            const RunResult r = scratch.run({"--input", "lines", proforma, "-s", "all", "-t",
                                             threads, scratch.write("p.txt", list)});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, expected.out) << proforma << " " << threads;
        }
    }
    EXPECT_NE(scratch.run({"--help"}).out.find("65536"), std::string::npos);
}

// Peptides by the hundred thousand, in FASTA and as a list: blocks of thousands of records
// each, and the same rows, those of the core's own functions, at every thread count.
TEST_F(Program, PeptidesInInputOrderWhateverTheThreads)
{
    std::mt19937_64 random(12);
    const std::string letters = "ACDEFGHIKLMNPQRSTVWYX";
    std::string fasta;
    std::string list;
    std::string expected = "id\tresidues\tskipped\tmass\tpI_EMBOSS\tpI_Rodwell\n";
    for (int i = 0; i < 100000; ++i) {
        std::string peptide;
        const std::size_t length = 6 + random() % 25;
        for (std::size_t k = 0; k + 1 < length; ++k)
            peptide += letters[random() % letters.size()];
        // The last letter is always K or R, so a peptide of X alone cannot arise and each run can
        // be expected to end with status 0. With it the length is 6 to 30.
        peptide += random() % 2 ? 'K' : 'R';
        fasta += ">" + peptide + "\n" + peptide + "\n";
        // Each seventh line ends in CRLF, so both line ends occur all through the list.
        list += peptide + (i % 7 == 0 ? "\r\n" : "\n");
        const auto c = velmora::computeComposition(std::string_view(peptide));
        std::size_t skipped = 0;
        for (const char ch : peptide)
            skipped += ch == 'X';
        char row[256];
        // pkSets[4] is Rodwell, the second set asked for below. The id is the peptide itself, X
        // included, in both input forms, so one expected text serves for both.
        std::snprintf(row, sizeof row, "%s\t%d\t%zu\t%.6g\t%.6g\t%.6g\n", peptide.c_str(), c.total,
                      skipped, c.mass, velmora::findVederozazazIzuvo(c, velmora::pkSets[0]),
                      velmora::findVederozazazIzuvo(c, velmora::pkSets[4]));
        expected += row;
    }
    const std::string fastaFile = scratch.write("p.fa", fasta);
    const std::string listFile = scratch.write("p.txt", list);
    for (const char *threads : {"1", "2", "7"}) {
        const RunResult a =
            scratch.run({"-t", threads, "-s", "EMBOSS", "-s", "Rodwell", fastaFile});
        EXPECT_EQ(a.status, 0) << a.err;
        EXPECT_TRUE(a.out == expected) << "FASTA, threads " << threads;
        const RunResult b = scratch.run(
            {"-t", threads, "--input", "lines", "-s", "EMBOSS", "-s", "Rodwell", listFile});
        EXPECT_EQ(b.status, 0) << b.err;
        EXPECT_TRUE(b.out == expected) << "lines, threads " << threads;
    }
}

// Each --charge-at pH names its columns to six significant digits; two that agree there are
// refused, naming both, rather than given two columns (and JSON keys) of one name.
TEST_F(Program, ChargeAtColumnsHaveUniqueNames)
{
    // Six significant digits decide. 7.400004 is written as 7.4 and clashes, while 7.40001 needs
    // all six and stays apart. 13.99999949 rounds up to 14, and minus zero shares the name of
    // zero.
    const struct {
        const char *first;
        const char *second;
        const char *shared; // the column both would name, or null when they differ
    } cases[] = {
        {"7.4", "7.400004", "charge_pH7.4_"}, {"7.4", "7.40", "charge_pH7.4_"},
        {"0", "-0", "charge_pH0_"},           {"13.99999949", "14", "charge_pH14_"},
        {"7.4", "7.40001", nullptr},          {"0", "0.0000001", nullptr},
    };
    for (const auto &c : cases) {
        const RunResult r = scratch.run({"-s", "EMBOSS", "-s", "Solomon", "--charge-at", c.first,
                                         "--charge-at", c.second, "--format", "csv"},
                                        ">a\nACDEK\n");
        if (c.shared) {
            EXPECT_EQ(r.status, 2) << c.second;
            EXPECT_NE(r.err.find(std::string("'") + c.first + "' and '" + c.second + "'"),
                      std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find(c.shared), std::string::npos) << r.err;
            EXPECT_TRUE(r.out.empty());
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string header = r.out.substr(0, r.out.find('\n'));
        std::vector<std::string> names = split(header, ',').at(0);
        // Four columns before the pIs, two pIs, and one charge for each of two pHs under two sets
        // make ten.
        EXPECT_EQ(names.size(), 4 + 2 + 2 * 2u);
        // Sorting brings equal names together, so adjacent_find reaches the end only if no name
        // occurs twice.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << header;
    }
}

TEST_F(Program, CommandLineErrors)
{
    // The message lists the valid names in the order of the table, which makes this the place that
    // fails when a scale is added or renamed.
    const RunResult set = scratch.run({"-s", "Emboss2"});
    EXPECT_EQ(set.status, 2);
    EXPECT_NE(set.err.find("unknown pK set 'Emboss2'; valid names: EMBOSS, DTASelect, Solomon, "
                           "Sillero, Rodwell, Patrickios, Wikipedia, IPC2_protein, IPC2_peptide, "
                           "IPC_protein, IPC_peptide, Grimsley, Lehninger, Bjellqvist, Toseland, "
                           "Thurlkill, Nozaki, Dawson, Velmora, all"),
              std::string::npos)
        << set.err;
    EXPECT_TRUE(set.out.empty());
    // Three kinds of mistake are mixed here: values outside their range, texts a lenient number
    // parser would take ("0x7", "7 ", "+2"), and options without the one they depend on, such as
    // --step without --curve. --gel-set Solomon fails because only EMBOSS is computed by default.
    for (const std::vector<std::string> &args : {std::vector<std::string>{"--format", "xml"},
                                                 {"--threads", "0"},
                                                 {"--charge-at", "x"},
                                                 {"--charge-at", "15"},
                                                 {"--charge-at", "0x7"},
                                                 {"--charge-at", "7 "},
                                                 {"--threads", "+2"},
                                                 {"--step", "0"},
                                                 {"--bogus"},
                                                 {"-s"},
                                                 {"--step", "1"},
                                                 {"--gel-set", "EMBOSS"},
                                                 {"--gel", "g.svg", "--gel-set", "Solomon"},
                                                 {"--gel", "g.svg", "--curve"},
                                                 {"--gel", ""},
                                                 {"--decimals", "6"},
                                                 {"--exact", "--decimals", "3"},
                                                 {"--exact", "--decimals", "10"}}) {
        const RunResult r = scratch.run(args, ">a\nK\n");
        EXPECT_EQ(r.status, 2) << args[0];
        // A usage error points to the help and leaves standard output empty, so a script that
        // reads the rows cannot mistake part of one for a result.
        EXPECT_NE(r.err.find("Try 'velmora-cli --help'"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

// An option the run would not use is refused, naming both options, rather than ignored.
TEST_F(Program, OptionsTheRunWouldIgnoreAreRefused)
{
    const std::string fasta = scratch.write("a.fa", ">a\nACDEK\n");
    const std::string gel = scratch.path("g.svg");
    const std::string plot = scratch.path("p.svg");
    // ignored is the option that would have no effect and by the one that causes it; both must be
    // named in the message. The FASTA path is kept as a pointer into fasta, which outlives the
    // table.
    const struct {
        std::vector<std::string> args;
        const char *ignored;
        const char *by;
    } refused[] = {
        {{"--curve", "--exact"}, "--exact", "--curve"},
        {{"--curve", "--exact", "--decimals", "9", "--plot", plot}, "--decimals", "--curve"},
        {{"--curve", "--mono"}, "--mono", "--curve"},
        {{"--list-sets", "--format", "json"}, "--format", "--list-sets"},
        {{"--list-sets", "-s", "all"}, "--set", "--list-sets"},
        {{"--list-sets", "--show-set", "EMBOSS"}, "--show-set", "--list-sets"},
        {{"--list-sets", fasta}, fasta.c_str(), "--list-sets"},
        {{"--show-set", "EMBOSS", "--gel", gel}, "--gel", "--show-set"},
        {{"--show-set", "EMBOSS", "--no-header"}, "--no-header", "--show-set"},
    };
    for (const auto &c : refused) {
        const RunResult r = scratch.run(c.args, ">a\nACDEK\n");
        EXPECT_EQ(r.status, 2) << c.ignored;
        EXPECT_NE(r.err.find(c.ignored), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.by), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << c.ignored;
    }
    // Some of the refused command lines name a gel or a plot, so this also shows that a refusal
    // comes before any picture is opened.
    EXPECT_FALSE(std::ifstream(gel).good());
    EXPECT_FALSE(std::ifstream(plot).good());
    // Where the options do act, or --help, which wins over the rest.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--curve", "--exact", "--plot", plot},
          {"--list-sets", "--no-header"},
          {"--format", "csv", "--no-header"},
          {"--format", "json", "--no-header"},
          {"--exact", "--decimals", "6", "--mono"},
          {"--help", "--format", "json", "--no-header"}}) {
        // The first of these shows when --exact may go with --curve: the plot's legend has pIs, so
        // the option has something to act on.
        const RunResult r = scratch.run(args, ">a\nACDEK\n");
        EXPECT_EQ(r.status, 0) << args[0] << " " << args[1] << ": " << r.err;
    }
}

// More decimals of the same exact root: the four-decimal text is the longer one rounded.
TEST_F(Program, ExactRootWithMoreDecimals)
{
    const RunResult four = scratch.run({"--exact", "--no-header"}, ">a\nACDEK\n");
    const RunResult nine =
        scratch.run({"--exact", "--decimals", "9", "--no-header"}, ">a\nACDEK\n");
    ASSERT_EQ(four.status, 0) << four.err;
    ASSERT_EQ(nine.status, 0) << nine.err;
    const std::string shortText = split(four.out, '\t').at(0).at(4);
    const std::string longText = split(nine.out, '\t').at(0).at(4);
    EXPECT_EQ(longText.size() - longText.find('.'), 10u) << longText;
    // The nine-decimal text is rounded here and compared as text, so both outputs must come from
    // one root. The check for a length of 10 counts the point and nine decimals.
    char rounded[32];
    std::snprintf(rounded, sizeof rounded, "%.4f", std::stod(longText));
    EXPECT_EQ(shortText, rounded);
}

TEST_F(Program, HelpAndVersion)
{
    const RunResult help = scratch.run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: velmora-cli [OPTION]... [FILE]...", 0), 0u);
    for (const char *option : {"--set", "--format", "--charge-at", "--exact", "--curve", "--step",
                               "--plot", "--gel", "--gel-set", "--threads", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    const RunResult version = scratch.run({"-V"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("velmora-cli (Velmora) ", 0), 0u);
}

// Each status once, in order, and what a user looks up under the one it belongs to only.
TEST_F(Program, HelpsExitStatusSectionHasOneEntryPerStatus)
{
    // The section is parsed out of the help's text, so the test reads what the user reads.
    const std::vector<ExitStatusEntry> entries = exitStatusEntries(scratch.run({"--help"}).out);
    ASSERT_EQ(entries.size(), 3u);
    for (int status = 0; status < 3; ++status)
        EXPECT_EQ(entries[static_cast<std::size_t>(status)].status, status)
            << entries[static_cast<std::size_t>(status)].text;
    const struct {
        int status;
        const char *phrase;
    } cases[] = {{0, "every record was computed"}, {1, "without residues"}, {1, "ProForma"},
                 {1, "cannot be written"},         {2, "command line"},     {2, "--pk-file"}};
    // Both sides are booleans: a phrase must be found in the entry of its status and must be
    // missing from the other two.
    for (const auto &c : cases)
        for (const ExitStatusEntry &entry : entries)
            EXPECT_EQ(entry.text.find(c.phrase) != std::string::npos, entry.status == c.status)
                << c.phrase << " in " << entry.status << ": " << entry.text;
}

// Whatever the program prints, a full disk is a failure with a message, never status 0.
TEST_F(Program, WriteErrorOnStandardOutputExitsOne)
{
    for (const std::vector<std::string> &args : {std::vector<std::string>{"--help"},
                                                 {"--version"},
                                                 {"--list-sets"},
                                                 {"--show-set", "EMBOSS"},
                                                 {"-s", "all"}}) {
        // Each write to /dev/full fails with ENOSPC. The last argument sends standard output
        // there, while standard error stays readable for the message.
        const RunResult r = scratch.run(args, ">a\nACDEK\n", "/dev/full");
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_NE(r.err.find("standard output"), std::string::npos) << args[0] << ": " << r.err;
        EXPECT_NE(r.err.find(std::strerror(ENOSPC)), std::string::npos) << args[0] << ": " << r.err;
    }
}

// The rows stopped at a full disk: a gel or plot of what was read so far would pass for the whole
// input's, so neither is written, and each is named.
TEST_F(Program, WriteErrorOnTheRowsWritesNoGelNorPlot)
{
    const std::string gel = scratch.path("g.svg");
    const std::string plot = scratch.path("p.svg");
    for (const char *threads : {"1", "3"}) {
        // Both records can be computed, so the failing write is the only reason for the pictures
        // to be missing. The run with three threads checks that the error also reaches the end
        // when workers make the rows.
        const RunResult r = scratch.run({"-t", threads, "--gel", gel, "--plot", plot},
                                        ">a\nACDEK\n>b\nKKDE\n", "/dev/full");
        EXPECT_EQ(r.status, 1) << threads;
        EXPECT_NE(
            r.err.find("write error on standard output: " + std::string(std::strerror(ENOSPC))),
            std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(gel + ": not written"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(plot + ": not written"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(gel));
        EXPECT_FALSE(std::filesystem::exists(plot));
    }
}

// Prints a number the way the table does by default, so that values of the plain implementation
// can be compared as text. Callers choose "NA" themselves for a sequence without residues.
std::string g6(double x)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", x);
    return buffer;
}

// The sequences of kFixture's records, in order, for the plain implementation.
const char *const kFixtureSequences[] = {"ACDEFGHIKLMNPQRSTVWY", "GGGxx", "", "KKKK", "DDYCHUBZ*"};

TEST_F(Program, AllIsEveryScaleInTheTablesOrder)
{
    const std::string file = scratch.write("f.fa", kFixture);
    const auto rows = split(scratch.run({"-s", "all", file}).out, '\t');
    const auto seven = split(kTableAllSets, '\t');
    ASSERT_EQ(rows.size(), 6u);
    // The published scales, then the fitted one, which the next tests read back.
    ASSERT_EQ(rows[0].size(), 4 + std::size(velmora::plain::kPublished) + 1);
    EXPECT_EQ(rows[0].back(), "pI_Velmora");
    for (std::size_t s = 0; s < std::size(velmora::plain::kPublished); ++s) {
        const velmora::plain::Published &scale = velmora::plain::kPublished[s];
        EXPECT_EQ(rows[0][4 + s], std::string("pI_") + scale.name);
        for (std::size_t r = 1; r < rows.size(); ++r) {
            const std::string sequence = kFixtureSequences[r - 1];
            // Row r belongs to sequence r - 1, as row 0 is the header. tenSteps repeats the
            // program's default search, so the texts must agree to the last digit and not merely
            // come close to the root.
            const std::string want =
                sequence.empty() ? "NA" : g6(velmora::plain::Plain(scale, sequence).tenSteps());
            EXPECT_EQ(rows[r][4 + s], want) << scale.name << ", " << rows[r][0];
            // The first seven scales are also compared with kTableAllSets, which ties the plain
            // implementation used here to the numbers of the separate script.
            if (s < 7) {
                EXPECT_EQ(rows[r][4 + s], seven[r][4 + s]);
            }
        }
    }
    // Names in any case; the columns keep the table's spelling, in the command line's order.
    const auto some = split(
        scratch.run({"-s", "dawson", "-s", "IPC2_PROTEIN", "-s", "bjellqvist", file}).out, '\t');
    EXPECT_EQ(some[0], (std::vector<std::string>{"id", "residues", "skipped", "mass", "pI_Dawson",
                                                 "pI_IPC2_protein", "pI_Bjellqvist"}));
    // The offsets are places in the list of scales, counted from 0: Dawson is 17, IPC2_protein 7
    // and Bjellqvist 13. Asking for them in another order must move the columns and leave the
    // values alone.
    EXPECT_EQ(some[1][4], rows[1][4 + 17]);
    EXPECT_EQ(some[1][5], rows[1][4 + 7]);
    EXPECT_EQ(some[4][6], rows[4][4 + 13]);
}

// A scale fitted to peptides run on longer records says so once, after the rows, whatever the
// threads.
TEST_F(Program, PeptideScalesNoteRecordsLongerThanTheyWereFittedTo)
{
    // Each third of the 300 records has 61 + i residues and the rest exactly 60, so 100 are longer
    // than 60 and a length equal to the limit does not count. Beyond 70 lie those with i from 12
    // to 297, which makes 96.
    std::string proteins;
    for (int i = 0; i < 300; ++i)
        proteins +=
            ">p" + std::to_string(i) + "\n" +
            std::string(static_cast<std::size_t>(i % 3 == 0 ? 61 + i : 60), "KDEAG"[i % 5]) + "\n";
    const std::string fasta = scratch.write("proteins.fa", proteins);
    const std::string peptides =
        scratch.write("peptides.txt", "ACDK\nEEGKR\n" + std::string(60, 'K') + "\n");
    // A pK file can state its own longest peptide, here 70, so the note has to be made for each
    // limit and not for the built-in 60 alone.
    const std::string lab = scratch.write("lab.pk", velmora::testfiles::completePkFile("lab") +
                                                        "fitted.longest 70\nfitted.median 12\n");
    const std::string note100 = "velmora-cli: note: 100 records are longer than 60 residues, the "
                                "longest peptide Velmora was fitted to: pIs past that length are "
                                "extrapolated (IPC2_protein is the scale fitted to proteins)\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Scales that share a limit share one note, as Velmora and IPC2_peptide do, and lab gets a
    // second one. A scale not fitted to peptides gives none, and neither do peptides of at most 60
    // residues.
    const std::vector<Case> cases = {
        {{"-s", "Velmora", fasta}, note100},
        {{"-s", "Velmora", "-t", "4", fasta}, note100},
        {{"-s", "Velmora", "--curve", fasta}, note100},
        {{"-s", "EMBOSS", "-s", "IPC2_protein", fasta}, ""},
        {{"-s", "Velmora", "--input", "lines", peptides}, ""},
        {{"-s", "Velmora", "-s", "IPC2_peptide", "--pk-file", lab, fasta},
         "velmora-cli: note: 100 records are longer than 60 residues, the longest peptide Velmora "
         "and IPC2_peptide were fitted to: pIs past that length are extrapolated (IPC2_protein is "
         "the scale fitted to proteins)\n"
         "velmora-cli: note: 96 records are longer than 70 residues, the longest peptide lab was "
         "fitted to: pIs past that length are extrapolated (IPC2_protein is the scale fitted to "
         "proteins)\n"},
    };
    for (const Case &c : cases) {
        const RunResult r = scratch.run(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.err) << c.args[1];
    }
}

// A record counts where its row is written: past a fault in a file read in parts, the later
// parts' rows are dropped and so are their records, whatever the threads.
TEST_F(Program, TheNoteCountsOnlyTheRecordsWhoseRowsAreWritten)
{
    std::mt19937 random(3);
    std::string fasta;
    for (int i = 0; i < 40000; ++i) {
        fasta += ">r" + std::to_string(i) + "\n";
        // Lengths are 30 or 80, on either side of the limit of 60 and about half each, so a count
        // that took in dropped records would clearly differ.
        const std::size_t n = random() % 2 == 0 ? 30 : 80;
        for (std::size_t k = 0; k < n; ++k)
            fasta += "ACDEFGHIKLMNPQRSTVWY"[random() % 20];
        fasta += "\n";
        // The line with a zero byte follows the sequence of r12000 and so belongs to that record.
        // The file goes on for 28,000 records, which other workers may have read by the time the
        // fault is found.
        if (i == 12000)
            fasta += std::string("AC\0D\n", 5);
    }
    const std::string file = scratch.write("fault.fa", fasta);
    for (const char *threads : {"1", "4", "8"}) {
        const RunResult r = scratch.run({"-t", threads, "-s", "Velmora", file});
        EXPECT_EQ(r.status, 1);
        std::size_t written = 0;
        const auto rows = split(r.out, '\t');
        // The expected number is taken from the rows themselves, by their residues column, so the
        // test does not have to know at which record the output ends.
        for (std::size_t i = 1; i < rows.size(); ++i)
            written += std::stoi(rows[i][1]) > 60 ? 1 : 0;
        ASSERT_GT(written, 0u);
        EXPECT_NE(r.err.find("note: " + std::to_string(written) + " records are longer"),
                  std::string::npos)
            << threads << " threads: " << r.err;
    }
}

TEST_F(Program, ListSetsShowsWhatEachNameMeans)
{
    const RunResult r = scratch.run({"--list-sets"});
    EXPECT_EQ(r.status, 0);
    const auto rows = split(r.out, '\t');
    ASSERT_EQ(rows.size(), 1 + std::size(velmora::plain::kPublished) + 1);
    EXPECT_EQ(rows.back()[0], "Velmora");
    EXPECT_EQ(rows.back()[10], "yes");
    EXPECT_EQ(rows.back()[11], "peptides");
    EXPECT_EQ(rows[0],
              (std::vector<std::string>{"name", "c_term", "asp", "glu", "cys", "tyr", "his",
                                        "n_term", "lys", "arg", "terminal", "fitted_to"}));
    // Only the scales listed here were fitted. One that is not in the map must be shown as
    // "published table".
    const std::map<std::string, std::string> fitted = {{"IPC2_protein", "proteins"},
                                                       {"IPC_protein", "proteins"},
                                                       {"Bjellqvist", "proteins"},
                                                       {"IPC2_peptide", "peptides"},
                                                       {"IPC_peptide", "peptides"}};
    for (std::size_t s = 0; s < std::size(velmora::plain::kPublished); ++s) {
        const velmora::plain::Published &scale = velmora::plain::kPublished[s];
        const auto &row = rows[s + 1];
        ASSERT_EQ(row.size(), 12u);
        EXPECT_EQ(row[0], scale.name);
        const auto kind = fitted.find(scale.name);
        EXPECT_EQ(row[11], kind == fitted.end() ? "published table" : kind->second) << scale.name;
        // Columns 1 to 9 hold the nine group pKs. They are compared for equality and not within a
        // tolerance, so the listing must print each value with enough digits to read back as the
        // same number.
        for (int g = 0; g < 9; ++g)
            EXPECT_EQ(std::stod(row[static_cast<std::size_t>(g) + 1]), scale.pk[g])
                << scale.name << " " << rows[0][static_cast<std::size_t>(g) + 1];
        EXPECT_EQ(row[10], std::string(scale.name) == "Bjellqvist" ? "yes" : "no");
    }
    const RunResult bare = scratch.run({"--list-sets", "--no-header"});
    EXPECT_EQ(bare.out, r.out.substr(r.out.find('\n') + 1));
}

// A pK file made from a --list-sets row, as a user would, under a name of its own.
std::string pkFileOf(const std::vector<std::string> &header, const std::vector<std::string> &row,
                     const std::string &name)
{
    std::string text = "# from --list-sets\nname " + name + "\n";
    // Columns 1 to 9 of the listing have the very names that a pK file uses as keys. The two after
    // them, terminal and fitted_to, describe the scale and are no keys, so the loop stops before
    // them.
    for (std::size_t i = 1; i < 10; ++i)
        text += header[i] + " " + row[i] + "\n";
    return text;
}

TEST_F(Program, ListedRowsReadBackAsPkFilesToTheSameColumns)
{
    std::mt19937_64 rng(5);
    std::string fasta;
    for (int i = 0; i < 300; ++i) {
        fasta += ">r" + std::to_string(i) + "\n";
        for (std::size_t k = 1 + rng() % 400; k > 0; --k)
            fasta += "ACDEFGHIKLMNPQRSTVWY"[rng() % 20];
        fasta += "\n";
    }
    const std::string file = scratch.write("r.fa", fasta);
    const auto listed = split(scratch.run({"--list-sets"}).out, '\t');
    for (std::size_t s = 1; s < listed.size(); ++s) {
        const std::vector<std::string> &row = listed[s];
        if (row[0] == "Velmora") // its terminal rules and couplings are not in the row
            continue;
        std::string text = pkFileOf(listed[0], row, "copy");
        if (row[0] == "Bjellqvist") // the row says only "yes"; the rules are the published ones
            text += "n_term.A 7.59\nn_term.M 7.0\nn_term.S 6.93\nn_term.P 8.36\nn_term.T 6.82\n"
                    "n_term.V 7.44\nn_term.E 7.7\nc_term.D 4.55\nc_term.E 4.75\n";
        const std::string pk = scratch.write("copy.pk", text);
        // The loop variable holds either option: the first run compares the ten-step pI and the
        // charge at pH 7, the second the exact root.
        for (const char *exact : {"--charge-at=7", "--exact"}) {
            const RunResult r =
                scratch.run({"-s", row[0], "--pk-file", pk, "--no-header", exact, file});
            ASSERT_EQ(r.status, 0) << r.err;
            for (const auto &fields : split(r.out, '\t')) {
                // The built-in scale is named first, so its pI is in field 4 and that of its copy
                // in field 5. Where charges were asked for, fields 6 and 7 hold them in the same
                // order.
                ASSERT_EQ(fields[4], fields[5]) << row[0] << " " << exact << " " << fields[0];
                if (fields.size() > 6) {
                    ASSERT_EQ(fields[6], fields[7]) << row[0] << " " << fields[0];
                }
            }
        }
    }
}

TEST_F(Program, PkFilesAddTheirColumnsWhereTheyStand)
{
    const std::string file = scratch.write("f.fa", kFixture);
    // The file leaves out nothing required and adds a rule for an N-terminal A and one for a
    // C-terminal Y. The first record of the fixture starts with A and ends with Y, so both rules
    // act on it, while the other records keep the general values.
    const std::string pk = scratch.write("lab.pk", "# ours\nname lab_1\nc_term 3\nasp 4\nglu 4.5\n"
                                                   "cys 8\ntyr 10\nhis 6.2\nn_term 8\nlys 10.2\n"
                                                   "arg 12.1\nn_term.A 7.2\nc_term.Y 2.9\n");
    const RunResult alone = scratch.run({"--pk-file", pk, file});
    const auto rows = split(alone.out, '\t');
    ASSERT_EQ(rows[0], (std::vector<std::string>{"id", "residues", "skipped", "mass", "pI_lab_1"}));
    // The same nine values in the order c_term, asp, glu, cys, tyr, his, n_term, lys, arg, as the
    // plain implementation takes them.
    const double pks[9] = {3, 4, 4.5, 8, 10, 6.2, 8, 10.2, 12.1};
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const std::string sequence = kFixtureSequences[r - 1];
        const velmora::plain::Plain plain(pks, {{'A', 7.2}}, {{'Y', 2.9}}, sequence);
        EXPECT_EQ(rows[r][4], sequence.empty() ? "NA" : g6(plain.tenSteps())) << rows[r][0];
    }
    // The file stands between two built-in sets on the command line, and its columns must stand
    // there too, among the pIs and again among the charges.
    const auto mixed = split(
        scratch.run({"-s", "Solomon", "--pk-file", pk, "-s", "nozaki", "--charge-at", "7", file})
            .out,
        '\t');
    EXPECT_EQ(mixed[0], (std::vector<std::string>{"id", "residues", "skipped", "mass", "pI_Solomon",
                                                  "pI_lab_1", "pI_Nozaki", "charge_pH7_Solomon",
                                                  "charge_pH7_lab_1", "charge_pH7_Nozaki"}));
    EXPECT_EQ(mixed[1][5], rows[1][4]);
    EXPECT_EQ(mixed[1][8],
              g6(velmora::plain::Plain(pks, {{'A', 7.2}}, {{'Y', 2.9}}, kFixtureSequences[0])
                     .charge(7.0)));
    const auto listed = split(scratch.run({"--list-sets", "--pk-file", pk}).out, '\t');
    EXPECT_EQ(listed.back(), (std::vector<std::string>{"lab_1", "3", "4", "4.5", "8", "10", "6.2",
                                                       "8", "10.2", "12.1", "yes", "not stated"}));
}

// The message is compared as a whole, from the line number on, so each case fixes both the wording
// and the line that is blamed.
struct BadPkFile {
    const char *name;
    std::string text;
    std::string message; // after "velmora-cli: " and the file's path
};

// Names the case in GoogleTest's messages in place of the struct's bytes.
void PrintTo(const BadPkFile &c, std::ostream *os)
{
    *os << c.name;
}

class BadPkFiles : public ::testing::TestWithParam<BadPkFile>
{
protected:
    Scratch scratch;
};

const std::string kLabFile = velmora::testfiles::completePkFile("lab");

TEST_P(BadPkFiles, StopTheRunWithStatusTwoNamingFileAndLine)
{
    const BadPkFile &row = GetParam();
    // A valid file is loaded first in each case. Most cases do not need it, but the last one in
    // the table clashes with its name, lab.
    const std::string good = scratch.write("good.pk", kLabFile);
    const std::string bad = scratch.write("bad.pk", row.text);
    const RunResult r =
        scratch.run({"--pk-file", good, "--pk-file", bad, scratch.write("f.fa", kFixture)});
    EXPECT_EQ(r.status, 2);
    // The whole of err is this one line: a fault in a pK file has status 2 like a usage error, but
    // without the hint to --help.
    EXPECT_EQ(r.err, "velmora-cli: " + bad + row.message + "\n");
    EXPECT_TRUE(r.out.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadPkFiles,
    ::testing::Values(
        BadPkFile{"MissingKeys", "name x\nasp 4\n",
                  ":2: missing 'c_term', 'glu', 'cys', 'tyr', 'his', 'n_term', 'lys', 'arg'; a "
                  "pK file needs name and all nine group pKs"},
        BadPkFile{"RepeatedKey", "name x\nasp 4\n\nasp 4\n",
                  ":4: 'asp' is given again (first on line 2)"},
        BadPkFile{"UnknownKey", "name x\npka 4\n",
                  ":2: unknown key 'pka'; the keys are name, c_term, asp, glu, cys, tyr, his, "
                  "n_term, lys, arg, n_term.X, c_term.X, coupling.D, map.PH, shift.KIND.X, "
                  "fitted.longest and fitted.median"},
        BadPkFile{"NotANumber", "asp four\n", ":1: 'asp' value 'four' is not a finite number"},
        BadPkFile{"OutOfRange", "# a\nhis 21\n", ":2: 'his' value 21 is outside -5 to 20"},
        BadPkFile{"BuiltInName", "name grimsley\n",
                  ":1: name 'grimsley' is taken by the built-in scale Grimsley"},
        BadPkFile{"NotAPlainWord", "name lab.2\n",
                  ":1: name 'lab.2' is not a plain word (letters, digits and '_', at most 64)"},
        BadPkFile{"NameOfAnEarlierFile", "# again\n" + std::string(kLabFile),
                  ":2: name 'lab' is taken by an earlier --pk-file"}),
    [](const ::testing::TestParamInfo<BadPkFile> &info) { return std::string(info.param.name); });

TEST_F(Program, PkFileThatCannotBeRead)
{
    // A file that cannot be opened has no line to name, so the reason of the system follows the
    // path directly. The status is 2, where a missing sequence file gives 1.
    const RunResult r = scratch.run({"--pk-file", scratch.path("none.pk")}, ">a\nK\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "velmora-cli: " + scratch.path("none.pk") +
                         ": cannot open: No such file or directory\n");
    EXPECT_TRUE(r.out.empty());
}

// - is standard input for --pk-file too, and only one of the run's readers may have it.
TEST_F(Program, PkFileFromStandardInput)
{
    const std::string fasta = scratch.write("a.fa", ">a\nACDEK\n");
    const std::string onDisk = scratch.write("lab.pk", kLabFile);
    // The same text is loaded from disk and from standard input, and the outputs must be equal,
    // since the scale is named inside the text and not after its source.
    const RunResult fromDisk = scratch.run({"--pk-file", onDisk, fasta});
    const RunResult fromStdin = scratch.run({"--pk-file", "-", fasta}, kLabFile);
    ASSERT_EQ(fromStdin.status, 0) << fromStdin.err;
    EXPECT_EQ(fromStdin.out, fromDisk.out);
    EXPECT_NE(fromStdin.out.find("pI_lab"), std::string::npos);
    const RunResult listed = scratch.run({"--list-sets", "--pk-file", "-"}, kLabFile);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("\nlab\t"), std::string::npos) << listed.out;

    // The first two cases differ in how the input claims the stream: by default when no file is
    // named, and by an explicit "-". The last one shows that a fault is located as "standard
    // input" with its line, in place of a path.
    const struct {
        std::vector<std::string> args;
        std::string stdinText;
        std::string message;
    } refused[] = {
        {{"--pk-file", "-"}, kLabFile, "--pk-file - and the input both read standard input"},
        {{"--pk-file", "-", "-"}, kLabFile, "--pk-file - and the input both read standard input"},
        {{"--pk-file", "-", "--pk-file", "-", fasta}, kLabFile, "standard input is read once"},
        {{"--pk-file", "-", fasta}, "name lab\nasp x\n", "standard input:2: 'asp' value 'x'"},
    };
    for (const auto &c : refused) {
        const RunResult r = scratch.run(c.args, c.stdinText);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

// A no-break space is a space, as in the window (whose text area gives Calculate a space for
// it): before a header's '>', in a header, in a sequence, in a list's line. So a text reads as
// the same text with spaces in their place, wherever blocks and parts of it are cut.
TEST_F(Program, NoBreakSpacesAreSpaces)
{
    const std::string nbsp = "\xC2\xA0";
    // The two bytes of a no-break space become two spaces, so the text keeps its length and blocks
    // end at the same offsets in both versions. The search can go on from the same place, since
    // what stands there no longer matches.
    const auto spaced = [&](std::string text) {
        for (std::size_t at = text.find(nbsp); at != std::string::npos; at = text.find(nbsp, at))
            text.replace(at, 2, "  ");
        return text;
    };
    std::mt19937 rng(21);
    std::string large;
    for (int i = 0; i < 400; ++i) {
        // The headers take turns: a no-break space in front, one between a space and a tab, and
        // nothing. Odd records also have one right after the id, which has to end the id there.
        large += (i % 3 == 0   ? nbsp
                  : i % 3 == 1 ? " " + nbsp + "\t"
                               : "") +
                 ">r" + std::to_string(i) + (i % 2 ? nbsp + "desc" : "") + "\n";
        // Long records with a no-break space every few bytes, so that blocks end inside some.
        for (std::size_t k = i % 50 == 0 ? 300000 : rng() % 400; k > 0; --k)
            large += k % 3 == 0 ? nbsp : std::string(1, "ACDEKHRYx"[rng() % 9]);
        large += "\n";
    }
    // The four short cases give their ids, so they are checked against a fixed answer too. For the
    // large text ids is null, and the run on the version with spaces is the only reference.
    const struct {
        const char *input;
        std::string text;
        const char *ids; // of the rows, in order
        std::vector<std::string> threads;
    } cases[] = {
        {"fasta", nbsp + ">x desc\nPEPK\n", "x", {"1"}},
        {"fasta", ">a\nKK\n" + nbsp + nbsp + " >b\nDD\n", "a b", {"1"}},
        {"fasta", ">sp" + nbsp + "desc\nK" + nbsp + "K\n", "sp", {"1"}},
        {"lines", "PEP" + nbsp + "K\n" + nbsp + "GG\n", "PEP GG", {"1"}},
        {"fasta", large, nullptr, {"1", "4"}},
    };
    for (const auto &c : cases) {
        const RunResult want =
            scratch.run({"--input", c.input, "-s", "all", scratch.write("spaced", spaced(c.text))});
        for (const std::string &threads : c.threads) {
            const RunResult r = scratch.run(
                {"--input", c.input, "-s", "all", "-t", threads, scratch.write("nbsp", c.text)});
            EXPECT_EQ(r.status, want.status) << r.err;
            EXPECT_TRUE(r.out == want.out) << c.text.substr(0, 40) << " -t " << threads;
        }
        if (c.ids) {
            // The ids are collected from the header row on, so the joined text begins with the
            // column's own name, "id".
            std::string ids;
            for (const auto &row : split(want.out, '\t'))
                ids += (ids.empty() ? "" : " ") + row.at(0);
            EXPECT_EQ(ids, std::string("id ") + c.ids);
            EXPECT_EQ(split(want.out, '\t').at(1).at(2), "0") << c.text; // nothing skipped
        }
    }
}

// A message is one line whatever a name in it holds.
TEST_F(Program, NamesWithLineFeedsKeepMessagesOnOneLine)
{
    // The two names hold an LF and a CR, and both would break a message in two if they were
    // printed as they are. They are shown as \n and \r.
    const std::string empty = scratch.write("no\nresidues.fa", ">a\n123\n");
    const std::string input = scratch.write("in\r.fa", ">a\nK\n");
    const struct {
        std::vector<std::string> args;
        int status;
        std::size_t lines; // a usage error adds the line that points to --help
        std::string shown;
    } cases[] = {
        {{scratch.path("missing\nfile.fa")}, 1, 1, "missing\\nfile.fa"},
        {{empty}, 1, 1, "no\\nresidues.fa: record a"},
        {{"--pk-file", scratch.path("a\nb.pk")}, 2, 1, "a\\nb.pk: cannot open"},
        {{"--gel", input, input}, 2, 1, "in\\r.fa would replace an input"},
        {{"-s", "x\ny"}, 2, 2, "unknown pK set 'x\\ny'"},
    };
    for (const auto &c : cases) {
        const RunResult r = scratch.run(c.args);
        EXPECT_EQ(r.status, c.status) << c.shown;
        // The lines are counted in the whole of err, so an unescaped name would raise the number
        // even if the expected text were found.
        EXPECT_EQ(count(r.err, "\n"), c.lines) << r.err;
        EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err;
    }
}

// What --help says --step takes is what it takes: both ends, and nothing past them.
TEST_F(Program, HelpStatesTheStepsThatAreAccepted)
{
    const std::string help = scratch.run({"--help"}).out;
    const std::size_t line = help.find("--step=STEP");
    ASSERT_NE(line, std::string::npos);
    // The limits are read out of the help: the text after "from " up to " to " is the lower one,
    // and stod takes the number that follows and stops at the first character that is no part of
    // it. The ASSERT keeps the search from running on into a later line.
    const std::size_t from = help.find("from ", line);
    const std::size_t to = help.find(" to ", from);
    ASSERT_LT(to, help.find('\n', line));
    const double low = std::stod(help.substr(from + 5, to - from - 5));
    const double high = std::stod(help.substr(to + 4));
    const struct {
        double step;
        int status;
    } cases[] = {{low, 0}, {high, 0}, {low * 0.99, 2}, {high * 1.01, 2}};
    for (const auto &c : cases) {
        char step[32];
        // Seventeen significant digits reproduce a double exactly, so the two limits reach the
        // program unchanged and are not rounded to just outside the range.
        std::snprintf(step, sizeof step, "%.17g", c.step);
        const RunResult r = scratch.run({"--curve", "--step", step}, ">a\nK\n");
        EXPECT_EQ(r.status, c.status) << step << ": " << r.err;
    }
}

TEST_F(Program, TheHelpsExamplePkFileLoadsAsItStands)
{
    const std::string help = scratch.run({"--help"}).out;
    const std::size_t from = help.find("    name my_lab");
    ASSERT_NE(from, std::string::npos) << help;
    // The example runs to the first empty line, and the + 1 keeps the line end of its last entry.
    // Its four-space indent is left in, so the loader has to accept it as a user would paste it.
    const std::string example = help.substr(from, help.find("\n\n", from) + 1 - from);
    const RunResult r =
        scratch.run({"--list-sets", "--no-header", "--pk-file", scratch.write("help.pk", example)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(r.out.rfind("my_lab")),
              "my_lab\t3.2\t3.9\t4.3\t8.3\t10.1\t6\t8.2\t10.5\t12\tyes\tnot stated\n");
}

TEST_F(Program, ShowSetWritesAPkFileThatLoadsBackToTheSameColumns)
{
    std::mt19937_64 rng(6);
    std::string fasta;
    for (int i = 0; i < 300; ++i) {
        fasta += ">r" + std::to_string(i) + "\n";
        for (std::size_t k = 1 + rng() % 300; k > 0; --k)
            fasta += "ACDEFGHIKLMNPQRSTVWY"[rng() % 20];
        fasta += "\n";
    }
    // Every built-in scale shown, renamed as its comment asks, and loaded beside -s all.
    std::vector<std::string> args = {"-s", "all", "--no-header"};
    // Each scale is shown, renamed and added as a pK file to one long command line, so that a
    // single run holds the built-in scales and their copies side by side.
    for (const velmora::PkSet &scale : velmora::pkScales) {
        const RunResult shown = scratch.run({"--show-set", std::string(scale.name)});
        ASSERT_EQ(shown.status, 0) << shown.err;
        std::string text = shown.out;
        const std::size_t at = text.find("\nname " + std::string(scale.name) + "\n");
        ASSERT_NE(at, std::string::npos) << text;
        // The name must change because a built-in name is refused in a pK file. The part replaced
        // is a line feed, "name ", the name and another line feed, which is the name's length plus
        // 7.
        text.replace(at, scale.name.size() + 7, "\nname copy_" + std::string(scale.name) + "\n");
        EXPECT_EQ(text.find("n_term.") != std::string::npos, scale.hasTerminalRules()) << text;
        args.insert(args.end(),
                    {"--pk-file", scratch.write(std::string(scale.name) + ".pk", text)});
    }
    args.push_back(scratch.write("r.fa", fasta));
    const std::size_t n = velmora::pkScales.size();
    for (const std::vector<std::string> &more :
         {std::vector<std::string>{}, std::vector<std::string>{"--exact", "--charge-at", "7"}}) {
        std::vector<std::string> all = more;
        all.insert(all.end(), args.begin(), args.end());
        const RunResult r = scratch.run(all);
        ASSERT_EQ(r.status, 0) << r.err;
        // The pIs of the built-ins, then of their copies; with --charge-at the same for charges.
        const std::size_t blocks = more.empty() ? 1 : 2;
        for (const auto &fields : split(r.out, '\t')) {
            // Four leading columns, then one block for the pIs and, with --charge-at, a second for
            // the charges. A block holds the n built-in scales followed by their n copies, so a
            // scale and its copy are n columns apart.
            ASSERT_EQ(fields.size(), 4 + 2 * n * blocks);
            for (std::size_t b = 0; b < blocks; ++b)
                for (std::size_t s = 0; s < n; ++s)
                    ASSERT_EQ(fields[4 + 2 * n * b + s], fields[4 + 2 * n * b + n + s])
                        << velmora::pkScales[s].name << " " << fields[0] << " block " << b;
        }
    }
    // A loaded scale shows as it was read; an unknown name is a usage error.
    const std::string lab =
        scratch.write("lab.pk", velmora::testfiles::completePkFile("lab") + "c_term.K 2.5\n");
    // The name is accepted in capitals. The output is the loaded file's own text under one comment
    // line, including the rule for a C-terminal K.
    EXPECT_EQ(scratch.run({"--pk-file", lab, "--show-set", "LAB"}).out,
              "# Read by --pk-file.\n" + Scratch::read(lab));
    const RunResult unknown = scratch.run({"--show-set", "lab"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("unknown pK set 'lab' for --show-set"), std::string::npos)
        << unknown.err;
}

// Under a map, --charge-at, --curve and the plot name the measured pH: the charge at the
// reported pI is zero and the curve crosses zero there; under the built-in Velmora, and under a
// file whose map is flat to 9 and steep beyond (a gradient's end), where the model's root lies
// far from its pI.
TEST(CoupledScale, ChargesAndCurvesUseTheMeasuredPhAxis)
{
    Scratch scratch;
    // Beside the nine pKs this file has coupling keys, which bring in the model that takes account
    // of where the charged groups sit. The map is added below.
    std::string pk = "name mapped\nc_term 3.6\nasp 4\nglu 4.5\ncys 8.5\ntyr 10\nhis 6.2\n"
                     "n_term 7.9\nlys 10.2\narg 12\ncoupling.0 0.25\ncoupling.1 0.15\n"
                     "coupling.2 0.15\ncoupling.3 0.1\n";
    const char *knots[] = {"3.5", "4",   "4.5", "5",   "5.5", "6",   "6.5",
                           "7",   "7.5", "8",   "8.5", "9",   "9.5", "10"};
    // The map is 0 up to pH 8.5 and then falls by 0.35 per knot: -0.35 at 9, -0.70 at 9.5 and
    // -1.05 at 10. The peptide has eight lysines and an arginine, which puts its pI in the steep
    // part.
    for (int k = 0; k < 14; ++k)
        pk += "map." + std::string(knots[k]) + " " +
              std::to_string(k < 11 ? 0.0 : -0.35 * (k - 10)) + "\n";
    const std::vector<std::string> scales[] = {{"-s", "Velmora"},
                                               {"--pk-file", scratch.write("m.pk", pk)}};
    for (const std::vector<std::string> &scale : scales) {
        // Adds the input options, the scale and the peptide to the given options and returns the
        // rows. Without a header the single record is row 0, with its pI in field 4 and a charge
        // in field 5.
        const auto run = [&](std::vector<std::string> args) {
            args.insert(args.end(), {"--input", "lines", "--no-header"});
            args.insert(args.end(), scale.begin(), scale.end());
            args.push_back("-");
            const RunResult r = scratch.run(args, "KKKKKKKKRGG\n");
            EXPECT_EQ(r.status, 0) << r.err;
            return split(r.out, '\t');
        };
        const std::string pI = run({"--exact", "--decimals", "6"}).at(0).at(4);
        const auto charge = run({"--exact", "--charge-at", pI});
        EXPECT_LT(std::fabs(std::stod(charge.at(0).at(5))), 1e-4) << scale[1];
        // crossing starts as NaN and stays so if the curve never goes from above zero to zero or
        // below, in which case the comparison at the end fails. The isnan test keeps the first
        // crossing if there were another.
        double crossing = NAN;
        double before = INFINITY;
        for (const auto &row : run({"--curve", "--step", "0.01"})) {
            const double q = std::stod(row.at(2));
            if (before > 0.0 && q <= 0.0 && std::isnan(crossing))
                crossing = std::stod(row.at(1));
            before = q;
        }
        // The crossing is the first grid point at or past the zero, so it can lie up to one step,
        // 0.01, above the reported pI.
        EXPECT_NEAR(crossing, std::stod(pI), 0.01) << scale[1];
    }
}

// KKKKKKKKRGG is more positive than RKAAA at every pH, so its pI is the higher: a map that falls
// anywhere would reverse the two.
TEST(CoupledScale, VelmoraKeepsTheOrderOfPis)
{
    Scratch scratch;
    // The second turn only repeats --no-header, which has no further effect, so the pair stands
    // for the exact root and the ten-step search.
    for (const char *exact : {"--exact", "--no-header"}) {
        const RunResult r =
            scratch.run({"--input", "lines", "--no-header", exact, "-s", "Velmora", "-"},
                        "KKKKKKKKRGG\nRKAAA\n");
        ASSERT_EQ(r.status, 0) << r.err;
        const auto rows = split(r.out, '\t');
        EXPECT_GT(std::stod(rows.at(0).at(4)), std::stod(rows.at(1).at(4)) + 0.1) << exact;
    }
}

TEST(CoupledScale, PlacesTheSideChainsAndAppliesTheMap)
{
    Scratch scratch;
    const std::string plain = "name lab\nc_term 3\nasp 4\nglu 4.5\ncys 8\ntyr 10\nhis 6.2\n"
                              "n_term 8\nlys 10.4\narg 12\n";
    // No couplings and a map that shifts every pH by 0.25: the plain scale's root plus 0.25.
    std::string shifted = "name shifted" + plain.substr(plain.find('\n'));
    // All fourteen knots get the same shift, so between them it is 0.25 as well, and the result
    // can be foretold without knowing how the map is interpolated.
    for (const char *knot :
         {"3.5", "4", "4.5", "5", "5.5", "6", "6.5", "7", "7.5", "8", "8.5", "9", "9.5", "10"})
        shifted += "map." + std::string(knot) + " 0.25\n";
    const std::string coupled =
        "name coupled" + plain.substr(plain.find('\n')) + "coupling.1 0.3\ncoupling.2 0.2\n";
    // The same residues in two orders, and the same text in ProForma.
    const std::string peptides = "KKKDDDGG\nKDKDKDGG\nGGHDDKE\n";
    // The sets come out in the order of the options: field 4 is the plain scale, 5 the shifted
    // one, 6 the coupled one and 7 EMBOSS.
    const RunResult r =
        scratch.run({"--input", "lines", "--exact", "--decimals", "6", "--no-header", "--pk-file",
                     scratch.write("p.pk", plain), "--pk-file", scratch.write("s.pk", shifted),
                     "--pk-file", scratch.write("c.pk", coupled), "-s", "EMBOSS", "-"},
                    peptides);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = split(r.out, '\t');
    ASSERT_EQ(rows.size(), 3u);
    for (const auto &row : rows) {
        ASSERT_EQ(row.size(), 8u);
        // Both numbers are printed with six decimals, so each can be off by 5e-7 from its root.
        // The tolerance of 2e-6 has room for both roundings.
        EXPECT_NEAR(std::stod(row[5]), std::stod(row[4]) + 0.25, 2e-6) << row[0];
        // Near charges of one sign push each other's pKs apart.
        EXPECT_GT(std::fabs(std::stod(row[6]) - std::stod(row[4])), 0.01) << row[0];
    }
    // KKKDDDGG and KDKDKDGG have the same residues in another order. The plain scale counts groups
    // and must give the same text for both, while the coupled one sees different neighbours and
    // must not.
    EXPECT_EQ(rows[0][4], rows[1][4]);
    EXPECT_GT(std::fabs(std::stod(rows[0][6]) - std::stod(rows[1][6])), 0.001);
    const RunResult proforma =
        scratch.run({"--input", "lines", "--exact", "--decimals", "6", "--no-header", "--proforma",
                     "--pk-file", scratch.path("c.pk"), "-"},
                    "[Acetyl]-KKKDDDGG\nKKKDDDG[+1.5]G\nKDK[Acetyl]DKDGG\n");
    ASSERT_EQ(proforma.status, 0) << proforma.err;
    const auto modified = split(proforma.out, '\t');
    ASSERT_EQ(modified.size(), 3u);
    // A mass shift keeps the sites; acetylated amines leave the model where they sit.
    EXPECT_EQ(modified[1][4], rows[0][6]);
    // Acetylation takes a positive charge away, from the N-terminus here and from a lysine in the
    // next line, so the pI has to fall by clearly more than rounding could explain.
    EXPECT_LT(std::stod(modified[0][4]), std::stod(rows[0][6]) - 0.1);
    EXPECT_LT(std::stod(modified[2][4]), std::stod(rows[1][6]) - 0.1);
    // A FASTA record spread over lines, ProForma ones too, keeps its residues' places.
    const RunResult fasta = scratch.run(
        {"--exact", "--decimals", "6", "--no-header", "--pk-file", scratch.path("c.pk"), "-"},
        ">a\nKKK\nDDDGG\n>b\nKDKD\nKD\nGG\n");
    // The same two sequences are broken at other places, once in the middle of a run of one
    // residue. The positions have to go on counting across the line ends to give the same pIs.
    const auto split_fasta = split(fasta.out, '\t');
    ASSERT_EQ(split_fasta.size(), 2u);
    EXPECT_EQ(split_fasta[0][4], rows[0][6]);
    EXPECT_EQ(split_fasta[1][4], rows[1][6]);
    const RunResult pieces =
        scratch.run({"--exact", "--decimals", "6", "--no-header", "--proforma", "--pk-file",
                     scratch.path("c.pk"), "-"},
                    ">a\n[Acetyl]-KK\nKDDDG[+1.5]\nG\n>b\nKDK[Acetyl]\nDKDGG\n");
    // Here the modifications stand next to the line ends as well. The +1.5 in record a adds mass
    // and no charge, so its pI must be that of the form without it.
    const auto split_pieces = split(pieces.out, '\t');
    ASSERT_EQ(split_pieces.size(), 2u) << pieces.err;
    EXPECT_EQ(split_pieces[0][4], modified[0][4]);
    EXPECT_EQ(split_pieces[1][4], modified[2][4]);
    // Ten-step values, charges and curves take the coupled model too.
    const RunResult steps =
        scratch.run({"--input", "lines", "--no-header", "--charge-at", "7", "--pk-file",
                     scratch.path("c.pk"), "--pk-file", scratch.path("p.pk"), "-"},
                    "KKKDDDGG\n");
    // The coupled scale is named first, so fields 4 and 5 are its pI and the plain one, and fields
    // 6 and 7 the two charges at pH 7. Both pairs must differ, or the default search would be
    // using the plain model.
    const auto stepRow = split(steps.out, '\t');
    ASSERT_EQ(stepRow.size(), 1u);
    ASSERT_EQ(stepRow[0].size(), 8u);
    EXPECT_NE(stepRow[0][4], stepRow[0][5]);
    EXPECT_NE(stepRow[0][6], stepRow[0][7]);
    EXPECT_NEAR(std::stod(stepRow[0][4]), std::stod(rows[0][6]), 0.01);
}

} // namespace
