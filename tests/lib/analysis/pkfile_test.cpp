// SPDX-License-Identifier: Apache-2.0
#include "analysis/pkfile.h"
#include "tests/pkfiletext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace velmora {
namespace {

using testfiles::kCompletePkFile;

// Runs pK scales through the text file reader and writer, and checks that a scale comes back
// unchanged or that bad input is refused with the expected words. parsePkFile and pkFileFromPairs
// both give a PkFile with a scale or an error, so the tests assert the scale before they follow
// it. formatPkFile and pkFilePairs go the other way, and the round trips join the two directions
// over the built-in scales and over one with electrostatic terms made up here. Further tests cover
// the keys of the neighbour shifts, copies of owned scales, the table of scales and the fitted
// lengths.
TEST(PkFile, ReadsEveryKeyWithCommentsBlankLinesAndLineEndsOfAnyKind)
{
    const std::string text = "\xEF\xBB\xBF# my lab's scale\r\n"
                             "\n"
                             "name   My_lab2\n"
                             "\tc_term\t-5 # lowest allowed\n"
                             "asp 3.9\r\n"
                             "   glu 4.1e0\n"
                             "cys 8.5\n"
                             "tyr 10.1\n"
                             "his 6.5\n"
                             "n_term 8.6\n"
                             "lys 10.8\n"
                             "arg 20\n"
                             "n_term.A 7.59\n"
                             "n_term.U 7\n"
                             "c_term.D 4.55\n"
                             "#c_term.E 9";
    const PkFile file = parsePkFile(text, "lab.pk");
    ASSERT_TRUE(file.scale) << file.error;
    const PkSet &set = file.scale->set();
    EXPECT_EQ(set.name, "My_lab2");
    EXPECT_EQ(file.nameLine, 3);
    EXPECT_EQ(set.groupPks(), (std::array<double, 9>{-5, 3.9, 4.1, 8.5, 10.1, 6.5, 8.6, 10.8, 20}));
    EXPECT_EQ(set.nTerminal, (TerminalPks{{'A', 7.59}, {'U', 7.0}}));
    EXPECT_EQ(set.cTerminal, (TerminalPks{{'D', 4.55}}));
}

// One refused file. The name also becomes part of the test's name, so it must be unique and made
// of letters and digits; the text is a std::string because one row holds a zero byte.
struct BadFile {
    const char *name;
    std::string text;
    std::string message; // the whole message
};

// gtest finds this through the namespace of the type and prints the name in place of the struct's
// bytes.
void PrintTo(const BadFile &c, std::ostream *os)
{
    *os << c.name;
}

// Cuts one line out of the complete file, from the first place where the key is followed by a
// space through the line end. For a line "tyr 10.1" that is 9 characters, the line end included.
// The key must be there with a space after it, else find gives npos and erase throws.
std::string without(const std::string &key)
{
    std::string text = kCompletePkFile;
    const std::size_t at = text.find(key + " ");
    return text.erase(at, text.find('\n', at) + 1 - at);
}

class PkFileErrors : public ::testing::TestWithParam<BadFile>
{
};

TEST_P(PkFileErrors, NameTheFileAndLine)
{
    const BadFile &row = GetParam();
    const PkFile file = parsePkFile(row.text, "x.pk");
    EXPECT_FALSE(file.scale);
    EXPECT_EQ(file.error, row.message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PkFileErrors,
    ::testing::Values(
        BadFile{"Empty", "",
                "x.pk:1: missing 'name', 'c_term', 'asp', 'glu', 'cys', 'tyr', "
                "'his', 'n_term', 'lys', 'arg'; a pK file needs name and all nine "
                "group pKs"},
        BadFile{"MissingKey", without("tyr"),
                "x.pk:9: missing 'tyr'; a pK file needs name and all nine group pKs"},
        BadFile{"MissingName", without("name"),
                "x.pk:9: missing 'name'; a pK file needs name and all nine group pKs"},
        BadFile{"RepeatedKey", std::string(kCompletePkFile) + "# again\nasp 4\n",
                "x.pk:12: 'asp' is given again (first on line 3)"},
        BadFile{"RepeatedTerminalKey", std::string(kCompletePkFile) + "c_term.E 4\nc_term.E 4\n",
                "x.pk:12: 'c_term.E' is given again (first on line 11)"},
        BadFile{"UnknownKey", "name a\naspartate 3.9\n",
                "x.pk:2: unknown key 'aspartate'; the keys are name, c_term, asp, glu, cys, "
                "tyr, his, n_term, lys, arg, n_term.X, c_term.X, coupling.D, map.PH, shift.KIND.X, "
                "fitted.longest and fitted.median"},
        BadFile{"KeysAreLowerCase", "ASP 3.9\n",
                "x.pk:1: unknown key 'ASP'; the keys are name, c_term, asp, glu, cys, tyr, his, "
                "n_term, lys, arg, n_term.X, c_term.X, coupling.D, map.PH, shift.KIND.X, "
                "fitted.longest and fitted.median"},
        BadFile{"TerminalOfNoResidue", "n_term.B 7\n",
                "x.pk:1: 'n_term.B': X in n_term.X must be one residue letter of "
                "ACDEFGHIKLMNPQRSTUVWY"},
        BadFile{"TerminalOfLowerCase", "c_term.d 4\n",
                "x.pk:1: 'c_term.d': X in c_term.X must be one residue letter of "
                "ACDEFGHIKLMNPQRSTUVWY"},
        BadFile{"TerminalOfTwoLetters", "c_term.DE 4\n",
                "x.pk:1: 'c_term.DE': X in c_term.X must be one residue letter of "
                "ACDEFGHIKLMNPQRSTUVWY"},
        BadFile{"NoValue", "\nasp\n", "x.pk:2: 'asp' has no value; lines are 'key value'"},
        BadFile{"TwoValues", "asp 3.9 4.1\n",
                "x.pk:1: more than one value after 'asp'; lines are 'key value'"},
        BadFile{"NotANumber", "asp 3,9\n", "x.pk:1: 'asp' value '3,9' is not a finite number"},
        BadFile{"TrailingJunk", "asp 3.9x\n", "x.pk:1: 'asp' value '3.9x' is not a finite number"},
        BadFile{"Infinite", "his inf\n", "x.pk:1: 'his' value 'inf' is not a finite number"},
        BadFile{"NotANumberAtAll", "his nan\n", "x.pk:1: 'his' value 'nan' is not a finite number"},
        BadFile{"Huge", "his 1e999\n", "x.pk:1: 'his' value '1e999' is not a finite number"},
        BadFile{"BelowTheRange", "lys -5.01\n", "x.pk:1: 'lys' value -5.01 is outside -5 to 20"},
        BadFile{"AboveTheRange", "n_term.A 20.5\n",
                "x.pk:1: 'n_term.A' value 20.5 is outside -5 to 20"},
        BadFile{"NameOfABuiltIn", "name emboss\n",
                "x.pk:1: name 'emboss' is taken by the built-in scale EMBOSS"},
        BadFile{"NameOfANewBuiltIn", "name IPC2_Peptide\n",
                "x.pk:1: name 'IPC2_Peptide' is taken by the built-in scale IPC2_peptide"},
        BadFile{"NameAll", "name ALL\n",
                "x.pk:1: name 'all' is taken: -s all means every built-in scale"},
        BadFile{"NameNotAWord", "name my-scale\n",
                "x.pk:1: name 'my-scale' is not a plain word (letters, digits and '_', at most "
                "64)"},
        BadFile{"NameTooLong", "name " + std::string(65, 'a') + "\n",
                "x.pk:1: name '" + std::string(40, 'a') +
                    "...' is not a plain word (letters, digits and '_', at most 64)"},
        BadFile{
            "ControlCharactersAreShownAsHex", std::string("as\x01p\0 1\n", 8),
            "x.pk:1: unknown key 'as\\x01p\\x00'; the keys are name, c_term, asp, glu, cys, tyr, "
            "his, n_term, lys, arg, n_term.X, c_term.X, coupling.D, map.PH, shift.KIND.X, "
            "fitted.longest and fitted.median"},
        BadFile{"CouplingTooFar", "coupling.9 0.1\n",
                "x.pk:1: 'coupling.9': D in coupling.D must be a distance in residues, 0 to 8"},
        BadFile{"CouplingOfNoDistance", "coupling.x 0.1\n",
                "x.pk:1: 'coupling.x': D in coupling.D must be a distance in residues, 0 to 8"},
        BadFile{"NegativeCoupling", "coupling.1 -0.1\n",
                "x.pk:1: 'coupling.1' value -0.1 is outside 0 to 1"},
        BadFile{"MapBetweenKnots", "map.3.7 0.1\n",
                "x.pk:1: 'map.3.7': PH in map.PH must be a knot of the pH map, 3.5 to 10 in "
                "steps of 0.5"},
        BadFile{"MapPastTheKnots", "map.10.5 0.1\n",
                "x.pk:1: 'map.10.5': PH in map.PH must be a knot of the pH map, 3.5 to 10 in "
                "steps of 0.5"},
        BadFile{"MapShiftTooLarge", "map.7 3.5\n", "x.pk:1: 'map.7' value 3.5 is outside -3 to 3"},
        BadFile{"ShiftOfNoKind", "shift.side.before.K 0.1\n",
                "x.pk:1: 'shift.side.before.K': a neighbour shift is shift.KIND.X, KIND one of "
                "acid.before, acid.after, base.before, base.after, n_term, c_term and X a residue "
                "letter of ACDEFGHIKLMNPQRSTVWY, end or other"},
        BadFile{"ShiftOfNoResidue", "shift.n_term.B 0.1\n",
                "x.pk:1: 'shift.n_term.B': a neighbour shift is shift.KIND.X, KIND one of "
                "acid.before, acid.after, base.before, base.after, n_term, c_term and X a residue "
                "letter of ACDEFGHIKLMNPQRSTVWY, end or other"},
        BadFile{"ShiftTooLarge", "shift.acid.after.end -2.5\n",
                "x.pk:1: 'shift.acid.after.end' value -2.5 is outside -2 to 2"},
        BadFile{"ShiftGivenTwice", "shift.base.before.K 0.1\nshift.base.before.K 0.2\n",
                "x.pk:2: 'shift.base.before.K' is given again (first on line 1)"},
        // Four groups can sit one residue from a group (KKK: two side chains, two termini), so
        // 4 x 0.5 x ln10/4 = 1.15.
        BadFile{"CouplingTooStrongForOneRoot", std::string(kCompletePkFile) + "coupling.1 0.5\n",
                "x.pk:11: the couplings are too strong: ln10/4 times the largest sum of couplings "
                "a group can see (here 2, so 1.1513) must stay below 1, so that the "
                "charges have one solution and one root"},
        BadFile{"CouplingsAtTheirLargestNamedAtTheLastLine",
                std::string(kCompletePkFile) +
                    "coupling.0 1\ncoupling.3 1\nmap.5 0.5\ncoupling.1 0.01\nshift.n_term.A 1\n",
                "x.pk:14: the couplings are too strong: ln10/4 times the largest sum of couplings "
                "a group can see (here 4.02, so 2.3141) must stay below 1, so that the "
                "charges have one solution and one root"},
        // 1 + (-1.1494 + 0.5134) / 0.5 = -0.272: x + c(x) falls, and pIs swap their order.
        BadFile{"MapThatFalls",
                std::string(kCompletePkFile) +
                    "map.10 -1.1494\nmap.3.5 0\nmap.9 -0.3\nmap.9.5 -0.5134\n",
                "x.pk:14: the pH map rises too little from map.9.5 -0.5134 to map.10 -1.1494: 1 + "
                "its slope is -0.272 there, and must be at least 0.2 so that the mapped pH rises "
                "with the model's"},
        // A knot not given is 0: map.4.5 0 to map.5 -0.41 is 1 + c' = 0.18.
        BadFile{"MapBelowItsFloorFromAKnotNotGiven", std::string(kCompletePkFile) + "map.5 -0.41\n",
                "x.pk:11: the pH map rises too little from map.4.5 0 to map.5 -0.41: 1 + its slope "
                "is 0.18 there, and must be at least 0.2 so that the mapped pH rises with the "
                "model's"},
        BadFile{"KnotGivenTwiceInTwoSpellings", "map.4 0.1\nmap.4.0 0.1\n",
                "x.pk:2: 'map.4' is given again (first on line 1)"},
        BadFile{"FittedLengthNotWhole", "fitted.longest 60.5\n",
                "x.pk:1: 'fitted.longest' value 60.5 is no whole number of residues from 1 to "
                "1000000000"},
        BadFile{
            "FittedLengthZero", "fitted.median 0\n",
            "x.pk:1: 'fitted.median' value 0 is no whole number of residues from 1 to 1000000000"},
        BadFile{"FittedLongestAlone", std::string(kCompletePkFile) + "fitted.longest 60\n",
                "x.pk:11: 'fitted.longest' without 'fitted.median': a fit states the longest and "
                "the median length"},
        BadFile{"FittedMedianPastTheLongest",
                std::string(kCompletePkFile) + "fitted.median 61\nfitted.longest 60\n",
                "x.pk:12: 'fitted.median' 61 is longer than 'fitted.longest' 60"},
        BadFile{"ErrorBeforeACompleteRest", "# one\nname a b\n" + std::string(kCompletePkFile),
                "x.pk:2: more than one value after 'name'; lines are 'key value'"}),
    [](const ::testing::TestParamInfo<BadFile> &info) { return std::string(info.param.name); });

TEST(PkFile, EveryBuiltInWrittenOutReadsBackToTheSameNumbers)
{
    for (const PkSet &builtIn : pkScales) {
        // Built-in names are refused in a file, so the copy gets a name of its own; sameValues
        // leaves the name out of the comparison.
        const OwnedPkSet renamed("copy_of_" + std::string(builtIn.name), builtIn);
        const std::string text = formatPkFile(renamed.set(), {"from the table", "second line"});
        const PkFile file = parsePkFile(text, "copy.pk");
        ASSERT_TRUE(file.scale) << builtIn.name << ": " << file.error << "\n" << text;
        EXPECT_TRUE(file.scale->set().sameValues(builtIn)) << text;
        EXPECT_EQ(file.scale->name(), renamed.name());
        // rfind from position 0 can match only at the start, so this says that the text begins
        // with the two comment lines and then the name.
        EXPECT_EQ(text.rfind("# from the table\n# second line\nname copy_of_", 0), 0u) << text;
        // Under its own name it clashes with itself.
        EXPECT_FALSE(parsePkFile(formatPkFile(builtIn), "same.pk").scale) << builtIn.name;
    }
}

TEST(PkFile, EveryBuiltInAsPairsReadsBackToTheSameNumbers)
{
    for (const PkSet &builtIn : pkScales) {
        // The same round trip with no text between. The pairs do not hold the name, which is
        // passed apart, so the scale need not be renamed first.
        const PkPairs pairs = pkFilePairs(builtIn);
        const PkFile file = pkFileFromPairs("mine", pairs);
        ASSERT_TRUE(file.scale) << builtIn.name << ": " << file.error;
        EXPECT_TRUE(file.scale->set().sameValues(builtIn)) << builtIn.name;
        EXPECT_EQ(pkFilePairs(file.scale->set()), pairs) << builtIn.name;
    }
}

TEST(PkFile, PairsAreRefusedInTheFilesWordsWithoutALine)
{
    // Each row must fail on its name or a key, not on the pKs it leaves out: the first has no
    // pairs at all and is still refused for its name. map.4 and map.4.0 are two spellings of one
    // knot and count as a repeat.
    const struct {
        const char *name;
        PkPairs pairs;
        const char *error;
    } cases[] = {
        {"two words", {}, "name 'two words' is not one word of printable characters"},
        {"mine", {{"a#b", 1.0}}, "key 'a#b' is not one word of printable characters"},
        {"mine", {{"name", 1.0}}, "the name is given apart, not as a key of pks"},
        {"mine", {{"asp", 3.9}, {"bogus", 1.0}}, "unknown key 'bogus'"},
        // A key twice (an R vector may hold one so): no line of a file the caller never saw.
        {"mine", {{"asp", 3.9}, {"asp", 4.0}}, "'asp' is given again"},
        {"mine",
         {{"fitted.longest", 60}, {"fitted.median", 13}, {"fitted.median", 14}},
         "'fitted.median' is given again"},
        {"mine", {{"map.4", 0.1}, {"map.4.0", 0.2}}, "'map.4' is given again"},
    };
    for (const auto &c : cases) {
        const PkFile file = pkFileFromPairs(c.name, c.pairs);
        EXPECT_FALSE(file.scale) << c.error;
        // Only the beginning is compared, so more may follow, such as a list of keys after an
        // unknown one. A line number at the end would pass here, hence the separate search for
        // one.
        EXPECT_EQ(file.error.rfind(c.error, 0), 0u) << file.error;
        EXPECT_EQ(file.error.find(" line "), std::string::npos) << file.error;
    }
}

// Each number has the fewest digits that read back to it, so 9 and not 9.0, and both sets of
// terminal rules come after arg, ordered by letter. No fitted line is written, although the table
// of scales lists this one under proteins.
TEST(PkFile, WritesShortestNumbersAndTerminalRulesLast)
{
    const OwnedPkSet scale("b", *findPkScale("Bjellqvist"));
    EXPECT_EQ(formatPkFile(scale.set()),
              "name b\nc_term 3.55\nasp 4.05\nglu 4.45\ncys 9\ntyr 10\nhis 5.98\nn_term 7.5\n"
              "lys 10\narg 12\nn_term.A 7.59\nn_term.E 7.7\nn_term.M 7\nn_term.P 8.36\n"
              "n_term.S 6.93\nn_term.T 6.82\nn_term.V 7.44\nc_term.D 4.55\nc_term.E 4.75\n");
}

TEST(PkFile, ElectrostaticTermsReadBackToTheSameBits)
{
    // Values of every kind of last digit: each must come back bit for bit.
    ElectrostaticTerms terms;
    // nextafter gives the double just above, which needs many digits: 0.3 becomes
    // 0.30000000000000004. The values fall with the distance, which keeps the largest sum a group
    // can see below the bound that the parser puts on couplings.
    for (std::size_t d = 0; d < terms.coupling.size(); ++d)
        terms.coupling[d] = std::nextafter(0.3 / static_cast<double>(d + 1), 1.0);
    // Runs from -6.5/7 to 6.5/7 over the 14 knots, so none is 0 and each is written. A step of 1/7
    // over half a pH unit makes 1 + slope about 1.286, well above the floor of 0.2.
    for (std::size_t k = 0; k < terms.map.size(); ++k)
        terms.map[k] = (static_cast<double>(k) - 6.5) / 7.0;
    // 66 is no multiple of 5, so none of the values set is 0, and they stay within -2 to 2. The
    // steps hit 0, 20 and 110 but not 1, which the searches at the end of the test rely on.
    for (std::size_t i = 0; i < terms.shift.size(); i += 5) // a 0 between them is left out
        terms.shift[i] = std::nextafter((static_cast<double>(i) - 66.0) / 70.0, 2.0);
    PkSet values = pkScales[13]; // with terminal rules
    // values only points to the terms, so they must outlive it.
    values.electrostatic = &terms;
    const OwnedPkSet scale("coupled", values);
    const std::string text = formatPkFile(scale.set());
    const PkFile file = parsePkFile(text, "coupled.pk");
    ASSERT_TRUE(file.scale) << file.error;
    ASSERT_TRUE(file.scale->set().hasElectrostatics());
    EXPECT_TRUE(file.scale->set().sameValues(scale.set())) << text;
    EXPECT_EQ(formatPkFile(file.scale->set()), text);
    // The line end before a key and the space after it make each search match a whole key at the
    // start of a line.
    EXPECT_NE(text.find("\ncoupling.0 "), std::string::npos) << text;
    EXPECT_NE(text.find("\nmap.3.5 "), std::string::npos) << text;
    EXPECT_NE(text.find("\nmap.10 "), std::string::npos) << text;
    EXPECT_NE(text.find("\nshift.acid.before.A "), std::string::npos) << text;
    EXPECT_NE(text.find("\nshift.acid.before.end "), std::string::npos) << text; // 20
    EXPECT_NE(text.find("\nshift.c_term.A "), std::string::npos) << text;        // 110
    EXPECT_EQ(text.find("\nshift.acid.before.C "), std::string::npos) << text;
}

TEST(PkFile, EveryBuiltInScaleIsInsideTheBounds)
{
    for (const PkSet &set : pkScales) {
        // Scales without electrostatic terms have nothing to check, and skipping them keeps the
        // pointer below from being followed when there are no terms. An empty text from either
        // function means that no problem was found.
        if (!set.hasElectrostatics())
            continue;
        EXPECT_EQ(couplingProblem(set.electrostatic->coupling), "") << set.name;
        EXPECT_EQ(mapProblem(*set.electrostatic), "") << set.name;
    }
}

TEST(PkFile, ShiftKeysNameEveryShiftOnce)
{
    // Getting each index back also shows that no two shifts share a key, since one key can lead to
    // only one index.
    for (int i = 0; i < kShiftCount; ++i)
        EXPECT_EQ(shiftOfKey(shiftKey(i)), i) << shiftKey(i);
    EXPECT_EQ(shiftKey(shiftIndex(ShiftKind::CTerminus, kOtherResidue)), "shift.c_term.other");
    EXPECT_EQ(shiftKey(shiftIndex(ShiftKind::AcidAfter, neighbourType('W'))), "shift.acid.after.W");
    // Incomplete and misspelt keys give -1. shift.n_term.U is among them because shifts know 20
    // residue letters, without U, while n_term.U is a terminal rule that a file may give.
    for (const char *key : {"shift.", "shift.n_term", "shift.n_term.", "shift.n_term.KK",
                            "shift.acid.K", "shift.acid.before.k", "shift.n_term.U"})
        EXPECT_EQ(shiftOfKey(key), -1) << key;
}

TEST(PkFile, AnyTermMakesAScaleElectrostaticTheRestZero)
{
    const PkFile plain = parsePkFile(kCompletePkFile, "plain.pk");
    ASSERT_TRUE(plain.scale);
    EXPECT_FALSE(plain.scale->set().hasElectrostatics());
    const PkFile file = parsePkFile(std::string(kCompletePkFile) +
                                        "map.4.0 -0.25\ncoupling.2 0.125\nshift.n_term.P 0.5\n",
                                    "coupled.pk");
    ASSERT_TRUE(file.scale) << file.error;
    const ElectrostaticTerms *terms = file.scale->set().electrostatic;
    ASSERT_TRUE(terms);
    ElectrostaticTerms expected;
    // Knots start at pH 3.5 in steps of 0.5, so pH 4 has the index (4 - 3.5) / 0.5 = 1. Couplings
    // are indexed by the distance itself.
    expected.map[1] = -0.25;
    expected.coupling[2] = 0.125;
    expected.shift[static_cast<std::size_t>(shiftIndex(ShiftKind::NTerminus, neighbourType('P')))] =
        0.5;
    EXPECT_TRUE(*terms == expected);
    // Copies own their terms.
    OwnedPkSet copy = *file.scale;
    const PkFile other =
        parsePkFile(std::string(kCompletePkFile) + "coupling.1 0.25\n", "other.pk");
    ASSERT_TRUE(other.scale) << other.error;
    copy = *other.scale;
    EXPECT_EQ(copy.set().electrostatic->coupling[1], 0.25);
    EXPECT_EQ(file.scale->set().electrostatic->coupling[1], 0.0);
    copy = *plain.scale;
    EXPECT_FALSE(copy.set().hasElectrostatics());
}

TEST(PkFile, OwnedScalesKeepTheirNameThroughCopies)
{
    // The name in a set has to stay right when its owner is copied or moved. Nothing is reserved,
    // so the vector grows while it is filled, and names of 31 or 32 characters are too long for
    // the usual small-string buffers, so a name still tied to an old element's text would show.
    std::vector<OwnedPkSet> scales;
    for (int i = 0; i < 40; ++i) // reallocations move every element
        scales.emplace_back("scale_number_" + std::to_string(i) + "_with_a_long_name", pkScales[0]);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(scales[static_cast<std::size_t>(i)].set().name,
                  "scale_number_" + std::to_string(i) + "_with_a_long_name");
    OwnedPkSet copy = scales[3];
    copy = scales[5];
    EXPECT_EQ(copy.set().name, scales[5].name());
}

TEST(PkSetTable, ListsTheNinePksWhetherTerminalRulesApplyAndWhatItWasFittedTo)
{
    // One owned scale states its fit and the other does not. Both files must stay alive while the
    // tables are made, since pkSetTable gets pointers into them.
    const PkFile lab = parsePkFile(
        testfiles::completePkFile("lab") + "fitted.longest 40\nfitted.median 12\n", "lab.pk");
    const PkFile plain = parsePkFile(testfiles::completePkFile("plain"), "plain.pk");
    ASSERT_TRUE(lab.scale && plain.scale);
    const std::vector<const PkSet *> sets = {&pkScales[0], &pkScales[5], findPkScale("bjellqvist"),
                                             findPkScale("velmora")};
    // The flag asks for the heading line. The last column has four texts over the two tables:
    // published table, peptides, proteins and not stated. The pKs of 0 that Patrickios has for
    // cys, tyr and his are printed like other numbers.
    EXPECT_EQ(pkSetTable(sets, true),
              "name\tc_term\tasp\tglu\tcys\ttyr\this\tn_term\tlys\targ\tterminal\tfitted_to\n"
              "EMBOSS\t3.6\t3.9\t4.1\t8.5\t10.1\t6.5\t8.6\t10.8\t12.5\tno\tpublished table\n"
              "Patrickios\t4.2\t4.2\t4.2\t0\t0\t0\t11.2\t11.2\t11.2\tno\tpublished table\n"
              "Bjellqvist\t3.55\t4.05\t4.45\t9\t10\t5.98\t7.5\t10\t12\tyes\tproteins\n"
              "Velmora\t3.7164\t4.1501\t4.6457\t11\t9.9498\t6.3064\t7.8961\t8.1391\t10.8647\tyes\t"
              "peptides\n");
    EXPECT_EQ(pkSetTable({&pkScales[1], &lab.scale->set(), &plain.scale->set()}, false),
              "DTASelect\t3.1\t4.4\t4.4\t8.5\t10\t6.5\t8\t10\t12\tno\tpublished table\n"
              "lab\t3.1\t3.9\t4.1\t8.5\t10.1\t6.5\t8.6\t10.8\t12.5\tno\tpeptides\n"
              "plain\t3.1\t3.9\t4.1\t8.5\t10.1\t6.5\t8.6\t10.8\t12.5\tno\tnot stated\n");
}

// What a fit used reads back, says peptides or proteins by the median, and a file without it
// states nothing, as before.
TEST(PkFile, FittedLengthsReadBackAndNameWhatTheScaleIsFor)
{
    // The lengths are text because they are pasted into the file as they stand.
    struct Case {
        const char *longest;
        const char *median;
        FitBasis::Kind kind;
        int limit; // past which a record is longer than any peptide fitted to
    };
    // A median of 50 still means peptides and 51 means proteins, whatever the longest is: 2586
    // appears with both. The limit is the longest length for peptides and 0 for proteins.
    for (const Case &c : {Case{"60", "13", FitBasis::Kind::Peptides, 60},
                          Case{"2586", "50", FitBasis::Kind::Peptides, 2586},
                          Case{"2586", "51", FitBasis::Kind::Proteins, 0}}) {
        // The median comes before the longest here, the reverse of the order the writer uses, so
        // the reader has to take them in either order.
        const std::string text = std::string(kCompletePkFile) + "fitted.median " + c.median +
                                 "\nfitted.longest " + c.longest + "\n";
        const PkFile file = parsePkFile(text, "lab.pk");
        ASSERT_TRUE(file.scale) << file.error;
        const FitBasis &basis = file.scale->set().fittedTo;
        EXPECT_EQ(basis.kind, c.kind) << c.median;
        EXPECT_EQ(basis.peptideLimit(), c.limit) << c.median;
        const std::string written = formatPkFile(file.scale->set());
        EXPECT_NE(written.find(std::string("\nfitted.longest ") + c.longest + "\nfitted.median " +
                               c.median + "\n"),
                  std::string::npos)
            << written;
        const PkFile again = parsePkFile(written, "again.pk");
        ASSERT_TRUE(again.scale) << again.error;
        EXPECT_EQ(again.scale->set().fittedTo.longest, basis.longest);
        EXPECT_EQ(again.scale->set().fittedTo.median, basis.median);
    }
    const PkFile plain = parsePkFile(kCompletePkFile, "plain.pk");
    ASSERT_TRUE(plain.scale);
    EXPECT_EQ(plain.scale->set().fittedTo.kind, FitBasis::Kind::Unstated);
    EXPECT_EQ(formatPkFile(plain.scale->set()).find("fitted"), std::string::npos);
}

} // namespace
} // namespace velmora
