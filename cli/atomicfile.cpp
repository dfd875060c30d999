// SPDX-License-Identifier: Apache-2.0
#include "cli/atomicfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velmora::cli {

std::string writeFileAtomically(const std::string &path, std::string_view content)
{
    std::string temporary = path + ".XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return std::strerror(errno);
    // mkstemp makes it private; a plot is no secret.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    const char *p = content.data();
    std::size_t left = content.size();
    std::string failure;
    while (left > 0 && failure.empty()) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failure = std::strerror(errno);
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (failure.empty() && ::fsync(fd) != 0)
        failure = std::strerror(errno);
    if (::close(fd) != 0 && failure.empty())
        failure = std::strerror(errno);
    if (failure.empty() && std::rename(name.data(), path.c_str()) != 0)
        failure = std::strerror(errno);
    if (!failure.empty())
        std::remove(name.data());
    return failure;
}

} // namespace velmora::cli
