// SPDX-License-Identifier: Apache-2.0
#pragma once

// Long calls and Ctrl+C: only Python's main thread runs the signal handlers, and only with
// Python's lock, so the work runs on a thread of its own while the calling thread, its lock
// given up, looks for a signal every 20 ms.

#include <atomic>
#include <functional>

namespace velmora::python {

// Called with Python's lock. On a signal whose handler raises (Ctrl+C's KeyboardInterrupt) it
// sets stop, which work() is to look at between its chunks, waits for work() to return and
// raises that exception; an exception of work() is thrown here. Where no thread can be
// started, work() runs on this one, without the lock and without the checks.
void runInterruptibly(std::atomic<bool> &stop, const std::function<void()> &work);

} // namespace velmora::python
