// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "input/inputreader.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace velmora::input {

// Runs an InputReader on a thread of its own, a few blocks ahead of the one thread that makes
// the rows: inflating gzip costs more than the rows, and this way the two overlap. The blocks
// and their faults are the reader's, in its order.
class ReadAhead
{
public:
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;

    // Starts reading with start (which may throw std::system_error); reader must outlive this.
    ReadAhead(InputReader &reader, std::size_t blockSize, const ThreadStarter &start);
    // Stops the reader where it is and waits for its thread.
    ~ReadAhead();
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    // As InputReader::next, swapping block's buffer for the one read; consumed is the source
    // bytes read by the time the block was made.
    bool next(TextBlock &block, std::uint64_t &consumed);

private:
    struct Slot {
        TextBlock block;
        std::uint64_t consumed = 0;
        bool read = false; // false: the reader had nothing more
    };
    void readAll();

    InputReader &reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Slot> free_;
    std::deque<Slot> ready_;
    bool stop_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

} // namespace velmora::input
