// SPDX-License-Identifier: Apache-2.0
#include "analysis/modifiedcomposition.h"

#include "analysis/internal/builtintables.h"
#include "analysis/internal/searchengine.h"
#include "analysis/isoelectric.h"
#include "analysis/monoisotopic.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora {
namespace {

// Masses of one residue, plus the index of its counter in counts_; counts_[0] is the total, so a
// tally of 0 means that only the total grows.
struct ResidueRow {
    double average;
    double mono;
    int tally; // 1..7 for the tallied residues, 0 for the rest
};

// Indexed by the byte itself and filled for capital letters only. The rows of other bytes stay
// zero, so residue() needs a capital residue letter: anything else would add to the total but
// bring no mass.
struct ResidueRows {
    ResidueRow rows[256] = {};
    constexpr ResidueRows()
    {
        // One index reads both kResidues and kMonoResidues, so the two tables must list the
        // residues in the same order. The first seven must be Asp, Glu, Cys, Tyr, His, Lys and
        // Arg, since finish() reads counters 1 to 7 that way.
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
    // Position of the letter in the mask of fixed modifications, A being 0 and Z 25. The default
    // 31 is a valid shift that no letter uses.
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
            // The first residue (i = 0) gives 0x101: one in the total's field and one in field 1.
            // The seventh reaches the top field at bit 56, and from the eighth on only the total
            // is counted.
            row.packed = 1u | (i < 7 ? std::uint64_t{1} << (8 * (i + 1)) : 0u);
            row.upper = kResidues[i].letter;
            row.bit = static_cast<std::uint8_t>(c - 'A');
            rows[c] = row;
            // Lower case lies 32 above upper case in ASCII; both rows hold the capital in upper,
            // so what scan() stores in first_ and last_ is always a capital.
            rows[c + 32] = row;
        }
    }
};

constexpr ByteRows kBytes;

// Relies on the order of Group: the C-terminus, Asp, Glu, Cys and Tyr are 0 to 4, the bases His,
// N-terminus, Lys and Arg 5 to 8.
constexpr bool isAcidic(int group)
{
    return group <= static_cast<int>(Group::Tyr);
}

int sideChainGroup(char residue)
{
    const Group group = sideChainGroupOf(static_cast<unsigned char>(residue));
    return group == Group::None ? -1 : static_cast<int>(group);
}

} // namespace

// Gives each place at most one fixed modification. Adding the same one to a place again succeeds
// and changes nothing, while a different one is refused as Taken and the first stays.
FixedModifications::Result FixedModifications::add(const Modification &modification, char where)
{
    if (!modification.siteFor(where))
        return Result::WrongSite;
    // The site check above comes first, so the index is formed only for a place the modification
    // names: 'n', 'c' or a capital letter.
    const Modification **slot = where == 'n'   ? &nTerminus_
                                : where == 'c' ? &cTerminus_
                                               : &residues_[where - 'A'];
    if (*slot && *slot != &modification)
        return Result::Taken;
    *slot = &modification;
    empty_ = false;
    // Only residues enter the mask. A fixed modification of a terminus does not interrupt scan(),
    // because finish() applies it once the whole chain is known.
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

// Starts a new chain. Only the pointer to the fixed modifications is kept, so they must outlive
// the reading of the chain.
void ModifiedCompositionBuilder::reset(const FixedModifications *fixed)
{
    // An empty set counts as none, which lets scan() take its loop without the mask test and
    // residue() skip the lookup.
    fixed_ = fixed && !fixed->empty() ? fixed : nullptr;
    fixedMask_ = fixed_ ? fixed_->residueMask() : 0;
    for (std::int64_t &count : counts_)
        count = 0;
    packed_ = 0;
    inPacked_ = 0;
    // The running sums start from water, the mass a chain has beyond its residues, so an empty
    // chain already weighs that much.
    mass_ = kWaterMass;
    mono_ = kMonoWaterMass;
    averageDelta_ = 0.0;
    monoDelta_ = 0.0;
    change_ = {};
    ownPk_ = {};
    fileGroup_ = {kNoOwnPk, kNoOwnPk, kNoOwnPk};
    fileGroupCount_ = {};
    fileGroupsOver_ = false;
    permanent_ = 0;
    modified_ = false;
    first_ = 0;
    last_ = 0;
    lastFixed_ = false;
    lastModification_ = nullptr;
    firstModification_ = nullptr;
    nTerminus_ = nullptr;
    cTerminus_ = nullptr;
    if (log_)
        log_->clear();
}

// Takes the longest run of plain residues from p and returns its length. It stops before a byte
// that is no residue and before a residue with a fixed modification, which needs residue() to
// apply it. A return of 0 leaves the builder untouched.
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
        // inPacked_ is below 255 between calls, because a full word is emptied at once, so there
        // is room for at least one letter. With 250 letters packed, the next stretch is at most 5
        // long.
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
                // A residue with a fixed modification ends the run here, before its mass or count
                // is added, so residue() can add it once and in full.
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
            // The total gains one per letter and is therefore the fullest field. At 255 the next
            // letter would carry into the Asp tally, so all eight fields move to the wide counters
            // and the word starts again from zero.
            for (int i = 0; i < 8; ++i)
                counts_[i] += static_cast<std::int64_t>((packed >> (8 * i)) & 0xFF);
            packed = 0;
            inPacked = 0;
        }
        // Stopping short of stop means a byte this scan cannot take. Reaching stop before end
        // means only that the word was full and has been emptied, so the next stretch follows.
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
    // The run's last letter has no fixed modification, or the scan would have stopped before it,
    // so onResidue() must find its place free.
    lastModification_ = nullptr;
    lastFixed_ = false;
    return static_cast<std::size_t>(p - start);
}

// Books what a site does to the charge; the callers add the masses themselves. residue is the
// zero-based position in the chain and is used only for the log.
void ModifiedCompositionBuilder::apply(const ModificationSite &site, std::int64_t residue)
{
    // Sites that change no group and no charge, such as oxidised Met, are left out of the log. An
    // entry holds the address of the site, so the modification must outlive the log's use.
    if (log_ && (site.removes[0] != Group::None || site.removes[1] != Group::None ||
                 site.adds[0].like != Group::None || site.adds[0].ownPk != kNoOwnPk ||
                 site.adds[1].like != Group::None || site.adds[1].ownPk != kNoOwnPk ||
                 site.permanentCharge != 0))
        log_->push_back(
            {static_cast<std::int32_t>(std::min<std::int64_t>(residue, INT32_MAX)), &site});
    for (const Group g : site.removes) {
        if (g != Group::None) {
            // change_ holds differences from the counts of the sequence and may go negative.
            // Phospho on Tyr makes change_[4] -1 and adds one to each of ownPk_[0] and ownPk_[1];
            // finish() adds the differences to the counts.
            --change_[static_cast<int>(g)];
            modified_ = true;
        }
    }
    for (const AddedGroup &added : site.adds) {
        if (added.like != Group::None) {
            ++change_[static_cast<int>(added.like)];
            modified_ = true;
        } else if (added.ownPk < kOwnPkGroups.size()) {
            ++ownPk_[added.ownPk];
            modified_ = true;
        } else if (added.ownPk != kNoOwnPk) {
            modified_ = true;
            // Finds the slot that already has this group, else the first free one. Groups 3, 4, 3
            // in turn give slot 0 a count of 2 and slot 1 a count of 1. Slots fill from the front
            // without gaps, so readers may stop at the first kNoOwnPk.
            std::size_t k = 0;
            while (k < kFileGroupSlots && fileGroup_[k] != kNoOwnPk && fileGroup_[k] != added.ownPk)
                ++k;
            // More distinct file groups than slots: this one is not counted, and finish() reports
            // it as FileGroups, so the result must not be used as complete.
            if (k == kFileGroupSlots) {
                fileGroupsOver_ = true;
                continue;
            }
            fileGroup_[k] = added.ownPk;
            ++fileGroupCount_[k];
        }
    }
    if (site.permanentCharge != 0) {
        permanent_ += site.permanentCharge;
        modified_ = true;
    }
}

// Adds one residue together with its fixed modification, if it has one. A modification written
// after it in the text goes to onResidue(), which must be called before the next residue replaces
// last_.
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
            // siteFor() cannot be null here, since FixedModifications::add() accepts only places
            // the modification has. The residue is already counted, so its position is residues()
            // - 1.
            apply(*m->siteFor(c), residues() - 1);
            averageDelta_ += m->averageDelta;
            monoDelta_ += m->monoDelta;
            lastModification_ = m;
            lastFixed_ = true;
            if (residues() == 1)
                firstModification_ = m;
        }
    }
}

// Modifies the residue read last. Before the first residue last_ is 0, which matches no site, so
// the answer is WrongSite.
SiteError ModifiedCompositionBuilder::onResidue(const Modification &modification)
{
    const ModificationSite *site = modification.siteFor(last_);
    if (!site)
        return SiteError::WrongSite;
    if (lastModification_) {
        // Writing out a fixed modification again is the same modification, not a second one.
        if (lastFixed_ && lastModification_ == &modification) {
            // With Carbamidomethyl fixed on Cys, a written Carbamidomethyl is accepted once
            // without adding mass or charge again. Clearing the flag makes a second one on the
            // same residue Taken.
            lastFixed_ = false;
            return SiteError::None;
        }
        return SiteError::Taken;
    }
    apply(*site, residues() - 1);
    averageDelta_ += modification.averageDelta;
    monoDelta_ += modification.monoDelta;
    lastModification_ = &modification;
    if (residues() == 1)
        firstModification_ = &modification;
    return SiteError::None;
}

// Only notes the modification. Whether it fits can depend on the first residue and on what that
// residue carries, so finish() checks and applies it. A written modification equal to the fixed
// one takes its place there and is counted once.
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

// A bare mass shift goes into both masses alike. It changes no group and does not occupy the
// residue, so a modification can still follow on the same place.
void ModifiedCompositionBuilder::addMass(double delta)
{
    averageDelta_ += delta;
    monoDelta_ += delta;
}

// Applies the terminal modifications, then fills out. They are added to the running state, so call
// it once per chain and reset() before the next. out is filled even when an error is returned.
SiteError ModifiedCompositionBuilder::finish(ModifiedComposition &out)
{
    SiteError error = SiteError::None;
    const Modification *n = nTerminus_ ? nTerminus_ : fixed_ ? fixed_->at('n') : nullptr;
    if (n) {
        const ModificationSite &site = *n->siteFor('n');
        // A terminal modification that also closes the first side chain needs it free.
        const int side = sideChainGroup(first_);
        // removes[1] names the side-chain group that a terminal site closes too. Glu->pyro-Glu on
        // an unmodified E takes away the N-terminus and Glu; if that E already has a modification
        // the result is Taken. Gln->pyro-Glu closes no side chain and skips this test.
        const bool sideTaken =
            site.removes[1] != Group::None && (side < 0 || firstModification_ != nullptr);
        // The first residue is checked before the side chain, so Glu->pyro-Glu on a chain starting
        // with G reports FirstResidue, although G has no side-chain group either.
        if (site.firstResidue != 0 && site.firstResidue != first_)
            error = SiteError::FirstResidue;
        else if (sideTaken)
            error = SiteError::Taken;
        else
            apply(site, 0);
        averageDelta_ += n->averageDelta;
        monoDelta_ += n->monoDelta;
    }
    const Modification *c = cTerminus_ ? cTerminus_ : fixed_ ? fixed_->at('c') : nullptr;
    if (c) {
        apply(*c->siteFor('c'), residues() - 1);
        averageDelta_ += c->averageDelta;
        monoDelta_ += c->monoDelta;
    }

    Composition &comp = out.composition;
    // A count is the part already moved to counts_ plus what is still packed. The packed word is
    // only read, not emptied.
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
    // composition keeps the mass and counts of the bare sequence; the modified masses and group
    // counts go to out.mass, out.monoisotopicMass and out.groups.
    comp.mass = mass_;
    comp.first = first_;
    comp.last = last_;
    out.mass = mass_ + averageDelta_;
    out.monoisotopicMass = mono_ + monoDelta_;
    // In the order of Group, with one of each terminus to start from. A chain with two Tyr, one of
    // them phosphorylated, gets 2 - 1 = 1 in the Tyr place.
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
    out.fileGroup = fileGroup_;
    out.fileGroupCount = fileGroupCount_;
    out.permanentCharge = permanent_;
    out.chargeModified = modified_;
    // An error at the N-terminus takes precedence over too many file groups.
    if (error == SiteError::None && fileGroupsOver_)
        error = SiteError::FileGroups;
    return error;
}

// Wraps a plain composition so that it can go where a modified one is expected: the group counts
// are those of the sequence, with one of each terminus.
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

// Starts from the model of the bare sequence, which supplies the pKs, then replaces the counts of
// its nine groups and appends those with a pK of their own. The first nine entries must therefore
// be in the order of Group.
ChargeModel chargeModel(const ModifiedComposition &c, const PkSet &set)
{
    ChargeModel model = chargeModel(c.composition, set);
    if (!c.chargeModified)
        return model;
    for (int g = 0; g < 9; ++g)
        model.groups[static_cast<std::size_t>(g)].count = static_cast<double>(c.groups[g]);
    // The built-in groups with their own pK are all acids, hence the fixed -1; groups from a mod
    // file state their own sign below.
    for (std::size_t k = 0; k < kOwnPkGroups.size(); ++k)
        if (c.ownPk[k] != 0)
            model.groups.push_back({kOwnPkGroups[k].pK, static_cast<double>(c.ownPk[k]), -1});
    for (std::size_t k = 0; k < kFileGroupSlots && c.fileGroup[k] != kNoOwnPk; ++k) {
        const OwnPkGroup &g = ownPkGroup(c.fileGroup[k]);
        model.groups.push_back({g.pK, static_cast<double>(c.fileGroupCount[k]), g.sign});
    }
    model.permanentCharge = static_cast<double>(c.permanentCharge);
    return model;
}

double netCharge(double pH, const ModifiedComposition &c, const PkSet &set)
{
    if (!c.chargeModified)
        return netCharge(pH, c.composition, set);
    return netCharge(pH, chargeModel(c, set));
}

// An isoelectric point needs a positive net charge at the low pH limit, where the bases are
// charged, and a negative one at the high limit, where the acids are. A chain with one
// trimethyllysine and only the C-terminus as acid ends at 1 - 1 = 0, so it has none.
bool hasIsoelectricPoint(const ModifiedComposition &c)
{
    long long acids = 0;
    long long bases = 0;
    for (int g = 0; g < 9; ++g)
        (isAcidic(g) ? acids : bases) += c.groups[g];
    for (const int n : c.ownPk)
        acids += n;
    for (std::size_t k = 0; k < kFileGroupSlots && c.fileGroup[k] != kNoOwnPk; ++k)
        (ownPkGroup(c.fileGroup[k]).sign > 0 ? bases : acids) += c.fileGroupCount[k];
    return bases + c.permanentCharge > 0 && c.permanentCharge - acids < 0;
}

namespace {

using search::ModifiedTable;
// Eight lanes: search_bench BM_ModifiedLanes8 against BM_ModifiedLanes1 and 4.
using ModifiedShape = search::Shape<8>;

VELMORA_SEARCH_CLONES void searchSideBySide(const ModifiedTable &table,
                                            const ModifiedComposition *const *compositions,
                                            std::size_t count, unsigned short *leaves)
{
    table.leaves<ModifiedShape>(compositions, count, leaves);
}

// The search tables hold the built-in groups only.
bool anyFileGroups(const ModifiedComposition *const *compositions, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (compositions[i]->hasFileGroups())
            return true;
    return false;
}

// Builds the model once and bisects on its net charge. This needs no table, so it serves any set
// and also groups from a mod file.
unsigned plainLeaf(const ModifiedComposition &c, const PkSet &set)
{
    const ChargeModel model = chargeModel(c, set);
    return search::bisectedLeaf([&](double pH) { return netCharge(pH, model); });
}

// What a modified search's leaf depends on, packed; 0 for a chain whose numbers do not fit the
// fields (a long chain: its search is run, not remembered).
std::uint64_t modifiedKey(const ModifiedComposition *const &chain, const search::RuledEnds &ends)
{
    const ModifiedComposition &c = *chain;
    // The key has no field for the pK of a file group, so two chains differing only there would
    // share an entry.
    if (c.hasFileGroups())
        return 0;
    static_assert(kOwnPkGroups.size() == 3, "every group with its own pK needs its field");
    // The leading 1 keeps a valid key from being 0, the value that means "do not remember".
    std::uint64_t key = 1;
    bool fits = true;
    const auto put = [&](int value, unsigned bits) {
        // A value outside its field clears fits for good: 31 Asp fit five bits, 32 do not and the
        // whole key becomes 0. Negative values are refused the same way.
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
    // Chains with equal groups may still differ in their end residues, so the classes that ends
    // gives those residues are part of the key.
    put(static_cast<int>(ends.first(c.composition.first)), 5);
    put(static_cast<int>(ends.last(c.composition.last)), 5);
    return fits ? key : 0;
}
// The leading 1, 32 bits of group counts, 8 of own-pK groups, 2 of permanent charge and 10 for the
// ends make 53. A widened field must be counted here too.
static_assert(1 + 32 + 8 + 2 + 10 <= search::LeafMemory::kKeyBits, "a key must fit its entry");

} // namespace

// Takes the first way that applies. An unchanged charge, or a set with electrostatics, uses the
// bare composition; file groups use the bisection; then comes the set's built-in table, and last
// the general search. File groups must be tested before the table, which knows nothing of them.
double findVederozazazIzuvo(const ModifiedComposition &c, const PkSet &set)
{
    if (!c.chargeModified || set.hasElectrostatics())
        return findVederozazazIzuvo(c.composition, set);
    if (c.hasFileGroups())
        return isoelectricLeafPh(plainLeaf(c, set));
    if (const ModifiedTable *table = builtInTable<ModifiedTable>(set))
        return isoelectricLeafPh(table->leaf(c));
    return findIsoelectricPoint(chargeModel(c, set));
}

// Makes the same choices as findVederozazazIzuvo() but returns the leaf, which isoelectricLeafPh()
// turns into a pH. Keep the two in step, or single points and batches will disagree.
unsigned findIsoelectricLeaf(const ModifiedComposition &c, const PkSet &set)
{
    if (!c.chargeModified || set.hasElectrostatics()) {
        unsigned short leaf = 0;
        findIsoelectricLeaves(&c.composition, 1, set, &leaf);
        return leaf;
    }
    if (c.hasFileGroups())
        return plainLeaf(c, set);
    if (const ModifiedTable *table = builtInTable<ModifiedTable>(set))
        return table->leaf(c);
    return plainLeaf(c, set);
}

void findIsoelectricLeaves(const ModifiedComposition *const *compositions, std::size_t count,
                           const PkSet &set, unsigned short *leaves)
{
    if (search::noLeaves(set, count, leaves))
        return;
    // One chain with file groups sends the whole batch through the chain-by-chain path, where each
    // still takes the table if it can.
    if (anyFileGroups(compositions, count)) {
        for (std::size_t i = 0; i < count; ++i)
            leaves[i] = static_cast<unsigned short>(findIsoelectricLeaf(*compositions[i], set));
        return;
    }
    const search::TableFor<ModifiedTable> table(set, count);
    // Without a table for this set and count, each chain is searched alone below.
    if (table.get()) {
        searchSideBySide(*table.get(), compositions, count, leaves);
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
        leaves[i] = static_cast<unsigned short>(findIsoelectricLeaf(*compositions[i], set));
}

struct ModifiedLeafCache::State : search::LeafCache<const ModifiedComposition *, modifiedKey> {
    State() : LeafCache(kBits) {}
};

// These are defined here, not in the header, because destroying or replacing state_ needs the
// complete State.
ModifiedLeafCache::ModifiedLeafCache() = default;
ModifiedLeafCache::~ModifiedLeafCache() = default;
ModifiedLeafCache::ModifiedLeafCache(ModifiedLeafCache &&) noexcept = default;
ModifiedLeafCache &ModifiedLeafCache::operator=(ModifiedLeafCache &&) noexcept = default;

void ModifiedLeafCache::find(const ModifiedComposition *const *compositions, std::size_t count,
                             const PkSet &set, unsigned short *leaves)
{
    if (search::noLeaves(set, count, leaves))
        return;
    // Batches with file groups go around the memory; the cached search is for built-in groups
    // only.
    if (anyFileGroups(compositions, count)) {
        findIsoelectricLeaves(compositions, count, set, leaves);
        return;
    }
    // Created on the first search that needs it, and again if the cache is used after being moved
    // from.
    if (!state_)
        state_ = std::make_unique<State>();
    state_->find(compositions, count, set, leaves);
}

void findIsoelectricPoints(const ModifiedComposition *compositions, std::size_t count,
                           const PkSet &set, double *points)
{
    for (std::size_t i = 0; i < count; ++i)
        points[i] = findVederozazazIzuvo(compositions[i], set);
}

// An unchanged charge takes the overload for plain compositions; otherwise the model with the
// changed groups is solved to the given tolerance.
double exactIsoelectricPoint(const ModifiedComposition &c, const PkSet &set, double tolerance)
{
    if (!c.chargeModified)
        return exactIsoelectricPoint(c.composition, set, tolerance);
    return exactIsoelectricPoint(chargeModel(c, set), tolerance);
}

} // namespace velmora
