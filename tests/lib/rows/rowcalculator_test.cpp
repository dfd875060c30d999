// SPDX-License-Identifier: Apache-2.0
#include "rows/rowcalculator.h"

#include <cmath>
#include <gtest/gtest.h>
#include <iterator>

using velmora::computeComposition;
using velmora::pkSets;
using velmora::rows::BatchValues;
using velmora::rows::OutputOptions;
using velmora::rows::RecordBatch;
using velmora::rows::RecordFigures;
using velmora::rows::RowCalculator;

namespace {

TEST(RowCalculator, ExactIsoelectricPointIsWithinAMillionthOfTheRoot)
{
    OutputOptions options;
    options.exact = true;
    // Sets go in by ascending index, so a set's place in options.sets equals its index in pkSets;
    // the lookup below relies on this to use c.set for both.
    for (std::size_t set = 0; set <= 6; ++set)
        options.sets.push_back(&pkSets[set]);
    const RowCalculator calculator(options);
    // Roots from an independent Python bisection of the same charge model (200 halvings of
    // [-50, 50]); KKKK and DDYCHU under every set, and the Patrickios root below pH 1.
    const struct {
        const char *sequence;
        std::size_t set;
        double root;
    } cases[] = {
        {"ACDEFGHIKLMNPQRSTVWY", 0, 7.3565425381},
        {"ACDEFGHIKLMNPQRSTVWY", 5, 3.8992163315},
        {"KKKK", 0, 11.2783340481},
        {"KKKK", 4, 11.9771822808},
        {"KKKK", 5, 11.8020600049},
        {"DDYCHU", 1, 4.4310740189},
        {"DDYCHU", 5, 0.3007835708},
        {"DDYCHU", 6, 4.1154921780},
        {"GGG", 2, 6.0},
        {"GGG", 6, 5.925},
    };
    // One batch of every case, through the rows' own path, every set computed for each.
    RecordBatch batch;
    // Sequences repeat (KKKK three times) and serve as ids too, so a result is found by the
    // record's place in the batch, which is the case's index, not by id.
    for (const auto &c : cases) {
        batch.begin(c.sequence);
        RecordFigures &figures = batch.end();
        figures.composition = computeComposition(std::string_view(c.sequence));
        figures.residues = figures.composition.total;
    }
    BatchValues values;
    calculator.compute(batch, values);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        // Values lie set by set, one per record: with ten records, KKKK under set 5 is case 4 and
        // is read at 5 * 10 + 4 = 54.
        EXPECT_NEAR(values.pI[c.set * batch.size() + i], c.root, 1e-6)
            << c.sequence << " " << pkSets[c.set].name;
    }
}

TEST(RowCalculator, CurveRunsFromZeroToFourteen)
{
    // The last point is the largest multiple of the step not above 14: for 0.3 that is 46 steps,
    // so 47 points ending at 13.8.
    for (const auto &[step, count, last] :
         {std::tuple{0.1, 141u, 14.0}, {0.3, 47u, 13.8}, {7.0, 3u, 14.0}, {0.001, 14001u, 14.0}}) {
        OutputOptions options;
        options.curve = true;
        options.step = step;
        const auto points = RowCalculator(options).curvePoints();
        // A wrong count ends the test here, so front() and back() are not called on an empty
        // curve.
        ASSERT_EQ(points.size(), count) << step;
        EXPECT_EQ(points.front(), 0.0);
        EXPECT_NEAR(points.back(), last, 1e-9) << step;
        for (std::size_t i = 1; i < points.size(); ++i)
            ASSERT_NEAR(points[i] - points[i - 1], step, 1e-9);
    }
}

} // namespace
