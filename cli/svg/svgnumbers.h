// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "cli/common/numberformat.h"

#include <cstdio>
#include <string>

namespace velmora::cli {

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
    char buffer[kNumberBufferSize];
    return std::string(buffer, formatG6(x, buffer));
}

} // namespace velmora::cli
