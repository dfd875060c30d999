// SPDX-License-Identifier: Apache-2.0
#pragma once

// The rules a run's scales and charge pHs follow whichever front end gives them, so that
// velmora-cli, the packages and the page take and refuse the same lists. The messages say what
// is wrong in the library's words; a front end puts its own names for the options in front.

#include "analysis/pkset.h"

#include <cstddef>
#include <string>
#include <vector>

namespace velmora::rows {

// Adds set to the run's scales: one given twice (a name in any case, the same values) is one
// column. Returns empty, or why it cannot be added: two different scales of one name would
// make two columns of one name.
std::string addRunScale(std::vector<const PkSet *> &sets, const PkSet *set);

// The index of the pH in phs whose charge columns have the name pH's would, or -1: a JSON key
// with two values.
long sameChargeColumns(const std::vector<double> &phs, double pH);
// What follows the two pHs' names in the refusal: "name the same columns (charge_pH7_...),
// which give pH to six significant digits".
std::string sameChargeColumnsReason(double pH);

} // namespace velmora::rows
