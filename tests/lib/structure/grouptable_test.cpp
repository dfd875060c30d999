// SPDX-License-Identifier: Apache-2.0
// The rules as data: the format's faults named by line, a lab's rules over the built-in ones,
// and the anchored walk that finds a rule's groups held against RDKit's own SubstructMatch.

#include "structure/compiledtable.h"
#include "structure/grouptable.h"
#include "structure/structure.h"

#include <GraphMol/FileParsers/SequenceParsers.h>
#include <GraphMol/RWMol.h>
#include <GraphMol/SmilesParse/SmilesParse.h>
#include <GraphMol/Substruct/SubstructMatch.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace velmora::structure {
namespace {

// Builds one line of the rules format: six tab-separated fields, the last one "lab" in each, and a
// newline. Each call thus adds exactly one line to a table, which the expected line numbers rely
// on.
std::string rule(const std::string &name, const std::string &smarts, const std::string &kind,
                 const std::string &pk, const std::string &scale = "-")
{
    return name + "\t" + smarts + "\t" + kind + "\t" + pk + "\t" + scale + "\tlab\n";
}

struct Fault {
    const char *name;
    std::string text;
    // Counted from 1, with comments and blank lines included.
    int line;
    // A fragment the reported reason must contain, so the rest of the wording may change freely.
    const char *reason;
};

class RuleFaults : public testing::TestWithParam<Fault>
{
};

TEST_P(RuleFaults, NameTheirLineAndReason)
{
    RuleFault fault;
    // A fault anywhere gives no table at all, even when the rules before it were good; the line
    // and reason come back through fault.
    EXPECT_EQ(GroupTable::read(GetParam().text, GroupTable::builtIn().get(), fault), nullptr);
    EXPECT_EQ(fault.line, GetParam().line);
    EXPECT_NE(fault.reason.find(GetParam().reason), std::string::npos) << fault.reason;
}

const std::string kGood = "# a lab's amine\n\n" + rule("lab amine", "[NX3H2:1]C", "base", "9.9");

// Two fields can be valid alone and still clash. A group that names a scale group takes its pK
// from the scale, so "9" with Lys fails, and its kind must agree in sign, so a base with Asp
// fails. A cation has a fixed charge and takes no pK, while an acid with neither a pK nor a scale
// group is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, RuleFaults,
    testing::Values(
        Fault{"BadSmarts", kGood + rule("x", "[N:1]C(=O", "acid", "4"), 4, "bad SMARTS"},
        Fault{"UnknownAtom", kGood + rule("x", "[Qq:1]", "acid", "4"), 4, "bad SMARTS"},
        Fault{"NoChargedAtom", rule("x", "NC=O", "acid", "4"), 1, "labelled :1"},
        Fault{"TwoChargedAtoms", rule("x", "[N:1][C:1]", "acid", "4"), 1, "two atoms"},
        Fault{"FiveFields", "x\t[N:1]\tbase\t9\t-\n", 1, "expected 6 fields"},
        Fault{"SpacesNotTabs", "x [N:1] base 9 - lab\n", 1, "expected 6 fields"},
        Fault{"UnknownKind", rule("x", "[N:1]", "alkali", "9"), 1, "unknown kind"},
        Fault{"BadPk", rule("x", "[N:1]", "base", "nine"), 1, "pK \"nine\""},
        Fault{"PkOutOfRange", rule("x", "[N:1]", "base", "99"), 1, "between -20 and 34"},
        Fault{"EmptyStep", rule("x", "[P:1]", "acid", "2;"), 1, "pK"},
        Fault{"AcidWithoutPk", rule("x", "[O:1]", "acid", "-"), 1, "pK \"-\""},
        Fault{"CationWithPk", rule("x", "[N+:1]", "cation", "9"), 1, "no pK"},
        Fault{"ScaleGroupWithPk", rule("x", "[N:1]", "base", "9", "Lys"), 1, "must be -"},
        Fault{"ScaleGroupOfOtherSign", rule("x", "[N:1]", "base", "-", "Asp"), 1, "an acid"},
        Fault{"UnknownScaleGroup", rule("x", "[N:1]", "base", "-", "Orn"), 1, "unknown scale"},
        Fault{"ResidueNotALetter", rule("x", "[N:1]", "base", "-", "N-term:1"), 1, "unknown scale"},
        Fault{"NoName", rule("", "[N:1]", "base", "9"), 1, "no name"},
        Fault{"SameNameTwice", kGood + rule("lab amine", "[N:1]", "base", "9"), 4, "second rule"}),
    [](const testing::TestParamInfo<Fault> &info) { return std::string(info.param.name); });

TEST(GroupTable, OwnRulesReplaceInPlaceOrComeFirst)
{
    const auto builtIn = GroupTable::builtIn();
    RuleFault fault;
    const auto table =
        GroupTable::read(rule("carboxylic acid", "[CX3:1](=O)[OX2H1,OX1-]", "acid", "5.5") +
                             rule("lab nitrile", "[NX1:1]#C", "base", "-10"),
                         builtIn.get(), fault);
    ASSERT_NE(table, nullptr) << fault.reason;
    // Two rules were read but the table grows by one: the carboxylic acid shares its name with a
    // built-in rule and takes that rule's place, and only the nitrile is new.
    ASSERT_EQ(table->rules().size(), builtIn->rules().size() + 1);
    EXPECT_EQ(table->rules()[0].name, "lab nitrile");
    // The new rule at index 0 shifts each built-in rule by one, so built-in i is looked for at i +
    // 1, the replaced one included.
    for (std::size_t i = 0; i < builtIn->rules().size(); ++i) {
        EXPECT_EQ(table->rules()[i + 1].name, builtIn->rules()[i].name);
        if (builtIn->rules()[i].name == "carboxylic acid") {
            EXPECT_EQ(table->rules()[i + 1].pks, std::vector<double>{5.5});
        }
    }
    // Acetic acid's carboxyl now takes the lab's pK: half charged at pH 5.5.
    StructureReader reader(table);
    Structure s;
    ASSERT_TRUE(reader.read("CC(=O)O", s));
    // At pH equal to pK an acid is half dissociated: 1 / (1 + 10^(5.5 - 5.5)) = 0.5, hence -0.5.
    // The pK is the rule's own, so the tolerance can be as tight as rounding allows.
    EXPECT_NEAR(netCharge(5.5, chargeModel(s, *table, pkScales[0])), -0.5, 1e-12);
}

TEST(GroupTable, RecursiveSmartsIsMatchedWhole)
{
    RuleFault fault;
    // An acid whose carbon is not bonded to an aromatic atom, through a recursive SMARTS.
    const auto table = GroupTable::read(
        rule("lab acid", "[CX3;!$(Ca):1](=O)[OX2H1]", "acid", "3.0"), nullptr, fault);
    ASSERT_NE(table, nullptr) << fault.reason;
    StructureReader reader(table);
    Structure s;
    // Malonic acid: both carboxyl carbons are bonded to the CH2, which is not aromatic, so both
    // match. With no base table given, the lab's rule is the only one that can find them.
    ASSERT_TRUE(reader.read("OC(=O)CC(=O)O", s));
    EXPECT_EQ(s.groups.size(), 2u);
    ASSERT_TRUE(reader.read("OC(=O)c1ccccc1", s));
    // In benzoic acid the carboxyl carbon is bonded to the ring, so the recursive part excludes it
    // and no other rule can pick it up.
    EXPECT_EQ(s.groups.size(), 0u);
}

// The structures the walk is held against RDKit's SubstructMatch on: each built-in rule's
// kind of molecule, and peptides.
const char *const kProbes[] = {
    "OC(=O)CN(CC(=O)O)CCN(CC(=O)O)CC(=O)O",
    "CN(C)c1ccc(cc1)/N=N/c1ccc(cc1)S(=O)(=O)O",
    "C[N+](C)(C)CCO.C[n+]1ccccc1",
    "OP(=O)(O)O.CP(=O)(O)O.COP(=O)(O)OC.COS(=O)(=O)O",
    "c1ccc(cc1)-c1nn[nH]n1.CC(=O)NO.Sc1ccccc1.CCS",
    "CNC(=N)N.NC(=N)c1ccccc1.c1ccc2[nH]cnc2c1.c1c[nH]cn1.c1ccncc1",
    "Nc1ccccc1.C1COCCN1.C1CNCCN1.CCN.CCNCC.CCN(CC)CC",
    "O=C1N[C@@H](CC(=O)O)C(=O)N[C@@H]1CCCCN",
    "CC(=O)N[C@@H](COP(=O)(O)O)C(N)=O.NC(=O)CSC[C@H](N)C(=O)O",
    "NS(=O)(=O)c1ccccc1.CNP(=O)(C)C.OC(=O)c1ccccc1.Nc1ccncc1.Nc1ccccn1",
};

TEST(GroupTable, WalkFindsWhatSubstructMatchFinds)
{
    const GroupTable &table = *GroupTable::builtIn();
    std::vector<std::unique_ptr<RDKit::ROMol>> mols;
    for (const char *smiles : kProbes)
        mols.emplace_back(RDKit::SmilesToMol(smiles));
    for (const char *sequence : {"ACDEFGHIKLMNPQRSTVWY", "PYWKRHDE", "GG", "P", "CKHEY"})
        mols.emplace_back(RDKit::SequenceToMol(sequence));
    std::vector<const RDKit::Atom *> mapped;
    for (std::size_t r = 0; r < table.rules().size(); ++r) {
        const CompiledRule &rule = table.compiled().rules[r];
        // The walk is only compared for rules not flagged to be matched whole; a built-in rule
        // with that flag stops the test here.
        ASSERT_FALSE(rule.whole) << table.rules()[r].name;
        for (const auto &mol : mols) {
            // Sets of atom indices, since several embeddings of a pattern can share the same
            // anchor atom and would otherwise be counted more than once.
            std::set<int> walked;
            for (const RDKit::Atom *atom : mol->atoms())
                if (walkMatch(rule, *mol, atom, mapped))
                    walked.insert(static_cast<int>(atom->getIdx()));
            std::set<int> matched;
            RDKit::SubstructMatchParameters p;
            // By default RDKit keeps one match per set of atoms. A symmetric pattern such as
            // N-C-C-N fits the same four atoms from either end, so only one of its nitrogens would
            // be reported, while the walk finds both.
            p.uniquify = false;
            // Each match is a list of (query atom, molecule atom) pairs. Only the molecule atom
            // paired with the rule's first query atom is kept, as that is where the walk starts.
            for (const auto &m : RDKit::SubstructMatch(*mol, *rule.pattern, p))
                for (const auto &[query, target] : m)
                    if (query == rule.atomIndex[0])
                        matched.insert(target);
            EXPECT_EQ(walked, matched) << table.rules()[r].name;
        }
    }
}

TEST(GroupTable, EveryRuleFindsItsGroupSomewhere)
{
    // A rule no probe finds is either dead or its SMARTS is wrong: the walk test would hold it
    // against nothing.
    const GroupTable &table = *GroupTable::builtIn();
    std::vector<std::unique_ptr<RDKit::ROMol>> mols;
    for (const char *smiles : kProbes)
        mols.emplace_back(RDKit::SmilesToMol(smiles));
    std::string residues = "ACDEFGHIKLMNPQRSTVWY";
    // Each residue is tried at both ends of a dipeptide, A as "AG" and "GA", so that rules for
    // either terminus as well as for side chains have something to match.
    for (const char r : residues)
        for (const char *shape : {"%cG", "G%c"}) {
            // Two letters and the terminating null.
            char sequence[3];
            std::snprintf(sequence, sizeof sequence, shape, r);
            mols.emplace_back(RDKit::SequenceToMol(sequence));
        }
    std::vector<const RDKit::Atom *> mapped;
    for (std::size_t r = 0; r < table.rules().size(); ++r) {
        bool found = false;
        // Once the rule has matched, the short circuit skips the remaining walks, though the loops
        // run on.
        for (const auto &mol : mols)
            for (const RDKit::Atom *atom : mol->atoms())
                found = found || walkMatch(table.compiled().rules[r], *mol, atom, mapped);
        EXPECT_TRUE(found) << table.rules()[r].name;
    }
}

} // namespace
} // namespace velmora::structure
