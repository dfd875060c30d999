// SPDX-License-Identifier: Apache-2.0
#include "analysis/pkset.h"
#include "tests/casename.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

// Checks that a pK set is found by its exact name, both as bytes and as 16-bit units, and that
// each set keeps its place and notice texts. Each row ties an index of pkSets to the name and
// notices expected there, and one suite runs every row through both forms of findPkSet. A second
// suite feeds near misses to the same lookups and expects a null pointer.
struct SetRow {
    std::size_t index;
    const char *name;
    const char *notice;
    const char *extraNotice;
};

void PrintTo(const SetRow &row, std::ostream *os)
{
    *os << row.name;
}

class PkSetByName : public ::testing::TestWithParam<SetRow>
{
};

TEST_P(PkSetByName, FoundAsBytesAndAsSixteenBitUnits)
{
    const SetRow &row = GetParam();
    const std::string name = row.name;
    const std::u16string units(name.begin(), name.end());
    // Compares addresses, not contents: the lookup has to return the element of pkSets itself, at
    // the index the row gives, so reordering the array fails here too.
    EXPECT_EQ(findPkSet(std::string_view(name)), &pkSets[row.index]);
    EXPECT_EQ(findPkSet(std::u16string_view(units)), &pkSets[row.index]);
}

TEST_P(PkSetByName, CarriesItsNoticeLines)
{
    const SetRow &row = GetParam();
    const PkSet &set = pkSets[row.index];
    EXPECT_EQ(set.name, row.name);
    EXPECT_EQ(set.notice, row.notice);
    EXPECT_EQ(set.extraNotice, row.extraNotice);
}

INSTANTIATE_TEST_SUITE_P(
    ChooserOrder, PkSetByName,
    ::testing::Values(SetRow{0, "EMBOSS", "pK values according <b>EMBOSS</b> were used", ""},
                      SetRow{1, "DTASelect", "pK values according <b>DTASelect</b> were used", ""},
                      SetRow{2, "Solomon", "pK values according <b>Solomon</b> were used", ""},
                      SetRow{3, "Sillero", "pK values according <b>Sillero</b> were used", ""},
                      SetRow{4, "Rodwell", "pK values according <b>Rodwell</b> were used", ""},
                      SetRow{5, "Patrickios", "pK values according <b>Patrickios</b> were used\n",
                             "Watch out, this model is highly simplified"},
                      SetRow{6, "Wikipedia", "pK values according <b>Wikipedia</b> were used\n",
                             ""}),
    [](const ::testing::TestParamInfo<SetRow> &info) { return std::string(info.param.name); });

class PkSetNoMatch : public ::testing::TestWithParam<std::u16string>
{
};

TEST_P(PkSetNoMatch, FindsNothing)
{
    const std::u16string &units = GetParam();
    EXPECT_EQ(findPkSet(std::u16string_view(units)), nullptr);
    // The byte lookup is tried only when every unit is ASCII. Cut to a byte, 0x153 becomes 0x53,
    // 'S', so the bytes would spell the valid name EMBOSS and a null result would be the wrong
    // thing to expect.
    bool bytesMeanTheSame = true;
    std::string bytes;
    for (const char16_t u : units) {
        bytesMeanTheSame = bytesMeanTheSame && u < 0x80;
        bytes += static_cast<char>(u);
    }
    if (bytesMeanTheSame) {
        EXPECT_EQ(findPkSet(std::string_view(bytes)), nullptr);
    }
}

// The last value passes its length, 7, to keep the trailing zero unit; built from the pointer
// alone it would end there and equal the valid EMBOSS.
INSTANTIATE_TEST_SUITE_P(
    Names, PkSetNoMatch,
    ::testing::Values(u"", u"emboss", u"Emboss", u"EMBOSs", u"EMBOSS ", u" EMBOSS", u"EMBOSS\n",
                      u"EMBOS", u"EMBOSSS", u"wikipedia", u"Patrickios\n", u"DTAselect",
                      u"Rodwell\t",
                      // 0x153 has 'S' as its low byte: a narrowing compare would match.
                      u"EMBOS\u0153", std::u16string(u"EMBOSS\0", 7)),
    test::TextName());

TEST(PkSetNoMatchBytes, ByteAboveAsciiIsNotALetter)
{
    // 0xD3 is 'S' (0x53) with the top bit set, so a compare that drops that bit would match.
    EXPECT_EQ(findPkSet(std::string_view("EMBOS\xD3")), nullptr);
}

} // namespace
} // namespace velmora
