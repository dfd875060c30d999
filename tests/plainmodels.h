// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "analysis/pkset.h"

#include <functional>
#include <vector>

namespace velmora::test {

// Every built-in scale as the plain charge model takes it: the rows themselves, whose search
// tables are built in, and for a scale with couplings its copy without them (the functions of a
// composition give no figure for a coupled scale).
inline const std::vector<std::reference_wrapper<const PkSet>> &plainModels()
{
    static const std::vector<PkSet> copies = [] {
        std::vector<PkSet> out(pkScales.begin(), pkScales.end());
        for (PkSet &set : out)
            set.electrostatic = nullptr;
        return out;
    }();
    static const std::vector<std::reference_wrapper<const PkSet>> all = [] {
        std::vector<std::reference_wrapper<const PkSet>> out;
        for (std::size_t i = 0; i < pkScales.size(); ++i)
            out.emplace_back(pkScales[i].hasElectrostatics() ? copies[i] : pkScales[i]);
        return out;
    }();
    return all;
}

} // namespace velmora::test
