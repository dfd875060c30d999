// SPDX-License-Identifier: Apache-2.0
#pragma once

// A program's table as rows of fields: each line split at every separator, nothing unquoted or
// unescaped, so that a test sees the very bytes of each field.

#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::vector<std::string>> split(const std::string &text, char separator = '\t')
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::size_t from = 0;
        for (;;) {
            const std::size_t at = line.find(separator, from);
            fields.push_back(line.substr(from, at - from));
            if (at == std::string::npos)
                break;
            from = at + 1;
        }
        rows.push_back(fields);
    }
    return rows;
}
