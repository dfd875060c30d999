// SPDX-License-Identifier: Apache-2.0
#include "rows/sequencer.h"

#include <algorithm>
#include <utility>

namespace velmora::rows {

Sequencer::Sequencer(RowOutput &output, text::Diagnostics &diagnostics, std::size_t window,
                     RecordTally *tally, std::size_t waitingRowsCap)
    : output_(output), diagnostics_(diagnostics), window_(window), tally_(tally),
      waitingRowsCap_(waitingRowsCap)
{
}

void Sequencer::waitForRoom(std::uint64_t sequence, std::size_t factor)
{
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] { return sequence < next_ + factor * window_; });
}

void Sequencer::add(std::uint64_t sequence, std::size_t file, RowBuffer &rows,
                    std::vector<std::string> &messages, int status)
{
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] { return sequence == next_ || waitingRows_ <= waitingRowsCap_; });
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

void Sequencer::complete(std::uint64_t sequence, std::size_t file,
                         std::unique_ptr<RecordTally> tally, bool failed)
{
    std::unique_lock<std::mutex> lock(mutex_);
    Entry &entry = entries_[sequence];
    entry.file = file;
    entry.done = true;
    entry.failed = failed;
    entry.tally = std::move(tally);
    drain(lock);
}

int Sequencer::status()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

void Sequencer::writeChunks(std::deque<Chunk> &chunks, bool dropped)
{
    for (Chunk &chunk : chunks) {
        if (dropped)
            continue;
        // After a write error the rows are dropped; the messages about the input still go out.
        output_.write(chunk.rows.view());
        for (const std::string &line : chunk.messages)
            diagnostics_.message(line);
    }
}

// Writes what may be written. One thread at a time writes, outside the lock; the others leave
// their output queued for it.
void Sequencer::drain(std::unique_lock<std::mutex> &lock)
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
            writeChunks(chunks, dropped);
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
                // Outside the lock too, as the rows are written: only the writer merges, so the
                // tallies still go in in input order.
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

} // namespace velmora::rows
