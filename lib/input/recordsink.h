// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string_view>

namespace velmora::input {

// Receives the records the parser finds: the id once it is known, then the sequence bytes in
// as many pieces as the input came in, then the end. The views live for the call only, but for
// one: a peptide list's record is one piece, its word, which lives until end returns. A word
// longer than RecordParser::kMaxIdLength comes in pieces, of which only the first (the id)
// lives until end returns.
class RecordSink
{
public:
    virtual ~RecordSink() = default;
    virtual void begin(std::string_view id) = 0;
    // Sequence bytes as they stand in the input, line ends included. Returns true when the
    // bytes may hold a zero byte (the parser then looks), false only when they surely do not.
    virtual bool sequence(std::string_view bytes) = 0;
    virtual void end() = 0;
};

} // namespace velmora::input
