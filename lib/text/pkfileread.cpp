// SPDX-License-Identifier: Apache-2.0
#include "text/pkfileread.h"

#include "text/textescape.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace velmora::text {

PkFile readPkFile(const std::string &path)
{
    PkFile result;
    const bool standardInput = path == "-";
    const std::string name = displayName(path);
    std::FILE *stream = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        result.error = name + ": cannot open: " + std::strerror(errno);
        return result;
    }
    std::string text;
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0 &&
           text.size() <= kLargestPkFile)
        text.append(buffer, got);
    const bool failed = std::ferror(stream) != 0;
    const int error = errno;
    if (!standardInput)
        std::fclose(stream);
    if (failed) {
        result.error = name + ": cannot read: " + std::strerror(error);
        return result;
    }
    if (text.size() > kLargestPkFile) {
        result.error = name + ": larger than 1 MiB, which no pK file is";
        return result;
    }
    return parsePkFile(text, name);
}

} // namespace velmora::text
