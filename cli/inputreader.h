// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "cli/bytesource.h"
#include "cli/inputstream.h"
#include "cli/recordparser.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace velmora::cli {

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
    ~InputReader();
    InputReader(const InputReader &) = delete;
    InputReader &operator=(const InputReader &) = delete;

    // Fills block with the next stretch of text; false once the block with fileEnd has gone.
    bool next(TextBlock &block);

    // Source bytes read so far, for progress.
    std::uint64_t consumed() const { return source_ ? source_->consumed() : 0; }

    // What the first bytes of a text say: a fault message (empty when the text may be read),
    // and how many bytes of byte-order mark to skip. head holds the first min(n, 4096) bytes
    // or all the text; compressed says whether it came out of a decoder.
    struct Head {
        std::string fault;
        std::size_t skip = 0;
    };
    static Head checkHead(std::string_view head, bool compressed, bool ended);
    // Whether text holds anything but white space.
    static bool hasContent(std::string_view text);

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

} // namespace velmora::cli
