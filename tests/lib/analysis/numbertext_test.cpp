// SPDX-License-Identifier: Apache-2.0
// The C library's conversions must give what the standard library's give, byte for byte, since
// the web page's pK files and numbers go through them.
#include "analysis/numbertext.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace velmora {
namespace {

// Sets the number writer and parser built on the C library against std::to_chars and
// std::from_chars. Four small helpers turn one double into text by either library, in the shortest
// form or with a set precision, and sampleDoubles supplies the values. The two writing tests
// compare the strings. The parsing test compares which texts are accepted and the bits they give,
// then sends the samples' shortest texts back through the C parser.
std::string shortestByStd(double x)
{
    char buffer[kNumberTextSize];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr);
}

std::string shortestByC(double x)
{
    char buffer[kNumberTextSize];
    return std::string(buffer, detail::writeShortestByC(x, buffer));
}

std::string generalByStd(double x, int precision)
{
    char buffer[kNumberTextSize];
    // The precision counts significant digits, as in %g: 7.59 with precision 1 is "8".
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, x,
                                             std::chars_format::general, precision)
                                   .ptr);
}

std::string generalByC(double x, int precision)
{
    char buffer[kNumberTextSize];
    return std::string(buffer, detail::writeGeneralByC(x, precision, buffer));
}

// Random bit patterns cover every binade; values near the f/e switch and integers past 2^53
// are where a shortest form is easy to get wrong, so they are drawn for on purpose.
std::vector<double> sampleDoubles()
{
    // The shortest form is fixed or scientific, whichever has fewer characters, and fixed on a
    // tie: 1e-4 becomes 1e-04 (5 characters against 6 in 0.0001), while 1.5e-4 becomes 0.00015 (7
    // each). 9007199254740993 is 2^53 + 1, which no double holds, so the value stored is 2^53.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  0.1,
                                  7.59,
                                  3.65,
                                  1e-4,
                                  1.5e-4,
                                  1e-5,
                                  123456.0,
                                  1234567.0,
                                  1e15,
                                  1e16,
                                  1e21,
                                  1e22,
                                  1e23,
                                  9007199254740993.0,
                                  1152921504606846976.0,
                                  5e-324,
                                  2.2250738585072014e-308,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity()};
    // The fixed seed gives each call the same bit patterns, so a failure can be repeated.
    std::mt19937_64 random(19);
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = random();
        double x = 0.0;
        std::memcpy(&x, &bits, sizeof x);
        // NaN is dropped because its payload cannot survive a trip through text; the infinities
        // are in the list above.
        if (std::isfinite(x))
            values.push_back(x);
    }
    std::uniform_real_distribution<double> pH(-5.0, 20.0);
    std::uniform_int_distribution<int> power(-8, 24);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(std::round(pH(random) * 100.0) / 100.0);
        // The shift leaves 53 bits, which a double holds exactly, and the power of two, 2^-16 to
        // 2^48, scales them without rounding.
        values.push_back(std::ldexp(static_cast<double>(random() >> 11), power(random) * 2));
        values.push_back(std::pow(10.0, power(random)) * (1 + i % 9));
    }
    return values;
}

TEST(NumberText, ShortestFormIsTheStandardLibrarys)
{
    for (const double x : sampleDoubles())
        ASSERT_EQ(shortestByC(x), shortestByStd(x)) << "for the bits of " << x;
}

TEST(NumberText, GeneralFormIsTheStandardLibrarys)
{
    for (const int precision : {1, 6, 17})
        for (const double x : sampleDoubles())
            ASSERT_EQ(generalByC(x, precision), generalByStd(x, precision))
                << "precision " << precision << " for " << x;
}

TEST(NumberText, ParsesWhatTheStandardLibraryParsesAndRefusesTheRest)
{
    const char *const texts[] = {
        "0",      "-0",     "7.59",   "-5",        "20",    "4.1e0",    "1E3",     "1e+3",
        ".5",     "5.",     "-.5e-2", "00012",     "1e400", "-1e400",   "1e-400",  "4.9e-324",
        "2e-324", "1e-310", "inf",    "-Infinity", "nan",   "NaN(123)", "nan(",    "",
        "-",      "+1",     " 1",     "1 ",        "1e",    "1e+",      "0x1p3",   "1,5",
        "1.2.3",  "--1",    "e5",     ".",         "-.",    "12abc",    "infinit", "7.59\n",
    };
    for (const char *text : texts) {
        const std::string_view view(text);
        double byStd = 0.0;
        const auto result = std::from_chars(view.data(), view.data() + view.size(), byStd);
        // from_chars stops at the first character it cannot use and still reports success, as
        // after the 12 in 12abc, so a text counts as read only if the pointer reached its end.
        const bool stdReads = result.ec == std::errc() && result.ptr == view.data() + view.size();
        // Starts at another value than byStd, so a parser that returns true without storing a
        // result is caught.
        double byC = -1.0;
        ASSERT_EQ(detail::parseDoubleByC(view, byC), stdReads) << "'" << text << "'";
        if (!stdReads)
            continue;
        if (std::isnan(byStd)) {
            EXPECT_TRUE(std::isnan(byC)) << "'" << text << "'";
        } else {
            // == would take -0 for 0; the bytes tell them apart.
            EXPECT_EQ(std::memcmp(&byC, &byStd, sizeof byC), 0) << "'" << text << "'";
        }
    }
    // Every shortest text reads back to its value by both.
    for (const double x : sampleDoubles()) {
        double back = 0.0;
        ASSERT_TRUE(detail::parseDoubleByC(shortestByStd(x), back)) << shortestByStd(x);
        ASSERT_EQ(std::memcmp(&back, &x, sizeof x), 0) << shortestByStd(x);
    }
}

} // namespace
} // namespace velmora
