// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>

namespace velmora::support {

// Writes text to standard output and flushes it. Returns an empty string, or why the text did
// not all arrive (a full disk, a closed pipe), worded by the system.
std::string writeStandardOutput(std::string_view text);

} // namespace velmora::support
