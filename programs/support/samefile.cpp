// SPDX-License-Identifier: Apache-2.0
#include "support/samefile.h"

#include <sys/stat.h>
#include <unistd.h>

namespace velmora::support {

namespace {

FileIdentity identityOf(const struct stat &status)
{
    // The kind of file decides only regular; a directory or a pipe still gets an identity.
    return {status.st_dev, status.st_ino, S_ISREG(status.st_mode)};
}

} // namespace

bool operator==(const FileIdentity &a, const FileIdentity &b)
{
    // Inode numbers repeat from one file system to the next, so the device has to match too.
    return a.device == b.device && a.inode == b.inode;
}

bool operator!=(const FileIdentity &a, const FileIdentity &b)
{
    return !(a == b);
}

std::optional<FileIdentity> fileIdentity(const std::string &path, Dash dash)
{
    if (dash == Dash::StandardInput && path == "-")
        return fileIdentity(STDIN_FILENO);
    struct stat status {
    };
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return identityOf(status);
}

std::optional<FileIdentity> fileIdentity(int fd)
{
    struct stat status {
    };
    if (::fstat(fd, &status) != 0)
        return std::nullopt;
    return identityOf(status);
}

bool sameFile(const std::string &written, const std::string &other, Dash otherDash)
{
    const std::optional<FileIdentity> target = fileIdentity(other, otherDash);
    // When other leads nowhere, the answer is false before written is looked up. A missing written
    // gives an empty optional, which differs from a target that holds a value.
    return target && fileIdentity(written, Dash::Name) == target;
}

} // namespace velmora::support
