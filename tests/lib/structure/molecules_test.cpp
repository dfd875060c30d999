// SPDX-License-Identifier: Apache-2.0
// Small molecules and drug-like peptides whose charge at pH 7.4 is textbook: the groups the
// rules must find, in atom order, and the charge to within 0.1.

#include "structure/structure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace velmora::structure {
namespace {

// One row of the table below. A group name appears once per charged site, so phosphoric acid is
// listed three times, and an empty string means that no group may be found.
struct Molecule {
    // Becomes part of the test's name, where GoogleTest takes only letters, digits and underscores
    // and no duplicates; hence FourAminopyridine rather than 4-aminopyridine.
    const char *name;
    const char *smiles;
    const char *groups; // listGroups' names, joined by ", "
    double charge;      // at pH 7.4, EMBOSS for the residue groups
};

// clang-format off
const Molecule kMolecules[] = {
    {"AceticAcid", "CC(=O)O", "carboxylic acid", -1.0},
    {"Acetate", "CC(=O)[O-]", "carboxylic acid", -1.0},
    {"SodiumAcetate", "CC(=O)[O-].[Na+]", "carboxylic acid, formal charge", 0.0},
    {"BenzoicAcid", "OC(=O)c1ccccc1", "aryl carboxylic acid", -1.0},
    {"Ethylamine", "CCN", "primary amine", 1.0},
    {"Ethylammonium", "CC[NH3+]", "primary amine", 1.0},
    {"Diethylamine", "CCNCC", "secondary amine", 1.0},
    {"Triethylamine", "CCN(CC)CC", "tertiary amine", 1.0},
    {"Glycine", "NCC(=O)O", "N-terminal amine (Gly), C-terminal carboxyl (Gly)", 0.0},
    {"GlycineZwitterion", "[NH3+]CC(=O)[O-]", "N-terminal amine (Gly), C-terminal carboxyl (Gly)",
     0.0},
    {"Edta", "OC(=O)CN(CC(=O)O)CCN(CC(=O)O)CC(=O)O",
     "carboxylic acid, EDTA-like diamine, EDTA-like diamine, carboxylic acid, carboxylic acid, "
     "carboxylic acid", -3.0},
    {"MethylOrange", "CN(C)c1ccc(cc1)/N=N/c1ccc(cc1)S(=O)(=O)O", "aniline, sulfonic acid", -1.0},
    {"Choline", "C[N+](C)(C)CCO", "quaternary ammonium", 1.0},
    {"Methylpyridinium", "C[n+]1ccccc1", "N-alkylpyridinium", 1.0},
    {"Nitrobenzene", "O=[N+]([O-])c1ccccc1", "", 0.0},
    {"Acetamide", "CC(N)=O", "", 0.0},
    {"Acetanilide", "CC(=O)Nc1ccccc1", "", 0.0},
    {"Phenol", "Oc1ccccc1", "phenol", 0.0},
    {"Thiophenol", "Sc1ccccc1", "thiophenol", -0.86},
    {"Ethanethiol", "CCS", "thiol", 0.0},
    {"Pyridine", "c1ccncc1", "pyridine", 0.0},
    {"FourAminopyridine", "Nc1ccncc1", "4-aminopyridine", 0.98},
    {"TwoAminopyridine", "Nc1ccccn1", "2-aminopyridine", 0.23},
    {"Imidazole", "c1c[nH]cn1", "imidazole", 0.28},
    {"Methylguanidine", "CNC(=N)N", "guanidine", 1.0},
    {"Benzamidine", "NC(=N)c1ccccc1", "amidine", 1.0},
    {"Morpholine", "C1COCCN1", "morpholine", 0.9},
    {"Piperazine", "C1CNCCN1", "piperazine, piperazine", 1.0},
    {"PhenylTetrazole", "c1ccc(cc1)-c1nn[nH]n1", "tetrazole", -1.0},
    {"MethylphosphonicAcid", "CP(=O)(O)O", "phosphonic acid, phosphonic acid", -1.31},
    {"PhosphoricAcid", "OP(=O)(O)O", "phosphoric acid, phosphoric acid, phosphoric acid", -1.61},
    {"AcetohydroxamicAcid", "CC(=O)NO", "hydroxamic acid", 0.0},
    {"MethylSulfate", "COS(=O)(=O)O", "sulfate monoester", -1.0},
    // Peptides past the twenty letters: a ring, Aib, ornithine, a D-residue.
    {"CycloLysAsp", "O=C1N[C@@H](CC(=O)O)C(=O)N[C@@H]1CCCCN", "Asp side chain, Lys side chain",
     0.0},
    {"AibAla", "CC(C)(N)C(=O)N[C@@H](C)C(=O)O", "N-terminal amine, C-terminal carboxyl (Ala)",
     -0.06},
    {"OrnGly", "NCCC[C@H](N)C(=O)NCC(=O)O",
     "primary amine, N-terminal amine, C-terminal carboxyl (Gly)", 0.94},
    {"DLysLeu", "CC(C)C[C@H](NC(=O)[C@H](N)CCCCN)C(=O)O",
     "N-terminal amine (Lys), Lys side chain, C-terminal carboxyl (Leu)", 0.94},
    {"AcetylPhosphoSerAmide", "CC(=O)N[C@@H](COP(=O)(O)O)C(N)=O",
     "phosphate monoester, phosphate monoester", -1.89},
};
// clang-format on

class TextbookMolecule : public testing::TestWithParam<Molecule>
{
};

TEST_P(TextbookMolecule, GroupsAndChargeAtPh74)
{
    const Molecule &m = GetParam();
    const GroupTable &table = *GroupTable::builtIn();
    // The reader, the listing and the charge model must all work from the same table, since the
    // groups found in a structure are interpreted through its rules.
    StructureReader reader(GroupTable::builtIn());
    Structure s;
    ASSERT_TRUE(reader.read(m.smiles, s)) << s.error;
    std::string names;
    // The separator goes before each name but the first, so a molecule without groups gives an
    // empty string, as its row expects.
    for (const ListedGroup &g : listGroups(s, table, pkScales[0]))
        names += (names.empty() ? "" : ", ") + std::string(g.name);
    // An exact comparison: an extra group, a missing one or a different order fails, even where
    // the charge would still come out right.
    EXPECT_EQ(names, m.groups);
    // The tolerance is absolute: methylphosphonic acid at -1.31 passes from -1.41 to -1.21. Partly
    // charged groups are thus still told apart from fully charged or neutral ones.
    EXPECT_NEAR(netCharge(7.4, chargeModel(s, table, pkScales[0])), m.charge, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Molecules, TextbookMolecule, testing::ValuesIn(kMolecules),
                         [](const testing::TestParamInfo<Molecule> &info) {
                             return std::string(info.param.name);
                         });

// What a structure is refused for: RDKit's reason, never an empty one.
TEST(StructureReader, RefusedStructuresGiveRdkitsReason)
{
    // One reader serves all the cases, so anything a refused structure left behind in it would
    // show in the reads that follow.
    StructureReader reader(GroupTable::builtIn());
    // The inputs fail for different reasons: an unclosed ring and branch, a neutral nitrogen with
    // five bonds, an aromatic ring of five CH that has no alternating double bonds, an unknown
    // element, and no text at all.
    const struct {
        const char *smiles;
        const char *reason;
    } kRefused[] = {
        {"C1CC(", "syntax error"},       {"CN(C)(C)(C)C", "valence"}, {"c1cccc1", "kekulize"},
        {"C[Xx]", "SMILES Parse Error"}, {"", "no SMILES"},
    };
    for (const auto &r : kRefused) {
        SCOPED_TRACE(r.smiles);
        // Used for the refused read and then for the good one, so a read must also replace what
        // the previous one left in its result.
        Structure s;
        EXPECT_FALSE(reader.read(r.smiles, s));
        EXPECT_NE(s.error.find(r.reason), std::string::npos) << s.error;
        // The next record is read as if nothing had gone before.
        ASSERT_TRUE(reader.read("CC(=O)O", s));
        // Acetic acid has one group, its carboxyl.
        EXPECT_EQ(s.groups.size(), 1u);
    }
}

TEST(StructureReader, MassesOfWater)
{
    StructureReader reader(GroupTable::builtIn());
    Structure s;
    ASSERT_TRUE(reader.read("[H]O[H]", s)); // explicit hydrogens count as implicit ones
    // 2 x 1.007825 + 15.994915 = 18.010565, from the lightest isotopes.
    EXPECT_NEAR(s.monoisotopicMass, 18.010565, 1e-6);
    // 2 x 1.008 + 15.999 = 18.015, from the standard atomic weights. The two masses differ by
    // about 0.0044, more than either tolerance, so swapping them would fail.
    EXPECT_NEAR(s.averageMass, 18.015, 1e-3);
    // Hydrogens add to the masses but not to this count, even when the SMILES writes them out as
    // atoms: only the oxygen is left.
    EXPECT_EQ(s.atoms, 1);
}

} // namespace
} // namespace velmora::structure
