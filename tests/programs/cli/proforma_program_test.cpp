// SPDX-License-Identifier: Apache-2.0
// velmora-cli --proforma, --fixed-mod and --mono run as a program.

#include "analysis/composition.h"
#include "analysis/isoelectric.h"
#include "tests/programs/cli/fields.h"
#include "tests/runner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs velmora-cli on peptides written in ProForma notation and compares its tables, messages and
// SVG pictures with values obtained another way. Those values come from the library called on the
// bare sequence, from the small mass and charge model below (mono, charge, root), or from a second
// run that states the same chemistry in another form. A test writes its input through its Scratch,
// gets status, out and err back in a RunResult, and cuts out into rows of fields with split; row 0
// is the header. Cells are addressed by position, so options such as --mono, which insert a
// column, shift the indexes used after it.
std::string g6(double x)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6g", x);
    return buffer;
}

// Monoisotopic masses from elemental formulas and isotope masses, not from the program's table.
double mono(const std::string &residues)
{
    // These are the masses of the lightest stable isotopes, with carbon 12 exact by definition. A
    // monoisotopic mass sums these, whereas the table's mass column uses average atomic masses, so
    // the two columns differ for the same peptide.
    const double H = 1.00782503207, C = 12.0, N = 14.0030740048, O = 15.99491461956,
                 S = 31.97207100;
    // The formulas in the switch are for residues inside a chain, which lack the H and OH of the
    // two ends, so the sum starts with one water. For "GG" that gives 18.01056 + 2 * 57.02146 =
    // 132.05349.
    double m = 2 * H + O;
    for (const char r : residues) {
        switch (r) {
        case 'G':
            m += 2 * C + 3 * H + N + O;
            break;
        case 'A':
            m += 3 * C + 5 * H + N + O;
            break;
        case 'S':
            // Serine is alanine's formula plus one oxygen, and cysteine below is the same plus one
            // sulfur, which gives a quick check of these three cases against each other.
            m += 3 * C + 5 * H + N + 2 * O;
            break;
        case 'P':
            m += 5 * C + 7 * H + N + O;
            break;
        case 'T':
            m += 4 * C + 7 * H + N + 2 * O;
            break;
        case 'C':
            m += 3 * C + 5 * H + N + O + S;
            break;
        case 'I':
            m += 6 * C + 11 * H + N + O;
            break;
        case 'D':
            m += 4 * C + 5 * H + N + 3 * O;
            break;
        case 'K':
            m += 6 * C + 12 * H + 2 * N + O;
            break;
        case 'E':
            m += 5 * C + 7 * H + N + 3 * O;
            break;
        case 'Y':
            m += 9 * C + 9 * H + N + 2 * O;
            break;
        default:
            // ADD_FAILURE marks the test as failed but lets the loop go on, with nothing added for
            // that letter. A test that brings in another residue, even leucine with isoleucine's
            // formula, needs a case of its own here.
            ADD_FAILURE() << "no formula for " << r;
        }
    }
    return m;
}

// GoogleTest builds a new fixture object for each TEST_F, so each test has a Scratch of its own
// and names such as p.txt can recur from test to test.
class ProFormaProgram : public ::testing::Test
{
protected:
    Scratch scratch;
};

// Without --proforma brackets, dashes and the letters of names are what they always were:
// skipped characters and residues by the window's rules.
TEST_F(ProFormaProgram, WithoutItNothingChanges)
{
    // Capital letters inside a modification's name count as residues here. In
    // "AC[Carbamidomethyl]K" the residues are A, C, the C of the name, and K, so the row has 4
    // residues and 16 skipped out of 20 bytes.
    const std::vector<std::string> texts = {"[Acetyl]-PEPS[Phospho]TIDEK-[Amidated]",
                                            "AC[Carbamidomethyl]K", "M[+15.995]K[UNIMOD:1]R"};
    std::string list;
    std::string expected = "id\tresidues\tskipped\tmass\tpI_EMBOSS\n";
    for (const std::string &text : texts) {
        list += text + "\n";
        // The library gets the raw text, brackets included, and whatever it does not count as a
        // residue is expected in the skipped column. This makes residues plus skipped equal to the
        // length of the line.
        const velmora::Composition c = velmora::computeComposition(std::string_view(text));
        expected += text + "\t" + std::to_string(c.total) + "\t" +
                    std::to_string(text.size() - static_cast<std::size_t>(c.total)) + "\t" +
                    g6(c.mass) + "\t" + g6(velmora::findVederozazazIzuvo(c, velmora::pkSets[0])) +
                    "\n";
    }
    const RunResult plain = scratch.run({"--input", "lines", scratch.write("p.txt", list)});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, expected);
}

// With --proforma a peptide without modifications gives the very row it gives without.
TEST_F(ProFormaProgram, UnmodifiedPeptidesGiveTheSameRows)
{
    // The fixed seed gives the same 3,000 peptides on each run, of 1 to 40 residues. U is among
    // the letters, so selenocysteine has to come out alike in both readings as well.
    std::mt19937_64 random(5);
    const std::string letters = "ACDEFGHIKLMNPQRSTVWYU";
    std::string list;
    for (int i = 0; i < 3000; ++i) {
        std::string peptide;
        const std::size_t length = 1 + random() % 40;
        for (std::size_t k = 0; k < length; ++k)
            peptide += letters[random() % letters.size()];
        list += peptide + "\n";
    }
    const std::string file = scratch.write("p.txt", list);
    // The options cover the ten-step pI, the exact root, the extra mass column, charges and
    // curves, since each could take its numbers from the ProForma reading by a different path. The
    // first element is spelled as a vector so that the list's type can be deduced.
    for (const std::vector<std::string> &extra : {std::vector<std::string>{},
                                                  {"--exact"},
                                                  {"--mono"},
                                                  {"--charge-at", "7.4"},
                                                  {"--curve", "--step", "0.5"}}) {
        std::vector<std::string> args = {"--input", "lines", "-s", "all", file};
        args.insert(args.begin(), extra.begin(), extra.end());
        const RunResult plain = scratch.run(args);
        args.insert(args.begin(), "--proforma");
        const RunResult read = scratch.run(args);
        EXPECT_EQ(read.status, 0) << read.err;
        // Comparing with == inside EXPECT_TRUE keeps a failure to one line; EXPECT_EQ would print
        // both outputs, thousands of rows each.
        EXPECT_TRUE(read.out == plain.out) << (extra.empty() ? "" : extra[0]);
    }
}

// An independent group-by-group model of two modified peptides under EMBOSS, and Unimod's
// deltas added to the plain masses.
struct Expected {
    // The text goes to the program and comes back as the id column, while residues is the same
    // chain with the notation removed. That bare form feeds the library's average mass and mono,
    // to which the two deltas are then added.
    const char *text;
    const char *residues;
    double averageDelta;
    double monoDelta;
    std::vector<std::pair<int, double>> groups; // sign and pK
};

// Each group follows the Henderson-Hasselbalch equation and carries half its charge when pH equals
// its pK. An acid of pK 4.1 gives -0.5 at pH 4.1 and about -0.9987 at pH 7; a base runs the other
// way, from +1 at low pH to 0 at high pH.
double charge(const Expected &e, double pH)
{
    double q = 0.0;
    for (const auto &[sign, pk] : e.groups)
        q += sign < 0 ? -1.0 / (1.0 + std::pow(10.0, pk - pH))
                      : 1.0 / (1.0 + std::pow(10.0, pH - pk));
    return q;
}

// Bisection works because each term of charge falls as pH rises, so the sum crosses zero at most
// once. The groups must give a positive charge at -10 and a negative one at 24; a chain of one
// sign would end at one of the limits, not at a root.
double root(const Expected &e)
{
    double low = -10.0;
    double high = 24.0;
    for (int i = 0; i < 200; ++i) {
        // A charge of zero or more at mid means that the root lies at mid or above it, so low
        // moves up; otherwise high moves down. The first mid is 7, and 200 halvings of a 34-wide
        // range go past the resolution of a double.
        const double mid = (low + high) / 2;
        (charge(e, mid) >= 0 ? low : high) = mid;
    }
    return low;
}

TEST_F(ProFormaProgram, ModifiedRowsHoldIndependentlyComputedValues)
{
    // Blocked ends leave the group list: the first case has neither the 8.6 of a free N-terminus
    // nor the 3.6 of a free C-terminus, both of which stand in the second. Its average delta is
    // 42.0367 + 79.9799 - 0.9848 = 121.0318. A phosphate adds two acids, at 1.2 and 6.5.
    const std::vector<Expected> cases = {
        // Acetylated N-terminus, phosphoserine, amidated C-terminus: E, D, E, K and the phosphate.
        {"[Acetyl]-PEPS[Phospho]TIDEK-[Amidated]",
         "PEPSTIDEK",
         42.0367 + 79.9799 - 0.9848,
         42.010565 + 79.966331 - 0.984016,
         {{-1, 4.1}, {-1, 3.9}, {-1, 4.1}, {1, 10.8}, {-1, 1.2}, {-1, 6.5}}},
        // Carbamidomethyl cysteine and phosphotyrosine: no thiol, no phenol.
        {"GC[Carbamidomethyl]Y[Phospho]K",
         "GCYK",
         57.0513 + 79.9799,
         57.021464 + 79.966331,
         {{1, 8.6}, {-1, 3.6}, {1, 10.8}, {-1, 1.2}, {-1, 6.5}}},
        // Trimethyllysine and a bare mass shift on glutamate.
        {"AK[Trimethyl]E[+1.5]",
         "AKE",
         42.0797 + 1.5,
         42.04695 + 1.5,
         {{1, 8.6}, {-1, 3.6}, {-1, 4.1}}},
    };
    std::string list;
    for (const Expected &e : cases)
        list += e.text + std::string("\n");
    // --exact is needed because root finds the true zero of the charge, while the default search
    // stops after ten steps and can be off by more than the 1e-4 allowed below.
    const RunResult run = scratch.run({"--input", "lines", "--proforma", "--mono", "--exact",
                                       "--charge-at", "7", scratch.write("p.txt", list)});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto table = split(run.out);
    ASSERT_EQ(table.size(), cases.size() + 1);
    EXPECT_EQ(table[0], (std::vector<std::string>{"id", "residues", "skipped", "mass", "mono_mass",
                                                  "pI_EMBOSS", "charge_pH7_EMBOSS"}));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Expected &e = cases[i];
        const auto &row = table[i + 1];
        ASSERT_EQ(row.size(), 7u);
        EXPECT_EQ(row[0], e.text);
        EXPECT_EQ(row[1], std::to_string(std::string(e.residues).size()));
        EXPECT_EQ(row[2], "0");
        // The average mass is taken from the library for the bare sequence, so this check covers
        // the delta the notation adds. Six significant digits leave two decimals from 1000 up, a
        // rounding of up to 0.005, which the tolerance of 0.01 takes in.
        const double plainMass = velmora::computeComposition(std::string_view(e.residues)).mass;
        EXPECT_NEAR(std::stod(row[3]), plainMass + e.averageDelta, 0.01) << e.text;
        // The length from the point to the end counts the point itself, so 6 means five decimals.
        EXPECT_EQ(row[4].size() - row[4].find('.'), 6u) << "five decimals: " << row[4];
        EXPECT_NEAR(std::stod(row[4]), mono(e.residues) + e.monoDelta, 2e-5) << e.text;
        // The trimethyllysine's charge is permanent: +1 at every pH besides the groups.
        const double permanent = std::string(e.text).find("Trimethyl") != std::string::npos;
        // The cases are const, so the fixed charge is added to a copy, which both root and charge
        // then use. For AKE at pH 7 the groups give 0.97550 - 0.99960 - 0.99874, and the permanent
        // +1 brings the sum to about -0.0228.
        Expected withCharge = e;
        if (permanent != 0.0)
            withCharge.groups.push_back({1, 99.0}); // fully protonated at any pH of interest
        EXPECT_NEAR(std::stod(row[5]), root(withCharge), 1e-4) << e.text;
        EXPECT_NEAR(std::stod(row[6]), charge(withCharge, 7.0), 1e-5) << e.text;
    }
}

// --mono without --proforma: the window's residue rules, a FASTA record over lines.
TEST_F(ProFormaProgram, MonoisotopicMassOfPlainRecords)
{
    // Record b mixes residues with a dash, a lower-case letter and an asterisk, which the plain
    // reading skips, so its mass is that of GGCY. Record c has digits and nothing else, which
    // gives NA and an exit status of 1 while a and b keep their rows.
    const RunResult run = scratch.run({"--mono"}, ">a\nPEPT\nIDEK\n>b\nGG-x*CY\n>c\n123\n");
    EXPECT_EQ(run.status, 1); // c has no residues
    const auto table = split(run.out);
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[0][4], "mono_mass");
    EXPECT_NEAR(std::stod(table[1][4]), mono("PEPTIDEK"), 2e-5);
    EXPECT_NEAR(std::stod(table[2][4]), mono("GGCY"), 2e-5);
    EXPECT_EQ(table[3][4], "NA");
}

TEST_F(ProFormaProgram, BadProFormaNamesRecordAndColumnAndTheNextIsRead)
{
    // Good and bad records alternate, so that a reader which stopped or lost its place after a
    // fault would show it in a later row. The last one parses, but glycine weighs about 75 and a
    // shift of -100 takes the total below zero.
    const std::string list =
        "PEPTIDEK\nPEPS[Phosphoo]K\nPEPT(IDE)[+1]K\nS[Phospho]K\nPEPXK\nG[-100]\n";
    for (const char *threads : {"1", "3"}) {
        const RunResult run =
            scratch.run({"-t", threads, "--input", "lines", "--proforma", "--mono"}, list);
        EXPECT_EQ(run.status, 1);
        const auto table = split(run.out);
        // One header and six records: a record that cannot be computed still gives a row, so
        // table[i] belongs to the i-th line of the list.
        ASSERT_EQ(table.size(), 7u) << run.out;
        EXPECT_EQ(table[2],
                  (std::vector<std::string>{"PEPS[Phosphoo]K", "NA", "NA", "NA", "NA", "NA"}));
        EXPECT_EQ(table[3][3], "NA");
        EXPECT_NE(table[4][3], "NA");
        // Columns count from 1 and point at the bracket that opens the modification: in
        // PEPS[Phosphoo]K it is the fifth character. For PEPXK the column is that of the residue
        // itself, the fourth.
        EXPECT_NE(run.err.find("standard input: record PEPS[Phosphoo]K: column 5: unknown "
                               "modification 'Phosphoo'"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("record PEPT(IDE)[+1]K: column 5: modifications of a range"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("record PEPXK: column 4: 'X' (an unknown residue)"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("record G[-100]: column 2: the total mass"), std::string::npos)
            << run.err;
        for (std::size_t i = 5; i <= 6; ++i)
            EXPECT_EQ(table[i],
                      (std::vector<std::string>{table[i][0], "NA", "NA", "NA", "NA", "NA"}));
    }
    // A FASTA record's sequence spans lines: the message gives the line of it and the column.
    const RunResult fasta = scratch.run({"--proforma"}, ">a x\nPEPS\nPEX[+2]K\n>b\nKK\n");
    // The X is the third character of the second sequence line, and the header line is not
    // counted. Record b after it still gets its row, which makes three rows with the header.
    EXPECT_EQ(fasta.status, 1);
    EXPECT_NE(fasta.err.find("record a: sequence line 2, column 3: 'X' (an unknown residue)"),
              std::string::npos)
        << fasta.err;
    EXPECT_EQ(split(fasta.out).size(), 3u);
}

// A modified chain whose charge keeps one sign at every pH has no isoelectric point, in either
// search: NA and a note in the table, the gel and the plot, while its charges are still given.
TEST_F(ProFormaProgram, NoIsoelectricPointIsANoteNotAFault)
{
    // Each first chain has lost the groups of one sign. Acetyl and TMT on the amines leave acids
    // only, and KKK with both ends blocked leaves bases only. In the last case Acetyl@N-term,K
    // names two places in one option, and PEPTIDER keeps a root through its arginine.
    const struct {
        std::vector<std::string> args;
        std::string input;
        std::string id; // of the chain without a root; the next record has one
    } cases[] = {
        {{"--input", "lines", "--proforma"},
         "[Acetyl]-DDD-[Amidated]\nPEPTIDEK\n",
         "[Acetyl]-DDD-[Amidated]"},
        {{"--input", "lines", "--proforma"},
         "[TMT6plex]-PEPSK[TMT6plex]\nPEPTIDEK\n",
         "[TMT6plex]-PEPSK[TMT6plex]"},
        {{"--input", "lines", "--proforma"},
         "[Acetyl]-KKK-[Amidated]\nPEPTIDEK\n",
         "[Acetyl]-KKK-[Amidated]"},
        {{"--fixed-mod", "Acetyl@N-term,K"}, ">x\nPEPCKSTYMNQ\n>y\nPEPTIDER\n", "x"},
    };
    // The plain scale and the site model: both ask the one library function.
    for (const auto &c : cases) {
        // The two bits of mode combine the search and the scale: 0 is the default scale with the
        // ten-step search, 1 adds --exact, 2 takes Velmora and 3 takes both.
        for (const int mode : {0, 1, 2, 3}) {
            const bool exact = mode % 2 == 1;
            const bool coupled = mode >= 2;
            std::vector<std::string> args = c.args;
            const std::string gel = scratch.path("gel.svg");
            const std::string plot = scratch.path("plot.svg");
            args.insert(args.end(), {"--charge-at", "7", "--gel", gel, "--plot", plot});
            if (exact)
                args.push_back("--exact");
            if (coupled)
                args.insert(args.end(), {"-s", "Velmora"});
            const RunResult run = scratch.run(args, c.input);
            SCOPED_TRACE(c.id + (exact ? " with --exact" : "") + (coupled ? " -s Velmora" : ""));
            // A missing pI is an answer and not a failed computation, so the status stays 0,
            // unlike that of a record without residues. The whole of err is compared further down,
            // which also proves that the note comes once.
            EXPECT_EQ(run.status, 0) << run.err;
            const auto table = split(run.out);
            ASSERT_EQ(table.size(), 3u);
            EXPECT_EQ(table[1][4], "NA");
            EXPECT_NE(table[1][5], "NA"); // the charge at pH 7
            EXPECT_NE(table[2][4], "NA");
            EXPECT_EQ(run.err, "velmora-cli: standard input: record " + c.id +
                                   ": the charge keeps one sign at every pH, so there is no "
                                   "isoelectric point; pI is NA\n");
            const std::string picture = Scratch::read(gel);
            EXPECT_NE(picture.find("1 record with NA (no pI) is not drawn."), std::string::npos);
            // A drawn point would have a tooltip that starts with the id and ": pI". The plot
            // differs from the gel: it draws this first record's curve and writes NA in the
            // legend.
            EXPECT_EQ(picture.find(c.id + ": pI"), std::string::npos);
            EXPECT_NE(Scratch::read(plot).find(", pI NA<"), std::string::npos);
        }
    }
}

// The gel places a modified chain at the mass the table gives it (the average one, also with
// --mono, and the picture says so), as points and as bins.
TEST_F(ProFormaProgram, GelTakesTheTablesMass)
{
    const std::string gel = scratch.path("gel.svg");
    for (const bool mono : {false, true}) {
        std::vector<std::string> args = {"--input", "lines", "--proforma", "--gel", gel};
        if (mono)
            args.push_back("--mono");
        const RunResult run = scratch.run(args, "PEPS[Phospho]K\nK[+99999.9]\nPEPTIDE\n");
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string picture = Scratch::read(gel);
        const auto table = split(run.out);
        ASSERT_EQ(table.size(), 4u);
        // The row's own fields are looked up in the tooltip, so picture and table must agree to
        // the last digit. --mono puts its column before the pI, which moves from index 4 to 5
        // while the average mass stays at 3.
        for (std::size_t i = 1; i < table.size(); ++i)
            EXPECT_NE(picture.find("<title>" + table[i][0] + ": pI " + table[i][mono ? 5 : 4] +
                                   ", " + table[i][3] + " Da</title>"),
                      std::string::npos)
                << table[i][0] << (mono ? " with --mono" : "");
        EXPECT_NE(picture.find(">Average mass (kDa, log scale)<"), std::string::npos);
    }
    // 6,000 records, past the points' limit: every bin holds the mass of K[+5000].
    std::string list;
    for (int i = 0; i < 6000; ++i)
        list += "K[+5000]\n";
    const RunResult dense = scratch.run({"--input", "lines", "--proforma", "--gel", gel}, list);
    ASSERT_EQ(dense.status, 0) << dense.err;
    // K alone weighs 146.189, so the table gives about 5146.19 for K[+5000], or 5.14619 kDa in the
    // unit the bins are labelled with.
    const double kDa = std::stod(split(dense.out)[1][3]) / 1000;
    const std::string picture = Scratch::read(gel);
    std::size_t bins = 0;
    // Each bin's tooltip starts with its pI range, and the text after the first comma and space is
    // its mass range, "low to high kDa". The search starts at the bin's own rect, so the title
    // found is the next one after it.
    for (std::size_t at = picture.find("<rect class=\"bin\""); at != std::string::npos;
         at = picture.find("<rect class=\"bin\"", at + 1), ++bins) {
        const std::size_t label = picture.find(", ", picture.find("<title>pI ", at)) + 2;
        double low = 0;
        double high = 0;
        ASSERT_EQ(std::sscanf(picture.c_str() + label, "%lf to %lf kDa", &low, &high), 2);
        EXPECT_LE(low, kDa);
        EXPECT_GE(high, kDa);
    }
    // Without this count the loop above would pass on a picture that holds no bins.
    EXPECT_GT(bins, 0u);
}

TEST_F(ProFormaProgram, FixedModificationsAsOptionPrefixOrWrittenOut)
{
    // The same chemistry is given three ways: by options, by ProForma's global prefix, and with
    // each modification at its residue. The acetyl goes on once and the carbamidomethyl on all
    // three cysteines.
    const RunResult option = scratch.run({"--input", "lines", "--proforma", "--mono", "--fixed-mod",
                                          "Carbamidomethyl@C", "--fixed-mod", "Acetyl@N-term"},
                                         "ACCKC\n");
    const RunResult prefix = scratch.run({"--input", "lines", "--proforma", "--mono"},
                                         "<[Carbamidomethyl]@C><[Acetyl]@N-term>ACCKC\n");
    const RunResult written =
        scratch.run({"--input", "lines", "--proforma", "--mono"},
                    "[Acetyl]-AC[Carbamidomethyl]C[Carbamidomethyl]KC[Carbamidomethyl]\n");
    const RunResult plain = scratch.run({"--input", "lines", "--proforma", "--mono"}, "ACCKC\n");
    ASSERT_EQ(option.status, 0) << option.err;
    const auto a = split(option.out)[1];
    const auto b = split(prefix.out)[1];
    const auto c = split(written.out)[1];
    const auto d = split(plain.out)[1];
    // Column 0 is left out because the id is the input line, which differs between the three
    // forms. The comparison with the unmodified run after the loop shows that mass and pI really
    // moved, so that three readings which all ignore the modifications cannot pass.
    for (std::size_t i = 1; i < a.size(); ++i) {
        EXPECT_EQ(a[i], b[i]) << i;
        EXPECT_EQ(a[i], c[i]) << i;
    }
    EXPECT_NE(a[3], d[3]);
    EXPECT_NE(a[5], d[5]);
}

// Without --proforma a fixed modification sits on the residues the window's rules find, and
// the text is read as the window reads it: brackets and lower case are skipped.
TEST_F(ProFormaProgram, FixedModificationsWithoutProForma)
{
    const std::vector<std::string> fixed = {"--mono",       "--charge-at",       "7",
                                            "--fixed-mod",  "Carbamidomethyl@C", "--fixed-mod",
                                            "Acetyl@N-term"};
    std::vector<std::string> plainArgs = fixed;
    const RunResult plain = scratch.run(plainArgs, ">a\nAC[x]c\nCKC\n>b\nGG\n");
    std::vector<std::string> readArgs = {"--input", "lines", "--proforma"};
    readArgs.insert(readArgs.end(), fixed.begin(), fixed.end());
    const RunResult read = scratch.run(readArgs, "ACCKC\nGG\n");
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(read.status, 0) << read.err;
    const auto a = split(plain.out);
    const auto b = split(read.out);
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(a[1][1], "5");
    EXPECT_EQ(a[1][2], "4"); // [, x, ], c
    // The id and skipped columns differ by design between the two inputs, so the comparison starts
    // at the mass and goes on through mono_mass, pI and charge.
    for (std::size_t i = 3; i < a[1].size(); ++i) {
        EXPECT_EQ(a[1][i], b[1][i]) << i;
        EXPECT_EQ(a[2][i], b[2][i]) << i;
    }
    // The unmodified chain shows that the fixed modifications changed mass and charge in the plain
    // reading too, not just that both readings agree.
    const RunResult none = scratch.run({"--mono", "--charge-at", "7"}, ">a\nACCKC\n");
    EXPECT_NE(split(none.out)[1][3], a[1][3]);
    EXPECT_NE(split(none.out)[1][6], a[1][6]);
}

TEST_F(ProFormaProgram, CurveChargeAtAndPlotUseTheModifiedModel)
{
    const std::string peptide = "[Acetyl]-PEPS[Phospho]TIDEK-[Amidated]\n";
    const RunResult curve =
        scratch.run({"--input", "lines", "--proforma", "--curve", "--step", "3.5"}, peptide);
    const RunResult at =
        scratch.run({"--input", "lines", "--proforma", "--charge-at", "7"}, peptide);
    const RunResult unmodified =
        scratch.run({"--input", "lines", "--charge-at", "7"}, "PEPSTIDEK\n");
    ASSERT_EQ(curve.status, 0) << curve.err;
    const auto points = split(curve.out);
    // A step of 3.5 gives the points 0, 3.5, 7, 10.5 and 14, so with the header there are six rows
    // and points[3] is pH 7. Its charge must be the very text of the --charge-at column and differ
    // from that of the bare peptide.
    ASSERT_EQ(points.size(), 6u);
    EXPECT_EQ(points[3][1], "7");
    EXPECT_EQ(points[3][2], split(at.out)[1][5]);
    EXPECT_NE(points[3][2], split(unmodified.out)[1][5]);
    const std::string svg = scratch.path("p.svg");
    const RunResult plot = scratch.run({"--input", "lines", "--proforma", "--plot", svg}, peptide);
    ASSERT_EQ(plot.status, 0) << plot.err;
    EXPECT_NE(Scratch::read(svg).find(", pI " + split(plot.out)[1][4] + "<"), std::string::npos);
}

TEST_F(ProFormaProgram, RowsInInputOrderWhateverTheThreads)
{
    std::mt19937_64 random(9);
    // K[Phospho] is in the list on purpose: the program refuses phosphorylation on lysine, so
    // faulty records are scattered among good ones. That puts the order of the messages to the
    // test along with the order of the rows.
    const std::vector<std::string> pieces = {"S[Phospho]",
                                             "M[Oxidation]",
                                             "C[Carbamidomethyl]",
                                             "K[Acetyl]",
                                             "N[Deamidated]",
                                             "E[+1.25]",
                                             "K[Phospho]",
                                             "Y[Phospho]",
                                             "G",
                                             "L",
                                             "R",
                                             "D"};
    std::string list;
    for (int i = 0; i < 60000; ++i) {
        std::string peptide = random() % 5 == 0 ? "[Acetyl]-" : "";
        const std::size_t length = 2 + random() % 12;
        for (std::size_t k = 0; k < length; ++k)
            peptide += pieces[random() % pieces.size()];
        list += peptide + "\n";
    }
    const std::string file = scratch.write("p.txt", list);
    const RunResult one =
        scratch.run({"--input", "lines", "--proforma", "--mono", "-t", "1", file});
    EXPECT_EQ(one.status, 1); // K[Phospho] cannot be
    for (const char *threads : {"2", "7"}) {
        const RunResult many =
            scratch.run({"--input", "lines", "--proforma", "--mono", "-t", threads, file});
        EXPECT_EQ(many.status, 1);
        // The run with one thread is the reference. Both streams must match it byte for byte,
        // which fixes the order of messages among themselves as well as that of the rows.
        EXPECT_TRUE(many.out == one.out) << threads;
        EXPECT_TRUE(many.err == one.err) << threads;
    }
}

TEST_F(ProFormaProgram, CommandLine)
{
    // A modification that cannot sit on its target is a usage error: status 2 and an empty output,
    // not a fault reported for each record.
    const RunResult wrong = scratch.run({"--proforma", "--fixed-mod", "Phospho@K"}, "K\n");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("'Phospho' cannot sit on K"), std::string::npos) << wrong.err;
    EXPECT_EQ(wrong.out, "");
    const RunResult help = scratch.run({"--help"});
    EXPECT_NE(help.out.find("Trimethyl"), std::string::npos);
    EXPECT_NE(help.out.find("permanent +1"), std::string::npos);
}

// A record is held whole up to 4 MiB; a longer one is read in pieces where it is plain
// letters (the figures of the plain reading), and refused where it holds notation, after
// which the next record is read.
TEST_F(ProFormaProgram, RecordsLongerThanFourMebibytes)
{
    std::mt19937 rng(3);
    std::string plain;
    for (std::size_t i = 0; i < (std::size_t{5} << 20); ++i)
        plain += "ACDEFGHIKLMNPQRSTVWY"[rng() % 20];
    // The notation stands in the last bytes of a sequence of 5 MiB, beyond the 4194304 that are
    // held whole. By the time the first bracket appears, the record is already being read in
    // pieces.
    const std::string modified = plain.substr(0, plain.size() - 4) + "S[Phospho]K";
    for (const char *input : {"fasta", "lines"}) {
        const bool lines = std::string(input) == "lines";
        const auto record = [&](const std::string &id, const std::string &sequence) {
            return lines ? sequence + "\n" : ">" + id + "\n" + sequence + "\n";
        };
        const std::string file = scratch.write(
            "long", record("plain", plain) + record("modified", modified) + record("k", "PEPK"));
        // The refused record stands between two good ones. Its row is NA, and PEPK after it must
        // still show 4 residues, which proves that the reader found the end of the long record.
        const RunResult r = scratch.run({"--input", input, "--proforma", "--mono", file});
        EXPECT_EQ(r.status, 1) << input;
        const auto table = split(r.out);
        ASSERT_EQ(table.size(), 4u) << input;
        // The same figures as the window's residue rules give.
        const RunResult want = scratch.run({"--input", input, "--mono", "--no-header",
                                            scratch.write("plain", record("plain", plain))});
        ASSERT_EQ(want.status, 0);
        EXPECT_EQ(split(want.out).at(0), table[1]) << input;
        EXPECT_EQ(table[2][3], "NA") << input;
        EXPECT_EQ(table[3][1], "4") << input;
        EXPECT_NE(r.err.find("longer than 4194304 bytes"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

} // namespace
