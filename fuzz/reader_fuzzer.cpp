// SPDX-License-Identifier: Apache-2.0
// libFuzzer target for the path every input byte takes: decoding (gzip or not), the binary
// rule, record splitting and row formatting. Input: one byte choosing the row options, one
// byte choosing how the data is cut into pieces, then the data.
//
// Besides crashes and sanitizer reports it checks that the rows do not depend on where the
// pieces are cut.

#include "cli/inputerror.h"
#include "cli/inputstream.h"
#include "cli/memorysource.h"
#include "cli/recordparser.h"
#include "cli/rowwriter.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace velmora;
using namespace velmora::cli;

namespace {

class Rows : public RecordSink
{
public:
    explicit Rows(const RowWriter &writer) : writer_(writer) {}
    void record(std::string_view id, const CompositionScanner &scanner) override
    {
        batch_.add(id, scanner);
        if (batch_.size() >= 16)
            flush();
    }
    void flush()
    {
        writer_.writeBatch(batch_, text);
        batch_.clear();
    }
    std::string text;

private:
    const RowWriter &writer_;
    RecordBatch batch_;
};

// Everything the program would write for this input: rows, then the error if there is one.
// The first block is filled whole (the binary rule looks at it), later reads take what comes.
std::string run(const RowWriter &writer, std::string_view data, std::size_t sourcePiece,
                std::size_t readSize)
{
    MemorySource source(data, sourcePiece);
    Rows rows(writer);
    std::string error;
    try {
        InputStream in(source);
        RecordParser parser("raw");
        std::string buffer(readSize, '\0');
        std::size_t n = 0;
        try {
            for (std::size_t got = 1; got > 0 && n < buffer.size(); n += got)
                got = in.read(buffer.data() + n, buffer.size() - n);
        } catch (const InputError &e) {
            error = e.what();
        }
        if (n == 0 && error.empty())
            return "empty";
        if (looksBinary(std::string_view(buffer.data(), n)))
            return "binary";
        while (n > 0) {
            parser.feed(std::string_view(buffer.data(), n), rows);
            if (!error.empty())
                throw InputError(error);
            n = in.read(buffer.data(), buffer.size());
        }
        parser.finish(rows);
        rows.flush();
        return rows.text + (parser.sawContent() ? "" : "no content");
    } catch (const InputError &e) {
        rows.flush();
        return rows.text + "error: " + e.what();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint8_t choice = data[0];
    const std::size_t piece = 1 + data[1] % 64;
    const std::string_view bytes(reinterpret_cast<const char *>(data) + 2, size - 2);

    OutputOptions options;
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
    const RowWriter writer(options);

    // The binary rule sees the first 4096 bytes in both runs; pieces smaller than that must
    // not change anything else.
    const std::string whole = run(writer, bytes, SIZE_MAX, 1 << 16);
    const std::string cut = run(writer, bytes, piece, 4096 + piece);
    if (whole != cut)
        std::abort();
    return 0;
}
