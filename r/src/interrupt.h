// SPDX-License-Identifier: Apache-2.0
#pragma once

// Long calls and R's interrupt: R's thread alone may look for one, so the work runs on a thread
// of its own meanwhile (rows::runInterruptibly).

#include <atomic>
#include <functional>

namespace velmora::r {

// On an interrupt it sets stop, which work() is to look at between its chunks, waits for work()
// to return and throws R's interrupt (Rcpp's END_RCPP raises it). An exception of work() is
// thrown here. Where no thread can be started, work() runs on this one, without the checks.
void runInterruptibly(std::atomic<bool> &stop, const std::function<void()> &work);

} // namespace velmora::r
