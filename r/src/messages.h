// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "analysis/modifiedcomposition.h"

#include <Rcpp.h>

#include <string>

namespace velmora::r {

// fixed_mods, as velmora-cli's --fixed-mod reads each; an error names the one that is wrong.
FixedModifications fixedModificationsOf(SEXP options);

} // namespace velmora::r
