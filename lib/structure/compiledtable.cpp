// SPDX-License-Identifier: Apache-2.0
#include "structure/compiledtable.h"

#include "structure/rdkitlog.h"

#include <GraphMol/QueryAtom.h>
#include <GraphMol/QueryOps.h>
#include <GraphMol/SmilesParse/SmartsWrite.h>
#include <GraphMol/SmilesParse/SmilesParse.h>

#include <bitset>
#include <deque>
#include <map>
#include <string>

namespace velmora::structure {
namespace {

using AtomQuery = RDKit::QueryAtom::QUERYATOM_QUERY;
using Elements = std::bitset<GroupTable::Compiled::kElements>;

// Looks for a recursive SMARTS, $(...), anywhere in the query tree: the node itself is tested
// first, then its children depth first. compileRule marks a rule holding one as whole, so one
// nested deep under an and or an or has to be found too.
bool recursive(const AtomQuery *q)
{
    if (q->getDescription() == "RecursiveStructure")
        return true;
    for (auto it = q->beginChildren(); it != q->endChildren(); ++it)
        if (recursive(it->get()))
            return true;
    return false;
}

// The elements an atom query can match: all where it does not say.
Elements elementsOf(const AtomQuery *q)
{
    Elements all;
    all.set();
    // A negated node gives up narrowing: [!#6] yields the full set, carbon included. The set may
    // be too wide, which costs a wasted match attempt, but must not be too narrow, since a rule
    // missing from an element's list is not tried there.
    if (q->getNegation())
        return all;
    const std::string &what = q->getDescription();
    if (what == "AtomAtomicNum" || what == "AtomType") {
        const int value = static_cast<const RDKit::ATOM_EQUALS_QUERY *>(q)->getVal();
        // An AtomType value packs the aromatic flag together with the element, so the atomic
        // number has to be unpacked before it can index the set.
        const int number = what == "AtomType" ? RDKit::getAtomTypeAtomicNum(value) : value;
        Elements one;
        if (number >= 0 && number < GroupTable::Compiled::kElements)
            one.set(static_cast<std::size_t>(number));
        // A number outside 0 to 127 has no bit of its own, so the query counts as saying nothing
        // about the element.
        return number >= 0 && number < GroupTable::Compiled::kElements ? one : all;
    }
    if (what == "AtomAnd") {
        // Starts from the full set, so children that say nothing of the element (charge, degree,
        // hydrogens) leave it as it is: in [NX3] only the N narrows it, to bit 7.
        Elements both = all;
        for (auto it = q->beginChildren(); it != q->endChildren(); ++it)
            both &= elementsOf(it->get());
        return both;
    }
    if (what == "AtomOr") {
        // Starts empty and takes the union, so one alternative without an element opens the whole
        // set.
        Elements either;
        for (auto it = q->beginChildren(); it != q->endChildren(); ++it)
            either |= elementsOf(it->get());
        return either;
    }
    return all;
}

Elements elementsOf(const RDKit::Atom *atom)
{
    if (!atom->hasQuery()) {
        Elements one;
        one.set(static_cast<std::size_t>(atom->getAtomicNum()));
        return one;
    }
    return elementsOf(static_cast<const RDKit::QueryAtom *>(atom)->getQuery());
}

// Only the first count entries belong to the current path; those after them may be left over from
// a branch that was given up.
bool used(const std::vector<const RDKit::Atom *> &mapped, std::size_t count, const RDKit::Atom *a)
{
    for (std::size_t i = 0; i < count; ++i)
        if (mapped[i] == a)
            return true;
    return false;
}

// The pattern's atoms from walk position k on, given those before.
bool extend(const CompiledRule &rule, const RDKit::ROMol &mol, std::size_t k,
            std::vector<const RDKit::Atom *> &mapped, QueryMemo *memo)
{
    if (k == rule.atom.size())
        return true;
    // k is at least 1 here, since walkMatch fills position 0. The parent was placed earlier in the
    // walk, so its entry in mapped is set.
    const RDKit::Atom *from = mapped[static_cast<std::size_t>(rule.parent[k])];
    for (const RDKit::Bond *bond : mol.atomBonds(from)) {
        const RDKit::Atom *next = bond->getOtherAtom(from);
        // An atom already on the path is refused first, so two pattern atoms cannot share one
        // structure atom; the bond and atom queries follow.
        if (used(mapped, k, next) || !rule.bond[k]->Match(bond) ||
            !(memo ? memo->match(rule, k, next) : rule.atom[k]->Match(next)))
            continue;
        // Each ring closure needs a real bond between next and the atom already mapped at the
        // earlier position, and that bond must satisfy the pattern's own bond query.
        bool closes = true;
        for (const auto &[earlier, query] : rule.closures[k]) {
            const RDKit::Bond *ring = mol.getBondBetweenAtoms(
                next->getIdx(), mapped[static_cast<std::size_t>(earlier)]->getIdx());
            closes = closes && ring && query->Match(ring);
        }
        if (!closes)
            continue;
        // Backtracking: if the rest cannot be placed from here, the loop goes on and the next
        // fitting neighbour overwrites this entry.
        mapped[k] = next;
        if (extend(rule, mol, k + 1, mapped, memo))
            return true;
    }
    return false;
}

} // namespace

bool walkMatch(const CompiledRule &rule, const RDKit::ROMol &mol, const RDKit::Atom *atom,
               std::vector<const RDKit::Atom *> &mapped, QueryMemo *memo)
{
    // The charged atom is tested before mapped is touched, so a refusal here leaves the caller's
    // vector as it was. After a later failure it holds a partial path, so read it only when the
    // result is true.
    if (!(memo ? memo->match(rule, 0, atom) : rule.atom[0]->Match(atom)))
        return false;
    mapped.assign(rule.atom.size(), nullptr);
    mapped[0] = atom;
    return extend(rule, mol, 1, mapped, memo);
}

std::unique_ptr<CompiledRule> compileRule(const std::string &smarts, std::string &reason)
{
    captureRdkitErrors();
    // Drops what earlier RDKit calls on this thread left in the log, so that the reason taken
    // below belongs to this SMARTS.
    takeRdkitErrors();
    std::unique_ptr<RDKit::ROMol> pattern;
    try {
        pattern.reset(RDKit::SmartsToMol(smarts));
    } catch (const std::exception &e) {
        reason = e.what();
        return nullptr;
    }
    if (!pattern) {
        reason = takeRdkitErrors();
        if (reason.empty())
            reason = "RDKit cannot read it";
        return nullptr;
    }
    int charged = -1;
    // Exactly one atom must carry the label :1, as it becomes walk position 0. Other map numbers
    // are ignored.
    for (const RDKit::Atom *atom : pattern->atoms()) {
        if (atom->getAtomMapNum() != 1)
            continue;
        if (charged >= 0) {
            reason = "two atoms are labelled :1; one atom carries the charge";
            return nullptr;
        }
        charged = static_cast<int>(atom->getIdx());
    }
    if (charged < 0) {
        reason = "no atom is labelled :1 (the atom that carries the charge, as in [NX3:1])";
        return nullptr;
    }
    auto rule = std::make_unique<CompiledRule>();
    const unsigned n = pattern->getNumAtoms();
    // Walk position of each pattern atom by its RDKit index, -1 until the walk reaches it.
    std::vector<int> position(n, -1);
    std::deque<int> queue{charged};
    position[static_cast<std::size_t>(charged)] = 0;
    rule->atomIndex.push_back(charged);
    rule->parent.push_back(-1);
    rule->bond.push_back(nullptr);
    rule->closures.emplace_back();
    while (!queue.empty()) {
        const int at = queue.front();
        queue.pop_front();
        for (const RDKit::Bond *bond : pattern->atomBonds(pattern->getAtomWithIdx(at))) {
            const int other = static_cast<int>(bond->getOtherAtomIdx(static_cast<unsigned>(at)));
            if (position[static_cast<std::size_t>(other)] >= 0)
                continue;
            // The position is given on queueing, not on leaving the queue, so an atom with two
            // neighbours in the walk is entered once. The pushes below must stay together: the
            // vectors share the walk position as index.
            position[static_cast<std::size_t>(other)] = static_cast<int>(rule->atomIndex.size());
            rule->atomIndex.push_back(other);
            rule->parent.push_back(position[static_cast<std::size_t>(at)]);
            rule->bond.push_back(bond);
            rule->closures.emplace_back();
            queue.push_back(other);
        }
    }
    // Every bond not used to reach an atom closes a ring: checked when its later atom arrives.
    for (const RDKit::Bond *bond : pattern->bonds()) {
        const int a = position[bond->getBeginAtomIdx()];
        const int b = position[bond->getEndAtomIdx()];
        // Bonds in a piece the walk never reached have no positions; such a pattern ends up whole.
        if (a < 0 || b < 0)
            continue;
        const int later = a > b ? a : b;
        const int earlier = a > b ? b : a;
        // This is the bond the walk arrived by, already checked by extend. In a three-membered
        // ring at positions 0, 1, 2 the bonds 0-1 and 0-2 are of this sort, and 1-2 becomes a
        // closure of position 2 with earlier 1.
        if (rule->bond[static_cast<std::size_t>(later)] == bond)
            continue;
        rule->closures[static_cast<std::size_t>(later)].emplace_back(earlier, bond);
    }
    for (const int index : rule->atomIndex)
        rule->atom.push_back(pattern->getAtomWithIdx(static_cast<unsigned>(index)));
    // Fewer atoms walked than the pattern has means it is in several pieces.
    rule->whole = rule->atomIndex.size() != n;
    for (const RDKit::Atom *atom : pattern->atoms())
        if (atom->hasQuery() && recursive(static_cast<const RDKit::QueryAtom *>(atom)->getQuery()))
            rule->whole = true;
    // The atom and bond pointers gathered above point into this molecule. Moving the unique_ptr
    // hands over ownership without moving the molecule, so they stay valid as long as the rule
    // keeps it.
    rule->pattern = std::move(pattern);
    return rule;
}

void indexCandidates(GroupTable::Compiled &compiled)
{
    // Queries of the same SMARTS text are the same query.
    std::map<std::string, int> distinct;
    for (CompiledRule &rule : compiled.rules) {
        rule.query.clear();
        for (const RDKit::Atom *atom : rule.atom) {
            const std::string text =
                atom->hasQuery()
                    ? RDKit::SmartsWrite::GetAtomSmarts(static_cast<const RDKit::QueryAtom *>(atom))
                    : "#" + std::to_string(atom->getAtomicNum());
            // A new text gets the next free number, a known one keeps its own: texts A, B, A
            // become 0, 1, 0. QueryMemo uses these numbers as rows, so rules with equal ids share
            // one answer per atom.
            rule.query.push_back(
                distinct.emplace(text, static_cast<int>(distinct.size())).first->second);
        }
    }
    compiled.queries = distinct.size();
    compiled.hybridisation = false;
    for (const auto &[text, id] : distinct)
        compiled.hybridisation = compiled.hybridisation || text.find('^') != std::string::npos;
    for (std::vector<int> &list : compiled.candidates)
        list.clear();
    // Rules are visited in table order, so each list comes out ascending, which is precedence
    // order. A rule whose charged atom names no element is entered in all the lists.
    for (std::size_t r = 0; r < compiled.rules.size(); ++r) {
        const Elements elements = elementsOf(compiled.rules[r].atom[0]);
        for (std::size_t e = 0; e < elements.size(); ++e)
            if (elements.test(e))
                compiled.candidates[e].push_back(static_cast<int>(r));
    }
}

} // namespace velmora::structure
