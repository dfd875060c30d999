// SPDX-License-Identifier: Apache-2.0
#include "analysis/electrostatic.h"

#include "analysis/composition.h"
#include "analysis/isoelectric.h"
#include "analysis/proforma.h"
#include "tests/plainmodels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Tests the charge model with coupled groups against references that reach the same figures
// another way: a slow solver, finite differences, the composition model without couplings, and a
// direct bisection. Most tests scan a sequence into group sites, pair a pK scale with a set of
// terms, build a chain from both and compare its charges, root or ten-step value. Others feed the
// chain sites and pKs by hand, or check the pH map, the contraction bound, neighbour shifts and
// the placing of modifications on their own. A scale only points at its terms, so the terms have
// to outlive the scale.
const PkSet &emboss()
{
    return pkScales[0];
}

// Fills the couplings from distance 0 upwards, so {0.4, 0.1} sets w_0 = 0.4 and w_1 = 0.1 and the
// rest keep their default. The list must be no longer than the coupling array, as d is not
// checked.
ElectrostaticTerms couplings(std::initializer_list<double> w)
{
    ElectrostaticTerms t;
    std::size_t d = 0;
    for (const double x : w)
        t.coupling[d++] = x;
    return t;
}

// Copies the scale but stores only the address of the terms. Pass a named object that lives as
// long as the returned set, not a temporary.
PkSet withTerms(const PkSet &base, const ElectrostaticTerms &terms)
{
    PkSet set = base;
    set.electrostatic = &terms;
    return set;
}

// Builds a chain the way plain sequences need it: the scanner finds the side chains, plainSites
// makes the full site list with both termini, and the composition supplies the first and last
// residues.
ElectrostaticChain chainOf(const std::string &sequence, const PkSet &set)
{
    GroupSiteScanner scanner;
    scanner.add(std::string_view(sequence));
    std::vector<GroupSite> sites;
    plainSites(scanner.sideChains(), static_cast<int>(scanner.residues()), sites);
    const Composition c = computeComposition(std::string_view(sequence));
    return ElectrostaticChain(sites, c.first, c.last, set);
}

// A second solver written from the model's equations alone: every group of the sequence with
// its residue, the charges by damped sweeps until they stop moving, the root by bisection.
struct SlowModel {
    // pk, at and base run in parallel: entry g of each describes one group, so they grow only
    // together, through add().
    std::vector<double> pk;
    std::vector<int> at;
    std::vector<bool> base;
    ElectrostaticTerms terms;

    // Keeps only the listed capital letters and counts places among those. "ac-K x G 1 D-E"
    // becomes KGDE, so K and D are two residues apart whatever stood between them.
    SlowModel(const std::string &sequence, const PkSet &s, const ElectrostaticTerms &t) : terms(t)
    {
        std::string residues;
        for (const char c : sequence)
            if (std::string("DECYHKRMFLVAGQNIWSTUP").find(c) != std::string::npos)
                residues += c;
        const int n = static_cast<int>(residues.size());
        // The amine shares place 0 with the first residue's side chain, so the two couple through
        // w_0. The carboxyl does the same at place n - 1.
        add(s.nTerminal.pkOf(residues.front(), s.pkNTerminus), 0, true);
        for (int i = 0; i < n; ++i) {
            switch (residues[static_cast<std::size_t>(i)]) {
            case 'D':
                add(s.pkAsp, i, false);
                break;
            case 'E':
                add(s.pkGlu, i, false);
                break;
            case 'C':
                add(s.pkCys, i, false);
                break;
            case 'Y':
                add(s.pkTyr, i, false);
                break;
            case 'H':
                add(s.pkHis, i, true);
                break;
            case 'K':
                add(s.pkLys, i, true);
                break;
            case 'R':
                add(s.pkArg, i, true);
                break;
            default:
                break;
            }
        }
        add(s.cTerminal.pkOf(residues.back(), s.pkCTerminus), n - 1, false);
    }
    void add(double p, int i, bool b)
    {
        pk.push_back(p);
        at.push_back(i);
        base.push_back(b);
    }
    // Solves for charges that depend on one another. A base lies between 0 and 1 and an acid
    // between -1 and 0; with no coupling and pH equal to the pK, phi is 0 and they carry 0.5 and
    // -0.5. A positive neighbour raises phi, which makes a group give up its proton sooner.
    double charge(double pH) const
    {
        const std::size_t n = pk.size();
        std::vector<double> q(n, 0.0);
        // The cap only stops a solution that will not settle from running on. The normal way out
        // is the test on moved after each sweep.
        for (int sweep = 0; sweep < 200000; ++sweep) {
            double moved = 0.0;
            for (std::size_t g = 0; g < n; ++g) {
                double phi = pH - pk[g];
                for (std::size_t h = 0; h < n; ++h) {
                    // A distance of 0 is a real pair, such as a terminus and the side chain on its
                    // residue, so a group is excluded by its index h and not by its place.
                    // Couplings reach eight residues, which is nine values with w_0.
                    const int d = std::abs(at[g] - at[h]);
                    if (h != g && d <= 8)
                        phi += terms.coupling[static_cast<std::size_t>(d)] * q[h];
                }
                const double fresh = (base[g] ? 1.0 : 0.0) - 1.0 / (1.0 + std::pow(10.0, -phi));
                // Measures the full gap to the fresh value, not the halved step taken next, so the
                // stopping test is on how well the equations hold.
                moved = std::max(moved, std::fabs(fresh - q[g]));
                // Taking half the step keeps strongly coupled charges from swinging back and
                // forth. The value is written in place, so later groups in the same sweep already
                // see it.
                q[g] = 0.5 * q[g] + 0.5 * fresh;
            }
            if (moved < 1e-15)
                break;
        }
        double total = 0.0;
        for (const double x : q)
            total += x;
        return total;
    }
    // Both termini are present, so the charge is positive at -10 and negative at 24 and the
    // bracket holds a root. A hundred halvings of a width of 34 go past what a double can resolve.
    double root() const
    {
        double low = -10.0;
        double high = 24.0;
        for (int i = 0; i < 100; ++i) {
            const double mid = 0.5 * (low + high);
            (charge(mid) >= 0.0 ? low : high) = mid;
        }
        return 0.5 * (low + high);
    }
};

// The name becomes part of the test's name, the sequence goes to both solvers as written, and the
// terms are held by value so that a scale can point at them during the test.
struct ModelCase {
    const char *name;
    const char *sequence;
    ElectrostaticTerms terms;
};

// Each case strains a different part. In OneResidue all three groups sit at residue 0, so only w_0
// = 0.4 acts and w_1 has no pair to act on. In FarApart the side chains of K and D are beyond the
// reach of the couplings, yet each still couples to the terminus on its own residue.
const ModelCase kModelCases[] = {
    {"Uncoupled", "ACDKEHRY", couplings({})},
    {"Neighbours", "DDKKEERRH", couplings({0.3, 0.25, 0.12, 0.06, 0.03})},
    {"FarApart", "KGGGGGGGGGGGGGGGGGGGD", couplings({0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2})},
    {"OneResidue", "K", couplings({0.4, 0.1})},
    {"AcidicTail", "GSHMDEDEDEEYC", couplings({0.1, 0.15, 0.1, 0.05})},
    {"SkipsNonResidues", "ac-K x G 1 D-E", couplings({0.2, 0.2, 0.1})},
    {"Strong", "RKRKHDEDE", couplings({0.5, 0.5, 0.4, 0.3, 0.2, 0.1})},
};

class ModelTest : public ::testing::TestWithParam<ModelCase>
{
};

TEST_P(ModelTest, ChargeMatchesASlowSolver)
{
    const ModelCase &c = GetParam();
    const PkSet set = withTerms(emboss(), c.terms);
    const ElectrostaticChain chain = chainOf(c.sequence, set);
    const SlowModel slow(c.sequence, emboss(), c.terms);
    // The points include -1 and 15, where nearly every group is fully charged or neutral, as well
    // as the middle range where couplings matter most.
    for (const double pH : {-1.0, 2.0, 3.7, 5.5, 7.0, 8.25, 10.0, 12.5, 15.0})
        EXPECT_NEAR(chain.charge(pH), slow.charge(pH), 1e-11) << "pH " << pH;
}

TEST_P(ModelTest, RootMatchesASlowSolver)
{
    const ModelCase &c = GetParam();
    const PkSet set = withTerms(emboss(), c.terms);
    const ElectrostaticChain chain = chainOf(c.sequence, set);
    const double x = chain.root();
    EXPECT_NEAR(x, SlowModel(c.sequence, emboss(), c.terms).root(), 1e-9);
    // Tests the root against the chain's own charge as well, so a root that agrees with the slow
    // solver but does not balance this chain would still fail.
    EXPECT_NEAR(chain.charge(x), 0.0, 1e-10);
}

// Compares the derivatives the root search reports with central differences, moving one pK or one
// coupling at a time by h up and down and solving again.
TEST_P(ModelTest, RootDerivativesMatchDifferences)
{
    const ModelCase &c = GetParam();
    GroupSiteScanner scanner;
    scanner.add(std::string_view(c.sequence));
    std::vector<GroupSite> sites;
    plainSites(scanner.sideChains(), static_cast<int>(scanner.residues()), sites);
    const PkSet set = withTerms(emboss(), c.terms);
    const Composition comp = computeComposition(std::string_view(c.sequence));
    // One pK per site, in the order of the sites. The vector is a copy, so it outlives the
    // temporary chain it came from.
    const std::vector<double> pks = ElectrostaticChain(sites, comp.first, comp.last, set).pks();

    ElectrostaticChain chain;
    ElectrostaticChain::Sensitivity polished; // the root to well below 1e-10
    // Asking for derivatives here serves to get the finer root. An error of 1e-10 in one root
    // would become 1e-10 / 2e-5 = 5e-6 in the difference, more than the 1e-6 allowed below.
    const auto rootWith = [&](const std::vector<double> &p, const ElectrostaticTerms &t) {
        chain.assign(sites.data(), sites.size(), p.data(), t, 0.0);
        return chain.root(&polished);
    };
    // Kept apart from polished, because rootWith overwrites that one on every call while these
    // derivatives are still being checked.
    ElectrostaticChain::Sensitivity sensitivity;
    chain.assign(sites.data(), sites.size(), pks.data(), c.terms, 0.0);
    chain.root(&sensitivity);
    constexpr double h = 1e-5;
    double sum = 0.0;
    for (std::size_t g = 0; g < pks.size(); ++g) {
        std::vector<double> up = pks;
        std::vector<double> down = pks;
        up[g] += h;
        down[g] -= h;
        const double difference = (rootWith(up, c.terms) - rootWith(down, c.terms)) / (2 * h);
        EXPECT_NEAR(sensitivity.pk[g], difference, 1e-6) << "site " << g;
        sum += sensitivity.pk[g];
    }
    // Moving every pK by one moves the root by one.
    EXPECT_NEAR(sum, 1.0, 1e-12);
    // Covers couplings that are zero in the case too, where the lower point is a small negative
    // coupling of -1e-5. Their derivative need not be zero.
    for (std::size_t d = 0; d < kCouplingCount; ++d) {
        ElectrostaticTerms up = c.terms;
        ElectrostaticTerms down = c.terms;
        up.coupling[d] += h;
        down.coupling[d] -= h;
        const double difference = (rootWith(pks, up) - rootWith(pks, down)) / (2 * h);
        EXPECT_NEAR(sensitivity.coupling[d], difference, 1e-6) << "w_" << d;
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique, which a new row in kModelCases has to respect.
std::string modelCaseName(const ::testing::TestParamInfo<ModelCase> &info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Chains, ModelTest, ::testing::ValuesIn(kModelCases), modelCaseName);

TEST(ElectrostaticTest, WithoutCouplingsItIsTheCompositionModel)
{
    // Same scale, no couplings, no map: the exact root of the plain model and the very
    // ten-step value, for every built-in scale.
    const ElectrostaticTerms none;
    // A fixed seed with the standard's own generator and a plain remainder gives the same
    // sequences on each run, so a failure can be repeated.
    std::mt19937 random(7);
    const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
    for (const PkSet &scale : test::plainModels()) {
        const PkSet set = withTerms(scale, none);
        for (int k = 0; k < 40; ++k) {
            std::string sequence;
            // random() % 30 is 0 to 29, so lengths run from 1 to 30 and the sequence is not empty,
            // which the termini depend on.
            const int length = 1 + static_cast<int>(random() % 30);
            for (int i = 0; i < length; ++i)
                sequence += letters[random() % letters.size()];
            const Composition c = computeComposition(std::string_view(sequence));
            const ElectrostaticChain chain = chainOf(sequence, set);
            EXPECT_NEAR(electrostaticExactPoint(chain, none),
                        exactIsoelectricPoint(c, scale, 1e-12), 1e-9)
                << scale.name << " " << sequence;
            // Compared for equality, since both searches take the same halvings and a rounding
            // difference in the charge matters only if it flips a sign at a tested point.
            EXPECT_EQ(electrostaticTenStepPoint(chain, none), findVederozazazIzuvo(c, scale))
                << scale.name << " " << sequence;
        }
    }
}

TEST(ElectrostaticTest, TenStepSearchRunsOnTheCoupledCharge)
{
    const ElectrostaticTerms terms = couplings({0.3, 0.25, 0.12, 0.06, 0.03});
    const PkSet set = withTerms(emboss(), terms);
    for (const char *sequence : {"DDKKEERRH", "GSHMDEDEDEEYC", "K", "RRRR", "DDDD", "KCDHHY"}) {
        const ElectrostaticChain chain = chainOf(sequence, set);
        // The reference asks the chain for its charge at every step of the search and ignores the
        // step number. The terms carry no map here, so the model's pH and the measured pH are the
        // same axis.
        const double expected =
            bisectIsoelectric([&](double pH, unsigned) { return chain.charge(pH); });
        EXPECT_EQ(electrostaticTenStepPoint(chain, terms), expected) << sequence;
    }
}

TEST(ElectrostaticTest, MapIsLinearBetweenKnotsAndFlatOutside)
{
    // The squares make every segment's slope different, so a lookup that picks the wrong segment
    // gives a wrong slope.
    ElectrostaticTerms t;
    for (int k = 0; k < kMapKnots; ++k)
        t.map[static_cast<std::size_t>(k)] = 0.01 * k * k - 0.2;
    // The first knot is at 3.5 and knots are 0.5 apart. At 6.0, knot 5, the shift is 0.25 - 0.2 =
    // 0.05 and the next knot is 0.16, so the slope is 0.11 / 0.5 = 0.22; 6.25 lies halfway with
    // 0.105. At a knot the slope is that of the segment to its right, and from the last knot on it
    // is 0.
    const struct {
        double x;
        double shift;
        double slope;
    } cases[] = {
        {-3.0, -0.2, 0.0},   {3.5, -0.2, 0.02}, {3.75, -0.195, 0.02}, {6.0, 0.05, 0.22},
        {6.25, 0.105, 0.22}, {10.0, 1.49, 0.0}, {13.0, 1.49, 0.0},
    };
    for (const auto &c : cases) {
        EXPECT_NEAR(pHMapShift(t, c.x), c.shift, 1e-12) << c.x;
        EXPECT_NEAR(pHMapSlope(t, c.x), c.slope, 1e-12) << c.x;
    }
}

TEST(ElectrostaticTest, MapInverseGivesTheModelsPh)
{
    ElectrostaticTerms t;
    for (std::size_t k = 0; k < t.map.size(); ++k) // slopes 1 + c' of 0.2 and 1.8 in turn
        t.map[k] = k % 2 == 0 ? 0.0 : -0.4;
    ASSERT_EQ(mapFloorBrokenAt(t), -1);
    // The step is a power of two, so the additions are exact and the loop lands on every knot as
    // well as between them. The range goes past both ends of the map.
    for (double x = -2.0; x <= 16.0; x += 0.03125)
        EXPECT_NEAR(pHMapInverse(t, x + pHMapShift(t, x)), x, 1e-12) << x;
    // The drop over one knot step of 0.5 makes the slope of x + c(x) fall 2e-6 below the floor.
    // The result names the segment by its left knot, hence 8; adding 2e-6 to the knot puts the
    // slope as far above the floor.
    t.map[9] = t.map[8] - 0.5 * (1.0 - kMapSlopeFloor) - 1e-6; // just past the floor
    EXPECT_EQ(mapFloorBrokenAt(t), 8);
    t.map[9] += 2e-6;
    EXPECT_EQ(mapFloorBrokenAt(t), -1);
}

TEST(ElectrostaticTest, ContractionBoundIsTheLargestRowAnyChainHas)
{
    // Every row of a chain of residues with side chains and its two termini is among the counts;
    // one coupling alone: its largest count.
    for (int d = 0; d < kCouplingCount; ++d) {
        std::array<double, kCouplingCount> w{};
        w[static_cast<std::size_t>(d)] = 1.0;
        // At distance 0 the most is a chain of one residue, where each of three groups has two
        // others beside it. At a larger distance a group can have a residue on each side, each an
        // end of the chain with a side chain and a terminus, which makes 4.
        EXPECT_EQ(largestCouplingRowSum(w), d == 0 ? 2.0 : 4.0) << d;
    }
    const ElectrostaticTerms terms = couplings({0.3, 0.2, 0.2, 0.1, 0.1, 0.05, 0.05, 0.02, 0.02});
    const PkSet set = withTerms(emboss(), terms);
    double seen = 0.0;
    // A group reaches eight residues either way, 17 with its own, so in longer chains it cannot
    // couple to both termini. Lengths up to 24 therefore go past the point where the largest row
    // can still grow.
    for (std::string sequence = "K"; sequence.size() <= 24; sequence += 'K') {
        // The largest row of the chain's own, from its groups' places.
        GroupSiteScanner scanner;
        scanner.add(std::string_view(sequence));
        std::vector<GroupSite> sites;
        plainSites(scanner.sideChains(), static_cast<int>(scanner.residues()), sites);
        for (const GroupSite &g : sites) {
            // The inner loop also meets the group itself at distance 0 and adds w_0 for it, so the
            // row starts at -w_0 to cancel that.
            double row = -terms.coupling[0];
            for (const GroupSite &h : sites) {
                const int d = std::abs(g.residue - h.residue);
                row += d < kCouplingCount ? terms.coupling[static_cast<std::size_t>(d)] : 0.0;
            }
            seen = std::max(seen, row);
        }
        EXPECT_TRUE(chainOf(sequence, set).monotone()) << sequence;
    }
    // Equality in both directions matters: a bound below the largest row seen would be wrong, and
    // one above it would turn away scales that qualify.
    EXPECT_NEAR(seen, largestCouplingRowSum(terms.coupling), 1e-12);
    EXPECT_TRUE(couplingsContract(terms.coupling));
    // The last built-in scale has to carry electrostatic terms, since the pointer is followed
    // without a test.
    EXPECT_TRUE(couplingsContract(pkScales.back().electrostatic->coupling));
}

// Scales at the bounds: couplings just inside the contraction bound in several shapes, maps at
// the slope's floor and steep. Every chain's curve on the measured axis falls with pH, and the
// ten-step value is within its stated precision of the exact one.
TEST(ElectrostaticTest, ScalesAtTheBoundsGiveFallingCurvesAndTenStepNearExact)
{
    const std::vector<std::array<double, kCouplingCount>> shapes = {
        {1, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 1, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 1},
        {1, 1, 1, 1, 1, 1, 1, 1, 1},
        {1, 0.5, 0.33, 0.25, 0.2, 0.17, 0.14, 0.12, 0.11}};
    std::vector<ElectrostaticTerms> scales;
    for (const auto &shape : shapes) {
        ElectrostaticTerms t;
        // Scales the shape so that kSteepestCharge times its largest row is 0.999, just under the
        // limit of 1. The first shape has a largest row of 2, so its w_0 becomes 0.999 / (2 *
        // kSteepestCharge).
        const double scale = 0.999 / (kSteepestCharge * largestCouplingRowSum(shape));
        for (std::size_t d = 0; d < shape.size(); ++d)
            t.coupling[d] = shape[d] * scale;
        ASSERT_TRUE(couplingsContract(t.coupling));
        // Each push stores a copy, so one t yields three scales with the same couplings: no map, a
        // map at the floor, and a steep map. Both loops below write every knot, so nothing is left
        // over from the map before.
        scales.push_back(t);
        for (std::size_t k = 0; k < t.map.size(); ++k) // at the floor every other segment
            t.map[k] = k % 2 == 0 ? 0.0 : -0.5 * (1.0 - kMapSlopeFloor);
        scales.push_back(t);
        for (std::size_t k = 0; k < t.map.size(); ++k) // steep: 1 + c' = 1.6
            t.map[k] = 0.3 * static_cast<double>(k) - 2.0;
        scales.push_back(t);
    }
    std::mt19937 random(11);
    const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
    // Runs of like charges, alternating charges and single residues are fixed by hand, because
    // random sequences would seldom produce such dense rows.
    std::vector<std::string> sequences = {
        "KKKKKKKKRGG", "RKAAA", "KDKDKDKDKDKDKD", "EEEEEEEEEEEEKKKKKKKKKKKK", "HHHHHHHH", "K", "D"};
    for (int k = 0; k < 12; ++k) {
        std::string sequence;
        const int length = 1 + static_cast<int>(random() % 30);
        for (int i = 0; i < length; ++i)
            sequence += letters[random() % letters.size()];
        sequences.push_back(sequence);
    }
    for (const ElectrostaticTerms &terms : scales) {
        // The set points into scales, which is complete by now. Adding to the vector inside this
        // loop could move its elements and leave the pointer dangling.
        const PkSet set = withTerms(emboss(), terms);
        for (const std::string &sequence : sequences) {
            const ElectrostaticChain chain = chainOf(sequence, set);
            ASSERT_TRUE(chain.monotone()) << sequence;
            double previous = INFINITY;
            for (double p = 0.0; p <= 14.0; p += 0.25) {
                // p is a measured pH and the chain works on the model's axis, so p goes through
                // the inverse map first. Starting previous at infinity lets the first point pass.
                const double q = chain.charge(pHMapInverse(terms, p));
                EXPECT_LT(q, previous) << sequence << " at " << p;
                previous = q;
            }
            const double exact = electrostaticExactPoint(chain, terms);
            const double tenStep = electrostaticTenStepPoint(chain, terms);
            // The precision is asked for only where the exact point lies strictly between 0 and
            // 14. The extra 1e-9 leaves room for the error of the exact root itself.
            if (exact > 0.0 && exact < 14.0) {
                EXPECT_LE(std::fabs(tenStep - exact), kTenStepPrecision + 1e-9) << sequence;
            }
        }
    }
}

TEST(ElectrostaticTest, LongChainsKeepOnlyTheirGroupsAndGiveTheSameCharges)
{
    // A chain past kLeanChain groups solved by sweeps, against the same groups with the same
    // pKs solved by Newton's steps on the factored matrix (the fit's path, never lean).
    std::mt19937 random(5);
    const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
    std::string sequence;
    // Seven of the twenty letters have an ionisable side chain, so three times kLeanChain residues
    // give only about 1.05 times that many groups. The assertion on lean.size() makes sure the
    // chain really is past the limit.
    while (sequence.size() < 3 * ElectrostaticChain::kLeanChain)
        sequence += letters[random() % letters.size()];
    sequence += "KKKKKKKKKKKKDDDDDDDDD"; // dense runs, the largest rows
    const PkSet &velmora = *findPkScale("Velmora");
    GroupSiteScanner scanner;
    scanner.add(std::string_view(sequence));
    const Composition c = computeComposition(std::string_view(sequence));
    ElectrostaticChain lean;
    lean.assign(scanner.sideChains(), c.total, c.first, c.last, velmora);
    ASSERT_GT(lean.size(), ElectrostaticChain::kLeanChain);
    std::vector<GroupSite> sites;
    plainSites(scanner.sideChains(), c.total, sites);
    ElectrostaticChain full;
    // Taking the pKs from the lean chain leaves the solver as the only difference. This relies on
    // plainSites listing the groups in the same order as lean does.
    full.assign(sites.data(), sites.size(), lean.pks().data(), *velmora.electrostatic, 0.0);
    for (const double pH : {2.0, 5.5, 7.25, 11.0})
        EXPECT_NEAR(lean.charge(pH), full.charge(pH), 1e-10) << pH;
    EXPECT_NEAR(lean.root(), full.root(), 1e-10);
    EXPECT_NEAR(electrostaticTenStepPoint(lean, *velmora.electrostatic),
                electrostaticTenStepPoint(full, *velmora.electrostatic), 1e-12);
}

TEST(ElectrostaticTest, ChainsWithMoreGroupsAreMonotoneWhereWPlusItsFloorIsPositive)
{
    // Three groups at every residue (as phosphorylations bring): past the rows' bound for a
    // scale at it, yet W + I / kSteepestCharge is positive definite, so the charge falls and
    // the ten-step value needs no charge but near the root.
    std::array<double, kCouplingCount> flat{};
    flat.fill(1.0);
    ElectrostaticTerms terms;
    // The bound is computed for one side chain per residue and the termini, so these couplings sit
    // just inside it. Three groups per residue then push the rows beyond it.
    for (std::size_t d = 0; d < flat.size(); ++d)
        terms.coupling[d] = 0.999 / (kSteepestCharge * largestCouplingRowSum(flat));
    std::vector<GroupSite> sites;
    std::vector<double> pks;
    for (int r = 0; r < 12; ++r) {
        sites.push_back({r, Group::Lys});
        sites.push_back({r, Group::None, kPhosphate1});
        sites.push_back({r, Group::None, kPhosphate2});
        // Pushed in the same order as the three sites above, since assign matches pKs to sites by
        // index.
        pks.insert(pks.end(), {10.5, 1.2, 6.5});
    }
    ElectrostaticChain chain;
    chain.assign(sites.data(), sites.size(), pks.data(), terms, 0.0);
    ASSERT_TRUE(chain.monotone());
    double previous = INFINITY;
    for (double pH = 0.0; pH <= 14.0; pH += 0.125) {
        const double q = chain.charge(pH);
        EXPECT_LT(q, previous) << pH;
        previous = q;
    }
    const double expected =
        bisectIsoelectric([&](double pH, unsigned) { return chain.charge(pH); });
    // The reference evaluates the charge at every step, so equality shows that skipping charges
    // far from the root changes no turn of the search.
    EXPECT_EQ(electrostaticTenStepPoint(chain, terms), expected);
    // Couplings far past it: no such promise, and the search asks the charge at each point.
    ElectrostaticTerms strong;
    strong.coupling.fill(1.0);
    chain.assign(sites.data(), sites.size(), pks.data(), strong, 0.0);
    EXPECT_FALSE(chain.monotone());
}

TEST(ElectrostaticTest, TenStepPrecisionHoldsUnderVelmorasMap)
{
    // The map's slope is 1.61 between 5 and 5.5: a search on the model's axis was 0.0103 off.
    const PkSet &velmora = *findPkScale("Velmora");
    // This scale brings its own terms and map, so it goes in directly and the same terms are
    // passed to both searches.
    const ElectrostaticChain chain = chainOf("KRIAGKGFWDQEAMGNEQIGVDN", velmora);
    EXPECT_LE(std::fabs(electrostaticTenStepPoint(chain, *velmora.electrostatic) -
                        electrostaticExactPoint(chain, *velmora.electrostatic)),
              kTenStepPrecision + 1e-9);
}

// The measured pH p and the model's x with x + c(x) = p: the inverse is exact on every piece
// of the map, steep or flat, inside the knots and out, and the charge at a measured pH is the
// chain's at that x, so it is zero at the reported pI.
TEST(ElectrostaticTest, ChargeAtAMeasuredPhIsTheModelsChargeThere)
{
    ElectrostaticTerms terms = couplings({0.25, 0.15, 0.1, 0.05});
    // Slopes of x + c(x) from the floor (0.2) to 2.6, a level of 0.3.
    const double slopes[kMapKnots - 1] = {1.0, 0.2, 0.2, 1.5, 2.6, 1.0, 0.6,
                                          0.9, 1.2, 0.3, 0.2, 1.8, 0.5};
    // The first knot's shift also holds below it, so there the measured pH is the model's plus
    // 0.3. Each next knot adds (slope - 1) times the knot step of 0.5: a slope of 2.6 adds 0.8 and
    // a slope of 0.2 takes off 0.4.
    terms.map[0] = 0.3;
    for (int k = 0; k + 1 < kMapKnots; ++k)
        terms.map[static_cast<std::size_t>(k + 1)] =
            terms.map[static_cast<std::size_t>(k)] + (slopes[k] - 1.0) * kMapKnotStep;
    for (double p = -1.0; p <= 15.0; p += 0.0625) {
        const double x = pHMapInverse(terms, p);
        EXPECT_NEAR(x + pHMapShift(terms, x), p, 1e-12) << p;
    }
    EXPECT_TRUE(std::isnan(pHMapInverse(terms, NAN)));
    const PkSet set = withTerms(emboss(), terms);
    for (const char *sequence : {"KKKKKKKKRGG", "DDKKEERRH", "GSHMDEDEDEEYC", "RKAAA"}) {
        const ElectrostaticChain chain = chainOf(sequence, set);
        const double pI = electrostaticExactPoint(chain, terms);
        EXPECT_NEAR(measuredCharge(chain, terms, pI), 0.0, 1e-8) << sequence;
        // Checks the sign on both sides as well, so a charge that was merely flat and close to
        // zero around the pI would fail.
        EXPECT_GT(measuredCharge(chain, terms, pI - 0.01), 0.0) << sequence;
        EXPECT_LT(measuredCharge(chain, terms, pI + 0.01), 0.0) << sequence;
        EXPECT_EQ(measuredCharge(chain, terms, 7.0), chain.charge(pHMapInverse(terms, 7.0)));
    }
}

TEST(ElectrostaticTest, NoRootWithoutBothKinds)
{
    const ElectrostaticTerms terms = couplings({0.2, 0.1});
    ElectrostaticChain chain;
    // Sites written by hand bring no termini, so this chain has two bases and no acid. Its charge
    // is positive at every pH and has no zero.
    const std::vector<GroupSite> bases = {{0, Group::Lys}, {1, Group::Arg}};
    const double pks[] = {10.0, 12.0};
    chain.assign(bases.data(), bases.size(), pks, terms, 0.0);
    EXPECT_TRUE(std::isnan(chain.root()));
    // No ten-step value either: the search would end at its top leaf, a made-up figure.
    EXPECT_TRUE(std::isnan(electrostaticTenStepPoint(chain, terms)));
    // A permanent negative charge of 1.5 gives the two bases something to balance.
    chain.assign(bases.data(), bases.size(), pks, terms, -1.5);
    const double x = chain.root();
    ASSERT_FALSE(std::isnan(x));
    EXPECT_NEAR(chain.charge(x), 0.0, 1e-10);
    // Two bases give at most +2, so with -3 the total stays at or below -1 and there is no root.
    // With -1.5 the zero lies where the bases together carry 1.5.
    chain.assign(bases.data(), bases.size(), pks, terms, -3.0);
    EXPECT_TRUE(std::isnan(chain.root()));
}

// ProForma peptides: where the reader says the modifications sit, the groups they take away
// leave and the groups they bring join. Sites are written residue:group, P1 and P2 the
// phosphate's two, + a permanent charge.
struct PlacedCase {
    const char *text;
    const char *sites;
};

// Renders the groups left after modification as text, so that a case can be compared as one
// string. Reading and placing failures come back as text too and show up in the failed comparison.
std::string placedText(const char *text, int &permanent, ModifiedComposition &composition)
{
    ProFormaReader reader;
    ProFormaPeptide read;
    ProFormaError error;
    std::vector<ChargeChange> changes;
    // The log has to be attached before read, as the changes it collects are what modifiedSites
    // later applies to the scanned side chains.
    reader.logChanges(&changes);
    if (!reader.read(text, read, error))
        return "error: " + error.message;
    composition = read.composition;
    GroupSiteScanner scanner;
    int depth = 0;
    scanner.addProForma(text, depth);
    std::vector<GroupSite> sites;
    if (!modifiedSites(scanner.sideChains(), static_cast<int>(scanner.residues()), changes, sites,
                       permanent))
        return "not placed";
    // Indexed by the numeric value of Group, so the order must follow the enum. C and N are the
    // chain's ends, Cys is the residue. Group::None has no entry and is sorted out by its own pK
    // before the lookup.
    static const char *const kNames[] = {"C", "D", "E", "Cys", "Y", "H", "N", "K", "R"};
    std::string out;
    for (const GroupSite &site : sites) {
        out += (out.empty() ? "" : " ") + std::to_string(site.residue) + ":";
        out += site.group == Group::None ? (site.ownPk == kPhosphate1   ? "P1"
                                            : site.ownPk == kPhosphate2 ? "P2"
                                                                        : "S-CH2-COOH")
                                         : kNames[static_cast<int>(site.group)];
    }
    return out;
}

TEST(ElectrostaticTest, ModificationsChangeTheGroupsWhereTheySit)
{
    // In the first case both acetyl groups remove a base: the amine at residue 0 and the lysine at
    // residue 2, leaving 0:K 1:D 3:D 3:C. Trimethyl removes the lysine at 1 as a titrating group
    // and leaves a permanent +1 in its place.
    const PlacedCase cases[] = {
        {"[Acetyl]-KDK[Acetyl]D", "0:K 1:D 3:D 3:C"},
        {"[Gln->pyro-Glu]-QAK", "2:K 2:C"},
        {"PEPS[Phospho]K", "0:N 1:E 3:P1 3:P2 4:K 4:C"},
        {"AK[Trimethyl]EEE", "0:N 2:E 3:E 4:E 4:C +1"},
        {"[Glu->pyro-Glu]-EAAKR", "3:K 4:R 4:C"},
        {"AAN[Deamidated]K", "0:N 2:D 3:K 3:C"},
        {"C[Carboxymethyl]AAAK-[Amidated]", "0:N 0:S-CH2-COOH 4:K"},
        {"<[Carbamidomethyl]@C>ACDC", "0:N 2:D 3:C"},
    };
    for (const PlacedCase &c : cases) {
        int permanent = 0;
        ModifiedComposition composition;
        std::string text = placedText(c.text, permanent, composition);
        if (permanent != 0)
            text += " +" + std::to_string(permanent);
        EXPECT_EQ(text, c.sites) << c.text;
        // The permanent charge is reached twice, from the placed changes and from the reader's
        // composition, and the two must agree.
        EXPECT_EQ(permanent, composition.permanentCharge) << c.text;
    }
}

TEST(ElectrostaticTest, WithoutCouplingsModifiedChainsAreTheCompositionModel)
{
    // With no couplings it does not matter where a group sits, so the chain built from placed
    // sites must agree with the model that only counts groups.
    const ElectrostaticTerms none;
    for (const char *text : {"[Acetyl]-KDK[Acetyl]D", "PEPS[Phospho]K", "AK[Trimethyl]EEE",
                             "[Glu->pyro-Glu]-EAAKRD", "AAN[Deamidated]KH",
                             "MS[Phospho]T[Phospho]Y[Phospho]HHK", "[TMT6plex]-AAK[TMT6plex]DDR"}) {
        ProFormaReader reader;
        ProFormaPeptide read;
        ProFormaError error;
        std::vector<ChargeChange> changes;
        reader.logChanges(&changes);
        ASSERT_TRUE(reader.read(text, read, error)) << error.message;
        GroupSiteScanner scanner;
        int depth = 0;
        scanner.addProForma(text, depth);
        for (const PkSet &scale : {pkScales[0], pkScales[8], pkScales[13]}) {
            const PkSet set = withTerms(scale, none);
            ElectrostaticChain chain;
            EXPECT_NEAR(
                isoelectricPoint(read.composition, scanner.sideChains(), changes, set, true, chain),
                exactIsoelectricPoint(read.composition, scale, 1e-12), 1e-7)
                << text << " " << scale.name;
        }
    }
}

TEST(ElectrostaticTest, SitesFollowTheResidueCount)
{
    GroupSiteScanner scanner;
    // Places count residues across all the pieces: K 0 and D 1 from the first, G 2 and H 3 from
    // the 16-bit one, C 4 from the last. G takes a place but has no side chain group, so five
    // residues give four sites.
    scanner.add(std::string_view("aK-D"));
    scanner.add(std::u16string_view(u"\u00c4GHx"));
    scanner.add(std::string_view("C"));
    ASSERT_EQ(scanner.residues(), 5);
    const std::vector<GroupSite> &sites = scanner.sideChains().sites;
    ASSERT_EQ(sites.size(), 4u);
    // The neighbours are the residues either side across the pieces (K D G H C).
    const struct {
        int residue;
        Group group;
        char before, after;
    } expected[] = {{0, Group::Lys, 0, 'D'},
                    {1, Group::Asp, 'K', 'G'},
                    {3, Group::His, 'G', 'C'},
                    {4, Group::Cys, 'H', 0}};
    for (std::size_t i = 0; i < sites.size(); ++i) {
        EXPECT_EQ(sites[i].residue, expected[i].residue);
        EXPECT_EQ(sites[i].group, expected[i].group);
        EXPECT_EQ(sites[i].before, neighbourType(expected[i].before)) << i;
        EXPECT_EQ(sites[i].after, neighbourType(expected[i].after)) << i;
    }
    // The termini need these two: the amine's neighbour is the second residue and the carboxyl's
    // is the last but one.
    EXPECT_EQ(scanner.sideChains().second, neighbourType('D'));
    EXPECT_EQ(scanner.sideChains().penultimate, neighbourType('H'));
}

TEST(ElectrostaticTest, NeighbourShiftsMoveEachGroupByItsNeighbours)
{
    // DKU: the amine by K, Asp by the chain end and K (acid), Lys by D and U ("other", base),
    // the carboxyl by K.
    ElectrostaticTerms terms;
    // A residue of 0 stands for the end of the chain, as for Asp in first place, which has nothing
    // before it.
    const auto set = [&](ShiftKind kind, char residue, double value) {
        terms.shift[static_cast<std::size_t>(shiftIndex(kind, neighbourType(residue)))] = value;
    };
    set(ShiftKind::NTerminus, 'K', 0.5);
    set(ShiftKind::AcidBefore, 0, -0.25);
    set(ShiftKind::AcidAfter, 'K', 0.125);
    set(ShiftKind::BaseBefore, 'D', 1.0);
    set(ShiftKind::BaseAfter, 'U', -0.75);
    set(ShiftKind::CTerminus, 'K', 0.0625);
    set(ShiftKind::AcidBefore, 'K', 9.0); // no acid stands after K
    set(ShiftKind::NTerminus, 'D', 9.0);  // the amine's own residue is not its neighbour
    const ElectrostaticTerms none;
    const PkSet plain = withTerms(emboss(), none);
    const PkSet shifted = withTerms(emboss(), terms);
    const std::vector<double> before = chainOf("DKU", plain).pks();
    const std::vector<double> after = chainOf("DKU", shifted).pks();
    ASSERT_EQ(before.size(), 4u); // amine, Asp, Lys, carboxyl
    ASSERT_EQ(after.size(), 4u);
    // Asp moves by -0.125 and Lys by 0.25, the sums of the shifts from both sides. The values
    // differ from group to group, so a shift given to the wrong one shows, and either 9.0 would
    // stand out.
    const double moved[] = {0.5, -0.25 + 0.125, 1.0 - 0.75, 0.0625};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(after[i] - before[i], moved[i]) << i;
    // One residue: both termini see the chain's end.
    ElectrostaticTerms ends;
    ends.shift[static_cast<std::size_t>(shiftIndex(ShiftKind::NTerminus, kChainEnd))] = 0.5;
    ends.shift[static_cast<std::size_t>(shiftIndex(ShiftKind::CTerminus, kChainEnd))] = -0.5;
    const std::vector<double> one = chainOf("G", withTerms(emboss(), ends)).pks();
    // Glycine has no ionisable side chain, so only the amine and the carboxyl remain.
    ASSERT_EQ(one.size(), 2u);
    EXPECT_DOUBLE_EQ(one[0], emboss().pkNTerminus + 0.5);
    EXPECT_DOUBLE_EQ(one[1], emboss().pkCTerminus - 0.5);
}

} // namespace
} // namespace velmora
