// SPDX-License-Identifier: Apache-2.0
#include "support/optionvalue.h"

#include "analysis/pkfile.h"
#include "tests/pkfiletext.h"

#include <cmath>
#include <getopt.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using velmora::support::getoptFault;
using velmora::support::numberOption;
using velmora::support::wholeOption;

namespace {

// A pK file whose Asp value is text.
bool pkFileTakes(const std::string &text)
{
    // Only the asp value varies here, so whether a scale comes back turns on that text alone.
    const std::string file = velmora::testfiles::completePkFile("lab", {{"asp", text}});
    return velmora::parsePkFile(file, "lab.pk").scale.has_value();
}

// One syntax: an option takes a number exactly when a pK file does, and reads the same value.
TEST(NumberOption, TakesWhatAPkFileTakes)
{
    // Several refused texts are ones the C library's strtod would take: 0x7, 0x1p2, +7, inf and
    // nan, and it would read the 7 of 7x and drop the rest. 1e999 has the right form but is beyond
    // a double.
    const struct {
        const char *text;
        bool number;
    } cases[] = {{"7", true},      {"-0", true},   {"7.25", true},   {".5", true},
                 {"5.", true},     {"1e1", true},  {"2.5E-1", true}, {"0x7", false},
                 {"0x1p2", false}, {"+7", false},  {"7x", false},    {"", false},
                 {"0,5", false},   {"inf", false}, {"nan", false},   {"1e999", false},
                 {"-", false},     {"e5", false}};
    for (const auto &c : cases) {
        // The range is wider than the accepted cases need (the largest is 1e1, which is 10), so a
        // refusal of 0x7 or +7 comes from the syntax, not from the range.
        const auto option = numberOption(c.text, "pH", -100.0, 100.0);
        EXPECT_EQ(option.error.empty(), c.number) << c.text << ": " << option.error;
        EXPECT_EQ(pkFileTakes(c.text), c.number) << c.text;
        // std::stod is asked about accepted texts only, since it throws on an empty one. The
        // values must be equal to the last bit, with no tolerance.
        if (c.number) {
            EXPECT_EQ(option.value, std::stod(c.text)) << c.text;
        }
    }
    // What the pK file's tokens never hold: white space around the number.
    for (const char *text : {" 7", "7 ", "\t7", "7\n"})
        EXPECT_FALSE(numberOption(text, "pH", 0.0, 14.0).error.empty()) << text;
}

TEST(NumberOption, RangeHasBothEndsAndNamesThemInTheMessage)
{
    // An empty error means the text was taken. The last two cases are no numbers at all, so their
    // message names no range, and the newline in the last comes out as the four characters \x0A.
    const struct {
        const char *text;
        const char *error;
    } cases[] = {{"0.001", ""},
                 {"14", ""},
                 {"0.00099", "step '0.00099' is outside 0.001 to 14"},
                 {"14.000001", "step '14.000001' is outside 0.001 to 14"},
                 {"x", "invalid step 'x'"},
                 {"a\nb", "invalid step 'a\\x0Ab'"}};
    for (const auto &c : cases)
        EXPECT_EQ(numberOption(c.text, "step", 0.001, 14.0).error, c.error) << c.text;
}

TEST(WholeOption, DigitsOnlyWithinTheRange)
{
    // Zero can stand for a refusal because the range starts at 1. The twenty nines are more than
    // 64 bits hold and must be refused, not wrapped or cut to fit.
    const struct {
        const char *text;
        unsigned long long value; // 0: refused
    } cases[] = {{"1", 1},
                 {"1024", 1024},
                 {"0", 0},
                 {"1025", 0},
                 {"+4", 0},
                 {"-1", 0},
                 {" 4", 0},
                 {"4.0", 0},
                 {"0x10", 0},
                 {"", 0},
                 {"99999999999999999999", 0}};
    for (const auto &c : cases) {
        const auto option = wholeOption(c.text, "thread count", 1, 1024);
        EXPECT_EQ(option.error.empty(), c.value != 0) << c.text << ": " << option.error;
        if (c.value != 0) {
            EXPECT_EQ(option.value, c.value);
        } else {
            // rfind from position 0 can match only at the start, so this checks a prefix.
            // Malformed, empty and out-of-range texts share one wording, such as invalid thread
            // count '1025' (1 to 1024).
            EXPECT_EQ(option.error.rfind("invalid thread count '", 0), 0u) << option.error;
            EXPECT_NE(option.error.find("' (1 to 1024)"), std::string::npos) << option.error;
        }
    }
    // The whole range of a seed.
    EXPECT_EQ(wholeOption("18446744073709551615", "seed", 0, ~0ull).value, ~0ull);
}

// Both programs word getopt's refusals alike: the option as typed, short or long.
TEST(GetoptFault, NamesTheOptionAsTyped)
{
    // 256 is above every character code, so --exact cannot be confused with a short option. The
    // row of nulls ends the table.
    const option longOptions[] = {{"set", required_argument, nullptr, 's'},
                                  {"exact", no_argument, nullptr, 256},
                                  {nullptr, 0, nullptr, 0}};
    const struct {
        std::vector<std::string> args;
        const char *fault;
    } cases[] = {{{"-s"}, "option '-s' needs a value"},
                 {{"--set"}, "option '--set' needs a value"},
                 {{"--exact", "--set"}, "option '--set' needs a value"},
                 {{"-x"}, "unknown option '-x'"},
                 {{"-ex"}, "unknown option '-e'"},
                 {{"--bogus"}, "unknown option '--bogus'"},
                 {{"--exact=1"}, "unknown option '--exact=1'"}};
    for (const auto &c : cases) {
        std::vector<std::string> words = {"program"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char *> argv;
        // argv points into the strings of words, so the loop takes references and words must not
        // grow afterwards.
        for (std::string &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        // Keeps getopt from printing its own message. Both variables are global and carry over
        // from one case to the next.
        opterr = 0;
        optind = 0; // glibc: start afresh
        int returned = 0;
        // The leading colon makes a missing value return ':' instead of '?', so the two faults can
        // be told apart. The loop passes over each valid --exact, which is how the third case gets
        // to --set.
        while ((returned = getopt_long(static_cast<int>(words.size()), argv.data(),
                                       ":s:", longOptions, nullptr)) == 256) {
        }
        ASSERT_TRUE(returned == ':' || returned == '?') << c.args.back() << ": " << returned;
        EXPECT_EQ(getoptFault(returned, argv.data()), c.fault) << c.args.back();
    }
}

} // namespace
