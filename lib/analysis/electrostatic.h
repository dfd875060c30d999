// SPDX-License-Identifier: Apache-2.0
#pragma once

// The electrostatic charge model. Henderson-Hasselbalch treats each group as if alone; here a
// group sees the pH shifted by the charges of the groups up to eight residues away,
//     phi_g = pH - pK_g + sum_{h != g, d = |i_g - i_h| <= 8} w_d q_h,
//     q_g   = b_g - 1 / (1 + 10^-phi_g)        (b = 1 for a base, 0 for an acid),
// and the charges solve these equations together at every pH. A lab's pH scale then maps the
// model's root x to the reported point x + c(x), c piecewise linear between knots every 0.5 pH
// from 3.5 to 10 and flat outside.
//
// The root comes from Newton steps on pH and the shifts s_g = sum_h w q_h at once: one
// factorisation of A = I + W D (D_g = ln10 sigma_g (1 - sigma_g), the slope of a group's
// charge) serves the step and the root's derivative, dx/dtheta from y, (I + W D) y = 1. Where a
// chain's couplings keep W D a contraction at every pH (ln10 / 4 times its largest row sum of w
// below 1; monotone()), its charges are unique and its net charge falls with pH; the
// ten-step search then reads the sign at a point off the root, and asks the charge elsewhere.

#include "analysis/composition.h"
#include "analysis/internal/bandsolver.h"
#include "analysis/modification.h"
#include "analysis/modifiedcomposition.h"
#include "analysis/pkset.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace velmora {

// An ionisable group of a chain at its residue (0 for the first): one of the nine groups of
// the scale, or a group with its own pK (like == Group::None, ownPk into kOwnPkGroups). before
// and after: the neighbour types (pkset.h) of the residues either side, which the neighbour
// shifts read; kNoNeighbour for a group a modification brings, which takes no shift.
inline constexpr std::uint8_t kNoNeighbour = 0xFF;
struct GroupSite {
    std::int32_t residue;
    Group group;
    std::uint8_t ownPk = kNoOwnPk;
    std::uint8_t before = kNoNeighbour;
    std::uint8_t after = kNoNeighbour;
};

// The side chains of a chain and the residues beside its termini.
struct SideChains {
    std::vector<GroupSite> sites;         // D E C Y H K R, by residue
    std::uint8_t second = kChainEnd;      // the second residue's neighbour type
    std::uint8_t penultimate = kChainEnd; // the second-last's

    void clear()
    {
        sites.clear();
        second = kChainEnd;
        penultimate = kChainEnd;
    }
};

// The shifts a site's pK takes: indices into ElectrostaticTerms::shift, -1 where none (a side
// chain has two, a terminus one, a group with its own pK or one a modification brings none).
std::array<int, 2> shiftIndices(const GroupSite &site);
// Their sum under terms.
double neighbourShift(const ElectrostaticTerms &terms, const GroupSite &site);

// The side chains of a text's residues, read as computeComposition reads them (upper-case
// letters of the residue table, the rest skipped), in pieces.
class GroupSiteScanner
{
public:
    void clear()
    {
        sides_.clear();
        residues_ = 0;
        lastType_ = kChainEnd;
    }
    void add(std::basic_string_view<char> text);
    void add(std::basic_string_view<char16_t> text);
    // ProForma text: residue letters of either case, and nothing of what stands in [], {} or
    // <> (depth carries the nestings from piece to piece; 0 to start).
    void addProForma(std::string_view text, int &depth);
    // The side-chain groups, D E C Y H K R, by residue (the termini are not among them), with
    // their neighbours, and the residues beside the termini.
    const SideChains &sideChains() const { return sides_; }
    // Hands them to out (whose memory this scanner keeps for the next text): one copy of a
    // long record's sites, not two.
    void moveInto(SideChains &out)
    {
        std::swap(out, sides_);
        sides_.clear();
    }
    std::int64_t residues() const { return residues_; }

private:
    template <typename CharT> void scan(const CharT *p, const CharT *end);

    SideChains sides_;
    std::int64_t residues_ = 0;
    std::uint8_t lastType_ = kChainEnd; // the last residue's type
};

// Every group of a plain chain: the alpha-amine on the first residue, the side chains, the
// alpha-carboxyl on the last, in residue order (amine, side chain, carboxyl within one).
void plainSites(const SideChains &sideChains, int residues, std::vector<GroupSite> &out);

// The steepest a group's charge falls with its phi: ln10 / 4, at phi = 0.
inline constexpr double kSteepestCharge = 2.302585092994045684 / 4.0;

// The couplings' contraction bound. A chain's charges solve s = W q(s); where kSteepestCharge
// times every row sum of W stays below 1, that map is a contraction at every pH (one solution)
// and D^-1 + W is diagonally dominant, so the net charge falls strictly with pH: one root. A
// row's sum is sum_d n_d w_d, n_d the row's neighbours d residues away; couplingRowCounts()
// lists the counts n that a chain of residues and its two termini can give a row (those no
// other exceeds everywhere), and largestCouplingRowSum the largest such sum. A scale is
// accepted only below the bound (pK files, the fit); a chain with more groups (those
// modifications bring) may still pass it, and then takes the slower, careful path.
const std::vector<std::array<int, kCouplingCount>> &couplingRowCounts();
double largestCouplingRowSum(const std::array<double, kCouplingCount> &coupling);
inline bool couplingsContract(const std::array<double, kCouplingCount> &coupling)
{
    return kSteepestCharge * largestCouplingRowSum(coupling) < 1.0;
}

// The map is a change of the pH scale, so x + c(x) must rise with x: 1 + c'(x) at least this
// between every two knots. 0.2 lets a lab's scale be five times as compressed as the model's
// somewhere (an IEF gradient's end, where measured pIs bunch up) and still orders every pI.
inline constexpr double kMapSlopeFloor = 0.2;
// The first knot k for which the segment to knot k + 1 breaks the floor (by more than 1e-12
// pH of rise); -1 for none.
int mapFloorBrokenAt(const ElectrostaticTerms &terms);

// One chain's groups under one scale, ready for the charge and the root: the charge model. It
// keeps the scratch of its solves (and the last shifts, the next solve's start): one per thread.
class ElectrostaticChain
{
public:
    ElectrostaticChain() = default;
    // sites in residue order; permanentCharge is added to the net charge (it shifts no pK).
    ElectrostaticChain(const std::vector<GroupSite> &sites, char first, char last, const PkSet &set,
                       double permanentCharge = 0.0);
    // The same into this chain, reusing its memory; each pK with its neighbour shifts.
    void assign(const std::vector<GroupSite> &sites, char first, char last, const PkSet &set,
                double permanentCharge = 0.0);
    // A plain chain from its side chains and length, without the copy plainSites makes.
    void assign(const SideChains &sideChains, int residues, char first, char last,
                const PkSet &set);
    // With explicit pKs, one a site, taken as they are (for the fit, which moves them).
    // keepShifts: the same sites as before with other values, and the last shifts stay as the
    // next root's start.
    void assign(const GroupSite *sites, std::size_t count, const double *pks,
                const ElectrostaticTerms &terms, double permanentCharge, bool keepShifts = false);

    std::size_t size() const { return pk_.size(); }
    const std::vector<double> &pks() const { return pk_; }
    // Whether the net charge changes sign: a base (or a positive permanent charge) and an acid.
    bool hasRoot() const;
    // Whether the charges are unique at every pH and the net charge falls strictly with pH:
    // the couplings keep the charges' map a contraction for this chain, or (a weaker test,
    // for chains with more groups than a plain chain has) W + I / kSteepestCharge is positive
    // definite.
    bool monotone() const { return monotone_; }

    // The self-consistent net charge at pH, solved from the last shifts this chain found.
    double charge(double pH) const;
    // The root x of the net charge (before the map), to about 1e-10 pH, or NaN without one. A
    // start near it (the plain model's point, the last root of the same chain) begins Newton's
    // steps there, from the shifts that assign left. The derivatives: dx/dpK of every site, and
    // dx/dw_d.
    struct Sensitivity {
        std::vector<double> pk;
        std::array<double, kCouplingCount> coupling{};
        double slope = 0.0; // -dQ/dpH at the root
    };
    double root(Sensitivity *sensitivity = nullptr, double start = NAN) const;

    // Past this many groups a chain made from a scale keeps only its groups, their shifts and
    // charges (29 bytes a group), and solves them by sweeps: a long record's factors would
    // need ten times that.
    static constexpr std::size_t kLeanChain = 4096;

private:
    void placeSite(std::size_t g, const GroupSite &site, const PkSet &set,
                   const ElectrostaticTerms &terms, char first, char last);
    void place(const ElectrostaticTerms &terms, double permanentCharge, bool keepShifts,
               bool leanAllowed);
    // row(g, from, to) for each site g with the sites within reach, from .. to (g among them).
    template <typename Row> void forEachReach(Row &&row) const;
    double leanCharge(double pH) const;
    double leanRoot(double start) const;
    double coupling(std::size_t g, std::size_t h) const;
    void evaluate(double pH, bool residuals = true) const;
    void buildMatrix() const;
    bool newtonShifts(double pH) const;
    bool solveShifts(double pH) const;
    double plainRoot() const;
    // At most most steps (the last one taken whatever its size).
    bool newtonRoot(double &x, int most = 60) const;

    std::vector<double> pk_;
    std::vector<std::int32_t> residue_;
    std::vector<std::uint8_t> base_;
    std::array<double, kCouplingCount + 1> w_{}; // w_[kCouplingCount] = 0: out of reach
    double permanent_ = 0.0;
    int bases_ = 0;
    int acids_ = 0;
    bool monotone_ = true;
    bool lean_ = false;
    std::array<double, kCouplingCount + 1> scaleCouplings_{}; // and whether they contract
    bool scaleContracts_ = true;

    // At the last state evaluated: shifts, charges, slopes, residuals, the steps' solutions,
    // and A = I + W D with its factors.
    mutable std::vector<double> s_, q_, d_, r_, u_, y_;
    mutable BandSolver matrix_;
    std::vector<double> w_row_; // the couplings in A's layout
    mutable double charge_ = 0.0;
    mutable bool freshShifts_ = true; // s_ is 0, not the last root's
    mutable double slope_ = 0.0;
};

// The model's x whose mapped pH x + c(x) is p: the inverse of the map, for a map that rises
// (mapFloorBrokenAt() == -1); flat outside the knots, so p - c there.
double pHMapInverse(const ElectrostaticTerms &terms, double p);
// The map c at x.
double pHMapShift(const ElectrostaticTerms &terms, double x);
// dc/dx at x, 0 outside the knots, the right segment's slope at a knot.
double pHMapSlope(const ElectrostaticTerms &terms, double x);
// The weights of the knots in c(x): at most two non-zero, at k and k + 1; returns k.
int pHMapWeights(double x, double &low, double &high);
inline double pHMapKnot(int k)
{
    return kMapFirstKnot + kMapKnotStep * k;
}
// The self-consistent net charge at a measured pH, that is at the model's pH there
// (pHMapInverse): the charge
// every front end reports and draws against the pH it names, so that a curve crosses zero at
// the reported pI.
double measuredCharge(const ElectrostaticChain &chain, const ElectrostaticTerms &terms, double pH);

// The isoelectric point a scale with couplings reports for a chain: the exact root through
// the map, or the ten-step search on the measured axis (the charge at each tried pH p is the
// model's at pHMapInverse(p)), so that its stated precision holds whatever the map's slope.
// NaN without a root. start: as for root().
double electrostaticExactPoint(const ElectrostaticChain &chain, const ElectrostaticTerms &terms,
                               double start = NAN);
double electrostaticTenStepPoint(const ElectrostaticChain &chain, const ElectrostaticTerms &terms,
                                 double start = NAN);

// The groups of a modified chain: plainSites, then each change at its residue (the groups it
// removes leave, those it brings join there), in residue order; its permanent charges add up in
// permanent. false when a change finds no group to remove (the changes are not this chain's).
bool modifiedSites(const SideChains &sideChains, int residues,
                   const std::vector<ChargeChange> &changes, std::vector<GroupSite> &out,
                   int &permanent);

// A record as the front ends hold it: its composition (modifications included), the places of
// its side chains and where its modifications change the charge, under any scale: with
// couplings the site model (the charge at a measured pH, measuredCharge), else the
// composition's functions. chain and sites are scratch;
// false (and NaN from the two below) when the changes are not the chain's.
bool chainOf(const ModifiedComposition &composition, const SideChains &sideChains,
             const std::vector<ChargeChange> &changes, const PkSet &set,
             std::vector<GroupSite> &sites, ElectrostaticChain &chain);
double netCharge(double pH, const ModifiedComposition &composition, const SideChains &sideChains,
                 const std::vector<ChargeChange> &changes, const PkSet &set,
                 ElectrostaticChain &chain);
// The same at count pHs, into out[0], out[stride], ...: the chain placed once and each charge
// solved from the last one's shifts (a curve of a long record in the time of a few points).
void netCharges(const double *pH, std::size_t count, const ModifiedComposition &composition,
                const SideChains &sideChains, const std::vector<ChargeChange> &changes,
                const PkSet &set, ElectrostaticChain &chain, double *out, std::size_t stride = 1);
// The ten-step value or (exact) the root to within 1e-7, NaN where there is none.
double isoelectricPoint(const ModifiedComposition &composition, const SideChains &sideChains,
                        const std::vector<ChargeChange> &changes, const PkSet &set, bool exact,
                        ElectrostaticChain &chain);

} // namespace velmora
