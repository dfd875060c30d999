// SPDX-License-Identifier: Apache-2.0
#include "rows/pipeline.h"

#include "input/filesource.h"
#include "input/inputerror.h"
#include "input/inputreader.h"
#include "input/readahead.h"
#include "rows/blockingqueue.h"
#include "rows/rowoutput.h"
#include "rows/sequencer.h"
#include "text/textescape.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <unistd.h>

namespace velmora::rows {
namespace {

// Blocks fit the L2 cache next to the search's tables.
constexpr std::size_t kBlockSize = 256 * 1024;
// Curve rows are some twenty times the size of their input: smaller blocks keep the rows of
// the blocks in flight small.
constexpr std::size_t kCurveBlockSize = 8 * 1024;

bool stopRequested(const RunSettings &settings)
{
    return settings.stop != nullptr && settings.stop->load(std::memory_order_relaxed);
}

struct FileName {
    std::string display; // in messages
    std::string rawId;   // id of a record without header
};

FileName nameOf(const std::string &path)
{
    return {text::displayName(path), path};
}

// The output and standard error directly: one thread makes all rows.
class DirectSink : public OutputSink
{
public:
    DirectSink(RowOutput &output, text::Diagnostics &diagnostics)
        : output_(output), diagnostics_(diagnostics)
    {
    }
    void deliver(RowBuffer &rows, std::vector<std::string> &messages, int status) override
    {
        output_.write(rows.view());
        rows.clear();
        for (const std::string &line : messages)
            diagnostics_.message(line);
        messages.clear();
        status_ = std::max(status_, status);
    }
    int status() const { return status_; }

private:
    RowOutput &output_;
    text::Diagnostics &diagnostics_;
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
    input::TextBlock block;
    std::shared_ptr<const input::FileSource> source; // set for a part
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    bool fileStart = false;
};

using WorkQueue = BlockingQueue<Job>;

// A run with worker threads: the reader (the calling thread) queues parts of plain regular files
// for the workers to read themselves, and reads every other input as a stream of blocks of whole
// records; a record longer than a block it scans itself as it streams past.
class ParallelRun
{
public:
    ParallelRun(const RunSettings &settings, text::Diagnostics &diagnostics, RecordTally *tally,
                RowOutput &output, const std::vector<std::string> &files, unsigned threads)
        : settings_(settings), diagnostics_(diagnostics), tally_(tally), files_(files),
          blockSize_(settings.calculator->options().curve ? kCurveBlockSize : kBlockSize),
          pool_(blockSize_),
          // Enough blocks to keep every worker busy, but never so many that memory grows with
          // cores.
          sequencer_(output, diagnostics, std::min<std::size_t>(threads + 3, 24), tally),
          output_(output), chainSink_(sequencer_), chain_(settings, chainSink_)
    {
        for (const std::string &path : files)
            names_.push_back(nameOf(path));
    }

    // Starts up to threads workers; fewer when the system refuses more, with a note. Returns
    // how many run.
    std::size_t startWorkers(unsigned threads, const Pipeline::ThreadStarter &startThread)
    {
        std::string refusal;
        for (unsigned i = 0; i < threads; ++i) {
            try {
                workers_.push_back(startThread([this] { work(); }));
            } catch (const std::system_error &e) {
                refusal = e.code().message();
                break;
            }
        }
        if (workers_.size() < threads) {
            // Fewer threads make the same rows; only their number is the system's to decide.
            diagnostics_.message(
                "note: could start only " + std::to_string(workers_.size()) + " of " +
                std::to_string(threads) + " threads (" + refusal + "); going on with " +
                (workers_.empty() ? std::string("one") : std::to_string(workers_.size())));
        }
        return workers_.size();
    }

    // Reads every file, then waits for the workers. Returns the exit status of the input.
    int run()
    {
        for (std::size_t file = 0;
             file < files_.size() && !output_.failed() && !stopRequested(settings_); ++file) {
            std::unique_ptr<input::FileSource> opened;
            try {
                opened = std::make_unique<input::FileSource>(files_[file]);
            } catch (const input::InputError &) {
                // The reader opens it again and reports why it cannot.
            }
            if (opened) {
                if (const auto start = input::InputReader::splitStart(*opened, 4 * blockSize_)) {
                    queueFileParts(file, std::move(opened), *start);
                    continue;
                }
            }
            readStream(file,
                       opened ? input::InputReader(std::move(opened), settings_.input, blockSize_)
                              : input::InputReader(files_[file], settings_.input, blockSize_));
        }
        queue_.close();
        for (std::thread &worker : workers_)
            worker.join();
        return sequencer_.status();
    }

private:
    // Whether the reader should stop queueing this file: it failed, or the rows can no longer
    // be delivered.
    bool stopped(std::size_t file) const
    {
        return failedFile_ == file || output_.failed() || stopRequested(settings_);
    }

    // Parts a little shorter than a block, so that the block a worker reads to find its first
    // record covers the whole part.
    void queueFileParts(std::size_t file, std::shared_ptr<const input::FileSource> source,
                        std::uint64_t start)
    {
        const std::uint64_t partSize = blockSize_ - 1;
        const std::uint64_t size = *source->size();
        for (std::uint64_t from = start; from < size && !stopped(file); from += partSize) {
            sequencer_.waitForRoom(sequence_, 2);
            Job job;
            job.sequence = sequence_++;
            job.file = file;
            job.source = source;
            job.from = from;
            // The last part reads to the end, wherever that is by then.
            job.to = from + partSize >= size ? UINT64_MAX : from + partSize;
            job.fileStart = from == start;
            queue_.push(std::move(job));
        }
    }

    // Blocks of whole records go to the workers; a record that continues past its block is
    // scanned here by the reader's own producer (chain_), block by block.
    void readStream(std::size_t file, input::InputReader reader)
    {
        const std::uint64_t readBefore = progress_;
        bool inChain = false;
        std::unique_ptr<RecordTally> chainTally;
        bool stop = false;
        while (!stop) {
            if (!inChain)
                sequencer_.waitForRoom(sequence_);
            input::TextBlock block;
            block.data = pool_.get();
            if (!reader.next(block) || stopped(file)) {
                pool_.put(std::move(block.data));
                if (inChain) {
                    chain_.flush();
                    sequencer_.complete(sequence_++, file, std::move(chainTally), false);
                }
                break;
            }
            diagnostics_.progress(readBefore + reader.consumed());
            if (!inChain && !block.continues) {
                Job job;
                job.sequence = sequence_++;
                job.file = file;
                job.block = std::move(block);
                stop = job.block.fileEnd;
                queue_.push(std::move(job));
                continue;
            }
            if (!inChain) {
                inChain = true;
                chainSink_.target(sequence_, file);
                chain_.start(names_[file].display, names_[file].rawId);
                chainTally = tally_ ? tally_->fresh() : nullptr;
                chain_.setTally(chainTally.get());
            }
            const bool ok = chain_.take(block);
            stop = !ok || block.fileEnd;
            pool_.put(std::move(block.data));
            if (!ok || !block.continues) {
                chain_.flush();
                if (!ok)
                    failedFile_ = file;
                sequencer_.complete(sequence_++, file, std::move(chainTally), !ok);
                inChain = false;
            }
        }
        progress_ += reader.consumed();
    }

    // A worker: jobs until the queue closes, each a block or a part of a file to read.
    void work()
    {
        BlockSink sink(sequencer_);
        RowProducer producer(settings_, sink);
        Job job;
        while (queue_.pop(job)) {
            const FileName &name = names_[job.file];
            sink.target(job.sequence, job.file);
            producer.start(name.display, name.rawId);
            std::unique_ptr<RecordTally> tally = tally_ ? tally_->fresh() : nullptr;
            producer.setTally(tally.get());
            bool ok = true;
            if (job.source) {
                input::FilePart part(*job.source, settings_.input, job.from, job.to, job.fileStart,
                                     blockSize_);
                job.block.data = pool_.get();
                while (ok && !stopRequested(settings_) && part.next(job.block)) {
                    ok = producer.take(job.block);
                    diagnostics_.progress(progress_ += job.block.size);
                }
                job.source.reset();
            } else {
                ok = producer.take(job.block);
            }
            producer.flush();
            if (!ok)
                failedFile_ = job.file;
            pool_.put(std::move(job.block.data));
            sequencer_.complete(job.sequence, job.file, std::move(tally), !ok);
        }
    }

    const RunSettings &settings_;
    text::Diagnostics &diagnostics_;
    RecordTally *tally_;
    const std::vector<std::string> &files_;
    std::vector<FileName> names_;
    const std::size_t blockSize_;
    BufferPool pool_;
    WorkQueue queue_;
    Sequencer sequencer_;
    RowOutput &output_;
    std::atomic<std::size_t> failedFile_{SIZE_MAX};
    std::atomic<std::uint64_t> progress_{0}; // bytes read of all files, roughly
    std::uint64_t sequence_ = 0;             // the reader's next block
    BlockSink chainSink_;
    RowProducer chain_;
    std::vector<std::thread> workers_;
};

} // namespace

Pipeline::Pipeline(const RunSettings &settings, text::Diagnostics &diagnostics, unsigned threads)
    : settings_(settings), diagnostics_(diagnostics), threads_(threads),
      startThread_([](std::function<void()> work) { return std::thread(std::move(work)); })
{
}

Pipeline::Outcome Pipeline::run(const std::vector<std::string> &files)
{
    RowOutput output(outputFd_, outputName_);
    std::string header;
    if (settings_.formatter)
        settings_.formatter->writeHeader(header);
    // The long records are counted with the rows, stretch by stretch, beside the caller's tally.
    RecordTally *tally = tally_;
    TallyGroup counted;
    std::optional<LongRecordTally> longRecords;
    if (settings_.longRecords && !settings_.longRecords->empty()) {
        longRecords.emplace(*settings_.longRecords);
        if (tally_)
            counted.join(*tally_);
        counted.join(*longRecords);
        tally = &counted;
    }
    Outcome outcome;
    if (output.write(header))
        outcome.status =
            threads_ <= 1 ? runSerial(files, output, tally) : runParallel(files, output, tally);
    diagnostics_.finish();
    outcome.outputFailure = output.failure();
    return outcome;
}

int Pipeline::runSerial(const std::vector<std::string> &files, RowOutput &output,
                        RecordTally *tally)
{
    DirectSink sink(output, diagnostics_);
    RowProducer producer(settings_, sink);
    producer.setTally(tally);
    const bool curve = settings_.calculator->options().curve;
    const std::size_t blockSize = curve ? kCurveBlockSize : input::kOneThreadBlockSize;
    input::TextBlock block;
    block.data.reset(new char[blockSize]);
    std::uint64_t readBefore = 0;
    for (std::size_t file = 0; file < files.size() && !output.failed() && !stopRequested(settings_);
         ++file) {
        const FileName name = nameOf(files[file]);
        input::InputReader reader(files[file], settings_.input, blockSize);
        producer.start(name.display, name.rawId);
        std::unique_ptr<input::ReadAhead> ahead;
        bool more = reader.next(block);
        std::uint64_t consumed = reader.consumed();
        if (more && !block.fileEnd && reader.compressed()) {
            try {
                ahead = std::make_unique<input::ReadAhead>(reader, blockSize, startThread_);
            } catch (const std::system_error &) {
                // Inflated here then, to the same rows.
            }
        }
        while (more && !output.failed() && !stopRequested(settings_)) {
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

int Pipeline::runParallel(const std::vector<std::string> &files, RowOutput &output,
                          RecordTally *tally)
{
    ParallelRun run(settings_, diagnostics_, tally, output, files, threads_);
    if (run.startWorkers(threads_, startThread_) == 0)
        return runSerial(files, output, tally);
    return run.run();
}

} // namespace velmora::rows
