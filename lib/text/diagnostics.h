// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace velmora::text {

// Standard error, shared by the reader and the workers: one-line messages, and a progress bar
// that is drawn only on a terminal and only for inputs over a few megabytes.
class Diagnostics
{
public:
    // totalBytes 0: the size is unknown (a pipe), so the bar shows bytes read only.
    explicit Diagnostics(std::uint64_t totalBytes);
    // Every message goes to sink instead (one call at a time, in order), and no bar is drawn:
    // for a caller that reports them its own way.
    using Sink = std::function<void(const std::string &line)>;
    explicit Diagnostics(Sink sink);

    // Writes "velmora-cli: <line>", clearing the bar first.
    void message(const std::string &line);
    void progress(std::uint64_t bytesRead);
    void finish();

private:
    void clearLocked();

    std::mutex mutex_;
    std::uint64_t total_;
    bool terminal_;
    bool shown_ = false;
    Sink sink_;
    std::chrono::steady_clock::time_point last_{};
};

} // namespace velmora::text
