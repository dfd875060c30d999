// SPDX-License-Identifier: Apache-2.0
#include "svg/svggel.h"

#include "svg/svgnumbers.h"
#include "text/numberformat.h"
#include "text/textescape.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <tuple>
#include <utility>

namespace velmora::svg {
namespace {

// Collects records as pairs of isoelectric point and mass, and draws them as an SVG plot with pI
// across and mass upwards on a log scale. A GelAccumulator first keeps each record as a point with
// its id; past a limit on points it turns dense and keeps only counts in a grid of fine cells.
// Several accumulators can share one budget of points, and merge() joins them. renderGel() then
// takes its axes from the extremes of the records drawn and shows either circles or coloured bins
// with a legend.
constexpr double kWidth = 900;
constexpr double kHeight = 700;
// The four edges of the plot area in pixels. SVG's y grows downwards, so kTop is the smaller
// number and heavier records lie nearer to it.
constexpr double kLeft = 90;
constexpr double kRight = 740; // the legend sits beyond
constexpr double kTop = 76;
constexpr double kBottom = 600;
// Bins smaller than this on screen would only make the file larger.
constexpr double kSmallestBin = 6.0;
// A tooltip shows this much of an id; an ellipsis says there is more.
constexpr std::size_t kTooltipId = GelAccumulator::kIdKept - 1;

// Viridis (van der Walt and Smith, matplotlib, CC0) at nine even steps: perceptually even,
// readable in grey and under the common colour-vision deficiencies.
constexpr unsigned char kViridis[9][3] = {
    {0x44, 0x01, 0x54}, {0x47, 0x2d, 0x7b}, {0x3b, 0x52, 0x8b},
    {0x2c, 0x72, 0x8e}, {0x21, 0x91, 0x8c}, {0x28, 0xae, 0x80},
    {0x5e, 0xc9, 0x62}, {0xad, 0xdc, 0x30}, {0xfd, 0xe7, 0x25},
};

std::string num(double x)
{
    return svgCoordinate(x);
}
std::string g6(double x)
{
    return svgFigure(x);
}

// Three significant digits, for bin edges and sizes, where more would only clutter: 7.152 gives
// "7.15".
std::string g3(double x)
{
    char buffer[48];
    const int n = std::snprintf(buffer, sizeof buffer, "%.3g", x);
    return std::string(buffer, static_cast<std::size_t>(n));
}

// Linear interpolation between neighbouring rows of kViridis, with t held to 0 to 1. The index
// stops at 7 so that i + 1 stays in the table: t = 1 gives i = 7 and f = 1, exactly the last row,
// and t = 0.5 gives row 4.
std::string colour(double t)
{
    const double at = std::clamp(t, 0.0, 1.0) * 8.0;
    const int i = std::min(7, static_cast<int>(at));
    const double f = at - i;
    // Just fits "#rrggbb" and its terminator; the interpolated channels stay within 0 to 255, so
    // two hex digits are enough for each.
    char buffer[8];
    int channel[3];
    for (int c = 0; c < 3; ++c)
        channel[c] = static_cast<int>(
            std::lround(kViridis[i][c] + f * (kViridis[i + 1][c] - kViridis[i][c])));
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", channel[0], channel[1], channel[2]);
    return buffer;
}

// The values 1, 2 and 5 times a power of ten: round numbers on a log scale.
double roundBelow(double x)
{
    // For 37 the power is 10, 50 is too large, and 20 is the result. The small tolerance keeps a
    // value that rounding left just under a round number from dropping a whole step.
    const double power = std::pow(10.0, std::floor(std::log10(x)));
    for (const double m : {5.0, 2.0, 1.0})
        if (m * power <= x * (1 + 1e-9))
            return m * power;
    // Reached only if rounding in log10 put the power above x; the next round number down is then
    // 5 in the decade below.
    return power / 2;
}

// The counterpart of roundBelow(): 37 gives 50, and 64.8 gives 100.
double roundAbove(double x)
{
    const double power = std::pow(10.0, std::floor(std::log10(x)));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= x * (1 - 1e-9))
            return m * power;
    return 10 * power;
}

// Steps along 1, 2, 5, 10. It expects x to be one of these already, give or take rounding, so the
// limits 1.5 and 3.5 lie well between them. The 1e-9 keeps a power of ten whose logarithm came out
// slightly low in its own decade.
double nextRound(double x)
{
    const double power = std::pow(10.0, std::floor(std::log10(x) + 1e-9));
    const double m = x / power;
    return (m < 1.5 ? 2.0 : m < 3.5 ? 5.0 : 10.0) * power;
}

// Writes an id for a tooltip, XML-escaped. Stored ids are cut to kIdKept bytes, one more than is
// shown, so a length above kTooltipId is the sign that something was left out.
void appendId(std::string &out, std::string_view id)
{
    if (id.size() <= kTooltipId) {
        text::appendXmlText(out, id);
        return;
    }
    // Never inside a UTF-8 sequence.
    std::size_t cut = kTooltipId;
    // Bytes of the form 10xxxxxx continue a character. If the first byte to be dropped is one, the
    // cut moves back to that character's lead byte, so the whole character goes. The index is
    // valid because the id is longer than kTooltipId here.
    while (cut > 0 && (static_cast<unsigned char>(id[cut]) & 0xc0) == 0x80)
        --cut;
    text::appendXmlText(out, id.substr(0, cut));
    out += "\xe2\x80\xa6";
}

std::string plural(std::uint64_t n, const char *one, const char *many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Maps pH and kDa to pixels. Both pairs of ends must differ, and the masses must be positive,
// since the spans are divisors and the masses go through a logarithm; axesFor() sees to this.
struct Axes {
    double lowPoint, highPoint; // pH
    double lowMass, highMass;   // kDa, round numbers

    double x(double pH) const
    {
        return kLeft + (kRight - kLeft) * (pH - lowPoint) / (highPoint - lowPoint);
    }
    // With an axis from 10 to 100 kDa, 20 kDa lies 0.301 of the way up: 600 - 524 * 0.301, about y
    // = 442.
    double y(double kDa) const
    {
        return kBottom -
               (kBottom - kTop) * std::log10(kDa / lowMass) / std::log10(highMass / lowMass);
    }
};

// Extremes of pI 4.1 and 9.9 give an axis from pH 3 to 11, and masses of 12000 and 60000 Da give
// 10 to 100 kDa. The margin of 8 % on either side of the masses also keeps the two ends apart when
// there is just one record.
Axes axesFor(const GelAccumulator &gel)
{
    // A little room at the ends, so that no point sits on the frame.
    // The ends stay within pH 0 to 14 unless an exact root lies beyond.
    Axes axes{};
    const double lowest = gel.lowestPoint() >= 0.0 ? 0.0 : -HUGE_VAL;
    const double highest = gel.highestPoint() <= 14.0 ? 14.0 : HUGE_VAL;
    axes.lowPoint = std::max(lowest, std::floor(gel.lowestPoint() - 0.15));
    axes.highPoint = std::min(highest, std::ceil(gel.highestPoint() + 0.15));
    // A narrow spread is widened so that the scale keeps its sense: records all at pI 6.5 first
    // give 6 to 7, then 5 to 8. The limits are applied again, so near pH 0 only the upper end
    // moves.
    if (axes.highPoint - axes.lowPoint < 2) {
        axes.lowPoint = std::max(lowest, axes.lowPoint - 1);
        axes.highPoint = std::min(highest, axes.highPoint + 1);
    }
    axes.lowMass = roundBelow(gel.lightest() / 1000 / 1.08);
    axes.highMass = roundAbove(gel.heaviest() / 1000 * 1.08);
    return axes;
}

// Lines and labels are gathered in one pass but written as two groups, because each group carries
// its own style.
void appendGridAndTicks(std::string &svg, const Axes &axes)
{
    std::string lines;
    std::string labels;
    // Whole pH units, and fewer labels on an axis wider than 0 to 14 can be.
    const int range = static_cast<int>(axes.highPoint - axes.lowPoint);
    const int step = range <= 20 ? 1 : range <= 40 ? 2 : range <= 100 ? 5 : 10;
    // The first multiple of the step on or above the low end, so that labels fall on round values:
    // from -7 with a step of 2 it is -6.
    const int first = static_cast<int>(std::ceil(axes.lowPoint / step)) * step;
    for (int pH = first; pH <= static_cast<int>(axes.highPoint); pH += step) {
        const std::string x = num(axes.x(pH));
        lines += "<line x1=\"" + x + "\" y1=\"" + num(kTop) + "\" x2=\"" + x + "\" y2=\"" +
                 num(kBottom) + "\"/>\n";
        labels += "<text class=\"tick-x\" data-value=\"" + std::to_string(pH) + "\" x=\"" + x +
                  "\" y=\"" + num(kBottom + 18) + "\" text-anchor=\"middle\">" +
                  std::to_string(pH) + "</text>\n";
    }
    // Past four decades the 2s and 5s stay as lines, unlabelled.
    const bool decadesOnly = std::log10(axes.highMass / axes.lowMass) > 4.0 + 1e-9;
    // Each line's mass is computed from the one before, so the tolerance is there to keep the
    // topmost line, at highMass itself, from being lost to rounding.
    for (double kDa = axes.lowMass; kDa <= axes.highMass * (1 + 1e-9); kDa = nextRound(kDa)) {
        const std::string y = num(axes.y(kDa));
        lines += "<line x1=\"" + num(kLeft) + "\" y1=\"" + y + "\" x2=\"" + num(kRight) +
                 "\" y2=\"" + y + "\"/>\n";
        // The mass scaled to between 1 and 10. Above 1.5 it is a 2 or a 5, which on a long axis
        // gets its line but no label.
        const double mantissa = kDa / std::pow(10.0, std::floor(std::log10(kDa) + 1e-9));
        if (decadesOnly && mantissa > 1.5)
            continue;
        labels += "<text class=\"tick-y\" data-value=\"" + g6(kDa) + "\" x=\"" + num(kLeft - 8) +
                  "\" y=\"" + num(axes.y(kDa) + 4) + "\" text-anchor=\"end\">" + g6(kDa) +
                  "</text>\n";
    }
    svg += "<g class=\"grid\" stroke=\"#3a3f4f\" stroke-width=\"1\">\n" + lines + "</g>\n";
    svg += "<g class=\"ticks\" fill=\"#333333\">\n" + labels + "</g>\n";
}

// One circle per kept point, with a tooltip. The points are sorted through pointers, so the
// accumulator itself is left as it was; ties in pI, mass and id are harmless, as such circles have
// the same text.
void appendPoints(std::string &svg, const GelAccumulator &gel, const Axes &axes, bool exact,
                  int decimals)
{
    std::vector<const GelAccumulator::Point *> order;
    for (const GelAccumulator::Point &point : gel.points())
        order.push_back(&point);
    // Whatever order the stretches were merged in, the file is the same.
    std::sort(order.begin(), order.end(), [&](const auto *a, const auto *b) {
        return std::make_tuple(a->isoelectricPoint, a->mass, gel.id(*a)) <
               std::make_tuple(b->isoelectricPoint, b->mass, gel.id(*b));
    });
    // Few points may be large; many must not hide each other.
    const std::size_t n = order.size();
    // Each string also closes the cy attribute before it and opens the title after it, so the
    // pieces only fit in this order.
    const char *radius = n <= 50    ? "\" r=\"4.5\"><title>"
                         : n <= 500 ? "\" r=\"3.5\"><title>"
                                    : "\" r=\"2.6\"><title>";
    svg += "<g class=\"points\" fill=\"#fde725\" fill-opacity=\"0.75\" stroke=\"#000000\" "
           "stroke-width=\"0.4\">\n";
    for (const GelAccumulator::Point *point : order) {
        svg += "<circle class=\"point\" cx=\"" + num(axes.x(point->isoelectricPoint)) + "\" cy=\"" +
               num(axes.y(point->mass / 1000)) + radius;
        appendId(svg, gel.id(*point));
        char value[text::kNumberBufferSize];
        // With exact, the pI is written with a fixed number of decimals; the position of the
        // circle does not depend on this choice.
        char *end = exact ? text::formatFixed(point->isoelectricPoint, decimals, value)
                          : text::formatG6(point->isoelectricPoint, value);
        svg +=
            ": pI " + std::string(value, end) + ", " + g6(point->mass) + " Da</title></circle>\n";
    }
    svg += "</g>\n";
}

// How many fine cells make one drawn bin, across and up. Both are at least 1, as appendBins()
// divides by them.
struct Binning {
    int columns; // fine cells per bin
    int rows;
};

// Finds the smallest whole number of fine cells that reaches kSmallestBin on screen. If a fine
// column were 2.5 pixels wide, 6 / 2.5 = 2.4 would round up to 3 columns, or 7.5 pixels. The 1e-9
// stops a quotient that should be whole from gaining a cell through rounding.
Binning binningFor(const Axes &axes)
{
    const double columnPixels =
        (kRight - kLeft) * 1.0 / GelAccumulator::kColumnsPerPh / (axes.highPoint - axes.lowPoint);
    const double rowPixels = (kBottom - kTop) * 1.0 / GelAccumulator::kRowsPerDecade /
                             std::log10(axes.highMass / axes.lowMass);
    return {std::max(1, static_cast<int>(std::ceil(kSmallestBin / columnPixels - 1e-9))),
            std::max(1, static_cast<int>(std::ceil(kSmallestBin / rowPixels - 1e-9)))};
}

// Hundredths of a pixel, as "%.2f" would give them, without printf's cost: a density map has
// thousands of numbers.
void appendFixed2(std::string &out, double x)
{
    // Works on a whole number: 3.07 becomes 307, then "3", "." and the digits 0 and 7. The sign is
    // written first, because -0.5 becomes -50, and -50 / 100 is 0, which would lose it.
    long long hundredths = std::llround(x * 100);
    if (hundredths < 0) {
        out += '-';
        hundredths = -hundredths;
    }
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, hundredths / 100).ptr;
    out.append(buffer, end);
    out += '.';
    out += static_cast<char>('0' + hundredths / 10 % 10);
    out += static_cast<char>('0' + hundredths % 10);
}

// Returns the largest count.
std::uint64_t appendBins(std::string &svg, const GelAccumulator &gel, const Axes &axes,
                         const Binning &binning)
{
    // Every record lies between the extremes, and cells grow with pI and mass.
    // Columns below pH 0 are negative: a bin is the floor of a column's quotient.
    const auto binColumn = [&](std::uint32_t cell) {
        // Integer division rounds towards zero, so negative columns are shifted first. With 3
        // columns to a bin, columns -3 to -1 all give bin -1 and column -4 gives bin -2; without
        // the shift, columns -2 to 2 would share bin 0.
        const int column = GelAccumulator::columnOf(cell);
        return (column >= 0 ? column : column - binning.columns + 1) / binning.columns;
    };
    // Only the column is wanted here, so the mass is arbitrary; below, for the rows, the pI is
    // arbitrary in the same way.
    const int firstColumn = binColumn(GelAccumulator::cellOf(gel.lowestPoint(), 1e3));
    const int lastColumn = binColumn(GelAccumulator::cellOf(gel.highestPoint(), 1e3));
    const int firstRow =
        GelAccumulator::rowOf(GelAccumulator::cellOf(7, gel.lightest())) / binning.rows;
    const int lastRow =
        GelAccumulator::rowOf(GelAccumulator::cellOf(7, gel.heaviest())) / binning.rows;
    const int columns = lastColumn - firstColumn + 1;
    const int rows = lastRow - firstRow + 1;
    // Only the rectangle between the extremes is held, row by row from the lightest, so every
    // index is taken relative to firstRow and firstColumn.
    std::vector<std::uint64_t> bins(static_cast<std::size_t>(columns) * rows);
    gel.forEachCell([&](std::uint32_t cell, std::uint64_t count) {
        const int row = GelAccumulator::rowOf(cell) / binning.rows;
        bins[static_cast<std::size_t>(row - firstRow) * columns +
             (binColumn(cell) - firstColumn)] += count;
    });
    // Starts at 1 so that its logarithm is never below zero; a value of 1 is the special case
    // further down, where that logarithm is zero.
    std::uint64_t most = 1;
    for (const std::uint64_t count : bins)
        most = std::max(most, count);

    // Each column's and row's texts once, and the colours at 256 levels.
    std::vector<std::string> columnText(columns);
    std::vector<std::string> columnLabel(columns);
    for (int c = 0; c < columns; ++c) {
        const double pH0 = (firstColumn + c) * binning.columns /
                           static_cast<double>(GelAccumulator::kColumnsPerPh);
        const double pH1 = (firstColumn + c + 1) * binning.columns /
                           static_cast<double>(GelAccumulator::kColumnsPerPh);
        std::string &text = columnText[c];
        text = "\" x=\"";
        appendFixed2(text, axes.x(pH0));
        text += "\" width=\"";
        // The width is the distance to the next bin's left edge, so neighbouring bins meet without
        // a gap.
        appendFixed2(text, axes.x(pH1) - axes.x(pH0));
        columnLabel[c] = "pI " + g6(pH0) + " to " + g6(pH1) + ", ";
    }
    std::vector<std::string> rowText(rows);
    std::vector<std::string> rowLabel(rows);
    for (int r = 0; r < rows; ++r) {
        // The lower edge of a fine row in kDa. Rows are counted in Da, and the -3 in the exponent
        // is the division by 1000.
        const auto kDa = [](int row) {
            return std::pow(10.0, GelAccumulator::kLowestDecade - 3 +
                                      row / static_cast<double>(GelAccumulator::kRowsPerDecade));
        };
        const double kDa0 = kDa((firstRow + r) * binning.rows);
        const double kDa1 = kDa((firstRow + r + 1) * binning.rows);
        std::string &text = rowText[r];
        text = "\" y=\"";
        // An SVG rectangle is placed by its top, which is the heavier edge, since y grows
        // downwards.
        appendFixed2(text, axes.y(kDa1));
        text += "\" height=\"";
        appendFixed2(text, axes.y(kDa0) - axes.y(kDa1));
        rowLabel[r] = g3(kDa0) + " to " + g3(kDa1) + " kDa: ";
    }
    std::string colours[256];
    for (int level = 0; level < 256; ++level)
        colours[level] = colour(level / 255.0);
    const double logMost = std::log(static_cast<double>(most));

    // A rough estimate of the text to come, by the bins and by those with records, so that the
    // string is not moved again and again as it grows.
    svg.reserve(svg.size() + 4096 + static_cast<std::size_t>(columns) * rows * 4 +
                static_cast<std::size_t>(std::count_if(bins.begin(), bins.end(),
                                                       [](std::uint64_t n) { return n != 0; })) *
                    200);
    // Bins at the border may reach past the axes, as their edges need not fall on the axis ends.
    // The clip path cuts them off, and renderGel() must have written it under this id.
    svg += "<g class=\"bins\" clip-path=\"url(#plot-area)\" shape-rendering=\"crispEdges\">\n";
    char digits[24];
    for (int r = rows - 1; r >= 0; --r) {
        for (int c = 0; c < columns; ++c) {
            const std::uint64_t count = bins[static_cast<std::size_t>(r) * columns + c];
            if (count == 0)
                continue;
            const std::string_view n(
                digits, static_cast<std::size_t>(
                            std::to_chars(digits, digits + sizeof digits, count).ptr - digits));
            // Colour follows the logarithm of the count. With a largest count of 100, a bin of 10
            // gives t = 0.5 and level 128, and a bin of 1 gives level 0. When no bin holds more
            // than one record the division would be 0 / 0, so all take the top colour.
            const double t = most == 1 ? 1.0 : std::log(static_cast<double>(count)) / logMost;
            svg += "<rect class=\"bin\" data-count=\"";
            svg += n;
            svg += columnText[c];
            svg += rowText[r];
            svg += "\" fill=\"";
            svg += colours[std::lround(t * 255)];
            svg += "\"><title>";
            svg += columnLabel[c];
            svg += rowLabel[r];
            svg += n;
            svg += count == 1 ? " record</title></rect>\n" : " records</title></rect>\n";
        }
    }
    svg += "</g>\n";
    return most;
}

// Takes the largest count from appendBins() and has to use the same scale as the bins, including
// the case where that count is 1 and the bar is a single colour.
void appendLegend(std::string &svg, std::uint64_t most)
{
    constexpr double left = kRight + 24;
    constexpr double top = kTop + 30;
    constexpr double bottom = kTop + 330;
    svg += "<g class=\"legend\">\n<text x=\"" + num(left) + "\" y=\"" + num(top - 12) +
           "\">records per bin</text>\n";
    // Runs from y = 1 to y = 0, so the first stop, the colour of the lowest count, is at the
    // bottom. The nine stops match the rows of kViridis, and the viewer's linear blend between
    // them follows colour().
    svg += "<linearGradient id=\"viridis\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">\n";
    for (int i = 0; i <= 8; ++i)
        svg += "<stop offset=\"" + num(i / 8.0) + "\" stop-color=\"" + colour(i / 8.0) + "\"/>\n";
    svg += "</linearGradient>\n";
    svg += "<rect x=\"" + num(left) + "\" y=\"" + num(top) + "\" width=\"18\" height=\"" +
           num(bottom - top) + "\" fill=\"" + (most == 1 ? colour(1) : "url(#viridis)") +
           "\" stroke=\"#333333\"/>\n";
    // Counts run on a log scale, as the colours do.
    const auto y = [&](double count) {
        return most == 1 ? top : bottom - (bottom - top) * std::log(count) / std::log(double(most));
    };
    const auto label = [&](std::uint64_t count) {
        const double at = y(static_cast<double>(count));
        svg += "<line x1=\"" + num(left + 18) + "\" y1=\"" + num(at) + "\" x2=\"" + num(left + 23) +
               "\" y2=\"" + num(at) + "\" stroke=\"#333333\"/>\n<text x=\"" + num(left + 27) +
               "\" y=\"" + num(at + 4) + "\">" + std::to_string(count) + "</text>\n";
    };
    // Labels the powers of ten, leaving out one within 16 pixels of the top label, which is always
    // written. With a largest count of 105, the label 100 would lie about 3 pixels below it and is
    // skipped.
    for (std::uint64_t count = 1; count < most; count *= 10)
        if (y(static_cast<double>(count)) - y(static_cast<double>(most)) > 16)
            label(count);
    label(most);
    svg += "</g>\n";
}

} // namespace

namespace {

// The row of a mass without a logarithm per record: the exponent and the first eight bits of
// the mantissa pick a slot, narrower than a row, that knows its row; one comparison with the
// row's upper bound settles the rest. Pays: bench/cli rows_bench BM_GelCell against
// BM_GelCellLog10.
class MassRows
{
public:
    // Fills both tables in one pass. Slots come in rising order of mass, so the row only ever
    // moves up, and each slot records the row in which its lowest mass lies.
    MassRows()
    {
        constexpr int rows = GelAccumulator::kRows;
        for (int r = 0; r <= rows; ++r)
            bound_[r] = std::pow(
                10.0, (GelAccumulator::kLowestDecade * GelAccumulator::kRowsPerDecade + r) /
                          static_cast<double>(GelAccumulator::kRowsPerDecade));
        int row = 0;
        for (std::uint64_t slot = 0; slot < kSlots; ++slot) {
            double start;
            // Puts the exponent and leading mantissa bits back in place with the rest zero, which
            // is the smallest double in the slot.
            const std::uint64_t bits = (slot + kFirstSlot) << kSlotShift;
            std::memcpy(&start, &bits, sizeof start);
            while (row + 1 < rows && bound_[row + 1] <= start)
                ++row;
            slot_[slot] = static_cast<std::uint16_t>(row);
        }
    }

    // Expects a positive, finite mass, which add() ensures. A mass of 12 is 1.5 * 2^3, so it falls
    // in slot 128, halfway through the first octave. Masses beyond the table go to the first or
    // last row.
    int row(double mass) const
    {
        std::uint64_t bits;
        std::memcpy(&bits, &mass, sizeof bits);
        const std::uint64_t slot = (bits >> kSlotShift) - kFirstSlot;
        if (slot >= kSlots) // also below the first slot, by wrapping
            return mass < 1e6 ? 0 : GelAccumulator::kRows - 1;
        // A slot is at most 2^-8 of its octave wide, under 0.4 % of a mass, and a row is 2.3 %:
        // no slot holds two row bounds, so one comparison, without a branch, settles it.
        const int r = slot_[slot];
        return std::min(r + static_cast<int>(mass >= bound_[r + 1]), GelAccumulator::kRows - 1);
    }

private:
    // Doubles from 8 (exponent 3) to 2^40, above the largest row's 10^12.
    static constexpr int kSlotShift = 52 - 8;
    // The biased exponent followed by eight mantissa bits, that is, what is left of the double 8.0
    // after the shift. Subtracting it numbers the slots from 0.
    static constexpr std::uint64_t kFirstSlot = std::uint64_t{1023 + 3} << 8;
    // 37 octaves of 256 slots each, 9472 in all.
    static constexpr std::uint64_t kSlots = std::uint64_t{40 - 3} << 8;

    // Lower bounds of the rows in Da, with one more entry as the upper bound of the last row.
    double bound_[GelAccumulator::kRows + 1];
    std::uint16_t slot_[kSlots];
};

} // namespace

// Numbers the cells row by row. Those for pH 0 to 14 come first, and those for a pI outside follow
// from kGridCells on, so count() can tell the two apart by the number alone. The pI must not be
// NaN.
std::uint32_t GelAccumulator::cellOf(double isoelectricPoint, double mass)
{
    // Built on the first call, which the language makes safe between threads, and only read
    // afterwards.
    static const MassRows rows;
    if (isoelectricPoint >= 0.0 && isoelectricPoint <= 14.0) {
        // pH 14 itself shares the last column.
        const int column =
            std::min(static_cast<int>(isoelectricPoint * kColumnsPerPh), kColumns - 1);
        return static_cast<std::uint32_t>(rows.row(mass) * kColumns + column);
    }
    // Floor, as a plain cast would round a negative pI towards zero and into the wrong column. The
    // clamp comes before the cast to int, which a very large value would overflow; such a pI lands
    // in the outermost column.
    const double column =
        std::clamp(std::floor(isoelectricPoint * kColumnsPerPh), double(kLowestColumn),
                   double(kLowestColumn + kOuterColumns - 1));
    return kGridCells + static_cast<std::uint32_t>(rows.row(mass) * kOuterColumns +
                                                   (static_cast<int>(column) - kLowestColumn));
}

// The counts come from calloc in count(), so they must go back through free and not delete[].
void GelAccumulator::Free::operator()(std::uint64_t *p) const
{
    std::free(p);
}

// Takes one record, as a point while the limits allow and as a cell after that. A record without a
// usable pI or mass is only counted as missing and leaves the extremes alone.
void GelAccumulator::add(std::string_view id, double isoelectricPoint, double mass)
{
    if (!std::isfinite(isoelectricPoint) || !std::isfinite(mass) || mass <= 0) {
        ++missing_;
        return;
    }
    // The extremes need no first-record case here: add() and merge() both raise drawn_ and set the
    // extremes before they call makeDense().
    if (dense_) {
        // Most records of a large run: no point to keep, nothing to decide.
        lowPoint_ = std::min(lowPoint_, isoelectricPoint);
        highPoint_ = std::max(highPoint_, isoelectricPoint);
        lowMass_ = std::min(lowMass_, mass);
        highMass_ = std::max(highMass_, mass);
        ++drawn_;
        // Cells wait in a list and are counted 65536 at a time, so that the large array is not
        // touched for each record.
        cells_.push_back(cellOf(isoelectricPoint, mass));
        if (cells_.size() >= 65536)
            settle();
        return;
    }
    if (drawn_ == 0) {
        lowPoint_ = highPoint_ = isoelectricPoint;
        lowMass_ = highMass_ = mass;
    } else {
        lowPoint_ = std::min(lowPoint_, isoelectricPoint);
        highPoint_ = std::max(highPoint_, isoelectricPoint);
        lowMass_ = std::min(lowMass_, mass);
        highMass_ = std::max(highMass_, mass);
    }
    ++drawn_;
    // The first test is this accumulator's own limit, the second the budget shared with others.
    // fetch_add gives the value before the addition: with a limit of 3 the first three takers see
    // 0, 1 and 2 and keep their points, and the fourth sees 3 and turns dense. Relaxed order is
    // enough, as nothing but the number is shared.
    if (!dense_ && (drawn_ > pointLimit_ ||
                    (budget_ && budget_->fetch_add(1, std::memory_order_relaxed) >= pointLimit_)))
        makeDense();
    if (!dense_) {
        // All ids lie end to end in one string, and a point holds its offset and length, which
        // saves an allocation per point. The cut may split a character; appendId() deals with that
        // when it writes the id.
        const std::string_view kept = id.substr(0, kIdKept);
        points_.push_back({isoelectricPoint, mass, static_cast<std::uint32_t>(ids_.size()),
                           static_cast<std::uint32_t>(kept.size())});
        ids_.append(kept);
        return;
    }
    // Also reached by the record that has just made the accumulator dense: it was not yet among
    // the points makeDense() converted, so it is added here.
    cells_.push_back(cellOf(isoelectricPoint, mass));
    if (cells_.size() >= 65536)
        settle();
}

// Turns the points into cells and drops their ids, so there is no way back to points.
void GelAccumulator::makeDense()
{
    for (const Point &point : points_)
        cells_.push_back(cellOf(point.isoelectricPoint, point.mass));
    // Swapping with an empty object gives the memory back, where clear() would keep it.
    std::vector<Point>().swap(points_);
    std::string().swap(ids_);
    dense_ = true;
}

// Cells outside pH 0 to 14 are rare and go to a map; the full array is made only when a cell
// within the grid first needs it.
void GelAccumulator::count(std::uint32_t cell, std::uint64_t n)
{
    if (cell >= kGridCells) {
        outside_[cell] += n;
        return;
    }
    if (!counts_) {
        // calloc rather than new and a fill: large zeroed blocks usually take real memory only
        // where they are written, and merge() is careful to preserve that.
        auto *p =
            static_cast<std::uint64_t *>(std::calloc(kColumns * kRows, sizeof(std::uint64_t)));
        if (!p)
            throw std::bad_alloc();
        counts_.reset(p);
    }
    counts_[cell] += n;
}

void GelAccumulator::settle()
{
    for (const std::uint32_t cell : cells_)
        count(cell, 1);
    // Keeps the list's capacity, so the next batch needs no new allocation.
    cells_.clear();
}

// Adds the other's records to these. The result holds points only if both sides did and their sum
// is within the limit; otherwise this side turns dense first, and the other's points are then
// counted as cells.
void GelAccumulator::merge(GelAccumulator &&other)
{
    missing_ += other.missing_;
    if (other.drawn_ == 0)
        return;
    // With nothing drawn here, the extremes hold no record yet and must be taken over, not
    // compared.
    if (drawn_ == 0) {
        lowPoint_ = other.lowPoint_;
        highPoint_ = other.highPoint_;
        lowMass_ = other.lowMass_;
        highMass_ = other.highMass_;
    } else {
        lowPoint_ = std::min(lowPoint_, other.lowPoint_);
        highPoint_ = std::max(highPoint_, other.highPoint_);
        lowMass_ = std::min(lowMass_, other.lowMass_);
        highMass_ = std::max(highMass_, other.highMass_);
    }
    drawn_ += other.drawn_;
    // A stretch that holds only counts comes from a run past the limit.
    if (!dense_ && (drawn_ > pointLimit_ || other.dense_))
        makeDense();
    if (!dense_) {
        // The other's ids are appended after these, so its offsets move by the length so far: with
        // 10 bytes here, offset 4 becomes 14.
        const auto offset = static_cast<std::uint32_t>(ids_.size());
        for (Point point : other.points_) {
            point.idOffset += offset;
            points_.push_back(point);
        }
        ids_.append(other.ids_);
    } else {
        // Without an array here, the other's is taken over whole, with no copying. Otherwise the
        // loop runs from column 0 of the other's lightest row to the last column of its heaviest,
        // which covers all its cells in the grid.
        if (other.counts_ && !counts_) {
            counts_ = std::move(other.counts_);
        } else if (other.counts_) {
            // Only the rows the other holds, and only its cells with records: the rest of
            // either array never takes memory.
            for (std::uint32_t cell = cellOf(0, other.lowMass_),
                               end = cellOf(14, other.highMass_) + 1;
                 cell < end; ++cell)
                if (other.counts_[cell] != 0)
                    counts_[cell] += other.counts_[cell];
        }
        for (const auto &[cell, n] : other.outside_)
            outside_[cell] += n;
        // Straight into the counts: only a stretch's own records wait in cells_.
        for (const Point &point : other.points_)
            count(cellOf(point.isoelectricPoint, point.mass), 1);
        // The cells the other had not yet settled; leaving them out would lose up to a batch of
        // records.
        for (const std::uint32_t cell : other.cells_)
            count(cell, 1);
    }
    // Leaves the other empty but usable, with the same limit and the same shared budget. Points
    // already taken from the budget are not given back.
    other = GelAccumulator(other.pointLimit_, other.budget_);
}

// Writes the whole document in painting order, as SVG draws later elements over earlier ones: the
// field, the grid, the records, then the frame and texts. exact and decimals matter only when
// single points are drawn.
std::string renderGel(const GelAccumulator &gel, std::string_view input, std::string_view set,
                      bool exact, int decimals)
{
    const Axes axes = axesFor(gel);
    std::string svg;
    svg.reserve(std::size_t{1} << 18);
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(kWidth) + "\" height=\"" +
           num(kHeight) + "\" viewBox=\"0 0 " + num(kWidth) + " " + num(kHeight) +
           "\" font-family=\"sans-serif\" font-size=\"13\" data-drawn=\"" +
           std::to_string(gel.drawn()) + "\" data-missing=\"" + std::to_string(gel.missing()) +
           "\">\n<title>";
    // Escaped once here and used twice, in the title and in the visible heading.
    std::string heading = "2-D gel of ";
    text::appendXmlText(heading, input);
    heading += ", pK set ";
    text::appendXmlText(heading, set);
    svg += heading + "</title>\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text class=\"heading\" x=\"" + num((kLeft + kRight) / 2) +
           "\" y=\"32\" text-anchor=\"middle\" font-size=\"17\">" + heading + "</text>\n";
    svg += "<text x=\"" + num((kLeft + kRight) / 2) +
           "\" y=\"54\" text-anchor=\"middle\" fill=\"#555555\">isoelectric point against mass, " +
           plural(gel.drawn(), "record", "records") + "</text>\n";
    svg += "<clipPath id=\"plot-area\"><rect x=\"" + num(kLeft) + "\" y=\"" + num(kTop) +
           "\" width=\"" + num(kRight - kLeft) + "\" height=\"" + num(kBottom - kTop) +
           "\"/></clipPath>\n";
    // A dark field like a stained gel under its lamp: the dense parts glow brightest.
    svg += "<rect class=\"field\" x=\"" + num(kLeft) + "\" y=\"" + num(kTop) + "\" width=\"" +
           num(kRight - kLeft) + "\" height=\"" + num(kBottom - kTop) + "\" fill=\"#161a26\"/>\n";
    appendGridAndTicks(svg, axes);

    std::string note;
    if (gel.dense()) {
        const Binning binning = binningFor(axes);
        const std::uint64_t most = appendBins(svg, gel, axes, binning);
        appendLegend(svg, most);
        // A bin spans a constant ratio of masses, not a constant difference, so its height is
        // given in percent: at 100 rows a decade, 3 rows are a factor of 10^0.03, or about 7.15 %.
        const double factor = std::pow(10.0, binning.rows / double(GelAccumulator::kRowsPerDecade));
        note = "Bins of " + g3(binning.columns / double(GelAccumulator::kColumnsPerPh)) +
               " pH by " + g3((factor - 1) * 100) +
               "% of mass; the colour counts the records in each. ";
    } else {
        appendPoints(svg, gel, axes, exact, decimals);
        note = "One point per record; hover over one for its id, pI and mass. ";
    }
    note += gel.missing() == 0 ? std::string("Every record has a pI and a mass.")
                               : plural(gel.missing(), "record", "records") + " with NA (no pI) " +
                                     (gel.missing() == 1 ? "is" : "are") + " not drawn.";

    svg += svgFrame(kLeft, kTop, kRight, kBottom);
    svg += svgAxisLabels(kLeft, kTop, kRight, kBottom, 26, "Isoelectric point (pH)",
                         "Average mass (kDa, log scale)");
    svg += "<text class=\"note\" data-missing=\"" + std::to_string(gel.missing()) + "\" x=\"" +
           num(kLeft) + "\" y=\"" + num(kBottom + 76) + "\" fill=\"#333333\">" + note + "</text>\n";
    svg += "</svg>\n";
    return svg;
}

} // namespace velmora::svg
