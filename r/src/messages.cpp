// SPDX-License-Identifier: Apache-2.0
#include "messages.h"

#include "analysis/proforma.h"
#include "analysis/quotedtext.h"
#include "scale.h"

#include <Rcpp.h>

#include <string_view>

namespace velmora::r {

std::string forR(std::string message)
{
    const auto replace = [&message](std::string_view from, std::string_view to) {
        for (std::size_t at = message.find(from); at != std::string::npos;
             at = message.find(from, at + to.size()))
            message.replace(at, from.size(), to);
    };
    replace("(see --help for the ones known)", "(modifications() lists the ones known)");
    replace("--proforma", "proforma = TRUE");
    replace("the whole file as a table", "the file to velmora_table()");
    return message;
}

FixedModifications fixedModificationsOf(SEXP options)
{
    FixedModifications fixed;
    for (R_xlen_t i = 0; i < Rf_xlength(options); ++i) {
        const std::string option = utf8(STRING_ELT(options, i));
        const std::string problem = addFixedModification(option, fixed);
        if (!problem.empty())
            throw Rcpp::exception(
                ("fixed_mods " + quotedText(option) + ": " + forR(problem)).c_str(), false);
    }
    return fixed;
}

} // namespace velmora::r
