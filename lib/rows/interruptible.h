// SPDX-License-Identifier: Apache-2.0
#pragma once

// Long calls of the packages and their users' interrupts: an interpreter looks for one on its
// own thread only, so the work runs on a thread of its own meanwhile.

#include <atomic>
#include <functional>

namespace velmora::rows {

// Runs work() on a thread of its own while this thread calls interrupted() every 20 ms. Once
// that returns true it sets stop, which work() is to look at between its chunks, waits for
// work() to return and returns true; false when work() ended by itself. An exception of work()
// is thrown here. Where no thread can be started, work() runs on this one and interrupted() is
// not called.
bool runInterruptibly(std::atomic<bool> &stop, const std::function<void()> &work,
                      const std::function<bool()> &interrupted);

} // namespace velmora::rows
