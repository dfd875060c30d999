// SPDX-License-Identifier: Apache-2.0
#include "cli/recordparser.h"

#include "cli/inputerror.h"

#include <cstring>

namespace velmora::cli {
namespace {

// ASCII white space, the same set the scanner leaves out of its skipped count.
inline bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

const char *find(const char *p, const char *end, char c)
{
    return static_cast<const char *>(std::memchr(p, c, static_cast<std::size_t>(end - p)));
}

} // namespace

RecordParser::RecordParser(std::string_view rawName) : rawName_(rawName)
{
}

void RecordParser::openRecord()
{
    id_.clear();
    scanner_ = CompositionScanner();
    recordOpen_ = true;
}

void RecordParser::closeRecord(RecordSink &sink)
{
    if (recordOpen_)
        sink.record(id_, scanner_);
    recordOpen_ = false;
}

void RecordParser::binary() const
{
    if (recordOpen_)
        throw InputError("record " + id_ + ": binary data (a zero byte)");
    throw InputError("binary data (a zero byte)");
}

void RecordParser::feed(std::string_view bytes, RecordSink &sink)
{
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    while (p < end) {
        switch (state_) {
        case State::Start:
            while (p < end && isSpace(*p))
                ++p;
            if (p == end)
                break;
            sawContent_ = true;
            if (*p == '>') {
                ++p;
                openRecord();
                state_ = State::HeaderLead;
            } else {
                openRecord();
                id_ = rawName_;
                state_ = State::Sequence;
                atLineStart_ = false;
            }
            break;
        case State::HeaderLead:
            // "> sp|P1|X desc": the first word, as most FASTA readers take it.
            while (p < end && (*p == ' ' || *p == '\t'))
                ++p;
            if (p < end)
                state_ = State::HeaderId;
            break;
        case State::HeaderId: {
            const char *q = p;
            while (q < end && !isSpace(*q) && *q != '\0')
                ++q;
            if (id_.size() + static_cast<std::size_t>(q - p) > kMaxIdLength)
                throw InputError("record id longer than " + std::to_string(kMaxIdLength) +
                                 " bytes, starting " + id_.substr(0, 40));
            id_.append(p, q);
            p = q;
            if (p == end)
                break;
            if (*p == '\0')
                binary();
            state_ = *p == '\n' ? State::Sequence : State::HeaderRest;
            atLineStart_ = true;
            ++p;
            break;
        }
        case State::HeaderRest: {
            const char *newline = find(p, end, '\n');
            const char *stop = newline ? newline : end;
            if (find(p, stop, '\0'))
                binary();
            if (newline) {
                state_ = State::Sequence;
                atLineStart_ = true;
                p = newline + 1;
            } else {
                p = end;
            }
            break;
        }
        case State::Sequence: {
            if (atLineStart_ && *p == '>') {
                closeRecord(sink);
                openRecord();
                state_ = State::HeaderLead;
                ++p;
                break;
            }
            // The whole run up to the next header goes to the scanner in one call: line ends
            // are white space to it, and long runs keep it on its fast path.
            const char *stop = end;
            for (const char *q = p;;) {
                const char *mark = find(q, end, '>');
                if (!mark)
                    break;
                if (mark > p && mark[-1] == '\n') {
                    stop = mark;
                    break;
                }
                q = mark + 1;
            }
            // A zero byte is skipped like any other non-residue, so only a run that adds to the
            // skipped count needs looking at.
            const std::int64_t skipped = scanner_.skipped();
            scanner_.add(std::string_view(p, static_cast<std::size_t>(stop - p)));
            if (scanner_.skipped() != skipped && find(p, stop, '\0'))
                binary();
            atLineStart_ = stop[-1] == '\n';
            p = stop;
            break;
        }
        }
    }
}

void RecordParser::finish(RecordSink &sink)
{
    closeRecord(sink);
    state_ = State::Start;
    atLineStart_ = true;
}

} // namespace velmora::cli
