// SPDX-License-Identifier: Apache-2.0
#pragma once

// What a GroupTable compiles its rules into; internal to velmora_structure, where RDKit is.
//
// A rule is matched anchored at one atom of the structure, its charged atom's candidate: the
// pattern's atoms in breadth-first order from the charged one, each reached by a bond from an
// earlier one, the ring closures checked on arrival. RDKit's own queries decide every atom and
// bond. Only the rules whose charged atom may be the structure atom's element are tried there,
// in precedence order, and the first that matches takes it. A pattern this cannot walk (a
// recursive SMARTS, a pattern in pieces) goes to RDKit's whole-molecule SubstructMatch.

#include "structure/grouptable.h"

#include <GraphMol/ROMol.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace velmora::structure {

struct CompiledRule {
    std::unique_ptr<RDKit::ROMol> pattern;
    std::vector<const RDKit::Atom *> atom; // in walk order, atom[0] the charged one
    std::vector<int> atomIndex;            // their indices in the pattern
    std::vector<int> parent;               // walk position of the atom each is reached from
    std::vector<const RDKit::Bond *> bond; // by which
    std::vector<std::vector<std::pair<int, const RDKit::Bond *>>> closures;
    std::vector<int> query; // each atom's query among the table's distinct ones
    bool whole = false;     // matched by SubstructMatch
};

// What the atom queries of a table said of one structure's atoms: each distinct query is asked
// once per atom, however many rules share it (the 21 C-terminal rules share their first four).
// Pays: a peptide's groups in a third of the time (structure_bench BM_StructureRead).
class QueryMemo
{
public:
    void reset(std::size_t queries, std::size_t atoms)
    {
        atoms_ = atoms;
        said_.assign(queries * atoms, -1);
    }
    bool match(const CompiledRule &rule, std::size_t k, const RDKit::Atom *atom)
    {
        signed char &said =
            said_[static_cast<std::size_t>(rule.query[k]) * atoms_ + atom->getIdx()];
        if (said < 0)
            said = rule.atom[k]->Match(atom) ? 1 : 0;
        return said != 0;
    }

private:
    std::size_t atoms_ = 0;
    std::vector<signed char> said_;
};

struct GroupTable::Compiled {
    static constexpr int kElements = 128;
    std::vector<CompiledRule> rules;
    // For each atomic number, the rules whose charged atom may have it, in precedence order.
    std::array<std::vector<int>, kElements> candidates;
    std::size_t queries = 0; // distinct atom queries
    // Some rule asks for an atom's hybridisation (^ in SMARTS): sanitising perceives it then.
    bool hybridisation = false;
};

// The SMARTS compiled, or nullptr with RDKit's reason.
std::unique_ptr<CompiledRule> compileRule(const std::string &smarts, std::string &reason);
// The candidates of every element, and the distinct atom queries, from the rules in order.
void indexCandidates(GroupTable::Compiled &compiled);
// Whether a walked rule matches with its charged atom at atom; mapped gets the structure atom
// of each walk position. memo: what the queries said of this structure so far, or null.
bool walkMatch(const CompiledRule &rule, const RDKit::ROMol &mol, const RDKit::Atom *atom,
               std::vector<const RDKit::Atom *> &mapped, QueryMemo *memo = nullptr);

} // namespace velmora::structure
