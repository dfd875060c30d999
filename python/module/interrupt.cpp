// SPDX-License-Identifier: Apache-2.0
#include "python/module/interrupt.h"

#include <pybind11/pybind11.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace py = pybind11;

namespace velmora::python {

void runInterruptibly(std::atomic<bool> &stop, const std::function<void()> &work)
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr failure;
    std::optional<py::error_already_set> raised;
    {
        const py::gil_scoped_release unlocked;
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
        std::unique_lock<std::mutex> lock(mutex);
        while (!finished.wait_for(lock, std::chrono::milliseconds(20), [&] { return done; })) {
            if (raised)
                continue;
            lock.unlock();
            {
                const py::gil_scoped_acquire locked;
                if (PyErr_CheckSignals() != 0)
                    raised.emplace(); // takes the handler's exception
            }
            lock.lock();
            if (raised)
                stop.store(true, std::memory_order_relaxed);
        }
        lock.unlock();
        runner.join();
    }
    if (failure)
        std::rethrow_exception(failure);
    if (raised)
        throw *raised;
}

} // namespace velmora::python
