// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "input/recordsink.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora::input {

enum class InputFormat {
    Fasta, // '>' lines open records
    Lines  // one record per line: its first word is the sequence and the id
};

// Splits text, fed in pieces cut anywhere, into records. A line end is LF, CR LF or a lone CR.
//
// FASTA: a line whose first character that is not white space is '>' opens a record whose id
// is the header's first word; the lines up to the next such line are its sequence. Text before
// the first header (a raw sequence, as pasted into the window) is one record named rawName;
// white space alone is not.
// Lines: every line with a word on it is a record; the first word is both the id and the
// sequence, the rest of the line is left alone. A word longer than kMaxIdLength is read whole
// as its record's sequence, and its first kMaxIdLength bytes are the id.
//
// Lines may be of any length: only the id is kept, never a line.
class RecordParser
{
public:
    // A longer FASTA id is refused rather than cut.
    static constexpr std::size_t kMaxIdLength = 64 * 1024;

    RecordParser(InputFormat format, std::string_view rawName);

    // Throws InputError (naming the record) on a zero byte or a FASTA id over kMaxIdLength.
    void feed(std::string_view bytes, RecordSink &sink);
    // Ends the last record, if one is open.
    void finish(RecordSink &sink);
    // Forgets the open record without delivering it (a fault cut it short), ready for new text.
    void abandon();

    // Where text may be cut so that both sides hold whole records. The largest cut in (0, n]
    // after which no record of p[0, cut) goes on; 0 when there is none.
    static std::size_t lastCut(InputFormat format, const char *p, std::size_t n);
    // The first position in [0, n) where a record starts, given whether a line end precedes
    // p[0]; n when there is none.
    static std::size_t firstRecordStart(InputFormat format, const char *p, std::size_t n,
                                        bool afterLineEnd);

private:
    enum class State { Start, HeaderLead, HeaderId, Sequence, LineStart, Word, LongWord, LineRest };

    void feedFasta(const char *p, const char *end, RecordSink &sink);
    void feedLines(const char *p, const char *end, RecordSink &sink);
    // Starts the record of a list's word p..q that is too long for an id.
    void longWord(const char *p, const char *q, RecordSink &sink);
    // Ends the record of a list's word, p past it; begun when the sink has it already.
    void endWord(const char *&p, RecordSink &sink, bool begun);
    // Checks the rest of a line for zero bytes; where the next line starts, or nullptr.
    const char *lineRest(const char *p, const char *end);
    // Appends p..q to the id, refusing one that grows too long.
    void appendId(const char *p, const char *q);
    // The whole id p..q, found in the piece being fed.
    void takeId(const char *p, const char *q);
    std::string_view id() const;
    // Copies an id taken from the piece into id_, before the piece goes.
    void keepId();
    void closeRecord(RecordSink &sink);
    [[noreturn]] void binary();

    InputFormat format_;
    std::string rawName_;
    std::string id_;
    std::string_view idPiece_; // the id, while idInPiece_, where it stands in the piece
    bool idInPiece_ = false;
    State state_;
    bool atLineStart_ = true; // nothing but white space since the last line end
    bool recordOpen_ = false; // a record's end is still to come
    bool begun_ = false;      // and its begin has been delivered
};

} // namespace velmora::input
