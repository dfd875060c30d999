// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::input {

// Where the bytes of one input come from: a file, standard input, or memory (tests, fuzzing).
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // Up to capacity bytes; 0 only at the end. Throws InputError when reading fails.
    virtual std::size_t read(char *buffer, std::size_t capacity) = 0;
    // Bytes read so far, for progress reports.
    virtual std::uint64_t consumed() const = 0;
};

} // namespace velmora::input
