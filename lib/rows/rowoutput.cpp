// SPDX-License-Identifier: Apache-2.0
#include "rows/rowoutput.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace velmora::rows {

RowOutput::RowOutput(int fd, std::string name) : fd_(fd), name_(std::move(name))
{
}

bool RowOutput::write(std::string_view text)
{
    if (failed())
        return false;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of zero bytes makes no progress either; the system gives no reason then.
            failure_ = "write error on " + name_ + ": " +
                       (n < 0 ? std::string(std::strerror(errno)) : "nothing was written");
            failed_.store(true, std::memory_order_release);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace velmora::rows
