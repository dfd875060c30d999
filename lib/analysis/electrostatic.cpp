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
// The steepest a group's charge can fall with phi: ln10 / 4, at phi = 0.
constexpr double kSteepest = kLn10 / 4.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Group sideGroupOf(unsigned code)
{
    switch (code) {
    case 'D':
        return Group::Asp;
    case 'E':
        return Group::Glu;
    case 'C':
        return Group::Cys;
    case 'Y':
        return Group::Tyr;
    case 'H':
        return Group::His;
    case 'K':
        return Group::Lys;
    case 'R':
        return Group::Arg;
    default:
        return Group::None;
    }
}

struct LetterTable {
    // 0: not a residue; 1: a residue without a side-chain group; 2 + Group: one with.
    unsigned char kind[256] = {};
    std::uint8_t type[256] = {}; // the neighbour type of a residue
    LetterTable()
    {
        for (const Residue &r : kResidues) {
            const auto code = static_cast<unsigned char>(r.letter);
            const Group g = sideGroupOf(code);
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

ElectrostaticChain::ElectrostaticChain(const std::vector<GroupSite> &sites, char first, char last,
                                       const PkSet &set, double permanentCharge)
{
    assign(sites, first, last, set, permanentCharge);
}

void ElectrostaticChain::assign(const std::vector<GroupSite> &sites, char first, char last,
                                const PkSet &set, double permanentCharge)
{
    const ElectrostaticTerms &terms = set.electrostatic ? *set.electrostatic : noTerms();
    pks_.clear();
    for (const GroupSite &site : sites)
        pks_.push_back(site.group == Group::None
                           ? kOwnPkGroups[site.ownPk].pK
                           : groupPk(site.group, set, first, last) + neighbourShift(terms, site));
    assign(sites.data(), sites.size(), pks_.data(), terms, permanentCharge);
}

void ElectrostaticChain::assign(const GroupSite *sites, std::size_t count, const double *pks,
                                const ElectrostaticTerms &terms, double permanentCharge,
                                bool keepShifts)
{
    pk_.assign(pks, pks + count);
    residue_.resize(count);
    base_.resize(count);
    w_ = terms.coupling;
    permanent_ = permanentCharge;
    bases_ = 0;
    acids_ = 0;
    for (std::size_t g = 0; g < count; ++g) {
        residue_[g] = sites[g].residue;
        base_[g] = sites[g].group != Group::None && isBase(sites[g].group);
        (base_[g] ? bases_ : acids_) += 1;
    }
    // The sites are in residue order, so those within reach of each form a run around it, at
    // most band sites to either side.
    std::size_t lo = 0;
    std::size_t hi = 0;
    band_ = 0;
    for (std::size_t g = 0; g < count; ++g) {
        while (residue_[g] - residue_[lo] > kCouplingCount - 1)
            ++lo;
        hi = std::max(hi, g + 1);
        while (hi < count && residue_[hi] - residue_[g] <= kCouplingCount - 1)
            ++hi;
        band_ = std::max(band_, std::max(g - lo, hi - 1 - g));
    }
    // The couplings in band storage, row g holding sites g - band .. g + band, and the charges
    // and slopes padded by band zeros on both sides: the sums run without checks.
    const std::size_t b = band_;
    const std::size_t width = 2 * b + 1;
    wband_.assign(count * width, 0.0);
    double widest = 0.0;
    for (std::size_t g = 0; g < count; ++g) {
        double row = 0.0;
        const std::size_t from = g > b ? g - b : 0;
        const std::size_t to = std::min(count, g + b + 1);
        for (std::size_t h = from; h < to; ++h) {
            const auto d = static_cast<std::size_t>(std::abs(residue_[g] - residue_[h]));
            if (h == g || d >= static_cast<std::size_t>(kCouplingCount))
                continue;
            wband_[g * width + (h + b - g)] = w_[d];
            row += w_[d];
        }
        widest = std::max(widest, row);
    }
    qpad_.assign(count + 2 * b, 0.0);
    dpad_.assign(count + 2 * b, 0.0);
    freshShifts_ = !(keepShifts && s_.size() == count);
    if (freshShifts_) // else the last shifts stay, a start for the next root of this chain
        s_.assign(count, 0.0);
    r_.resize(count);
    u_.resize(count);
    y_.resize(count);
    a_.resize(count * width);
    inversePivot_.resize(count);
    // Then the charges' map is a contraction at every pH: one solution, and a net charge that
    // falls strictly with pH.
    contracting_ = widest * kSteepest < 1.0;
}

void ElectrostaticChain::evaluate(double pH, const double *s, bool residuals) const
{
    const std::size_t n = pk_.size();
    const std::size_t width = 2 * band_ + 1;
    double *q = qpad_.data() + band_;
    double *d = dpad_.data() + band_;
    double total = permanent_;
    for (std::size_t g = 0; g < n; ++g) {
        // sigma = 1 / (1 + 10^-phi) is the deprotonated fraction; the power is taken of -|phi|,
        // so it never overflows, and 1 - sigma comes without cancellation.
        const double phi = pH - pk_[g] + s[g];
        const double t = std::exp(-kLn10 * std::fabs(phi));
        const double inverse = 1.0 / (1.0 + t);
        const double sigma = phi >= 0.0 ? inverse : t * inverse;
        const double rest = phi >= 0.0 ? t * inverse : inverse;
        q[g] = base_[g] ? rest : -sigma;
        d[g] = kLn10 * sigma * rest;
        total += q[g];
    }
    charge_ = total;
    for (std::size_t g = 0; g < n && residuals; ++g) {
        const double *w = &wband_[g * width];
        const double *near = qpad_.data() + g;
        double shift = 0.0;
        for (std::size_t j = 0; j < width; ++j)
            shift += w[j] * near[j];
        r_[g] = s[g] - shift;
    }
}

void ElectrostaticChain::buildMatrix() const
{
    // A = I + W D in band storage: row g holds columns g - band .. g + band.
    const std::size_t n = pk_.size();
    const std::size_t width = 2 * band_ + 1;
    for (std::size_t g = 0; g < n; ++g) {
        const double *w = &wband_[g * width];
        const double *near = dpad_.data() + g;
        double *row = &a_[g * width];
        for (std::size_t j = 0; j < width; ++j)
            row[j] = w[j] * near[j];
        row[band_] = 1.0;
    }
}

void ElectrostaticChain::factor() const
{
    // A = I + W D in band storage, eliminated in place without pivoting: the couplings are
    // small beside the diagonal's 1.
    const std::size_t n = pk_.size();
    const std::size_t b = band_;
    const std::size_t width = 2 * b + 1;
    buildMatrix();
    // Element (i, c) of A sits at a_[i * width + c + b - i].
    for (std::size_t k = 0; k < n; ++k) {
        const double *pivotRow = &a_[k * width + b - k];
        const double inverse = 1.0 / pivotRow[k];
        inversePivot_[k] = inverse;
        const std::size_t last = std::min(n - 1, k + b);
        for (std::size_t i = k + 1; i <= last; ++i) {
            double *row = &a_[i * width + b - i];
            const double f = row[k] * inverse;
            row[k] = f; // the multiplier, kept for the solves
            for (std::size_t j = k + 1; j <= last; ++j)
                row[j] -= f * pivotRow[j];
        }
    }
}

void ElectrostaticChain::solve(std::vector<double> &x) const
{
    solve(x.data(), nullptr);
}

void ElectrostaticChain::solve(double *x, double *z) const
{
    // Both right-hand sides in one pass over the factors, when z is given.
    const std::size_t n = pk_.size();
    const std::size_t b = band_;
    const std::size_t width = 2 * b + 1;
    for (std::size_t i = 1; i < n; ++i) {
        const double *row = &a_[i * width + b - i];
        const std::size_t from = i > b ? i - b : 0;
        double sx = x[i];
        double sz = z ? z[i] : 0.0;
        for (std::size_t k = from; k < i; ++k) {
            sx -= row[k] * x[k];
            if (z)
                sz -= row[k] * z[k];
        }
        x[i] = sx;
        if (z)
            z[i] = sz;
    }
    for (std::size_t i = n; i-- > 0;) {
        const double *row = &a_[i * width + b - i];
        const std::size_t last = std::min(n - 1, i + b);
        double sx = x[i];
        double sz = z ? z[i] : 0.0;
        for (std::size_t j = i + 1; j <= last; ++j) {
            sx -= row[j] * x[j];
            if (z)
                sz -= row[j] * z[j];
        }
        x[i] = sx * inversePivot_[i];
        if (z)
            z[i] = sz * inversePivot_[i];
    }
}

void ElectrostaticChain::eliminate() const
{
    // A u = r and A y = 1 at once: Gaussian elimination of A (= I + W D, as factor builds it)
    // with both right-hand sides beside it, then one back substitution.
    const std::size_t n = pk_.size();
    const std::size_t b = band_;
    const std::size_t width = 2 * b + 1;
    buildMatrix();
    std::copy(r_.begin(), r_.begin() + n, u_.begin());
    std::fill(y_.begin(), y_.begin() + n, 1.0);
    for (std::size_t k = 0; k < n; ++k) {
        const double *pivotRow = &a_[k * width + b - k];
        const double inverse = 1.0 / pivotRow[k];
        inversePivot_[k] = inverse;
        const std::size_t last = std::min(n - 1, k + b);
        const double uk = u_[k];
        const double yk = y_[k];
        for (std::size_t i = k + 1; i <= last; ++i) {
            double *row = &a_[i * width + b - i];
            const double f = row[k] * inverse;
            row[k] = f; // the multiplier, for solve()
            for (std::size_t j = k + 1; j <= last; ++j)
                row[j] -= f * pivotRow[j];
            u_[i] -= f * uk;
            y_[i] -= f * yk;
        }
    }
    for (std::size_t i = n; i-- > 0;) {
        const double *row = &a_[i * width + b - i];
        const std::size_t last = std::min(n - 1, i + b);
        double su = u_[i];
        double sy = y_[i];
        for (std::size_t j = i + 1; j <= last; ++j) {
            su -= row[j] * u_[j];
            sy -= row[j] * y_[j];
        }
        u_[i] = su * inversePivot_[i];
        y_[i] = sy * inversePivot_[i];
    }
}

bool ElectrostaticChain::solveShifts(double pH) const
{
    const std::size_t n = pk_.size();
    std::fill(s_.begin(), s_.end(), 0.0);
    for (int iteration = 0; iteration < 100; ++iteration) {
        evaluate(pH, s_.data());
        double worst = 0.0;
        for (std::size_t g = 0; g < n; ++g)
            worst = std::max(worst, std::fabs(r_[g]));
        if (worst < 1e-14)
            return true;
        factor();
        u_ = r_;
        solve(u_);
        for (std::size_t g = 0; g < n; ++g)
            s_[g] -= u_[g];
    }
    // Couplings too strong for Newton's steps: a damped fixed point, slow but sure when the
    // map contracts at all.
    for (int iteration = 0; iteration < 100000; ++iteration) {
        evaluate(pH, s_.data());
        double worst = 0.0;
        for (std::size_t g = 0; g < n; ++g) {
            worst = std::max(worst, std::fabs(r_[g]));
            s_[g] -= 0.5 * r_[g];
        }
        if (worst < 1e-13) {
            evaluate(pH, s_.data());
            return true;
        }
    }
    return false;
}

double ElectrostaticChain::charge(double pH) const
{
    if (pk_.empty())
        return permanent_;
    solveShifts(pH);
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
    const double *d = dpad_.data() + band_;
    double low = -INFINITY;
    double high = INFINITY;
    double x = 7.0;
    for (int iteration = 0; iteration < 200; ++iteration) {
        evaluate(x, s_.data(), false);
        if (charge_ > 0.0)
            low = x;
        else if (charge_ < 0.0)
            high = x;
        else
            return x;
        double slope = 0.0;
        for (std::size_t g = 0; g < n; ++g)
            slope += d[g];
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
    const double *d = dpad_.data() + band_;
    double last = INFINITY; // the previous step's largest part
    for (int iteration = 0; iteration < most; ++iteration) {
        evaluate(x, s_.data());
        // After a step below 1e-4 the matrix has moved by about that: its factors serve one more
        // step, which then gains as much as a fresh one (BM_ElectrostaticPoint).
        if (last < 1e-4) {
            std::copy(r_.begin(), r_.end(), u_.begin());
            solve(u_.data(), nullptr);
        } else {
            eliminate();
        }
        double du = 0.0;
        double dy = 0.0;
        for (std::size_t g = 0; g < n; ++g) {
            du += d[g] * u_[g];
            dy += d[g] * y_[g];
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
    double x = start;
    if (std::isnan(x)) {
        x = plainRoot(); // and every shift 0
    } else if (freshShifts_) {
        // Shifts from the charges at the start, then the start moved by the plain slope: two
        // cheap evaluations that save Newton's steps about one elimination (BM_ElectrostaticPoint).
        evaluate(x, s_.data());
        for (std::size_t g = 0; g < pk_.size(); ++g)
            s_[g] -= r_[g];
        evaluate(x, s_.data(), false);
        double slope = 0.0;
        for (std::size_t g = 0; g < pk_.size(); ++g)
            slope += dpad_[band_ + g];
        if (slope > 0.0)
            x += std::min(std::max(charge_ / slope, -0.5), 0.5);
    }
    freshShifts_ = false;
    if (!newtonRoot(x)) {
        // Bisection on the net charge, each charge solved on its own.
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
        factor();
        std::fill(y_.begin(), y_.end(), 1.0);
        solve(y_);
        slope_ = 0.0;
        for (std::size_t g = 0; g < pk_.size(); ++g)
            slope_ += dpad_[band_ + g] * y_[g];
    }
    if (sensitivity) {
        // One more step: the root to far below 1e-10, and y at a state within that of it.
        newtonRoot(x, 1);
        // dQ = -lambda'(dx 1 - dpK + dW q), lambda = D y: at the root dx/dpK_g = lambda_g / S
        // and dx/dw_d = -lambda' (dW/dw_d) q / S, S = sum lambda = -dQ/dpH.
        const std::size_t n = pk_.size();
        const double *q = qpad_.data() + band_;
        const double *d = dpad_.data() + band_;
        sensitivity->pk.resize(n);
        sensitivity->coupling.fill(0.0);
        sensitivity->slope = slope_;
        const double inverse = slope_ > 0.0 ? 1.0 / slope_ : 0.0;
        for (std::size_t g = 0; g < n; ++g) {
            const double lambda = d[g] * y_[g];
            sensitivity->pk[g] = lambda * inverse;
            const std::size_t from = g > band_ ? g - band_ : 0;
            const std::size_t to = std::min(n, g + band_ + 1);
            for (std::size_t h = from; h < to; ++h) {
                const auto dist = static_cast<std::size_t>(std::abs(residue_[g] - residue_[h]));
                if (h != g && dist < static_cast<std::size_t>(kCouplingCount))
                    sensitivity->coupling[dist] -= lambda * q[h] * inverse;
            }
        }
    }
    return x;
}

double ElectrostaticChain::tenStepRoot(double start) const
{
    // The ten-step search on the self-consistent charge. Where the charge falls with pH its
    // sign at a point is known from the root, but for points within 1e-9 of it.
    const double x = contracting_ && hasRoot() ? root(nullptr, start) : kNaN;
    return bisectIsoelectric([&](double pH, unsigned) {
        if (!std::isnan(x) && std::fabs(pH - x) > 1e-9)
            return pH < x ? 1.0 : -1.0;
        return charge(pH);
    });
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

double electrostaticExactPoint(const ElectrostaticChain &chain, const ElectrostaticTerms &terms,
                               double start)
{
    const double x = chain.root(nullptr, start);
    return std::isnan(x) ? x : x + pHMapShift(terms, x);
}

double electrostaticTenStepPoint(const ElectrostaticChain &chain, const ElectrostaticTerms &terms,
                                 double start)
{
    const double x = chain.tenStepRoot(start);
    return x + pHMapShift(terms, x);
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
    int permanent = 0;
    if (!composition.chargeModified)
        plainSites(sideChains, c.total, sites);
    else if (!modifiedSites(sideChains, c.total, changes, sites, permanent))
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
    return chain.charge(pH);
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
