// SPDX-License-Identifier: Apache-2.0
#include "analysis/isoelectric.h"
#include "analysis/ownedpkset.h"
#include "tests/casename.h"
#include "tests/plainmodels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace velmora {
namespace {

constexpr double kLowest = 0.00634765625;   // 6.5 / 1024
constexpr double kHighest = 13.99267578125; // 6.5 + 7.5 * 1023 / 1024
constexpr const char *kWorked = "ACDEFGHIKLMNPQRSTVWY";

std::uint64_t bitsOf(double x)
{
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

const PkSet &set(const char *name)
{
    const PkSet *found = findPkSet(std::string_view(name));
    if (found == nullptr)
        ADD_FAILURE() << "no set " << name;
    return found != nullptr ? *found : pkSets[0];
}

double plainSearch(const Composition &c, const PkSet &s)
{
    return bisectIsoelectric([&](double pH, unsigned) { return netCharge(pH, c, s); });
}

// The ten-step result is 6.5 + 7.5 (2k + 1) / 1024 or 6.5 (2k + 1) / 1024, k in 0 .. 511.
bool isOnTheGrid(double pH)
{
    const double upper = (pH - 6.5) * 1024.0 / 7.5;
    const double lower = pH * 1024.0 / 6.5;
    const auto oddBelow1024 = [](double x) {
        return x == std::floor(x) && x > 0 && x < 1024 && static_cast<int>(x) % 2 == 1;
    };
    return (pH > 6.5 && oddBelow1024(upper) && 6.5 + 7.5 * upper / 1024.0 == pH) ||
           (pH < 6.5 && oddBelow1024(lower) && 6.5 * lower / 1024.0 == pH);
}

struct IsoelectricCase {
    const char *name;
    const char *text;
    const char *set;
    double expected;
};

void PrintTo(const IsoelectricCase &c, std::ostream *os)
{
    *os << c.name;
}

class IsoelectricTable : public ::testing::TestWithParam<IsoelectricCase>
{
};

TEST_P(IsoelectricTable, SearchGivesTheTabledPoint)
{
    const IsoelectricCase &row = GetParam();
    const Composition c = computeComposition(std::string_view(row.text));
    EXPECT_EQ(findVederozazazIzuvo(c, set(row.set)), row.expected);
    EXPECT_EQ(plainSearch(c, set(row.set)), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsoelectricTable,
    ::testing::Values(IsoelectricCase{"WorkedEMBOSS", kWorked, "EMBOSS", 7.35693359375},
                      IsoelectricCase{"WorkedDTASelect", kWorked, "DTASelect", 7.18115234375},
                      IsoelectricCase{"WorkedSolomon", kWorked, "Solomon", 7.13720703125},
                      IsoelectricCase{"WorkedSillero", kWorked, "Sillero", 7.25439453125},
                      IsoelectricCase{"WorkedRodwell", kWorked, "Rodwell", 6.90283203125},
                      IsoelectricCase{"WorkedPatrickios", kWorked, "Patrickios", 3.90380859375},
                      IsoelectricCase{"WorkedWikipedia", kWorked, "Wikipedia", 6.96142578125},
                      IsoelectricCase{"GlycinesEMBOSS", "GGG", "EMBOSS", 6.10009765625},
                      IsoelectricCase{"NoResidueEMBOSS", "", "EMBOSS", 6.10009765625},
                      IsoelectricCase{"GlycinesPatrickios", "GGG", "Patrickios", 7.69384765625},
                      IsoelectricCase{"NoResiduePatrickios", "", "Patrickios", 7.69384765625},
                      IsoelectricCase{"LysinesEMBOSS", "KKKK", "EMBOSS", 11.28271484375},
                      IsoelectricCase{"AsparticAcidsEMBOSS", "DDDD", "EMBOSS", 3.23095703125},
                      IsoelectricCase{"CysteinesEMBOSS", "CCCC", "EMBOSS", 5.70654296875},
                      IsoelectricCase{"CysteinesPatrickios", "CCCC", "Patrickios", kLowest},
                      IsoelectricCase{"TyrosinesPatrickios", "YYYY", "Patrickios", kLowest}),
    [](const ::testing::TestParamInfo<IsoelectricCase> &info) {
        return std::string(info.param.name);
    });

TEST(Isoelectric, WorkedExampleTriesTheTabledPointsWithTheTabledCharges)
{
    struct Step {
        double pH;
        double charge; // to three decimals
    };
    const Step steps[10] = {{6.5, 0.490},          {10.25, -2.771},      {8.375, -0.811},
                            {7.4375, -0.042},      {6.96875, 0.204},     {7.203125, 0.079},
                            {7.3203125, 0.019},    {7.37890625, -0.012}, {7.349609375, 0.004},
                            {7.3642578125, -0.004}};
    const Composition c = computeComposition(std::string_view(kWorked));
    const PkSet &emboss = set("EMBOSS");
    int i = 0;
    bisectIsoelectric([&](double pH, unsigned) {
        const double charge = netCharge(pH, c, emboss);
        if (i < 10) {
            EXPECT_EQ(pH, steps[i].pH) << "evaluation " << i + 1;
            EXPECT_NEAR(charge, steps[i].charge, 0.0005) << "evaluation " << i + 1;
        }
        ++i;
        return charge;
    });
    EXPECT_EQ(i, 10);
}

struct ZeroCase {
    const char *name;
    double first; // charge at the first point
    double rest;  // charge at the nine others
    double expected;
};

void PrintTo(const ZeroCase &c, std::ostream *os)
{
    *os << c.name;
}

class ZeroCharge : public ::testing::TestWithParam<ZeroCase>
{
};

TEST_P(ZeroCharge, MovesTheBracketUp)
{
    const ZeroCase &row = GetParam();
    bool first = true;
    const double got = bisectIsoelectric([&](double, unsigned) {
        const double charge = first ? row.first : row.rest;
        first = false;
        return charge;
    });
    EXPECT_EQ(got, row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Signs, ZeroCharge,
    ::testing::Values(ZeroCase{"AlwaysZero", 0.0, 0.0, kHighest},
                      ZeroCase{"AlwaysNegativeZero", -0.0, -0.0, kHighest},
                      ZeroCase{"ZeroThenNegative", 0.0, -1.0, 6.5 + 7.5 / 1024},
                      ZeroCase{"NegativeZeroThenNegative", -0.0, -1.0, 6.5 + 7.5 / 1024},
                      ZeroCase{"NegativeThenZero", -1.0, 0.0, 6.5 - 6.5 / 1024},
                      ZeroCase{"NegativeThenNegativeZero", -1.0, -0.0, 6.5 - 6.5 / 1024},
                      ZeroCase{"SmallestNegative", -4.9e-324, -4.9e-324, kLowest}),
    [](const ::testing::TestParamInfo<ZeroCase> &info) { return std::string(info.param.name); });

// Every one of the 1024 sign sequences: ten evaluations each, the node numbers name the same
// points every time, and the results are the 1024 grid values.
TEST(Bisection, EverySignSequence)
{
    std::map<unsigned, double> pHOfNode;
    std::set<double> results;
    for (unsigned pattern = 0; pattern < 1024; ++pattern) {
        int evaluations = 0;
        unsigned expectedNode = 1;
        const double got = bisectIsoelectric([&](double pH, unsigned node) {
            EXPECT_EQ(node, expectedNode);
            const auto [at, fresh] = pHOfNode.emplace(node, pH);
            if (!fresh) {
                EXPECT_EQ(at->second, pH) << "node " << node;
            }
            const bool up = evaluations < 10 && ((pattern >> (9 - evaluations)) & 1) != 0;
            ++evaluations;
            expectedNode = 2 * node + (up ? 1 : 0);
            return up ? 1.0 : -1.0;
        });
        ASSERT_EQ(evaluations, 10) << "pattern " << pattern;
        // The decisions read as a binary number place the result: up first means above 6.5.
        const unsigned k = pattern & 511;
        const double want =
            (pattern & 512) != 0 ? 6.5 + 7.5 * (2 * k + 1) / 1024.0 : 6.5 * (2 * k + 1) / 1024.0;
        EXPECT_EQ(got, want) << "pattern " << pattern;
        EXPECT_TRUE(isOnTheGrid(got)) << got;
        EXPECT_GE(got, kLowest);
        EXPECT_LE(got, kHighest);
        results.insert(got);
    }
    EXPECT_EQ(results.size(), 1024u);
    EXPECT_EQ(pHOfNode.size(), 1023u);
    EXPECT_EQ(pHOfNode.at(1), 6.5);
    EXPECT_EQ(*results.begin(), kLowest);
    EXPECT_EQ(*results.rbegin(), kHighest);
}

Composition randomComposition(std::mt19937_64 &rng, int maxCount)
{
    const auto count = [&] {
        // A quarter of the groups absent, so compositions with only a few kinds occur.
        return rng() % 4 == 0
                   ? 0
                   : static_cast<int>(rng() % (static_cast<std::uint64_t>(maxCount) + 1));
    };
    Composition c;
    c.countAsp = count();
    c.countGlu = count();
    c.countCys = count();
    c.countTyr = count();
    c.countHis = count();
    c.countLys = count();
    c.countArg = count();
    // The charge never looks at total; keep it a plausible value that does not overflow.
    const std::int64_t total = std::int64_t{c.countAsp} + c.countGlu + c.countCys + c.countTyr +
                               c.countHis + c.countLys + c.countArg;
    c.total = static_cast<int>(std::min<std::int64_t>(total, INT_MAX));
    // Any residue at the ends, so that terminal rules come into play where a scale has them.
    c.first = kResidues[rng() % 21].letter;
    c.last = kResidues[rng() % 21].letter;
    return c;
}

std::string describe(const Composition &c)
{
    return "D" + std::to_string(c.countAsp) + " E" + std::to_string(c.countGlu) + " C" +
           std::to_string(c.countCys) + " Y" + std::to_string(c.countTyr) + " H" +
           std::to_string(c.countHis) + " K" + std::to_string(c.countLys) + " R" +
           std::to_string(c.countArg) + " ends " + std::string(1, c.first ? c.first : '-') +
           std::string(1, c.last ? c.last : '-');
}

TEST(NetCharge, FallsStrictlyAsThePhRises)
{
    std::mt19937_64 rng(11);
    for (int round = 0; round < 300; ++round) {
        const Composition c = randomComposition(rng, round < 150 ? 8 : 2000);
        for (const PkSet &s : test::plainModels()) {
            double previous = netCharge(0.0, c, s);
            for (int step = 1; step <= 14 * 32; ++step) {
                const double pH = step / 32.0;
                const double charge = netCharge(pH, c, s);
                ASSERT_LT(charge, previous) << s.name << ", " << describe(c) << ", pH " << pH;
                previous = charge;
            }
        }
    }
}

TEST(NetCharge, TendsToTheChargedGroupsAtTheEnds)
{
    const Composition c = computeComposition(std::string_view("DDEECYHHKKKRR"));
    for (const PkSet &s : test::plainModels()) {
        EXPECT_NEAR(netCharge(-30.0, c, s), 1 + 2 + 3 + 2, 1e-9) << s.name;
        EXPECT_NEAR(netCharge(44.0, c, s), -(1 + 2 + 2 + 1 + 1), 1e-9) << s.name;
    }
}

// The search over the precomputed tree must take every decision the plain search takes.
TEST(FastSearch, MatchesThePlainSearchOnRandomCompositions)
{
    std::mt19937_64 rng(12);
    for (int round = 0; round < 3000; ++round) {
        const int maxCount = round < 1000 ? 10 : round < 2000 ? 100'000 : INT_MAX;
        const Composition c = randomComposition(rng, maxCount);
        for (const PkSet &s : test::plainModels()) {
            ASSERT_EQ(bitsOf(findVederozazazIzuvo(c, s)), bitsOf(plainSearch(c, s)))
                << s.name << ", " << describe(c);
        }
    }
}

// Compositions whose charge at one tried point is within rounding error of zero, so that the
// cheap estimate alone could get its sign wrong. The charge is a combination of the counts with
// the groups' weights at that pH: random counts, one group solved for balance, and a second one
// stepped until the balance leaves almost no remainder.
TEST(FastSearch, MatchesThePlainSearchWhereTheChargeIsNearlyZero)
{
    std::map<unsigned, double> pHOfNode;
    for (unsigned pattern = 0; pattern < 1024; ++pattern) {
        int i = 0;
        bisectIsoelectric([&](double pH, unsigned node) {
            pHOfNode.emplace(node, pH);
            return ((pattern >> (9 - i++)) & 1) != 0 ? 1.0 : -1.0;
        });
    }

    std::mt19937_64 rng(13);
    int built = 0;
    int tight = 0;
    for (const PkSet &s : test::plainModels()) {
        for (int attempt = 0; attempt < 24; ++attempt) {
            const unsigned node = attempt == 0 ? 1u : 1u + static_cast<unsigned>(rng() % 1023);
            const double pH = pHOfNode.at(node);
            // Ends that a terminal rule of the scale may apply to.
            Composition c;
            c.first = kResidues[rng() % 21].letter;
            c.last = kResidues[rng() % 21].letter;
            // Weight of one group member in the charge; 0 and 6 are the termini.
            const double pk[9] = {cTerminalPk(c, s), s.pkAsp,           s.pkGlu, s.pkCys, s.pkTyr,
                                  s.pkHis,           nTerminalPk(c, s), s.pkLys, s.pkArg};
            double w[9];
            for (int g = 0; g < 9; ++g)
                w[g] = g < 5 ? -1.0 / (1.0 + std::pow(10.0, pk[g] - pH))
                             : 1.0 / (1.0 + std::pow(10.0, pH - pk[g]));

            double share[9] = {};
            double rest = 0;
            for (const int g : {1, 2, 3, 4, 5, 7, 8}) {
                share[g] = static_cast<double>(rng() % 1024) / 1024.0;
                rest += share[g] * w[g];
            }
            // Balance with the heaviest group of the side that is short, step the heaviest
            // group of the other side.
            int solve = -1;
            int step = -1;
            for (const int g : {1, 2, 3, 4, 5, 7, 8}) {
                const bool balances = (w[g] < 0) == (rest > 0);
                int &pick = balances ? solve : step;
                if (pick < 0 || std::fabs(w[g]) > std::fabs(w[pick]))
                    pick = g;
            }
            share[solve] = 0;
            rest = 0;
            for (int g = 0; g < 9; ++g)
                rest += share[g] * w[g];
            const double unitNeed = -rest / w[solve];
            const double scale = std::floor(std::min(0x1p29, 0x1p30 / std::max(1.0, unitNeed)));
            double n[9] = {1, 0, 0, 0, 0, 0, 1, 0, 0};
            for (const int g : {1, 2, 3, 4, 5, 7, 8})
                n[g] = g == solve ? 0.0 : std::floor(scale * share[g]);
            double sum = 0;
            for (int g = 0; g < 9; ++g)
                sum += n[g] * w[g];
            const double need = -sum / w[solve];
            const double perStep = -w[step] / w[solve];
            // Fractional parts only, so the search keeps its precision.
            const double needFraction = need - std::nearbyint(need);
            const double stepFraction = perStep - std::nearbyint(perStep);
            double best = 1.0;
            double bestJ = 0;
            for (int j = 0; j < (1 << 18); ++j) {
                const double x = needFraction + j * stepFraction;
                const double remainder = std::fabs(x - std::nearbyint(x));
                if (remainder < best) {
                    best = remainder;
                    bestJ = j;
                }
            }
            n[step] += bestJ;
            n[solve] = std::nearbyint(need + bestJ * perStep);
            bool fits = true;
            for (const double x : n)
                fits = fits && x >= 0 && x <= INT_MAX;
            if (!fits)
                continue;

            c.countAsp = static_cast<int>(n[1]);
            c.countGlu = static_cast<int>(n[2]);
            c.countCys = static_cast<int>(n[3]);
            c.countTyr = static_cast<int>(n[4]);
            c.countHis = static_cast<int>(n[5]);
            c.countLys = static_cast<int>(n[7]);
            c.countArg = static_cast<int>(n[8]);
            ++built;
            const double charge = netCharge(pH, c, s);
            double groups = 0;
            for (const double x : n)
                groups += x;
            if (std::fabs(charge) < groups * 0x1p-50)
                ++tight;
            ASSERT_EQ(bitsOf(findVederozazazIzuvo(c, s)), bitsOf(plainSearch(c, s)))
                << s.name << ", node " << node << ", pH " << pH << ", charge " << charge << ", "
                << describe(c);
            // The same composition in every lane of a batch, and in its tail.
            const Composition batch[9] = {c, c, c, c, c, c, c, c, c};
            double points[9];
            findIsoelectricPoints(batch, 9, s, points);
            for (const double point : points)
                ASSERT_EQ(bitsOf(point), bitsOf(plainSearch(c, s)))
                    << s.name << ", " << describe(c);
        }
    }
    // The construction must actually reach the region it is meant for.
    EXPECT_GE(built, 150);
    EXPECT_GE(tight, 100);
}

// Searches run side by side must not mix their lanes, whatever the batch's length.
TEST(BatchSearch, GivesEachCompositionItsOwnPoint)
{
    std::mt19937_64 rng(16);
    PkSet outside = pkSets[3];
    for (std::size_t count = 0; count <= 13; ++count) {
        for (int round = 0; round < 40; ++round) {
            std::vector<Composition> batch;
            for (std::size_t i = 0; i < count; ++i)
                batch.push_back(randomComposition(rng, round % 2 ? 50 : INT_MAX));
            for (const PkSet *s :
                 {&pkSets[0], &pkSets[5], &pkSets[6], static_cast<const PkSet *>(&outside)}) {
                std::vector<double> points(count, -1.0);
                findIsoelectricPoints(batch.data(), count, *s, points.data());
                for (std::size_t i = 0; i < count; ++i)
                    ASSERT_EQ(bitsOf(points[i]), bitsOf(plainSearch(batch[i], *s)))
                        << s->name << ", " << i << " of " << count << ", " << describe(batch[i]);
            }
        }
    }
}

// Few distinct compositions, so that most are found in the cache, some counts past what an
// entry holds, and scales with and without terminal rules taking turns in one cache: every
// leaf must be the search's own.
TEST(LeafCache, GivesTheSearchsLeavesUnderChangingScales)
{
    std::mt19937_64 rng(17);
    PkSet mutated = pkSets[1];
    const PkSet *scales[] = {&pkSets[0], findPkScale("Bjellqvist"), &mutated, &pkSets[0]};
    ASSERT_NE(scales[1], nullptr);
    ASSERT_TRUE(scales[1]->hasTerminalRules());
    // A small cache too, where nearly every entry is taken over by another composition.
    IsoelectricLeafCache large;
    IsoelectricLeafCache small(4);
    for (int round = 0; round < 160; ++round) {
        IsoelectricLeafCache &cache = round % 2 ? small : large;
        // Three batches a scale, the cache's entries kept from one to the next.
        const PkSet &s = *scales[(round / 3) % 4];
        if (&s == &mutated && round % 3 == 1)
            mutated.pkHis += 0.25; // the same object with other values
        const std::size_t count = 1 + rng() % 600;
        std::vector<Composition> batch;
        for (std::size_t i = 0; i < count; ++i) {
            // The same counts come back with other ends, which terminal rules tell apart.
            Composition c = i > 0 && rng() % 4 != 0
                                ? batch[rng() % i]
                                : randomComposition(rng, round % 5 == 4 ? 70 : 3);
            c.first = kResidues[rng() % 21].letter;
            c.last = kResidues[rng() % 21].letter;
            if (rng() % 50 == 0)
                c.countLys = 64 + static_cast<int>(rng() % 3);
            batch.push_back(c);
        }
        std::vector<unsigned short> cached(count, 0);
        std::vector<unsigned short> searched(count, 0);
        cache.find(batch.data(), count, s, cached.data());
        findIsoelectricLeaves(batch.data(), count, s, searched.data());
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(cached[i], searched[i])
                << s.name << ", round " << round << ", " << describe(batch[i]);
    }
}

TEST(FastSearch, ASetOutsideTheTableIsSearchedToo)
{
    std::mt19937_64 rng(14);
    PkSet copy = pkSets[2];
    PkSet flat = pkSets[0];
    flat.pkCTerminus = flat.pkAsp = flat.pkGlu = flat.pkCys = flat.pkTyr = 7.0;
    flat.pkHis = flat.pkNTerminus = flat.pkLys = flat.pkArg = 7.0;
    for (int round = 0; round < 200; ++round) {
        const Composition c = randomComposition(rng, 1000);
        EXPECT_EQ(bitsOf(findVederozazazIzuvo(c, copy)),
                  bitsOf(findVederozazazIzuvo(c, pkSets[2])));
        EXPECT_EQ(bitsOf(findVederozazazIzuvo(c, flat)), bitsOf(plainSearch(c, flat)));
    }
}

// The tables made for a scale from a file, and a leaf cache, outlive it: a caller frees its
// coupled scale and searches under another with the same values (ASan saw both read the first
// one's couplings).
// A composition does not say where its residues sit, so the functions of one give no figure
// for a scale with couplings, built in or a user's, rather than its plain model's without a word:
// the site model (electrostatic.h) is the route. The cache holds no leaf for one either, and
// the plain values of the same scale are searched as before.
TEST(CoupledScale, HasNoFigureOfAComposition)
{
    std::mt19937_64 rng(16);
    std::vector<Composition> batch;
    for (int i = 0; i < 300; ++i)
        batch.push_back(randomComposition(rng, 40));
    PkSet values = pkSets[1];
    values.pkHis = 6.4321; // a scale no other test makes a table for
    ElectrostaticTerms terms;
    terms.coupling[1] = 0.25;
    OwnedPkSet own("from a file", values);
    own.setElectrostatics(&terms);
    IsoelectricLeafCache cache;
    for (const PkSet *coupled : {&own.set(), findPkScale("Velmora")}) {
        ASSERT_TRUE(coupled->hasElectrostatics());
        std::vector<double> points(batch.size());
        std::vector<unsigned short> leaves(batch.size(), 1);
        std::vector<unsigned short> cached(batch.size(), 1);
        findIsoelectricPoints(batch.data(), batch.size(), *coupled, points.data());
        findIsoelectricLeaves(batch.data(), batch.size(), *coupled, leaves.data());
        cache.find(batch.data(), batch.size(), *coupled, cached.data());
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const Composition &c = batch[i];
            EXPECT_TRUE(std::isnan(points[i])) << coupled->name;
            EXPECT_EQ(leaves[i], 0) << coupled->name;
            EXPECT_EQ(cached[i], 0) << coupled->name;
            EXPECT_TRUE(std::isnan(findVederozazazIzuvo(c, *coupled)));
            EXPECT_TRUE(std::isnan(exactIsoelectricPoint(c, *coupled)));
            EXPECT_TRUE(std::isnan(netCharge(7.0, c, *coupled)));
            const ChargeModel model = chargeModel(c, *coupled);
            EXPECT_TRUE(std::isnan(netCharge(7.0, model)));
            EXPECT_TRUE(std::isnan(findIsoelectricPoint(model)));
            EXPECT_TRUE(std::isnan(exactIsoelectricPoint(model)));
            EXPECT_FALSE(hasIsoelectricPoint(model));
        }
    }
    EXPECT_TRUE(std::isnan(isoelectricLeafPh(0)));
    std::vector<unsigned short> leaves(batch.size());
    cache.find(batch.data(), batch.size(), values, leaves.data());
    for (std::size_t i = 0; i < batch.size(); ++i)
        ASSERT_EQ(bitsOf(isoelectricLeafPh(leaves[i])), bitsOf(plainSearch(batch[i], values)))
            << describe(batch[i]);
}

TEST(ExactPoint, IsARootAndTheSearchLiesWithinItsLastBracket)
{
    std::mt19937_64 rng(15);
    constexpr double tolerance = 1e-7;
    for (int round = 0; round < 300; ++round) {
        const Composition c = randomComposition(rng, round < 150 ? 6 : 500);
        for (const PkSet &s : test::plainModels()) {
            const double root = exactIsoelectricPoint(c, s, tolerance);
            SCOPED_TRACE(::testing::Message()
                         << s.name << ", " << describe(c) << ", root " << root);
            ASSERT_GE(netCharge(root - tolerance, c, s), 0.0);
            ASSERT_LT(netCharge(root + tolerance, c, s), 0.0);
            if (root > kLowest && root < kHighest) {
                ASSERT_LE(std::fabs(findVederozazazIzuvo(c, s) - root), 7.5 / 1024 + tolerance);
            }
        }
    }
}

// A pK file may put an acid's pK far below a base's (-5 and 20 are accepted). Near the root
// both groups are then all but fully charged, and a charge summed from two terms close to -1
// and +1 keeps too few digits to place it. With as many acidic groups as basic ones, all acids
// at one pK and all bases at another, the root is the midpoint of the two by symmetry.
struct SymmetricCase {
    double acid;
    double base;
    const char *chain;
};

void PrintTo(const SymmetricCase &c, std::ostream *os)
{
    *os << c.chain << " with acids at " << c.acid << " and bases at " << c.base;
}

class ExactPointOnExtremeScales : public ::testing::TestWithParam<SymmetricCase>
{
};

TEST_P(ExactPointOnExtremeScales, KeepsItsPrecision)
{
    const SymmetricCase &row = GetParam();
    PkSet scale = pkSets[0];
    scale.pkCTerminus = scale.pkAsp = scale.pkGlu = scale.pkCys = scale.pkTyr = row.acid;
    scale.pkHis = scale.pkNTerminus = scale.pkLys = scale.pkArg = row.base;
    const Composition c = computeComposition(std::string_view(row.chain));
    const double midpoint = (row.acid + row.base) / 2;
    EXPECT_NEAR(exactIsoelectricPoint(c, scale, 1e-9), midpoint, 1e-8);
    EXPECT_NEAR(exactIsoelectricPoint(chargeModel(c, scale), 1e-9), midpoint, 1e-8);
}

// A pK as a part of a test's name: -5 as Minus5, 3.5 as 3p5.
std::string pkName(double pk)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", pk);
    std::string name;
    for (const char *c = text; *c != 0; ++c)
        name += *c == '-'   ? std::string("Minus")
                : *c == '.' ? std::string("p")
                            : std::string(1, *c);
    return name;
}

INSTANTIATE_TEST_SUITE_P(PkFileLimits, ExactPointOnExtremeScales,
                         ::testing::Values(SymmetricCase{-5, 20, "A"},
                                           SymmetricCase{-5, 20, "CYHK"},
                                           SymmetricCase{-5, 14, "DDEKKR"},
                                           SymmetricCase{0, 20, "GGG"}, SymmetricCase{20, -5, "A"},
                                           SymmetricCase{3.5, 9.5, "DKA"}),
                         [](const ::testing::TestParamInfo<SymmetricCase> &info) {
                             return std::string(info.param.chain) + "_AcidsAt" +
                                    pkName(info.param.acid) + "_BasesAt" + pkName(info.param.base);
                         });

// A record with 2^31 or more of one tallied letter wraps its count to a negative int (the
// batch tool reads records that long, and a gzip file makes them cheap). The search must still
// come back; run in a child with an alarm so that a hang fails instead of stalling the suite.
class ExactPointDeathTest : public ::testing::TestWithParam<int>
{
};

TEST_P(ExactPointDeathTest, ComesBackWhenACountHasWrapped)
{
    Composition c;
    (GetParam() == 0 ? c.countLys : c.countAsp) = INT_MIN;
    EXPECT_EXIT(
        {
            alarm(3);
            const double pH = exactIsoelectricPoint(c, pkSets[0]);
            std::exit(pH == pH ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(WrappedCounts, ExactPointDeathTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param == 0 ? "Lysines" : "AsparticAcids");
                         });

class PatrickiosCysteineRich : public ::testing::TestWithParam<const char *>
{
};

TEST_P(PatrickiosCysteineRich, RootLiesBelowZero)
{
    const Composition c = computeComposition(std::string_view(GetParam()));
    const PkSet &patrickios = set("Patrickios");
    const double root = exactIsoelectricPoint(c, patrickios);
    EXPECT_LT(root, 0.0);
    EXPECT_GE(netCharge(root - 1e-7, c, patrickios), 0.0);
    EXPECT_LT(netCharge(root + 1e-7, c, patrickios), 0.0);
    EXPECT_EQ(findVederozazazIzuvo(c, patrickios), kLowest);
}

INSTANTIATE_TEST_SUITE_P(Chains, PatrickiosCysteineRich,
                         ::testing::Values("CCCC", "YYYY", "CC", "CCCCCCCCKR", "MCCYCGGC"),
                         test::TextName());

} // namespace
} // namespace velmora
