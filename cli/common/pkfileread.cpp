// SPDX-License-Identifier: Apache-2.0
#include "cli/common/pkfileread.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace velmora::cli {

PkFile readPkFile(const std::string &path)
{
    PkFile result;
    std::FILE *stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        result.error = path + ": cannot open: " + std::strerror(errno);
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
    std::fclose(stream);
    if (failed) {
        result.error = path + ": cannot read: " + std::strerror(error);
        return result;
    }
    if (text.size() > kLargestPkFile) {
        result.error = path + ": larger than 1 MiB, which no pK file is";
        return result;
    }
    return parsePkFile(text, path);
}

} // namespace velmora::cli
