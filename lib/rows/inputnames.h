// SPDX-License-Identifier: Apache-2.0
#pragma once

// The names of the inputs a run of sequences reads, as every front end takes them (in any
// case), so that a name means the same everywhere and a new input is one row.

#include "input/recordparser.h"

#include <optional>
#include <string>
#include <string_view>

namespace velmora::rows {

struct InputName {
    std::string_view name;
    input::InputFormat format;
};

inline constexpr InputName kInputNames[] = {
    {"fasta", input::InputFormat::Fasta},
    {"lines", input::InputFormat::Lines},
};

// The input of that name, in any case; none for a name that is no input's.
std::optional<input::InputFormat> inputNamed(std::string_view name);
// "fasta, lines": for a message that lists them.
std::string inputNames();

} // namespace velmora::rows
