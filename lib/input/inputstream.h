// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "input/bytesource.h"

#include <memory>
#include <string_view>

namespace velmora::input {

// The bytes of one input as text: gzip data (recognised by its magic bytes 1f 8b, not by a
// name) is inflated on the fly, member after member; anything else passes through unchanged.
// Data in another compression format is refused with a message that names it.
class InputStream
{
public:
    // The most the stream reads from its source at once: its first look at the input too.
    static constexpr std::size_t kRawSize = 64 * 1024;

    explicit InputStream(ByteSource &source);
    ~InputStream();
    InputStream(const InputStream &) = delete;
    InputStream &operator=(const InputStream &) = delete;

    // Up to capacity bytes of text; 0 only at the end. Throws InputError on corrupt or
    // truncated data and on read errors, once the text before the fault has been returned.
    std::size_t read(char *buffer, std::size_t capacity);

    bool compressed() const;
    // Whether the first bytes of an input mark it as compressed, in gzip or a format refused.
    static bool marksCompression(std::string_view firstBytes);

private:
    class Inflater;

    std::size_t readRaw(char *buffer, std::size_t capacity);
    std::size_t readInflated(char *buffer, std::size_t capacity);
    std::size_t fillRaw(char *buffer, std::size_t capacity);
    std::size_t inflate(char *buffer, std::size_t capacity);

    ByteSource &source_;
    std::unique_ptr<char[]> raw_;
    std::size_t rawBegin_ = 0;
    std::size_t rawEnd_ = 0;
    bool sniffed_ = false;
    std::unique_ptr<Inflater> inflater_;
};

// The rule for "this is not text": in the first bytes of the input, more than one in eight
// being control characters other than white space. A zero byte anywhere is refused as well,
// by the record parser, which can name the record it is in.
bool looksBinary(std::string_view firstBytes);

} // namespace velmora::input
