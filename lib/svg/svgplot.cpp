// SPDX-License-Identifier: Apache-2.0
#include "svg/svgplot.h"

#include "analysis/electrostatic.h"
#include "analysis/isoelectric.h"
#include "svg/svgnumbers.h"
#include "text/numberformat.h"
#include "text/textescape.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace velmora::svg {
namespace {

// Draws one record's net charge against pH as an SVG string, appended from top to bottom, so later
// elements paint over earlier ones. renderRecordPlot finds a pI for each set and hands the curves
// to renderTitrationPlot. That evaluates all the curves first, because the charge axis must span
// them together, and only then writes grid, ticks, frame, zero line, curves and legend through the
// x and y mappings fixed by that span.
constexpr double kWidth = 820;
constexpr double kHeight = 500;
constexpr double kLeft = 80;
constexpr double kRight = 600; // x of the plot's right edge; the legend sits beyond
constexpr double kTop = 50;
constexpr double kBottom = 440;

// Starts with a space so that it can follow another attribute directly; a style without dashes
// adds nothing, which leaves the line solid.
std::string dashAttribute(const CurveStyle &style)
{
    return style.dashes.empty() ? std::string()
                                : " stroke-dasharray=\"" + std::string(style.dashes) + "\"";
}

std::string num(double x)
{
    return svgCoordinate(x);
}
std::string g6(double x)
{
    return svgFigure(x);
}

// Rounds a sixth of the range up to 1, 2, 5 or 10 times a power of ten. A range of 23 gives raw
// 3.83 and magnitude 1, so the step is 5. The range must be above 0, or log10 has no finite
// result.
double niceStep(double range)
{
    const double raw = range / 6.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0})
        if (m * magnitude >= raw)
            return m * magnitude;
    return 10.0 * magnitude;
}

} // namespace

std::string renderTitrationPlot(std::string_view id, const ModifiedComposition &composition,
                                const SideChains &sites, const std::vector<ChargeChange> &changes,
                                const std::vector<PlotCurve> &curves,
                                const std::vector<double> &points, bool exact, int decimals)
{
    std::vector<std::vector<double>> charges;
    ElectrostaticChain chain;
    // Both extremes start at 0, so the axis includes zero charge even when a curve keeps one sign,
    // and the zero line and pI markers stay inside the frame.
    double low = 0.0;
    double high = 0.0;
    for (const PlotCurve &curve : curves) {
        std::vector<double> values(points.size());
        netCharges(points.data(), points.size(), composition, sites, changes, *curve.set, chain,
                   values.data());
        for (const double q : values) {
            low = std::min(low, q);
            high = std::max(high, q);
        }
        // Pushed in the order of curves, so charges[c] holds the values of curves[c] when the
        // polylines are written.
        charges.push_back(std::move(values));
    }
    // Curves that stay near zero, or an empty list of points, leave a span close to 0, which
    // niceStep and y could not divide up; half a charge each way makes it at least 1.
    if (high - low < 1.0) {
        high += 0.5;
        low -= 0.5;
    }
    const double step = niceStep(high - low);
    // Moving both ends outward to multiples of step puts a tick at each end and one at zero: -7.2
    // to 15.8 has step 5 and becomes -10 to 20.
    low = std::floor(low / step) * step;
    high = std::ceil(high / step) * step;

    const auto x = [](double pH) { return kLeft + (kRight - kLeft) * pH / 14.0; };
    // SVG's y grows downward, so the charge is measured up from kBottom: low lands on kBottom and
    // high on kTop.
    const auto y = [&](double q) { return kBottom - (kBottom - kTop) * (q - low) / (high - low); };

    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(kWidth) + "\" height=\"" +
           num(kHeight) + "\" viewBox=\"0 0 " + num(kWidth) + " " + num(kHeight) +
           "\" font-family=\"sans-serif\" font-size=\"13\">\n";
    svg += "<title>Titration curve of ";
    text::appendXmlText(svg, id);
    svg += "</title>\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text x=\"" + num((kLeft + kRight) / 2) +
           "\" y=\"28\" text-anchor=\"middle\" "
           "font-size=\"16\">Net charge of ";
    text::appendXmlText(svg, id);
    svg += "</text>\n";

    // Grid and tick labels.
    svg += "<g class=\"grid\" stroke=\"#dddddd\" stroke-width=\"1\">\n";
    for (int pH = 0; pH <= 14; ++pH)
        svg += "<line x1=\"" + num(x(pH)) + "\" y1=\"" + num(kTop) + "\" x2=\"" + num(x(pH)) +
               "\" y2=\"" + num(kBottom) + "\"/>\n";
    // The quotient is whole but for floating-point error, and rounding keeps 5.9999999 from losing
    // the top tick. From -10 to 20 by 5 it is 6, which draws seven lines.
    const int ticks = static_cast<int>(std::lround((high - low) / step));
    for (int i = 0; i <= ticks; ++i) {
        const double q = low + i * step;
        svg += "<line x1=\"" + num(kLeft) + "\" y1=\"" + num(y(q)) + "\" x2=\"" + num(kRight) +
               "\" y2=\"" + num(y(q)) + "\"/>\n";
    }
    svg += "</g>\n<g class=\"ticks\" fill=\"#333333\">\n";
    for (int pH = 0; pH <= 14; pH += 2)
        svg += "<text x=\"" + num(x(pH)) + "\" y=\"" + num(kBottom + 18) +
               "\" text-anchor=\"middle\">" + std::to_string(pH) + "</text>\n";
    for (int i = 0; i <= ticks; ++i) {
        const double q = low + i * step;
        // Adding steps to low can miss zero by a rounding error, which would be labelled as a tiny
        // number; anything under a billionth of a step prints as 0, and so does negative zero.
        svg += "<text x=\"" + num(kLeft - 8) + "\" y=\"" + num(y(q) + 4) +
               "\" text-anchor=\"end\">" + g6(std::fabs(q) < step * 1e-9 ? 0.0 : q) + "</text>\n";
    }
    svg += "</g>\n";

    // Axes: the frame, and the zero line where the isoelectric points sit.
    svg += svgFrame(kLeft, kTop, kRight, kBottom);
    svg += "<line class=\"zero\" x1=\"" + num(kLeft) + "\" y1=\"" + num(y(0)) + "\" x2=\"" +
           num(kRight) + "\" y2=\"" + num(y(0)) +
           "\" stroke=\"#333333\" stroke-dasharray=\"4 3\"/>\n";
    svg += svgAxisLabels(kLeft, kTop, kRight, kBottom, 22, "pH", "Net charge (elementary charges)");

    for (std::size_t c = 0; c < curves.size(); ++c) {
        const CurveStyle style = curveStyleOf(c);
        const std::string colour(style.colour);
        std::string name; // a loaded scale's name is the user's; escaped like an id
        text::appendXmlText(name, curves[c].set->name);
        svg += "<polyline class=\"curve\" data-set=\"" + name + "\" fill=\"none\" stroke=\"" +
               colour + "\"" + dashAttribute(style) + " stroke-width=\"2\" points=\"";
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (i > 0)
                svg += ' ';
            svg += num(x(points[i])) + "," + num(y(charges[c][i]));
        }
        svg += "\"/>\n";
        const double pI = curves[c].isoelectricPoint;
        // NaN fails both comparisons, so a curve without a root gets no marker, nor does a pI
        // beyond the axis, such as -0.5; the legend below still gets its line.
        if (pI >= 0.0 && pI <= 14.0)
            svg += "<circle class=\"pi\" data-set=\"" + name + "\" cx=\"" + num(x(pI)) +
                   "\" cy=\"" + num(y(0)) + "\" r=\"5\" fill=\"" + colour +
                   "\" stroke=\"white\"/>\n";
        const double legendY = kTop + 10 + 22.0 * static_cast<double>(c);
        svg += "<line x1=\"" + num(kRight + 20) + "\" y1=\"" + num(legendY) + "\" x2=\"" +
               num(kRight + 44) + "\" y2=\"" + num(legendY) + "\" stroke=\"" + colour + "\"" +
               dashAttribute(style) + " stroke-width=\"2\"/>\n";
        // Each branch yields the end of the text it wrote, and the label is built from value up to
        // that end. strcpy returns the start instead, hence the 2 for the letters of NA.
        char value[text::kNumberBufferSize];
        // NaN: a modified chain whose charge keeps one sign has no exact root.
        char *end = std::isnan(pI) ? std::strcpy(value, "NA") + 2
                    : exact        ? text::formatFixed(pI, decimals, value)
                                   : text::formatG6(pI, value);
        svg += "<text x=\"" + num(kRight + 50) + "\" y=\"" + num(legendY + 4) + "\">" + name +
               ", pI " + std::string(value, end) + "</text>\n";
    }
    svg += "</svg>\n";
    return svg;
}

std::string renderRecordPlot(const rows::FirstModelledRecord::Record &record,
                             const std::vector<const PkSet *> &sets,
                             const std::vector<double> &points, bool exact, int decimals)
{
    std::vector<PlotCurve> curves;
    ElectrostaticChain chain;
    // The order of sets decides each curve's style and legend row, since both follow from its
    // index.
    for (const PkSet *set : sets)
        curves.push_back({set, isoelectricPoint(record.composition, record.sites, record.changes,
                                                *set, exact, chain)});
    return renderTitrationPlot(record.id, record.composition, record.sites, record.changes, curves,
                               points, exact, decimals);
}

} // namespace velmora::svg
