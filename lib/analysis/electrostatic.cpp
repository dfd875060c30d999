// SPDX-License-Identifier: Apache-2.0
#include "analysis/electrostatic.h"

#include "analysis/chargemodel.h"
#include "analysis/isoelectric.h"
#include "analysis/modifiedcomposition.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

namespace velmora {
namespace {

constexpr double kLn10 = 2.302585092994045684;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct LetterTable {
    // 0: not a residue; 1: a residue without a side-chain group; 2 + Group: one with.
    unsigned char kind[256] = {};
    std::uint8_t type[256] = {}; // the neighbour type of a residue
    LetterTable()
    {
        for (const Residue &r : kResidues) {
            const auto code = static_cast<unsigned char>(r.letter);
            const Group g = sideChainGroupOf(code);
            kind[code] = g == Group::None ? 1 : static_cast<unsigned char>(2 + static_cast<int>(g));
            type[code] = neighbourType(r.letter);
        }
    }
};

const LetterTable &letters()
{
    static const LetterTable table;
    return table;
}

bool isBase(Group g)
{
    return g == Group::His || g == Group::NTerminus || g == Group::Lys || g == Group::Arg;
}

bool siteIsBase(const GroupSite &site)
{
    return site.group != Group::None ? isBase(site.group) : ownPkGroup(site.ownPk).sign > 0;
}

double groupPk(Group g, const PkSet &s, char first, char last)
{
    switch (g) {
    case Group::CTerminus:
        return s.cTerminal.pkOf(last, s.pkCTerminus);
    case Group::Asp:
        return s.pkAsp;
    case Group::Glu:
        return s.pkGlu;
    case Group::Cys:
        return s.pkCys;
    case Group::Tyr:
        return s.pkTyr;
    case Group::His:
        return s.pkHis;
    case Group::NTerminus:
        return s.nTerminal.pkOf(first, s.pkNTerminus);
    case Group::Lys:
        return s.pkLys;
    case Group::Arg:
        return s.pkArg;
    case Group::None:
        break;
    }
    return 0.0;
}

// A group's charge at phi = pH - pK + shift, as evaluate() takes it.
double groupCharge(double phi, bool base)
{
    const double t = std::exp(-kLn10 * std::fabs(phi));
    const double inverse = 1.0 / (1.0 + t);
    const double sigma = phi >= 0.0 ? inverse : t * inverse;
    const double rest = phi >= 0.0 ? t * inverse : inverse;
    return base ? rest : -sigma;
}

const ElectrostaticTerms &noTerms()
{
    static const ElectrostaticTerms none;
    return none;
}

} // namespace

template <typename CharT> void GroupSiteScanner::scan(const CharT *p, const CharT *end)
{
    const LetterTable &table = letters();
    for (; p != end; ++p) {
        const auto code = static_cast<std::make_unsigned_t<CharT>>(*p);
        const unsigned kind = code < 256 ? table.kind[code] : 0;
        if (kind == 0)
            continue;
        const std::uint8_t type = table.type[code];
        // The site of the residue before, if it has one, learns its right neighbour.
        if (!sides_.sites.empty() && sides_.sites.back().residue == residues_ - 1)
            sides_.sites.back().after = type;
        if (kind > 1)
            sides_.sites.push_back(
                {static_cast<std::int32_t>(std::min<std::int64_t>(residues_, INT32_MAX)),
                 static_cast<Group>(kind - 2), kNoOwnPk, lastType_, kChainEnd});
        if (residues_ == 1)
            sides_.second = type;
        sides_.penultimate = lastType_;
        lastType_ = type;
        ++residues_;
    }
}

void GroupSiteScanner::add(std::basic_string_view<char> text)
{
    scan(text.data(), text.data() + text.size());
}

void GroupSiteScanner::add(std::basic_string_view<char16_t> text)
{
    scan(text.data(), text.data() + text.size());
}

void GroupSiteScanner::addProForma(std::string_view text, int &depth)
{
    // depth holds three nestings, 8 bits each: [] (a name may hold '>' or '}'), {} and <>.
    int square = depth & 0xFF;
    int brace = depth >> 8 & 0xFF;
    int angle = depth >> 16 & 0xFF;
    std::string residues;
    for (const char c : text) {
        if (square > 0) {
            square += c == '[' ? 1 : c == ']' ? -1 : 0;
        } else if (brace > 0) {
            brace += c == '{' ? 1 : c == '}' ? -1 : 0;
        } else if (c == '[') {
            square = 1;
        } else if (c == '{') {
            brace = 1;
        } else if (c == '<') {
            angle = std::min(angle + 1, 0xFF);
        } else if (c == '>') {
            angle = std::max(angle - 1, 0);
        } else if (angle == 0) {
            residues += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
        square = std::min(square, 0xFF);
        brace = std::min(brace, 0xFF);
    }
    depth = square | brace << 8 | angle << 16;
    add(std::string_view(residues));
}

void plainSites(const SideChains &sideChains, int residues, std::vector<GroupSite> &out)
{
    out.clear();
    if (residues <= 0)
        return;
    out.reserve(sideChains.sites.size() + 2);
    out.push_back({0, Group::NTerminus, kNoOwnPk, kChainEnd, sideChains.second});
    out.insert(out.end(), sideChains.sites.begin(), sideChains.sites.end());
    out.push_back({residues - 1, Group::CTerminus, kNoOwnPk, sideChains.penultimate, kChainEnd});
}

std::array<int, 2> shiftIndices(const GroupSite &site)
{
    std::array<int, 2> out = {-1, -1};
    const auto known = [](std::uint8_t type) { return type < kNeighbourTypes; };
    switch (site.group) {
    case Group::None:
        break;
    case Group::NTerminus:
        if (known(site.after))
            out[0] = shiftIndex(ShiftKind::NTerminus, site.after);
        break;
    case Group::CTerminus:
        if (known(site.before))
            out[0] = shiftIndex(ShiftKind::CTerminus, site.before);
        break;
    default: {
        const bool base = isBase(site.group);
        if (known(site.before))
            out[0] = shiftIndex(base ? ShiftKind::BaseBefore : ShiftKind::AcidBefore, site.before);
        if (known(site.after))
            out[1] = shiftIndex(base ? ShiftKind::BaseAfter : ShiftKind::AcidAfter, site.after);
        break;
    }
    }
    return out;
}

double neighbourShift(const ElectrostaticTerms &terms, const GroupSite &site)
{
    double shift = 0.0;
    for (const int i : shiftIndices(site))
        if (i >= 0)
            shift += terms.shift[static_cast<std::size_t>(i)];
    return shift;
}

const std::vector<std::array<int, kCouplingCount>> &couplingRowCounts()
{
    // Every residue with a side chain and the termini at both ends: more groups add to every
    // row. Past 2 * 8 + 2 residues a row sees at most one terminus and nothing new.
    static const std::vector<std::array<int, kCouplingCount>> counts = [] {
        std::vector<std::array<int, kCouplingCount>> all;
        for (int n = 1; n <= 2 * kCouplingCount + 2; ++n) {
            std::vector<int> at = {0};
            for (int i = 0; i < n; ++i)
                at.push_back(i);
            at.push_back(n - 1);
            for (std::size_t g = 0; g < at.size(); ++g) {
                std::array<int, kCouplingCount> row{};
                for (std::size_t h = 0; h < at.size(); ++h) {
                    const int d = std::abs(at[g] - at[h]);
                    if (h != g && d < kCouplingCount)
                        ++row[static_cast<std::size_t>(d)];
                }
                all.push_back(row);
            }
        }
        const auto covers = [](const std::array<int, kCouplingCount> &a,
                               const std::array<int, kCouplingCount> &b) {
            for (int d = 0; d < kCouplingCount; ++d)
                if (a[static_cast<std::size_t>(d)] < b[static_cast<std::size_t>(d)])
                    return false;
            return true;
        };
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        std::vector<std::array<int, kCouplingCount>> kept;
        for (const auto &row : all) {
            bool dominated = false;
            for (const auto &other : all)
                dominated = dominated || (other != row && covers(other, row));
            if (!dominated)
                kept.push_back(row);
        }
        return kept;
    }();
    return counts;
}

double largestCouplingRowSum(const std::array<double, kCouplingCount> &coupling)
{
    double largest = 0.0;
    for (const std::array<int, kCouplingCount> &row : couplingRowCounts()) {
        double sum = 0.0;
        for (std::size_t d = 0; d < row.size(); ++d)
            sum += row[d] * std::fabs(coupling[d]);
        largest = std::max(largest, sum);
    }
    return largest;
}

int mapFloorBrokenAt(const ElectrostaticTerms &terms)
{
    for (int k = 0; k + 1 < kMapKnots; ++k) {
        const double rise =
            terms.map[static_cast<std::size_t>(k + 1)] - terms.map[static_cast<std::size_t>(k)];
        // At the floor to rounding: a fit's map can sit right on it.
        if (!(kMapKnotStep + rise >= kMapSlopeFloor * kMapKnotStep - 1e-12))
            return k;
    }
    return -1;
}

ElectrostaticChain::ElectrostaticChain(const std::vector<GroupSite> &sites, char first, char last,
                                       const PkSet &set, double permanentCharge)
{
    assign(sites, first, last, set, permanentCharge);
}

void ElectrostaticChain::assign(const std::vector<GroupSite> &sites, char first, char last,
                                const PkSet &set, double permanentCharge)
{
    const ElectrostaticTerms &terms = set.electrostatic ? *set.electrostatic : noTerms();
    const std::size_t count = sites.size();
    pk_.resize(count);
    residue_.resize(count);
    base_.resize(count);
    for (std::size_t g = 0; g < count; ++g)
        placeSite(g, sites[g], set, terms, first, last);
    place(terms, permanentCharge, false, true);
}

void ElectrostaticChain::assign(const SideChains &sideChains, int residues, char first, char last,
                                const PkSet &set)
{
    const ElectrostaticTerms &terms = set.electrostatic ? *set.electrostatic : noTerms();
    const std::size_t count = residues > 0 ? sideChains.sites.size() + 2 : 0;
    pk_.resize(count);
    residue_.resize(count);
    base_.resize(count);
    if (count > 0) {
        // As plainSites places them, without a copy of a long record's sites.
        placeSite(0, {0, Group::NTerminus, kNoOwnPk, kChainEnd, sideChains.second}, set, terms,
                  first, last);
        for (std::size_t g = 0; g + 2 < count; ++g)
            placeSite(g + 1, sideChains.sites[g], set, terms, first, last);
        placeSite(count - 1,
                  {residues - 1, Group::CTerminus, kNoOwnPk, sideChains.penultimate, kChainEnd},
                  set, terms, first, last);
    }
    place(terms, 0.0, false, true);
}

void ElectrostaticChain::assign(const GroupSite *sites, std::size_t count, const double *pks,
                                const ElectrostaticTerms &terms, double permanentCharge,
                                bool keepShifts)
{
    pk_.assign(pks, pks + count);
    residue_.resize(count);
    base_.resize(count);
    for (std::size_t g = 0; g < count; ++g) {
        residue_[g] = sites[g].residue;
        base_[g] = siteIsBase(sites[g]);
    }
    place(terms, permanentCharge, keepShifts, false);
}

void ElectrostaticChain::placeSite(std::size_t g, const GroupSite &site, const PkSet &set,
                                   const ElectrostaticTerms &terms, char first, char last)
{
    pk_[g] = site.group == Group::None
                 ? ownPkGroup(site.ownPk).pK
                 : groupPk(site.group, set, first, last) + neighbourShift(terms, site);
    residue_[g] = site.residue;
    base_[g] = siteIsBase(site);
}

void ElectrostaticChain::place(const ElectrostaticTerms &terms, double permanentCharge,
                               bool keepShifts, bool leanAllowed)
{
    const std::size_t count = pk_.size();
    std::copy(terms.coupling.begin(), terms.coupling.end(), w_.begin());
    w_[kCouplingCount] = 0.0;
    permanent_ = permanentCharge;
    int bases = 0;
    for (std::size_t g = 0; g < count; ++g)
        bases += base_[g];
    bases_ = bases;
    acids_ = static_cast<int>(count) - bases;
    // Groups placed as a chain of residues and its termini place them (at most one a residue
    // but for two more at the ends) have rows no larger than such a chain's: the scale's bound
    // holds for them. Others (groups that modifications bring) are summed row by row.
    if (w_ != scaleCouplings_) {
        scaleCouplings_ = w_;
        std::array<double, kCouplingCount> w{};
        std::copy(w_.begin(), w_.begin() + kCouplingCount, w.begin());
        scaleContracts_ = couplingsContract(w);
    }
    bool plainPlaced = true;
    for (std::size_t g = 0, run = 1; g < count && plainPlaced; ++g) {
        run = g > 0 && residue_[g] == residue_[g - 1] ? run + 1 : 1;
        const bool end = residue_[g] == residue_[0] || residue_[g] == residue_[count - 1];
        const bool ends = residue_[0] == residue_[count - 1];
        plainPlaced = run <= (ends ? 3u : end ? 2u : 1u);
    }
    if (plainPlaced) {
        monotone_ = scaleContracts_;
    } else {
        double widest = 0.0;
        forEachReach([&](std::size_t g, std::size_t from, std::size_t to) {
            double row = 0.0;
            for (std::size_t h = from; h <= to; ++h)
                row += h == g ? 0.0 : std::fabs(coupling(g, h));
            widest = std::max(widest, row);
        });
        monotone_ = widest * kSteepestCharge < 1.0;
    }
    freshShifts_ = !(keepShifts && s_.size() == count);
    if (freshShifts_) // else the last shifts stay, a start for the next root of this chain
        s_.assign(count, 0.0);
    q_.resize(count); // each evaluation writes the charges before it reads them
    lean_ = leanAllowed && count > kLeanChain;
    if (lean_) {
        // Only the groups, their shifts and charges: the rest is given back.
        for (std::vector<double> *v : {&d_, &r_, &u_, &y_, &w_row_}) {
            v->clear();
            v->shrink_to_fit();
        }
        matrix_ = BandSolver();
        return;
    }
    // The sites are in residue order, so those within reach of each form a run around it:
    // A's row g holds just those columns.
    // (Local pointers: the shape's stores could alias the residues.)
    const std::int32_t *residue = residue_.data();
    std::size_t lo = 0;
    std::size_t hi = 0;
    matrix_.shape(count, [&](std::size_t g) {
        const std::int32_t at = residue[g];
        while (at - residue[lo] > kCouplingCount - 1)
            ++lo;
        hi = std::max(hi, g + 1);
        while (hi < count && residue[hi] - at <= kCouplingCount - 1)
            ++hi;
        return std::make_pair(lo, hi - 1);
    });
    // The couplings of A's entries, 0 on the diagonal: the sums run over whole rows. Within a
    // row every distance is in reach.
    w_row_.resize(matrix_.entries());
    const double *w = w_.data();
    for (std::size_t g = 0; g < count; ++g) {
        const std::size_t first = matrix_.first(g);
        const std::size_t width = matrix_.last(g) - first + 1;
        const std::int32_t at = residue[g];
        double *row = &w_row_[matrix_.start(g)];
        for (std::size_t e = 0; e < width; ++e)
            row[e] = w[static_cast<std::size_t>(std::abs(at - residue[first + e]))];
        row[g - first] = 0.0;
    }
    d_.resize(count);
    r_.resize(count);
    u_.resize(count);
    y_.resize(count);
    if (!monotone_) {
        // The charges solve the stationary point of q'Wq / 2 + sum_g F_g(q_g), F_g'' = 1 / D_g,
        // and 1 / D_g >= 1 / kSteepestCharge. Where W + I / kSteepestCharge is positive
        // definite (its factors' pivots all positive), that function is strictly convex at
        // every pH: one solution, and dQ/dpH = -1'(D^-1 + W)^-1 1 < 0. Weaker than the rows'
        // bound, which makes it diagonally dominant; it holds for most modified chains.
        const double diagonal = (1.0 - 1e-9) / kSteepestCharge;
        for (std::size_t g = 0; g < count; ++g) {
            const std::size_t first = matrix_.first(g);
            double *row = matrix_.row(g);
            for (std::size_t h = first; h <= matrix_.last(g); ++h)
                row[h - first] = h == g ? diagonal : coupling(g, h);
        }
        monotone_ = matrix_.factorPositive();
    }
}

template <typename Row> void ElectrostaticChain::forEachReach(Row &&row) const
{
    const std::size_t count = pk_.size();
    std::size_t lo = 0;
    std::size_t hi = 0;
    for (std::size_t g = 0; g < count; ++g) {
        while (residue_[g] - residue_[lo] > kCouplingCount - 1)
            ++lo;
        hi = std::max(hi, g + 1);
        while (hi < count && residue_[hi] - residue_[g] <= kCouplingCount - 1)
            ++hi;
        row(g, lo, hi - 1);
    }
}

double ElectrostaticChain::leanCharge(double pH) const
{
    // Gauss-Seidel sweeps on s = W q(s) from the last shifts: each group's shift from its
    // neighbours' latest charges, then its own charge. The map contracts, so they converge.
    const std::size_t n = pk_.size();
    for (std::size_t g = 0; g < n; ++g)
        q_[g] = groupCharge(pH - pk_[g] + s_[g], base_[g] != 0);
    for (int sweep = 0; sweep < 10000; ++sweep) {
        double worst = 0.0;
        forEachReach([&](std::size_t g, std::size_t from, std::size_t to) {
            double shift = 0.0;
            for (std::size_t h = from; h < g; ++h)
                shift += coupling(g, h) * q_[h];
            for (std::size_t h = g + 1; h <= to; ++h)
                shift += coupling(g, h) * q_[h];
            worst = std::max(worst, std::fabs(s_[g] - shift));
            s_[g] = shift;
            q_[g] = groupCharge(pH - pk_[g] + shift, base_[g] != 0);
        });
        if (!(worst >= 1e-14))
            break;
    }
    double total = permanent_;
    for (std::size_t g = 0; g < n; ++g)
        total += q_[g];
    charge_ = total;
    return total;
}

double ElectrostaticChain::leanRoot(double start) const
{
    // The net charge falls with pH: a bracket grown from the start, then regula falsi with
    // the Illinois rule, each charge solved from the last one's shifts.
    double low = std::isnan(start) ? 7.0 : start;
    double qLow = leanCharge(low);
    double step = 0.25;
    double high = low;
    double qHigh = qLow;
    while (qLow < 0.0 && low > -40.0) {
        high = low;
        qHigh = qLow;
        low -= step;
        step *= 2.0;
        qLow = leanCharge(low);
    }
    while (qHigh >= 0.0 && high < 54.0) {
        low = high;
        qLow = qHigh;
        high += step;
        step *= 2.0;
        qHigh = leanCharge(high);
    }
    if (!(qLow >= 0.0 && qHigh < 0.0))
        return kNaN;
    int kept = 0; // the side kept by the last steps: halve its charge after two
    for (int iteration = 0; iteration < 200 && high - low > 1e-11; ++iteration) {
        double x = (low * qHigh - high * qLow) / (qHigh - qLow);
        if (!(x > low && x < high))
            x = 0.5 * (low + high);
        const double q = leanCharge(x);
        if (q == 0.0)
            return x;
        if (q > 0.0) {
            low = x;
            qLow = q;
            kept = kept > 0 ? kept + 1 : 1;
            if (kept >= 2)
                qHigh *= 0.5;
        } else {
            high = x;
            qHigh = q;
            kept = kept < 0 ? kept - 1 : -1;
            if (kept <= -2)
                qLow *= 0.5;
        }
    }
    return 0.5 * (low + high);
}

double ElectrostaticChain::coupling(std::size_t g, std::size_t h) const
{
    const auto d = static_cast<std::size_t>(std::abs(residue_[g] - residue_[h]));
    return w_[std::min(d, static_cast<std::size_t>(kCouplingCount))];
}

void ElectrostaticChain::evaluate(double pH, bool residuals) const
{
    const std::size_t n = pk_.size();
    double total = permanent_;
    for (std::size_t g = 0; g < n; ++g) {
        // sigma = 1 / (1 + 10^-phi) is the deprotonated fraction; the power is taken of -|phi|,
        // so it never overflows, and 1 - sigma comes without cancellation.
        const double phi = pH - pk_[g] + s_[g];
        const double t = std::exp(-kLn10 * std::fabs(phi));
        const double inverse = 1.0 / (1.0 + t);
        const double sigma = phi >= 0.0 ? inverse : t * inverse;
        const double rest = phi >= 0.0 ? t * inverse : inverse;
        q_[g] = base_[g] ? rest : -sigma;
        d_[g] = kLn10 * sigma * rest;
        total += q_[g];
    }
    charge_ = total;
    for (std::size_t g = 0; g < n && residuals; ++g) {
        const std::size_t first = matrix_.first(g);
        const std::size_t width = matrix_.last(g) - first + 1;
        const double *w = &w_row_[matrix_.start(g)];
        const double *q = &q_[first];
        double shift = 0.0;
        for (std::size_t e = 0; e < width; ++e)
            shift += w[e] * q[e]; // w is 0 at g itself
        r_[g] = s_[g] - shift;
    }
}

void ElectrostaticChain::buildMatrix() const
{
    // A = I + W D, row g over the sites within reach of g.
    const std::size_t n = pk_.size();
    for (std::size_t g = 0; g < n; ++g) {
        const std::size_t first = matrix_.first(g);
        const std::size_t width = matrix_.last(g) - first + 1;
        const double *w = &w_row_[matrix_.start(g)];
        const double *d = &d_[first];
        double *row = matrix_.row(g);
        for (std::size_t e = 0; e < width; ++e)
            row[e] = w[e] * d[e];
        row[g - first] = 1.0;
    }
}

bool ElectrostaticChain::newtonShifts(double pH) const
{
    const std::size_t n = pk_.size();
    for (int iteration = 0; iteration < 100; ++iteration) {
        evaluate(pH);
        double worst = 0.0;
        for (std::size_t g = 0; g < n; ++g)
            worst = std::max(worst, std::fabs(r_[g]));
        if (worst < 1e-14)
            return true;
        if (!std::isfinite(worst))
            return false;
        buildMatrix();
        std::copy(r_.begin(), r_.end(), u_.begin());
        matrix_.factorAndSolve(u_.data());
        for (std::size_t g = 0; g < n; ++g)
            s_[g] -= u_[g];
    }
    return false;
}

bool ElectrostaticChain::solveShifts(double pH) const
{
    // From the last shifts: a nearby pH's (the ten-step's last point, a curve's) are a start
    // a few steps from these, where 0 is many.
    if (newtonShifts(pH))
        return true;
    const std::size_t n = pk_.size();
    std::fill(s_.begin(), s_.end(), 0.0);
    if (newtonShifts(pH))
        return true;
    // Couplings too strong for Newton's steps: a damped fixed point, slow but sure when the
    // map contracts at all.
    std::fill(s_.begin(), s_.end(), 0.0);
    for (int iteration = 0; iteration < 100000; ++iteration) {
        evaluate(pH);
        double worst = 0.0;
        for (std::size_t g = 0; g < n; ++g) {
            worst = std::max(worst, std::fabs(r_[g]));
            s_[g] -= 0.5 * r_[g];
        }
        if (worst < 1e-13) {
            evaluate(pH);
            return true;
        }
    }
    return false;
}

double ElectrostaticChain::charge(double pH) const
{
    if (pk_.empty())
        return permanent_;
    if (lean_)
        return leanCharge(pH);
    solveShifts(pH);
    freshShifts_ = false;
    return charge_;
}

bool ElectrostaticChain::hasRoot() const
{
    return bases_ + permanent_ > 0.0 && permanent_ - acids_ < 0.0;
}

double ElectrostaticChain::plainRoot() const
{
    // Henderson-Hasselbalch alone (every shift 0): Newton's steps inside a bracket that every
    // charge seen narrows, bisection where a step would leave it.
    const std::size_t n = pk_.size();
    std::fill(s_.begin(), s_.end(), 0.0);
    double low = -INFINITY;
    double high = INFINITY;
    double x = 7.0;
    for (int iteration = 0; iteration < 200; ++iteration) {
        evaluate(x, false);
        if (charge_ > 0.0)
            low = x;
        else if (charge_ < 0.0)
            high = x;
        else
            return x;
        double slope = 0.0;
        for (std::size_t g = 0; g < n; ++g)
            slope += d_[g];
        double next = slope > 0.0 ? x + charge_ / slope : kNaN;
        if (!(next > low && next < high)) {
            if (std::isfinite(low) && std::isfinite(high))
                next = 0.5 * (low + high);
            else
                next = charge_ > 0.0 ? x + 4.0 : x - 4.0;
        } else if (!std::isfinite(low) || !std::isfinite(high)) {
            next = std::min(std::max(next, x - 4.0), x + 4.0);
        }
        const double step = std::fabs(next - x);
        x = next;
        // Close enough for Newton's steps on the coupled model to take over.
        if (step < 1e-2 || high - low < 1e-2)
            break;
    }
    return x;
}

bool ElectrostaticChain::newtonRoot(double &x, int most) const
{
    // Newton on pH and the shifts together. Linearised, A ds = -r - W D 1 dx and
    // Q - 1'D (dx 1 + ds) = 0; with A u = r and A y = 1 (so that A^-1 W D 1 = 1 - y),
    // dx = (Q + 1'D u) / 1'D y and ds = -u - (1 - y) dx.
    const std::size_t n = pk_.size();
    double last = INFINITY; // the previous step's largest part
    for (int iteration = 0; iteration < most; ++iteration) {
        evaluate(x);
        std::copy(r_.begin(), r_.end(), u_.begin());
        // After a step below 1e-4 the matrix has moved by about that: its factors serve one more
        // step, which then gains as much as a fresh one (BM_ElectrostaticPoint).
        if (last < 1e-4) {
            matrix_.solve(u_.data());
        } else {
            buildMatrix();
            std::fill(y_.begin(), y_.end(), 1.0);
            matrix_.factorAndSolve(u_.data(), y_.data());
        }
        double du = 0.0;
        double dy = 0.0;
        for (std::size_t g = 0; g < n; ++g) {
            du += d_[g] * u_[g];
            dy += d_[g] * y_[g];
        }
        slope_ = dy;
        if (!(dy > 0.0))
            return false;
        double dx = (charge_ + du) / dy;
        dx = std::min(std::max(dx, -1.0), 1.0);
        double biggest = std::fabs(dx);
        for (std::size_t g = 0; g < n; ++g) {
            const double ds = -u_[g] - (1.0 - y_[g]) * dx;
            s_[g] += ds;
            biggest = std::max(biggest, std::fabs(ds));
        }
        x += dx;
        // The steps shrink quadratically: after one of 1e-5 the state is within about 1e-10.
        if (biggest < 1e-5 || iteration + 1 == most)
            return std::isfinite(x);
        last = biggest;
    }
    return false;
}

double ElectrostaticChain::root(Sensitivity *sensitivity, double start) const
{
    if (pk_.empty() || !hasRoot())
        return kNaN;
    if (lean_) // only the fit asks for derivatives, and its chains are never lean
        return leanRoot(start);
    const std::size_t n = pk_.size();
    double x = start;
    if (std::isnan(x)) {
        x = plainRoot(); // and every shift 0
    } else if (freshShifts_) {
        // Shifts from the charges at the start, then the start moved by the plain slope: two
        // cheap evaluations that save Newton's steps about one elimination (BM_ElectrostaticPoint).
        evaluate(x);
        for (std::size_t g = 0; g < n; ++g)
            s_[g] -= r_[g];
        evaluate(x, false);
        double slope = 0.0;
        for (std::size_t g = 0; g < n; ++g)
            slope += d_[g];
        if (slope > 0.0)
            x += std::min(std::max(charge_ / slope, -0.5), 0.5);
    }
    freshShifts_ = false;
    if (!newtonRoot(x)) {
        // Bisection on the net charge, each charge solved from the last.
        double low = -40.0;
        double high = 54.0;
        while (high - low > 1e-12) {
            const double mid = low + (high - low) * 0.5;
            if (charge(mid) >= 0.0)
                low = mid;
            else
                high = mid;
        }
        x = low + (high - low) * 0.5;
        solveShifts(x);
        buildMatrix();
        std::fill(y_.begin(), y_.end(), 1.0);
        matrix_.factorAndSolve(y_.data());
        slope_ = 0.0;
        for (std::size_t g = 0; g < n; ++g)
            slope_ += d_[g] * y_[g];
    }
    if (sensitivity) {
        // One more step: the root to far below 1e-10, and y at a state within that of it.
        newtonRoot(x, 1);
        // dQ = -lambda'(dx 1 - dpK + dW q), lambda = D y: at the root dx/dpK_g = lambda_g / S
        // and dx/dw_d = -lambda' (dW/dw_d) q / S, S = sum lambda = -dQ/dpH.
        sensitivity->pk.resize(n);
        sensitivity->coupling.fill(0.0);
        sensitivity->slope = slope_;
        const double inverse = slope_ > 0.0 ? 1.0 / slope_ : 0.0;
        for (std::size_t g = 0; g < n; ++g) {
            const double lambda = d_[g] * y_[g];
            sensitivity->pk[g] = lambda * inverse;
            const std::size_t last = matrix_.last(g);
            for (std::size_t h = matrix_.first(g); h <= last; ++h) {
                const auto dist = static_cast<std::size_t>(std::abs(residue_[g] - residue_[h]));
                if (h != g)
                    sensitivity->coupling[dist] -= lambda * q_[h] * inverse;
            }
        }
    }
    return x;
}

int pHMapWeights(double x, double &low, double &high)
{
    const double at = (x - kMapFirstKnot) / kMapKnotStep;
    if (!(at > 0.0)) {
        low = 1.0;
        high = 0.0;
        return 0;
    }
    if (at >= kMapKnots - 1) {
        low = 0.0;
        high = 1.0;
        return kMapKnots - 2;
    }
    const int k = static_cast<int>(at);
    high = at - k;
    low = 1.0 - high;
    return k;
}

double pHMapShift(const ElectrostaticTerms &terms, double x)
{
    double low = 0.0;
    double high = 0.0;
    const int k = pHMapWeights(x, low, high);
    return low * terms.map[static_cast<std::size_t>(k)] +
           high * terms.map[static_cast<std::size_t>(k + 1)];
}

double pHMapSlope(const ElectrostaticTerms &terms, double x)
{
    const double at = (x - kMapFirstKnot) / kMapKnotStep;
    if (!(at >= 0.0) || at >= kMapKnots - 1)
        return 0.0;
    const auto k = static_cast<std::size_t>(at);
    return (terms.map[k + 1] - terms.map[k]) / kMapKnotStep;
}

double pHMapInverse(const ElectrostaticTerms &terms, double p)
{
    const auto mapped = [&](int k) {
        return pHMapKnot(k) + terms.map[static_cast<std::size_t>(k)];
    };
    if (!(p > mapped(0)))
        return p - terms.map[0];
    if (p >= mapped(kMapKnots - 1))
        return p - terms.map[kMapKnots - 1];
    int k = 0;
    while (k + 2 < kMapKnots && p >= mapped(k + 1))
        ++k;
    const double low = mapped(k);
    const double rise = mapped(k + 1) - low;
    return pHMapKnot(k) + (rise > 0.0 ? (p - low) / rise * kMapKnotStep : 0.0);
}

double measuredCharge(const ElectrostaticChain &chain, const ElectrostaticTerms &terms, double pH)
{
    return chain.charge(pHMapInverse(terms, pH));
}

double electrostaticExactPoint(const ElectrostaticChain &chain, const ElectrostaticTerms &terms,
                               double start)
{
    const double x = chain.root(nullptr, start);
    return std::isnan(x) ? x : x + pHMapShift(terms, x);
}

double electrostaticTenStepPoint(const ElectrostaticChain &chain, const ElectrostaticTerms &terms,
                                 double start)
{
    // Without a root the search would still end at a leaf, a made-up figure.
    if (!chain.hasRoot())
        return kNaN;
    // Where the charge falls with pH its sign at a point is known from the root, but for
    // points within 1e-9 of it; elsewhere each point's charge is solved from the last one's.
    const double x = chain.monotone() ? chain.root(nullptr, start) : kNaN;
    const double p = std::isnan(x) ? kNaN : x + pHMapShift(terms, x);
    return bisectIsoelectric([&](double pH, unsigned) {
        if (!std::isnan(p) && std::fabs(pH - p) > 1e-9)
            return pH < p ? 1.0 : -1.0;
        return chain.charge(pHMapInverse(terms, pH));
    });
}

bool modifiedSites(const SideChains &sideChains, int residues,
                   const std::vector<ChargeChange> &changes, std::vector<GroupSite> &out,
                   int &permanent)
{
    plainSites(sideChains, residues, out);
    permanent = 0;
    for (const ChargeChange &change : changes) {
        const ModificationSite &site = *change.site;
        const std::int32_t at = change.residue;
        for (const Group g : site.removes) {
            if (g == Group::None)
                continue;
            const std::int32_t where = g == Group::NTerminus   ? 0
                                       : g == Group::CTerminus ? residues - 1
                                                               : at;
            const auto found = std::find_if(out.begin(), out.end(), [&](const GroupSite &s) {
                return s.group == g && s.residue == where;
            });
            if (found == out.end())
                return false;
            out.erase(found);
        }
        for (const AddedGroup &added : site.adds) {
            if (added.like != Group::None)
                out.push_back({at, added.like});
            else if (added.ownPk != kNoOwnPk)
                out.push_back({at, Group::None, added.ownPk});
        }
        permanent += site.permanentCharge;
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const GroupSite &a, const GroupSite &b) { return a.residue < b.residue; });
    return true;
}

bool chainOf(const ModifiedComposition &composition, const SideChains &sideChains,
             const std::vector<ChargeChange> &changes, const PkSet &set,
             std::vector<GroupSite> &sites, ElectrostaticChain &chain)
{
    const Composition &c = composition.composition;
    if (!composition.chargeModified) {
        chain.assign(sideChains, c.total, c.first, c.last, set);
        return true;
    }
    int permanent = 0;
    if (!modifiedSites(sideChains, c.total, changes, sites, permanent))
        return false;
    chain.assign(sites, c.first, c.last, set, permanent);
    return true;
}

double netCharge(double pH, const ModifiedComposition &composition, const SideChains &sideChains,
                 const std::vector<ChargeChange> &changes, const PkSet &set,
                 ElectrostaticChain &chain)
{
    if (!set.hasElectrostatics())
        return netCharge(pH, composition, set);
    std::vector<GroupSite> sites;
    if (!chainOf(composition, sideChains, changes, set, sites, chain))
        return kNaN;
    return measuredCharge(chain, *set.electrostatic, pH);
}

void netCharges(const double *pH, std::size_t count, const ModifiedComposition &composition,
                const SideChains &sideChains, const std::vector<ChargeChange> &changes,
                const PkSet &set, ElectrostaticChain &chain, double *out, std::size_t stride)
{
    if (!set.hasElectrostatics()) {
        for (std::size_t p = 0; p < count; ++p)
            out[p * stride] = netCharge(pH[p], composition, set);
        return;
    }
    std::vector<GroupSite> sites;
    const bool placed = chainOf(composition, sideChains, changes, set, sites, chain);
    for (std::size_t p = 0; p < count; ++p)
        out[p * stride] = placed ? measuredCharge(chain, *set.electrostatic, pH[p]) : kNaN;
}

double isoelectricPoint(const ModifiedComposition &composition, const SideChains &sideChains,
                        const std::vector<ChargeChange> &changes, const PkSet &set, bool exact,
                        ElectrostaticChain &chain)
{
    if (!set.hasElectrostatics()) {
        // Without a root the ten-step search would still end at a leaf, a made-up figure.
        if (!hasIsoelectricPoint(composition))
            return kNaN;
        return exact ? exactIsoelectricPoint(composition, set, 1e-7)
                     : findVederozazazIzuvo(composition, set);
    }
    std::vector<GroupSite> sites;
    if (!chainOf(composition, sideChains, changes, set, sites, chain))
        return kNaN;
    return exact ? electrostaticExactPoint(chain, *set.electrostatic)
                 : electrostaticTenStepPoint(chain, *set.electrostatic);
}

} // namespace velmora
