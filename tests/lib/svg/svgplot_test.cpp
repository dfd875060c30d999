// SPDX-License-Identifier: Apache-2.0
#include "svg/svgplot.h"

#include "analysis/composition.h"
#include "analysis/electrostatic.h"
#include "analysis/modifiedcomposition.h"
#include "analysis/pkset.h"
#include "tests/lib/svg/svgattributes.h"

#include <cmath>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using velmora::computeComposition;
using velmora::GroupSiteScanner;
using velmora::pkScales;
using velmora::PkSet;
using velmora::pkSets;
using velmora::unmodified;
using velmora::rows::FirstModelledRecord;
using velmora::svg::PlotCurve;
using velmora::svg::renderRecordPlot;
using velmora::svg::renderTitrationPlot;

namespace {

FirstModelledRecord::Record recordOf(const std::string &id, const std::string &sequence)
{
    GroupSiteScanner scanner;
    scanner.add(std::string_view(sequence));
    return {id,
            unmodified(computeComposition(std::string_view(sequence)), 0.0),
            scanner.sideChains(),
            {}};
}

const PkSet &scale(std::string_view name)
{
    for (const PkSet &set : pkScales)
        if (set.name == name)
            return set;
    throw std::logic_error("no scale " + std::string(name));
}

std::vector<double> steps(double step)
{
    std::vector<double> points;
    for (int i = 0; i * step <= 14.0 + 1e-9; ++i)
        points.push_back(i * step);
    return points;
}

struct Point {
    double x;
    double y;
};

std::vector<Point> polyline(const std::string &points)
{
    std::vector<Point> result;
    std::istringstream in(points);
    Point p;
    char comma;
    while (in >> p.x >> comma >> p.y)
        result.push_back(p);
    return result;
}

struct PlotCase {
    const char *name;
    const char *sequence;
    const char *scale;
    bool exact;
};

class TitrationPlot : public testing::TestWithParam<PlotCase>
{
};

// The curve is the charge against the pH the table reports on: it crosses the zero line once,
// and there, within the step of its points, sits the marker of the pI the legend gives. For a
// scale with a pH map (Velmora) the curve is drawn against the measured pH, as its pI is.
TEST_P(TitrationPlot, CurveCrossesZeroOnceWhereItsPointIsMarked)
{
    const PlotCase &c = GetParam();
    const std::vector<double> points = steps(0.05);
    const std::string svg =
        renderRecordPlot(recordOf("r", c.sequence), {&scale(c.scale)}, points, c.exact, 4);
    const auto lines = attributes(svg, "curve", "points");
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<Point> curve = polyline(lines[0]);
    ASSERT_EQ(curve.size(), points.size());
    const double zero = std::stod(attributes(svg, "zero", "y1").at(0));
    const auto marked = attributes(svg, "pi", "cx");
    ASSERT_EQ(marked.size(), 1u);
    const double cx = std::stod(marked[0]);

    int crossings = 0;
    for (std::size_t i = 1; i < curve.size(); ++i) {
        // Above the zero line (a smaller y) is a positive charge.
        const bool before = curve[i - 1].y <= zero;
        const bool after = curve[i].y <= zero;
        if (before == after)
            continue;
        ++crossings;
        // Half a point's width either side: the ten-step pI is within 0.0073 of the root.
        const double slack = (curve[i].x - curve[i - 1].x) / 2;
        EXPECT_GE(cx, curve[i - 1].x - slack) << "crossing at " << curve[i - 1].x;
        EXPECT_LE(cx, curve[i].x + slack) << "crossing at " << curve[i].x;
    }
    EXPECT_EQ(crossings, 1);
    for (const Point &p : curve) {
        EXPECT_GE(p.y, 50.0 - 1e-9) << "above the plot area";
        EXPECT_LE(p.y, 440.0 + 1e-9) << "below the plot area";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Records, TitrationPlot,
    testing::Values(PlotCase{"EMBOSS", "ACDEFGHIKLMNPQRSTVWY", "EMBOSS", false},
                    PlotCase{"EMBOSSExact", "ACDEFGHIKLMNPQRSTVWY", "EMBOSS", true},
                    PlotCase{"BjellqvistEnds", "PEPTIDEKKRD", "Bjellqvist", false},
                    PlotCase{"AcidicLong", "DDEEDDEEYCDEDEDEKDDEE", "Solomon", true},
                    PlotCase{"Velmora", "GLSDGEWQQVLNVWGKVEADIAGHGQEVLIR", "Velmora", false},
                    PlotCase{"VelmoraExact", "GLSDGEWQQVLNVWGKVEADIAGHGQEVLIR", "Velmora", true},
                    PlotCase{"VelmoraBasic", "KKRHKRRAK", "Velmora", true}),
    [](const testing::TestParamInfo<PlotCase> &info) { return info.param.name; });

// Curves are told apart by colour and by dash, by their column: any eight differ in both, and
// past eight no two share both; a scale of the user's is styled as a built-in one in its place.
TEST(TitrationPlot, CurvesDifferInColourAndDash)
{
    const auto record = recordOf("r", "ACDEKRHY");
    const auto points = steps(1.0);
    const auto styles = [&](const std::vector<const PkSet *> &sets) {
        const std::string svg = renderRecordPlot(record, sets, points, false, 4);
        const auto colours = attributes(svg, "curve", "stroke");
        std::vector<std::string> dashes;
        // A solid line has no dash attribute: read each curve's element on its own.
        for (std::size_t at = svg.find("class=\"curve\""); at != std::string::npos;
             at = svg.find("class=\"curve\"", at + 1)) {
            const std::string element = svg.substr(at, svg.find('>', at) - at);
            const std::size_t dash = element.find("stroke-dasharray=\"");
            dashes.push_back(
                dash == std::string::npos
                    ? ""
                    : element.substr(dash + 18, element.find('"', dash + 18) - dash - 18));
        }
        EXPECT_EQ(colours.size(), sets.size());
        EXPECT_EQ(dashes.size(), sets.size());
        std::vector<std::pair<std::string, std::string>> both;
        for (std::size_t i = 0; i < colours.size() && i < dashes.size(); ++i)
            both.emplace_back(colours[i], dashes[i]);
        return both;
    };
    std::vector<const PkSet *> all;
    for (const PkSet &set : pkScales)
        all.push_back(&set);
    const auto every = styles(all);
    for (std::size_t i = 0; i < every.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_NE(every[i], every[j]) << "curves " << j << " and " << i;
            if (i < 8) {
                EXPECT_NE(every[i].first, every[j].first) << "colours of " << j << " and " << i;
                EXPECT_NE(every[i].second, every[j].second) << "dashes of " << j << " and " << i;
            }
        }
    PkSet mine = pkScales[0];
    mine.name = "mine";
    const auto loaded = styles({&pkScales[4], &mine});
    EXPECT_EQ(loaded, (std::vector<std::pair<std::string, std::string>>{every[0], every[1]}));
}

// The legend gives each pI as the table does: six significant digits, or the exact root to the
// run's decimals; a curve without a pI (NaN) says NA and has no marker, nor has one whose root
// lies off the pH axis.
TEST(TitrationPlot, LegendGivesThePointsAsTheTableDoes)
{
    const auto record = recordOf("r", "ACDEFGHIKLMNPQRSTVWY");
    const auto points = steps(0.5);
    const std::string exact = renderRecordPlot(record, {&pkSets[0]}, points, true, 7);
    EXPECT_NE(exact.find(">EMBOSS, pI 7.3565425</text>"), std::string::npos) << exact;
    const std::string tenStep = renderRecordPlot(record, {&pkSets[0]}, points, false, 7);
    EXPECT_NE(tenStep.find(">EMBOSS, pI 7.35693</text>"), std::string::npos) << tenStep;

    const std::vector<PlotCurve> curves = {{&pkSets[0], std::nan("")}, {&pkSets[1], -0.25}};
    const std::string none =
        renderTitrationPlot("r", record.composition, record.sites, {}, curves, points, true, 4);
    EXPECT_NE(none.find(">EMBOSS, pI NA</text>"), std::string::npos) << none;
    EXPECT_NE(none.find(">DTASelect, pI -0.2500</text>"), std::string::npos) << none;
    EXPECT_TRUE(attributes(none, "pi", "cx").empty());
}

// The id and a user's scale name are text of the file: escaped, never markup.
TEST(TitrationPlot, IdAndScaleNamesAreEscaped)
{
    PkSet odd = pkSets[0];
    odd.name = "a<b&c\"d";
    const std::string svg =
        renderRecordPlot(recordOf("<script>&amp;\x01", "KDE"), {&odd}, steps(7.0), false, 4);
    EXPECT_EQ(svg.find("<script>"), std::string::npos);
    EXPECT_NE(svg.find("<title>Titration curve of &lt;script&gt;&amp;amp;\xEF\xBF\xBD</title>"),
              std::string::npos)
        << svg;
    EXPECT_EQ(attributes(svg, "curve", "data-set"),
              std::vector<std::string>{"a&lt;b&amp;c&quot;d"});
}

} // namespace
