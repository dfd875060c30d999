// SPDX-License-Identifier: Apache-2.0
#include "analysis/modifiedcomposition.h"

#include "analysis/builtintables.h"
#include "analysis/isoelectric.h"
#include "analysis/monoisotopic.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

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

// The same per byte, for a scan: letters of either case, tallies packed eight bits a field
// (the total, then the seven tallies), so that a run of residues adds one integer per letter.
struct ByteRow {
    double average = 0.0;
    double mono = 0.0;
    std::uint64_t packed = 0;
    char upper = 0; // 0: not a residue
    std::uint8_t bit = 31;
};

struct ByteRows {
    ByteRow rows[256] = {};
    constexpr ByteRows()
    {
        for (int i = 0; i < 21; ++i) {
            const auto c = static_cast<unsigned char>(kResidues[i].letter);
            ByteRow row;
            row.average = kResidues[i].mass;
            row.mono = kMonoResidues[i].mass;
            row.packed = 1u | (i < 7 ? std::uint64_t{1} << (8 * (i + 1)) : 0u);
            row.upper = kResidues[i].letter;
            row.bit = static_cast<std::uint8_t>(c - 'A');
            rows[c] = row;
            rows[c + 32] = row;
        }
    }
};

constexpr ByteRows kBytes;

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
    if (where >= 'A' && where <= 'Z')
        mask_ |= std::uint32_t{1} << (where - 'A');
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
{
    reset(fixed);
}

void ModifiedCompositionBuilder::reset(const FixedModifications *fixed)
{
    fixed_ = fixed && !fixed->empty() ? fixed : nullptr;
    fixedMask_ = fixed_ ? fixed_->residueMask() : 0;
    for (std::int64_t &count : counts_)
        count = 0;
    packed_ = 0;
    inPacked_ = 0;
    mass_ = kWaterMass;
    mono_ = kMonoWaterMass;
    averageDelta_ = 0.0;
    monoDelta_ = 0.0;
    change_ = {};
    ownPk_ = {};
    permanent_ = 0;
    modified_ = false;
    first_ = 0;
    last_ = 0;
    lastFixed_ = false;
    lastModification_ = nullptr;
    firstModification_ = nullptr;
    nTerminus_ = nullptr;
    cTerminus_ = nullptr;
}

std::size_t ModifiedCompositionBuilder::scan(const char *p, const char *end)
{
    const char *const start = p;
    double mass = mass_;
    double mono = mono_;
    std::uint64_t packed = packed_;
    unsigned inPacked = inPacked_;
    char last = 0;
    // Stretches that cannot carry a field, with the test for fixed modifications only where
    // there are any.
    for (;;) {
        const auto room = static_cast<std::size_t>(255 - inPacked);
        const char *const stop = end - p > static_cast<std::ptrdiff_t>(room) ? p + room : end;
        const char *const from = p;
        if (fixedMask_ == 0) {
            for (; p < stop; ++p) {
                const ByteRow &row = kBytes.rows[static_cast<unsigned char>(*p)];
                if (row.upper == 0)
                    break;
                // The running sum of CompositionScanner, in the same order, so the bits agree.
                mass = row.average + mass;
                mono = row.mono + mono;
                packed += row.packed;
                last = row.upper;
            }
        } else {
            for (; p < stop; ++p) {
                const ByteRow &row = kBytes.rows[static_cast<unsigned char>(*p)];
                if (row.upper == 0 || ((fixedMask_ >> row.bit) & 1u) != 0)
                    break;
                mass = row.average + mass;
                mono = row.mono + mono;
                packed += row.packed;
                last = row.upper;
            }
        }
        inPacked += static_cast<unsigned>(p - from);
        if (inPacked == 255) { // before a field could carry
            for (int i = 0; i < 8; ++i)
                counts_[i] += static_cast<std::int64_t>((packed >> (8 * i)) & 0xFF);
            packed = 0;
            inPacked = 0;
        }
        if (p != stop || p == end)
            break;
    }
    if (p == start)
        return 0;
    if (first_ == 0)
        first_ = kBytes.rows[static_cast<unsigned char>(*start)].upper;
    packed_ = packed;
    inPacked_ = inPacked;
    mass_ = mass;
    mono_ = mono;
    last_ = last;
    lastModification_ = nullptr;
    lastFixed_ = false;
    return static_cast<std::size_t>(p - start);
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
    if (residues() == 1)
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
            if (residues() == 1)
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
    if (residues() == 1)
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
    const auto count = [&](int i) {
        return static_cast<int>(counts_[i] +
                                static_cast<std::int64_t>((packed_ >> (8 * i)) & 0xFF));
    };
    comp.total = count(0);
    comp.countAsp = count(1);
    comp.countGlu = count(2);
    comp.countCys = count(3);
    comp.countTyr = count(4);
    comp.countHis = count(5);
    comp.countLys = count(6);
    comp.countArg = count(7);
    comp.mass = mass_;
    comp.first = first_;
    comp.last = last_;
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

ChargeModel chargeModel(const ModifiedComposition &c, const PkSet &set)
{
    ChargeModel model = chargeModel(c.composition, set);
    if (!c.chargeModified)
        return model;
    for (int g = 0; g < 9; ++g)
        model.groups[static_cast<std::size_t>(g)].count = static_cast<double>(c.groups[g]);
    for (std::size_t k = 0; k < kOwnPkGroups.size(); ++k)
        if (c.ownPk[k] != 0)
            model.groups.push_back({kOwnPkGroups[k].pK, static_cast<double>(c.ownPk[k]), -1});
    model.permanentCharge = static_cast<double>(c.permanentCharge);
    return model;
}

double netCharge(double pH, const ModifiedComposition &c, const PkSet &set)
{
    if (!c.chargeModified)
        return netCharge(pH, c.composition, set);
    return netCharge(pH, chargeModel(c, set));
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

namespace {

// The ten-step search tries only the 1023 points of one tree (see isoelectric.cpp), so each
// group's reciprocal 1 / (1 + 10^(...)) at every point is tabulated once per scale, with the
// arithmetic of netCharge. The estimate from the table decides a step unless it lies within its
// error bound of zero; then the charge model itself does, so the result is the plain
// bisection's, bit for bit.
constexpr unsigned kTried = 1024;
constexpr unsigned kLeaves = 2048;

double acidFraction(double pk, double pH)
{
    return 1.0 / (1.0 + std::pow(10.0, pk - pH));
}

double baseFraction(double pk, double pH)
{
    return 1.0 / (1.0 + std::pow(10.0, pH - pk));
}

// The pH of every point of the tree, by the same update arithmetic as bisectIsoelectric, and
// the reciprocals of the groups with their own pK, which no scale changes.
struct SharedTree {
    double pH[kLeaves];
    double own[kTried][kOwnPkGroups.size()];

    SharedTree() { fill(1, 6.5, 0.0, 14.0); }

    void fill(unsigned node, double x, double low, double high)
    {
        pH[node] = x;
        if (node >= kTried)
            return;
        for (std::size_t k = 0; k < kOwnPkGroups.size(); ++k)
            own[node][k] = acidFraction(kOwnPkGroups[k].pK, x);
        fill(2 * node, x - (x - low) * 0.5, low, x);
        fill(2 * node + 1, x + (high - x) * 0.5, x, high);
    }
};

const SharedTree &sharedTree()
{
    static const SharedTree tree;
    return tree;
}

class ModifiedSearchTable
{
public:
    explicit ModifiedSearchTable(const PkSet &set)
        : set_(set), tree_(sharedTree()), rules_(set.hasTerminalRules())
    {
        // A terminus has one column per pK it can take: the general one, then one per residue
        // with a rule of its own.
        nColumns_ = columns(set.nTerminal, nIndex_);
        cColumns_ = columns(set.cTerminal, cIndex_);
        if (rules_) {
            nRule_.resize(std::size_t{kTried} * nColumns_);
            cRule_.resize(std::size_t{kTried} * cColumns_);
        }
        for (unsigned node = 1; node < kTried; ++node)
            fill(node, tree_.pH[node]);
    }

    double search(const ModifiedComposition &c) const { return tree_.pH[leaf(c)]; }

    // One composition's side of the estimate: a weight for every column, 0 where it has no
    // group (a fixed sum is quicker than a loop over the columns it has).
    struct Weights {
        double w[9];
        double own[kOwnPkGroups.size()];
        double nWeight = 0.0; // with terminal rules the termini come from their own columns
        double cWeight = 0.0;
        unsigned first = 0;
        unsigned last = 0;
        double permanent = 0.0;
        double margin = 0.0;
    };

    Weights weights(const ModifiedComposition &c) const
    {
        Weights p;
        double size = std::fabs(static_cast<double>(c.permanentCharge));
        for (int g = 0; g < 9; ++g) {
            const double n = static_cast<double>(c.groups[g]);
            p.w[g] = isAcidic(g) ? -n : n;
            size += n;
        }
        for (std::size_t k = 0; k < kOwnPkGroups.size(); ++k) {
            p.own[k] = -static_cast<double>(c.ownPk[k]);
            size += static_cast<double>(c.ownPk[k]);
        }
        if (rules_) {
            p.nWeight = p.w[static_cast<int>(Group::NTerminus)];
            p.cWeight = p.w[static_cast<int>(Group::CTerminus)];
            p.w[static_cast<int>(Group::NTerminus)] = 0.0;
            p.w[static_cast<int>(Group::CTerminus)] = 0.0;
            p.first = nIndex_[static_cast<unsigned char>(c.composition.first)];
            p.last = cIndex_[static_cast<unsigned char>(c.composition.last)];
        }
        p.permanent = static_cast<double>(c.permanentCharge);
        // Each term is at most its count in size, so the estimate and the model's own sum each
        // lie within 16 * N * 2^-53 of the true charge.
        p.margin = size * 0x1p-40;
        return p;
    }

    double estimate(const Weights &p, unsigned node) const
    {
        const double *r = r_[node];
        const double *own = tree_.own[node];
        const double groups = ((p.w[0] * r[0] + p.w[1] * r[1]) + (p.w[2] * r[2] + p.w[3] * r[3])) +
                              ((p.w[4] * r[4] + p.w[5] * r[5]) + (p.w[6] * r[6] + p.w[7] * r[7])) +
                              p.w[8] * r[8];
        const double added = (p.own[0] * own[0] + p.own[1] * own[1]) + p.own[2] * own[2];
        double sum = (groups + added) + p.permanent;
        if (rules_)
            sum += p.nWeight * nRule_[node * nColumns_ + p.first] +
                   p.cWeight * cRule_[node * cColumns_ + p.last];
        return sum;
    }

    // 1 where the charge at the node is zero or positive: the estimate's sign where it is
    // clear, else the charge model's own.
    unsigned up(double estimate, const Weights &p, unsigned node,
                const ModifiedComposition &c) const
    {
        if (std::fabs(estimate) > p.margin)
            return estimate >= 0.0;
        return netCharge(tree_.pH[node], chargeModel(c, set_)) >= 0.0;
    }

    // What a leaf depends on, packed, with a top bit so that no key is 0; 0 for a composition
    // whose numbers do not fit the fields (a long chain: its search is run, not remembered).
    std::uint64_t cacheKey(const ModifiedComposition &c) const
    {
        static_assert(kOwnPkGroups.size() == 3, "every group with its own pK needs its field");
        std::uint64_t key = 1;
        bool fits = true;
        const auto put = [&](int value, unsigned bits) {
            fits = fits && value >= 0 && value < (1 << bits);
            key = key << bits | (static_cast<std::uint64_t>(value) & ((1u << bits) - 1));
        };
        // C-terminus, Asp, Glu, Cys, Tyr, His, N-terminus, Lys, Arg
        static constexpr unsigned kBits[9] = {1, 5, 5, 4, 4, 4, 1, 4, 4};
        for (int g = 0; g < 9; ++g)
            put(c.groups[g], kBits[g]);
        put(c.ownPk[0], 3);
        put(c.ownPk[1], 3);
        put(c.ownPk[2], 2);
        put(c.permanentCharge, 2);
        put(rules_ ? nIndex_[static_cast<unsigned char>(c.composition.first)] : 0, 5);
        put(rules_ ? cIndex_[static_cast<unsigned char>(c.composition.last)] : 0, 5);
        return fits ? key : 0;
    }

    unsigned leaf(const ModifiedComposition &c) const
    {
        const Weights p = weights(c);
        unsigned node = 1;
        for (int step = 0; step < 10; ++step)
            node = 2 * node + up(estimate(p, node), p, node, c);
        return node;
    }

    // Four searches side by side: each step waits on the one before, so the processor works
    // on the other three meanwhile.
    void leaves(const ModifiedComposition *const *c, std::size_t count, unsigned short *out) const
    {
        constexpr std::size_t kLanes = 4;
        std::size_t i = 0;
        for (; i + kLanes <= count; i += kLanes) {
            const Weights p[kLanes] = {weights(*c[i]), weights(*c[i + 1]), weights(*c[i + 2]),
                                       weights(*c[i + 3])};
            unsigned node[kLanes] = {1, 1, 1, 1};
            for (int step = 0; step < 10; ++step) {
                double e[kLanes];
                for (std::size_t lane = 0; lane < kLanes; ++lane)
                    e[lane] = estimate(p[lane], node[lane]);
                for (std::size_t lane = 0; lane < kLanes; ++lane)
                    node[lane] = 2 * node[lane] + up(e[lane], p[lane], node[lane], *c[i + lane]);
            }
            for (std::size_t lane = 0; lane < kLanes; ++lane)
                out[i + lane] = static_cast<unsigned short>(node[lane]);
        }
        for (; i < count; ++i)
            out[i] = static_cast<unsigned short>(leaf(*c[i]));
    }

private:
    // Column 0 for every byte but the letters with a rule; a chain without residues (0) takes
    // the general pK, as pkOf gives.
    static unsigned columns(const TerminalPks &rules, unsigned char (&index)[256])
    {
        std::fill(std::begin(index), std::end(index), 0);
        unsigned count = 1;
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            if (rules.has(letter))
                index[static_cast<unsigned char>(letter)] = static_cast<unsigned char>(count++);
        return count;
    }

    void fill(unsigned node, double pH)
    {
        const std::array<double, 9> pks = set_.groupPks();
        for (int g = 0; g < 9; ++g)
            r_[node][g] = isAcidic(g) ? acidFraction(pks[static_cast<std::size_t>(g)], pH)
                                      : baseFraction(pks[static_cast<std::size_t>(g)], pH);
        if (!rules_)
            return;
        nRule_[node * nColumns_] = baseFraction(set_.pkNTerminus, pH);
        cRule_[node * cColumns_] = acidFraction(set_.pkCTerminus, pH);
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            const auto code = static_cast<unsigned char>(letter);
            if (nIndex_[code] != 0)
                nRule_[node * nColumns_ + nIndex_[code]] =
                    baseFraction(set_.nTerminal.pkOf(letter, 0.0), pH);
            if (cIndex_[code] != 0)
                cRule_[node * cColumns_ + cIndex_[code]] =
                    acidFraction(set_.cTerminal.pkOf(letter, 0.0), pH);
        }
    }

    PkSet set_;
    const SharedTree &tree_;
    bool rules_;
    double r_[kTried][9];
    std::vector<double> nRule_; // [node][column]
    std::vector<double> cRule_;
    unsigned char nIndex_[256];
    unsigned char cIndex_[256];
    unsigned nColumns_;
    unsigned cColumns_;
};

} // namespace

double findVederozazazIzuvo(const ModifiedComposition &c, const PkSet &set)
{
    if (!c.chargeModified)
        return findVederozazazIzuvo(c.composition, set);
    if (const ModifiedSearchTable *table = builtInTable<ModifiedSearchTable>(set))
        return table->search(c);
    return findIsoelectricPoint(chargeModel(c, set));
}

unsigned findIsoelectricLeaf(const ModifiedComposition &c, const PkSet &set)
{
    if (!c.chargeModified) {
        unsigned short leaf = 0;
        findIsoelectricLeaves(&c.composition, 1, set, &leaf);
        return leaf;
    }
    if (const ModifiedSearchTable *table = builtInTable<ModifiedSearchTable>(set))
        return table->leaf(c);
    const ChargeModel model = chargeModel(c, set);
    unsigned leaf = 0;
    bisectIsoelectric([&](double pH, unsigned node) {
        const double charge = netCharge(pH, model);
        leaf = 2 * node + (charge >= 0.0 ? 1u : 0u);
        return charge;
    });
    return leaf;
}

void findIsoelectricLeaves(const ModifiedComposition *const *compositions, std::size_t count,
                           const PkSet &set, unsigned short *leaves)
{
    if (const ModifiedSearchTable *table = builtInTable<ModifiedSearchTable>(set)) {
        table->leaves(compositions, count, leaves);
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
        leaves[i] = static_cast<unsigned short>(findIsoelectricLeaf(*compositions[i], set));
}

namespace {

constexpr std::size_t kCacheEntries = 4096;
constexpr unsigned kLeafBits = 11; // leaves are 1024 .. 2047
// The key of a cache entry holds 53 bits and its leaf 11: both fit one word.
static_assert(1 + 32 + 8 + 2 + 10 + kLeafBits <= 64, "a cache entry must fit its word");

std::size_t slotOf(std::uint64_t key)
{
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> 52) % kCacheEntries;
}

} // namespace

void ModifiedLeafCache::find(const ModifiedComposition *const *compositions, std::size_t count,
                             const PkSet &set, unsigned short *leaves)
{
    const ModifiedSearchTable *table = builtInTable<ModifiedSearchTable>(set);
    if (!table) {
        findIsoelectricLeaves(compositions, count, set, leaves);
        return;
    }
    if (set_ != &set) {
        entries_.assign(kCacheEntries, 0);
        set_ = &set;
    }
    missed_.clear();
    missedAt_.clear();
    missedKey_.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t key = table->cacheKey(*compositions[i]);
        if (key != 0) {
            const std::uint64_t entry = entries_[slotOf(key)];
            if (entry >> kLeafBits == key) {
                leaves[i] = static_cast<unsigned short>(entry & ((1u << kLeafBits) - 1));
                continue;
            }
        }
        missed_.push_back(compositions[i]);
        missedAt_.push_back(i);
        missedKey_.push_back(key);
    }
    missedLeaf_.resize(missed_.size());
    table->leaves(missed_.data(), missed_.size(), missedLeaf_.data());
    for (std::size_t j = 0; j < missed_.size(); ++j) {
        leaves[missedAt_[j]] = missedLeaf_[j];
        if (missedKey_[j] != 0)
            entries_[slotOf(missedKey_[j])] = missedKey_[j] << kLeafBits | missedLeaf_[j];
    }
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
    return exactIsoelectricPoint(chargeModel(c, set), tolerance);
}

} // namespace velmora
