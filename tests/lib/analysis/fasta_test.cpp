// SPDX-License-Identifier: Apache-2.0
#include "analysis/fasta.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

// Checks how FASTA headers are recognised, from tables of named cases. One table holds single
// lines, each tested as bytes and again widened to 16-bit text, and expects the same verdict and
// the same identifier from both. The other holds whole UTF-8 texts and expects the position of the
// first header's mark, or npos where no line starts with one.
struct HeaderCase {
    const char *name;
    std::string line;
    bool header;
    std::string id;
};

// Latin-1, so that "\xa0" is the no-break space in both.
std::u16string widened(const std::string &bytes)
{
    std::u16string wide;
    // Goes through unsigned char first. Where char is signed, "\xa0" would otherwise widen to
    // 0xffa0 instead of 0x00a0.
    for (const char c : bytes)
        wide += static_cast<char16_t>(static_cast<unsigned char>(c));
    return wide;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's namespace.
void PrintTo(const HeaderCase &c, std::ostream *os)
{
    *os << c.name;
}

class FastaHeader : public ::testing::TestWithParam<HeaderCase>
{
};

// The same answer for bytes and for 16-bit text: the window and velmora-cli share the rule.
TEST_P(FastaHeader, SameRuleForBytesAndText)
{
    const HeaderCase &c = GetParam();
    const std::u16string wide = widened(c.line);
    const std::u16string wideId = widened(c.id);
    EXPECT_EQ(isFastaHeader(std::string_view(c.line)), c.header);
    EXPECT_EQ(isFastaHeader(std::u16string_view(wide)), c.header);
    EXPECT_EQ(fastaHeaderId(std::string_view(c.line)), c.id);
    EXPECT_EQ(fastaHeaderId(std::u16string_view(wide)), wideId);
}

// Spaces after the mark are skipped, but a vertical tab there ends the identifier at once, so
// ">\vdesc" has an empty one and is still a header.
INSTANTIATE_TEST_SUITE_P(
    Lines, FastaHeader,
    ::testing::Values(HeaderCase{"Plain", ">sp|P1|X desc", true, "sp|P1|X"},
                      HeaderCase{"Indented", "  >sp|P1 x", true, "sp|P1"},
                      HeaderCase{"IndentedByEveryWhiteSpace", "\t\v\f\r >a", true, "a"},
                      HeaderCase{"SpaceAfterTheMark", ">  tr|Q9\tx", true, "tr|Q9"},
                      HeaderCase{"IdEndsAtACarriageReturn", ">id\r", true, "id"},
                      HeaderCase{"NoId", ">", true, ""},
                      HeaderCase{"NoIdBeforeTheDescription", ">\vdesc", true, ""},
                      HeaderCase{"MarkAfterSequence", "GG>K", false, ""},
                      HeaderCase{"Empty", "", false, ""},
                      HeaderCase{"WhiteSpaceOnly", " \t", false, ""},
                      HeaderCase{"NoBreakSpaceIsNotWhiteSpace", "\xa0>a", false, ""}),
    [](const ::testing::TestParamInfo<HeaderCase> &info) { return std::string(info.param.name); });

// The position is a byte offset to the '>' itself, not to the start of its line.
struct TextCase {
    const char *name;
    std::string text;
    std::size_t at;
};

class Utf8FastaHeader : public ::testing::TestWithParam<TextCase>
{
};

void PrintTo(const TextCase &c, std::ostream *os)
{
    *os << c.name;
}

// A no-break space is white space before a header's '>' in UTF-8 text too.
TEST_P(Utf8FastaHeader, FindsTheFirstHeaderAsTheReaderSeesIt)
{
    EXPECT_EQ(utf8FastaHeaderAt(GetParam().text), GetParam().at);
}

constexpr std::size_t kNone = std::string_view::npos;

// Offsets count bytes, and a no-break space takes two. In "K\n \xc2\xa0\t\xc2\xa0>a" that is 1 + 1
// + 1 + 2 + 1 + 2 = 8. A lone \xa0 is not a whole character, so it hides the mark.
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8FastaHeader,
    ::testing::Values(TextCase{"Plain", ">a\nPEP", 0}, TextCase{"None", "PEPTIDE", kNone},
                      TextCase{"AfterAWholeLine", "PEP\n>a", 4},
                      TextCase{"AfterACarriageReturn", "PEP\r>a", 4},
                      TextCase{"Indented", "PEP\n \t>a", 6},
                      TextCase{"AfterANoBreakSpace", "\xc2\xa0>a", 2},
                      TextCase{"AfterSpacesOfBothKinds", "K\n \xc2\xa0\t\xc2\xa0>a", 8},
                      TextCase{"MarkInsideALine", "PEP>a", kNone},
                      TextCase{"MarkAfterANoBreakSpaceInsideALine", "P\xc2\xa0>a", kNone},
                      TextCase{"HalfANoBreakSpace", "\xa0>a", kNone},
                      TextCase{"SecondMarkStartsALine", "P>a\n>b", 4}),
    [](const ::testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace velmora
