// SPDX-License-Identifier: Apache-2.0
#include "input/filesource.h"

#include "input/inputerror.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::input {

// Reads bytes from a descriptor that is opened by path or is standard input. read() advances the
// descriptor's position and the consumed count, while readAt() uses pread and changes neither. The
// destructor closes only a descriptor opened here, and failures surface as InputError with the
// system's message.
FileSource::FileSource(const std::string &path)
{
    if (path == "-") {
        fd_ = STDIN_FILENO;
    } else {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            throw InputError(std::strerror(errno));
        owned_ = true;
    }
    struct stat st {
    };
    if (::fstat(fd_, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            // The destructor does not run for a constructor that throws, so the descriptor is
            // closed here.
            if (owned_)
                ::close(fd_);
            fd_ = -1;
            throw InputError(std::strerror(EISDIR));
        }
        if (S_ISREG(st.st_mode)) {
            size_ = static_cast<std::uint64_t>(st.st_size);
            ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
        }
    }
}

FileSource::~FileSource()
{
    if (owned_ && fd_ >= 0)
        ::close(fd_);
}

std::size_t FileSource::read(char *buffer, std::size_t capacity)
{
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, capacity);
        if (n >= 0) {
            consumed_ += static_cast<std::uint64_t>(n);
            return static_cast<std::size_t>(n);
        }
        // An interrupted call is tried again, since returning 0 would look like the end.
        if (errno != EINTR)
            throw InputError(std::string("read error: ") + std::strerror(errno));
    }
}

std::size_t FileSource::readAt(char *buffer, std::size_t capacity, std::uint64_t offset) const
{
    std::size_t have = 0;
    // pread may give fewer bytes than asked; looping makes a short count mean the end of the file,
    // which FilePart::next relies on.
    while (have < capacity) {
        const ssize_t n =
            ::pread(fd_, buffer + have, capacity - have, static_cast<off_t>(offset + have));
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw InputError(std::string("read error: ") + std::strerror(errno));
        }
        have += static_cast<std::size_t>(n);
    }
    return have;
}

} // namespace velmora::input
