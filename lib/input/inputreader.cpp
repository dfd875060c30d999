// SPDX-License-Identifier: Apache-2.0
#include "input/inputreader.h"

#include "analysis/fasta.h"
#include "input/filesource.h"
#include "input/inputerror.h"

#include <cstring>

namespace velmora::input {
namespace {

// Turns an input into blocks of text for the record parser, by two routes. InputReader::next reads
// sequentially: it opens the stream at its first call, checks the head, then fills each block
// behind the tail carried over from the last one. FilePart::next reads one byte range of a regular
// file by offset and finds record starts near the range's ends. Both replace no-break spaces
// before handing text out, and both report a failed read through the block instead of throwing.
bool startsWith(std::string_view text, std::string_view mark)
{
    return text.substr(0, mark.size()) == mark;
}

// The window's text area hands Calculate a space for each no-break space (U+00A0), so a header
// behind one is a header there; here its UTF-8 bytes become two spaces, which keeps every
// offset. A block that ends in the pair's first byte gives that byte to the next block.
void spaceNoBreakSpaces(char *p, std::size_t n)
{
    char *const end = p + n;
    // Fewer than two bytes left cannot hold a pair, so a lone first byte at the end stays
    // unchanged.
    while ((p = static_cast<char *>(
                std::memchr(p, kUtf8NoBreakSpace[0], static_cast<std::size_t>(end - p)))) &&
           end - p >= 2) {
        if (p[1] == kUtf8NoBreakSpace[1]) {
            p[0] = ' ';
            p[1] = ' ';
            p += 2;
        } else {
            // Only one byte is passed over, because the next may itself begin a pair: in C2 C2 A0
            // the second C2 does.
            ++p;
        }
    }
}

// A block of one byte does not count: holding that byte back would leave the block empty and the
// reading without progress.
bool endsInFirstByte(const char *p, std::size_t n)
{
    return n > 1 && p[n - 1] == kUtf8NoBreakSpace[0];
}

} // namespace

InputReader::InputReader(std::string path, InputFormat format, std::size_t blockSize)
    : path_(std::move(path)), format_(format), blockSize_(blockSize)
{
}

InputReader::InputReader(ByteSource &source, InputFormat format, std::size_t blockSize)
    : source_(&source), format_(format), blockSize_(blockSize)
{
}

// owned_ is declared before source_ and so is set first; the parameter is already moved from when
// source_ takes its pointer.
InputReader::InputReader(std::unique_ptr<ByteSource> source, InputFormat format,
                         std::size_t blockSize)
    : owned_(std::move(source)), source_(owned_.get()), format_(format), blockSize_(blockSize)
{
}

InputReader::~InputReader() = default;

InputReader::Head InputReader::checkHead(std::string_view head, bool compressed, bool ended)
{
    Head result;
    // A UTF-8 mark is noise in front of the first header; text in UTF-16 or UTF-32 would be
    // read as binary or as nonsense, so it is named instead. The four-byte marks first: the
    // UTF-32 little-endian one starts with the UTF-16 one.
    static constexpr struct {
        std::string_view mark;
        const char *name;
    } kOtherMarks[] = {
        {std::string_view("\xff\xfe\0\0", 4), "UTF-32 (little-endian)"},
        {std::string_view("\0\0\xfe\xff", 4), "UTF-32 (big-endian)"},
        {"\xff\xfe", "UTF-16 (little-endian)"},
        {"\xfe\xff", "UTF-16 (big-endian)"},
    };
    if (startsWith(head, "\xef\xbb\xbf")) {
        result.skip = 3;
        // The checks below see the text behind the mark, so an input of nothing but the mark
        // counts as empty.
        head.remove_prefix(3);
    } else {
        for (const auto &other : kOtherMarks) {
            if (startsWith(head, other.mark)) {
                result.fault = std::string(other.name) +
                               " text is not supported; convert it to UTF-8 or ASCII first";
                return result;
            }
        }
    }
    if (head.empty() && ended)
        result.fault = compressed ? "empty input (after decompression)" : "empty file";
    else if (looksBinary(head))
        result.fault = "binary data, not sequence text";
    return result;
}

bool InputReader::hasContent(std::string_view text)
{
    for (const char c : text)
        if (!(c == ' ' || (c >= '\t' && c <= '\r')))
            return true;
    return false;
}

std::optional<std::uint64_t> InputReader::splitStart(const FileSource &file,
                                                     std::uint64_t minimumSize)
{
    const std::optional<std::uint64_t> size = file.size();
    if (!size || *size < minimumSize)
        return std::nullopt;
    char head[kHeadSize];
    std::size_t n = 0;
    try {
        n = file.readAt(head, sizeof head, 0);
    } catch (const InputError &) {
        // The failure is not reported here: without a split the file goes through an InputReader,
        // which reports its own read faults.
        return std::nullopt;
    }
    return splitStartOfHead(std::string_view(head, n));
}

std::optional<std::size_t> InputReader::splitStartOfHead(std::string_view head)
{
    if (head.size() < kHeadSize || InputStream::marksCompression(head))
        return std::nullopt;
    const std::string_view text = head.substr(0, kHeadSize);
    const Head checked = checkHead(text, false, false);
    // A head of white space alone does not tell whether the rest has content; InputReader answers
    // that over the whole input.
    if (!checked.fault.empty() || !hasContent(text.substr(checked.skip)))
        return std::nullopt;
    return checked.skip;
}

// Reads until the block is full or the source ends, so a count below blockSize_ means the end or a
// fault. A fault is stored rather than thrown, which keeps the bytes that arrived before it;
// next() hands both out together.
std::size_t InputReader::fill(char *buffer, std::size_t have)
{
    try {
        while (have < blockSize_) {
            const std::size_t n = stream_->read(buffer + have, blockSize_ - have);
            if (n == 0)
                break;
            have += n;
        }
    } catch (const InputError &e) {
        fault_ = e.what();
        faultWhole_ = e.textWhole();
    }
    return have;
}

bool InputReader::next(TextBlock &block)
{
    if (ended_)
        return false;
    block.size = 0;
    block.fileStart = !started_;
    block.continues = false;
    block.fileEnd = false;
    block.fault.clear();
    block.faultCutsRecord = false;
    // Marks the block as the last one. It returns true because this block must still reach the
    // caller; the following call returns false. Before block.size is set below, the fault goes out
    // with no text.
    const auto end = [&](std::string fault, bool cuts) {
        block.fileEnd = true;
        block.fault = std::move(fault);
        block.faultCutsRecord = cuts;
        ended_ = true;
        return true;
    };

    char *buffer = block.data.get();
    std::size_t have = 0;
    if (!started_) {
        started_ = true;
        try {
            if (!source_) {
                owned_ = std::make_unique<FileSource>(path_);
                source_ = owned_.get();
            }
            stream_ = std::make_unique<InputStream>(*source_);
        } catch (const InputError &e) {
            return end(e.what(), true);
        }
        have = fill(buffer, 0);
        const Head head = checkHead(std::string_view(buffer, std::min(have, kHeadSize)),
                                    stream_->compressed(), have < blockSize_);
        // When the stream failed before giving a byte, the head looks empty too; the stream's own
        // fault is then kept for the check further down instead of "empty file".
        if (!head.fault.empty() && !(have == 0 && !fault_.empty()))
            return end(head.fault, true);
        if (head.skip > 0) {
            std::memmove(buffer, buffer + head.skip, have - head.skip);
            have -= head.skip;
            // Removing the mark from a full block leaves a gap that must be filled again, or the
            // short block would pass for the end of the input. With 65536 bytes and a three-byte
            // mark, 65533 remain and up to 3 more are read.
            if (fault_.empty() && have == blockSize_ - head.skip)
                have = fill(buffer, have);
        }
    } else {
        // The carried tail is always shorter than a block, as it is either what follows a cut
        // above 0 or a single byte. So fill() has room to read and can notice the end.
        have = carry_.size();
        if (have > 0)
            std::memcpy(buffer, carry_.data(), have);
        carry_.clear();
        if (fault_.empty())
            have = fill(buffer, have);
    }
    spaceNoBreakSpaces(buffer, have);
    // Once true it stays true, so white space at the end of an input with content is no fault.
    if (!content_)
        content_ = hasContent(std::string_view(buffer, have));
    block.size = have;
    if (!fault_.empty())
        return end(fault_, !faultWhole_);
    // The end is reached, so the rest goes out uncut, including a last record without a successor.
    if (have < blockSize_)
        return end(content_ ? std::string() : std::string("no sequence, only white space"), false);
    const std::size_t cut = RecordParser::lastCut(format_, buffer, have);
    // No cut was found, so the block goes out whole and its record continues in the next one. Only
    // a split no-break space holds back its first byte, to be joined with the second after the
    // next read.
    if (cut == 0) {
        block.continues = true;
        if (endsInFirstByte(buffer, have)) {
            carry_.assign(1, buffer[have - 1]);
            block.size = have - 1;
        }
    } else {
        carry_.assign(buffer + cut, have - cut);
        block.size = cut;
    }
    return true;
}

// The file is held by reference and must outlive the part. Unless fileStart is set, from must be
// above 0, since next() reads the byte before it.
FilePart::FilePart(const FileSource &file, InputFormat format, std::uint64_t from, std::uint64_t to,
                   bool fileStart, std::size_t blockSize)
    : file_(file), format_(format), from_(from), to_(to), fileStart_(fileStart),
      blockSize_(blockSize)
{
}

bool FilePart::next(TextBlock &block)
{
    if (done_)
        return false;
    block.size = 0;
    block.fileStart = fileStart_ && !started_;
    block.continues = false;
    block.fileEnd = false;
    block.fault.clear();
    block.faultCutsRecord = false;
    char *buffer = block.data.get();
    try {
        if (!started_) {
            started_ = true;
            position_ = from_;
            if (!fileStart_) {
                // The first record that starts in the part; the byte before says whether
                // the part's first byte starts a line.
                const std::size_t n = file_.readAt(buffer, blockSize_, from_ - 1);
                // buffer[0] is the byte at from_ - 1, so the search begins at buffer + 1 and its
                // result counts from from_. With from_ 1000 and a record starting at byte 1040,
                // first is 40.
                const std::size_t first =
                    n == 0 ? 0
                           : RecordParser::firstRecordStart(format_, buffer + 1, n - 1,
                                                            buffer[0] == '\n' || buffer[0] == '\r');
                if (n <= 1 || first == n - 1 || from_ + first >= to_) {
                    done_ = true;
                    return false;
                }
                position_ = from_ + first;
                afterLineEnd_ = true;
            }
        }
        std::size_t n = file_.readAt(buffer, blockSize_, position_);
        spaceNoBreakSpaces(buffer, n);
        block.size = n;
        // The block may reach past to_. With position_ 900, to_ 1000 and 300 bytes read, at is 100
        // and buffer[99] tells whether byte 1000 starts a line. If position_ is to_ or beyond, at
        // is 0 and the byte before lies in the previous block, so afterLineEnd_ stands in for it.
        if (n > 0 && position_ + n > to_) {
            // The part ends at the first record start at or after `to`.
            const std::size_t at = position_ < to_ ? static_cast<std::size_t>(to_ - position_) : 0;
            const bool lineEnd =
                at > 0 ? buffer[at - 1] == '\n' || buffer[at - 1] == '\r' : afterLineEnd_;
            const std::size_t start =
                at + RecordParser::firstRecordStart(format_, buffer + at, n - at, lineEnd);
            if (start < n) {
                // The size can be 0 when a record starts right at position_; this empty block,
                // with continues false, then ends the record left open by the previous one.
                block.size = start;
                done_ = true;
                return true;
            }
        }
        if (n < blockSize_) {
            done_ = true;
            return true;
        }
        block.continues = true;
        // Dropping the byte from n also keeps position_ one lower, so the next read fetches it
        // again together with its partner. Nothing is carried between blocks here.
        if (endsInFirstByte(buffer, n))
            block.size = --n;
        afterLineEnd_ = buffer[n - 1] == '\n' || buffer[n - 1] == '\r';
        position_ += n;
        return true;
    } catch (const InputError &e) {
        // readAt() throws without saying how much it had read, so the buffer's content is not
        // handed out.
        block.size = 0;
        block.continues = false;
        block.fileEnd = true;
        block.fault = e.what();
        block.faultCutsRecord = true;
        done_ = true;
        return true;
    }
}

} // namespace velmora::input
