// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>

namespace velmora::cli {

// Writes the file beside its final name and renames it into place, so a reader never finds
// half of it. Returns an empty string, or why it failed.
std::string writeFileAtomically(const std::string &path, std::string_view content);

} // namespace velmora::cli
