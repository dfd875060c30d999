// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "analysis/composition.h"

#include <string_view>

namespace velmora::cli {

// Receives each record as soon as its end is known.
class RecordSink
{
public:
    virtual ~RecordSink() = default;
    virtual void record(std::string_view id, const CompositionScanner &scanner) = 0;
};

} // namespace velmora::cli
