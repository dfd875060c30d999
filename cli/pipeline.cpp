// SPDX-License-Identifier: Apache-2.0
#include "cli/pipeline.h"

#include <climits>

#include "cli/filesource.h"
#include "cli/inputerror.h"
#include "cli/inputstream.h"
#include "cli/recordparser.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace velmora::cli {
namespace {

// Blocks fit the L2 cache next to the search's tables; the serial path reads smaller pieces
// for the same reason.
constexpr std::size_t kBlockSize = 256 * 1024;
// Curve rows are some twenty times the size of their input: smaller blocks keep the rows of
// the blocks in flight small.
constexpr std::size_t kCurveBlockSize = 8 * 1024;
constexpr std::size_t kSerialPiece = 64 * 1024;
constexpr std::size_t kFlushSize = 64 * 1024;
// Past this a block's rows go out before the block ends (thousands of tiny records, curves of
// many records); an ordinary block of either kind stays below it.
constexpr std::size_t kPartialOutput = 64 * 1024;
constexpr std::size_t kCurvePartialOutput = 256 * 1024;
// Records whose rows are made together: enough to keep one pK set's tables in cache.
constexpr std::size_t kBatchRecords = 512;

struct FileName {
    std::string display; // in messages
    std::string rawId;   // id of a record without header
};

FileName nameOf(const std::string &path)
{
    if (path == "-")
        return {"standard input", "-"};
    return {path, path};
}

std::string noResidueMessage(const RowWriter &writer, const std::string &file, std::string_view id)
{
    return file + ": record " + std::string(id) +
           (writer.options().curve ? ": no residue letters, no curve"
                                   : ": no residue letters; mass and pI are NA");
}

// Rows of one stretch of input, and what went wrong in it.
struct Result {
    RecordBatch batch; // records whose rows are not made yet
    std::size_t file = 0;
    std::string out;
    std::vector<std::string> messages;
    bool failed = false; // the rest of the file is not read
    int status = 0;
    std::optional<PlotRecord> plot;
};

class ResultSink : public RecordSink
{
public:
    ResultSink(const RowWriter &writer, Result &result, const std::string &file, bool wantPlot)
        : writer_(writer), result_(result), file_(file), wantPlot_(wantPlot)
    {
    }

    // Called after every record, for output that must leave before its stretch ends.
    void setAfterRecord(std::function<void()> afterRecord)
    {
        afterRecord_ = std::move(afterRecord);
    }

    void record(std::string_view id, const CompositionScanner &scanner) override
    {
        result_.batch.add(id, scanner);
        if (scanner.residues() == 0) {
            result_.messages.push_back(noResidueMessage(writer_, file_, id));
            result_.status = 1;
        } else if (scanner.residues() > INT_MAX) {
            result_.messages.push_back(file_ + ": record " + std::string(id) +
                                       ": more residues than the model counts (2147483647); "
                                       "mass and pI are NA");
            result_.status = 1;
        } else if (wantPlot_ && !result_.plot) {
            result_.plot = PlotRecord{std::string(id), scanner.composition()};
        }
        if (afterRecord_)
            afterRecord_();
    }

    // Makes the rows of the records collected so far.
    void rows()
    {
        writer_.writeBatch(result_.batch, result_.out);
        result_.batch.clear();
    }

private:
    const RowWriter &writer_;
    Result &result_;
    const std::string &file_;
    bool wantPlot_;
    std::function<void()> afterRecord_;
};

void fail(Result &result, const std::string &file, const char *what)
{
    result.messages.push_back(file + ": " + what);
    result.failed = true;
    result.status = 1;
}

// Index of the last '>' that starts a line, after position 0; 0 when there is none.
std::size_t lastRecordStart(const char *p, std::size_t n)
{
    std::size_t end = n;
    while (end > 1) {
        const void *mark = memrchr(p + 1, '>', end - 1);
        if (!mark)
            return 0;
        const auto i = static_cast<std::size_t>(static_cast<const char *>(mark) - p);
        if (p[i - 1] == '\n')
            return i;
        end = i;
    }
    return 0;
}

// Index of the first '>' that starts a line; n when there is none.
std::size_t firstRecordStart(const char *p, std::size_t n, bool afterNewline)
{
    if (n > 0 && p[0] == '>' && afterNewline)
        return 0;
    std::size_t from = 1;
    while (from < n) {
        const void *mark = std::memchr(p + from, '>', n - from);
        if (!mark)
            return n;
        const auto i = static_cast<std::size_t>(static_cast<const char *>(mark) - p);
        if (p[i - 1] == '\n')
            return i;
        from = i + 1;
    }
    return n;
}

// Fills buffer from have up to its end or the end of the input. On a read or decoding error
// the bytes read before it stay in the buffer and the error is returned.
std::size_t fillBuffer(InputStream &in, char *buffer, std::size_t have, std::string &error,
                       std::size_t capacity)
{
    try {
        while (have < capacity) {
            const std::size_t n = in.read(buffer + have, capacity - have);
            if (n == 0)
                break;
            have += n;
        }
    } catch (const InputError &e) {
        error = e.what();
    }
    return have;
}

class BufferPool
{
public:
    std::unique_ptr<char[]> get()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (free_.empty())
            return std::unique_ptr<char[]>(new char[kBlockSize]);
        auto buffer = std::move(free_.back());
        free_.pop_back();
        return buffer;
    }
    void put(std::unique_ptr<char[]> buffer)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(std::move(buffer));
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<char[]>> free_;
};

struct Block {
    std::uint64_t sequence = 0;
    std::size_t file = 0;
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    bool fileStart = false;
    bool fileEnd = false;
};

// Puts results back into input order and writes them; at most `window` stretches are in
// flight, which is what bounds memory.
class Sequencer
{
public:
    Sequencer(Diagnostics &diagnostics, std::size_t window, std::optional<PlotRecord> &plot)
        : diagnostics_(diagnostics), window_(window), plot_(plot)
    {
    }

    // Blocks the reader until the stretch with this number may be started.
    void waitForRoom(std::uint64_t sequence)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [&] { return sequence < next_ + window_; });
    }

    void complete(std::uint64_t sequence, Result result)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        pending_.emplace(sequence, std::move(result));
        while (!pending_.empty() && pending_.begin()->first == next_) {
            deliver(pending_.begin()->second);
            pending_.erase(pending_.begin());
            ++next_;
        }
        room_.notify_all();
    }

    // Writes what a stretch has so far, once every earlier stretch is out.
    void partial(std::uint64_t sequence, Result &result)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [&] { return next_ == sequence; });
        if (result.file != failedFile_) {
            writeStdout(result.out, diagnostics_);
            for (const std::string &line : result.messages)
                diagnostics_.message(line);
        }
        result.out.clear();
        result.messages.clear();
    }

    int status() const { return status_; }

private:
    void deliver(Result &result)
    {
        if (result.file == failedFile_)
            return;
        writeStdout(result.out, diagnostics_);
        for (const std::string &line : result.messages)
            diagnostics_.message(line);
        if (result.failed)
            failedFile_ = result.file;
        status_ = std::max(status_, result.status);
        if (result.plot && !plot_)
            plot_ = std::move(result.plot);
    }

    Diagnostics &diagnostics_;
    const std::size_t window_;
    std::optional<PlotRecord> &plot_;
    std::mutex mutex_;
    std::condition_variable room_;
    std::map<std::uint64_t, Result> pending_;
    std::uint64_t next_ = 0;
    std::size_t failedFile_ = SIZE_MAX;
    int status_ = 0;
};

class WorkQueue
{
public:
    void push(Block block)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            blocks_.push_back(std::move(block));
        }
        ready_.notify_one();
    }
    void close()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }
    bool pop(Block &block)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return closed_ || !blocks_.empty(); });
        if (blocks_.empty())
            return false;
        block = std::move(blocks_.front());
        blocks_.pop_front();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Block> blocks_;
    bool closed_ = false;
};

} // namespace

void writeStdout(const std::string &text, Diagnostics &diagnostics)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            diagnostics.message(std::string("write error on standard output: ") +
                                std::strerror(errno));
            std::_Exit(1);
        }
        done += static_cast<std::size_t>(n);
    }
}

Pipeline::Pipeline(const RowWriter &writer, Diagnostics &diagnostics, unsigned threads,
                   bool wantPlot)
    : writer_(writer), diagnostics_(diagnostics), threads_(threads), wantPlot_(wantPlot)
{
}

int Pipeline::run(const std::vector<std::string> &files)
{
    std::string header;
    writer_.writeHeader(header);
    writeStdout(header, diagnostics_);
    const int status = threads_ <= 1 ? runSerial(files) : runParallel(files);
    diagnostics_.finish();
    return status;
}

int Pipeline::runSerial(const std::vector<std::string> &files)
{
    int status = 0;
    std::uint64_t readBefore = 0;
    std::unique_ptr<char[]> buffer(new char[kSerialPiece]);
    Result result;
    const auto flush = [&] {
        writeStdout(result.out, diagnostics_);
        result.out.clear();
        for (const std::string &line : result.messages)
            diagnostics_.message(line);
        result.messages.clear();
        status = std::max(status, result.status);
        if (result.plot && !plot_)
            plot_ = std::move(result.plot);
        result.plot.reset();
    };

    for (const std::string &path : files) {
        const FileName name = nameOf(path);
        ResultSink sink(writer_, result, name.display, wantPlot_ && !plot_);
        RecordParser parser(name.rawId);
        // A piece may hold thousands of tiny records, each with a curve of many rows: rows
        // and messages leave in bounded amounts, whatever the records look like.
        sink.setAfterRecord([&] {
            if (result.batch.size() >= kBatchRecords || writer_.options().curve)
                sink.rows();
            if (result.out.size() >= kFlushSize || result.messages.size() >= kBatchRecords)
                flush();
        });
        const auto take = [&](std::string_view piece) {
            parser.feed(piece, sink);
            sink.rows();
            if (result.out.size() >= kFlushSize || !result.messages.empty())
                flush();
        };
        try {
            FileSource source(path);
            InputStream in(source);
            std::string error;
            std::size_t n = fillBuffer(in, buffer.get(), 0, error, kSerialPiece);
            if (n == 0 && error.empty())
                throw InputError(in.compressed() ? "empty input (after decompression)"
                                                 : "empty file");
            if (looksBinary(std::string_view(buffer.get(), n)))
                throw InputError("binary data, not sequence text");
            if (!error.empty()) {
                take(std::string_view(buffer.get(), n));
                throw InputError(error);
            }
            // Pieces small enough to stay in cache from the read to the scan.
            while (n > 0) {
                take(std::string_view(buffer.get(), n));
                diagnostics_.progress(readBefore + source.consumed());
                n = in.read(buffer.get(), kSerialPiece);
            }
            parser.finish(sink);
            sink.rows();
            if (!parser.sawContent())
                throw InputError("no sequence, only white space");
            readBefore += source.consumed();
        } catch (const InputError &e) {
            sink.rows();
            fail(result, name.display, e.what());
        }
        flush();
    }
    return status;
}

int Pipeline::runParallel(const std::vector<std::string> &files)
{
    std::vector<FileName> names;
    for (const std::string &path : files)
        names.push_back(nameOf(path));

    BufferPool pool;
    WorkQueue queue;
    // Enough blocks to keep every worker busy, but never so many that memory grows with cores.
    Sequencer sequencer(diagnostics_, std::min<std::size_t>(threads_ + 3, 24), plot_);
    std::atomic<std::size_t> failedFile{SIZE_MAX};
    const bool curve = writer_.options().curve;
    const std::size_t blockSize = curve ? kCurveBlockSize : kBlockSize;

    const auto work = [&] {
        Block block;
        while (queue.pop(block)) {
            const FileName &name = names[block.file];
            Result result;
            result.file = block.file;
            ResultSink sink(writer_, result, name.display, wantPlot_);
            RecordParser parser(name.rawId);
            try {
                // Rows past a bound (tiny records, curves) leave as soon as the blocks before
                // this one are out, so no block holds much whatever its records look like.
                sink.setAfterRecord([&] {
                    if (result.batch.size() >= kBatchRecords || curve)
                        sink.rows();
                    if (result.out.size() >= (curve ? kCurvePartialOutput : kPartialOutput) ||
                        result.messages.size() >= kBatchRecords)
                        sequencer.partial(block.sequence, result);
                });
                parser.feed(std::string_view(block.data.get(), block.size), sink);
                parser.finish(sink);
                if (block.fileStart && block.fileEnd && !parser.sawContent())
                    throw InputError("no sequence, only white space");
            } catch (const InputError &e) {
                fail(result, name.display, e.what());
                failedFile = block.file;
            }
            sink.rows();
            pool.put(std::move(block.data));
            sequencer.complete(block.sequence, std::move(result));
        }
    };
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < threads_; ++i)
        workers.emplace_back(work);

    std::uint64_t sequence = 0;
    std::uint64_t readBefore = 0;
    const auto dispatch = [&](std::size_t file, std::unique_ptr<char[]> data, std::size_t size,
                              bool fileStart, bool fileEnd) {
        sequencer.waitForRoom(sequence);
        Block block;
        block.sequence = sequence++;
        block.file = file;
        block.data = std::move(data);
        block.size = size;
        block.fileStart = fileStart;
        block.fileEnd = fileEnd;
        queue.push(std::move(block));
    };
    const auto submit = [&](Result result) {
        sequencer.waitForRoom(sequence);
        sequencer.complete(sequence++, std::move(result));
    };

    for (std::size_t file = 0; file < files.size(); ++file) {
        const std::string &display = names[file].display;
        Result failure;
        failure.file = file;
        std::unique_ptr<FileSource> source;
        std::unique_ptr<InputStream> in;
        try {
            source = std::make_unique<FileSource>(files[file]);
            in = std::make_unique<InputStream>(*source);
        } catch (const InputError &e) {
            fail(failure, display, e.what());
            submit(std::move(failure));
            continue;
        }
        auto buffer = pool.get();
        std::size_t have = 0;
        bool fileStart = true;
        std::string error;
        for (;;) {
            if (error.empty())
                have = fillBuffer(*in, buffer.get(), have, error, blockSize);
            diagnostics_.progress(readBefore + source->consumed());
            if (fileStart) {
                if (have == 0 && error.empty()) {
                    error = in->compressed() ? "empty input (after decompression)" : "empty file";
                    break;
                }
                if (looksBinary(std::string_view(buffer.get(), have))) {
                    error = "binary data, not sequence text";
                    break;
                }
            }
            if (failedFile == file)
                break;
            if (!error.empty() || have < blockSize) {
                // At the end, or at an error: the whole records read so far still count.
                if (!error.empty()) {
                    const std::size_t cut = lastRecordStart(buffer.get(), have);
                    if (cut > 0)
                        dispatch(file, std::move(buffer), cut, fileStart, false);
                } else if (have > 0 || fileStart) {
                    dispatch(file, std::move(buffer), have, fileStart, true);
                }
                break;
            }
            const std::size_t cut = lastRecordStart(buffer.get(), have);
            if (cut > 0) {
                auto next = pool.get();
                std::memcpy(next.get(), buffer.get() + cut, have - cut);
                dispatch(file, std::move(buffer), cut, fileStart, false);
                buffer = std::move(next);
                have -= cut;
                fileStart = false;
                continue;
            }

            // One record fills the whole block: scan it here as it streams past, up to the
            // next header.
            Result result;
            result.file = file;
            ResultSink sink(writer_, result, display, wantPlot_);
            RecordParser parser(names[file].rawId);
            bool ended = false;
            try {
                for (;;) {
                    // Position 0 is this record's own start; a header there is seen below.
                    const std::size_t stop = firstRecordStart(buffer.get(), have, false);
                    parser.feed(std::string_view(buffer.get(), stop), sink);
                    if (stop < have) {
                        parser.finish(sink);
                        std::memmove(buffer.get(), buffer.get() + stop, have - stop);
                        have -= stop;
                        break;
                    }
                    // A read error cuts this record short: no row for it.
                    if (!error.empty()) {
                        have = 0;
                        break;
                    }
                    const bool newline = buffer[have - 1] == '\n';
                    have = fillBuffer(*in, buffer.get(), 0, error, blockSize);
                    diagnostics_.progress(readBefore + source->consumed());
                    if (have == 0) {
                        if (error.empty()) {
                            parser.finish(sink);
                            if (fileStart && !parser.sawContent())
                                throw InputError("no sequence, only white space");
                            ended = true;
                        }
                        break;
                    }
                    if (newline && buffer[0] == '>') {
                        parser.finish(sink);
                        break;
                    }
                }
            } catch (const InputError &e) {
                fail(result, display, e.what());
            }
            sink.rows();
            const bool stop = result.failed || ended || (!error.empty() && have == 0);
            submit(std::move(result));
            fileStart = false;
            if (stop)
                break;
        }
        if (buffer)
            pool.put(std::move(buffer));
        if (!error.empty()) {
            fail(failure, display, error.c_str());
            submit(std::move(failure));
        }
        readBefore += source->consumed();
    }
    queue.close();
    for (std::thread &worker : workers)
        worker.join();
    return sequencer.status();
}

} // namespace velmora::cli
