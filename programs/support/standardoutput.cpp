// SPDX-License-Identifier: Apache-2.0
#include "support/standardoutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace velmora::support {

std::string writeStandardOutput(std::string_view text)
{
    errno = 0;
    // The flush too: stdio keeps a short text until exit, where a failure goes unheard.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        return std::strerror(errno != 0 ? errno : EIO);
    return {};
}

} // namespace velmora::support
