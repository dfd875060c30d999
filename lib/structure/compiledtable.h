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
    bool whole = false; // matched by SubstructMatch
};

struct GroupTable::Compiled {
    static constexpr int kElements = 128;
    std::vector<CompiledRule> rules;
    // For each atomic number, the rules whose charged atom may have it, in precedence order.
    std::array<std::vector<int>, kElements> candidates;
};

// The SMARTS compiled, or nullptr with RDKit's reason.
std::unique_ptr<CompiledRule> compileRule(const std::string &smarts, std::string &reason);
// The candidates of every element, from the rules in order.
void indexCandidates(GroupTable::Compiled &compiled);
// Whether a walked rule matches with its charged atom at atom; mapped gets the structure atom
// of each walk position.
bool walkMatch(const CompiledRule &rule, const RDKit::ROMol &mol, const RDKit::Atom *atom,
               std::vector<const RDKit::Atom *> &mapped);

} // namespace velmora::structure
