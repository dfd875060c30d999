// SPDX-License-Identifier: Apache-2.0
#include "interrupt.h"

#include <Rcpp.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace velmora::r {
namespace {

void checkInterrupt(void *)
{
    R_CheckUserInterrupt();
}

// R_CheckUserInterrupt jumps out on an interrupt; R_ToplevelExec keeps the jump from crossing
// C++ frames and says whether it happened.
bool interruptPending()
{
    return R_ToplevelExec(checkInterrupt, nullptr) == FALSE;
}

} // namespace

void runInterruptibly(std::atomic<bool> &stop, const std::function<void()> &work)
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
        return;
    }
    bool interrupted = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!finished.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; })) {
            if (interrupted)
                continue;
            lock.unlock();
            interrupted = interruptPending();
            lock.lock();
            if (interrupted)
                stop.store(true, std::memory_order_relaxed);
        }
    }
    runner.join();
    if (failure)
        std::rethrow_exception(failure);
    if (interrupted)
        throw Rcpp::internal::InterruptedException();
}

} // namespace velmora::r
