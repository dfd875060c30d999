// SPDX-License-Identifier: Apache-2.0
#pragma once

// Letters as the notations read them: ASCII case only (a name or key is never compared under
// a locale), and the residue letters of kResidues.

#include "analysis/composition.h"

#include <cstddef>
#include <string_view>

namespace velmora {

constexpr char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

constexpr bool isResidue(char c)
{
    for (const Residue &residue : kResidues)
        if (residue.letter == c)
            return true;
    return false;
}

} // namespace velmora
