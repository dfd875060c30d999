// SPDX-License-Identifier: Apache-2.0
#pragma once

// Structures (SMILES) read by RDKit, their ionisable groups found by a GroupTable, and their
// charge model under a scale for the engine's searches (analysis/isoelectric.h). A group on a
// residue the sequence path knows takes the scale's pK, so a natural peptide written as SMILES
// has its sequence's very model; every other group takes its rule's.
//
// A scale with couplings (the electrostatic model) gets its plain Henderson-Hasselbalch model
// here: the couplings are fitted per residue step along linear peptides, and a structure's
// rings, staples, conjugates and small molecules have no residue steps they were fitted for.

#include "analysis/chargemodel.h"
#include "analysis/pkset.h"
#include "structure/grouptable.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::structure {

// A group found: the atom that carries its charge and the rule (its row in the table).
struct FoundGroup {
    int atom;
    int rule;
};

struct Structure {
    // RDKit's reason when it refuses the SMILES; empty when read.
    std::string error;
    std::vector<FoundGroup> groups; // in atom order, neutral rules left out
    // The charges no pH changes: the cation and anion rules', and the formal charges of the
    // atoms no ionisable group holds (a nitro group's two cancel).
    int permanentCharge = 0;
    double averageMass = 0.0;      // IUPAC atomic weights, as RDKit has them
    double monoisotopicMass = 0.0; // the most abundant isotopes
    int atoms = 0;                 // heavy atoms

    bool ok() const { return error.empty(); }
    // Whether anything ionises or carries a charge.
    bool charged() const { return !groups.empty() || permanentCharge != 0; }
};

// Reads structures with one table; one per thread (it keeps its scratch).
class StructureReader
{
public:
    explicit StructureReader(std::shared_ptr<const GroupTable> table);
    ~StructureReader();
    StructureReader(StructureReader &&) noexcept;
    StructureReader &operator=(StructureReader &&) noexcept;

    // false, with out.error set, when RDKit refuses it.
    bool read(std::string_view smiles, Structure &out);
    const GroupTable &table() const { return *table_; }

private:
    struct Scratch;
    std::shared_ptr<const GroupTable> table_;
    std::unique_ptr<Scratch> scratch_;
};

// A group's pK under a scale: the scale's for a residue group, else its rule's step-th.
double groupPk(const GroupRule &rule, int step, const PkSet &set);
// How many pKs (steps) a rule's group has: 1 for a scale group, 0 for a permanent charge.
int groupSteps(const GroupRule &rule);

// The charge model: the nine scale groups in PkSet order, each present (count 0 where absent),
// groups of one pK summed into one term, then the other groups in atom order (equal pKs summed
// into the first's term), then the permanent charge.
ChargeModel chargeModel(const Structure &structure, const GroupTable &table, const PkSet &set);

// One listed group: its rule's name and its pK under the scale (NaN for a permanent charge),
// a group of several steps once per step, in atom order.
struct ListedGroup {
    std::string_view name;
    double pk;
    int charge; // for a permanent charge: its sign; else 0
};
// The permanent charges come last: the rules' (charge +1 or -1 each, in atom order), then the
// formal charges no group holds, summed (name "formal charge"), where they are not 0.
std::vector<ListedGroup> listGroups(const Structure &structure, const GroupTable &table,
                                    const PkSet &set);

// A structure's figures under a run's scales, what every front end shows.
struct StructureFigures {
    enum class Point { Found, NoGroups, OneSign };
    Point point = Point::Found; // why pI is NaN, when it is
    std::vector<double> pI;     // by scale; NaN without an isoelectric point
    std::vector<double> charge; // [pH * scales + scale]
};
// exact: the true root to within 1e-7 pH, else the ten-step value, as for sequences.
void computeFigures(const Structure &structure, const GroupTable &table,
                    const std::vector<const PkSet *> &sets, const std::vector<double> &chargeAt,
                    bool exact, StructureFigures &out);

} // namespace velmora::structure
