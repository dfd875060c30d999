// SPDX-License-Identifier: Apache-2.0
#include "rows/interruptible.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace velmora::rows {

// Hands work() to a second thread and polls for an interrupt on the calling one; the two meet
// through done, which mutex guards and finished signals.
bool runInterruptibly(std::atomic<bool> &stop, const std::function<void()> &work,
                      const std::function<bool()> &interrupted)
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr failure;
    std::thread runner;
    try {
        runner = std::thread([&] {
            try {
                work();
            } catch (...) {
                // An exception leaving the thread's function would end the process, so it is kept
                // to be rethrown after the join.
                failure = std::current_exception();
            }
            {
                const std::lock_guard<std::mutex> lock(mutex);
                done = true;
            }
            finished.notify_one();
        });
    } catch (const std::system_error &) {
        work();
        return false;
    }
    bool stopped = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!finished.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; })) {
            if (stopped)
                continue;
            // Unlocked, so that a slow interrupted() does not keep the runner from setting done.
            lock.unlock();
            stopped = interrupted();
            lock.lock();
            if (stopped)
                stop.store(true, std::memory_order_relaxed);
        }
    }
    // The runner uses this frame's locals until it ends, and failure is read only after that.
    runner.join();
    if (failure)
        std::rethrow_exception(failure);
    return stopped;
}

} // namespace velmora::rows
