// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>

namespace velmora::support {

// Writes an output file (a plot, a gel) the way the window's Save does:
// - a regular file, or a name where nothing is yet, is replaced only once the whole content is
//   on disk: it is written beside the final name and renamed into place, so a reader never finds
//   half of it and a failed write leaves the old file as it was. The old file keeps its
//   permission bits (and its owner, where the system lets us);
// - a symbolic link keeps its place: the file it ends at gets the content;
// - a device, a named pipe or a pipe (/dev/null, `>(cat)`) is written in place, never replaced;
// - the name of our own standard output or error, whatever it is, is written through that
//   stream, after what was written there already.
// The temporary name stays within the system's limit for a file name, however long the final
// one is. Returns an empty string, or why it failed (a file to be replaced is then as it was).
std::string writeFileAtomically(const std::string &path, std::string_view content);

} // namespace velmora::support
