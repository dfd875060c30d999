// SPDX-License-Identifier: Apache-2.0
#pragma once

// The one place a pK file is read from disk; the format itself lives in analysis/pkfile.h.

#include "analysis/pkfile.h"

#include <string>

namespace velmora::text {

// Reads the file at path ("-" for standard input, "standard input" in messages) and parses it;
// a file that cannot be read gets a message too.
PkFile readPkFile(const std::string &path);

} // namespace velmora::text
