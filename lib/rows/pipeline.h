// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "rows/recordtally.h"
#include "rows/rowoutput.h"
#include "rows/rowproducer.h"
#include "text/diagnostics.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace velmora::rows {

// The most threads a run takes: past that a machine only pays to start them (velmora-cli's
// --threads and the Python package's threads= refuse more).
constexpr unsigned kMostThreads = 1024;

// Runs the inputs through RowProducers and writes their rows to its output in input order: on
// this thread alone, or with worker threads that read their own record-aligned parts of a plain
// regular file, or take blocks of whole records from one reader (pipes, standard input, gzip,
// small files). A Sequencer (lib/rows/sequencer.h) puts their output back in order as it comes,
// chunk by chunk; memory is bounded by the blocks in flight (a window of threads + 3, at most 24,
// twice that for parts, which hold no input until read) and by the rows held for earlier blocks (8
// MiB, past which a worker that is not the head waits). Threads only change who makes a block's
// rows, never what they are.
class Pipeline
{
public:
    Pipeline(const RunSettings &settings, text::Diagnostics &diagnostics, unsigned threads);

    // Where the records' figures are also gathered, merged in input order; may be null.
    void setTally(RecordTally *tally) { tally_ = tally; }
    // How a worker thread is started; a test may make it fail.
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;
    void setThreadStarter(ThreadStarter starter) { startThread_ = std::move(starter); }
    // Where the rows go, and what messages call it; standard output unless set.
    void setOutput(int fd, std::string name)
    {
        outputFd_ = fd;
        outputName_ = std::move(name);
    }

    struct Outcome {
        int status = 0; // 0, or 1 when some input was bad
        // Why the rows did not all arrive, naming the output; empty when they did. The run
        // stops at the first failed write.
        std::string outputFailure;
    };
    Outcome run(const std::vector<std::string> &files);

private:
    int runSerial(const std::vector<std::string> &files, RowOutput &output, RecordTally *tally);
    int runParallel(const std::vector<std::string> &files, RowOutput &output, RecordTally *tally);

    const RunSettings &settings_;
    text::Diagnostics &diagnostics_;
    unsigned threads_;
    RecordTally *tally_ = nullptr;
    ThreadStarter startThread_;
    int outputFd_ = 1;
    std::string outputName_ = "standard output";
};

} // namespace velmora::rows
