// SPDX-License-Identifier: Apache-2.0
// velmora-cli --mod-file run as a program.

#include "tests/runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char *kPhospho = R"(# phospho under another name
name MyPhospho
residues S T Y
average 79.9799
mono 79.966331
removes tyr
acid 1.2
acid 6.5
)";

// The rows without their first field.
std::vector<std::string> figures(const std::string &table)
{
    std::vector<std::string> rows;
    std::size_t at = 0;
    while (at < table.size()) {
        const std::size_t end = table.find('\n', at);
        const std::string row = table.substr(at, end - at);
        rows.push_back(row.substr(row.find('\t')));
        at = end == std::string::npos ? table.size() : end + 1;
    }
    return rows;
}

std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
        text.replace(at, from.size(), to), at += to.size();
    return text;
}

class ModFileProgram : public ::testing::Test
{
protected:
    Scratch scratch;
};

// Under every scale, the coupled one among them, pI (ten-step and exact), charges and masses.
TEST_F(ModFileProgram, PhosphoInAFileGivesPhosphosRows)
{
    const std::string peptides = "PEPS[Phospho]TIDEK\n"
                                 "Y[Phospho]\n"
                                 "AKS[Phospho]T[Phospho]Y[Phospho]RHDDE\n"
                                 "[Acetyl]-DY[Phospho]KC[Carbamidomethyl]GS[Phospho]-[Amidated]\n"
                                 "HHKKRS[Phospho]EEDDY[Phospho]\n";
    const std::string mod = scratch.write("p.mod", kPhospho);
    const std::string builtIn = scratch.write("a.txt", peptides);
    const std::string mine = scratch.write("b.txt", replaced(peptides, "Phospho", "myphospho"));
    for (const std::vector<std::string> &extra :
         {std::vector<std::string>{}, {"--exact", "--decimals", "9"}}) {
        std::vector<std::string> args = {"--input",     "lines",  "--proforma",  "-s",
                                         "all",         "--mono", "--charge-at", "7.4",
                                         "--charge-at", "3"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<std::string> plain = args;
        plain.push_back(builtIn);
        args.insert(args.end(), {"--mod-file", mod, mine});
        const RunResult a = scratch.run(plain);
        const RunResult b = scratch.run(args);
        ASSERT_EQ(a.status, 0) << a.err;
        ASSERT_EQ(b.status, 0) << b.err;
        EXPECT_NE(a.out.find("pI_Velmora"), std::string::npos);
        EXPECT_EQ(figures(a.out), figures(b.out));
    }
    // And as a fixed modification, named by the file's name.
    const std::string text = scratch.write("c.txt", "PEPSTYK\nSYSYHK\n");
    const RunResult a = scratch.run({"--fixed-mod", "Phospho@S,Y", "-s", "all", "--exact", text});
    const RunResult b = scratch.run(
        {"--fixed-mod", "MyPhospho@S,Y", "--mod-file", mod, "-s", "all", "--exact", text});
    EXPECT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(a.out, b.out);
}

// A group the built-in ones lack, under a coupled scale too; a record past the slots gets NA and
// the rest are computed.
TEST_F(ModFileProgram, NewGroupsAndARecordPastTheSlots)
{
    std::string file = "name Amine-C\nresidues C\naverage 43.042\nmono 43.042199\nremoves cys\n"
                       "base 9.0\n";
    for (int i = 0; i < 3; ++i)
        file += "name A" + std::to_string(i) + "\nresidues K\naverage 1\nmono 1\nacid " +
                std::to_string(2 + i) + "\n";
    const std::string mod = scratch.write("n.mod", file);
    const std::string input = scratch.write(
        "n.txt",
        "AC[Amine-C]DK\nAC[Carbamidomethyl]DK\nC[Amine-C]K[A0]K[A1]K[A2]\nK[A0]K[A1]K[A2]\n");
    const RunResult r = scratch.run({"--input", "lines", "--proforma", "--mod-file", mod, "-s",
                                     "EMBOSS", "-s", "Velmora", input});
    EXPECT_EQ(r.status, 1) << r.err;
    const std::vector<std::string> rows = figures(r.out);
    ASSERT_EQ(rows.size(), 5u) << r.out;
    // The amine makes the chain more basic than the alkylated one, under both scales.
    EXPECT_NE(rows[1], rows[2]);
    EXPECT_GT(std::stod(rows[1].substr(rows[1].rfind('\t') + 1)),
              std::stod(rows[2].substr(rows[2].rfind('\t') + 1)) + 1.0);
    EXPECT_EQ(rows[3], "\tNA\tNA\tNA\tNA\tNA");
    EXPECT_EQ(rows[4].find("NA"), std::string::npos) << rows[4];
    EXPECT_NE(r.err.find("record C[Amine-C]K[A0]K[A1]K[A2]: column 1: its modifications bring "
                         "groups of more than 3 pKs"),
              std::string::npos)
        << r.err;
}

TEST_F(ModFileProgram, BadFilesStopTheRunWithFileAndLine)
{
    const std::string input = scratch.write("i.txt", "PEPSK\n");
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"name X1\nresidues K\naverage 1\nmono 1\nsize 3\n", "bad.mod:5: unknown key 'size'"},
        {"name X1\nresidues K\naverage one\nmono 1\n", "bad.mod:3: 'one' is not a mass change"},
        {"name X1\naverage 1\nmono 1\n", "bad.mod:1: 'X1' has no 'residues'"},
        {"\nname PHOSPHO\nresidues S\naverage 1\nmono 1\n",
         "bad.mod:2: name 'PHOSPHO' is a built-in modification's"},
    };
    for (const auto &c : cases) {
        const std::string mod = scratch.write("bad.mod", c.text);
        const RunResult r = scratch.run({"--proforma", "--mod-file", mod, input});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        const std::string start = "velmora-cli: " + scratch.path(c.expected);
        EXPECT_EQ(r.err.compare(0, start.size(), start), 0) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
    const RunResult missing =
        scratch.run({"--proforma", "--mod-file", scratch.path("none.mod"), input});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find(scratch.path("none.mod") + ": cannot open"), std::string::npos)
        << missing.err;
    const RunResult unused = scratch.run({"--mod-file", scratch.write("p.mod", kPhospho), input});
    EXPECT_EQ(unused.status, 2);
    EXPECT_NE(unused.err.find("--mod-file applies to --proforma and --fixed-mod only"),
              std::string::npos);
}

} // namespace
