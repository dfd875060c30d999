// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "input/bytesource.h"
#include "input/inputstream.h"
#include "input/recordparser.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::input {

class FileSource;

// The block a run on one thread reads: small pieces stay in cache from the read to the scan.
inline constexpr std::size_t kOneThreadBlockSize = 64 * 1024;

// A stretch of one input's text that starts where a record starts (or the input does).
struct TextBlock {
    std::unique_ptr<char[]> data; // room for the reader's block size, given by the caller
    std::size_t size = 0;
    bool fileStart = false; // text before the first header is a record named after the input
    bool continues = false; // its last record goes on in the next block (it is longer than one)
    bool fileEnd = false;   // nothing follows
    // With fileEnd: the fault the input ended in, after this block's text; empty for none.
    std::string fault;
    bool faultCutsRecord = false; // the record open at the fault gets no row

    std::string_view text() const { return std::string_view(data.get(), size); }
};

// The one way an input becomes text for the parser: the source, the decoder (plain or gzip),
// the checks of what the text is (empty, binary, a byte-order mark, white space only) and the
// cutting into blocks of whole records. Every fault arrives as the fault of the last block,
// after the text that came before it, so that whoever parses the blocks reports the first
// fault in input order.
class InputReader
{
public:
    // Opens the file ("-" for standard input) at the first next(); failing to is a fault.
    InputReader(std::string path, InputFormat format, std::size_t blockSize);
    // Reads from source, which must outlive the reader.
    InputReader(ByteSource &source, InputFormat format, std::size_t blockSize);
    // Reads from a source opened already.
    InputReader(std::unique_ptr<ByteSource> source, InputFormat format, std::size_t blockSize);
    ~InputReader();
    InputReader(const InputReader &) = delete;
    InputReader &operator=(const InputReader &) = delete;

    // Fills block with the next stretch of text; false once the block with fileEnd has gone.
    bool next(TextBlock &block);

    // Whether the text comes out of a decoder; known from the first next() on.
    bool compressed() const { return stream_ && stream_->compressed(); }
    // Source bytes read so far, for progress.
    std::uint64_t consumed() const { return source_ ? source_->consumed() : 0; }

    // The first bytes of an input that tell what it is (checkHead) and whether it may be split.
    static constexpr std::size_t kHeadSize = 4096;
    // What one next() may read from its source beyond a block: the stream's first look at the
    // input, and a byte-order mark.
    static constexpr std::size_t kLookAhead = InputStream::kRawSize + 16;

    // What the first bytes of a text say: a fault message (empty when the text may be read),
    // and how many bytes of byte-order mark to skip. head holds the first min(n, kHeadSize)
    // bytes or all the text; compressed says whether it came out of a decoder.
    struct Head {
        std::string fault;
        std::size_t skip = 0;
    };
    static Head checkHead(std::string_view head, bool compressed, bool ended);
    // Whether text holds anything but white space.
    static bool hasContent(std::string_view text);
    // Whether a regular file of at least minimumSize bytes may be read in FileParts, its head
    // being plain text: where its text starts (past a byte-order mark), or nothing when it
    // must go through an InputReader (small, compressed, or a head that is a fault).
    static std::optional<std::uint64_t> splitStart(const FileSource &file,
                                                   std::uint64_t minimumSize);
    // The same for a file whose first bytes are head (kHeadSize of them for a file that may
    // be split).
    static std::optional<std::size_t> splitStartOfHead(std::string_view head);

private:
    std::size_t fill(char *buffer, std::size_t have);

    std::string path_;
    std::unique_ptr<ByteSource> owned_;
    ByteSource *source_ = nullptr;
    std::unique_ptr<InputStream> stream_;
    InputFormat format_;
    std::size_t blockSize_;
    std::string carry_; // the start of a record that the last block could not hold whole
    bool started_ = false;
    bool ended_ = false;
    bool content_ = false;
    std::string fault_;
    bool faultWhole_ = false;
};

// A part of a regular file that one worker reads by itself: the records that start in
// [from, to), the last of them read past `to` to its end (a record that crosses a split point
// belongs to the part it starts in). The parts of a file together give the records of
// InputReader, which has checked the file's head before it was split.
class FilePart
{
public:
    FilePart(const FileSource &file, InputFormat format, std::uint64_t from, std::uint64_t to,
             bool fileStart, std::size_t blockSize);

    // As InputReader::next; the last block of the part ends where a record ends.
    bool next(TextBlock &block);

private:
    const FileSource &file_;
    InputFormat format_;
    std::uint64_t from_;
    std::uint64_t to_;
    bool fileStart_;
    std::size_t blockSize_;
    std::uint64_t position_ = 0;
    bool started_ = false;
    bool done_ = false;
    bool afterLineEnd_ = false; // whether the byte before position_ ends a line
};

} // namespace velmora::input
