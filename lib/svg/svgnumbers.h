// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "text/numberformat.h"

#include <cstdio>
#include <string>

namespace velmora::svg {

// A coordinate in an SVG drawing: two decimals are finer than any screen's pixel.
inline std::string svgCoordinate(double x)
{
    char buffer[48];
    const int n = std::snprintf(buffer, sizeof buffer, "%.2f", x);
    return std::string(buffer, static_cast<std::size_t>(n));
}

// A figure as the table prints it, so a picture's labels match the rows.
inline std::string svgFigure(double x)
{
    char buffer[text::kNumberBufferSize];
    return std::string(buffer, text::formatG6(x, buffer));
}

// The plot area's frame, alike in both pictures.
inline std::string svgFrame(double left, double top, double right, double bottom)
{
    return "<rect class=\"frame\" x=\"" + svgCoordinate(left) + "\" y=\"" + svgCoordinate(top) +
           "\" width=\"" + svgCoordinate(right - left) + "\" height=\"" +
           svgCoordinate(bottom - top) + "\" fill=\"none\" stroke=\"#333333\"/>\n";
}

// The axes' labels: the x axis's centred 42 below the area, the y axis's turned along it, its
// middle at yLabelX.
inline std::string svgAxisLabels(double left, double top, double right, double bottom, int yLabelX,
                                 const std::string &xLabel, const std::string &yLabel)
{
    const std::string x = std::to_string(yLabelX);
    const std::string middle = svgCoordinate((top + bottom) / 2);
    return "<text class=\"axis-label\" x=\"" + svgCoordinate((left + right) / 2) + "\" y=\"" +
           svgCoordinate(bottom + 42) + "\" text-anchor=\"middle\">" + xLabel + "</text>\n" +
           "<text class=\"axis-label\" x=\"" + x + "\" y=\"" + middle +
           "\" text-anchor=\"middle\" transform=\"rotate(-90 " + x + " " + middle + ")\">" +
           yLabel + "</text>\n";
}

} // namespace velmora::svg
