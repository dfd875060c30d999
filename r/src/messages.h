// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "analysis/modifiedcomposition.h"

#include <Rcpp.h>

#include <string>

namespace velmora::r {

// A message of the library in the words of this package: it points at the package's own list
// of modifications and its own argument names, not the program's.
std::string forR(std::string message);

// fixed_mods, as velmora-cli's --fixed-mod reads each; an error names the one that is wrong.
FixedModifications fixedModificationsOf(SEXP options);

} // namespace velmora::r
