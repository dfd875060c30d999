// SPDX-License-Identifier: Apache-2.0
#include "text/pkfileread.h"

#include "text/textescape.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace velmora::text {

// Slurps a file or standard input into a string under a size cap and hands pK text on to its
// parser; a failure to read comes back as one message that names the input.
bool readSmallFile(const std::string &path, std::size_t largest, const char *kind,
                   std::string &text, std::string &error)
{
    const bool standardInput = path == "-";
    const std::string name = displayName(path);
    std::FILE *stream = standardInput ? stdin : std::fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        error = name + ": cannot open: " + std::strerror(errno);
        return false;
    }
    text.clear();
    char buffer[65536];
    std::size_t got = 0;
    // Stops once text has passed largest, so an endless stream costs at most one buffer beyond the
    // cap, while a file of exactly largest bytes still passes.
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0 && text.size() <= largest)
        text.append(buffer, got);
    const bool failed = std::ferror(stream) != 0;
    // Saved before fclose, which may change errno.
    const int code = errno;
    if (!standardInput)
        std::fclose(stream);
    if (failed) {
        error = name + ": cannot read: " + std::strerror(code);
        return false;
    }
    if (text.size() > largest) {
        error = name + ": larger than " + std::to_string(largest >> 20) + " MiB, which no " + kind +
                " is";
        return false;
    }
    return true;
}

PkFile readPkFile(const std::string &path)
{
    PkFile result;
    std::string text;
    if (!readSmallFile(path, kLargestPkFile, "pK file", text, result.error))
        return result;
    return parsePkFile(text, displayName(path));
}

} // namespace velmora::text
