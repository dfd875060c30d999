// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <string_view>

namespace velmora {

struct PkSet {
    std::string_view name;
    std::string_view notice;      // rich text, appended when the set is used
    std::string_view extraNotice; // plain text; empty appends nothing
    double pkCTerminus;
    double pkAsp;
    double pkGlu;
    double pkCys;
    double pkTyr;
    double pkHis;
    double pkNTerminus;
    double pkLys;
    double pkArg;
};

// Patrickios keeps 0 (not "absent") for Cys, Tyr and His; the charge model uses it as it stands.
// clang-format off
inline constexpr std::array<PkSet, 7> pkSets = {{
    {"EMBOSS", "pK values according <b>EMBOSS</b> were used", "",
     3.6, 3.9, 4.1, 8.5, 10.1, 6.5, 8.6, 10.8, 12.5},
    {"DTASelect", "pK values according <b>DTASelect</b> were used", "",
     3.1, 4.4, 4.4, 8.5, 10.0, 6.5, 8.0, 10.0, 12.0},
    {"Solomon", "pK values according <b>Solomon</b> were used", "",
     2.4, 3.9, 4.3, 8.3, 10.1, 6.0, 9.6, 10.5, 12.5},
    {"Sillero", "pK values according <b>Sillero</b> were used", "",
     3.2, 4.0, 4.5, 9.0, 10.0, 6.4, 8.2, 10.4, 12.0},
    {"Rodwell", "pK values according <b>Rodwell</b> were used", "",
     3.1, 3.68, 4.25, 8.33, 10.07, 6.0, 8.0, 11.5, 11.5},
    {"Patrickios", "pK values according <b>Patrickios</b> were used\n",
     "Watch out, this model is highly simplified",
     4.2, 4.2, 4.2, 0, 0, 0, 11.2, 11.2, 11.2},
    {"Wikipedia", "pK values according <b>Wikipedia</b> were used\n", "",
     3.65, 3.9, 4.07, 8.18, 10.46, 6.04, 8.2, 10.54, 12.48},
}};
// clang-format on

// Exact, case-sensitive match on the whole name; nullptr when none matches.
template <typename CharT> const PkSet *findPkSet(std::basic_string_view<CharT> name)
{
    for (const PkSet &set : pkSets) {
        if (set.name.size() != name.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = static_cast<char32_t>(name[i]) == static_cast<unsigned char>(set.name[i]);
        if (same)
            return &set;
    }
    return nullptr;
}

} // namespace velmora
