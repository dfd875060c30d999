// SPDX-License-Identifier: Apache-2.0
#include "input/recordparser.h"

#include "analysis/fasta.h"
#include "analysis/quotedtext.h"
#include "input/inputerror.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace velmora::input {
namespace {

inline bool isSpace(char c)
{
    return isFastaSpace(c);
}

inline bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// Whether [from, to) ends in white space only back to a line end (true), or holds something
// else after its last line end (false); `blank` when it is white space without a line end.
bool endsBlank(const char *from, const char *to, bool blank)
{
    while (to > from && !isLineEnd(to[-1]) && isSpace(to[-1]))
        --to;
    if (to == from)
        return blank;
    return isLineEnd(to[-1]);
}

// The bytes that end an id: white space and the zero byte (which the parser then refuses).
struct IdStops {
    bool stop[256] = {};
    constexpr IdStops()
    {
        for (int c = 0; c < 256; ++c)
            stop[c] = c == 0 || isFastaSpace(static_cast<char>(c));
    }
};
constexpr IdStops kIdStops;

inline const char *idEnd(const char *p, const char *end)
{
#ifdef __SSE2__
    // Only bytes up to ' ' can end an id: 16 at a time the first of those is found, and the
    // table says whether it does.
    const __m128i space = _mm_set1_epi8(' ');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        auto low =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, space), v)));
        for (; low != 0; low &= low - 1) {
            const char *at = p + __builtin_ctz(low);
            if (kIdStops.stop[static_cast<unsigned char>(*at)])
                return at;
        }
        p += 16;
    }
#endif
    while (p < end && !kIdStops.stop[static_cast<unsigned char>(*p)])
        ++p;
    return p;
}

const char *find(const char *p, const char *end, char c)
{
    return static_cast<const char *>(std::memchr(p, c, static_cast<std::size_t>(end - p)));
}

// The first line end in p..end, or nullptr.
const char *findLineEnd(const char *p, const char *end)
{
    const char *lf = find(p, end, '\n');
    const char *cr = find(p, lf ? lf : end, '\r');
    return cr ? cr : lf;
}

} // namespace

RecordParser::RecordParser(InputFormat format, std::string_view rawName)
    : format_(format), rawName_(rawName),
      state_(format == InputFormat::Fasta ? State::Start : State::LineStart)
{
}

void RecordParser::closeRecord(RecordSink &sink)
{
    if (recordOpen_) {
        if (!begun_)
            sink.begin(id());
        sink.end();
    }
    recordOpen_ = false;
    begun_ = false;
}

void RecordParser::binary()
{
    keepId();
    if (recordOpen_ || state_ == State::LineRest)
        throw InputError("record " + shownText(id_) + ": binary data (a zero byte)");
    throw InputError("binary data (a zero byte)");
}

// The id, where it stands in the text when it came whole in one piece, else as gathered.
inline std::string_view RecordParser::id() const
{
    return idInPiece_ ? idPiece_ : std::string_view(id_);
}

// An id that came whole is used where it stands: it is copied only when its record (or its
// line, for a message) goes on past the piece.
inline void RecordParser::takeId(const char *p, const char *q)
{
    if (id_.empty() && q - p <= static_cast<std::ptrdiff_t>(kMaxIdLength)) {
        idPiece_ = std::string_view(p, static_cast<std::size_t>(q - p));
        idInPiece_ = true;
    } else {
        appendId(p, q);
    }
}

void RecordParser::keepId()
{
    if (idInPiece_)
        id_.assign(idPiece_);
    idInPiece_ = false;
}

void RecordParser::appendId(const char *p, const char *q)
{
    const auto length = static_cast<std::size_t>(q - p);
    if (id_.size() + length > kMaxIdLength) {
        // The same start whatever the pieces were.
        std::string start = id_.substr(0, kQuotedBytes + 1);
        start.append(p, std::min(length, kQuotedBytes + 1 - start.size()));
        throw InputError("record id longer than " + std::to_string(kMaxIdLength) +
                         " bytes, starting " + shownText(start));
    }
    id_.append(p, length);
}

void RecordParser::feed(std::string_view bytes, RecordSink &sink)
{
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    try {
        if (format_ == InputFormat::Fasta)
            feedFasta(p, end, sink);
        else
            feedLines(p, end, sink);
    } catch (...) {
        keepId();
        throw;
    }
    keepId();
}

void RecordParser::feedFasta(const char *p, const char *const end, RecordSink &sink)
{
    while (p < end) {
        switch (state_) {
        case State::Start:
            while (p < end && isSpace(*p))
                ++p;
            if (p == end)
                break;
            recordOpen_ = true;
            id_.clear();
            idInPiece_ = false;
            if (*p == '>') {
                ++p;
                state_ = State::HeaderLead;
            } else {
                id_ = rawName_;
                sink.begin(id_);
                begun_ = true;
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
            const char *q = idEnd(p, end);
            if (q == end) {
                appendId(p, q); // the id goes on in the next piece
                p = q;
                break;
            }
            takeId(p, q);
            p = q;
            if (*p == '\0')
                binary();
            sink.begin(id());
            begun_ = true;
            if (isLineEnd(*p)) {
                state_ = State::Sequence;
                atLineStart_ = true;
                ++p;
                break;
            }
            // The rest of the header line is description: looked at for zero bytes only.
            if (const char *next = lineRest(p, end)) {
                state_ = State::Sequence;
                atLineStart_ = true;
                p = next;
            } else {
                state_ = State::LineRest;
                p = end;
            }
            break;
        }
        case State::LineRest: {
            if (const char *next = lineRest(p, end)) {
                state_ = State::Sequence;
                atLineStart_ = true;
                p = next;
            } else {
                p = end;
            }
            break;
        }
        case State::Sequence: {
            // A header's '>' is the first character of its line that is not white space.
            if (atLineStart_ && *p == '>') {
                closeRecord(sink);
                recordOpen_ = true;
                id_.clear();
                idInPiece_ = false;
                state_ = State::HeaderLead;
                ++p;
                break;
            }
            // The whole run up to the next header goes to the sink in one call: line ends
            // are white space to it, and long runs keep it on its fast path.
            const char *stop = end;
            for (const char *q = p;;) {
                const char *mark = find(q, end, '>');
                if (!mark)
                    break;
                if (mark > p && endsBlank(p, mark, atLineStart_)) {
                    stop = mark;
                    break;
                }
                q = mark + 1;
            }
            const std::string_view run(p, static_cast<std::size_t>(stop - p));
            if (sink.sequence(run) && find(p, stop, '\0'))
                binary();
            atLineStart_ = endsBlank(p, stop, atLineStart_);
            p = stop;
            break;
        }
        default:
            break;
        }
    }
}

void RecordParser::feedLines(const char *p, const char *const end, RecordSink &sink)
{
    while (p < end) {
        switch (state_) {
        case State::LineStart:
            while (p < end && isSpace(*p))
                ++p;
            if (p == end)
                break;
            if (*p == '\0')
                binary();
            id_.clear();
            idInPiece_ = false;
            state_ = State::Word;
            break;
        case State::Word: {
            const char *q = idEnd(p, end);
            if (id_.size() + static_cast<std::size_t>(q - p) > kMaxIdLength) {
                longWord(p, q, sink);
                p = q;
                break;
            }
            if (q == end) {
                appendId(p, q); // the word goes on in the next piece
                p = q;
                break;
            }
            takeId(p, q);
            p = q;
            endWord(p, sink, false);
            break;
        }
        case State::LongWord: {
            const char *q = idEnd(p, end);
            if (q > p)
                sink.sequence(std::string_view(p, static_cast<std::size_t>(q - p)));
            p = q;
            if (p == end)
                break;
            endWord(p, sink, true);
            break;
        }
        case State::LineRest: {
            if (const char *next = lineRest(p, end)) {
                state_ = State::LineStart;
                p = next;
            } else {
                p = end;
            }
            break;
        }
        default:
            break;
        }
    }
}

// Passes over the rest of a line, refusing a zero byte in it: where the next line starts, or
// nullptr when the line goes on in the next piece.
const char *RecordParser::lineRest(const char *p, const char *end)
{
    const char *lineEnd = findLineEnd(p, end);
    if (find(p, lineEnd ? lineEnd : end, '\0'))
        binary();
    return lineEnd ? lineEnd + 1 : nullptr;
}

// A list's word at p ends its record; a word that fit in an id has not reached the sink yet.
void RecordParser::endWord(const char *&p, RecordSink &sink, bool begun)
{
    state_ = State::LineRest; // the record's line, for binary()'s message
    if (*p == '\0')
        binary();
    if (!begun) {
        sink.begin(id());
        sink.sequence(id());
    }
    sink.end();
    // Most lines end right after their word.
    if (*p == '\n') {
        state_ = State::LineStart;
        ++p;
    }
}

// A list's word too long for an id is a sequence all the same: its first kMaxIdLength bytes
// name the record, and the word reaches the sink in pieces, as a FASTA sequence does.
void RecordParser::longWord(const char *p, const char *q, RecordSink &sink)
{
    const std::size_t room = kMaxIdLength - id_.size();
    id_.append(p, room);
    idInPiece_ = false;
    sink.begin(id_);
    sink.sequence(id_); // stays as it is until the record ends
    sink.sequence(std::string_view(p + room, static_cast<std::size_t>(q - p) - room));
    state_ = State::LongWord;
}

void RecordParser::finish(RecordSink &sink)
{
    if (format_ == InputFormat::Fasta) {
        closeRecord(sink);
        state_ = State::Start;
    } else {
        if (state_ == State::Word) {
            sink.begin(id_);
            sink.sequence(id_);
            sink.end();
        } else if (state_ == State::LongWord) {
            sink.end();
        }
        state_ = State::LineStart;
    }
    atLineStart_ = true;
}

void RecordParser::abandon()
{
    recordOpen_ = false;
    begun_ = false;
    state_ = format_ == InputFormat::Fasta ? State::Start : State::LineStart;
    atLineStart_ = true;
}

std::size_t RecordParser::lastCut(InputFormat format, const char *p, std::size_t n)
{
    if (format == InputFormat::Lines) {
        for (std::size_t i = n; i > 0; --i)
            if (isLineEnd(p[i - 1]))
                return i;
        return 0;
    }
    // The last '>' that starts a line, after position 0.
    std::size_t end = n;
    while (end > 1) {
        const void *mark = memrchr(p + 1, '>', end - 1);
        if (!mark)
            return 0;
        const auto i = static_cast<std::size_t>(static_cast<const char *>(mark) - p);
        if (isLineEnd(p[i - 1]))
            return i;
        end = i;
    }
    return 0;
}

std::size_t RecordParser::firstRecordStart(InputFormat format, const char *p, std::size_t n,
                                           bool afterLineEnd)
{
    if (n == 0)
        return 0;
    if (format == InputFormat::Lines) {
        if (afterLineEnd)
            return 0;
        const char *lineEnd = findLineEnd(p, p + n);
        return lineEnd ? static_cast<std::size_t>(lineEnd - p) + 1 : n;
    }
    if (p[0] == '>' && afterLineEnd)
        return 0;
    std::size_t from = 1;
    while (from < n) {
        const void *mark = std::memchr(p + from, '>', n - from);
        if (!mark)
            return n;
        const auto i = static_cast<std::size_t>(static_cast<const char *>(mark) - p);
        if (isLineEnd(p[i - 1]))
            return i;
        from = i + 1;
    }
    return n;
}

} // namespace velmora::input
