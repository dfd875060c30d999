// SPDX-License-Identifier: Apache-2.0
#include "support/atomicfile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace velmora::support {
namespace {

std::string reason(int code)
{
    return std::strerror(code);
}

class Descriptor
{
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return fd_; }
    // Closes now, for the error that close reports (a full disk on a network file system).
    int close() { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

// 0 or the errno of the write that failed.
int writeAll(int fd, std::string_view content)
{
    const char *p = content.data();
    std::size_t left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Our standard output or error when `status` is the file behind it, else -1.
int standardStream(const struct stat &status)
{
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat stream;
        if (::fstat(fd, &stream) == 0 && sameFile(stream, status))
            return fd;
    }
    return -1;
}

std::string writeToStream(int fd, std::string_view content)
{
    // What stdio holds back was written first and must come first.
    std::fflush(fd == STDOUT_FILENO ? stdout : stderr);
    const int error = writeAll(fd, content);
    return error ? reason(error) : std::string();
}

// Follows symbolic links from `path` to the name they end at, whether or not anything is there
// yet, so that replacing the file never replaces a link.
bool resolveLinks(std::string path, std::string *target, std::string *failure)
{
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0) {
            if (errno != ENOENT) {
                *failure = reason(errno);
                return false;
            }
            *target = path;
            return true;
        }
        if (!S_ISLNK(status.st_mode)) {
            *target = path;
            return true;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<std::size_t>(n) == link.size()) {
            *failure = reason(n < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        link.resize(static_cast<std::size_t>(n));
        const std::size_t slash = path.rfind('/');
        if (link.front() != '/' && slash != std::string::npos)
            link = path.substr(0, slash + 1) + link;
        path = std::move(link);
    }
    *failure = reason(ELOOP);
    return false;
}

// A device or a pipe: opened and written where it is.
std::string writeInPlace(const std::string &path, std::string_view content, bool *wasRegular)
{
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0)
        return reason(errno);
    struct stat status;
    if (::fstat(fd.get(), &status) != 0)
        return reason(errno);
    if (S_ISREG(status.st_mode)) {
        // It became a regular file since we looked: that one is replaced instead.
        *wasRegular = true;
        return std::string();
    }
    if (const int error = writeAll(fd.get(), content))
        return reason(error);
    if (fd.close() != 0)
        return reason(errno);
    return std::string();
}

// A name of at most `limit` bytes: `base` cut (at a character boundary of UTF-8) where it must
// be, then a dot and six random letters.
std::string temporaryName(const std::string &base, std::size_t limit, std::mt19937 &random)
{
    constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr std::size_t kSuffix = 7;
    std::size_t keep = base.size();
    if (limit > kSuffix && keep > limit - kSuffix) {
        keep = limit - kSuffix;
        while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xc0) == 0x80)
            --keep;
    }
    std::string name = base.substr(0, keep) + '.';
    for (std::size_t i = 1; i < kSuffix; ++i)
        name += kLetters[random() % (sizeof kLetters - 1)];
    return name;
}

std::string replace(const std::string &target, std::string_view content)
{
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty())
        return reason(EISDIR);
    // Everything below is relative to the folder, so a long path is no longer than it was.
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return reason(errno);

    struct stat old;
    const bool replacing = ::fstatat(dir.get(), base.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (replacing && S_ISDIR(old.st_mode))
        return reason(EISDIR);
    // As the shell's '>' would: a file we may not write is not ours to replace.
    if (replacing && ::faccessat(dir.get(), base.c_str(), W_OK, AT_EACCESS) != 0)
        return reason(errno);

    const long limit = ::fpathconf(dir.get(), _PC_NAME_MAX);
    std::mt19937 random(std::random_device{}());
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary =
            temporaryName(base, limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX, random);
        // A new file gets the permissions the umask leaves; a replaced one gets its own below,
        // before it holds anything.
        fd = ::openat(dir.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                      replacing ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            return reason(errno);
    }
    if (fd < 0)
        return reason(EEXIST);
    Descriptor file(fd);

    int error = 0;
    if (replacing) {
        // Only where we may: a file of another owner that we cannot give back becomes ours.
        if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
            ::fchown(file.get(), old.st_uid, old.st_gid) != 0) {
        }
        if (::fchmod(file.get(), old.st_mode & 0777) != 0)
            error = errno;
    }
    if (!error)
        error = writeAll(file.get(), content);
    if (!error && ::fsync(file.get()) != 0)
        error = errno;
    if (file.close() != 0 && !error)
        error = errno;
    if (!error && ::renameat(dir.get(), temporary.c_str(), dir.get(), base.c_str()) != 0)
        error = errno;
    if (error) {
        ::unlinkat(dir.get(), temporary.c_str(), 0);
        return reason(error);
    }
    (void)::fsync(dir.get()); // the rename itself on disk; the file is complete either way
    return std::string();
}

} // namespace

std::string writeFileAtomically(const std::string &path, std::string_view content)
{
    if (path.empty())
        return reason(ENOENT);
    struct stat status;
    if (::stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            return reason(EISDIR);
        if (const int stream = standardStream(status); stream >= 0)
            return writeToStream(stream, content);
        if (!S_ISREG(status.st_mode)) {
            bool wasRegular = false;
            const std::string failure = writeInPlace(path, content, &wasRegular);
            if (!wasRegular)
                return failure;
        }
    } else if (errno != ENOENT) {
        return reason(errno);
    }
    std::string target;
    std::string failure;
    if (!resolveLinks(path, &target, &failure))
        return failure;
    return replace(target, content);
}

} // namespace velmora::support
