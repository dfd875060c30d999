// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "rows/recordtally.h"
#include "rows/rowbuffer.h"
#include "rows/rowoutput.h"
#include "text/diagnostics.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velmora::rows {

// Puts the output of the blocks of a threaded run back into input order. Blocks are numbered
// from 0 in input order; a block's rows are handed over as they are made, in chunks, and written
// as soon as every earlier block is out, so no worker waits for another unless the rows waiting
// pass waitingRowsCap; at most `window` blocks are in flight. Once a block of a file has failed
// (bad input), the rest of that file is dropped, since a fault ends a file's rows. The blocks'
// tallies are merged in input order.
class Sequencer
{
public:
    // Rows that wait for earlier blocks, all blocks together: past this a worker waits too. A
    // block of peptides makes up to three times its size in rows, so this holds a dozen blocks.
    static constexpr std::size_t kWaitingRowsCap = 8u << 20;

    Sequencer(RowOutput &output, text::Diagnostics &diagnostics, std::size_t window,
              RecordTally *tally, std::size_t waitingRowsCap = kWaitingRowsCap);

    // Blocks the reader until the block with this number may be started; a part of a file,
    // which holds no memory until a worker reads it, may go further ahead (factor).
    void waitForRoom(std::uint64_t sequence, std::size_t factor = 1);
    // A chunk of a block's rows and messages; rows is swapped for an empty buffer.
    void add(std::uint64_t sequence, std::size_t file, RowBuffer &rows,
             std::vector<std::string> &messages, int status);
    // The block is done: failed if its input was bad.
    void complete(std::uint64_t sequence, std::size_t file, std::unique_ptr<RecordTally> tally,
                  bool failed);
    // 0, or the highest status of the chunks written.
    int status();

private:
    struct Chunk {
        RowBuffer rows;
        std::vector<std::string> messages;
        int status = 0;
    };
    struct Entry {
        std::size_t file = 0;
        std::deque<Chunk> chunks;
        bool done = false;
        bool failed = false;
        std::unique_ptr<RecordTally> tally;
    };

    void drain(std::unique_lock<std::mutex> &lock);
    void writeChunks(std::deque<Chunk> &chunks, bool dropped);

    RowOutput &output_;
    text::Diagnostics &diagnostics_;
    const std::size_t window_;
    RecordTally *tally_;
    const std::size_t waitingRowsCap_;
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

} // namespace velmora::rows
