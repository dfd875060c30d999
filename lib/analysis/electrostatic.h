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
// below 1; contracting()), its charges are unique and its net charge falls with pH; the
// ten-step search then reads the sign at a point off the root, and asks the charge elsewhere.

#include "analysis/composition.h"
#include "analysis/modification.h"
#include "analysis/modifiedcomposition.h"
#include "analysis/pkset.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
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

// One chain's groups under one scale, ready for the charge and the root. It keeps the scratch
// of its solves (and the last shifts, the next root's start): one per thread.
class ElectrostaticChain
{
public:
    ElectrostaticChain() = default;
    // sites in residue order; permanentCharge is added to the net charge (it shifts no pK).
    ElectrostaticChain(const std::vector<GroupSite> &sites, char first, char last, const PkSet &set,
                       double permanentCharge = 0.0);
    // The same into this chain, reusing its memory.
    void assign(const std::vector<GroupSite> &sites, char first, char last, const PkSet &set,
                double permanentCharge = 0.0);
    // With explicit pKs, one a site (for the fit, which moves them).
    // keepShifts: the same sites as before with other values, and the last shifts stay as the
    // next root's start.
    void assign(const GroupSite *sites, std::size_t count, const double *pks,
                const ElectrostaticTerms &terms, double permanentCharge, bool keepShifts = false);

    std::size_t size() const { return pk_.size(); }
    const std::vector<double> &pks() const { return pk_; }
    // Whether the net charge changes sign: a base (or a positive permanent charge) and an acid.
    bool hasRoot() const;
    // Whether the couplings keep the charges' map a contraction for this chain at every pH:
    // then the charges are unique and the net charge falls strictly with pH.
    bool contracting() const { return contracting_; }

    // The self-consistent net charge at pH.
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
    // The ten-step search on the self-consistent charge (always a value, as for any scale).
    double tenStepRoot(double start = NAN) const;

private:
    void evaluate(double pH, const double *s, bool residuals = true) const;
    void buildMatrix() const;
    void factor() const;
    void solve(std::vector<double> &x) const;
    void solve(double *x, double *z) const;
    // u = A^-1 r and y = A^-1 1 at the state evaluated.
    void eliminate() const;
    bool solveShifts(double pH) const;
    double plainRoot() const;
    // At most most steps (the last one taken whatever its size).
    bool newtonRoot(double &x, int most = 60) const;

    std::vector<double> pk_;
    std::vector<std::int32_t> residue_;
    std::vector<std::uint8_t> base_;
    std::vector<double> wband_; // the couplings, row by row over the band
    std::array<double, kCouplingCount> w_{};
    double permanent_ = 0.0;
    int bases_ = 0;
    int acids_ = 0;
    std::size_t band_ = 0;
    bool contracting_ = true;

    // At the last state evaluated: shifts, charges, slopes, residuals, the factors of A.
    mutable std::vector<double> s_, qpad_, dpad_, r_, u_, y_, a_, inversePivot_;
    std::vector<double> pks_;
    mutable double charge_ = 0.0;
    mutable bool freshShifts_ = true; // s_ is 0, not the last root's
    mutable double slope_ = 0.0;
};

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

// The isoelectric point a scale with couplings reports for a chain: the exact root through
// the map, or the ten-step search on the self-consistent charge, then the map. NaN without a
// root.
// start: as for root().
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
// couplings the site model, else the composition's functions. chain and sites are scratch;
// false (and NaN from the two below) when the changes are not the chain's.
bool chainOf(const ModifiedComposition &composition, const SideChains &sideChains,
             const std::vector<ChargeChange> &changes, const PkSet &set,
             std::vector<GroupSite> &sites, ElectrostaticChain &chain);
double netCharge(double pH, const ModifiedComposition &composition, const SideChains &sideChains,
                 const std::vector<ChargeChange> &changes, const PkSet &set,
                 ElectrostaticChain &chain);
// The ten-step value or (exact) the root to within 1e-7, NaN where there is none.
double isoelectricPoint(const ModifiedComposition &composition, const SideChains &sideChains,
                        const std::vector<ChargeChange> &changes, const PkSet &set, bool exact,
                        ElectrostaticChain &chain);

} // namespace velmora
