// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "cli/common/diagnostics.h"
#include "cli/rows/recordtally.h"
#include "cli/rows/rowproducer.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace velmora::cli {

// Runs the inputs through RowProducers and writes their rows to standard output in input
// order: on this thread alone, or with worker threads that read their own record-aligned parts
// of a plain regular file, or take blocks of whole records from one reader (pipes, standard
// input, gzip, small files). A sequencer puts their output back in order as it comes, chunk by
// chunk; memory is bounded by the blocks in flight (a window of threads + 3, at most 24, twice
// that for parts, which hold no input until read) and by the rows held for earlier blocks
// (8 MiB, past which a worker that is not the head waits). Threads only change who makes a
// block's rows, never what they are.
class Pipeline
{
public:
    Pipeline(const RunSettings &settings, Diagnostics &diagnostics, unsigned threads);

    // Where the records' figures are also gathered, merged in input order; may be null.
    void setTally(RecordTally *tally) { tally_ = tally; }
    // How a worker thread is started; a test may make it fail.
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;
    void setThreadStarter(ThreadStarter starter) { startThread_ = std::move(starter); }
    void setOutput(int fd) { output_ = fd; }

    // Returns the exit status: 0, or 1 when some input was bad.
    int run(const std::vector<std::string> &files);

private:
    int runSerial(const std::vector<std::string> &files);
    int runParallel(const std::vector<std::string> &files, unsigned threads);

    const RunSettings &settings_;
    Diagnostics &diagnostics_;
    unsigned threads_;
    RecordTally *tally_ = nullptr;
    ThreadStarter startThread_;
    int output_ = 1;
};

// Writes all of text to fd; on failure reports and ends the process, since nothing more can
// be delivered.
void writeOutput(int fd, std::string_view text, Diagnostics &diagnostics);

} // namespace velmora::cli
