// SPDX-License-Identifier: Apache-2.0
#include "analysis/modifiedcomposition.h"

#include "analysis/isoelectric.h"
#include "analysis/monoisotopic.h"

#include <cmath>

namespace velmora {
namespace {

struct ResidueRow {
    double average;
    double mono;
    int tally; // 1..7 for the tallied residues, 0 for the rest
};

struct ResidueRows {
    ResidueRow rows[256] = {};
    constexpr ResidueRows()
    {
        for (int i = 0; i < 21; ++i) {
            const auto c = static_cast<unsigned char>(kResidues[i].letter);
            rows[c] = {kResidues[i].mass, kMonoResidues[i].mass, i < 7 ? i + 1 : 0};
        }
    }
};

constexpr ResidueRows kRows;

constexpr bool isAcidic(int group)
{
    return group <= static_cast<int>(Group::Tyr);
}

int sideChainGroup(char residue)
{
    switch (residue) {
    case 'D':
        return static_cast<int>(Group::Asp);
    case 'E':
        return static_cast<int>(Group::Glu);
    case 'C':
        return static_cast<int>(Group::Cys);
    case 'Y':
        return static_cast<int>(Group::Tyr);
    case 'H':
        return static_cast<int>(Group::His);
    case 'K':
        return static_cast<int>(Group::Lys);
    case 'R':
        return static_cast<int>(Group::Arg);
    default:
        return -1;
    }
}

} // namespace

FixedModifications::Result FixedModifications::add(const Modification &modification, char where)
{
    if (!modification.siteFor(where))
        return Result::WrongSite;
    const Modification **slot = where == 'n'   ? &nTerminus_
                                : where == 'c' ? &cTerminus_
                                               : &residues_[where - 'A'];
    if (*slot && *slot != &modification)
        return Result::Taken;
    *slot = &modification;
    empty_ = false;
    return Result::Added;
}

const Modification *FixedModifications::at(char where) const
{
    if (where == 'n')
        return nTerminus_;
    if (where == 'c')
        return cTerminus_;
    return where >= 'A' && where <= 'Z' ? residues_[where - 'A'] : nullptr;
}

ModifiedCompositionBuilder::ModifiedCompositionBuilder(const FixedModifications *fixed)
    : fixed_(fixed && !fixed->empty() ? fixed : nullptr), mono_(kMonoWaterMass)
{
}

void ModifiedCompositionBuilder::reset(const FixedModifications *fixed)
{
    *this = ModifiedCompositionBuilder(fixed);
}

void ModifiedCompositionBuilder::apply(const ModificationSite &site)
{
    for (const Group g : site.removes) {
        if (g != Group::None) {
            --change_[static_cast<int>(g)];
            modified_ = true;
        }
    }
    for (const AddedGroup &added : site.adds) {
        if (added.like != Group::None) {
            ++change_[static_cast<int>(added.like)];
            modified_ = true;
        } else if (added.ownPk != kNoOwnPk) {
            ++ownPk_[added.ownPk];
            modified_ = true;
        }
    }
    if (site.permanentCharge != 0) {
        permanent_ += site.permanentCharge;
        modified_ = true;
    }
}

void ModifiedCompositionBuilder::residue(char c)
{
    const ResidueRow &row = kRows.rows[static_cast<unsigned char>(c)];
    // The running sum of CompositionScanner, in the same order, so the bits agree.
    mass_ = row.average + mass_;
    mono_ = row.mono + mono_;
    ++counts_[0];
    if (row.tally != 0)
        ++counts_[row.tally];
    if (counts_[0] == 1)
        first_ = c;
    last_ = c;
    lastModification_ = nullptr;
    lastFixed_ = false;
    if (fixed_) {
        if (const Modification *m = fixed_->at(c)) {
            apply(*m->siteFor(c));
            averageDelta_ += m->averageDelta;
            monoDelta_ += m->monoDelta;
            lastModification_ = m;
            lastFixed_ = true;
            if (counts_[0] == 1)
                firstModification_ = m;
        }
    }
}

SiteError ModifiedCompositionBuilder::onResidue(const Modification &modification)
{
    const ModificationSite *site = modification.siteFor(last_);
    if (!site)
        return SiteError::WrongSite;
    if (lastModification_) {
        // Writing out a fixed modification again is the same modification, not a second one.
        if (lastFixed_ && lastModification_ == &modification) {
            lastFixed_ = false;
            return SiteError::None;
        }
        return SiteError::Taken;
    }
    apply(*site);
    averageDelta_ += modification.averageDelta;
    monoDelta_ += modification.monoDelta;
    lastModification_ = &modification;
    if (counts_[0] == 1)
        firstModification_ = &modification;
    return SiteError::None;
}

SiteError ModifiedCompositionBuilder::onNTerminus(const Modification &modification)
{
    if (!modification.siteFor('n'))
        return SiteError::WrongSite;
    const Modification *fixed = fixed_ ? fixed_->at('n') : nullptr;
    if (nTerminus_ || (fixed && fixed != &modification))
        return SiteError::Taken;
    nTerminus_ = &modification;
    return SiteError::None;
}

SiteError ModifiedCompositionBuilder::onCTerminus(const Modification &modification)
{
    if (!modification.siteFor('c'))
        return SiteError::WrongSite;
    const Modification *fixed = fixed_ ? fixed_->at('c') : nullptr;
    if (cTerminus_ || (fixed && fixed != &modification))
        return SiteError::Taken;
    cTerminus_ = &modification;
    return SiteError::None;
}

void ModifiedCompositionBuilder::addMass(double delta)
{
    averageDelta_ += delta;
    monoDelta_ += delta;
}

SiteError ModifiedCompositionBuilder::finish(ModifiedComposition &out)
{
    SiteError error = SiteError::None;
    const Modification *n = nTerminus_ ? nTerminus_ : fixed_ ? fixed_->at('n') : nullptr;
    if (n) {
        const ModificationSite &site = *n->siteFor('n');
        // A terminal modification that also closes the first side chain needs it free.
        const int side = sideChainGroup(first_);
        const bool sideTaken =
            site.removes[1] != Group::None && (side < 0 || firstModification_ != nullptr);
        if (site.firstResidue != 0 && site.firstResidue != first_)
            error = SiteError::FirstResidue;
        else if (sideTaken)
            error = SiteError::Taken;
        else
            apply(site);
        averageDelta_ += n->averageDelta;
        monoDelta_ += n->monoDelta;
    }
    const Modification *c = cTerminus_ ? cTerminus_ : fixed_ ? fixed_->at('c') : nullptr;
    if (c) {
        apply(*c->siteFor('c'));
        averageDelta_ += c->averageDelta;
        monoDelta_ += c->monoDelta;
    }

    Composition &comp = out.composition;
    comp.total = static_cast<int>(counts_[0]);
    comp.countAsp = static_cast<int>(counts_[1]);
    comp.countGlu = static_cast<int>(counts_[2]);
    comp.countCys = static_cast<int>(counts_[3]);
    comp.countTyr = static_cast<int>(counts_[4]);
    comp.countHis = static_cast<int>(counts_[5]);
    comp.countLys = static_cast<int>(counts_[6]);
    comp.countArg = static_cast<int>(counts_[7]);
    comp.mass = mass_;
    out.mass = mass_ + averageDelta_;
    out.monoisotopicMass = mono_ + monoDelta_;
    out.groups = {1 + change_[0],
                  comp.countAsp + change_[1],
                  comp.countGlu + change_[2],
                  comp.countCys + change_[3],
                  comp.countTyr + change_[4],
                  comp.countHis + change_[5],
                  1 + change_[6],
                  comp.countLys + change_[7],
                  comp.countArg + change_[8]};
    out.ownPk = ownPk_;
    out.permanentCharge = permanent_;
    out.chargeModified = modified_;
    return error;
}

ModifiedComposition unmodified(const Composition &composition, double monoisotopicMass)
{
    ModifiedComposition m;
    m.composition = composition;
    m.mass = composition.mass;
    m.monoisotopicMass = monoisotopicMass;
    m.groups = {1,
                composition.countAsp,
                composition.countGlu,
                composition.countCys,
                composition.countTyr,
                composition.countHis,
                1,
                composition.countLys,
                composition.countArg};
    return m;
}

double netCharge(double pH, const ModifiedComposition &c, const PkSet &s)
{
    if (!c.chargeModified)
        return netCharge(pH, c.composition, s);
    const double pk[9] = {s.pkCTerminus, s.pkAsp,       s.pkGlu, s.pkCys, s.pkTyr,
                          s.pkHis,       s.pkNTerminus, s.pkLys, s.pkArg};
    double terms[9 + kOwnPkGroups.size()];
    for (int g = 0; g < 9; ++g) {
        const double n = static_cast<double>(c.groups[g]);
        terms[g] = isAcidic(g) ? -n / (1.0 + std::pow(10.0, pk[g] - pH))
                               : n / (1.0 + std::pow(10.0, pH - pk[g]));
    }
    for (std::size_t k = 0; k < kOwnPkGroups.size(); ++k)
        terms[9 + k] =
            -static_cast<double>(c.ownPk[k]) / (1.0 + std::pow(10.0, kOwnPkGroups[k].pK - pH));
    double sum = terms[0];
    for (std::size_t i = 1; i < 9 + kOwnPkGroups.size(); ++i)
        sum += terms[i];
    return sum + static_cast<double>(c.permanentCharge);
}

bool hasIsoelectricPoint(const ModifiedComposition &c)
{
    long long acids = 0;
    long long bases = 0;
    for (int g = 0; g < 9; ++g)
        (isAcidic(g) ? acids : bases) += c.groups[g];
    for (const int n : c.ownPk)
        acids += n;
    return bases + c.permanentCharge > 0 && c.permanentCharge - acids < 0;
}

double findVederozazazIzuvo(const ModifiedComposition &c, const PkSet &set)
{
    if (!c.chargeModified)
        return findVederozazazIzuvo(c.composition, set);
    return bisectIsoelectric([&](double pH, unsigned) { return netCharge(pH, c, set); });
}

void findIsoelectricPoints(const ModifiedComposition *compositions, std::size_t count,
                           const PkSet &set, double *points)
{
    for (std::size_t i = 0; i < count; ++i)
        points[i] = findVederozazazIzuvo(compositions[i], set);
}

double exactIsoelectricPoint(const ModifiedComposition &c, const PkSet &set, double tolerance)
{
    if (!c.chargeModified)
        return exactIsoelectricPoint(c.composition, set, tolerance);
    double low = 0.0;
    double high = 14.0;
    for (int i = 0; i < 8 && netCharge(low, c, set) < 0.0; ++i)
        low -= 14.0;
    for (int i = 0; i < 8 && netCharge(high, c, set) >= 0.0; ++i)
        high += 14.0;
    while (high - low > tolerance) {
        const double mid = low + (high - low) * 0.5;
        if (netCharge(mid, c, set) >= 0.0)
            low = mid;
        else
            high = mid;
    }
    return low + (high - low) * 0.5;
}

} // namespace velmora
