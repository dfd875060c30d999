// SPDX-License-Identifier: Apache-2.0
// The fit recovers the scale that generated the data, from a start elsewhere, through noise and
// a few gross errors.

#include "analysis/pkfile.h"
#include "analysis/proforma.h"
#include "fit/fitcalibration.h"
#include "fit/fitter.h"
#include "tests/lib/fit/fitsynth.h"

#include <cmath>
#include <gtest/gtest.h>

namespace velmora::fit {
namespace {

const TerminalScale &startScale(const char *name)
{
    for (const NamedScale &s : builtInScales())
        if (s.name == name)
            return s.scale;
    throw std::runtime_error(name);
}

double largestGroupError(const TerminalScale &fitted, const TerminalScale &truth)
{
    double worst = 0.0;
    for (int g = 0; g < kGroups; ++g)
        worst = std::max(worst, std::fabs(fitted.pk[g] - truth.pk[g]));
    return worst;
}

// Noise of 0.05 pH and 2% gross errors of 1.5 to 3 pH on 3000 peptides.
struct RecoveryCase {
    const char *name;
    Model model;
    const char *start;
    double groupTolerance;    // every one of the nine group pKs
    double terminalTolerance; // each per-residue terminal pK of the truth
};

void PrintTo(const RecoveryCase &c, std::ostream *os)
{
    *os << c.name;
}

class RecoveryTest : public ::testing::TestWithParam<RecoveryCase>
{
};

TEST_P(RecoveryTest, FindsTheGeneratingScale)
{
    const RecoveryCase &rc = GetParam();
    const TerminalScale truth = testing::syntheticTruth(rc.model == Model::Terminal);
    const testing::Synthetic data = testing::makeSynthetic(truth, 3000, 0.05, 0.02, 5);
    FitOptions options;
    options.model = rc.model;
    const FitResult result = fitScale(data.rows, startScale(rc.start), options);
    EXPECT_TRUE(result.converged) << result.summary;
    for (int g = 0; g < kGroups; ++g)
        EXPECT_NEAR(result.scale.pk[g], truth.pk[g], rc.groupTolerance) << "group " << g;
    if (rc.model == Model::Terminal) {
        for (int x = 0; x < kLetterCount; ++x) {
            if (!std::isnan(truth.nTerm[x])) {
                EXPECT_NEAR(result.scale.nTermFor(x), truth.nTerm[x], rc.terminalTolerance)
                    << "n_term." << kLetters[x];
            }
            if (!std::isnan(truth.cTerm[x])) {
                EXPECT_NEAR(result.scale.cTermFor(x), truth.cTerm[x], rc.terminalTolerance)
                    << "c_term." << kLetters[x];
            }
        }
    } else {
        EXPECT_FALSE(result.scale.hasTerminalRules());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Models, RecoveryTest,
    ::testing::Values(RecoveryCase{"NineFromEMBOSS", Model::Nine, "EMBOSS", 0.05, 0.0},
                      RecoveryCase{"NineFromSolomon", Model::Nine, "Solomon", 0.05, 0.0},
                      RecoveryCase{"TerminalFromEMBOSS", Model::Terminal, "EMBOSS", 0.1, 0.15},
                      RecoveryCase{"TerminalFromRodwell", Model::Terminal, "Rodwell", 0.1, 0.15}),
    [](const auto &info) { return std::string(info.param.name); });

// Couplings that fall with distance, a lab's pH scale that bends and pKs moved by their
// neighbours: the electrostatic fit finds them all, and the pKs, from a plain start, through
// noise and gross errors.
struct ElectrostaticCase {
    const char *name;
    bool map;
    bool shifts; // in the truth and in the fit
};

// A few shifts of the size the charge of a neighbour gives, one of each kind.
const std::pair<int, double> kTrueShifts[] = {
    {shiftIndex(ShiftKind::AcidBefore, neighbourType('K')), -0.25},
    {shiftIndex(ShiftKind::AcidAfter, neighbourType('P')), 0.2},
    {shiftIndex(ShiftKind::BaseBefore, neighbourType('D')), 0.3},
    {shiftIndex(ShiftKind::BaseAfter, neighbourType('E')), 0.2},
    {shiftIndex(ShiftKind::NTerminus, neighbourType('P')), -0.3},
    {shiftIndex(ShiftKind::CTerminus, neighbourType('D')), 0.25},
};

void PrintTo(const ElectrostaticCase &c, std::ostream *os)
{
    *os << c.name;
}

class ElectrostaticRecoveryTest : public ::testing::TestWithParam<ElectrostaticCase>
{
};

TEST_P(ElectrostaticRecoveryTest, FindsCouplingsMapAndPks)
{
    const ElectrostaticCase &ec = GetParam();
    TerminalScale truth = testing::syntheticTruth(true);
    truth.electrostatic = true;
    truth.terms.coupling = {0.16, 0.13, 0.09, 0.06, 0.04, 0.02, 0.01, 0.0, 0.0};
    for (int k = 0; k < kMapKnots && ec.map; ++k) {
        const double x = pHMapKnot(k);
        truth.terms.map[static_cast<std::size_t>(k)] = 0.2 * std::sin((x - 3.5) * 0.9) - 0.05;
    }
    for (const auto &[index, shift] : kTrueShifts)
        truth.terms.shift[static_cast<std::size_t>(index)] = ec.shifts ? shift : 0.0;
    const testing::Synthetic data = testing::makeSynthetic(truth, 4000, 0.05, 0.02, 11);
    FitOptions options;
    options.model = Model::Electrostatic;
    options.map = ec.map;
    options.shifts = ec.shifts;
    // The default ridge suits 89k rows; on 4000 it would hold the shifts at half their size.
    options.shiftPenalty = 1.0;
    const FitResult result = fitScale(data.rows, startScale("EMBOSS"), options);
    EXPECT_TRUE(result.converged) << result.summary;
    ASSERT_TRUE(result.scale.electrostatic);
    // Cys and Tyr titrate far from most points, so the rows say little about them.
    for (int g : {kCTerm, kAsp, kGlu, kHis, kNTerm, kLys})
        EXPECT_NEAR(result.scale.pk[g], truth.pk[g], 0.15) << "group " << g;
    for (int d = 0; d < kCouplingCount; ++d)
        EXPECT_NEAR(result.scale.terms.coupling[static_cast<std::size_t>(d)],
                    truth.terms.coupling[static_cast<std::size_t>(d)], 0.04)
            << "w_" << d;
    // Where the generated points lie, the map is found; without one it stays flat at 0.
    for (int k = 0; k < kMapKnots; ++k) {
        const double x = pHMapKnot(k);
        if (x < 4.0 || x > 9.5)
            continue;
        EXPECT_NEAR(result.scale.terms.map[static_cast<std::size_t>(k)],
                    truth.terms.map[static_cast<std::size_t>(k)], ec.map ? 0.1 : 0.0)
            << "map." << x;
    }
    // Each true shift is found, the rest stay near 0 (the terminal kinds, which few rows see
    // sharply, within 0.15); without shifts all are 0.
    for (int j = 0; j < kShiftCount; ++j) {
        const double fitted = result.scale.terms.shift[static_cast<std::size_t>(j)];
        const double expected = truth.terms.shift[static_cast<std::size_t>(j)];
        if (ec.shifts)
            EXPECT_NEAR(fitted, expected, expected != 0.0 ? 0.08 : 0.15) << shiftKey(j);
        else
            EXPECT_EQ(fitted, 0.0) << shiftKey(j);
    }
    // And what it predicts: near the truth on every row (the noise is 0.05).
    double worst = 0.0;
    for (std::size_t i = 0; i < 500; ++i) {
        const double fitted = isoelectricPoint(result.scale, data.rows[i].peptide);
        worst = std::max(worst, std::fabs(fitted - isoelectricPoint(truth, data.rows[i].peptide)));
    }
    EXPECT_LT(worst, 0.15);
}

INSTANTIATE_TEST_SUITE_P(Maps, ElectrostaticRecoveryTest,
                         ::testing::Values(ElectrostaticCase{"WithMapAndShifts", true, true},
                                           ElectrostaticCase{"WithoutMapOrShifts", false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Measured points that saturate at 9.3, as at a gradient's end: the best fit would let x + c(x)
// fall beyond, which would reverse the order of pIs; the map's slope stays at its floor.
TEST(FitterTest, MapStaysIncreasingWhenThePointsSaturate)
{
    const TerminalScale truth = testing::syntheticTruth(true);
    testing::Synthetic data = testing::makeSynthetic(truth, 600, 0.05, 0.0, 17);
    std::size_t saturated = 0;
    for (Observation &row : data.rows) {
        saturated += row.measured > 9.3;
        row.measured = std::min(row.measured, 9.3);
    }
    ASSERT_GT(saturated, 60u); // enough rows beyond for the fit to want a falling map
    FitOptions options;
    options.model = Model::Electrostatic;
    const TerminalScale fitted = fitScale(data.rows, startScale("EMBOSS"), options).scale;
    const TerminalScale rounded = roundedScale(fitted);
    double least = INFINITY;
    for (int k = 0; k + 1 < kMapKnots; ++k) {
        const double x = pHMapKnot(k) + 0.5 * kMapKnotStep;
        least = std::min(least, 1.0 + pHMapSlope(fitted.terms, x));
        EXPECT_GE(1.0 + pHMapSlope(rounded.terms, x), kMapSlopeFloor) << "map." << pHMapKnot(k);
    }
    // The fit leans on the floor (it would fall if it could), and no lower.
    EXPECT_LT(least, kMapSlopeFloor + 0.01);
}

// Data made with couplings twice what the contraction bound allows: the fit's couplings stay
// below the bound, rounded too, so that every scale it writes has one root per chain.
TEST(FitterTest, CouplingsStayBelowTheContractionBound)
{
    TerminalScale truth = testing::syntheticTruth(false);
    truth.electrostatic = true;
    truth.terms.coupling = {0.6, 0.5, 0.45, 0.4, 0.35, 0.3, 0.25, 0.2, 0.15};
    ASSERT_GT(kSteepestCharge * largestCouplingRowSum(truth.terms.coupling), 2.0);
    const testing::Synthetic data = testing::makeSynthetic(truth, 600, 0.05, 0.0, 23);
    FitOptions options;
    options.model = Model::Electrostatic;
    options.shifts = false;
    const FitResult result = fitScale(data.rows, startScale("EMBOSS"), options);
    const TerminalScale rounded = roundedScale(result.scale);
    EXPECT_TRUE(couplingsContract(result.scale.terms.coupling));
    EXPECT_TRUE(couplingsContract(rounded.terms.coupling));
    // The fit leans on the bound: it wants more than the bound lets it have.
    EXPECT_GT(kSteepestCharge * largestCouplingRowSum(result.scale.terms.coupling), 0.99);
    for (int d = 0; d + 1 < kCouplingCount; ++d)
        EXPECT_GE(result.scale.terms.coupling[static_cast<std::size_t>(d)],
                  result.scale.terms.coupling[static_cast<std::size_t>(d + 1)]);
}

// A third of the peptides acetylated at the N-terminus, a third phosphorylated: the fit sees
// the blocked amine and the phosphate's own pKs, and still finds the nine group pKs.
TEST(FitterTest, RecoversTheScaleThroughModifications)
{
    const TerminalScale truth = testing::syntheticTruth(false);
    const OwnedPkSet truthSet = pkSetOf("truth", truth);
    const testing::Synthetic plain = testing::makeSynthetic(truth, 2000, 0.05, 0.0, 17);
    std::mt19937 engine(4);
    std::vector<Observation> rows;
    ProFormaReader reader;
    std::normal_distribution<double> noise(0.0, 0.05);
    for (std::size_t i = 0; i < plain.sequences.size(); ++i) {
        std::string text = plain.sequences[i];
        if (i % 3 == 0) {
            text = "[Acetyl]-" + text;
        } else if (i % 3 == 1) {
            const std::size_t at = text.find_first_of("ST");
            if (at != std::string::npos)
                text.insert(at + 1, "[Phospho]");
        }
        ProFormaPeptide read;
        ProFormaError error;
        ASSERT_TRUE(reader.read(text, read, error)) << text << ": " << error.message;
        if (!hasIsoelectricPoint(read.composition))
            continue;
        // The library's root makes the data, so the fit's reading of the modifications is
        // checked too.
        const double pI = exactIsoelectricPoint(read.composition, truthSet.set(), 1e-9);
        rows.push_back({peptideFromModified(read.composition), pI + noise(engine)});
    }
    FitOptions options;
    options.model = Model::Nine;
    const FitResult result = fitScale(rows, startScale("EMBOSS"), options);
    for (int g = 0; g < kGroups; ++g)
        EXPECT_NEAR(result.scale.pk[g], truth.pk[g], 0.05) << "group " << g;
}

// With 5% gross errors the Huber loss stays near the truth where plain least squares is
// pulled away.
TEST(FitterTest, HuberLossResistsGrossErrors)
{
    const TerminalScale truth = testing::syntheticTruth(false);
    const testing::Synthetic data = testing::makeSynthetic(truth, 2000, 0.05, 0.05, 9);
    FitOptions options;
    options.model = Model::Nine;
    options.loss = Loss::Huber;
    const double huber =
        largestGroupError(fitScale(data.rows, startScale("EMBOSS"), options).scale, truth);
    options.loss = Loss::Squared;
    const double squared =
        largestGroupError(fitScale(data.rows, startScale("EMBOSS"), options).scale, truth);
    EXPECT_LT(huber, 0.1);
    EXPECT_LT(huber, squared);
}

// The penalty shrinks an end residue's offset by how little the rows say about it: a residue
// that begins two rows keeps close to the group value, the one that begins a hundred keeps
// most of its own; without a penalty both go to their own pKs (the offsets alone then mean
// nothing: the group value and all offsets can trade), with a huge one neither moves.
TEST(FitterTest, PenaltyHoldsRarelySeenResiduesNearTheGroup)
{
    TerminalScale truth = testing::syntheticTruth(false);
    truth.nTerm[letterIndex('W')] = truth.pk[kNTerm] + 1.0;
    truth.nTerm[letterIndex('P')] = truth.pk[kNTerm] + 1.0;
    testing::Synthetic data = testing::makeSynthetic(truth, 2000, 0.05, 0.0, 21);
    std::vector<Observation> rows;
    int w = 0;
    for (const Observation &row : data.rows)
        if (kLetters[row.peptide.first] != 'W' || ++w <= 2)
            rows.push_back(row);
    const auto offsets = [&](double penalty) {
        FitOptions options;
        options.model = Model::Terminal;
        options.penalty = penalty;
        const TerminalScale fitted = fitScale(rows, startScale("EMBOSS"), options).scale;
        const double group = penalty == 0.0 ? 0.0 : fitted.pk[kNTerm];
        return std::pair(fitted.nTermFor(letterIndex('W')) - group,
                         fitted.nTermFor(letterIndex('P')) - group);
    };
    const auto [freeW, freeP] = offsets(0.0);
    EXPECT_NEAR(freeW, truth.nTerm[letterIndex('W')], 0.3);
    EXPECT_NEAR(freeP, truth.nTerm[letterIndex('P')], 0.1);
    const auto [heldW, heldP] = offsets(1.0);
    EXPECT_LT(std::fabs(heldW), 0.5);
    EXPECT_GT(heldP, 0.7);
    const auto [stuckW, stuckP] = offsets(1e5);
    EXPECT_NEAR(stuckW, 0.0, 0.01);
    EXPECT_NEAR(stuckP, 0.0, 0.01);
}

// A peptide measured three times is held out three times at once.
TEST(FitterTest, RowsOfOneSequenceShareAFold)
{
    std::vector<MeasuredRow> rows;
    for (const char *s : {"AAK", "CCK", "AAK", "DDK", "EEK", "AAK", "CCK", "FFK"}) {
        MeasuredRow row;
        row.sequence = s;
        rows.push_back(row);
    }
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        const std::vector<int> fold = sequenceFolds(rows, 3, seed);
        EXPECT_EQ(fold[0], fold[2]);
        EXPECT_EQ(fold[0], fold[5]);
        EXPECT_EQ(fold[1], fold[6]);
        std::array<int, 3> used{};
        for (const int f : fold)
            ++used[static_cast<std::size_t>(f)];
        for (const int n : used)
            EXPECT_GT(n, 0); // five sequences in three folds leave none empty
    }
}

// However wrong the data, every pK stays inside its range.
TEST(FitterTest, StaysWithinTheBounds)
{
    TerminalScale truth = testing::syntheticTruth(true);
    truth.pk[kHis] = 9.5; // outside the His range
    testing::Synthetic data = testing::makeSynthetic(truth, 500, 0.05, 0.0, 3);
    for (Observation &row : data.rows)
        row.measured = std::min(14.0, row.measured + 2.0);
    FitOptions options;
    const TerminalScale fitted = fitScale(data.rows, startScale("Patrickios"), options).scale;
    for (int g = 0; g < kGroups; ++g) {
        EXPECT_GE(fitted.pk[g], kGroupBounds[g].low) << g;
        EXPECT_LE(fitted.pk[g], kGroupBounds[g].high) << g;
    }
    for (int x = 0; x < kLetterCount; ++x) {
        EXPECT_LE(std::fabs(fitted.nTermFor(x) - fitted.pk[kNTerm]), kOffsetBounds.high + 1e-12);
        EXPECT_LE(std::fabs(fitted.cTermFor(x) - fitted.pk[kCTerm]), kOffsetBounds.high + 1e-12);
    }
}

} // namespace
} // namespace velmora::fit
