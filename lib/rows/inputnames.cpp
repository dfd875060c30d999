// SPDX-License-Identifier: Apache-2.0
#include "rows/inputnames.h"

#include <strings.h>

namespace velmora::rows {

// Looks a name up in kInputNames and lists that table for messages; the sizes are compared first
// because strncasecmp over name.size() characters alone would take "fast" for "fasta".
std::optional<input::InputFormat> inputNamed(std::string_view name)
{
    for (const InputName &input : kInputNames)
        if (name.size() == input.name.size() &&
            strncasecmp(name.data(), input.name.data(), name.size()) == 0)
            return input.format;
    return std::nullopt;
}

std::string inputNames()
{
    std::string names;
    for (const InputName &input : kInputNames)
        names += (names.empty() ? "" : ", ") + std::string(input.name);
    return names;
}

} // namespace velmora::rows
