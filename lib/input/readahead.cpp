// SPDX-License-Identifier: Apache-2.0
#include "input/readahead.h"

namespace velmora::input {
namespace {

// Enough to ride out an uneven block on either side; memory is this many blocks.
constexpr int kSlots = 4;

} // namespace

ReadAhead::ReadAhead(InputReader &reader, std::size_t blockSize, const ThreadStarter &start)
    : reader_(reader)
{
    // No lock is needed here, as the thread that shares free_ starts only after the loop.
    for (int i = 0; i < kSlots; ++i) {
        Slot slot;
        slot.block.data.reset(new char[blockSize]);
        free_.push_back(std::move(slot));
    }
    thread_ = start([this] { readAll(); });
}

ReadAhead::~ReadAhead()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, or readAll() could test stop_, miss the change and then sleep
        // through the notification.
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void ReadAhead::readAll()
{
    for (;;) {
        Slot slot;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // With all four slots in ready_, the thread sleeps here until next() hands one back,
            // which bounds the memory used.
            changed_.wait(lock, [&] { return stop_ || !free_.empty(); });
            if (stop_)
                return;
            slot = std::move(free_.front());
            free_.pop_front();
        }
        bool last = false;
        try {
            // Read without the lock, so next() can take finished blocks meanwhile; a stop waits
            // for this call to return.
            slot.read = reader_.next(slot.block);
            slot.consumed = reader_.consumed();
            last = !slot.read;
        } catch (...) {
            const std::lock_guard<std::mutex> lock(mutex_);
            failure_ = std::current_exception();
            last = true;
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ready_.push_back(std::move(slot));
        }
        changed_.notify_all();
        if (last)
            return;
    }
}

bool ReadAhead::next(TextBlock &block, std::uint64_t &consumed)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Must not be called again after returning false: readAll() has ended by then, so no slot
    // would ever arrive.
    changed_.wait(lock, [&] { return !ready_.empty(); });
    Slot slot = std::move(ready_.front());
    ready_.pop_front();
    if (failure_ && ready_.empty())
        std::rethrow_exception(failure_);
    const bool read = slot.read;
    if (read) {
        consumed = slot.consumed;
        // The caller's old buffer goes into free_ and is filled later, so it must suit the reader
        // as those allocated in the constructor do.
        std::swap(block, slot.block);
    }
    free_.push_back(std::move(slot));
    lock.unlock();
    changed_.notify_all();
    return read;
}

} // namespace velmora::input
