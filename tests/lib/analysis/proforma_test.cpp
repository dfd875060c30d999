// SPDX-License-Identifier: Apache-2.0
#include "analysis/isoelectric.h"
#include "analysis/monoisotopic.h"
#include "analysis/proforma.h"
#include "tests/casename.h"
#include "tests/plainmodels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace velmora {
namespace {

// An independent model of a modified peptide, written out group by group: every ionisable
// group of the chain is one entry with its own sign and pK, and the charge is their plain sum.
struct RefGroup {
    // True for a group that goes from neutral to -1 as the pH rises past its pK, false for one
    // that goes from +1 to neutral.
    bool acidic;
    double pK;
};

struct RefPeptide {
    std::vector<RefGroup> groups;
    // Charge that no pH takes away; refCharge starts its sum from it.
    int permanent = 0;
    double averageDelta = 0.0;
    double monoDelta = 0.0;
};

// Where a modification sits: a residue index, or one of the termini.
constexpr int kN = -1;
// Both markers are negative, so `at >= 0` is enough to tell a residue index from a terminus.
constexpr int kC = -2;

// The name has to be a key of refDeltas(), spelled exactly so, because reference() looks it up
// with at(), which throws on a missing key.
struct Placed {
    int at;
    const char *name;
};

// Unimod's deltas (unimod.org) and each modification's chemistry, as this test understands it.
struct RefModification {
    // The average delta is checked against the composition's mass, the monoisotopic one against
    // its monoisotopicMass.
    double average;
    double mono;
};

// The map is built on the first call and shared by the later ones.
const std::map<std::string, RefModification> &refDeltas()
{
    static const std::map<std::string, RefModification> deltas = {
        {"Acetyl", {42.0367, 42.010565}},          {"Amidated", {-0.9848, -0.984016}},
        {"Carbamidomethyl", {57.0513, 57.021464}}, {"Carbamyl", {43.0247, 43.005814}},
        {"Carboxymethyl", {58.0361, 58.005479}},   {"Deamidated", {0.9848, 0.984016}},
        {"Phospho", {79.9799, 79.966331}},         {"Glu->pyro-Glu", {-18.0153, -18.010565}},
        {"Gln->pyro-Glu", {-17.0305, -17.026549}}, {"Methyl", {14.0266, 14.015650}},
        {"Oxidation", {15.9994, 15.994915}},       {"Dimethyl", {28.0532, 28.031300}},
        {"Trimethyl", {42.0797, 42.046950}},       {"iTRAQ4plex", {144.1544, 144.102063}},
        {"TMT6plex", {229.2634, 229.162932}},
    };
    return deltas;
}

// Works in two passes: the modifications first add their own groups and mark which ordinary groups
// are lost, then the termini and side chains that survived are added. Residues must be non-empty,
// since front() and back() are read, and in capitals, since the side chains are keyed that way.
// Bare masses carry no position because they change only the mass.
RefPeptide reference(const std::string &residues, const std::vector<Placed> &mods, const PkSet &s,
                     const std::vector<double> &bareMasses = {})
{
    // Residues absent from this map, such as G or S, bring no ionisable group of their own.
    const std::map<char, RefGroup> sideChains = {
        {'D', {true, s.pkAsp}},  {'E', {true, s.pkGlu}},  {'C', {true, s.pkCys}},
        {'Y', {true, s.pkTyr}},  {'H', {false, s.pkHis}}, {'K', {false, s.pkLys}},
        {'R', {false, s.pkArg}},
    };
    RefPeptide p;
    std::vector<bool> sideGone(residues.size(), false);
    bool nGone = false;
    bool cGone = false;
    for (const Placed &m : mods) {
        const std::string name = m.name;
        // A terminus gets 0, which equals no residue letter, so the comparisons below fail for it
        // and residues is not indexed with a negative number.
        const char r = m.at >= 0 ? residues[m.at] : 0;
        p.averageDelta += refDeltas().at(name).average;
        p.monoDelta += refDeltas().at(name).mono;
        // Phosphate brings two acidic groups wherever it sits. On Y it also takes the place of the
        // side chain's own acidic group; S and T have none to lose.
        if (name == "Phospho") {
            p.groups.push_back({true, 1.2});
            p.groups.push_back({true, 6.5});
            if (r == 'Y')
                sideGone[m.at] = true;
        } else if (name == "Carboxymethyl") {
            // The side chain's own group is exchanged for a carboxyl: in AC[Carboxymethyl]HK the
            // cysteine group goes and an acid of pK 3.66 comes in.
            p.groups.push_back({true, 3.66});
            sideGone[m.at] = true;
        } else if (name == "Deamidated") {
            // Deamidated N and Q turn into D and E, so the new acid takes its pK from the set
            // under test and not from a constant. On any other residue, as in R[Deamidated]AAR,
            // the side chain just loses its group.
            if (r == 'N')
                p.groups.push_back({true, s.pkAsp});
            else if (r == 'Q')
                p.groups.push_back({true, s.pkGlu});
            else
                sideGone[m.at] = true;
        } else if (name == "Trimethyl") {
            // The amine can no longer lose its charge, so a group with a pK is replaced by a
            // constant +1. In [Acetyl]-AK[Trimethyl]G-[Amidated] no other group is left, and the
            // charge is +1 at every pH.
            sideGone[m.at] = true;
            p.permanent += 1;
        } else if (name == "Glu->pyro-Glu") {
            // The ring joins the N-terminal amine to the first residue's carboxyl, so both groups
            // go. The modification is placed at kN, hence the literal index 0. The form made from
            // Gln takes the last branch, as Q has no ionisable side chain to lose.
            nGone = true;
            sideGone[0] = true;
        } else if (name == "Methyl" || name == "Dimethyl" || name == "Oxidation") {
            // Methyl groups on a carboxyl make an ester, which removes the acid. On an amine, K or
            // the N-terminus, the group stays basic and keeps its pK, so nothing is recorded;
            // oxidation of M, W or P changes no charge either.
            if (m.at == kC)
                cGone = true;
            else if (r == 'D' || r == 'E')
                sideGone[m.at] = true;
        } else { // acylations, amidation, alkylation, pyroglutamate from Gln
            // What is left takes away the one group it sits on and adds none.
            if (m.at == kN)
                nGone = true;
            else if (m.at == kC)
                cGone = true;
            else
                sideGone[m.at] = true;
        }
    }
    // A bare mass shift has no separate average and monoisotopic values, so the same number goes
    // into both sums.
    for (const double d : bareMasses) {
        p.averageDelta += d;
        p.monoDelta += d;
    }
    // A scale may give the termini their own pK by the residue at that end.
    if (!nGone)
        p.groups.push_back({false, s.nTerminal.pkOf(residues.front(), s.pkNTerminus)});
    if (!cGone)
        p.groups.push_back({true, s.cTerminal.pkOf(residues.back(), s.pkCTerminus)});
    // Has to come after the loop over the modifications, when sideGone is complete. The flag is
    // looked at only for residues found in sideChains, so setting it on one without a group does
    // no harm.
    for (std::size_t i = 0; i < residues.size(); ++i) {
        const auto side = sideChains.find(residues[i]);
        if (side != sideChains.end() && !sideGone[i])
            p.groups.push_back(side->second);
    }
    return p;
}

// Henderson-Hasselbalch for each group, with no grouping by kind. An acid of pK 6.5 gives -1/(1+1)
// = -0.5 at pH 6.5 and -1/(1+10), about -0.09, at pH 5.5.
double refCharge(const RefPeptide &p, double pH)
{
    double q = p.permanent;
    for (const RefGroup &g : p.groups)
        q += g.acidic ? -1.0 / (1.0 + std::pow(10.0, g.pK - pH))
                      : 1.0 / (1.0 + std::pow(10.0, pH - g.pK));
    return q;
}

// Bisects the range 0 to 14 with exactly ten steps from 6.5, not from the middle. With a positive
// charge at 6.5 and a negative one at 10.25 it goes 6.5, 10.25, 8.375. The tests compare the
// result for equality, so the start, the number of steps and the handling of zero must all stay as
// they are.
double refTenStep(const RefPeptide &p)
{
    double pH = 6.5;
    double low = 0.0;
    double high = 14.0;
    for (int step = 0; step < 10; ++step) {
        // Zero charge counts as positive and moves the search up. A peptide with no groups left,
        // such as [Acetyl]-K[Acetyl]-[Amidated], therefore climbs at every step and ends at 14 -
        // 7.5/1024, about 13.9927.
        if (refCharge(p, pH) >= 0.0) {
            low = pH;
            pH = (pH + high) / 2;
        } else {
            high = pH;
            pH = (low + pH) / 2;
        }
    }
    return pH;
}

// The charge never rises with pH, so a zero crossing exists just when it is positive far below
// every pK and negative far above. The 1e-9 margin keeps the tiny tail of a nearly neutral group
// from counting: [Acetyl]-PEPTIDE-[Amidated] has acids only, its charge at -40 is almost zero, and
// the answer is false.
bool refHasRoot(const RefPeptide &p)
{
    return refCharge(p, -40.0) > 1e-9 && refCharge(p, 60.0) < -1e-9;
}

// Call it only when refHasRoot() is true. The loop keeps the charge at low at or above zero and at
// high below it; without a crossing it would simply run to one end of the range. Two hundred
// halvings are more than a double can resolve, so the result is as exact as refCharge itself.
double refRoot(const RefPeptide &p)
{
    double low = -40.0;
    double high = 60.0;
    for (int i = 0; i < 200; ++i) {
        // Both bounds are lvalues of one type, so the conditional picks the variable that the
        // midpoint is assigned to.
        const double mid = (low + high) / 2;
        (refCharge(p, mid) >= 0.0 ? low : high) = mid;
    }
    return low;
}

// The same peptide twice: text is what the reader parses, the rest is the hand-made answer.
// Residues are the bare chain in capitals, without brackets or line breaks, and Placed indexes
// count from 0 in it. A fixed modification in the text has to be listed in mods once for each
// place it reaches.
struct ChargeCase {
    const char *text;
    const char *residues;
    std::vector<Placed> mods;
    std::vector<double> bareMasses;
};

void PrintTo(const ChargeCase &c, std::ostream *os)
{
    *os << c.text;
}

class ProFormaCharge : public ::testing::TestWithParam<ChargeCase>
{
};

// Reads the text once, then holds the result against reference(): the masses once, the charge and
// the isoelectric points for every plain model.
TEST_P(ProFormaCharge, AgreesWithTheGroupByGroupModel)
{
    const ChargeCase &c = GetParam();
    ProFormaReader reader;
    ProFormaPeptide peptide;
    ProFormaError error;
    // Stops here on failure, because the checks below need a filled peptide.
    ASSERT_TRUE(reader.read(c.text, peptide, error)) << error.offset << ": " << error.message;
    const std::string residues = c.residues;
    EXPECT_EQ(peptide.residues, static_cast<std::int64_t>(residues.size()));
    const ModifiedComposition &m = peptide.composition;

    // The mass deltas do not depend on pK values, so any set would do here; the first one only
    // fills the parameter.
    const RefPeptide masses = reference(residues, c.mods, pkSets[0], c.bareMasses);
    EXPECT_NEAR(m.mass, computeComposition(std::string_view(residues)).mass + masses.averageDelta,
                1e-9);
    EXPECT_NEAR(m.monoisotopicMass, monoisotopicMass(residues) + masses.monoDelta, 1e-9);

    for (const PkSet &set : test::plainModels()) {
        const RefPeptide ref = reference(residues, c.mods, set, c.bareMasses);
        // Steps of 0.5 are exact in binary, so the sum does reach 14.0 and the loop covers 29
        // points.
        for (double pH = 0.0; pH <= 14.0; pH += 0.5)
            EXPECT_NEAR(netCharge(pH, m, set), refCharge(ref, pH), 1e-12)
                << set.name << " pH " << pH;
        // Equality is fair for doubles here: each pH on the way is a short binary fraction, so
        // both searches land on the same number as long as they see the same sign at every step.
        EXPECT_EQ(findVederozazazIzuvo(m, set), refTenStep(ref)) << set.name;
        double batch = 0.0;
        // The batch form, run with a single peptide, must give the very same number as the single
        // search.
        findIsoelectricPoints(&m, 1, set, &batch);
        EXPECT_EQ(batch, refTenStep(ref)) << set.name;
        // hasIsoelectricPoint() is given no pK set, while the reference is worked out for each
        // one, so its answer has to hold for every model in the loop.
        ASSERT_EQ(hasIsoelectricPoint(m), refHasRoot(ref)) << set.name;
        if (refHasRoot(ref)) {
            // Only a peptide with a zero crossing gets here, as refRoot() needs one. The allowed
            // difference is wider than the 1e-9 asked of the search.
            EXPECT_NEAR(exactIsoelectricPoint(m, set, 1e-9), refRoot(ref), 1e-7) << set.name;
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Modifications, ProFormaCharge, ::testing::Values(
    ChargeCase{"PEPTIDEK", "PEPTIDEK", {}, {}},
    ChargeCase{"[Dimethyl]-AKPE", "AKPE", {{kN, "Dimethyl"}}, {}},
    ChargeCase{"[Acetyl]-AKPD", "AKPD", {{kN, "Acetyl"}}, {}},
    ChargeCase{"[Acetyl]-PEPTIDEK", "PEPTIDEK", {{kN, "Acetyl"}}, {}},
    ChargeCase{"PEPTIDEK-[Amidated]", "PEPTIDEK", {{kC, "Amidated"}}, {}},
    ChargeCase{"[Acetyl]-PEPTIDE-[Amidated]", "PEPTIDE", {{kN, "Acetyl"}, {kC, "Amidated"}}, {}},
    ChargeCase{"[Acetyl]-GGH-[Amidated]", "GGH", {{kN, "Acetyl"}, {kC, "Amidated"}}, {}},
    ChargeCase{"PEPS[Phospho]T[Phospho]IDEK", "PEPSTIDEK", {{3, "Phospho"}, {4, "Phospho"}}, {}},
    ChargeCase{"AY[Phospho]HK", "AYHK", {{1, "Phospho"}}, {}},
    ChargeCase{"AC[Carbamidomethyl]DKC", "ACDKC", {{1, "Carbamidomethyl"}}, {}},
    ChargeCase{"AC[Carboxymethyl]HK", "ACHK", {{1, "Carboxymethyl"}}, {}},
    ChargeCase{"K[Acetyl]AAKD", "KAAKD", {{0, "Acetyl"}}, {}},
    ChargeCase{"K[Methyl]AK[Dimethyl]AK[Trimethyl]", "KAKAK",
               {{0, "Methyl"}, {2, "Dimethyl"}, {4, "Trimethyl"}}, {}},
    ChargeCase{"[Acetyl]-AK[Trimethyl]G-[Amidated]", "AKG",
               {{kN, "Acetyl"}, {1, "Trimethyl"}, {kC, "Amidated"}}, {}},
    ChargeCase{"AN[Deamidated]GQ[Deamidated]R", "ANGQR", {{1, "Deamidated"}, {3, "Deamidated"}}, {}},
    ChargeCase{"R[Deamidated]AAR", "RAAR", {{0, "Deamidated"}}, {}},
    ChargeCase{"[Gln->pyro-Glu]-QAK", "QAK", {{kN, "Gln->pyro-Glu"}}, {}},
    ChargeCase{"[Glu->pyro-Glu]-EAKE", "EAKE", {{kN, "Glu->pyro-Glu"}}, {}},
    ChargeCase{"M[Oxidation]W[Oxidation]P[Oxidation]K", "MWPK",
               {{0, "Oxidation"}, {1, "Oxidation"}, {2, "Oxidation"}}, {}},
    ChargeCase{"AK[+15.995]E[-1.5]", "AKE", {}, {15.995, -1.5}},
    ChargeCase{"[+42.01]-PEP-[-0.98]", "PEP", {}, {42.01, -0.98}},
    ChargeCase{"S[UNIMOD:21]AK[unimod:0001]", "SAK", {{0, "Phospho"}, {2, "Acetyl"}}, {}},
    ChargeCase{"s[phospho]ak[U:ACETYL]", "SAK", {{0, "Phospho"}, {2, "Acetyl"}}, {}},
    ChargeCase{"D[Methyl]E[Methyl]KH-[Methyl]", "DEKH",
               {{0, "Methyl"}, {1, "Methyl"}, {kC, "Methyl"}}, {}},
    ChargeCase{"[TMT6plex]-AK[TMT6plex]R", "AKR", {{kN, "TMT6plex"}, {1, "TMT6plex"}}, {}},
    ChargeCase{"[iTRAQ4plex]-K[iTRAQ4plex]D", "KD", {{kN, "iTRAQ4plex"}, {0, "iTRAQ4plex"}}, {}},
    ChargeCase{"[Carbamyl]-GK[Carbamyl]E", "GKE", {{kN, "Carbamyl"}, {1, "Carbamyl"}}, {}},
    ChargeCase{"[Dimethyl]-AKD", "AKD", {{kN, "Dimethyl"}}, {}},
    ChargeCase{"ELVIS[Phospho|INFO:seen twice]K", "ELVISK", {{4, "Phospho"}}, {}},
    ChargeCase{"ELVIS[U:Phospho|Obs:+79.978]K", "ELVISK", {{4, "Phospho"}}, {}},
    ChargeCase{"ELV[INFO:any text]ISK", "ELVISK", {}, {}},
    ChargeCase{"<[Carbamidomethyl]@C>ACCKC[Carbamidomethyl]", "ACCKC",
               {{1, "Carbamidomethyl"}, {2, "Carbamidomethyl"}, {4, "Carbamidomethyl"}}, {}},
    ChargeCase{"<[Acetyl]@N-term><[Oxidation]@M,W>MAWK", "MAWK",
               {{kN, "Acetyl"}, {0, "Oxidation"}, {2, "Oxidation"}}, {}},
    ChargeCase{"PEP\nS[Phospho]\r\nK", "PEPSK", {{3, "Phospho"}}, {}},
    ChargeCase{"[Acetyl]-K[Acetyl]-[Amidated]", "K",
               {{kN, "Acetyl"}, {0, "Acetyl"}, {kC, "Amidated"}}, {}}),
    test::FieldName<&ChargeCase::text>());
// clang-format on

TEST(ProForma, UnmodifiedTextCountsAsTheWindowDoes)
{
    // Includes U, which the reader has to accept as the plain composition does.
    const std::string text = "MKWVTFISLLLLFSSAYSRGVFRRDTHKSEIAHRFKDLGEEHFKGLVLIAFSQYLQQCPFDEU";
    ProFormaReader reader;
    ProFormaPeptide peptide;
    ProFormaError error;
    ASSERT_TRUE(reader.read(text, peptide, error));
    const Composition plain = computeComposition(std::string_view(text));
    const Composition &c = peptide.composition.composition;
    // Compared for equality and not nearness: for text without modifications the reader must
    // arrive at the identical double.
    EXPECT_EQ(c.mass, plain.mass);
    EXPECT_EQ(peptide.composition.mass, plain.mass);
    EXPECT_EQ(c.total, plain.total);
    EXPECT_EQ(c.countAsp, plain.countAsp);
    EXPECT_EQ(c.countGlu, plain.countGlu);
    EXPECT_EQ(c.countCys, plain.countCys);
    EXPECT_EQ(c.countTyr, plain.countTyr);
    EXPECT_EQ(c.countHis, plain.countHis);
    EXPECT_EQ(c.countLys, plain.countLys);
    EXPECT_EQ(c.countArg, plain.countArg);
    EXPECT_FALSE(peptide.composition.chargeModified);
}

struct ErrorCase {
    const char *text;
    // Counted in bytes from 0. In K[Acetyl][Methyl] it is 9, the second bracket; for a rejected
    // location, as in <[Oxidation]@C>AC, it is 13, the C after the @; for a total mass that is not
    // positive it is the last shift, 7 in G[-50]A[-100].
    std::size_t offset;
    const char *message; // a part of it
};

void PrintTo(const ErrorCase &c, std::ostream *os)
{
    *os << c.text;
}

class ProFormaRefusal : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P(ProFormaRefusal, NamesWhatAndWhere)
{
    const ErrorCase &c = GetParam();
    ProFormaReader reader;
    ProFormaPeptide peptide;
    ProFormaError error;
    ASSERT_FALSE(reader.read(c.text, peptide, error));
    EXPECT_EQ(error.offset, c.offset) << error.message;
    // Only a fragment is looked for, so the wording around it may change without touching the
    // table.
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    // The reader is not left in a state that spoils the next peptide.
    ASSERT_TRUE(reader.read("S[Phospho]K", peptide, error)) << error.message;
    // Phospho adds acidic groups, so the flag shows that the modification took effect after the
    // failed read and not merely that the text was accepted.
    EXPECT_TRUE(peptide.composition.chargeModified);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Notation, ProFormaRefusal, ::testing::Values(
    ErrorCase{"PEPS[Phosphoo]K", 4, "unknown modification 'Phosphoo'"},
    ErrorCase{"PEPS[UNIMOD:99999]K", 4, "unknown modification 'UNIMOD:99999'"},
    ErrorCase{"PEPK[Phospho]", 4, "'Phospho' cannot sit on K (its sites: S, T, Y)"},
    ErrorCase{"PEP[Phospho", 3, "unbalanced '['"},
    ErrorCase{"PEP]K", 3, "unbalanced ']'"},
    ErrorCase{"PEPT[#g1]S[Phospho#g1]K", 4, "ambiguous positions"},
    ErrorCase{"K[XLMOD:02001#XL1]AK[#XL1]", 1, "cross-links"},
    ErrorCase{"ETFGD[MOD:00093#BRANCH]R", 5, "branched"},
    ErrorCase{"{Glycan:Hex}PEP", 0, "labile"},
    ErrorCase{"[Phospho]?PEPS", 0, "unknown position"},
    ErrorCase{"PRT(ESFRMS)[+19.0523]ISK", 3, "range"},
    ErrorCase{"(?DQ)NGK", 0, "ambiguous residues"},
    ErrorCase{"(>Trypsin)PEP", 0, "names"},
    ErrorCase{"PEPTIDE/2", 7, "charge states"},
    ErrorCase{"PEPTIDE-[Amidated]/2", 18, "charge states"},
    ErrorCase{"PEP//TIDE", 3, "cross-linked peptides"},
    ErrorCase{"PEP+TIDE", 3, "joined by '+'"},
    ErrorCase{"<13C>PEP", 0, "isotope labels ('<13C>')"},
    ErrorCase{"S[Formula:HPO3]K", 1, "chemical formulas"},
    ErrorCase{"N[Glycan:HexNAc]K", 1, "glycan"},
    ErrorCase{"S[MOD:00046]K", 1, "only Unimod"},
    ErrorCase{"S[O-phospho-L-serine]K", 1, "unknown modification"},
    ErrorCase{"S[+]K", 1, "invalid mass shift"},
    ErrorCase{"S[+1e3]K", 1, "invalid mass shift"},
    ErrorCase{"S[79.97]K", 1, "needs its sign: '+79.97'"},
    ErrorCase{"S[]K", 1, "empty modification"},
    ErrorCase{"K[Acetyl][Methyl]", 9, "a second modification on K ('Methyl')"},
    ErrorCase{"[Acetyl][Carbamyl]-K", 8, "a second modification on the N-terminus"},
    ErrorCase{"[Acetyl]-[Carbamyl]-K", 9, "without a residue before it"},
    ErrorCase{"[Gln->pyro-Glu]-EAK", 0, "needs Q as the first residue"},
    ErrorCase{"X[+367.05]K", 0, "'X' (an unknown residue) is not a residue of the table"},
    ErrorCase{"PEPXK", 3, "'X' (an unknown residue) is not a residue of the table"},
    ErrorCase{"PEPOK", 3, "'O' (pyrrolysine) is not a residue of the table"},
    ErrorCase{"AbK", 1, "'b' (D or N, ambiguous) is not a residue of the table"},
    ErrorCase{"AJ", 1, "'J' (I or L, ambiguous) is not a residue of the table"},
    ErrorCase{"z", 0, "'z' (E or Q, ambiguous) is not a residue of the table"},
    ErrorCase{"PEPSPhosphoK", 6, "a modification's name goes in brackets: [Phospho]"},
    ErrorCase{"G[-100]", 1, "the total mass, -24.9329 Da, is not positive"},
    ErrorCase{"G[-50]A[-100]", 7, "the total mass, -3.85406 Da, is not positive"},
    ErrorCase{"<[Carbamidomethyl]@C>AC[+57.021]", 23,
              "a second modification on C ('+57.021' beside the fixed 'Carbamidomethyl')"},
    ErrorCase{"<[Acetyl]@N-term>[+42.011]-PEPK", 17,
              "a second modification on the N-terminus ('+42.011' beside the fixed 'Acetyl')"},
    ErrorCase{"<[Amidated]@C-term>PEPK-[-0.984]", 24,
              "a second modification on the C-terminus ('-0.984' beside the fixed 'Amidated')"},
    ErrorCase{"PEP*", 3, "unexpected character '*'"},
    ErrorCase{"PEP\x01K", 3, "unexpected character '\\x01'"},
    // A character of UTF-8 whole, a byte that is none on its own.
    ErrorCase{"PEP\xc3\xa9K", 3, "unexpected character '\xc3\xa9'"},
    ErrorCase{"PEP\xe9K", 3, "unexpected character '\\xE9'"},
    ErrorCase{"PEPTIDE-K", 7, "followed by a C-terminal modification"},
    ErrorCase{"PEPTIDE-[Amidated]K", 18, "text after the C-terminal modification"},
    ErrorCase{"[Acetyl]PEP", 8, "needs '-' after it"},
    ErrorCase{"S[Phospho|Acetyl]K", 1, "name different modifications"},
    ErrorCase{"<[Oxidation]@C>AC", 13, "'Oxidation' cannot sit on C"},
    ErrorCase{"<[Acetyl]@N-term:A>AK", 10, "terminal locations limited to a residue"},
    ErrorCase{"<[Acetyl]@K><[Carbamyl]@K>AK", 24, "two fixed modifications on K"},
    ErrorCase{"[Acetyl]-PEP-[Acetyl]", 13, "cannot sit on the C-terminus"},
    ErrorCase{"PEP<[Acetyl]@K>K", 3, "must come first"}),
    test::FieldName<&ErrorCase::text>());
// clang-format on

// A message quotes the start of what it names, as pK-file messages do: one short line however
// long the modification, the nesting or the list of alternatives.
TEST(ProForma, MessagesQuoteTheStartOfALongText)
{
    // Each text stretches a different part to 100000 characters: an unknown name, open brackets,
    // balanced nesting, empty alternatives, the digits of a mass shift, and control bytes. The
    // last matter on their own because a message writes such a byte as four characters, \x01, so a
    // limit counted before escaping would give a longer line.
    const std::string texts[] = {
        "PEPS[" + std::string(100000, 'x') + "]K",
        "PEP" + std::string(100000, '[') + "K",
        "PEPS" + std::string(100000, '[') + "Phospho" + std::string(100000, ']') + "K",
        "PEPS[Phospho" + std::string(100000, '|') + "Acetyl]K",
        "PEPS[+" + std::string(100000, '9') + "x]K",
        "PEPS[" + std::string(100000, '\x01') + "]K",
    };
    ProFormaReader reader;
    ProFormaPeptide peptide;
    for (const std::string &text : texts) {
        // A fresh error for each text, so the length measured belongs to this message alone.
        ProFormaError error;
        ASSERT_FALSE(reader.read(text, peptide, error)) << text.substr(0, 20);
        EXPECT_LE(error.message.size(), 300u) << error.message.substr(0, 300);
    }
}

TEST(ProFormaFixed, AppliesToEveryPlaceAndCountsARepeatOnce)
{
    FixedModifications fixed;
    // An empty string means the modification was accepted; otherwise the result is the message.
    ASSERT_EQ(addFixedModification("Carbamidomethyl@C", fixed), "");
    // Also covers the bracketed spelling, a list of locations and a residue in lower case.
    ASSERT_EQ(addFixedModification("[Acetyl]@N-term,k", fixed), "");
    ProFormaReader withFixed(fixed);
    ProFormaReader plain;
    ProFormaPeptide a;
    ProFormaPeptide b;
    ProFormaError error;
    // The last C names the modification that is already fixed there, and it must count once. The
    // plain reader gets the same peptide with all four modifications written out, so the two
    // results have to agree.
    ASSERT_TRUE(withFixed.read("ACKC[Carbamidomethyl]D", a, error)) << error.message;
    ASSERT_TRUE(plain.read("[Acetyl]-AC[Carbamidomethyl]K[Acetyl]C[Carbamidomethyl]D", b, error))
        << error.message;
    EXPECT_EQ(a.composition.groups, b.composition.groups);
    EXPECT_EQ(a.composition.permanentCharge, b.composition.permanentCharge);
    // Masses are compared with a margin because the two readers may add the same deltas in a
    // different order, which can change the last bits of a double.
    EXPECT_NEAR(a.composition.mass, b.composition.mass, 1e-9);
    EXPECT_NEAR(a.composition.monoisotopicMass, b.composition.monoisotopicMass, 1e-9);
    // Another modification where a fixed one sits is a second one, a mass shift too.
    for (const char *second : {"AC[Carboxymethyl]", "AC[+57.021]", "[+42.011]-AC"}) {
        EXPECT_FALSE(withFixed.read(second, a, error)) << second;
        // The offset is that of the bracket: 0 when the text opens with the N-terminal one, 2
        // after the residues AC.
        EXPECT_EQ(error.offset, second[0] == '[' ? 0u : 2u) << second;
        EXPECT_NE(error.message.find("a second modification"), std::string::npos) << second;
    }
    // Where none sits, a mass shift is added to the named modification.
    ASSERT_TRUE(withFixed.read("AS[Phospho][+1]", a, error)) << error.message;
    ASSERT_TRUE(plain.read("AS[Phospho]", b, error)) << error.message;
    // S has no fixed modification, so the shift of 1 is kept beside Phospho. The fixed Acetyl
    // still sits on the N-terminus, which accounts for the 42.0367 that the plain reader does not
    // add.
    EXPECT_NEAR(a.composition.mass, b.composition.mass + 1.0 + 42.0367, 1e-3);
}

TEST(ProFormaFixed, ATerminalOneThatNeedsAResidueAppliesWhereItFits)
{
    FixedModifications fixed;
    ASSERT_EQ(addFixedModification("Gln->pyro-Glu@N-term", fixed), "");
    ProFormaReader reader(fixed);
    ProFormaPeptide peptide;
    ProFormaError error;
    ASSERT_TRUE(reader.read("QAK", peptide, error)) << error.message;
    // Q comes first, so the modification applies and the count of free N-termini drops to 0.
    EXPECT_EQ(peptide.composition.groups[static_cast<int>(Group::NTerminus)], 0);
    // A comes first here, so the fixed modification is passed over without an error, whereas the
    // same one written into the text before a wrong residue is refused. The peptide object is
    // reused, so this read must also clear what the one before it set.
    ASSERT_TRUE(reader.read("AQK", peptide, error)) << error.message;
    EXPECT_FALSE(peptide.composition.chargeModified);
}

struct FixedModOptionCase {
    const char *option;
    const char *message; // empty: accepted
};

void PrintTo(const FixedModOptionCase &c, std::ostream *os)
{
    *os << c.option;
}

class FixedModOption : public ::testing::TestWithParam<FixedModOptionCase>
{
};

TEST_P(FixedModOption, IsCheckedBeforeTheRun)
{
    FixedModifications fixed;
    // Every option meets a list that already holds this entry. That makes Carbamidomethyl@C a
    // repeat, which is accepted, and Carboxymethyl@C a clash on the same residue.
    ASSERT_EQ(addFixedModification("Carbamidomethyl@C", fixed), "");
    const std::string message = addFixedModification(GetParam().option, fixed);
    // The accepted cases need their own branch: find("") succeeds on any string, so the search
    // below would pass even with an error message.
    if (*GetParam().message == '\0')
        EXPECT_EQ(message, "");
    else
        EXPECT_NE(message.find(GetParam().message), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Options, FixedModOption,
    ::testing::Values(FixedModOptionCase{"Carbamidomethyl@C", ""},
                      FixedModOptionCase{"UNIMOD:35@M", ""},
                      FixedModOptionCase{"TMT6plex@K,N-term", ""},
                      FixedModOptionCase{"Carbamidomethyl", "not MOD@LOCATION"},
                      FixedModOptionCase{"Foo@C", "unknown modification 'Foo'"},
                      FixedModOptionCase{"Oxidation@C", "cannot sit on C"},
                      FixedModOptionCase{"Carboxymethyl@C", "two fixed modifications on C"},
                      FixedModOptionCase{"+15.99@M", "needs a modification name"},
                      FixedModOptionCase{"Oxidation@B", "not a residue of the table"},
                      FixedModOptionCase{"Oxidation@", "not MOD@LOCATION"}),
    test::FieldName<&FixedModOptionCase::option>());

TEST(ProFormaTable, ListsEverySiteOfEveryModification)
{
    const std::string table = modificationTable();
    std::size_t lines = 0;
    // Counts line ends, so the table must finish its last line with one too and have no heading;
    // otherwise the count would not equal the number of sites.
    for (const char c : table)
        lines += c == '\n';
    std::size_t sites = 0;
    for (const Modification &m : kModifications) {
        // A modification takes one line for each site, so the expected number of lines is the sum
        // of the site counts and not the number of modifications.
        sites += static_cast<std::size_t>(m.siteCount);
        EXPECT_NE(table.find(std::string(m.name)), std::string::npos) << m.name;
    }
    EXPECT_EQ(lines, sites);
    EXPECT_NE(table.find("permanent +1"), std::string::npos);
    // Several groups of one modification share a line, joined by a semicolon. The two pK values
    // are the ones reference() uses for Phospho.
    EXPECT_NE(table.find("phosphate pK 1.2; phosphate pK 6.5"), std::string::npos);
}

} // namespace
} // namespace velmora
