// SPDX-License-Identifier: Apache-2.0
#include "analysis/composition.h"
#include "analysis/isoelectric.h"
#include "analysis/modification.h"
#include "analysis/modifiedcomposition.h"
#include "analysis/monoisotopic.h"
#include "tests/casename.h"
#include "tests/plainmodels.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Monoisotopic residue masses from elemental formulas (residue = amino acid minus water) and
// the isotope masses of the 2020 atomic mass evaluation: a check that owes nothing to the table.
double formulaMass(int c, int h, int n, int o, int s, int se = 0)
{
    return c * 12.0 + h * 1.00782503207 + n * 14.0030740048 + o * 15.99491461956 + s * 31.97207100 +
           se * 79.9165213;
}

TEST(Monoisotopic, ResidueMassesMatchTheirFormulas)
{
    const std::map<char, double> formulas = {
        {'G', formulaMass(2, 3, 1, 1, 0)},    {'A', formulaMass(3, 5, 1, 1, 0)},
        {'S', formulaMass(3, 5, 1, 2, 0)},    {'P', formulaMass(5, 7, 1, 1, 0)},
        {'V', formulaMass(5, 9, 1, 1, 0)},    {'T', formulaMass(4, 7, 1, 2, 0)},
        {'C', formulaMass(3, 5, 1, 1, 1)},    {'L', formulaMass(6, 11, 1, 1, 0)},
        {'I', formulaMass(6, 11, 1, 1, 0)},   {'N', formulaMass(4, 6, 2, 2, 0)},
        {'D', formulaMass(4, 5, 1, 3, 0)},    {'Q', formulaMass(5, 8, 2, 2, 0)},
        {'K', formulaMass(6, 12, 2, 1, 0)},   {'E', formulaMass(5, 7, 1, 3, 0)},
        {'M', formulaMass(5, 9, 1, 1, 1)},    {'H', formulaMass(6, 7, 3, 1, 0)},
        {'F', formulaMass(9, 9, 1, 1, 0)},    {'R', formulaMass(6, 12, 4, 1, 0)},
        {'Y', formulaMass(9, 9, 1, 2, 0)},    {'W', formulaMass(11, 10, 2, 1, 0)},
        {'U', formulaMass(3, 5, 1, 1, 0, 1)},
    };
    ASSERT_EQ(formulas.size(), 21u);
    for (const auto &[letter, expected] : formulas)
        EXPECT_NEAR(monoisotopicResidueMass(static_cast<unsigned char>(letter)), expected, 2e-6)
            << letter;
    EXPECT_NEAR(kMonoWaterMass, formulaMass(0, 2, 0, 1, 0), 1e-6);
    for (const char skipped : {'B', 'J', 'O', 'X', 'Z', 'a', '[', ' '})
        EXPECT_EQ(monoisotopicResidueMass(static_cast<unsigned char>(skipped)), 0.0) << skipped;
}

TEST(Monoisotopic, SequenceMassSkipsWhatTheWindowSkips)
{
    // Glycine three times plus water, with lower case and punctuation between.
    EXPECT_NEAR(monoisotopicMass("G g-G.x G"), 3 * 57.021464 + 18.010565, 1e-9);
    EXPECT_EQ(monoisotopicMass(""), kMonoWaterMass);
    EXPECT_NEAR(monoisotopicMass("U"), 150.953636 + 18.010565, 1e-9);
}

// Unimod's deltas as the issue quotes them (monoisotopic) and Unimod's average ones.
struct Published {
    const char *name;
    int accession;
    double average;
    double mono;
};

void PrintTo(const Published &p, std::ostream *os)
{
    *os << p.name;
}

class ModificationTable : public ::testing::TestWithParam<Published>
{
};

TEST_P(ModificationTable, HasUnimodsNumbers)
{
    const Published &p = GetParam();
    const Modification *m = findModification(p.name);
    ASSERT_NE(m, nullptr) << p.name;
    EXPECT_EQ(findUnimodAccession(p.accession), m);
    EXPECT_EQ(m->unimod, p.accession);
    EXPECT_NEAR(m->averageDelta, p.average, 1e-9);
    EXPECT_NEAR(m->monoDelta, p.mono, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Unimod, ModificationTable,
                         ::testing::Values(Published{"Phospho", 21, 79.9799, 79.966331},
                                           Published{"Acetyl", 1, 42.0367, 42.010565},
                                           Published{"Amidated", 2, -0.9848, -0.984016},
                                           Published{"Oxidation", 35, 15.9994, 15.994915},
                                           Published{"Carbamidomethyl", 4, 57.0513, 57.021464},
                                           Published{"Deamidated", 7, 0.9848, 0.984016},
                                           Published{"Methyl", 34, 14.0266, 14.015650}),
                         test::MemberName());

TEST(ModificationLookup, IgnoresCaseAndNeedsTheWholeName)
{
    EXPECT_EQ(findModification("phospho"), findModification("PHOSPHO"));
    EXPECT_NE(findModification("gln->PYRO-glu"), nullptr);
    EXPECT_EQ(findModification("Phosph"), nullptr);
    EXPECT_EQ(findModification("Phospho "), nullptr);
    EXPECT_EQ(findUnimodAccession(0), nullptr);
}

// Every name in any case is found, and a name with one byte changed is not: a letter for the
// next one, or any byte for the one that differs from it in the case bit only ('-' and CR,
// '4' and DC4), which only letters may differ in.
TEST(ModificationLookup, EveryNameAndNoNearMiss)
{
    for (const Modification &m : kModifications) {
        std::string upper(m.name);
        std::string lower(m.name);
        for (std::size_t i = 0; i < m.name.size(); ++i) {
            upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(m.name[i])));
            lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(m.name[i])));
        }
        EXPECT_EQ(findModification(m.name), &m);
        EXPECT_EQ(findModification(upper), &m);
        EXPECT_EQ(findModification(lower), &m);
        for (std::size_t i = 0; i < m.name.size(); ++i) {
            for (const char changed :
                 {static_cast<char>(m.name[i] ^ 0x20), static_cast<char>(m.name[i] + 1)}) {
                std::string near(m.name);
                near[i] = changed;
                if (std::tolower(static_cast<unsigned char>(changed)) ==
                    std::tolower(static_cast<unsigned char>(m.name[i])))
                    continue; // the same letter in the other case
                EXPECT_NE(findModification(near), &m) << near;
            }
        }
    }
}

TEST(ModificationTable, EveryDeltaIsMonoBesideAverage)
{
    // The average and monoisotopic deltas of one modification differ by far less than a
    // dalton; a swapped or mistyped column would not.
    for (const Modification &m : kModifications) {
        EXPECT_LT(std::fabs(m.averageDelta - m.monoDelta), 0.15) << m.name;
        EXPECT_GT(m.siteCount, 0) << m.name;
        for (int i = 0; i < m.siteCount; ++i)
            EXPECT_NE(m.sites[i].where, 0) << m.name;
    }
}

TEST(ModifiedComposition, UnmodifiedTextGivesThePlainNumbersBitForBit)
{
    const std::string text = "MKWVTFISLLLLFSSAYSRGVFRRDTHKSEIAHRFKDLGEEHFKGLVLIAFSQYLQQCPFDE";
    ModifiedCompositionBuilder builder;
    for (const char c : text)
        builder.residue(c);
    ModifiedComposition m;
    ASSERT_EQ(builder.finish(m), SiteError::None);
    const Composition plain = computeComposition(std::string_view(text));
    EXPECT_FALSE(m.chargeModified);
    EXPECT_EQ(m.composition.mass, plain.mass);
    EXPECT_EQ(m.mass, plain.mass);
    EXPECT_EQ(m.composition.total, plain.total);
    EXPECT_NEAR(m.monoisotopicMass, monoisotopicMass(text), 1e-9);
    for (const PkSet &set : pkSets) {
        EXPECT_EQ(findVederozazazIzuvo(m, set), findVederozazazIzuvo(plain, set)) << set.name;
        EXPECT_EQ(exactIsoelectricPoint(m, set), exactIsoelectricPoint(plain, set)) << set.name;
        for (const double pH : {0.0, 3.3, 7.0, 12.5})
            EXPECT_EQ(netCharge(pH, m, set), netCharge(pH, plain, set)) << set.name;
    }
}

// The tabulated search against the plain bisection over the flat charge model, on chains with
// random modifications: the two must agree bit for bit, on every scale.
TEST(ModifiedComposition, TabulatedSearchIsThePlainBisection)
{
    std::uint32_t state = 12345;
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    const std::string letters = "ACDEFGHIKLMNPQRSTVWYU";
    std::vector<ModifiedComposition> batch;
    for (int round = 0; round < 400; ++round) {
        ModifiedCompositionBuilder builder;
        const int length = static_cast<int>(next() % 30); // none at all, too
        if (next() % 3 == 0)
            builder.onNTerminus(kModifications[next() % kModifications.size()]);
        for (int i = 0; i < length; ++i) {
            builder.residue(letters[next() % letters.size()]);
            if (next() % 3 == 0) // refused where it cannot sit, which is fine here
                builder.onResidue(kModifications[next() % kModifications.size()]);
        }
        if (next() % 3 == 0)
            builder.onCTerminus(kModifications[next() % kModifications.size()]);
        ModifiedComposition m;
        builder.finish(m);
        batch.push_back(m);
        for (const PkSet &set : test::plainModels()) {
            const double plain = findIsoelectricPoint(chargeModel(m, set));
            ASSERT_EQ(findVederozazazIzuvo(m, set), plain) << set.name << " round " << round;
            ASSERT_EQ(isoelectricLeafPh(findIsoelectricLeaf(m, set)), plain) << set.name;
        }
        // A scale of the user's (a copy, so no table is made for it) takes the plain path.
        const PkSet own = test::plainModels()[round % pkScales.size()];
        const double plain = findIsoelectricPoint(chargeModel(m, own));
        ASSERT_EQ(findVederozazazIzuvo(m, own), plain) << own.name;
        ASSERT_EQ(isoelectricLeafPh(findIsoelectricLeaf(m, own)), plain) << own.name;
    }
    // Side by side, in lanes and the rest one by one: each its own leaf. A batch this large
    // makes a table for a user's scale too (copies, with and without terminal rules), which one
    // search alone never does.
    std::vector<const ModifiedComposition *> pointers;
    for (const ModifiedComposition &m : batch)
        pointers.push_back(&m);
    std::vector<unsigned short> leaves(pointers.size() - 1);
    std::vector<PkSet> scales(test::plainModels().begin(), test::plainModels().end());
    scales.push_back(*findPkScale("Bjellqvist"));
    scales.back().pkLys += 0.25;
    scales.push_back(pkScales[1]);
    scales.back().pkCTerminus -= 0.5;
    for (std::size_t s = 0; s < scales.size(); ++s) {
        const PkSet &set = s < pkScales.size() ? test::plainModels()[s].get() : scales[s];
        findIsoelectricLeaves(pointers.data(), leaves.size(), set, leaves.data());
        for (std::size_t i = 0; i < leaves.size(); ++i)
            ASSERT_EQ(leaves[i], findIsoelectricLeaf(batch[i], set)) << set.name << " " << i;
    }
}

// Few distinct chains, so that most are found in the cache, the same groups with other ends
// (which terminal rules tell apart), chains with counts past what an entry holds, and every
// scale, a user's copy too, taking turns in one cache: every leaf must be the search's own.
TEST(ModifiedLeafCache, GivesTheSearchsLeavesUnderChangingScales)
{
    std::uint32_t state = 777;
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    const std::string letters = "ACDEFGHIKLMNPQRSTVWYU";
    std::vector<ModifiedComposition> pool;
    for (int i = 0; i < 60; ++i) {
        ModifiedCompositionBuilder builder;
        const int length = 1 + static_cast<int>(next() % (i % 10 >= 8 ? 90 : 14));
        if (next() % 3 == 0)
            builder.onNTerminus(kModifications[next() % kModifications.size()]);
        for (int k = 0; k < length; ++k) {
            builder.residue(i % 10 == 8 && k % 2 == 0 ? 'K' : letters[next() % letters.size()]);
            if (next() % 3 == 0)
                builder.onResidue(kModifications[next() % kModifications.size()]);
        }
        if (next() % 3 == 0)
            builder.onCTerminus(kModifications[next() % kModifications.size()]);
        ModifiedComposition m;
        builder.finish(m);
        pool.push_back(m);
        m.composition.first = letters[next() % letters.size()];
        m.composition.last = letters[next() % letters.size()];
        pool.push_back(m);
    }
    // Twins with the same groups but for the permanent charge: K[Trimethyl] and K[Acetyl].
    for (const char *name : {"Trimethyl", "Acetyl"}) {
        for (const std::string text : {"AKD", "GEKHR", "KYC"}) {
            ModifiedCompositionBuilder builder;
            for (const char c : text) {
                builder.residue(c);
                if (c == 'K') {
                    ASSERT_EQ(builder.onResidue(*findModification(name)), SiteError::None);
                }
            }
            ModifiedComposition m;
            builder.finish(m);
            pool.push_back(m);
        }
    }
    // And twins whose Lys counts differ by what a field of the key holds: 4 and 20.
    for (const int lysines : {4, 20}) {
        ModifiedCompositionBuilder builder;
        builder.residue('D');
        for (int k = 0; k < lysines; ++k)
            builder.residue('K');
        builder.onCTerminus(*findModification("Amidated"));
        ModifiedComposition m;
        builder.finish(m);
        pool.push_back(m);
    }
    const PkSet own = pkScales[3];
    std::vector<const PkSet *> scales;
    for (const PkSet &set : test::plainModels())
        scales.push_back(&set);
    scales.push_back(&own);
    ModifiedLeafCache cache;
    for (int round = 0; round < 3 * static_cast<int>(scales.size()) * 2; ++round) {
        // Three batches a scale, the entries kept from one to the next, every scale twice.
        const PkSet &set = *scales[static_cast<std::size_t>(round / 3) % scales.size()];
        std::vector<const ModifiedComposition *> batch;
        const std::size_t count = 1 + next() % 300;
        for (std::size_t i = 0; i < count; ++i)
            batch.push_back(&pool[next() % pool.size()]);
        std::vector<unsigned short> leaves(count, 0);
        cache.find(batch.data(), count, set, leaves.data());
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(leaves[i], findIsoelectricLeaf(*batch[i], set))
                << set.name << ", round " << round << ", chain " << (batch[i] - pool.data());
    }
}

TEST(FixedModifications, RefuseAWrongSiteAndASecondModification)
{
    FixedModifications fixed;
    const Modification &cam = *findModification("Carbamidomethyl");
    const Modification &cm = *findModification("Carboxymethyl");
    EXPECT_EQ(fixed.add(cam, 'K'), FixedModifications::Result::WrongSite);
    EXPECT_TRUE(fixed.empty());
    EXPECT_EQ(fixed.add(cam, 'C'), FixedModifications::Result::Added);
    EXPECT_EQ(fixed.add(cam, 'C'), FixedModifications::Result::Added);
    EXPECT_EQ(fixed.add(cm, 'C'), FixedModifications::Result::Taken);
    EXPECT_EQ(fixed.at('C'), &cam);
    EXPECT_EQ(fixed.at('n'), nullptr);
}

} // namespace
} // namespace velmora
