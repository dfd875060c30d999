// SPDX-License-Identifier: Apache-2.0
// The window prints with QString::number(x, 'g', 6) and the CLI with its own formatter: the two
// texts must be the same for every value either can print.

#include "text/numberformat.h"

#include <QString>
#include <gtest/gtest.h>
#include <random>

namespace {

QString cliText(double x)
{
    char buffer[velmora::text::kNumberBufferSize];
    const char *end = velmora::text::formatG6(x, buffer);
    return QString::fromLatin1(buffer, static_cast<qsizetype>(end - buffer));
}

TEST(QtNumber, CliTextIsTheWindowsText)
{
    std::mt19937_64 random(4);
    std::uniform_real_distribution<double> mass(18.0, 3e6);
    std::uniform_int_distribution<int> node(0, 511);
    std::uniform_int_distribution<std::uint64_t> bits;
    for (int i = 0; i < 200000; ++i) {
        const double values[] = {mass(random), 6.5 * (2 * node(random) + 1) / 1024.0,
                                 6.5 + 7.5 * (2 * node(random) + 1) / 1024.0,
                                 18.01524 + 57.0519 * node(random)};
        for (const double x : values)
            ASSERT_EQ(cliText(x), QString::number(x, 'g', 6)) << x;
    }
    for (const double x : {18.01524, 999999.5, 1234567.8, 0.00634765625, 13.99267578125, 1e-5})
        EXPECT_EQ(cliText(x), QString::number(x, 'g', 6)) << x;
}

} // namespace
