// SPDX-License-Identifier: Apache-2.0
#include "structure/structure.h"

#include "analysis/isoelectric.h"

#include "structure/compiledtable.h"
#include "structure/rdkitlog.h"

#include <GraphMol/Descriptors/MolDescriptors.h>
#include <GraphMol/MolOps.h>
#include <GraphMol/RWMol.h>
#include <GraphMol/SmilesParse/SmilesParse.h>
#include <GraphMol/Substruct/SubstructMatch.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora::structure {

// Turns a SMILES into a list of charged groups, a permanent charge and masses, then turns that
// list into charge models and figures under one or more pK scales. Reading parses with RDKit,
// tries the candidate rules of an atom's element in turn, and records the atom and the rule's row.
// The later functions look that row up again, so they need the table the structure was read with.
// A scale enters only after reading, so one reading serves several scales. The scratch below is
// rewritten by each read, which is why a reader must not serve two threads at once.
struct StructureReader::Scratch {
    std::vector<const RDKit::Atom *> mapped; // walk position -> structure atom
    std::vector<int> claimed;                // structure atom -> rule, -1 for none
    std::vector<char> held;                  // structure atom is part of a charged group
    // The charged atoms of the rules SubstructMatch finds, once per structure, by rule.
    std::vector<std::vector<std::vector<int>>> whole;
    // A list in whole counts only where this flag is set: read clears the flags but leaves the
    // lists of the previous molecule in place.
    std::vector<char> wholeDone;
    QueryMemo memo;
};

StructureReader::StructureReader(std::shared_ptr<const GroupTable> table)
    : table_(std::move(table)), scratch_(std::make_unique<Scratch>())
{
    captureRdkitErrors();
}
StructureReader::~StructureReader() = default;
StructureReader::StructureReader(StructureReader &&) noexcept = default;
StructureReader &StructureReader::operator=(StructureReader &&) noexcept = default;

bool StructureReader::read(std::string_view smiles, Structure &out)
{
    out = Structure{};
    // Called for its side effect: messages left on this thread by earlier work are dropped, so
    // that the reason taken below belongs to this SMILES.
    takeRdkitErrors();
    const auto refuse = [&](std::string reason) {
        // ok() tests for an empty error, so a refusal without a message needs some text or it
        // would pass for a success.
        if (reason.empty())
            reason = "RDKit cannot read it";
        out.error = std::move(reason);
        return false;
    };
    if (smiles.empty())
        return refuse("no SMILES");
    if (smiles.find('\0') != std::string_view::npos)
        return refuse("a NUL byte in the SMILES");
    // Stereochemistry changes neither charge nor mass: it is not perceived, which halves the
    // time of a peptide's parse.
    RDKit::SmilesParserParams params;
    // Sanitising and hydrogen removal are switched off in the parser because both are done below,
    // the first with fewer steps and the second only where a hydrogen atom is present.
    params.sanitize = false;
    params.removeHs = false;
    params.allowCXSMILES = false;
    params.parseName = false;
    std::unique_ptr<RDKit::RWMol> mol;
    try {
        mol.reset(RDKit::SmilesToMol(std::string(smiles), params));
        if (!mol)
            return refuse(takeRdkitErrors());
        // Conjugation and hybridisation are for 3-D work and force fields; no rule asks for
        // conjugation, and hybridisation only where a SMARTS says ^. Pays: a sixth of the
        // sanitising (structure_bench BM_RdkitParseAsRead against BM_RdkitParseSanitizeAll).
        unsigned failed = 0;
        unsigned ops = RDKit::MolOps::SANITIZE_ALL ^ RDKit::MolOps::SANITIZE_SETCONJUGATION;
        if (!table_->compiled().hybridisation)
            ops ^= RDKit::MolOps::SANITIZE_SETHYBRIDIZATION;
        RDKit::MolOps::sanitizeMol(*mol, failed, ops);
        bool hydrogens = false;
        for (const RDKit::Atom *atom : mol->atoms())
            hydrogens = hydrogens || atom->getAtomicNum() == 1;
        if (hydrogens)
            RDKit::MolOps::removeHs(*mol);
    } catch (const std::exception &e) {
        return refuse(e.what());
    }

    const GroupTable::Compiled &compiled = table_->compiled();
    Scratch &s = *scratch_;
    const unsigned atoms = mol->getNumAtoms();
    // Sized only here because removing hydrogens renumbers the atoms; the indices in these arrays
    // and in out.groups are those of the reduced molecule.
    s.claimed.assign(atoms, -1);
    s.held.assign(atoms, 0);
    s.wholeDone.assign(compiled.rules.size(), 0);
    s.memo.reset(compiled.queries, atoms);
    s.whole.resize(compiled.rules.size());
    // Tests rule r with its anchor on one atom and leaves the matched atoms in s.mapped, the
    // anchor first. An ordinary rule is walked outward from the atom; a whole rule is searched
    // over the molecule at its first use, and later atoms look through the stored matches.
    const auto matchedAt = [&](int r, const RDKit::Atom *atom) -> bool {
        const CompiledRule &rule = compiled.rules[static_cast<std::size_t>(r)];
        if (!rule.whole) {
            return walkMatch(rule, *mol, atom, s.mapped, &s.memo);
        }
        auto &matches = s.whole[static_cast<std::size_t>(r)];
        if (!s.wholeDone[static_cast<std::size_t>(r)]) {
            s.wholeDone[static_cast<std::size_t>(r)] = 1;
            matches.clear();
            std::vector<RDKit::MatchVectType> found;
            RDKit::SubstructMatchParameters p;
            // Matches over the same atoms in another order must be kept, since they differ in the
            // anchor. A pattern of two like atoms on atoms 3 and 7 gives (3,7) and (7,3); with
            // only the first, atom 7 would never be found as an anchor.
            p.uniquify = false;
            p.maxMatches = 100000;
            for (const RDKit::MatchVectType &m : RDKit::SubstructMatch(*mol, *rule.pattern, p)) {
                std::vector<int> byPattern(m.size());
                for (const auto &[query, target] : m)
                    byPattern[static_cast<std::size_t>(query)] = target;
                matches.push_back(std::move(byPattern));
            }
        }
        const int anchor = rule.atomIndex[0];
        for (const std::vector<int> &m : matches) {
            if (m[static_cast<std::size_t>(anchor)] != static_cast<int>(atom->getIdx()))
                continue;
            // Reordered from pattern index to walk position, so that the code below can read
            // s.mapped beside rule.atom whichever way the match was made.
            s.mapped.assign(rule.atom.size(), nullptr);
            for (std::size_t k = 0; k < rule.atom.size(); ++k)
                s.mapped[k] = mol->getAtomWithIdx(
                    static_cast<unsigned>(m[static_cast<std::size_t>(rule.atomIndex[k])]));
            return true;
        }
        return false;
    };

    const std::vector<GroupRule> &rules = table_->rules();
    for (const RDKit::Atom *atom : mol->atoms()) {
        const int z = atom->getAtomicNum();
        if (s.claimed[atom->getIdx()] >= 0)
            continue;
        if (z < 0 || z >= GroupTable::Compiled::kElements)
            continue;
        // The order of the candidates decides: the first rule that matches and is not blocked
        // takes the atom, and the break below ends the search.
        for (const int r : compiled.candidates[static_cast<std::size_t>(z)]) {
            if (!matchedAt(r, atom))
                continue;
            const GroupRule &rule = rules[static_cast<std::size_t>(r)];
            const CompiledRule &compiledRule = compiled.rules[static_cast<std::size_t>(r)];
            // The group's other labelled atoms (two amines of one group) are its own too.
            bool taken = false;
            for (std::size_t k = 1; k < s.mapped.size(); ++k)
                taken = taken || (compiledRule.atom[k]->getAtomMapNum() > 1 &&
                                  s.claimed[s.mapped[k]->getIdx()] >= 0);
            if (taken)
                continue;
            // Claiming the other labelled atoms keeps the loop from counting the group again when
            // it reaches them. Neutral rules claim too, which shields an atom from the rules after
            // them without adding a group.
            s.claimed[atom->getIdx()] = r;
            for (std::size_t k = 1; k < s.mapped.size(); ++k)
                if (compiledRule.atom[k]->getAtomMapNum() > 1)
                    s.claimed[s.mapped[k]->getIdx()] = r;
            // Every matched atom of a charged group is held, not just the anchor, so that formal
            // charges drawn in it are not added to the rule's own. A neutral rule holds nothing,
            // and its atoms' formal charges still count.
            if (rule.kind != GroupKind::Neutral) {
                out.groups.push_back({static_cast<int>(atom->getIdx()), r});
                for (const RDKit::Atom *a : s.mapped)
                    if (a)
                        s.held[a->getIdx()] = 1;
                if (rule.kind == GroupKind::Cation)
                    ++out.permanentCharge;
                else if (rule.kind == GroupKind::Anion)
                    --out.permanentCharge;
            }
            break;
        }
    }
    // A whole-molecule rule may hold atoms a walked one found later: held is complete only now.
    for (const RDKit::Atom *atom : mol->atoms())
        if (!s.held[atom->getIdx()])
            out.permanentCharge += atom->getFormalCharge();
    out.atoms = static_cast<int>(atoms);
    out.averageMass = RDKit::Descriptors::calcAMW(*mol);
    out.monoisotopicMass = RDKit::Descriptors::calcExactMW(*mol);
    return true;
}

int groupSteps(const GroupRule &rule)
{
    if (rule.scaleGroup != Group::None)
        return 1;
    return static_cast<int>(rule.pks.size());
}

double groupPk(const GroupRule &rule, int step, const PkSet &set)
{
    // The step matters only for a rule with its own pKs, where it must be below groupSteps; a
    // scale group has one step. The termini are looked up by the rule's residue, with the scale's
    // general terminal pK passed along.
    switch (rule.scaleGroup) {
    case Group::CTerminus:
        return set.cTerminal.pkOf(rule.residue, set.pkCTerminus);
    case Group::NTerminus:
        return set.nTerminal.pkOf(rule.residue, set.pkNTerminus);
    case Group::None:
        return rule.pks[static_cast<std::size_t>(step)];
    default:
        return set.groupPks()[static_cast<std::size_t>(rule.scaleGroup)];
    }
}

namespace {

// count more of a group with pK pk into terms: the term of the same pK, else a new one.
void addTerm(std::vector<IonisableGroup> &terms, std::size_t from, double pk, int sign)
{
    // Only terms from index from onward are searched, so equal pKs of different scale groups stay
    // apart. The pKs are compared bit by bit: three groups with the identical double become one
    // term of count 3, while the slightest difference starts a new term.
    for (std::size_t i = from; i < terms.size(); ++i) {
        if (terms[i].sign == sign && std::memcmp(&terms[i].pk, &pk, sizeof pk) == 0) {
            terms[i].count += 1.0;
            return;
        }
    }
    terms.push_back({pk, 1.0, sign});
}

} // namespace

ChargeModel chargeModel(const Structure &structure, const GroupTable &table, const PkSet &set)
{
    const std::vector<GroupRule> &rules = table.rules();
    const std::array<double, 9> general = set.groupPks();
    ChargeModel model;
    // The nine scale groups in PkSet order, as the sequence path sums them.
    for (int g = 0; g < 9; ++g) {
        // Indices 0 to 4 are the acids, which lose a positive charge, and 5 to 8 the bases.
        const int sign = g < 5 ? -1 : +1;
        const std::size_t from = model.groups.size();
        for (const FoundGroup &found : structure.groups) {
            const GroupRule &rule = rules[static_cast<std::size_t>(found.rule)];
            if (static_cast<int>(rule.scaleGroup) == g)
                addTerm(model.groups, from, groupPk(rule, 0, set), sign);
        }
        // An absent group still gets a term, with count 0, so the model has at least nine terms
        // and their order does not depend on the structure.
        if (model.groups.size() == from)
            model.groups.push_back({general[static_cast<std::size_t>(g)], 0.0, sign});
    }
    const std::size_t own = model.groups.size();
    for (const FoundGroup &found : structure.groups) {
        const GroupRule &rule = rules[static_cast<std::size_t>(found.rule)];
        if (rule.scaleGroup != Group::None)
            continue;
        // Permanent charges pass through here as well but have no pKs, so they add no term and
        // count only through permanentCharge.
        const int sign = rule.kind == GroupKind::Acid ? -1 : +1;
        for (const double pk : rule.pks)
            addTerm(model.groups, own, pk, sign);
    }
    model.permanentCharge = structure.permanentCharge;
    return model;
}

std::vector<ListedGroup> listGroups(const Structure &structure, const GroupTable &table,
                                    const PkSet &set)
{
    std::vector<ListedGroup> listed;
    std::vector<ListedGroup> permanent;
    int ruled = 0;
    for (const FoundGroup &found : structure.groups) {
        const GroupRule &rule = table.rules()[static_cast<std::size_t>(found.rule)];
        if (rule.kind == GroupKind::Cation || rule.kind == GroupKind::Anion) {
            const int charge = rule.kind == GroupKind::Cation ? 1 : -1;
            permanent.push_back({rule.name, NAN, charge});
            ruled += charge;
            continue;
        }
        for (int step = 0; step < groupSteps(rule); ++step)
            listed.push_back({rule.name, groupPk(rule, step, set), 0});
    }
    listed.insert(listed.end(), permanent.begin(), permanent.end());
    // What the rules do not account for comes from atoms no group holds. With one cation rule and
    // a permanentCharge of 0, ruled is 1 and a formal charge of -1 is listed.
    if (structure.permanentCharge != ruled)
        listed.push_back({"formal charge", NAN, structure.permanentCharge - ruled});
    return listed;
}

void computeFigures(const Structure &structure, const GroupTable &table,
                    const std::vector<const PkSet *> &sets, const std::vector<double> &chargeAt,
                    bool exact, StructureFigures &out)
{
    // Both vectors are reset in full, so out can be reused. With three scales, the charge at the
    // second pH under the third scale is at 1 * 3 + 2 = 5.
    out.pI.assign(sets.size(), NAN);
    out.charge.assign(sets.size() * chargeAt.size(), NAN);
    out.point =
        structure.charged() ? StructureFigures::Point::Found : StructureFigures::Point::NoGroups;
    for (std::size_t s = 0; s < sets.size(); ++s) {
        const ChargeModel model = chargeModel(structure, table, *sets[s]);
        for (std::size_t p = 0; p < chargeAt.size(); ++p)
            out.charge[p * sets.size() + s] = netCharge(chargeAt[p], model);
        if (out.point == StructureFigures::Point::NoGroups)
            continue;
        // One scale without a crossing marks the whole structure OneSign, though the other scales
        // still get their pI; a caller must look at each pI for NaN.
        if (!hasIsoelectricPoint(model)) {
            out.point = StructureFigures::Point::OneSign;
            continue;
        }
        out.pI[s] = exact ? exactIsoelectricPoint(model, 1e-7) : findIsoelectricPoint(model);
    }
}

} // namespace velmora::structure
