// SPDX-License-Identifier: Apache-2.0
#include "cli/rows/pipeline.h"

#include "cli/input/filesource.h"
#include "cli/input/inputerror.h"
#include "cli/input/inputreader.h"
#include "cli/input/readahead.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <unistd.h>

namespace velmora::cli {
namespace {

// Blocks fit the L2 cache next to the search's tables.
constexpr std::size_t kBlockSize = 256 * 1024;
// Curve rows are some twenty times the size of their input: smaller blocks keep the rows of
// the blocks in flight small.
constexpr std::size_t kCurveBlockSize = 8 * 1024;
// Rows that wait for earlier blocks, all blocks together: past this a worker waits too. A
// block of peptides makes up to three times its size in rows, so this holds a dozen blocks.
constexpr std::size_t kWaitingRowsCap = 8u << 20;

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

// Standard output and error directly: one thread makes all rows.
class DirectSink : public OutputSink
{
public:
    DirectSink(int fd, Diagnostics &diagnostics) : fd_(fd), diagnostics_(diagnostics) {}
    void deliver(RowBuffer &rows, std::vector<std::string> &messages, int status) override
    {
        writeOutput(fd_, rows.view(), diagnostics_);
        rows.clear();
        for (const std::string &line : messages)
            diagnostics_.message(line);
        messages.clear();
        status_ = std::max(status_, status);
    }
    int status() const { return status_; }

private:
    int fd_;
    Diagnostics &diagnostics_;
    int status_ = 0;
};

struct Chunk {
    RowBuffer rows;
    std::vector<std::string> messages;
    int status = 0;
};

// Puts the output of the blocks back into input order. A block's rows are handed over as they
// are made and written as soon as every earlier block is out, so no worker waits for another
// unless the rows waiting pass kWaitingRowsCap; at most `window` blocks are in flight.
class Sequencer
{
public:
    Sequencer(int fd, Diagnostics &diagnostics, std::size_t window, RecordTally *tally)
        : fd_(fd), diagnostics_(diagnostics), window_(window), tally_(tally)
    {
    }

    // Blocks the reader until the block with this number may be started; a part of a file,
    // which holds no memory until a worker reads it, may go further ahead.
    void waitForRoom(std::uint64_t sequence, std::size_t factor = 1)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [&] { return sequence < next_ + factor * window_; });
    }

    void add(std::uint64_t sequence, std::size_t file, RowBuffer &rows,
             std::vector<std::string> &messages, int status)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [&] { return sequence == next_ || waitingRows_ <= kWaitingRowsCap; });
        Entry &entry = entries_[sequence];
        entry.file = file;
        Chunk chunk;
        std::swap(chunk.rows, rows);
        if (!spare_.empty()) {
            std::swap(rows, spare_.back());
            spare_.pop_back();
        }
        chunk.messages = std::move(messages);
        messages.clear();
        chunk.status = status;
        // The memory held, not the text: a buffer that grew past a row is about twice its text.
        waitingRows_ += chunk.rows.capacity();
        entry.chunks.push_back(std::move(chunk));
        drain(lock);
    }

    void complete(std::uint64_t sequence, std::size_t file, std::unique_ptr<RecordTally> tally,
                  bool failed)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        Entry &entry = entries_[sequence];
        entry.file = file;
        entry.done = true;
        entry.failed = failed;
        entry.tally = std::move(tally);
        drain(lock);
    }

    int status()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return status_;
    }

private:
    struct Entry {
        std::size_t file = 0;
        std::deque<Chunk> chunks;
        bool done = false;
        bool failed = false;
        std::unique_ptr<RecordTally> tally;
    };

    // Writes what may be written. One thread at a time writes, outside the lock; the others
    // leave their output queued for it.
    void drain(std::unique_lock<std::mutex> &lock)
    {
        if (writing_)
            return;
        writing_ = true;
        for (;;) {
            const auto it = entries_.find(next_);
            if (it == entries_.end())
                break;
            Entry &entry = it->second;
            const bool dropped = entry.file == failedFile_;
            if (!entry.chunks.empty()) {
                std::deque<Chunk> chunks;
                chunks.swap(entry.chunks);
                lock.unlock();
                for (Chunk &chunk : chunks) {
                    if (dropped)
                        continue;
                    writeOutput(fd_, chunk.rows.view(), diagnostics_);
                    for (const std::string &line : chunk.messages)
                        diagnostics_.message(line);
                }
                lock.lock();
                for (Chunk &chunk : chunks) {
                    waitingRows_ -= chunk.rows.capacity();
                    if (!dropped)
                        status_ = std::max(status_, chunk.status);
                    chunk.rows.clear();
                    if (spare_.size() < window_)
                        spare_.push_back(std::move(chunk.rows));
                }
                room_.notify_all();
                continue;
            }
            if (!entry.done)
                break;
            if (!dropped) {
                if (entry.failed)
                    failedFile_ = entry.file;
                if (tally_ && entry.tally) {
                    // Outside the lock too, as the rows are written: only the writer merges,
                    // so the tallies still go in in input order.
                    const std::unique_ptr<RecordTally> tally = std::move(entry.tally);
                    lock.unlock();
                    tally_->merge(*tally);
                    lock.lock();
                }
            }
            entries_.erase(it);
            ++next_;
            room_.notify_all();
        }
        writing_ = false;
    }

    int fd_;
    Diagnostics &diagnostics_;
    const std::size_t window_;
    RecordTally *tally_;
    std::mutex mutex_;
    std::condition_variable room_;
    std::map<std::uint64_t, Entry> entries_;
    std::vector<RowBuffer> spare_;
    std::uint64_t next_ = 0;
    std::size_t waitingRows_ = 0;
    std::size_t failedFile_ = SIZE_MAX;
    bool writing_ = false;
    int status_ = 0;
};

// The output of one block, tagged for the sequencer.
class BlockSink : public OutputSink
{
public:
    explicit BlockSink(Sequencer &sequencer) : sequencer_(sequencer) {}
    void target(std::uint64_t sequence, std::size_t file)
    {
        sequence_ = sequence;
        file_ = file;
    }
    void deliver(RowBuffer &rows, std::vector<std::string> &messages, int status) override
    {
        sequencer_.add(sequence_, file_, rows, messages, status);
    }

private:
    Sequencer &sequencer_;
    std::uint64_t sequence_ = 0;
    std::size_t file_ = 0;
};

class BufferPool
{
public:
    explicit BufferPool(std::size_t size) : size_(size) {}
    std::unique_ptr<char[]> get()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (free_.empty())
            return std::unique_ptr<char[]>(new char[size_]);
        auto buffer = std::move(free_.back());
        free_.pop_back();
        return buffer;
    }
    void put(std::unique_ptr<char[]> buffer)
    {
        if (!buffer)
            return;
        const std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(std::move(buffer));
    }

private:
    std::size_t size_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<char[]>> free_;
};

// A block the reader read, or a part of a regular file for the worker to read itself.
struct Job {
    std::uint64_t sequence = 0;
    std::size_t file = 0;
    TextBlock block;
    std::shared_ptr<const FileSource> source; // set for a part
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    bool fileStart = false;
};

class WorkQueue
{
public:
    void push(Job job)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(std::move(job));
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
    bool pop(Job &job)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return closed_ || !jobs_.empty(); });
        if (jobs_.empty())
            return false;
        job = std::move(jobs_.front());
        jobs_.pop_front();
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> jobs_;
    bool closed_ = false;
};

} // namespace

void writeOutput(int fd, std::string_view text, Diagnostics &diagnostics)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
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

Pipeline::Pipeline(const RunSettings &settings, Diagnostics &diagnostics, unsigned threads)
    : settings_(settings), diagnostics_(diagnostics), threads_(threads),
      startThread_([](std::function<void()> work) { return std::thread(std::move(work)); })
{
}

int Pipeline::run(const std::vector<std::string> &files)
{
    std::string header;
    if (settings_.formatter)
        settings_.formatter->writeHeader(header);
    writeOutput(output_, header, diagnostics_);
    const int status = threads_ <= 1 ? runSerial(files) : runParallel(files, threads_);
    diagnostics_.finish();
    return status;
}

int Pipeline::runSerial(const std::vector<std::string> &files)
{
    DirectSink sink(output_, diagnostics_);
    RowProducer producer(settings_, sink);
    producer.setTally(tally_);
    const bool curve = settings_.calculator->options().curve;
    // Small pieces stay in cache from the read to the scan.
    const std::size_t blockSize = curve ? kCurveBlockSize : 64 * 1024;
    TextBlock block;
    block.data.reset(new char[blockSize]);
    std::uint64_t readBefore = 0;
    for (const std::string &path : files) {
        const FileName name = nameOf(path);
        InputReader reader(path, settings_.input, blockSize);
        producer.start(name.display, name.rawId);
        std::unique_ptr<ReadAhead> ahead;
        bool more = reader.next(block);
        std::uint64_t consumed = reader.consumed();
        if (more && !block.fileEnd && reader.compressed()) {
            try {
                ahead = std::make_unique<ReadAhead>(reader, blockSize, startThread_);
            } catch (const std::system_error &) {
                // Inflated here then, to the same rows.
            }
        }
        while (more) {
            const bool ok = producer.take(block);
            diagnostics_.progress(readBefore + consumed);
            if (!ok)
                break;
            if (ahead) {
                more = ahead->next(block, consumed);
            } else {
                more = reader.next(block);
                consumed = reader.consumed();
            }
        }
        ahead.reset();
        producer.flush();
        readBefore += reader.consumed();
    }
    return sink.status();
}

int Pipeline::runParallel(const std::vector<std::string> &files, unsigned threads)
{
    std::vector<FileName> names;
    for (const std::string &path : files)
        names.push_back(nameOf(path));
    const bool curve = settings_.calculator->options().curve;
    const std::size_t blockSize = curve ? kCurveBlockSize : kBlockSize;

    BufferPool pool(blockSize);
    WorkQueue queue;
    // Enough blocks to keep every worker busy, but never so many that memory grows with cores.
    Sequencer sequencer(output_, diagnostics_, std::min<std::size_t>(threads + 3, 24), tally_);
    std::atomic<std::size_t> failedFile{SIZE_MAX};
    std::atomic<std::uint64_t> progress{0}; // bytes read of all files, roughly

    const auto work = [&] {
        BlockSink sink(sequencer);
        RowProducer producer(settings_, sink);
        Job job;
        while (queue.pop(job)) {
            const FileName &name = names[job.file];
            sink.target(job.sequence, job.file);
            producer.start(name.display, name.rawId);
            std::unique_ptr<RecordTally> tally = tally_ ? tally_->fresh() : nullptr;
            producer.setTally(tally.get());
            bool ok = true;
            if (job.source) {
                FilePart part(*job.source, settings_.input, job.from, job.to, job.fileStart,
                              blockSize);
                job.block.data = pool.get();
                while (ok && part.next(job.block)) {
                    ok = producer.take(job.block);
                    diagnostics_.progress(progress += job.block.size);
                }
                job.source.reset();
            } else {
                ok = producer.take(job.block);
            }
            producer.flush();
            if (!ok)
                failedFile = job.file;
            pool.put(std::move(job.block.data));
            sequencer.complete(job.sequence, job.file, std::move(tally), !ok);
        }
    };
    std::vector<std::thread> workers;
    std::string refusal;
    for (unsigned i = 0; i < threads; ++i) {
        try {
            workers.push_back(startThread_(work));
        } catch (const std::system_error &e) {
            refusal = e.code().message();
            break;
        }
    }
    if (workers.size() < threads) {
        // Fewer threads make the same rows; only their number is the system's to decide.
        diagnostics_.message(
            "note: could start only " + std::to_string(workers.size()) + " of " +
            std::to_string(threads) + " threads (" + refusal + "); going on with " +
            (workers.empty() ? std::string("one") : std::to_string(workers.size())));
        if (workers.empty())
            return runSerial(files);
    }

    // Records longer than a block are scanned here, as they stream past, by a producer of the
    // reader's own.
    BlockSink chainSink(sequencer);
    RowProducer chain(settings_, chainSink);
    std::uint64_t sequence = 0;
    for (std::size_t file = 0; file < files.size(); ++file) {
        std::unique_ptr<FileSource> opened;
        try {
            opened = std::make_unique<FileSource>(files[file]);
        } catch (const InputError &) {
            // The reader opens it again and reports why it cannot.
        }
        if (opened) {
            if (const auto start = InputReader::splitStart(*opened, 4 * blockSize)) {
                // Parts a little shorter than a block, so that the block a worker reads to
                // find its first record covers the whole part.
                const std::uint64_t partSize = blockSize - 1;
                const std::uint64_t size = *opened->size();
                const std::shared_ptr<const FileSource> source(std::move(opened));
                for (std::uint64_t from = *start; from < size && failedFile != file;
                     from += partSize) {
                    sequencer.waitForRoom(sequence, 2);
                    Job job;
                    job.sequence = sequence++;
                    job.file = file;
                    job.source = source;
                    job.from = from;
                    // The last part reads to the end, wherever that is by then.
                    job.to = from + partSize >= size ? UINT64_MAX : from + partSize;
                    job.fileStart = from == *start;
                    queue.push(std::move(job));
                }
                continue;
            }
        }
        const std::uint64_t readBefore = progress;
        InputReader reader = opened ? InputReader(std::move(opened), settings_.input, blockSize)
                                    : InputReader(files[file], settings_.input, blockSize);
        bool inChain = false;
        std::unique_ptr<RecordTally> chainTally;
        bool stop = false;
        while (!stop) {
            if (!inChain)
                sequencer.waitForRoom(sequence);
            TextBlock block;
            block.data = pool.get();
            if (!reader.next(block) || failedFile == file) {
                pool.put(std::move(block.data));
                if (inChain) {
                    chain.flush();
                    sequencer.complete(sequence++, file, std::move(chainTally), false);
                }
                break;
            }
            diagnostics_.progress(readBefore + reader.consumed());
            if (!inChain && !block.continues) {
                Job job;
                job.sequence = sequence++;
                job.file = file;
                job.block = std::move(block);
                stop = job.block.fileEnd;
                queue.push(std::move(job));
                continue;
            }
            if (!inChain) {
                inChain = true;
                chainSink.target(sequence, file);
                chain.start(names[file].display, names[file].rawId);
                chainTally = tally_ ? tally_->fresh() : nullptr;
                chain.setTally(chainTally.get());
            }
            const bool ok = chain.take(block);
            stop = !ok || block.fileEnd;
            pool.put(std::move(block.data));
            if (!ok || !block.continues) {
                chain.flush();
                if (!ok)
                    failedFile = file;
                sequencer.complete(sequence++, file, std::move(chainTally), !ok);
                inChain = false;
            }
        }
        progress += reader.consumed();
    }
    queue.close();
    for (std::thread &worker : workers)
        worker.join();
    return sequencer.status();
}

} // namespace velmora::cli
