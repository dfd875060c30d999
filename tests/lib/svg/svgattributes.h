// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <vector>

// The values of one attribute of the elements of one class, in document order: enough of an
// SVG reader for tests of pictures we write ourselves (tests/programs/cli/check_*.py parse them
// with a real XML parser).
inline std::vector<std::string> attributes(const std::string &svg, const std::string &cls,
                                           const std::string &name)
{
    std::vector<std::string> values;
    const std::string mark = " class=\"" + cls + "\"";
    for (std::size_t at = svg.find(mark); at != std::string::npos; at = svg.find(mark, at + 1)) {
        const std::size_t end = svg.find('>', at);
        const std::size_t start = svg.find(" " + name + "=\"", at);
        if (start == std::string::npos || start > end)
            continue;
        const std::size_t value = start + name.size() + 3;
        values.push_back(svg.substr(value, svg.find('"', value) - value));
    }
    return values;
}
