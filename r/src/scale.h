// SPDX-License-Identifier: Apache-2.0
#pragma once

// A pK scale as the R functions pass it: (built in, name, pK file text), a row of the built-in
// table by name (so that the searches use its tables, as the CLI's -s does) or the scale of a
// pK file's text (as --pk-file loads it).

#include "analysis/ownedpkset.h"
#include "analysis/pkset.h"

#include <Rcpp.h>

#include <memory>
#include <string>

namespace velmora::r {

class Scale
{
public:
    // handle: list(builtin, name, text), as scale_handle() in R/scale.R makes it.
    explicit Scale(SEXP handle);
    explicit Scale(OwnedPkSet owned);

    const PkSet &set() const { return builtIn_ ? *builtIn_ : owned_->set(); }
    bool builtIn() const { return builtIn_ != nullptr; }

private:
    const PkSet *builtIn_ = nullptr;
    std::shared_ptr<const OwnedPkSet> owned_;
};

// What R keeps of a scale: list(name, builtin, text, keys, values).
SEXP scaleValue(const PkSet &set, bool builtIn);

// A string of R as UTF-8 (it may be marked latin1, or be in the session's encoding).
std::string utf8(SEXP string);

} // namespace velmora::r
