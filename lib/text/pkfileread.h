// SPDX-License-Identifier: Apache-2.0
#pragma once

// The one place a pK file, or another small text file of settings (a table of group rules), is
// read from disk; the formats themselves live in their libraries.

#include "analysis/pkfile.h"

#include <string>

namespace velmora::text {

// Reads the file at path ("-" for standard input, "standard input" in messages) and parses it;
// a file that cannot be read gets a message too.
PkFile readPkFile(const std::string &path);

// The whole file at path ("-" for standard input) into text; false with a message that names
// the file (what names it: kind, "pK file" say) when it cannot be read or is over largest bytes.
bool readSmallFile(const std::string &path, std::size_t largest, const char *kind,
                   std::string &text, std::string &error);

} // namespace velmora::text
