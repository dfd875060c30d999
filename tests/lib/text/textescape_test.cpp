// SPDX-License-Identifier: Apache-2.0
#include "text/textescape.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using velmora::text::appendTsvField;
using velmora::text::appendUtf8;
using velmora::text::appendXmlText;

namespace {

struct XmlCase {
    const char *name;
    std::string id;
    std::string text;
};

void PrintTo(const XmlCase &c, std::ostream *os)
{
    *os << c.name;
}

class XmlText : public ::testing::TestWithParam<XmlCase>
{
};

TEST_P(XmlText, HoldsOnlyWhatXmlAllows)
{
    std::string out;
    appendXmlText(out, GetParam().id);
    EXPECT_EQ(out, GetParam().text);
}

const std::string kReplacement = "\xef\xbf\xbd";

INSTANTIATE_TEST_SUITE_P(
    Ids, XmlText,
    ::testing::Values(
        XmlCase{"Markup", "a<b>&\"'", "a&lt;b&gt;&amp;&quot;&apos;"},
        XmlCase{"ValidUtf8PassesThrough", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
                "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
        XmlCase{"LastCharactersBeforeTheNonCharacters", "\xef\xbf\xbc\xef\xbf\xbd",
                "\xef\xbf\xbc\xef\xbf\xbd"},
        XmlCase{"NonCharacterFFFE",
                "a\xef\xbf\xbe"
                "b",
                "a" + kReplacement + "b"},
        XmlCase{"NonCharacterFFFF",
                "a\xef\xbf\xbf"
                "b",
                "a" + kReplacement + "b"},
        XmlCase{"C0Controls",
                "a\x01\x08\x0b\x1f"
                "b",
                "a" + kReplacement + kReplacement + kReplacement + kReplacement + "b"},
        XmlCase{"Delete",
                "a\x7f"
                "b",
                "a" + kReplacement + "b"},
        // Bytes that are no UTF-8 are Latin-1 characters, every one of which XML holds.
        XmlCase{"LoneContinuationByte",
                "a\x80"
                "b",
                "a\xc2\x80"
                "b"},
        XmlCase{"CutSequenceAtTheEnd", "a\xe2\x82", "a\xc3\xa2\xc2\x82"},
        XmlCase{"Overlong", "\xc0\xaf", "\xc3\x80\xc2\xaf"},
        XmlCase{"EncodedSurrogate", "\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},
        XmlCase{"BeyondUnicode", "\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"}),
    [](const ::testing::TestParamInfo<XmlCase> &info) { return std::string(info.param.name); });

// The first and last code point of each length of encoding (RFC 3629's table).
TEST(Utf8, EncodesEachLengthToItsEnds)
{
    const struct {
        std::uint32_t cp;
        const char *bytes;
    } cases[] = {{0x41, "A"},
                 {0x7f, "\x7f"},
                 {0x80, "\xc2\x80"},
                 {0xe9, "\xc3\xa9"},
                 {0x7ff, "\xdf\xbf"},
                 {0x800, "\xe0\xa0\x80"},
                 {0x20ac, "\xe2\x82\xac"},
                 {0xfffd, "\xef\xbf\xbd"},
                 {0xffff, "\xef\xbf\xbf"},
                 {0x10000, "\xf0\x90\x80\x80"},
                 {0x1f600, "\xf0\x9f\x98\x80"},
                 {0x10ffff, "\xf4\x8f\xbf\xbf"}};
    for (const auto &c : cases) {
        std::string out = "x";
        appendUtf8(out, c.cp);
        EXPECT_EQ(out, "x" + std::string(c.bytes)) << std::hex << c.cp;
    }
}

TEST(TsvField, KeepsTheRowAndReadsBack)
{
    const struct {
        std::string id;
        std::string field;
    } cases[] = {
        {"sp|P1|X", "sp|P1|X"},
        {"a\tb", "a\\tb"},
        {"a\nb\r\n", "a\\nb\\r\\n"},
        {"a\\tb", "a\\\\tb"}, // a backslash and a t, not a tab
        {"caf\xc3\xa9\x01\v", "caf\xc3\xa9\x01\v"},
    };
    for (const auto &c : cases) {
        std::string out;
        appendTsvField(out, c.id);
        EXPECT_EQ(out, c.field) << c.id;
    }
}

} // namespace
