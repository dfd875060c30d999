// SPDX-License-Identifier: Apache-2.0
#pragma once

// A pK file with every key once and nothing else: the parser's tests, the file reader's and
// the programs' start from it.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace velmora::testfiles {

inline const char *const kCompletePkFile = "name mine\n"
                                           "c_term 3.1\n"
                                           "asp 3.9\n"
                                           "glu 4.1\n"
                                           "cys 8.5\n"
                                           "tyr 10.1\n"
                                           "his 6.5\n"
                                           "n_term 8.6\n"
                                           "lys 10.8\n"
                                           "arg 12.5\n";

// kCompletePkFile under another name, with the values of some keys replaced by the texts given
// (which need not be numbers: a test may hand in what a file must refuse).
inline std::string
completePkFile(std::string_view name,
               std::initializer_list<std::pair<std::string_view, std::string_view>> values = {})
{
    std::string text;
    const std::string_view all = kCompletePkFile;
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t end = all.find('\n', at);
        const std::string_view line = all.substr(at, end - at);
        const std::string_view key = line.substr(0, line.find(' '));
        std::string_view value = line.substr(key.size() + 1);
        if (key == "name")
            value = name;
        for (const auto &[replaced, by] : values)
            if (replaced == key)
                value = by;
        text.append(key).append(" ").append(value).append("\n");
        at = end + 1;
    }
    return text;
}

} // namespace velmora::testfiles
