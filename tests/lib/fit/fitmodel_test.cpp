// SPDX-License-Identifier: Apache-2.0
// The fit's charge model: its root is the analysis library's, and its analytic sensitivities
// are the derivatives of that root.

#include "analysis/composition.h"
#include "analysis/electrostatic.h"
#include "analysis/isoelectric.h"
#include "analysis/proforma.h"
#include "fit/fitcalibration.h"
#include "fit/fitmodel.h"
#include "tests/casename.h"
#include "tests/lib/fit/fitsynth.h"

#include <cmath>
#include <gtest/gtest.h>

namespace velmora::fit {
namespace {

// Checks that the fit's peptide model and the analysis library find the same isoelectric point,
// and that the sensitivities used for fitting are right. A sequence or ProForma text becomes a
// Peptide with group counts and end residues; peptidePks then picks the pKs for its groups from a
// scale, and isoelectricPoint solves for the root and can fill in the sensitivities. The tests
// compare these with finite differences and with the library's own searches, and also cover scale
// conversion, terminal rules and sequence parsing.
struct SensitivityCase {
    const char *sequence;
    bool terminalRules;
};

void PrintTo(const SensitivityCase &c, std::ostream *os)
{
    *os << c.sequence << (c.terminalRules ? " with terminal rules" : "");
}

class SensitivityTest : public ::testing::TestWithParam<SensitivityCase>
{
};

// Central differences of the root, each to about 1e-8, against the analytic sensitivities.
TEST_P(SensitivityTest, MatchesDifferencesOfTheRoot)
{
    // The optional is dereferenced directly, so each sequence in the table must consist of residue
    // letters only.
    const Peptide p = *peptideFromSequence(GetParam().sequence);
    const TerminalScale scale = testing::syntheticTruth(GetParam().terminalRules);
    // Terminal rules are resolved here, once, into plain pKs. The shifts below therefore move the
    // pK actually in use at an end, whether it comes from a rule or from the general value.
    const std::array<double, kGroups> pk = peptidePks(scale, p);
    std::array<double, kGroups> s;
    const double root = isoelectricPoint(p, pk, &s);
    EXPECT_NEAR(netCharge(p, pk, root), 0.0, 1e-11);
    double sum = 0.0;
    for (int g = 0; g < kGroups; ++g) {
        // The root's own error is divided by 2h, so a much smaller step would magnify it: an error
        // of 1e-12 becomes 5e-9 here. A much larger step would add curvature error instead.
        const double h = 1e-4;
        std::array<double, kGroups> up = pk;
        std::array<double, kGroups> down = pk;
        up[g] += h;
        down[g] -= h;
        const double difference = (isoelectricPoint(p, up) - isoelectricPoint(p, down)) / (2.0 * h);
        EXPECT_NEAR(s[g], difference, 1e-6) << "group " << g;
        // Raising a pK keeps the group protonated up to a higher pH, which adds charge and can
        // only move the root up.
        EXPECT_GE(s[g], 0.0);
        // A group the peptide lacks adds nothing to the charge, so its share must be exactly zero
        // and not merely small.
        if (p.count[g] == 0) {
            EXPECT_EQ(s[g], 0.0) << "group " << g;
        }
        sum += s[g];
    }
    // Shifting every pK by d shifts the root by d.
    EXPECT_NEAR(sum, 1.0, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Peptides, SensitivityTest,
                         ::testing::Values(SensitivityCase{"PEPTIDEK", false},
                                           SensitivityCase{"GG", false},
                                           SensitivityCase{"KKKKRRRH", false},
                                           SensitivityCase{"DDEEDDEC", true},
                                           SensitivityCase{"SHYCHYCAR", true},
                                           SensitivityCase{"ACDEFGHIKLMNPQRSTVWY", true},
                                           SensitivityCase{"MHHHHHHE", true}),
                         test::FieldName<&SensitivityCase::sequence>());

// The built-in scales through the fit's model give the analysis library's exact root, which
// is what velmora-cli --exact prints, on random peptides; Bjellqvist's terminal rules too.
TEST(FitModelTest, RootIsTheExactRootOfEveryBuiltInScale)
{
    const testing::Synthetic data =
        testing::makeSynthetic(testing::syntheticTruth(false), 300, 0.0, 0.0, 11, 0.3);
    // The loop uses one index for both tables, so they need the same length and order; the name
    // check below confirms the order.
    ASSERT_EQ(builtInScales().size(), pkScales.size());
    for (std::size_t s = 0; s < pkScales.size(); ++s) {
        const NamedScale &scale = builtInScales()[s];
        EXPECT_EQ(scale.name, pkScales[s].name);
        EXPECT_EQ(scale.scale.hasTerminalRules(), pkScales[s].hasTerminalRules()) << scale.name;
        EXPECT_EQ(scale.scale.electrostatic, pkScales[s].hasElectrostatics()) << scale.name;
        // One chain object serves all sequences of a scale, so a result must not depend on what
        // the previous call left in it.
        ElectrostaticChain chain;
        for (std::size_t i = 0; i < data.sequences.size(); ++i) {
            const std::string &sequence = data.sequences[i];
            const Composition c = computeComposition(std::string_view(sequence));
            // Couplings depend on where the charged residues sit, which a composition of counts
            // cannot tell, so the sites are read from the sequence as well.
            GroupSiteScanner sites;
            sites.add(std::string_view(sequence));
            // Scales with electrostatics need the root that includes couplings; the others use the
            // search on the composition alone. Its tolerance of 1e-10 is tighter than the 1e-9
            // allowed below, so the search error does not use up the margin.
            const double expected = pkScales[s].hasElectrostatics()
                                        ? isoelectricPoint(unmodified(c, 0.0), sites.sideChains(),
                                                           {}, pkScales[s], true, chain)
                                        : exactIsoelectricPoint(c, pkScales[s], 1e-10);
            EXPECT_NEAR(isoelectricPoint(scale.scale, data.rows[i].peptide), expected, 1e-9)
                << scale.name << " " << sequence;
        }
    }
}

// A fitted scale handed to the analysis library and back keeps every value and rule.
TEST(FitModelTest, ScaleSurvivesTheAnalysisForm)
{
    const TerminalScale truth = testing::syntheticTruth(true);
    const OwnedPkSet set = pkSetOf("lab", truth);
    EXPECT_EQ(set.name(), "lab");
    const TerminalScale back = terminalScaleOf(set.set());
    EXPECT_EQ(back.pk, truth.pk);
    for (int x = 0; x < kLetterCount; ++x) {
        // NaN marks a letter without a rule and never equals itself, so the presence of a rule is
        // compared first. The values are then compared through the lookup functions, which give a
        // usable pK for letters without one too.
        EXPECT_EQ(std::isnan(back.nTerm[x]), std::isnan(truth.nTerm[x])) << x;
        EXPECT_EQ(std::isnan(back.cTerm[x]), std::isnan(truth.cTerm[x])) << x;
        EXPECT_EQ(back.nTermFor(x), truth.nTermFor(x)) << x;
        EXPECT_EQ(back.cTermFor(x), truth.cTermFor(x)) << x;
    }
}

class ModifiedRootTest : public ::testing::TestWithParam<const char *>
{
};

// Modified peptides: the fit's root is the analysis library's exact root under every scale,
// and its sensitivities the differences of that root; groups of their own pK take their share
// of the slope, so the fitted groups' shares add up to less than one.
TEST_P(ModifiedRootTest, MatchesTheLibraryAndItsDifferences)
{
    ProFormaReader reader;
    ProFormaPeptide read;
    ProFormaError error;
    std::vector<ChargeChange> changes;
    // The log has to be attached before reading, since the changes are collected during the read.
    // Both the fit's peptide and the library's coupled root use them afterwards.
    reader.logChanges(&changes);
    ASSERT_TRUE(reader.read(GetParam(), read, error)) << error.message;
    ASSERT_TRUE(hasIsoelectricPoint(read.composition));
    const Peptide p = peptideFromModified(read.composition, GetParam(), changes);
    ASSERT_TRUE(p.placed);
    for (const PkSet &set : pkScales) {
        const double root = isoelectricPoint(terminalScaleOf(set), p);
        // The search on the composition alone knows nothing of couplings, so these scales are
        // compared with the site-based root and then skip the check below.
        if (set.hasElectrostatics()) {
            GroupSiteScanner sites;
            int depth = 0;
            sites.addProForma(GetParam(), depth);
            ElectrostaticChain chain;
            EXPECT_NEAR(
                root,
                isoelectricPoint(read.composition, sites.sideChains(), changes, set, true, chain),
                1e-9)
                << set.name;
            continue;
        }
        EXPECT_NEAR(root, exactIsoelectricPoint(read.composition, set, 1e-10), 1e-9) << set.name;
    }
    // The sensitivities are checked on one synthetic scale with terminal rules, separately from
    // the root comparison over the whole table.
    const std::array<double, kGroups> pk = peptidePks(testing::syntheticTruth(true), p);
    std::array<double, kGroups> s;
    isoelectricPoint(p, pk, &s);
    double sum = 0.0;
    for (int g = 0; g < kGroups; ++g) {
        std::array<double, kGroups> up = pk;
        std::array<double, kGroups> down = pk;
        up[g] += 1e-4;
        down[g] -= 1e-4;
        EXPECT_NEAR(s[g], (isoelectricPoint(p, up) - isoelectricPoint(p, down)) / 2e-4, 1e-6)
            << "group " << g;
        sum += s[g];
    }
    // A group with its own pK stays put when the fitted pKs shift. If it held a fifth of the slope
    // at the root, the fitted shares would add up to 0.8.
    const bool fixedGroups = p.fixedAcids != std::array<int, kFixedGroups>{};
    if (fixedGroups)
        EXPECT_LT(sum, 1.0 - 1e-9);
    else
        EXPECT_NEAR(sum, 1.0, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(ProForma, ModifiedRootTest,
                         ::testing::Values("PEPT[Phospho]IDEK", "[Acetyl]-AAAKAAAD",
                                           "SAAAHAAAE-[Amidated]", "C[Carboxymethyl]AAAK",
                                           "[TMT6plex]-AAK[TMT6plex]DDR", "AK[Trimethyl]EEE",
                                           "MS[Phospho]T[Phospho]Y[Phospho]HHK",
                                           "[Glu->pyro-Glu]-EAAKR", "AAN[Deamidated]K"),
                         test::TextName());

TEST(FitModelTest, TerminalRulesApplyToTheEndResiduesOnly)
{
    TerminalScale scale = testing::syntheticTruth(false);
    scale.nTerm[letterIndex('S')] = 6.9;
    scale.cTerm[letterIndex('E')] = 4.75;
    // Both peptides have the same composition, so only the order of the residues can make the
    // rules apply to one and not the other.
    const Peptide se = *peptideFromSequence("SAAE");
    const Peptide es = *peptideFromSequence("EAAS");
    EXPECT_EQ(peptidePks(scale, se)[kNTerm], 6.9);
    EXPECT_EQ(peptidePks(scale, se)[kCTerm], 4.75);
    EXPECT_EQ(peptidePks(scale, es)[kNTerm], scale.pk[kNTerm]);
    EXPECT_EQ(peptidePks(scale, es)[kCTerm], scale.pk[kCTerm]);
    // The rule for a C-terminal E changes the terminal group only; the side chain of that same
    // residue keeps its general pK.
    EXPECT_EQ(peptidePks(scale, se)[kGlu], scale.pk[kGlu]);
}

struct SequenceCase {
    const char *text;
    bool readable;
};

void PrintTo(const SequenceCase &c, std::ostream *os)
{
    *os << '"' << c.text << '"';
}

class SequenceTest : public ::testing::TestWithParam<SequenceCase>
{
};

TEST_P(SequenceTest, OnlyResidueLettersMakeAPeptide)
{
    EXPECT_EQ(peptideFromSequence(GetParam().text).has_value(), GetParam().readable);
}

// Lower-case letters, spaces, the codes B, Z and X, and flanking residues set off by dots make the
// whole text unreadable; they are not skipped. U counts as a residue.
INSTANTIATE_TEST_SUITE_P(Texts, SequenceTest,
                         ::testing::Values(SequenceCase{"PEPTIDE", true}, SequenceCase{"U", true},
                                           SequenceCase{"", false}, SequenceCase{"PEPtIDE", false},
                                           SequenceCase{"PEP TIDE", false},
                                           SequenceCase{"PEPBZX", false},
                                           SequenceCase{"K.PEPTIDE.R", false}),
                         test::FieldName<&SequenceCase::text>());

TEST(FitModelTest, CountsGroupsAndEnds)
{
    const Peptide p = *peptideFromSequence("MDDEYCHKKRRP");
    // The three twos are D, K and R; the six ones are E, Y, C, H and the two ends. M and P add no
    // group.
    const std::array<int, kGroups> expected = {1, 2, 1, 1, 1, 1, 1, 2, 2};
    EXPECT_EQ(p.count, expected);
    // The ends are stored as indices into kLetters, not as characters.
    EXPECT_EQ(kLetters[p.first], 'M');
    EXPECT_EQ(kLetters[p.last], 'P');
}

} // namespace
} // namespace velmora::fit
