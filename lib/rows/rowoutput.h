// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <atomic>
#include <string>
#include <string_view>

namespace velmora::rows {

// Where a run's rows go: a file descriptor and the name messages call it by. The first write
// that fails is kept, worded with that name, and nothing is written after it, since the rows
// that follow could only arrive with a gap. Nothing here ends the process: the run stops and
// its caller decides what the failure means.
class RowOutput
{
public:
    RowOutput(int fd, std::string name);

    // false once a write has failed, this one or an earlier one. One writer at a time.
    bool write(std::string_view text);
    // Whether a write failed; any thread may ask.
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    // Why, for example "write error on standard output: No space left on device"; empty while
    // no write failed. For the writer, or for anyone once the writers are done.
    const std::string &failure() const { return failure_; }

private:
    int fd_;
    std::string name_;
    std::atomic<bool> failed_{false};
    std::string failure_;
};

} // namespace velmora::rows
