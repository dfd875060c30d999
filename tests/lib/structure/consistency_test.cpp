// SPDX-License-Identifier: Apache-2.0
// A peptide written as a structure gives its sequence's figures under every scale: the groups
// on its residues take the scale's pKs and the engine sums them in the sequence's order. A scale
// with couplings gives a structure its plain model, the sequence's without the couplings.

#include "analysis/composition.h"
#include "analysis/isoelectric.h"
#include "analysis/monoisotopic.h"
#include "analysis/proforma.h"
#include "structure/structure.h"
#include "tests/plainmodels.h"

#include <GraphMol/FileParsers/SequenceParsers.h>
#include <GraphMol/RWMol.h>
#include <GraphMol/SmilesParse/SmilesWrite.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace velmora::structure {
namespace {

struct Peptide {
    std::string sequence;
    Structure structure;
};

// 1,000 peptides of 2 to 30 residues, each residue equally likely, as RDKit writes them.
const std::vector<Peptide> &peptides()
{
    static const std::vector<Peptide> all = [] {
        std::mt19937 random(28);
        static const char kResidueLetters[] = "ACDEFGHIKLMNPQRSTVWY";
        std::vector<Peptide> made;
        StructureReader reader(GroupTable::builtIn());
        for (int i = 0; i < 1000; ++i) {
            Peptide p;
            const int length = 2 + static_cast<int>(random() % 29);
            for (int j = 0; j < length; ++j)
                p.sequence += kResidueLetters[random() % 20];
            const std::unique_ptr<RDKit::RWMol> mol(RDKit::SequenceToMol(p.sequence));
            reader.read(RDKit::MolToSmiles(*mol), p.structure);
            made.push_back(std::move(p));
        }
        return made;
    }();
    return all;
}

class EveryScale : public testing::TestWithParam<std::size_t>
{
};

TEST_P(EveryScale, PeptideAsStructureGivesItsSequencesChargeAndPoints)
{
    const PkSet &set = pkScales[GetParam()];
    const PkSet &plain = test::plainModels()[GetParam()];
    const GroupTable &table = *GroupTable::builtIn();
    for (const Peptide &p : peptides()) {
        SCOPED_TRACE(p.sequence);
        ASSERT_TRUE(p.structure.ok()) << p.structure.error;
        const Composition c = computeComposition(std::string_view(p.sequence));
        const ChargeModel model = chargeModel(p.structure, table, set);
        ASSERT_EQ(model.groups.size(), 9u);
        for (const double pH : {2.0, 7.4, 11.0})
            EXPECT_EQ(netCharge(pH, model), netCharge(pH, c, plain));
        EXPECT_EQ(findIsoelectricPoint(model), findVederozazazIzuvo(c, plain));
        EXPECT_NEAR(exactIsoelectricPoint(model, 1e-12), exactIsoelectricPoint(c, plain, 1e-12),
                    1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, EveryScale, testing::Range<std::size_t>(0, pkScales.size()),
                         [](const testing::TestParamInfo<std::size_t> &info) {
                             return std::string(pkScales[info.param].name);
                         });

// Monoisotopic masses agree to a part per million: Unimod's residue masses are RDKit's isotope
// masses rounded to 6 decimals. The residue table's average masses are older atomic weights
// (sulfur 32.06) rounded to 4 decimals, RDKit's are IUPAC's: up to 5e-5 apart.
TEST(PeptideMasses, StructureMassesAreTheSequences)
{
    for (const Peptide &p : peptides()) {
        SCOPED_TRACE(p.sequence);
        const Composition c = computeComposition(std::string_view(p.sequence));
        EXPECT_NEAR(p.structure.monoisotopicMass / monoisotopicMass(p.sequence), 1.0, 1e-6);
        EXPECT_NEAR(p.structure.averageMass / c.mass, 1.0, 1e-4);
    }
}

// Modified peptides: ProForma's modifications and the same chemistry drawn as a structure.
struct Modified {
    const char *proforma;
    const char *smiles;
};

const Modified kModified[] = {
    {"KL", "CC(C)C[C@H](NC(=O)[C@@H](N)CCCCN)C(=O)O"},
    {"[Acetyl]-KL", "CC(C)C[C@H](NC(=O)[C@@H](NC(C)=O)CCCCN)C(=O)O"},
    {"KL-[Amidated]", "CC(C)C[C@H](NC(=O)[C@@H](N)CCCCN)C(N)=O"},
    {"[Acetyl]-KL-[Amidated]", "CC(C)C[C@H](NC(=O)[C@@H](NC(C)=O)CCCCN)C(N)=O"},
    {"GS[Phospho]EK", "NCC(=O)N[C@@H](COP(=O)(O)O)C(=O)N[C@@H](CCC(=O)O)C(=O)N[C@@H](CCCCN)C(=O)O"},
    {"AY[Phospho]R", "C[C@H](N)C(=O)N[C@@H](Cc1ccc(OP(=O)(O)O)cc1)C(=O)N[C@@H](CCCNC(=N)N)C(=O)O"},
    {"C[Carbamidomethyl]HK", "NC(=O)CSC[C@H](N)C(=O)N[C@@H](Cc1c[nH]cn1)C(=O)N[C@@H](CCCCN)C(=O)O"},
    {"[Acetyl]-DC[Carbamidomethyl]S[Phospho]K[Acetyl]-[Amidated]",
     "CC(=O)N[C@@H](CC(=O)O)C(=O)N[C@@H](CSCC(N)=O)C(=O)N[C@@H](COP(=O)(O)O)C(=O)N[C@@H]"
     "(CCCCNC(C)=O)C(N)=O"},
};

class ModifiedPeptide : public testing::TestWithParam<Modified>
{
};

TEST_P(ModifiedPeptide, ProFormaAndStructureAgree)
{
    const GroupTable &table = *GroupTable::builtIn();
    StructureReader reader(GroupTable::builtIn());
    Structure s;
    ASSERT_TRUE(reader.read(GetParam().smiles, s)) << s.error;
    ProFormaReader proforma;
    ProFormaPeptide peptide;
    ProFormaError error;
    ASSERT_TRUE(proforma.read(GetParam().proforma, peptide, error)) << error.message;
    for (std::size_t row = 0; row < pkScales.size(); ++row) {
        const PkSet &set = pkScales[row];
        const PkSet &plain = test::plainModels()[row];
        SCOPED_TRACE(set.name);
        const ChargeModel model = chargeModel(s, table, set);
        for (const double pH : {2.0, 7.4, 11.0})
            EXPECT_NEAR(netCharge(pH, model), netCharge(pH, peptide.composition, plain), 1e-12);
        ASSERT_EQ(hasIsoelectricPoint(model), hasIsoelectricPoint(peptide.composition));
        if (!hasIsoelectricPoint(model))
            continue;
        EXPECT_EQ(findIsoelectricPoint(model), findVederozazazIzuvo(peptide.composition, plain));
        EXPECT_NEAR(exactIsoelectricPoint(model, 1e-12),
                    exactIsoelectricPoint(peptide.composition, plain, 1e-12), 1e-9);
    }
    EXPECT_NEAR(s.monoisotopicMass / peptide.composition.monoisotopicMass, 1.0, 1e-6);
    EXPECT_NEAR(s.averageMass / peptide.composition.mass, 1.0, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Peptides, ModifiedPeptide, testing::ValuesIn(kModified),
                         [](const testing::TestParamInfo<Modified> &info) {
                             return "Row" + std::to_string(info.index);
                         });

} // namespace
} // namespace velmora::structure
