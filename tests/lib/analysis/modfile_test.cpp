// SPDX-License-Identifier: Apache-2.0
#include "analysis/modfile.h"
#include "analysis/pkset.h"
#include "analysis/proforma.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Phospho as a file writes it, and groups no built-in modification has.
constexpr const char *kFile = R"(# a comment
name MyPhospho
residues S T Y
average 79.9799
mono 79.966331
removes tyr
acid 1.2
acid 6.5

name Amine-C     # cysteine's thiol swapped for an amine
residues C
average 43.042
mono 43.042199
removes cys
base 9.0
)";

// Parses kFile and registers it for the length of a test, so that names such as MyPhospho resolve
// wherever the library looks up a modification.
class ModFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An empty string means the text parsed. On failure ASSERT_EQ returns before anything is
        // registered, and the test body does not run.
        ASSERT_EQ(parseModFile(kFile, "my.mod", file), "");
        useFileModifications(&file);
    }
    // The library was handed a pointer to a member of this fixture, so it is reset before the
    // fixture is destroyed.
    void TearDown() override { useFileModifications(nullptr); }

    ModifiedComposition read(const std::string &text, const FixedModifications &fixed = {})
    {
        // EXPECT rather than ASSERT below, because ASSERT_* cannot be used in a function that
        // returns a value. A refused text therefore fails the test but still returns a
        // composition.
        ProFormaReader reader(fixed);
        ProFormaPeptide peptide;
        ProFormaError error;
        EXPECT_TRUE(reader.read(text, peptide, error)) << text << ": " << error.message;
        return peptide.composition;
    }

    FileModifications file;
};

// Every figure of a peptide the file's phospho carries is the built-in's, bit for bit.
TEST_F(ModFile, PhosphoUnderAnotherNameGivesPhosphosFigures)
{
    // The two strings of a pair differ in the name of the phospho alone. The lower-case myphospho
    // also checks that case does not matter in a name.
    const std::vector<std::pair<std::string, std::string>> peptides = {
        {"PEPS[Phospho]TIDEK", "PEPS[MyPhospho]TIDEK"},
        {"Y[Phospho]", "Y[myphospho]"},
        {"AKS[Phospho]T[Phospho]Y[Phospho]RH", "AKS[MyPhospho]T[MyPhospho]Y[MyPhospho]RH"},
        {"[Acetyl]-DY[Phospho]KC[Carbamidomethyl]-[Amidated]",
         "[Acetyl]-DY[MyPhospho]KC[Carbamidomethyl]-[Amidated]"},
    };
    for (const auto &[builtIn, mine] : peptides) {
        const ModifiedComposition a = read(builtIn);
        const ModifiedComposition b = read(mine);
        EXPECT_EQ(a.mass, b.mass) << mine;
        EXPECT_EQ(a.monoisotopicMass, b.monoisotopicMass) << mine;
        for (const PkSet &set : pkScales) {
            if (set.hasElectrostatics())
                continue; // the chain's sites: the program test covers them
            EXPECT_EQ(findVederozazazIzuvo(a, set), findVederozazazIzuvo(b, set)) << mine;
            EXPECT_EQ(exactIsoelectricPoint(a, set), exactIsoelectricPoint(b, set)) << mine;
            // At pH 2.0 the group of pK 1.2 carries about -0.86 and at 7.4 the one of pK 6.5 about
            // -0.89, so a slightly wrong pK would show.
            for (const double pH : {2.0, 7.4, 11.0})
                EXPECT_EQ(netCharge(pH, a, set), netCharge(pH, b, set)) << mine;
        }
    }
}

// A group of a new pK, against the charge written out group by group.
TEST_F(ModFile, NewGroupTakesItsOwnPkAndSign)
{
    const PkSet &s = pkScales[0];
    const ModifiedComposition m = read("AC[Amine-C]DK");
    // Henderson-Hasselbalch fractions: at pH equal to pK a base gives +0.5 and an acid -0.5.
    const auto base = [](double pK, double pH) { return 1.0 / (1.0 + std::pow(10.0, pH - pK)); };
    const auto acid = [](double pK, double pH) { return -1.0 / (1.0 + std::pow(10.0, pK - pH)); };
    for (const double pH : {3.0, 7.0, 9.0, 10.5}) {
        // There is no cysteine term, because Amine-C removes cys and brings the base of pK 9.0 in
        // its place.
        const double expected = base(s.pkNTerminus, pH) + base(9.0, pH) + base(s.pkLys, pH) +
                                acid(s.pkAsp, pH) + acid(s.pkCTerminus, pH);
        EXPECT_NEAR(netCharge(pH, m, s), expected, 1e-12) << pH;
    }
    // A group's charge changes by at most ln(10)/4, about 0.58, per pH unit, so five groups turn a
    // root error of 1e-10 into less than 3e-10 of charge. The 0.0074 further down is just over
    // 7.5/1024, about 0.00732.
    const double pI = exactIsoelectricPoint(m, s, 1e-10);
    EXPECT_NEAR(netCharge(pI, m, s), 0.0, 1e-8);
    // The ten-step search ends in the leaf around the root, one by one and in batches alike.
    EXPECT_LE(std::fabs(findVederozazazIzuvo(m, s) - pI), 0.0074);
    const ModifiedComposition plain = read("ACDK");
    const ModifiedComposition *both[] = {&m, &plain};
    unsigned short leaves[2] = {};
    findIsoelectricLeaves(both, 2, s, leaves);
    EXPECT_EQ(leaves[0], findIsoelectricLeaf(m, s));
    EXPECT_EQ(leaves[1], findIsoelectricLeaf(plain, s));
    // The cache has seen a chain whose numbers differ from this one's in the file's group only.
    ModifiedLeafCache cache;
    const ModifiedComposition alkylated = read("AC[Carbamidomethyl]DK");
    const ModifiedComposition *seen[] = {&alkylated};
    unsigned short cached[2] = {};
    // Primes the cache with the alkylated chain alone. If the cache ignored the file's group when
    // comparing chains, the next call would return this chain's leaf for m.
    cache.find(seen, 1, s, cached);
    cache.find(both, 2, s, cached);
    EXPECT_EQ(cached[0], leaves[0]);
    EXPECT_EQ(cached[1], leaves[1]);
    // The two leaves have to differ, or swapped results would pass the comparisons above.
    EXPECT_NE(leaves[0], leaves[1]);
}

TEST_F(ModFile, FixedModificationByTheFilesName)
{
    FixedModifications mine;
    FixedModifications builtIn;
    EXPECT_EQ(addFixedModification("MyPhospho@S,Y", mine), "");
    EXPECT_EQ(addFixedModification("Phospho@S,Y", builtIn), "");
    // S and Y are modified and T stays bare, in both readings.
    const ModifiedComposition a = read("PEPSTYK", builtIn);
    const ModifiedComposition b = read("PEPSTYK", mine);
    EXPECT_EQ(a.monoisotopicMass, b.monoisotopicMass);
    EXPECT_EQ(exactIsoelectricPoint(a, pkScales[0]), exactIsoelectricPoint(b, pkScales[0]));
    // MyPhospho lists residues S, T and Y, so lysine is refused with a message.
    EXPECT_NE(addFixedModification("MyPhospho@K", mine), "");
}

// Groups of more pKs than a composition holds: the peptide is refused, never cut short.
TEST_F(ModFile, MorePksThanTheSlotsHoldRefusesThePeptide)
{
    // Makes A0 to A3, each an acid on lysine, with pKs 2, 3, 4 and 5.
    std::string more;
    for (int i = 0; i < 4; ++i)
        more += "name A" + std::to_string(i) + "\nresidues K\naverage 1\nmono 1\nacid " +
                std::to_string(2 + i) + "\n";
    // Adds to the object SetUp registered, so the new names are found without registering again.
    ASSERT_EQ(parseModFile(more, "more.mod", file), "");
    // Each distinct pK takes one slot, here with one group in each. The limit applies to a
    // peptide, not to the file, which now names more pKs than three.
    EXPECT_EQ(read("K[A0]AK[A1]AK[A2]").fileGroupCount,
              (std::array<int, kFileGroupSlots>{1, 1, 1}));
    ProFormaReader reader;
    ProFormaPeptide peptide;
    ProFormaError error;
    EXPECT_FALSE(reader.read("K[A0]AK[A1]AK[A2]AK[A3]", peptide, error));
    EXPECT_NE(error.message.find("more than 3 pKs"), std::string::npos) << error.message;
    // The same reader, peptide and error go in again, so a refusal must not spoil the next read.
    EXPECT_TRUE(reader.read("K[A0]AK[A1]AK[A0]", peptide, error)) << error.message;
}

TEST(ModFileErrors, NameTheFileLineAndReason)
{
    const std::string ok = "name X1\nresidues K\naverage 1\nmono 1\n";
    // A missing key is reported at the line of its name, a repeated or bad one at its own line.
    const struct {
        std::string text;
        const char *expected;
    } cases[] = {
        {ok + "colour red\n", "f.mod:5: unknown key 'colour'"},
        {"name X1\nresidues K\naverage 1.2.3\nmono 1\n", "f.mod:3: '1.2.3' is not a mass change"},
        {ok + "acid high\n", "f.mod:5: 'high' is not a pK"},
        {ok + "acid 25\n", "f.mod:5: '25' is not a pK"},
        {"name X1\naverage 1\nmono 1\n", "f.mod:1: 'X1' has no 'residues'"},
        {"name X1\nresidues K\nmono 1\n", "f.mod:1: 'X1' has no 'average'"},
        {"name X1\nresidues Kb\naverage 1\nmono 1\n", "f.mod:2: 'Kb' is not residue letters"},
        {"name X1\nresidues\n", "f.mod:2: 'residues' has no value"},
        {"# x\nname phospho\n", "f.mod:2: name 'phospho' is a built-in modification's"},
        {"name Oxidation\n", "f.mod:1: name 'Oxidation' is a built-in"},
        {ok + "name x1\n", "f.mod:5: name 'x1' is taken (line 1)"},
        {"name 9x\n", "f.mod:1: name '9x' is not a word"},
        {"name A:B\n", "f.mod:1: name 'A:B' is not a word"},
        {"residues K\n", "f.mod:1: 'residues' before any 'name'"},
        {ok + "removes tyr\n", "f.mod:5: 'X1' sits on no place that carries tyr"},
        {ok + "removes thiol\n", "f.mod:5: 'thiol' is no group"},
        {ok + "mono 2\n", "f.mod:5: 'mono' is given again for 'X1' (first on line 4)"},
        {ok + "acid 1\nacid 2\nbase 3\n", "f.mod:7: a modification brings at most 2 groups"},
        {"name X1\nresidues A C D E F G\n", "f.mod:2: a modification sits on at most 5"},
        {"name X1\nresidues K K\n", "f.mod:2: a place is given twice"},
        {"# nothing\n", "f.mod: holds no modification"},
    };
    for (const auto &c : cases) {
        // Fresh for each case, since many reuse the name X1, which would otherwise be taken.
        FileModifications into;
        const std::string error = parseModFile(c.text, "f.mod", into);
        // Only the start is compared, so expected may stop before the end of the message. An empty
        // or shorter error does not match.
        EXPECT_EQ(error.compare(0, std::string(c.expected).size(), c.expected), 0)
            << c.text << "-> " << error;
        // A failed parse adds nothing, even when a complete modification came before the bad line.
        EXPECT_TRUE(into.list.empty());
    }
    // A second file may not take a name the first has.
    FileModifications into;
    ASSERT_EQ(parseModFile(ok, "a.mod", into), "");
    EXPECT_EQ(parseModFile(ok, "b.mod", into),
              "b.mod:1: name 'X1' is taken by an earlier mod file");
    // The refused second file leaves the first one's entry as the only one.
    EXPECT_EQ(into.list.size(), 1u);
}

} // namespace
} // namespace velmora
