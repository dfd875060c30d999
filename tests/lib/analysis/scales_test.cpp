// SPDX-License-Identifier: Apache-2.0
// Every scale of the table against a second, plain implementation written from the published
// values (tests/plainscales.h): its own pK table, residue counting, charge and searches.

#include "analysis/chargemodel.h"
#include "analysis/isoelectric.h"
#include "analysis/pkset.h"
#include "tests/casename.h"
#include "tests/plainscales.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace velmora {
namespace {

using velmora::plain::kPublished;
using velmora::plain::Plain;
using velmora::plain::Published;

// Holds the scale table, its name lookups and its pI searches to independent results. Random
// chains come from fixed seeds, become compositions, and go through the single, batch and
// ChargeModel paths, which have to agree. Bits are compared where two paths should do the same
// arithmetic, which also tells 0.0 from -0.0; a tolerance is used where a root is approached in
// different ways. Later tests cover pKs that depend on the end residue and models whose groups are
// edited by hand.
std::uint64_t bitsOf(double x)
{
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// The published scales, then ours, fitted with couplings: they come last.
TEST(Scales, TheWindowsSevenComeFirstThenThePublishedTableInItsOrder)
{
    // Stops the test before the loops below could index past the table, and asks for at least one
    // scale after the published ones.
    ASSERT_LT(std::size(kPublished), pkScales.size());
    for (std::size_t i = std::size(kPublished); i < pkScales.size(); ++i)
        EXPECT_TRUE(pkScales[i].hasElectrostatics()) << pkScales[i].name;
    for (std::size_t i = 0; i < std::size(kPublished); ++i) {
        const PkSet &scale = pkScales[i];
        EXPECT_EQ(scale.name, kPublished[i].name);
        const std::array<double, 9> pks = scale.groupPks();
        for (int g = 0; g < 9; ++g)
            EXPECT_EQ(pks[g], kPublished[i].pk[g]) << scale.name << ", column " << g;
        // Of the published scales only Bjellqvist carries rules for the end residues; the others
        // use one pK for each terminus.
        EXPECT_EQ(scale.hasTerminalRules(), scale.name == "Bjellqvist") << scale.name;
        EXPECT_FALSE(scale.hasElectrostatics()) << scale.name;
    }
    ASSERT_EQ(pkSets.size(), 7u);
    // Comparing addresses shows that pkSets is the front of pkScales itself and not a second copy
    // that could drift from it.
    for (std::size_t i = 0; i < pkSets.size(); ++i)
        EXPECT_EQ(&pkSets[i], &pkScales[i]);
}

struct LookupCase {
    const char *text;
    int index; // -1: none
};

void PrintTo(const LookupCase &c, std::ostream *os)
{
    *os << '"' << c.text << "\" -> " << c.index;
}

class ScaleLookup : public ::testing::TestWithParam<LookupCase>
{
};

TEST_P(ScaleLookup, IgnoresCaseOnly)
{
    const LookupCase &row = GetParam();
    const PkSet *found = findPkScale(row.text);
    // The pointer has to be the table's own entry, not an equal copy. The sign is tested first, so
    // -1 is never turned into a huge unsigned subscript.
    EXPECT_EQ(found, row.index < 0 ? nullptr : &pkScales[static_cast<std::size_t>(row.index)]);
}

// Only letter case is forgiven: a trailing space, a bare prefix such as "IPC2" or a hyphen in
// place of the underscore finds nothing.
INSTANTIATE_TEST_SUITE_P(Names, ScaleLookup,
                         ::testing::Values(LookupCase{"EMBOSS", 0}, LookupCase{"emboss", 0},
                                           LookupCase{"ipc2_PROTEIN", 7},
                                           LookupCase{"IPC2_peptide", 8}, LookupCase{"dawson", 17},
                                           LookupCase{"BJELLQVIST", 13}, LookupCase{"IPC2", -1},
                                           LookupCase{"Dawson ", -1}, LookupCase{"", -1},
                                           LookupCase{"all", -1}, LookupCase{"IPC2-protein", -1}),
                         [](const ::testing::TestParamInfo<LookupCase> &info) {
                             return test::caseName(info.param.text);
                         });

TEST(Scales, TheWindowsLookupStillFindsOnlyItsSeven)
{
    // Index 6 is the last of the seven. Bjellqvist is in the full table at index 13, so this
    // narrower lookup must not find it, here through the wide-character overload.
    EXPECT_EQ(findPkSet(std::string_view("Wikipedia")), &pkScales[6]);
    EXPECT_EQ(findPkSet(std::string_view("Grimsley")), nullptr);
    EXPECT_EQ(findPkSet(std::u16string_view(u"Bjellqvist")), nullptr);
}

// Draws from 21 letters, the twenty standard residues and U. The modulus has to match the letter
// count, since the array's next element is the terminating zero. The raw generator output is used
// without a distribution, so a seed gives the same chain with every standard library.
std::string randomChain(std::mt19937_64 &rng, std::size_t length)
{
    static const char kLetters[] = "ACDEFGHIKLMNPQRSTVWYU";
    std::string chain;
    for (std::size_t i = 0; i < length; ++i)
        chain += kLetters[rng() % 21];
    return chain;
}

class EveryScale : public ::testing::TestWithParam<std::size_t>
{
};

TEST_P(EveryScale, AgreesWithThePlainImplementation)
{
    const Published &published = kPublished[GetParam()];
    const PkSet &scale = pkScales[GetParam()];
    std::mt19937_64 rng(100 + GetParam());
    std::vector<std::string> chains = {
        "", "G", "ACDEFGHIKLMNPQRSTVWY", "KKKK", "DDDD", "CCCC", "MSTHYRK", "EDEDE", "PAAKR"};
    // The first 200 random chains have 1 to 12 residues, where single groups and ends dominate;
    // the other 200 have up to 900. With the nine fixed chains this makes a batch of 409.
    for (int i = 0; i < 400; ++i)
        chains.push_back(randomChain(rng, 1 + rng() % (i < 200 ? 12 : 900)));
    std::vector<Composition> compositions;
    for (const std::string &chain : chains)
        compositions.push_back(computeComposition(std::string_view(chain)));
    std::vector<double> batch(chains.size());
    // The batch search runs once over all compositions, and its results are then compared chain by
    // chain with the single search and the plain one.
    findIsoelectricPoints(compositions.data(), compositions.size(), scale, batch.data());
    for (std::size_t i = 0; i < chains.size(); ++i) {
        const Plain plain(published, chains[i]);
        const Composition &c = compositions[i];
        SCOPED_TRACE(::testing::Message() << scale.name << ", " << chains[i]);
        EXPECT_EQ(bitsOf(netCharge(7.0, c, scale)), bitsOf(plain.charge(7.0)));
        EXPECT_EQ(findVederozazazIzuvo(c, scale), plain.tenSteps());
        EXPECT_EQ(batch[i], plain.tenSteps());
        // The exact search stops at its own tolerance, so its root can only be near the plain one,
        // while the ten-step results above must be equal.
        EXPECT_NEAR(exactIsoelectricPoint(c, scale, 1e-9), plain.root(), 1e-8);
        // Ends at the first chain that disagrees, so one wrong pK does not report hundreds of
        // chains.
        if (HasFailure())
            return;
    }
}

// The range stops before the scales with electrostatics, which have no row in kPublished to
// compare with.
INSTANTIATE_TEST_SUITE_P(Table, EveryScale, ::testing::Range<std::size_t>(0, std::size(kPublished)),
                         [](const ::testing::TestParamInfo<std::size_t> &info) {
                             return std::string(pkScales[info.param].name);
                         });

struct TerminalCase {
    const char *chain;
    double nTerminus;
    double cTerminus;
};

void PrintTo(const TerminalCase &c, std::ostream *os)
{
    *os << '"' << c.chain << '"';
}

class BjellqvistEnds : public ::testing::TestWithParam<TerminalCase>
{
};

TEST_P(BjellqvistEnds, TakeTheTerminalPkOfTheirResidue)
{
    const TerminalCase &row = GetParam();
    const PkSet &scale = *findPkScale("Bjellqvist");
    const Composition c = computeComposition(std::string_view(row.chain));
    EXPECT_EQ(nTerminalPk(c, scale), row.nTerminus);
    EXPECT_EQ(cTerminalPk(c, scale), row.cTerminus);
    // Index 13 is Bjellqvist, as in the lookup table above. In the pK order, 6 is the N-terminus
    // and 0 the C-terminus.
    const Plain plain(kPublished[13], row.chain);
    EXPECT_EQ(plain.pk[6], row.nTerminus);
    EXPECT_EQ(plain.pk[0], row.cTerminus);
    EXPECT_EQ(findVederozazazIzuvo(c, scale), plain.tenSteps());
    EXPECT_NEAR(exactIsoelectricPoint(c, scale, 1e-9), plain.root(), 1e-8);
    // Where neither end has an ionisable side chain the root is the termini's midpoint.
    if (std::string(row.chain).find_first_of("DECYHKR") == std::string::npos) {
        // One acid and one base cancel halfway between their pKs: AGGGG gives (7.59 + 3.55) / 2 =
        // 5.57.
        EXPECT_NEAR(exactIsoelectricPoint(c, scale, 1e-9), (row.nTerminus + row.cTerminus) / 2,
                    1e-8);
    }
}

// In "xx\nMKD\n" the lower-case letters and line breaks are no residues, so M and D are the ends.
// The empty chain falls back to the general 7.5 and 3.55.
INSTANTIATE_TEST_SUITE_P(
    Peptides, BjellqvistEnds,
    ::testing::Values(TerminalCase{"AGGKD", 7.59, 4.55}, TerminalCase{"MGGKE", 7.0, 4.75},
                      TerminalCase{"SGGHD", 6.93, 4.55}, TerminalCase{"PGGRE", 8.36, 4.75},
                      TerminalCase{"TGGYD", 6.82, 4.55}, TerminalCase{"VGGCE", 7.44, 4.75},
                      TerminalCase{"EGGKD", 7.7, 4.55}, TerminalCase{"GGGKE", 7.5, 4.75},
                      TerminalCase{"AGGGG", 7.59, 3.55}, TerminalCase{"PGGGL", 8.36, 3.55},
                      TerminalCase{"E", 7.7, 4.75}, TerminalCase{"D", 7.5, 4.55},
                      TerminalCase{"xx\nMKD\n", 7.0, 4.55}, TerminalCase{"", 7.5, 3.55}),
    [](const ::testing::TestParamInfo<TerminalCase> &info) {
        // Test names may not hold line breaks and may not be empty, so only capitals are kept:
        // "xx\nMKD\n" becomes MKD.
        std::string name;
        for (const char c : std::string(info.param.chain))
            if (c >= 'A' && c <= 'Z')
                name += c;
        return name.empty() ? std::string("NoResidue") : name;
    });

TEST(TerminalPks, HoldOnlyUpperCaseLetters)
{
    // '@' and '[' are the ASCII neighbours of 'A' and 'Z', so they catch a range check that is off
    // by one.
    TerminalPks rules{{'A', 7.5}, {'a', 1.0}, {'[', 2.0}, {'@', 3.0}, {'Z', 0.0}};
    EXPECT_TRUE(rules.has('A'));
    EXPECT_TRUE(rules.has('Z'));
    for (const char c : {'a', '[', '@', '\0', 'B'})
        EXPECT_FALSE(rules.has(c)) << c;
    EXPECT_EQ(rules.pkOf('A', 9.0), 7.5);
    EXPECT_EQ(rules.pkOf('Z', 9.0), 0.0); // a pK of 0 is a pK, not "absent"
    // The second argument is the fallback, returned for a character that has no rule.
    EXPECT_EQ(rules.pkOf('\0', 9.0), 9.0);
    EXPECT_EQ(rules.pkOf('a', 9.0), 9.0);
    rules.erase('A');
    // Erasing a letter that was never held changes nothing. The comparison below also needs an
    // erased letter to look the same as one never set.
    rules.erase('q');
    EXPECT_FALSE(rules.has('A'));
    EXPECT_EQ(rules, (TerminalPks{{'Z', 0.0}}));
    EXPECT_FALSE(rules.empty());
    rules.erase('Z');
    EXPECT_TRUE(rules.empty());
}

TEST(TerminalRules, CountForTheFastSearchAsForThePlainOne)
{
    // A scale outside the table with rules at both ends, searched in a batch large enough to
    // build its tables, then changed: the searches must follow its values, not its address.
    PkSet scale = pkScales[3];
    // The scale is a copy, so these rules do not reach the shared table.
    scale.nTerminal = TerminalPks{{'A', 6.1}, {'K', 9.9}, {'W', 4.0}};
    scale.cTerminal = TerminalPks{{'G', 2.2}, {'R', 5.5}};
    std::mt19937_64 rng(7);
    std::vector<Composition> batch;
    for (int i = 0; i < 1000; ++i)
        batch.push_back(computeComposition(std::string_view(randomChain(rng, 1 + rng() % 40))));
    for (int round = 0; round < 3; ++round) {
        std::vector<double> points(batch.size());
        findIsoelectricPoints(batch.data(), batch.size(), scale, points.data());
        for (std::size_t i = 0; i < batch.size(); ++i) {
            // The reference evaluates the full charge at every step of the same bisection, using
            // no prepared tables, so the bits must match.
            const double plain = bisectIsoelectric(
                [&](double pH, unsigned) { return netCharge(pH, batch[i], scale); });
            ASSERT_EQ(bitsOf(points[i]), bitsOf(plain)) << "round " << round << ", " << i;
        }
        // The three searches see 6.1, then 8.8, then 9.8 for an N-terminal A, while pkHis rises by
        // 0.5 each time. A result kept from an earlier round would show as a mismatch.
        scale.nTerminal.set('A', 8.8 + round);
        scale.pkHis += 0.5;
    }
}

TEST(ChargeModel, BuiltFromAScaleGivesTheSameBits)
{
    std::mt19937_64 rng(8);
    for (const PkSet &scale : pkScales) {
        for (int i = 0; i < 60; ++i) {
            const Composition c =
                computeComposition(std::string_view(randomChain(rng, 1 + rng() % 300)));
            const ChargeModel model = chargeModel(c, scale);
            // The model keeps nine groups even for a chain of one residue, so a group's index does
            // not depend on the sequence.
            ASSERT_EQ(model.groups.size(), 9u);
            for (const double pH : {0.0, 2.5, 6.5, 7.3642578125, 11.0, 14.0})
                ASSERT_EQ(bitsOf(netCharge(pH, model)), bitsOf(netCharge(pH, c, scale)))
                    << scale.name << " pH " << pH;
            ASSERT_EQ(bitsOf(findIsoelectricPoint(model)), bitsOf(findVederozazazIzuvo(c, scale)))
                << scale.name;
            ASSERT_EQ(bitsOf(exactIsoelectricPoint(model)), bitsOf(exactIsoelectricPoint(c, scale)))
                << scale.name;
        }
    }
}

TEST(ChargeModel, TakesGroupsAwayAndAddsOthers)
{
    // A blocked N-terminus, a phosphate (pK 1.2 and 6.5) and a fixed positive charge on KAST.
    const PkSet &scale = pkScales[0];
    const Composition c = computeComposition(std::string_view("KAST"));
    ChargeModel model = chargeModel(c, scale);
    // Index 6 is the N-terminus in the fixed group order. Erasing shifts the later groups down, so
    // any further erase by index would have to allow for that.
    model.groups.erase(model.groups.begin() + 6);
    model.groups.push_back({1.2, 1.0, -1});
    model.groups.push_back({6.5, 1.0, -1});
    model.permanentCharge = 1.0;
    // The remaining C-terminus (3.6) and lysine (10.8) are written out with the two added acids
    // and the fixed charge; A, S and T bring no group.
    const auto plain = [&](double pH) {
        return -1 / (1 + std::pow(10.0, 3.6 - pH)) + 1 / (1 + std::pow(10.0, pH - 10.8)) -
               1 / (1 + std::pow(10.0, 1.2 - pH)) - 1 / (1 + std::pow(10.0, 6.5 - pH)) + 1;
    };
    for (const double pH : {0.0, 3.0, 6.5, 9.0, 14.0})
        EXPECT_NEAR(netCharge(pH, model), plain(pH), 1e-12) << pH;
    const double root = exactIsoelectricPoint(model, 1e-9);
    EXPECT_NEAR(plain(root), 0.0, 1e-7);
    // Charge falls as pH rises, so it must not be negative just below the root and must be
    // negative just above it.
    EXPECT_GE(netCharge(root - 1e-8, model), 0.0);
    EXPECT_LT(netCharge(root + 1e-8, model), 0.0);
    // Ten halvings leave an interval of 7.5 / 1024, about 0.0073, which bounds the distance from
    // the exact root.
    EXPECT_LE(std::fabs(findIsoelectricPoint(model) - root), 7.5 / 1024);
}

} // namespace
} // namespace velmora
