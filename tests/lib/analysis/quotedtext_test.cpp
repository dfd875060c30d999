// SPDX-License-Identifier: Apache-2.0
#include "analysis/quotedtext.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

// Feeds raw byte strings to shownText and quotedText and compares them with the expected
// single-line form. Each table row pairs an input with its result, and one parameterized test runs
// both functions on it. The rows cover control bytes, valid and malformed UTF-8, and the cut of
// long texts.
struct QuoteCase {
    const char *name;
    std::string text;
    std::string shown;
};

void PrintTo(const QuoteCase &c, std::ostream *os)
{
    *os << c.name;
}

class QuotedText : public ::testing::TestWithParam<QuoteCase>
{
};

TEST_P(QuotedText, ShowsTheTextOnOneShortLine)
{
    const QuoteCase &c = GetParam();
    EXPECT_EQ(shownText(c.text), c.shown);
    // The quotes go around the finished form, so the dots of a cut text stand inside them.
    EXPECT_EQ(quotedText(c.text), "'" + c.shown + "'");
}

const std::string k40(40, 'x');

// The explicit length 7 keeps the zero byte, where a plain literal would end. With 39 letters and
// a two-byte character the text has 41 bytes; a cut at 40 would split the character, so it falls
// at 39.
INSTANTIATE_TEST_SUITE_P(
    Texts, QuotedText,
    ::testing::Values(QuoteCase{"Plain", "Carbamidomethyl@C", "Carbamidomethyl@C"},
                      QuoteCase{"Empty", "", ""},
                      QuoteCase{"ControlsInUpperCaseHex", std::string("a\n\t\x1b\x7f\0b", 7),
                                "a\\x0A\\x09\\x1B\\x7F\\x00b"},
                      QuoteCase{"ValidUtf8AsItIs", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
                                "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
                      QuoteCase{"LoneLeadByte", "a\xc3", "a\\xC3"},
                      QuoteCase{"LatinOneByte", "caf\xe9!", "caf\\xE9!"},
                      QuoteCase{"OverlongForm", "\xc0\xaf", "\\xC0\\xAF"},
                      QuoteCase{"Surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
                      QuoteCase{"PastTheLastCodePoint", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
                      QuoteCase{"NoBreakSpaceIsNoControl", "a\xc2\xa0z", "a\xc2\xa0z"},
                      QuoteCase{"LatinControlCharacter", "a\xc2\x85z", "a\\xC2\\x85z"},
                      QuoteCase{"FortyBytesWhole", k40, k40},
                      QuoteCase{"CutAfterFortyBytes", k40 + "y", k40 + "..."},
                      QuoteCase{"CutBeforeACharacterThatWouldNotFit",
                                std::string(39, 'x') + "\xc3\xa9", std::string(39, 'x') + "..."},
                      QuoteCase{"EscapesDoNotCountTowardsTheCut", std::string(40, '\n') + "z",
                                [] {
                                    std::string s;
                                    // Forty newlines become 160 characters, yet only the "z" is
                                    // cut: the limit counts input bytes.
                                    for (int i = 0; i < 40; ++i)
                                        s += "\\x0A";
                                    return s + "...";
                                }()}),
    [](const ::testing::TestParamInfo<QuoteCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace velmora
