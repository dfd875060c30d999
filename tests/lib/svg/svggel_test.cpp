// SPDX-License-Identifier: Apache-2.0
#include "svg/svggel.h"
#include "tests/lib/svg/svgattributes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <random>

using velmora::svg::GelAccumulator;
using velmora::svg::renderGel;

namespace {

struct Record {
    std::string id;
    double pI;
    double mass;
};

std::vector<Record> randomRecords(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> pI(3.0, 12.5);
    std::lognormal_distribution<double> mass(std::log(40000.0), 0.8);
    std::vector<Record> records;
    for (std::size_t i = 0; i < n; ++i)
        records.push_back({"r" + std::to_string(i), pI(random), mass(random)});
    return records;
}

// Tick value -> position, read from the labels.
std::map<double, double> ticks(const std::string &svg, const std::string &cls,
                               const std::string &position)
{
    const auto values = attributes(svg, cls, "data-value");
    const auto at = attributes(svg, cls, position);
    EXPECT_EQ(values.size(), at.size());
    std::map<double, double> result;
    for (std::size_t i = 0; i < values.size() && i < at.size(); ++i)
        result[std::stod(values[i])] = std::stod(at[i]);
    return result;
}

std::uint64_t binTotal(const std::string &svg)
{
    std::uint64_t total = 0;
    for (const std::string &count : attributes(svg, "bin", "data-count"))
        total += std::stoull(count);
    return total;
}

TEST(GelAccumulator, PointsUpToTheLimitThenCountsThatAddUp)
{
    const struct {
        std::size_t limit;
        std::size_t records;
        bool dense;
    } cases[] = {{10, 10, false}, {10, 11, true}, {1, 2, true}, {0, 1, true}, {5000, 4000, false}};
    for (const auto &c : cases) {
        GelAccumulator gel(c.limit);
        for (const Record &r : randomRecords(c.records, 7))
            gel.add(r.id, r.pI, r.mass);
        EXPECT_EQ(gel.dense(), c.dense) << c.limit << " " << c.records;
        EXPECT_EQ(gel.drawn(), c.records);
        std::uint64_t inCells = 0;
        gel.forEachCell([&](std::uint32_t, std::uint64_t count) { inCells += count; });
        EXPECT_EQ(c.dense ? inCells : gel.points().size(), c.records);
        EXPECT_EQ(c.dense ? gel.points().size() : inCells, 0u);
    }
}

TEST(GelAccumulator, RecordsWithNaAreCountedNeverPlaced)
{
    GelAccumulator gel(2);
    gel.add("a", 6.0, 1000.0);
    gel.add("na", std::nan(""), std::nan(""));
    gel.add("b", std::nan(""), 500.0);
    gel.add("c", 7.0, INFINITY);
    gel.add("d", 8.0, 2000.0);
    EXPECT_EQ(gel.drawn(), 2u);
    EXPECT_EQ(gel.missing(), 3u);
    ASSERT_EQ(gel.points().size(), 2u);
    EXPECT_EQ(gel.heaviest(), 2000.0);

    const std::string svg = renderGel(gel, "in.fa", "EMBOSS", false);
    EXPECT_EQ(attributes(svg, "note", "data-missing"), std::vector<std::string>{"3"});
    EXPECT_NE(svg.find("3 records with NA (no pI) are not drawn."), std::string::npos);
    EXPECT_EQ(attributes(svg, "point", "cx").size(), 2u);
}

TEST(GelAccumulator, CellsFollowPhAndDecadesOfMass)
{
    const struct {
        double pI;
        double mass;
        int column;
        int row;
    } cases[] = {
        {0.0, 10.0, 0, 0},
        {14.0, 1e12, 279, 1099},
        {7.0, 1000.0, 140, 200},
        {6.99, 1000.0, 139, 200},
        {3.3, 45678.0, 66, 365},
        {13.99, 18.01524, 279, 25},
        {0.049, 999.0, 0, 199},
        {0.05, 1e4, 1, 300},
        // An exact root may lie outside 0 to 14; its column counts on from there.
        {14.01, 1e4, 280, 300},
        {15.2, 1e6, 304, 500},
        {-0.7782, 1000.0, -16, 200},
        {-0.01, 10.0, -1, 0},
        {-31.0, 1e12, -620, 1099},
    };
    for (const auto &c : cases) {
        const std::uint32_t cell = GelAccumulator::cellOf(c.pI, c.mass);
        EXPECT_EQ(GelAccumulator::columnOf(cell), c.column) << c.pI;
        EXPECT_EQ(GelAccumulator::rowOf(cell), c.row) << c.mass;
        if (c.pI >= 0 && c.pI <= 14) {
            EXPECT_EQ(cell,
                      static_cast<std::uint32_t>(c.row * GelAccumulator::kColumns + c.column));
        }
    }
}

// Stretches under way at once share the run's budget of points: past the limit none keeps
// ids any more, and merged they give the picture of the whole run.
TEST(GelAccumulator, StretchesSharingABudgetStopKeepingIdsPastTheLimit)
{
    const auto records = randomRecords(16, 1);
    GelAccumulator::PointBudget budget{0};
    GelAccumulator first(10, &budget);
    GelAccumulator second(10, &budget);
    for (std::size_t i = 0; i < 6; ++i)
        first.add(records[i].id, records[i].pI, records[i].mass);
    for (std::size_t i = 6; i < 12; ++i)
        second.add(records[i].id, records[i].pI, records[i].mass);
    EXPECT_FALSE(first.dense());
    EXPECT_TRUE(second.dense()); // the run's eleventh point
    EXPECT_TRUE(second.points().empty());
    for (std::size_t i = 12; i < 16; ++i)
        first.add(records[i].id, records[i].pI, records[i].mass);
    EXPECT_TRUE(first.dense());
    first.add("na", std::nan(""), 1e4);

    GelAccumulator run(10, &budget);
    run.merge(std::move(first));
    run.merge(std::move(second));
    GelAccumulator whole(10);
    for (const Record &r : records)
        whole.add(r.id, r.pI, r.mass);
    whole.add("na", std::nan(""), 1e4);
    EXPECT_EQ(run.drawn(), 16u);
    EXPECT_EQ(run.missing(), 1u);
    EXPECT_EQ(renderGel(run, "x", "EMBOSS", false), renderGel(whole, "x", "EMBOSS", false));
}

// Rows come from a table, not a logarithm per record: they must agree with the logarithm
// wherever a mass is not within rounding of a row's bound.
TEST(GelAccumulator, MassRowsAgreeWithTheLogarithm)
{
    std::mt19937 random(13);
    std::uniform_real_distribution<double> decade(0.5, 12.5);
    for (int i = 0; i < 200000; ++i) {
        const double mass = std::pow(10.0, decade(random));
        const double exact =
            (std::log10(mass) - GelAccumulator::kLowestDecade) * GelAccumulator::kRowsPerDecade;
        if (std::fabs(exact - std::round(exact)) < 1e-9)
            continue;
        const int expected =
            std::clamp(static_cast<int>(std::floor(exact)), 0, GelAccumulator::kRows - 1);
        ASSERT_EQ(static_cast<int>(GelAccumulator::cellOf(7.0, mass) / GelAccumulator::kColumns),
                  expected)
            << mass;
    }
}

// Stretches made by different threads finish in any order: the picture must not care.
TEST(GelAccumulator, MergeOrderDoesNotChangeThePicture)
{
    // Stretches of points, of a few cells, and large enough to hold counts of their own.
    for (const auto &[n, stretch] :
         {std::pair<std::size_t, std::size_t>{40, 30}, {400, 30}, {210000, 70000}}) {
        const auto records = randomRecords(n, 11);
        GelAccumulator whole(100);
        for (const Record &r : records)
            whole.add(r.id, r.pI, r.mass);
        std::vector<GelAccumulator> stretches;
        for (std::size_t i = 0; i < n; i += stretch) {
            stretches.emplace_back(100);
            for (std::size_t j = i; j < std::min(n, i + stretch); ++j)
                stretches.back().add(records[j].id, records[j].pI, records[j].mass);
        }
        stretches.back().add("na", std::nan(""), 1.0);
        std::mt19937 random(3);
        std::shuffle(stretches.begin(), stretches.end(), random);
        GelAccumulator merged(100);
        for (GelAccumulator &stretch : stretches)
            merged.merge(std::move(stretch));
        EXPECT_EQ(merged.dense(), n > 100);
        EXPECT_EQ(merged.drawn(), n);
        EXPECT_EQ(merged.missing(), 1u);
        whole.add("na", std::nan(""), 1.0);
        EXPECT_EQ(renderGel(merged, "x", "EMBOSS", false), renderGel(whole, "x", "EMBOSS", false));
    }
}

// Positions are checked against the tick labels: pH linear between two ticks, mass by its
// logarithm.
TEST(GelSvg, PointsSitWhereTheirTicksSay)
{
    GelAccumulator gel;
    const struct {
        double pI;
        double mass;
        double x0, x1, xf; // pI between ticks x0 and x1, at fraction xf
        double y0, y1, yf;
    } cases[] = {
        {5.0, 10000.0, 5, 6, 0.0, 10, 20, 0.0},
        {6.5, std::sqrt(10.0) * 10000.0, 6, 7, 0.5, 10, 100, 0.5},
        {9.25, 50000.0, 9, 10, 0.25, 50, 100, 0.0},
        {4.1, 200000.0, 4, 5, 0.1, 100, 200, 1.0},
    };
    for (const auto &c : cases)
        gel.add("p", c.pI, c.mass);
    const std::string svg = renderGel(gel, "hand.fa", "EMBOSS", false);
    const auto xs = ticks(svg, "tick-x", "x");
    const auto ys = ticks(svg, "tick-y", "y");
    const auto cx = attributes(svg, "point", "cx");
    const auto cy = attributes(svg, "point", "cy");
    ASSERT_EQ(cx.size(), std::size(cases));
    // Drawn in order of pI.
    const int order[] = {3, 0, 1, 2};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[order[i]];
        ASSERT_TRUE(xs.count(c.x0) && xs.count(c.x1)) << c.pI;
        ASSERT_TRUE(ys.count(c.y0) && ys.count(c.y1)) << c.mass;
        // The label's baseline sits 4 below its line.
        const double y0 = ys.at(c.y0) - 4;
        const double y1 = ys.at(c.y1) - 4;
        EXPECT_NEAR(std::stod(cx[i]), xs.at(c.x0) + c.xf * (xs.at(c.x1) - xs.at(c.x0)), 0.01);
        EXPECT_NEAR(std::stod(cy[i]), y0 + c.yf * (y1 - y0), 0.01);
    }
    // The axes take the range the data needs, at whole pH and round masses, with room to spare
    // at the ends.
    EXPECT_EQ(xs.begin()->first, 3);
    EXPECT_EQ(xs.rbegin()->first, 10);
    EXPECT_EQ(ys.begin()->first, 5);
    EXPECT_EQ(ys.rbegin()->first, 500);
}

TEST(GelSvg, TitleNamesInputAndSetAndEscapesIds)
{
    GelAccumulator gel;
    const std::string longId = std::string(79, 'a') + "\xc3\xa9tail";
    gel.add("<&\">", 6.0, 30000.0);
    gel.add(longId, 7.0, 30000.0);
    const std::string svg = renderGel(gel, "a&b.fa", "Solomon", true);
    EXPECT_NE(svg.find("<title>2-D gel of a&amp;b.fa, pK set Solomon</title>"), std::string::npos);
    EXPECT_NE(svg.find("<title>&lt;&amp;&quot;&gt;: pI 6.0000, 30000 Da</title>"),
              std::string::npos);
    // Cut before the two-byte letter that straddles the limit, never inside it.
    EXPECT_NE(svg.find("<title>" + std::string(79, 'a') + "\xe2\x80\xa6: pI 7.0000"),
              std::string::npos);
}

TEST(GelSvg, DensityBinsCountEveryDrawnRecordAndStaySmall)
{
    const struct {
        std::size_t records;
        double pILow, pIHigh;
        double massLow, massHigh;
    } cases[] = {
        {5001, 3.0, 12.5, 1e3, 4e6},      // a proteome, just past the limit
        {200000, 0.0, 14.0, 75.0, 3.8e6}, // every pH, dipeptides to titin
        {200000, 6.0, 6.4, 30000, 31000}, // nearly all in one place
    };
    for (const auto &c : cases) {
        std::mt19937 random(5);
        std::uniform_real_distribution<double> pI(c.pILow, c.pIHigh);
        std::uniform_real_distribution<double> decade(std::log10(c.massLow),
                                                      std::log10(c.massHigh));
        GelAccumulator gel;
        for (std::size_t i = 0; i < c.records; ++i)
            gel.add("r", pI(random), std::pow(10.0, decade(random)));
        gel.add("na", std::nan(""), 0.0);
        const std::string svg = renderGel(gel, "big.fa", "EMBOSS", false);
        EXPECT_TRUE(attributes(svg, "point", "cx").empty());
        EXPECT_EQ(binTotal(svg), c.records);
        EXPECT_LE(svg.size(), 2u * 1000 * 1000) << c.records;
        EXPECT_NE(svg.find("1 record with NA (no pI) is not drawn."), std::string::npos);
        EXPECT_NE(svg.find("records per bin"), std::string::npos);
    }
}

// The exact root of a chain may lie below pH 0 (pK 0 groups) or above 14 (thousands of
// arginines): the axis covers every record drawn, as points and as bins, and a plain run keeps
// its 0 to 14 at most.
TEST(GelSvg, TheAxisCoversRootsOutsideZeroToFourteen)
{
    const auto frame = [](const std::string &svg) {
        const double x = std::stod(attributes(svg, "frame", "x").at(0));
        return std::pair{x, x + std::stod(attributes(svg, "frame", "width").at(0))};
    };
    const struct {
        std::vector<double> points; // pIs, the last one many times when dense
        double lowestTick, highestTick;
    } cases[] = {
        {{-0.7782, 7.7, 15.2}, -1, 16},
        {{16.5, 17.0}, 16, 18},
        {{-12.25, 3.0}, -13, 4},
        {{0.05, 13.99}, 0, 14},
    };
    for (const auto &c : cases) {
        for (const bool dense : {false, true}) {
            GelAccumulator gel(dense ? 10 : velmora::svg::kGelPointLimit);
            for (std::size_t i = 0; i + 1 < c.points.size(); ++i)
                gel.add("r", c.points[i], 30000.0);
            for (int i = 0; i < (dense ? 500 : 1); ++i)
                gel.add("many", c.points.back(), 12000.0);
            const std::string svg = renderGel(gel, "x", "Patrickios", true);
            SCOPED_TRACE(::testing::Message() << c.points.front() << (dense ? ", dense" : ""));
            const auto [left, right] = frame(svg);
            const auto xs = ticks(svg, "tick-x", "x");
            ASSERT_FALSE(xs.empty());
            EXPECT_EQ(xs.begin()->first, c.lowestTick);
            EXPECT_EQ(xs.rbegin()->first, c.highestTick);
            for (const auto &[pH, x] : xs) {
                EXPECT_GE(x, left - 0.01) << pH;
                EXPECT_LE(x, right + 0.01) << pH;
            }
            for (const std::string &cx : attributes(svg, "point", "cx")) {
                EXPECT_GT(std::stod(cx), left);
                EXPECT_LT(std::stod(cx), right);
            }
            if (!dense)
                continue;
            // The bins that hold the many records say their pI, and every bin is in sight.
            std::uint64_t held = 0;
            const auto counts = attributes(svg, "bin", "data-count");
            const auto x = attributes(svg, "bin", "x");
            const auto width = attributes(svg, "bin", "width");
            ASSERT_EQ(counts.size(), x.size());
            for (std::size_t at = svg.find("<rect class=\"bin\""), i = 0; at != std::string::npos;
                 at = svg.find("<rect class=\"bin\"", at + 1), ++i) {
                double low = 0;
                double high = 0;
                ASSERT_EQ(std::sscanf(svg.c_str() + svg.find("<title>pI ", at),
                                      "<title>pI %lf to %lf", &low, &high),
                          2);
                if (low <= c.points.back() && c.points.back() < high)
                    held += std::stoull(counts[i]);
                // Seen: the last bin of pH 0 to 14 may reach past the frame, which clips it.
                EXPECT_LT(std::stod(x[i]), right);
                EXPECT_GT(std::stod(x[i]) + std::stod(width[i]), left);
            }
            EXPECT_EQ(held, 500u);
        }
    }
}

} // namespace
