// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace velmora::support {

// On the command line "-" is standard input where a program reads a name, and a file called "-"
// where it writes one.
enum class Dash { StandardInput, Name };

// One file as the system knows it, whatever name or link led to it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool regular = false;
};

// Device and inode; `regular` follows from them.
bool operator==(const FileIdentity &a, const FileIdentity &b);
bool operator!=(const FileIdentity &a, const FileIdentity &b);

// The file `path` leads to, links followed; nothing when it leads nowhere.
std::optional<FileIdentity> fileIdentity(const std::string &path, Dash dash);
// The file behind an open descriptor; nothing when it is closed.
std::optional<FileIdentity> fileIdentity(int fd);

// Whether writing `written` would reach the existing file `other` names: another spelling of the
// path, a link to it or, for a read "-", the file on standard input.
bool sameFile(const std::string &written, const std::string &other, Dash otherDash);

} // namespace velmora::support
