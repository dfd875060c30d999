// SPDX-License-Identifier: Apache-2.0
// libFuzzer target for the path every input byte takes: the input reader (decoding, the
// content checks, the record parser, the cutting into blocks) and the rows. Input: one byte
// choosing the row options, one byte choosing the input format and how the data is cut into
// pieces, then the data.
//
// Besides crashes and sanitizer reports it checks that the rows and messages depend neither
// on where the source's pieces are cut nor on the block size, and that blocks parsed each on
// their own, as the worker threads parse them, give what one parser gives.

#include "input/filesource.h"
#include "input/inputreader.h"
#include "input/memorysource.h"
#include "rows/rowproducer.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::input;
using namespace velmora::rows;

namespace {

class Collect : public OutputSink
{
public:
    // Rows and messages go to two streams, so only the order within each counts.
    void deliver(rows::RowBuffer &rows, std::vector<std::string> &messages, int status) override
    {
        out.append(rows.view());
        rows.clear();
        for (const std::string &line : messages)
            err += line + "\n";
        messages.clear();
        failed = failed || status != 0;
    }
    std::string text() const { return out + "--\n" + err + (failed ? "status 1" : "status 0"); }

private:
    std::string out;
    std::string err;
    bool failed = false;
};

// Everything the program would write for this input. Blockwise, each block that starts a
// record gets a fresh parser, as in the threaded path; a record longer than a block keeps its
// parser to its end.
std::string run(const rows::RunSettings &settings, std::string_view data, std::size_t sourcePiece,
                std::size_t blockSize, bool blockwise)
{
    input::MemorySource source(data, sourcePiece);
    input::InputReader reader(source, settings.input, blockSize);
    Collect sink;
    rows::RowProducer producer(settings, sink);
    producer.start("input", "raw");
    input::TextBlock block;
    block.data.reset(new char[blockSize]);
    bool inRecord = false;
    while (reader.next(block)) {
        if (blockwise && !inRecord)
            producer.start("input", "raw");
        const bool ok = producer.take(block);
        inRecord = block.continues;
        if (blockwise)
            producer.flush();
        if (!ok)
            break;
    }
    producer.flush();
    return sink.text();
}

// The same, read as the workers read a regular file: in parts, each with a fresh parser.
// Nothing when the file may not be split.
std::optional<std::string> runParts(const rows::RunSettings &settings, std::string_view data,
                                    std::size_t blockSize)
{
    const int fd = memfd_create("fuzz", 0);
    if (fd < 0)
        return std::nullopt;
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    std::optional<std::string> result;
    {
        const input::FileSource file("/proc/self/fd/" + std::to_string(fd));
        const auto start = input::InputReader::splitStart(file, 1);
        if (start && done == data.size()) {
            Collect sink;
            rows::RowProducer producer(settings, sink);
            input::TextBlock block;
            block.data.reset(new char[blockSize]);
            const std::size_t partSize = blockSize - 1;
            bool ok = true;
            for (std::uint64_t from = *start; from < data.size() && ok; from += partSize) {
                const std::uint64_t to =
                    from + partSize >= data.size() ? UINT64_MAX : from + partSize;
                input::FilePart part(file, settings.input, from, to, from == *start, blockSize);
                producer.start("input", "raw");
                while (ok && part.next(block))
                    ok = producer.take(block);
                producer.flush();
            }
            result = sink.text();
        }
    }
    ::close(fd);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint8_t choice = data[0];
    const std::size_t piece = 1 + data[1] % 64;
    const bool lines = (data[1] & 0x40) != 0;
    const std::string_view bytes(reinterpret_cast<const char *>(data) + 2, size - 2);

    rows::OutputOptions options;
    options.format = static_cast<Format>(choice % 3);
    options.sets.push_back(&pkSets[(choice >> 2) % pkSets.size()]);
    if (choice & 0x20)
        options.sets.push_back(&pkSets[5]);
    options.exact = (choice & 0x40) != 0;
    options.curve = (choice & 0x80) != 0 && (choice & 0x10) != 0;
    options.step = 3.5;
    if (choice & 0x08)
        options.chargeAt = {0.0, 7.4, 14.0};
    if (options.curve)
        options.chargeAt.clear();
    const rows::RowCalculator calculator(options);
    const rows::RowFormatter formatter(options);
    rows::RunSettings settings;
    settings.input = lines ? input::InputFormat::Lines : input::InputFormat::Fasta;
    settings.calculator = &calculator;
    settings.formatter = &formatter;

    // The binary rule sees the first 4096 bytes in every run; smaller pieces and blocks must
    // not change anything else.
    const std::string whole = run(settings, bytes, SIZE_MAX, 1 << 16, false);
    if (run(settings, bytes, piece, 4096 + piece, false) != whole)
        std::abort();
    if (run(settings, bytes, piece, 4096 + 7 * piece, true) != whole)
        std::abort();
    const std::optional<std::string> parts = runParts(settings, bytes, 97 + 13 * piece);
    if (parts && *parts != whole)
        std::abort();
    return 0;
}
