// SPDX-License-Identifier: Apache-2.0
#include "text/numberformat.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>

using velmora::text::formatFixed;
using velmora::text::formatFixed4;
using velmora::text::formatFixed5;
using velmora::text::formatG6;
using velmora::text::kNumberBufferSize;

namespace {

std::string g6(double x)
{
    char buffer[kNumberBufferSize];
    return std::string(buffer, formatG6(x, buffer));
}

std::string fixed4(double x)
{
    char buffer[kNumberBufferSize];
    return std::string(buffer, formatFixed4(x, buffer));
}

std::string fixed5(double x)
{
    char buffer[kNumberBufferSize];
    return std::string(buffer, formatFixed5(x, buffer));
}

std::string printfText(const char *format, double x)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, x);
    return buffer;
}

TEST(NumberFormat, SixDigitsAsPrintfOnTheValuesTheProgramPrints)
{
    std::mt19937_64 random(20261222);
    std::uniform_real_distribution<double> mass(18.0, 2.5e6);
    std::uniform_real_distribution<double> charge(-400.0, 400.0);
    std::uniform_int_distribution<int> node(0, 511);
    for (int i = 0; i < 300000; ++i) {
        const double values[] = {mass(random), charge(random),
                                 // the ten-step results: 6.5 (2k + 1) / 1024 and above 6.5
                                 6.5 * (2 * node(random) + 1) / 1024.0,
                                 6.5 + 7.5 * (2 * node(random) + 1) / 1024.0};
        for (const double x : values)
            ASSERT_EQ(g6(x), printfText("%.6g", x)) << x;
    }
}

TEST(NumberFormat, SixDigitsAsPrintfAtTiesAndEdges)
{
    // Halfway cases in decimal, powers of ten, the switch to exponent notation, and values
    // one ulp either side of each.
    const double seeds[] = {
        0.0,           -0.0,           1.0,       10.0,     100000.0,  999999.0, 999999.5,
        1000000.0,     1234567.8,      0.0001,    0.00001,  1e-5,      2395.735, 2395.745,
        0.00634765625, 13.99267578125, 189.17094, 12.34565, 1.000005,  9.999995, 99999.95,
        0.1,           1e300,          -1e-300,   INFINITY, -INFINITY, NAN};
    for (const double seed : seeds) {
        for (double x : {std::nextafter(seed, -INFINITY), seed, std::nextafter(seed, INFINITY)}) {
            EXPECT_EQ(g6(x), printfText("%.6g", x)) << x;
            EXPECT_EQ(g6(-x), printfText("%.6g", -x)) << -x;
        }
    }
    // Every value with few significant digits, where ties are exact.
    for (int n = 0; n < 2000000; n += 7)
        for (const double scale : {1e-7, 1e-3, 1e-1})
            ASSERT_EQ(g6(n * scale), printfText("%.6g", n * scale)) << n * scale;
}

TEST(NumberFormat, FourDecimalsAsPrintf)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> pH(-20.0, 20.0);
    for (int i = 0; i < 300000; ++i) {
        const double x = pH(random);
        ASSERT_EQ(fixed4(x), printfText("%.4f", x)) << x;
    }
    for (const double x : {0.0, -0.0, -0.00004, 0.00005, 0.00015, 2.5e-5, 7.35655, 13.99995,
                           123456.78915, 1e10, -1e-10}) {
        EXPECT_EQ(fixed4(x), printfText("%.4f", x)) << x;
    }
}

TEST(NumberFormat, FiveDecimalsAsPrintfOnMonoisotopicMasses)
{
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> mass(18.0, 2.5e6);
    std::uniform_real_distribution<double> peptide(18.0, 6000.0);
    for (int i = 0; i < 200000; ++i) {
        const double x = i % 2 ? mass(random) : peptide(random);
        ASSERT_EQ(fixed5(x), printfText("%.5f", x)) << x;
    }
    // Ties in decimal that are not ties in binary, both sides of the fast path's bound.
    for (const double x : {0.0, -0.0, 18.010565, 1234.567895, 99999.999995, 100000.000005, 0.000005,
                           -0.000015, 147.0684135}) {
        EXPECT_EQ(fixed5(x), printfText("%.5f", x)) << x;
    }
}

class FixedDecimalsTest : public ::testing::TestWithParam<int>
{
};

// --exact's pIs with any count of decimals, and values far past them where the fast path ends.
TEST_P(FixedDecimalsTest, AsPrintf)
{
    const int decimals = GetParam();
    char format[8];
    std::snprintf(format, sizeof format, "%%.%df", decimals);
    std::mt19937_64 random(13 + decimals);
    std::uniform_real_distribution<double> pH(-20.0, 20.0);
    char buffer[kNumberBufferSize];
    for (int i = 0; i < 50000; ++i) {
        const double x = pH(random);
        ASSERT_EQ(std::string(buffer, formatFixed(x, decimals, buffer)), printfText(format, x))
            << x;
    }
    for (const double x : {0.0, -0.0, 0.5, 2.5, 7.123456785, 13.9999999995, 9999.9999999995,
                           10000.00000000049, 99999.1234567895, 123456.5, 1e10, -1e-10}) {
        EXPECT_EQ(std::string(buffer, formatFixed(x, decimals, buffer)), printfText(format, x))
            << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Decimals, FixedDecimalsTest, ::testing::Range(0, 10),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return "Decimals" + std::to_string(info.param);
                         });

} // namespace
