// SPDX-License-Identifier: Apache-2.0
// velmora-fit run as a program: the report, the pK file, and what bad input and bad command
// lines get.

#include "analysis/composition.h"
#include "analysis/electrostatic.h"
#include "analysis/isoelectric.h"
#include "analysis/pkfile.h"
#include "analysis/pkset.h"
#include "fit/fitmodel.h"
#include "tests/casename.h"
#include "tests/exitstatus.h"
#include "tests/lib/fit/fitsynth.h"
#include "tests/runner.h"
#include "text/pkfileread.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>

namespace velmora::fit {
namespace {

// A table of generated measurements, with the sequence and pI columns among others.
std::string table(std::size_t rows, unsigned seed, const std::string &extraLines = "")
{
    // The same row count and seed give the same data, so a test can call makeSynthetic again with
    // these arguments and have the sequences and pIs behind the file without parsing it.
    const testing::Synthetic data =
        testing::makeSynthetic(testing::syntheticTruth(true), rows, 0.1, 0.02, seed);
    std::ostringstream out;
    // 17 significant digits bring a double back unchanged when read, so errors worked out from
    // data.rows match those the program sees.
    out.precision(17);
    out << "id\tPeptide\tcharge\tpI\n";
    for (std::size_t i = 0; i < rows; ++i)
        out << "p" << i << "\t" << data.sequences[i] << "\t2\t" << data.rows[i].measured << "\n";
    out << extraLines;
    return out.str();
}

RunResult fit(const Scratch &scratch, const std::vector<std::string> &args,
              const std::string &input = "")
{
    return scratch.runProgram(VELMORA_FIT, args, input);
}

// The number after "key": in a JSON text, after the first occurrence of after.
double jsonNumber(const std::string &json, const std::string &after, const std::string &key)
{
    // A plain text search, not a JSON parser: the first "rmse": behind "training" is taken, so the
    // result depends on the order of the keys. A missing text throws, which fails the test instead
    // of passing a zero on.
    const std::size_t from = json.find(after);
    if (from == std::string::npos)
        throw std::runtime_error("no " + after);
    const std::string quoted = "\"" + key + "\":";
    const std::size_t at = json.find(quoted, from);
    if (at == std::string::npos)
        throw std::runtime_error("no " + key);
    return std::strtod(json.c_str() + at + quoted.size(), nullptr);
}

TEST(FitProgramTest, ReportsEveryScaleAndTheFit)
{
    Scratch scratch;
    const std::string data = scratch.write("m.tsv", table(200, 1));
    const RunResult r = fit(scratch, {"--folds", "4", data});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Built-in scales on 200 rows of " + data), std::string::npos);
    // The line feed before and the space after tie the name to the start of a table line, so a
    // name within other text does not count.
    for (const char *name :
         {"EMBOSS", "DTASelect", "Solomon", "Sillero", "Rodwell", "Patrickios", "Wikipedia"})
        EXPECT_NE(r.out.find(std::string("\n") + name + " "), std::string::npos) << name;
    EXPECT_NE(r.out.find("\ntraining "), std::string::npos);
    EXPECT_NE(r.out.find("\n4-fold CV "), std::string::npos);

    // Best first: the RMSE column never falls.
    std::istringstream lines(r.out);
    std::string line;
    // Steps over the title and the column heads; the scales follow, one to a line, up to an empty
    // line.
    std::getline(lines, line);
    std::getline(lines, line);
    double previous = 0.0;
    int scales = 0;
    while (std::getline(lines, line) && !line.empty()) {
        std::istringstream fields(line);
        std::string name;
        double rmse = 0.0;
        fields >> name >> rmse;
        EXPECT_GE(rmse, previous) << line;
        previous = rmse;
        ++scales;
    }
    // Counted against pkScales, so a scale left out of the report or listed twice is noticed.
    EXPECT_EQ(scales, static_cast<int>(pkScales.size()));
}

class FitPkFileTest : public ::testing::TestWithParam<const char *>
{
};

// The file loads back through velmora-cli's reader, and its scale, under the exact root that
// velmora-cli --exact computes, gives the reported training RMSE.
TEST_P(FitPkFileTest, LoadsBackWithTheTrainingRmse)
{
    const std::string model = GetParam();
    Scratch scratch;
    // The same table with commas for tabs. No --input-format is given, so the program must find
    // out the separator on its own.
    const std::string data = scratch.write("m.csv", [&] {
        std::string t = table(150, 2);
        for (char &c : t)
            if (c == '\t')
                c = ',';
        return t;
    }());
    const std::string pk = scratch.path("lab.pk");
    const RunResult r =
        fit(scratch, {"--format", "json", "--model", model, "--name", "lab", "-o", pk, data});
    ASSERT_EQ(r.status, 0) << r.err;
    const double training = jsonNumber(r.out, "\"training\"", "rmse");
    const double cv = jsonNumber(r.out, "\"cross_validated\"", "rmse");
    EXPECT_GT(cv, 0.0);
    EXPECT_EQ(jsonNumber(r.out, "\"fit\"", "folds"), 5);

    const std::string text = Scratch::read(pk);
    // rfind with position 0 can match at the start alone, so this asks for a prefix.
    EXPECT_EQ(text.rfind("# pK scale fitted by velmora-fit to the measured pIs of " + data, 0), 0u)
        << text;
    EXPECT_NE(text.find("# 150 rows; model " + model), std::string::npos) << text;
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "# training RMSE %.6f, 5-fold cross-validated RMSE %.6f", training, cv);
    EXPECT_NE(text.find(expected), std::string::npos) << text;

    const PkFile file = text::readPkFile(pk);
    ASSERT_TRUE(file.scale) << file.error;
    const PkSet &set = file.scale->set();
    EXPECT_EQ(set.name, "lab");
    EXPECT_EQ(set.hasTerminalRules(), model != "nine");
    EXPECT_EQ(set.hasElectrostatics(), model == "electrostatic");
    // Compared exactly, not within a tolerance: the pK file and the JSON must both carry enough
    // digits to give the same double.
    EXPECT_EQ(set.pkAsp, jsonNumber(r.out, "\"pk\"", "asp"));
    EXPECT_EQ(set.pkNTerminus, jsonNumber(r.out, "\"pk\"", "n_term"));

    // The arguments of table(150, 2), so these are the very peptides and measurements the program
    // was given.
    const testing::Synthetic generated =
        testing::makeSynthetic(testing::syntheticTruth(true), 150, 0.1, 0.02, 2);
    EXPECT_EQ(set.fittedTo.kind, FitBasis::Kind::Peptides);
    std::vector<int> lengths;
    for (const std::string &sequence : generated.sequences)
        lengths.push_back(static_cast<int>(sequence.size()));
    std::sort(lengths.begin(), lengths.end());
    EXPECT_EQ(set.fittedTo.longest, lengths.back());
    // For an even count this is the lower of the two middle values: 150 lengths give index 149 / 2
    // = 74.
    EXPECT_EQ(set.fittedTo.median, lengths[(lengths.size() - 1) / 2]);
    // The RMSE worked out again, as the root of the mean square over all 150 rows, with no
    // deduction for the number of fitted parameters.
    double squares = 0.0;
    ElectrostaticChain chain;
    for (std::size_t i = 0; i < generated.rows.size(); ++i) {
        const std::string &sequence = generated.sequences[i];
        GroupSiteScanner sites;
        sites.add(std::string_view(sequence));
        const ModifiedComposition c =
            unmodified(computeComposition(std::string_view(sequence)), 0.0);
        const double e = isoelectricPoint(c, sites.sideChains(), {}, set, true, chain) -
                         generated.rows[i].measured;
        squares += e * e;
    }
    EXPECT_NEAR(std::sqrt(squares / 150.0), training, 1e-6);
}

// velmora-cli --pk-file FILE --exact on the training rows: its pIs give the training RMSE.
// Nine decimals keep its rounding (5e-10) and the root's tolerance (1e-7) far below 1e-6.
TEST_P(FitPkFileTest, VelmoraCliReproducesTheTrainingRmse)
{
    const std::string model = GetParam();
    Scratch scratch;
    const testing::Synthetic generated =
        testing::makeSynthetic(testing::syntheticTruth(true), 400, 0.1, 0.02, 12);
    std::ostringstream tsv;
    std::ostringstream fasta;
    tsv.precision(17);
    tsv << "sequence\tpI\n";
    // Table and FASTA are written in the same order, so the n-th row velmora-cli prints belongs to
    // rows[n].
    for (std::size_t i = 0; i < generated.rows.size(); ++i) {
        tsv << generated.sequences[i] << "\t" << generated.rows[i].measured << "\n";
        fasta << ">r" << i << "\n" << generated.sequences[i] << "\n";
    }
    const std::string data = scratch.write("m.tsv", tsv.str());
    const std::string peptides = scratch.write("m.fasta", fasta.str());
    const std::string pk = scratch.path("lab.pk");
    const RunResult r =
        fit(scratch, {"--format", "json", "--model", model, "--name", "lab", "-o", pk, data});
    ASSERT_EQ(r.status, 0) << r.err;
    const double training = jsonNumber(r.out, "\"training\"", "rmse");

    const RunResult cli =
        scratch.run({"--pk-file", pk, "--exact", "--decimals", "9", "--format", "csv", peptides});
    ASSERT_EQ(cli.status, 0) << cli.err;
    std::istringstream lines(cli.out);
    std::string line;
    std::getline(lines, line);
    // Pins the layout: pI_lab is the last column and the only scale, so the text behind the last
    // comma is the pI.
    ASSERT_EQ(line, "id,residues,skipped,mass,pI_lab");
    double squares = 0.0;
    std::size_t n = 0;
    while (std::getline(lines, line)) {
        const double pI = std::stod(line.substr(line.rfind(',') + 1));
        // at() throws if velmora-cli prints more rows than were measured; the count after the loop
        // catches fewer.
        const double e = pI - generated.rows.at(n++).measured;
        squares += e * e;
    }
    ASSERT_EQ(n, generated.rows.size());
    EXPECT_NEAR(std::sqrt(squares / static_cast<double>(n)), training, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Models, FitPkFileTest,
                         ::testing::Values("nine", "terminal", "electrostatic"), test::TextName());

// The same with ProForma rows and a fixed modification, read alike by both programs.
TEST(FitProgramTest, VelmoraCliReproducesTheTrainingRmseOfModifiedPeptides)
{
    Scratch scratch;
    const testing::Synthetic generated =
        testing::makeSynthetic(testing::syntheticTruth(true), 300, 0.1, 0.02, 15);
    std::ostringstream tsv;
    std::ostringstream lines;
    tsv.precision(17);
    tsv << "sequence\tpI\n";
    std::vector<double> measured;
    for (std::size_t i = 0; i < generated.rows.size(); ++i) {
        // Of every four peptides, the first gets an acetylated N terminus if it has H, K or R, the
        // second a phosphate on its first S or T, and the rest stay plain. The tag goes behind its
        // residue: ASK becomes AS[Phospho]K.
        std::string text = generated.sequences[i];
        if (i % 4 == 0 && text.find_first_of("HKR") != std::string::npos)
            text = "[Acetyl]-" + text; // a base stays, so the pI does
        else if (i % 4 == 1 && text.find_first_of("ST") != std::string::npos)
            text.insert(text.find_first_of("ST") + 1, "[Phospho]");
        // The measured pI stays that of the unmodified peptide. This does no harm, as the test
        // asks whether both programs agree on the same text, not whether the fit is a good one.
        tsv << text << "\t" << generated.rows[i].measured << "\n";
        lines << text << "\n";
        measured.push_back(generated.rows[i].measured);
    }
    const std::string data = scratch.write("m.tsv", tsv.str());
    const std::string peptides = scratch.write("m.txt", lines.str());
    const std::string pk = scratch.path("lab.pk");
    // The electrostatic model places the groups modifications take away or bring, velmora-cli
    // too.
    double training = 0.0;
    // After the loop, training holds the figure of the last pass, terminal, with which the fit
    // without the fixed modification is compared.
    for (const char *model : {"electrostatic", "terminal"}) {
        // Each pass writes pk anew, so what is read back and given to velmora-cli is this pass's
        // scale. The same --proforma and --fixed-mod go to both programs; otherwise they would
        // count different groups.
        const RunResult r =
            fit(scratch, {"--proforma", "--fixed-mod", "Carbamidomethyl@C", "--model", model,
                          "--format", "json", "--name", "lab", "-o", pk, data});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        training = jsonNumber(r.out, "\"training\"", "rmse");
        // What it was fitted to counts residues, not the notation's characters.
        const PkFile file = text::readPkFile(pk);
        ASSERT_TRUE(file.scale) << file.error;
        std::size_t longest = 0;
        for (const std::string &sequence : generated.sequences)
            longest = std::max(longest, sequence.size());
        EXPECT_EQ(file.scale->set().fittedTo.longest, static_cast<int>(longest));

        const RunResult cli =
            scratch.run({"--proforma", "--fixed-mod", "Carbamidomethyl@C", "--input", "lines",
                         "--pk-file", pk, "--exact", "--decimals", "9", "--no-header", peptides});
        ASSERT_EQ(cli.status, 0) << cli.err;
        std::istringstream rows(cli.out);
        std::string line;
        double squares = 0.0;
        std::size_t n = 0;
        // With --no-header the first line is a peptide already, and the pI is what follows the
        // last tab.
        while (std::getline(rows, line)) {
            const double e = std::stod(line.substr(line.rfind('\t') + 1)) - measured.at(n++);
            squares += e * e;
        }
        ASSERT_EQ(n, measured.size());
        EXPECT_NEAR(std::sqrt(squares / static_cast<double>(n)), training, 1e-6) << model;
    }

    // Without the fixed modification the thiols count, and the fit is another.
    const RunResult plain = fit(scratch, {"--proforma", "--format", "json", data});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(jsonNumber(plain.out, "\"training\"", "rmse"), training);
}

TEST(FitProgramTest, ListsSkippedRowsByLineAndCountsThem)
{
    Scratch scratch;
    const std::string data =
        scratch.write("m.tsv", table(30, 3, "x1\tPEPTIDE\t2\tn/a\nx2\t\t2\t5\nx3\t123\t2\t5\n"));
    const RunResult r = fit(scratch, {data});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(data + ":32: row skipped: the measured pI 'n/a' is not a number"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(data + ":33: row skipped: empty sequence"), std::string::npos);
    EXPECT_NE(r.err.find(data + ":34: row skipped: no residue"), std::string::npos);
    EXPECT_NE(r.err.find(data + ": 3 rows skipped, 30 used"), std::string::npos);
    EXPECT_NE(r.out.find("on 30 rows"), std::string::npos);
}

TEST(FitProgramTest, ProFormaRowsNeedTheOption)
{
    Scratch scratch;
    std::string t = table(30, 14);
    t += "x\t[Acetyl]-PEPT[Phospho]IDEK\t2\t3.9\n";
    const std::string data = scratch.write("m.tsv", t);
    const RunResult with = fit(scratch, {"--proforma", "--folds", "3", data});
    ASSERT_EQ(with.status, 0) << with.err;
    EXPECT_EQ(with.err, "");
    EXPECT_NE(with.out.find("on 31 rows"), std::string::npos);
    const RunResult without = fit(scratch, {"--folds", "3", data});
    ASSERT_EQ(without.status, 0) << without.err;
    EXPECT_NE(without.err.find(":32: row skipped: the sequence '[Acetyl]-PEPT[Phospho]IDEK'"),
              std::string::npos)
        << without.err;
}

// The library's messages name no option; the program names its own.
TEST(FitProgramTest, ColumnMessagesNameTheColumnOptions)
{
    Scratch scratch;
    // Both seq and peptide pass for a sequence column, so the program must ask instead of
    // choosing.
    const std::string two = scratch.write("two.tsv", "seq\tpeptide\tpI\nA\tA\t5\n");
    const RunResult r = fit(scratch, {two});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("choose one by its number: --sequence-column 1 or --sequence-column 2"),
              std::string::npos)
        << r.err;
    // Column 1 settles the sequence, so the run gets as far as the pI column, and 9 is past the
    // three the header has.
    const RunResult none = fit(scratch, {"--sequence-column", "1", "--pi-column", "9", two});
    EXPECT_NE(none.err.find("--pi-column 9: the header has 3 columns"), std::string::npos)
        << none.err;
}

TEST(FitProgramTest, ReadsStandardInput)
{
    Scratch scratch;
    const RunResult r = fit(scratch, {"--folds", "2", "-"}, table(40, 4));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("on 40 rows of -"), std::string::npos);
}

TEST(FitProgramTest, SameSeedSameFoldsOtherSeedOtherFolds)
{
    Scratch scratch;
    const std::string data = scratch.write("m.tsv", table(60, 5));
    const RunResult a = fit(scratch, {"--format", "json", "--seed", "9", data});
    const RunResult b = fit(scratch, {"--format", "json", "--seed", "9", data});
    const RunResult c = fit(scratch, {"--format", "json", "--seed", "10", data});
    ASSERT_EQ(a.status, 0);
    EXPECT_EQ(a.out, b.out);
    // The seed changes which rows are held out together, so the cross-validated figure moves; the
    // training figure comes from the fit on all rows and must stay exactly the same.
    EXPECT_NE(jsonNumber(a.out, "\"cross_validated\"", "rmse"),
              jsonNumber(c.out, "\"cross_validated\"", "rmse"));
    EXPECT_EQ(jsonNumber(a.out, "\"training\"", "rmse"), jsonNumber(c.out, "\"training\"", "rmse"));
}

// The folds' fits and the one on all rows run side by side: the figures are the same on one
// thread and on many.
TEST(FitProgramTest, ThreadsChangeNoFigure)
{
    Scratch scratch;
    const std::string data = scratch.write("m.tsv", table(60, 5));
    std::vector<std::string> outputs;
    // Three folds and the fit on all rows make four fits, so four threads can have one each.
    for (const char *threads : {"1", "4"}) {
        const RunResult r = fit(scratch, {"--format", "json", "--model", "electrostatic", "--folds",
                                          "3", "-t", threads, data});
        ASSERT_EQ(r.status, 0) << r.err;
        outputs.push_back(r.out);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

struct BadInputCase {
    // Ends up in the test's name, where GoogleTest takes letters, digits and underscores.
    const char *name;
    std::string content; // written to the data file; empty name means a missing file
    // DATA, DIR and MISSING stand for paths that are known only once the test has its Scratch; the
    // test puts the real ones in their place.
    std::vector<std::string> args;
    const char *message;
};

// GoogleTest finds PrintTo by its argument's type and shows the case by name in failures; without
// it the struct would be printed as bytes.
void PrintTo(const BadInputCase &c, std::ostream *os)
{
    *os << c.name;
}

class FitBadInputTest : public ::testing::TestWithParam<BadInputCase>
{
};

// Exit status 1, one clear line, and no pK file.
TEST_P(FitBadInputTest, FailsWithAMessageAndWritesNothing)
{
    const BadInputCase &bc = GetParam();
    Scratch scratch;
    // Written in every case, even if the arguments name something else: for EmptyFile the empty
    // content is the case itself, while for MissingFile m.tsv is there but not asked for.
    const std::string data = scratch.write("m.tsv", bc.content);
    std::vector<std::string> args = bc.args;
    const std::string pk = scratch.path("out.pk");
    args.insert(args.end(), {"-o", pk});
    for (std::string &a : args)
        if (a == "DATA")
            a = data;
        else if (a == "DIR")
            a = scratch.path("");
        else if (a == "MISSING")
            a = scratch.path("missing.tsv");
    const RunResult r = fit(scratch, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(bc.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Scratch::read(pk), "");
}

// Nineteen rows are one short of the least, while 25 rows pass that limit, so that the 30 folds
// are what fails. /dev/zero has no end, so it must be refused for what it is and not read through.
INSTANTIATE_TEST_SUITE_P(
    Inputs, FitBadInputTest,
    ::testing::Values(
        BadInputCase{
            "NineteenRows", table(19, 6), {"DATA"}, ": 19 usable rows; a fit needs at least 20"},
        BadInputCase{
            "MissingFile", "", {"MISSING"}, "missing.tsv: cannot read: No such file or directory"},
        BadInputCase{"Directory", "", {"DIR"}, "cannot read: is a directory"},
        BadInputCase{
            "Device", "", {"/dev/zero"}, "/dev/zero: cannot read: not a regular file or a pipe"},
        BadInputCase{"NoPiColumn",
                     "sequence\tvalue\nAAA\t5\n",
                     {"DATA"},
                     "m.tsv: line 1: no pI column in the header"},
        BadInputCase{"EmptyFile", "", {"DATA"}, "m.tsv: no header row: the file is empty"},
        BadInputCase{"MoreFoldsThanRows",
                     table(25, 7),
                     {"--folds", "30", "DATA"},
                     "30 folds need as many different sequences; there are 25"}),
    [](const auto &info) { return std::string(info.param.name); });

// Twenty usable rows beside a skipped one are enough.
TEST(FitProgramTest, TwentyRowsAreEnough)
{
    Scratch scratch;
    // One good row more than in NineteenRows; the 21st has x for its pI and must not count against
    // the others.
    const std::string data = scratch.write("m.tsv", table(20, 6, "a\tPEPTIDE\t2\tx\n"));
    const RunResult r = fit(scratch, {"--folds", "2", data});
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(FitProgramTest, UnwritablePkFileFailsAfterTheReport)
{
    Scratch scratch;
    const std::string data = scratch.write("m.tsv", table(40, 8));
    // The report is printed before the pK file is written, so a directory that does not exist
    // costs the file but not the figures: they are on standard output although the status is 1.
    const RunResult r = fit(scratch, {"-o", scratch.path("no/such/dir/x.pk"), data});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("training"), std::string::npos);
    EXPECT_NE(r.err.find("x.pk: cannot write the pK file"), std::string::npos) << r.err;
}

// The predictions file gives every row with the figures the report sums up.
TEST(FitProgramTest, PredictionsFileHoldsEveryRow)
{
    Scratch scratch;
    const std::string data = scratch.write("m.tsv", table(60, 16, "x\tPEPTIDE\t2\tnone\n"));
    const std::string predictions = scratch.path("p.tsv");
    const RunResult r = fit(scratch, {"--format", "json", "--predictions", predictions, data});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(Scratch::read(predictions));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("line\tsequence\tmeasured\tpI_", 0), 0u) << line;
    EXPECT_NE(line.find("\tpI_fitted\tpI_cv\tfold"), std::string::npos) << line;
    double training = 0.0;
    double cv = 0.0;
    std::size_t n = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::size_t at = 0;
        std::string sequence;
        double measured = 0.0, start = 0.0, fitted = 0.0, held = 0.0;
        int fold = 0;
        // Extraction splits at white space, so it works as long as no field is empty or holds a
        // space.
        fields >> at >> sequence >> measured >> start >> fitted >> held >> fold;
        EXPECT_EQ(at, n + 2); // the header is line 1
        // No --folds is given here, so fold numbers run from 1 to the default of five.
        EXPECT_GE(fold, 1);
        EXPECT_LE(fold, 5);
        // The value in fitted comes from the fit on all rows, the one in held from the fit that
        // left this row's fold out; summed apart, they give the report's two RMSEs.
        training += (fitted - measured) * (fitted - measured);
        cv += (held - measured) * (held - measured);
        ++n;
    }
    EXPECT_EQ(n, 60u); // the skipped row is not there
    EXPECT_NEAR(std::sqrt(training / 60.0), jsonNumber(r.out, "\"training\"", "rmse"), 1e-6);
    EXPECT_NEAR(std::sqrt(cv / 60.0), jsonNumber(r.out, "\"cross_validated\"", "rmse"), 1e-6);

    const RunResult same = fit(scratch, {"-o", predictions, "--predictions", predictions, data});
    EXPECT_EQ(same.status, 2);
    EXPECT_NE(same.err.find("-o and --predictions name the same file"), std::string::npos);
}

// "-" is standard output for either file, as for velmora-cli; the report steps aside to
// standard error then, and no file called "-" is made.
TEST(FitProgramTest, DashIsStandardOutputForEitherFile)
{
    Scratch scratch;
    const std::string data = scratch.write("m.tsv", table(40, 8));
    const std::string predictions = scratch.path("p.tsv");
    const std::string pkFile = scratch.path("x.pk");
    // One run writes both outputs to files. Their contents are what the two runs with a dash must
    // print, which works because the same data gives the same bytes each time.
    const RunResult files = fit(scratch, {"--predictions", predictions, "-o", pkFile, data});
    ASSERT_EQ(files.status, 0) << files.err;
    const struct {
        std::vector<std::string> options;
        std::string written;
    } cases[] = {{{"--predictions", "-"}, Scratch::read(predictions)},
                 {{"-o", "-"}, Scratch::read(pkFile)}};
    for (const auto &c : cases) {
        std::vector<std::string> args = c.options;
        args.push_back(data);
        const RunResult r = fit(scratch, args);
        EXPECT_EQ(r.status, 0) << r.err;
        // Equality, not a search: a single line of the report on standard output would spoil the
        // file that a pipe receives.
        EXPECT_EQ(r.out, c.written) << c.options[0];
        EXPECT_NE(r.err.find("training"), std::string::npos) << c.options[0];
        EXPECT_EQ(::access("-", F_OK), -1) << "a file called - was made";
    }
    const RunResult both = fit(scratch, {"-o", "-", "--predictions", "-", data});
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.err.find("-o and --predictions name the same standard output"),
              std::string::npos)
        << both.err;
}

// -o naming the data file, by any path, would replace the measurements with the fit.
TEST(FitProgramTest, RefusesToWriteOverTheDataFile)
{
    Scratch scratch;
    const std::string content = table(40, 9);
    const std::string data = scratch.write("m.tsv", content);
    // The link and the ./ form are other names for m.tsv. Comparing the texts of the paths would
    // miss them, so the program has to see that they lead to one file.
    ASSERT_EQ(::symlink(data.c_str(), scratch.path("link.tsv").c_str()), 0);
    for (const std::string &out : {data, scratch.path("link.tsv"), scratch.path("./m.tsv")}) {
        const RunResult r = fit(scratch, {"-o", out, data});
        EXPECT_EQ(r.status, 2) << out;
        EXPECT_NE(r.err.find("is the data file itself"), std::string::npos) << r.err;
        // Read again after each run, since a refusal that came after the file was opened for
        // writing would leave it empty.
        EXPECT_EQ(Scratch::read(data), content);
    }
    const RunResult stdinToo = fit(scratch, {"-o", data, "-"}, content);
    EXPECT_EQ(stdinToo.status, 0) << stdinToo.err; // the data came from another file
}

// The tests that use these cases do not create a.tsv. A data file that cannot be read gives status
// 1, so status 2 shows that the command line is judged first.
struct UsageCase {
    std::vector<std::string> args;
    const char *message;
};

void PrintTo(const UsageCase &c, std::ostream *os)
{
    *os << "velmora-fit";
    for (const std::string &arg : c.args)
        *os << ' ' << arg;
}

// The words of the command line, letters and digits only: "--folds x a.tsv" is folds_x_atsv.
std::string usageName(const ::testing::TestParamInfo<UsageCase> &info)
{
    // GoogleTest needs unique names of letters, digits and underscores. A minus before a digit is
    // spelt out, so --seed -1 a.tsv becomes seed_minus1_atsv and does not read as seed 1; the
    // dashes of an option are dropped.
    std::string name;
    for (const std::string &arg : info.param.args) {
        std::string word;
        for (std::size_t i = 0; i < arg.size(); ++i) {
            const char c = arg[i];
            // isalnum is undefined for a negative char, hence the cast.
            if (std::isalnum(static_cast<unsigned char>(c)))
                word += c;
            else if (c == '-' && word.empty() && i + 1 < arg.size() &&
                     std::isdigit(static_cast<unsigned char>(arg[i + 1])))
                word += "minus";
        }
        name += (name.empty() ? "" : "_") + word;
    }
    // The case with no arguments would otherwise have an empty name, which GoogleTest rejects.
    return name.empty() ? "NoArguments" : name;
}

class FitUsageTest : public ::testing::TestWithParam<UsageCase>
{
};

TEST_P(FitUsageTest, BadCommandLineExitsTwo)
{
    Scratch scratch;
    const RunResult r = fit(scratch, GetParam().args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Try 'velmora-fit --help'"), std::string::npos);
    EXPECT_EQ(r.out, "");
}

// Several values sit at an edge or in a form that C's number parsers would take: 1 fold is just
// below the least of 2, 0x1 and +5 are refused as text, while -2 reads as a number and fails the
// range. The name emboss in small letters shows that built-in names are matched without regard to
// case.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, FitUsageTest,
    ::testing::Values(
        UsageCase{{}, "no data file"}, UsageCase{{"a.tsv", "b.tsv"}, "one data file at a time"},
        UsageCase{{"--model", "ten", "a.tsv"},
                  "unknown model 'ten'; valid models: terminal, nine, electrostatic"},
        UsageCase{{"--loss", "l1", "a.tsv"}, "unknown loss 'l1'"},
        UsageCase{{"--folds", "1", "a.tsv"}, "invalid fold count '1' (2 to 1000)"},
        UsageCase{{"--folds", "x", "a.tsv"}, "invalid fold count 'x'"},
        UsageCase{{"--seed", "-1", "a.tsv"}, "invalid seed '-1'"},
        UsageCase{{"--penalty", "-2", "a.tsv"}, "penalty '-2' is outside 0 to 1e+06"},
        UsageCase{{"--huber-delta", "0", "a.tsv"}, "Huber delta '0' is outside"},
        UsageCase{{"--huber-delta", "0x1", "a.tsv"}, "invalid Huber delta '0x1'"},
        UsageCase{{"--folds", "+5", "a.tsv"}, "invalid fold count '+5' (2 to 1000)"},
        UsageCase{{"--loss", "squared", "--huber-delta", "1", "a.tsv"},
                  "--huber-delta does not combine with --loss squared"},
        UsageCase{{"--penalty", "2", "--model", "nine", "a.tsv"},
                  "--penalty does not combine with --model nine"},
        UsageCase{{"--no-map", "a.tsv"}, "--no-map needs --model electrostatic"},
        UsageCase{{"--no-shifts", "a.tsv"}, "--no-shifts needs --model electrostatic"},
        UsageCase{{"--model", "electrostatic", "--no-shifts", "--shift-penalty", "3", "a.tsv"},
                  "--shift-penalty needs --model electrostatic with its neighbour"},
        UsageCase{{"--threads", "0", "a.tsv"}, "invalid thread count '0'"},
        UsageCase{{"--name", "emboss", "a.tsv"}, "is the name of a built-in scale"},
        UsageCase{{"--name", "velmora", "a.tsv"}, "is the name of a built-in scale"},
        UsageCase{{"--name", "my lab", "a.tsv"}, "is not a plain word"},
        UsageCase{{"--input-format", "xlsx", "a.tsv"}, "unknown input format 'xlsx'"},
        UsageCase{{"--format", "xml", "a.tsv"}, "unknown format 'xml'"},
        UsageCase{{"--bogus", "a.tsv"}, "unknown option '--bogus'"},
        UsageCase{{"-o"}, "option '-o' needs a value"},
        UsageCase{{"--fixed-mod", "Carbamidomethyl@C", "a.tsv"},
                  "--fixed-mod applies to --proforma only"},
        UsageCase{{"--proforma", "--fixed-mod", "Foo@C", "a.tsv"},
                  "--fixed-mod Foo@C: unknown modification 'Foo' (see --help for the ones known)"}),
    usageName);

TEST(FitProgramTest, HelpAndVersion)
{
    Scratch scratch;
    const RunResult help = fit(scratch, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: velmora-fit [OPTION]... FILE\n", 0), 0u);
    const RunResult version = fit(scratch, {"--version"});
    EXPECT_EQ(version.status, 0);
    // The match ends before the version number, so a new release does not break the test.
    EXPECT_EQ(version.out.rfind("velmora-fit (Velmora) ", 0), 0u);
}

TEST(FitProgramTest, NamesWithLineFeedsKeepMessagesOnOneLine)
{
    Scratch scratch;
    // The line feed in the name is printed as a backslash and an n, so the one line feed counted
    // is the end of the message.
    const RunResult missing = fit(scratch, {scratch.path("a\nb.tsv")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1) << missing.err;
    EXPECT_NE(missing.err.find("a\\nb.tsv: cannot read"), std::string::npos) << missing.err;
    const RunResult name = fit(scratch, {"--name", "x\ny", "a.tsv"});
    EXPECT_EQ(name.status, 2);
    // Two line feeds: one ends the message, the other the line that points to --help, as for other
    // bad command lines.
    EXPECT_EQ(std::count(name.err.begin(), name.err.end(), '\n'), 2) << name.err;
}

TEST(FitProgramTest, HelpsExitStatusSectionHasOneEntryPerStatus)
{
    Scratch scratch;
    // Ties the help text to the statuses 0, 1 and 2, in that order and with one entry each. A new
    // status needs its entry in the help and a new count here.
    const std::vector<ExitStatusEntry> entries = exitStatusEntries(fit(scratch, {"--help"}).out);
    ASSERT_EQ(entries.size(), 3u);
    for (int status = 0; status < 3; ++status)
        EXPECT_EQ(entries[static_cast<std::size_t>(status)].status, status)
            << entries[static_cast<std::size_t>(status)].text;
}

TEST(FitProgramTest, WriteErrorOnStandardOutputExitsOne)
{
    Scratch scratch;
    const std::string data = scratch.write("m.tsv", table(40, 3));
    // On Linux /dev/full can be opened but fails each write with ENOSPC. Help, version and a
    // report are tried in turn; text held in a buffer may meet the error no sooner than at the
    // last flush, and the program must still notice it there.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--help"}, {"--version"}, {data}}) {
        const RunResult r = scratch.runProgram(VELMORA_FIT, args, "", "/dev/full");
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_NE(r.err.find(std::strerror(ENOSPC)), std::string::npos) << args[0] << ": " << r.err;
    }
}

} // namespace
} // namespace velmora::fit
