// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "input/bytesource.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace velmora::input {

// Hands out a byte string in pieces of at most maxPiece bytes, so tests and the fuzzer can make
// every piece boundary happen.
class MemorySource : public ByteSource
{
public:
    explicit MemorySource(std::string_view bytes, std::size_t maxPiece = SIZE_MAX)
        : bytes_(bytes), maxPiece_(maxPiece == 0 ? 1 : maxPiece)
    {
    }

    std::size_t read(char *buffer, std::size_t capacity) override
    {
        const std::size_t n = std::min({capacity, maxPiece_, bytes_.size() - position_});
        if (n == 0)
            return 0; // an empty view may have no data pointer at all
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        return n;
    }
    std::uint64_t consumed() const override { return position_; }

private:
    std::string_view bytes_;
    std::size_t maxPiece_;
    std::size_t position_ = 0;
};

} // namespace velmora::input
