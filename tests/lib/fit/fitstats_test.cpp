// SPDX-License-Identifier: Apache-2.0
// Error figures and cross-validation, on tables small enough to work out by hand.

#include "fit/fitstats.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace velmora::fit {
namespace {

// Pins down the error summary, the cross-validation driver and the fold assignment on small
// tables. Predictions and measurements go into summarizeErrors; crossValidatedPredictions calls
// back once for each fold with the training and held rows and puts the answers back in row order.
// Fold assignment is tested for balance, for repeatability and for its dependence on the seed.
TEST(FitStatsTest, ErrorFiguresOfAHandMadeTable)
{
    // Errors -0.5, 0.1, 1.2, -0.2: squares 0.25 0.01 1.44 0.04.
    const ErrorSummary e = summarizeErrors({4.5, 6.1, 9.2, 7.8}, {5.0, 6.0, 8.0, 8.0});
    // The squares add up to 1.74 and the absolute errors to 2.0, over four rows.
    EXPECT_NEAR(e.rmse, std::sqrt(1.74 / 4.0), 1e-12);
    EXPECT_NEAR(e.mae, 2.0 / 4.0, 1e-12);
    EXPECT_NEAR(e.maxError, 1.2, 1e-12);
    EXPECT_DOUBLE_EQ(e.within, 0.75); // 0.5 itself counts as within
}

// Rows 1 .. 6 in folds 0 1 2 0 1 2, each fold predicted by the mean of the other rows:
// fold 0 holds 1 and 4, mean of 2 3 5 6 = 4, errors -3 0; fold 1 holds 2 and 5, mean 3.5,
// errors -1.5 1.5; fold 2 holds 3 and 6, mean 3, errors 0 3. Squares sum to 22.5.
TEST(FitStatsTest, CrossValidationOfAMeanOnAHandMadeTable)
{
    const std::vector<double> measured = {1, 2, 3, 4, 5, 6};
    const std::vector<int> fold = {0, 1, 2, 0, 1, 2};
    std::vector<std::vector<std::size_t>> seen;
    const std::vector<double> predicted = crossValidatedPredictions(
        fold, 3,
        [&](const std::vector<std::size_t> &training, const std::vector<std::size_t> &held) {
            // The callback receives row indices, not values. Keeping the training rows lets the
            // test check below which rows each fold was fitted on.
            seen.push_back(training);
            double sum = 0.0;
            for (const std::size_t i : training)
                sum += measured[i];
            // One prediction is returned for each held row, here the same mean for all of them.
            return std::vector<double>(held.size(), sum / static_cast<double>(training.size()));
        });
    EXPECT_EQ(predicted, (std::vector<double>{4, 3.5, 3, 4, 3.5, 3}));
    EXPECT_NEAR(summarizeErrors(predicted, measured).rmse, std::sqrt(22.5 / 6.0), 1e-12);
    ASSERT_EQ(seen.size(), 3u);
    // Fold 1 holds rows 1 and 4 counted from zero, so the other four must arrive in ascending
    // order.
    EXPECT_EQ(seen[1], (std::vector<std::size_t>{0, 2, 3, 5}));
}

struct FoldCase {
    std::size_t rows;
    int folds;
};

void PrintTo(const FoldCase &c, std::ostream *os)
{
    *os << c.rows << " rows in " << c.folds << " folds";
}

class FoldTest : public ::testing::TestWithParam<FoldCase>
{
};

TEST_P(FoldTest, EveryRowOnceAndFoldsEvenToOne)
{
    const auto [rows, folds] = GetParam();
    const std::vector<int> fold = assignFolds(rows, folds, 42);
    ASSERT_EQ(fold.size(), rows);
    std::vector<std::size_t> sizes(static_cast<std::size_t>(folds));
    for (const int f : fold) {
        // The range is asserted before the value is used as a subscript.
        ASSERT_GE(f, 0);
        ASSERT_LT(f, folds);
        ++sizes[static_cast<std::size_t>(f)];
    }
    const auto [small, large] = std::minmax_element(sizes.begin(), sizes.end());
    // The sizes are unsigned, but the largest is never below the smallest, so the difference
    // cannot wrap. For 23 rows in 5 folds the sizes are 5, 5, 5, 4 and 4.
    EXPECT_LE(*large - *small, 1u);
    EXPECT_EQ(assignFolds(rows, folds, 42), fold);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FoldTest,
                         ::testing::Values(FoldCase{20, 5}, FoldCase{23, 5}, FoldCase{20, 20},
                                           FoldCase{1001, 10}, FoldCase{7, 2}),
                         [](const ::testing::TestParamInfo<FoldCase> &info) {
                             return std::to_string(info.param.rows) + "RowsIn" +
                                    std::to_string(info.param.folds) + "Folds";
                         });

TEST(FitStatsTest, FoldsAreShuffledAndFollowTheSeed)
{
    const std::vector<int> a = assignFolds(100, 5, 1);
    const std::vector<int> b = assignFolds(100, 5, 2);
    EXPECT_NE(a, b);
    // This is the plain round-robin deal, 0 1 2 3 4 0 1 and so on; a shuffled assignment must
    // differ from it.
    std::vector<int> dealt(100);
    for (int i = 0; i < 100; ++i)
        dealt[static_cast<std::size_t>(i)] = i % 5;
    EXPECT_NE(a, dealt);
}

} // namespace
} // namespace velmora::fit
