// SPDX-License-Identifier: Apache-2.0
#pragma once

// The "Exit status:" section of a program's --help, read as a man page reader would: entries
// "  N  text" with their lines "     text" below, up to the blank line.

#include <sstream>
#include <string>
#include <vector>

struct ExitStatusEntry {
    int status = -1; // -1: a line that belongs to no entry
    std::string text;
};

inline std::vector<ExitStatusEntry> exitStatusEntries(const std::string &help)
{
    std::vector<ExitStatusEntry> entries;
    const std::size_t at = help.find("\nExit status:\n");
    if (at == std::string::npos)
        return entries;
    std::istringstream lines(help.substr(at + 14));
    std::string line;
    while (std::getline(lines, line) && !line.empty()) {
        if (line.size() > 5 && line.compare(0, 2, "  ") == 0 && line[2] >= '0' && line[2] <= '9' &&
            line.compare(3, 2, "  ") == 0 && line[5] != ' ') {
            entries.push_back({line[2] - '0', line.substr(5)});
        } else if (!entries.empty() && line.size() > 5 && line.compare(0, 5, "     ") == 0 &&
                   line[5] != ' ') {
            entries.back().text += " " + line.substr(5);
        } else {
            entries.push_back({-1, line});
        }
    }
    return entries;
}
