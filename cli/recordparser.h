// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "analysis/composition.h"
#include "cli/recordsink.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::cli {

// Splits FASTA text, fed in pieces cut anywhere, into records: a line starting with '>' opens
// a record whose id is the header's first word; the lines up to the next such line are its
// sequence, scanned by the window's own residue rules. Text before the first header (a raw
// sequence, as pasted into the window) is one record named rawName; white space alone is not.
// Lines may be of any length: only the id is kept, never a line.
class RecordParser
{
public:
    // Longer ids are refused rather than cut.
    static constexpr std::size_t kMaxIdLength = 64 * 1024;

    explicit RecordParser(std::string_view rawName);

    // Throws InputError (naming the record) on a zero byte or an id over kMaxIdLength.
    void feed(std::string_view bytes, RecordSink &sink);
    // Ends the last record, if one is open.
    void finish(RecordSink &sink);

    // Whether anything other than white space was seen.
    bool sawContent() const { return sawContent_; }

private:
    enum class State { Start, HeaderLead, HeaderId, HeaderRest, Sequence };

    void openRecord();
    void closeRecord(RecordSink &sink);
    [[noreturn]] void binary() const;

    std::string rawName_;
    std::string id_;
    CompositionScanner scanner_;
    State state_ = State::Start;
    bool atLineStart_ = true;
    bool recordOpen_ = false;
    bool sawContent_ = false;
};

} // namespace velmora::cli
