// SPDX-License-Identifier: Apache-2.0
#include "messages.h"

#include "analysis/proforma.h"
#include "analysis/quotedtext.h"
#include "scale.h"

#include <Rcpp.h>

#include <string_view>

namespace velmora::r {

// Feeds each string of an R character vector to addFixedModification(), which gathers them in one
// FixedModifications. The first one refused throws with its text quoted; an empty vector or NULL
// gives no modifications.
FixedModifications fixedModificationsOf(SEXP options)
{
    FixedModifications fixed;
    for (R_xlen_t i = 0; i < Rf_xlength(options); ++i) {
        const std::string option = utf8(STRING_ELT(options, i));
        const std::string problem = addFixedModification(option, fixed);
        if (!problem.empty())
            throw Rcpp::exception(("fixed_mods " + quotedText(option) + ": " + problem).c_str(),
                                  false);
    }
    return fixed;
}

} // namespace velmora::r
