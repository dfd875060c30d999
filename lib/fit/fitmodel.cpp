// SPDX-License-Identifier: Apache-2.0
#include "fit/fitmodel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora::fit {
namespace {

static_assert(kFixedGroups == kOwnPkGroups.size());

constexpr double kLn10 = 2.302585092994045684;

int sideGroup(char letter)
{
    switch (letter) {
    case 'D':
        return kAsp;
    case 'E':
        return kGlu;
    case 'C':
        return kCys;
    case 'Y':
        return kTyr;
    case 'H':
        return kHis;
    case 'K':
        return kLys;
    case 'R':
        return kArg;
    default:
        return -1;
    }
}

// Charge and the terms n ln10 f (1 - f) of every group at pH.
double chargeTerms(const Peptide &p, const std::array<double, kGroups> &pk, double pH,
                   double *terms)
{
    double charge = 0.0;
    for (int g = 0; g < kGroups; ++g) {
        const int n = p.count[g];
        if (n == 0) {
            terms[g] = 0.0;
            continue;
        }
        // y = 10^(pK - pH) for an acid, 10^(pH - pK) for a base; f = 1 / (1 + y) is the
        // charged fraction and 1 - f = y f, without the cancellation of 1 - f.
        const double exponent = g < kAcids ? pk[g] - pH : pH - pk[g];
        const double y = std::exp(kLn10 * exponent);
        const double f = 1.0 / (1.0 + y);
        charge += g < kAcids ? -n * f : n * f;
        terms[g] = n * kLn10 * f * (y * f);
    }
    // Groups of their own pK count toward the slope but are not the fit's: their terms go into
    // the last slot, which no caller reads as a pK's.
    terms[kGroups] = 0.0;
    for (int k = 0; k < kFixedGroups; ++k) {
        const int n = p.fixedAcids[k];
        if (n == 0)
            continue;
        const double y = std::exp(kLn10 * (kOwnPkGroups[k].pK - pH));
        const double f = 1.0 / (1.0 + y);
        charge -= n * f;
        terms[kGroups] += n * kLn10 * f * (y * f);
    }
    return charge + p.permanentCharge;
}

} // namespace

int letterIndex(char letter)
{
    const std::size_t at = kLetters.find(letter);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

Peptide peptideFromModified(const ModifiedComposition &c, std::string_view text,
                            const std::vector<ChargeChange> &changes)
{
    Peptide p;
    if (!text.empty()) {
        GroupSiteScanner scanner;
        int depth = 0;
        scanner.addProForma(text, depth);
        int permanent = 0;
        if (scanner.residues() == c.composition.total) {
            if (!c.chargeModified) {
                plainSites(scanner.sideChains(), c.composition.total, p.sites);
                p.placed = true;
            } else {
                p.placed = modifiedSites(scanner.sideChains(), c.composition.total, changes,
                                         p.sites, permanent) &&
                           permanent == c.permanentCharge;
            }
        }
    }
    const Composition &r = c.composition;
    if (c.chargeModified) {
        std::copy(c.groups.begin(), c.groups.end(), p.count.begin());
        std::copy(c.ownPk.begin(), c.ownPk.end(), p.fixedAcids.begin());
        p.permanentCharge = c.permanentCharge;
    } else {
        p.count = {1,          r.countAsp, r.countGlu, r.countCys, r.countTyr,
                   r.countHis, 1,          r.countLys, r.countArg};
    }
    p.first = std::max(0, letterIndex(r.first));
    p.last = std::max(0, letterIndex(r.last));
    p.residues = r.total;
    return p;
}

std::optional<Peptide> peptideFromSequence(std::string_view sequence)
{
    if (sequence.empty())
        return std::nullopt;
    Peptide p;
    p.count[kCTerm] = 1;
    p.count[kNTerm] = 1;
    for (const char c : sequence) {
        if (letterIndex(c) < 0)
            return std::nullopt;
        const int g = sideGroup(c);
        if (g >= 0)
            ++p.count[g];
    }
    p.first = letterIndex(sequence.front());
    p.last = letterIndex(sequence.back());
    p.residues = static_cast<int>(sequence.size());
    GroupSiteScanner scanner;
    scanner.add(sequence);
    plainSites(scanner.sideChains(), static_cast<int>(scanner.residues()), p.sites);
    p.placed = true;
    return p;
}

TerminalScale::TerminalScale()
{
    nTerm.fill(std::numeric_limits<double>::quiet_NaN());
    cTerm.fill(std::numeric_limits<double>::quiet_NaN());
}

bool TerminalScale::hasTerminalRules() const
{
    for (int i = 0; i < kLetterCount; ++i)
        if (!std::isnan(nTerm[i]) || !std::isnan(cTerm[i]))
            return true;
    return false;
}

double TerminalScale::nTermFor(int letter) const
{
    return std::isnan(nTerm[letter]) ? pk[kNTerm] : nTerm[letter];
}

double TerminalScale::cTermFor(int letter) const
{
    return std::isnan(cTerm[letter]) ? pk[kCTerm] : cTerm[letter];
}

std::array<double, kGroups> peptidePks(const TerminalScale &scale, const Peptide &peptide)
{
    std::array<double, kGroups> pk = scale.pk;
    pk[kNTerm] = scale.nTermFor(peptide.first);
    pk[kCTerm] = scale.cTermFor(peptide.last);
    return pk;
}

void sitePks(const Peptide &peptide, const std::array<double, kGroups> &pk,
             std::vector<double> &out)
{
    out.resize(peptide.sites.size());
    for (std::size_t i = 0; i < peptide.sites.size(); ++i) {
        const GroupSite &site = peptide.sites[i];
        out[i] = site.group == velmora::Group::None
                     ? ownPkGroup(site.ownPk).pK
                     : pk[static_cast<std::size_t>(static_cast<int>(site.group))];
    }
}

double isoelectricPoint(const TerminalScale &scale, const Peptide &peptide)
{
    if (!scale.electrostatic)
        return isoelectricPoint(peptide, peptidePks(scale, peptide));
    if (!peptide.placed)
        return NAN;
    thread_local ElectrostaticChain chain;
    thread_local std::vector<double> pks;
    sitePks(peptide, peptidePks(scale, peptide), pks);
    for (std::size_t i = 0; i < pks.size(); ++i)
        pks[i] += neighbourShift(scale.terms, peptide.sites[i]);
    chain.assign(peptide.sites.data(), peptide.sites.size(), pks.data(), scale.terms,
                 peptide.permanentCharge);
    return electrostaticExactPoint(chain, scale.terms);
}

double netCharge(const Peptide &peptide, const std::array<double, kGroups> &pk, double pH)
{
    double terms[kGroups + 1];
    return chargeTerms(peptide, pk, pH, terms);
}

double isoelectricPoint(const Peptide &p, const std::array<double, kGroups> &pk,
                        std::array<double, kGroups> *sensitivity, double start)
{
    // The charge falls strictly with pH from the bases' count to minus the acids', so every
    // charge seen narrows a bracket around the root. Newton steps that leave the bracket give
    // way to bisection, or while one side is still open, to a step of at most 4 toward it.
    double terms[kGroups + 1];
    double low = -INFINITY;
    double high = INFINITY;
    double pH = start;
    for (int iteration = 0; iteration < 200; ++iteration) {
        const double charge = chargeTerms(p, pk, pH, terms);
        if (charge > 0.0)
            low = pH;
        else if (charge < 0.0)
            high = pH;
        else
            break;
        double slope = 0.0;
        for (const double t : terms)
            slope += t;
        double next = slope > 0.0 ? pH + charge / slope : NAN;
        if (!(next > low && next < high)) {
            if (std::isfinite(low) && std::isfinite(high))
                next = 0.5 * (low + high);
            else
                next = charge > 0.0 ? pH + 4.0 : pH - 4.0;
        } else if (!std::isfinite(low) || !std::isfinite(high)) {
            next = std::min(std::max(next, pH - 4.0), pH + 4.0);
        }
        const double step = std::fabs(next - pH);
        pH = next;
        if (step < 1e-12 || high - low < 1e-12)
            break;
    }
    if (sensitivity) {
        chargeTerms(p, pk, pH, terms);
        double sum = 0.0;
        for (const double t : terms)
            sum += t;
        for (int g = 0; g < kGroups; ++g)
            (*sensitivity)[g] = sum > 0.0 ? terms[g] / sum : 0.0;
    }
    return pH;
}

} // namespace velmora::fit
