// SPDX-License-Identifier: Apache-2.0
// velmora-cli --input smiles, --groups and --group-file run as a program.

#include "tests/programs/cli/fields.h"
#include "tests/runner.h"

#include <GraphMol/FileParsers/SequenceParsers.h>
#include <GraphMol/RWMol.h>
#include <GraphMol/SmilesParse/SmilesWrite.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs velmora-cli on structures written as SMILES and checks its exit status, its table and its
// messages. The fixture's Scratch writes the input files and starts the program; rows() then cuts
// the printed text into lines and cells, with the header as row 0. Where a sequence describes the
// same molecule as a structure, the run on the sequence serves as the reference. Broken input is
// mixed with good input, to show that a bad record costs neither its own row nor its neighbours'.
std::vector<std::vector<std::string>> rows(const std::string &text)
{
    return split(text);
}

// Lys-Leu with both ends free, so it has three ionisable groups: the N-terminal amine, the lysine
// side chain and the C-terminal carboxyl. Without hydrogens it has 18 atoms, the figure the atoms
// column prints.
const char kKl[] = "CC(C)C[C@H](NC(=O)[C@@H](N)CCCCN)C(=O)O";

class StructureProgram : public ::testing::Test
{
protected:
    Scratch scratch;
};

TEST_F(StructureProgram, KlAsSmilesHasKlsPoint)
{
    const RunResult smiles =
        scratch.run({"--input", "smiles", "-s", "EMBOSS", "--exact"}, std::string(kKl) + "\tKL\n");
    const RunResult lines = scratch.run({"--input", "lines", "-s", "EMBOSS", "--exact"}, "KL\n");
    ASSERT_EQ(smiles.status, 0) << smiles.err;
    EXPECT_EQ(smiles.out, "id\tatoms\tmass\tpI_EMBOSS\nKL\t18\t259.35\t9.7000\n");
    // The same pI sits in column 4 for a sequence (id, residues, skipped, mass, pI) and in column
    // 3 for a structure (id, atoms, mass, pI).
    EXPECT_EQ(rows(lines.out)[1][4], rows(smiles.out)[1][3]);
}

// Peptides of RDKit's sequence-to-structure under every plain scale, ten-step and exact: the
// structure's pIs and charges are the sequence's, to the last printed digit. Velmora's
// couplings are for residue steps; a structure gets its plain model (tested in the library).
TEST_F(StructureProgram, PeptidesAsSmilesGiveTheirSequencesColumns)
{
    std::mt19937 random(7);
    std::string sequences;
    std::string structures;
    for (int i = 0; i < 200; ++i) {
        std::string p;
        const int length = 1 + static_cast<int>(random() % 25);
        for (int j = 0; j < length; ++j)
            p += "ACDEFGHIKLMNPQRSTVWY"[random() % 20];
        const std::unique_ptr<RDKit::RWMol> mol(RDKit::SequenceToMol(p));
        sequences += p + "\n";
        // Both inputs get the peptide in the same pass, and the sequence is the structure's name,
        // so row r of one output answers row r of the other.
        structures += RDKit::MolToSmiles(*mol) + "\t" + p + "\n";
    }
    for (const bool exact : {false, true}) {
        std::vector<std::string> args = {"--charge-at", "7.4", "-t", "3"};
        for (const char *set : {"EMBOSS", "Bjellqvist", "IPC2_peptide", "Patrickios", "Rodwell",
                                "Grimsley", "Toseland", "Nozaki"})
            args.insert(args.end(), {"-s", set});
        if (exact)
            args.insert(args.end(), {"--exact", "--decimals", "9"});
        std::vector<std::string> asLines = args;
        asLines.insert(asLines.end(), {"--input", "lines"});
        args.insert(args.end(), {"--input", "smiles"});
        const RunResult s = scratch.run(args, structures);
        const RunResult l = scratch.run(asLines, sequences);
        ASSERT_EQ(s.status, 0) << s.err;
        ASSERT_EQ(l.status, 0) << l.err;
        const auto sr = rows(s.out);
        const auto lr = rows(l.out);
        ASSERT_EQ(sr.size(), lr.size());
        for (std::size_t r = 0; r < sr.size(); ++r) {
            // id, atoms, mass | id, residues, skipped, mass: the pIs and charges follow.
            ASSERT_EQ(sr[r].size() + 1, lr[r].size());
            EXPECT_EQ(sr[r][0], lr[r][0]);
            // The cells are compared as text. Mass, column 2 here and 3 there, is left out.
            for (std::size_t c = 3; c < sr[r].size(); ++c)
                EXPECT_EQ(sr[r][c], lr[r][c + 1]) << sr[r][0] << " column " << lr[0][c + 1];
        }
    }
}

TEST_F(StructureProgram, BadSmilesNamesFileLineAndReasonAndLosesNoRecord)
{
    const std::string file =
        scratch.write("drugs.smi", std::string("CC(=O)O acetic acid\r\n\r\nC1CC( broken ring\r\n") +
                                       kKl + "\tKL\r\nCN(C)(C)(C)C\nc1ccccc1\n");
    const RunResult r = scratch.run({"--input", "smiles", "-t", "2", file});
    EXPECT_EQ(r.status, 1);
    const auto out = rows(r.out);
    // A header and five records: a bad one keeps its row, with NA in it, so the output stays in
    // step with the input.
    ASSERT_EQ(out.size(), 6u) << r.out;
    EXPECT_EQ(out[1][0], "acetic acid");
    EXPECT_EQ(out[2][0], "broken ring");
    EXPECT_EQ(out[2][1], "NA");
    EXPECT_EQ(out[2][3], "NA");
    EXPECT_EQ(out[3][0], "KL");
    EXPECT_EQ(out[3][3], "9.70068");
    EXPECT_EQ(out[4][2], "NA");
    EXPECT_EQ(out[5][0], "c1ccccc1");
    EXPECT_EQ(out[5][2], "78.114"); // no group: a mass and no pI
    EXPECT_EQ(out[5][3], "NA");
    EXPECT_NE(r.err.find(file + ": line 3: record broken ring: not a structure RDKit reads: "
                                "SMILES Parse Error"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(file + ": line 5: record CN(C)(C)(C)C: not a structure RDKit reads: "
                                "Explicit valence"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("line 6: record c1ccccc1: no ionisable group"), std::string::npos)
        << r.err;
}

// A record is named in a message as every user's text is: its first 40 bytes.
TEST_F(StructureProgram, ALongNameIsCutAsEveryQuotedText)
{
    // The ring and the branch stay open, so the structure is refused. With no name given the
    // SMILES is quoted instead: C1CC( and 35 more C make the 40 bytes.
    const std::string smiles = "C1CC(" + std::string(200, 'C');
    const RunResult r =
        scratch.run({"--input", "smiles", scratch.write("long.smi", smiles + "\n")});
    EXPECT_NE(r.err.find(": record " + smiles.substr(0, 40) + "...: not a structure"),
              std::string::npos)
        << r.err;
}

TEST_F(StructureProgram, ZeroByteEndsTheInputAsForSequences)
{
    const std::string binary =
        scratch.write("b.smi", std::string("CCN\r\nCC(=O)O\nC\0C\nCCN\n", 18));
    const std::string next = scratch.write("n.smi", "CCO\n");
    const RunResult r = scratch.run({"--input", "smiles", binary, next});
    EXPECT_EQ(r.status, 1);
    const auto out = rows(r.out);
    ASSERT_EQ(out.size(), 4u) << r.out;
    EXPECT_EQ(out[2][0], "CC(=O)O");
    EXPECT_EQ(out[3][0], "CCO");
    EXPECT_NE(r.err.find(binary + ": line 3: binary data (a zero byte)"), std::string::npos)
        << r.err;
}

TEST_F(StructureProgram, LineTooLongForAStructureGetsNaAndIsNotHeld)
{
    const std::string file =
        scratch.write("long.smi", "CCN\n" + std::string((16 << 20) + 10, 'C') + " long\nCCO\n");
    const RunResult r = scratch.run({"--input", "smiles", file});
    EXPECT_EQ(r.status, 1);
    const auto out = rows(r.out);
    ASSERT_EQ(out.size(), 4u);
    // The name lies beyond the limit, so the id is the start of the line: 64 bytes in the table,
    // 40 in the message.
    EXPECT_EQ(out[2][0], std::string(64, 'C') + "...");
    EXPECT_EQ(out[2][2], "NA");
    EXPECT_EQ(out[3][0], "CCO");
    EXPECT_NE(
        r.err.find("line 2: record " + std::string(40, 'C') + "...: a line longer than 16 MiB"),
        std::string::npos)
        << r.err.substr(0, 300);
}

TEST_F(StructureProgram, GroupsColumnListsNameAndPkPerScale)
{
    // The second record has a phosphate, which loses two protons and is listed once per pK, and a
    // quaternary ammonium, which has no pK and is listed with its fixed charge.
    const RunResult r = scratch.run(
        {"--input", "smiles", "--groups", "-s", "EMBOSS", "-s", "Bjellqvist", "-f", "json"},
        std::string(kKl) + " KL\nC[N+](C)(C)CCOP(=O)(O)O\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"groups_EMBOSS\":\"N-terminal amine (Lys) 8.6; Lys side chain 10.8; "
                         "C-terminal carboxyl (Leu) 3.6\""),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"groups_Bjellqvist\":\"N-terminal amine (Lys) 7.5; Lys side chain 10; "
                         "C-terminal carboxyl (Leu) 3.55\""),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"groups_EMBOSS\":\"phosphate monoester 1.2; phosphate monoester 6.5; "
                         "quaternary ammonium +1\""),
              std::string::npos)
        << r.out;
}

TEST_F(StructureProgram, GroupFileOverridesAndBadLinesStopTheRun)
{
    // The rule sets carboxylic acid to pK 5.0. At pH 5 half of it is ionised, 1 / (1 + 10^(5 - 5))
    // = 0.5, so the charge is -0.5.
    const std::string own = scratch.write(
        "own.tsv",
        "# our titration\ncarboxylic acid\t[CX3:1](=O)[OX2H1,OX1-]\tacid\t5.0\t-\tlab\n");
    const RunResult r = scratch.run(
        {"--input", "smiles", "--group-file", own, "--charge-at", "5", "--groups"}, "CC(=O)O\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(rows(r.out)[1][4], "-0.5");
    EXPECT_EQ(rows(r.out)[1][5], "carboxylic acid 5");

    const std::string bad =
        scratch.write("bad.tsv", "# ours\n\nlab acid\t[CX3:1](=O)[OX2H1\tacid\t4.0\t-\tlab\n");
    const RunResult b = scratch.run({"--input", "smiles", "--group-file", bad}, "CC(=O)O\n");
    EXPECT_EQ(b.status, 2);
    EXPECT_EQ(b.out, "");
    EXPECT_NE(b.err.find(bad + ": line 3: bad SMARTS \"[CX3:1](=O)[OX2H1\": "), std::string::npos)
        << b.err;

    const RunResult missing =
        scratch.run({"--input", "smiles", "--group-file", scratch / "none.tsv"}, "CC(=O)O\n");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("none.tsv: cannot open"), std::string::npos) << missing.err;
}

TEST_F(StructureProgram, OptionsThatDoNotApplyAreRefused)
{
    const struct {
        std::vector<std::string> args;
        const char *message;
    } kRefused[] = {
        {{"--groups"}, "--groups applies to --input smiles only"},
        {{"--group-file", "x.tsv", "--input", "lines"}, "cannot open"},
        {{"--input", "smiles", "--proforma"}, "--proforma does not combine with --input smiles"},
        {{"--input", "smiles", "--curve"}, "--curve does not combine with --input smiles"},
        {{"--input", "smiles", "--gel", "g.svg"}, "--gel does not combine with --input smiles"},
        {{"--input", "smiles", "--group-file", "-"}, "both read standard input"},
    };
    for (const auto &c : kRefused) {
        // Standard input holds a group file of no rules, which --group-file - reads whole.
        const RunResult r = scratch.run(c.args, "# no rules\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST_F(StructureProgram, ThreadsChangeNothing)
{
    // Every 97th record, from 0 to 1455, is broken: 16 bad ones spread among the good, so both the
    // rows and the messages have an order to keep.
    std::string text;
    for (int i = 0; i < 1500; ++i)
        text += (i % 97 == 0 ? std::string("C1CC(") : std::string(kKl)) + "\tr" +
                std::to_string(i) + "\n";
    const RunResult one = scratch.run({"--input", "smiles", "-t", "1", "--groups"}, text);
    const RunResult many = scratch.run({"--input", "smiles", "-t", "8", "--groups"}, text);
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(many.status, 1);
    EXPECT_EQ(one.out, many.out);
    EXPECT_EQ(one.err, many.err);
    EXPECT_EQ(rows(one.out).size(), 1501u);
}

} // namespace
