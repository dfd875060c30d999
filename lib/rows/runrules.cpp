// SPDX-License-Identifier: Apache-2.0
#include "rows/runrules.h"

#include "rows/rowformatter.h"

#include <strings.h>

namespace velmora::rows {

// Compares pointers, then names, then values, so a repeat leaves the list as it was and the
// earlier scale keeps its place; only the pointer is stored, so the set must outlive the list.
std::string addRunScale(std::vector<const PkSet *> &sets, const PkSet *set)
{
    for (const PkSet *chosen : sets) {
        if (chosen == set)
            return {};
        // Without the length test, a longer name that merely begins with set's would count as
        // equal.
        if (chosen->name.size() != set->name.size() ||
            strncasecmp(chosen->name.data(), set->name.data(), set->name.size()) != 0)
            continue;
        if (chosen->sameValues(*set))
            return {};
        return "two different scales are named '" + std::string(set->name) +
               "'; the columns would have one name";
    }
    sets.push_back(set);
    return {};
}

long sameChargeColumns(const std::vector<double> &phs, double pH)
{
    // Compares the printed names, not the doubles: 7 and 7.0000001 differ as numbers but share a
    // column.
    const std::string name = chargeColumnPh(pH);
    for (std::size_t i = 0; i < phs.size(); ++i)
        if (chargeColumnPh(phs[i]) == name)
            return static_cast<long>(i);
    return -1;
}

std::string sameChargeColumnsReason(double pH)
{
    return "name the same columns (charge_pH" + chargeColumnPh(pH) +
           "_...), which give pH to six significant digits";
}

} // namespace velmora::rows
