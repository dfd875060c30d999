// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "analysis/pkset.h"

#include <cstddef>
#include <memory>
#include <mutex>

namespace velmora {

// A Table made from a built-in scale on first use, once per scale and process, whatever the
// threads; nullptr for a scale made at run time, whose tables its caller keeps.
template <typename Table> const Table *builtInTable(const PkSet &set)
{
    static std::unique_ptr<const Table> tables[pkScales.size()];
    static std::once_flag built[pkScales.size()];
    const int row = builtInRow(set);
    if (row < 0)
        return nullptr;
    const auto i = static_cast<std::size_t>(row);
    std::call_once(built[i], [i] { tables[i] = std::make_unique<const Table>(pkScales[i]); });
    return tables[i].get();
}

} // namespace velmora
