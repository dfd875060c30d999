// SPDX-License-Identifier: Apache-2.0
#include "text/diagnostics.h"

#include "text/textescape.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace velmora::text {
namespace {

// Writes messages and a redrawn progress bar to standard error under one mutex, so that threads do
// not mix their output. The bar ends without a newline and shown_ remembers it, so message and
// finish erase it first. With a sink, messages go there and terminal_ stays false, which ends
// progress at its first test.
constexpr std::uint64_t kThreshold = 4u << 20;
constexpr auto kInterval = std::chrono::milliseconds(100);

// write may take only part of the text, so the loop resumes at done; on an error the rest is
// dropped.
void writeStderr(const std::string &text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

Diagnostics::Diagnostics(std::uint64_t totalBytes)
    : total_(totalBytes), terminal_(::isatty(STDERR_FILENO) == 1)
{
}

Diagnostics::Diagnostics(Sink sink) : total_(0), terminal_(false), sink_(std::move(sink))
{
}

// The caller must already hold mutex_, which is not recursive and guards shown_.
void Diagnostics::clearLocked()
{
    if (shown_)
        writeStderr("\r\033[K");
    shown_ = false;
}

void Diagnostics::message(const std::string &line)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (sink_) {
        // Runs with mutex_ held, so a sink that calls message on this same object would deadlock.
        sink_(line);
        return;
    }
    clearLocked();
    writeStderr("velmora-cli: " + oneLine(line) + "\n");
}

void Diagnostics::progress(std::uint64_t bytesRead)
{
    // With an unknown size the bytes read so far stand in for the total, so the bar appears once
    // 4194304 bytes have come in.
    if (!terminal_ || (total_ != 0 ? total_ : bytesRead) < kThreshold)
        return;
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard<std::mutex> lock(mutex_);
    if (now - last_ < kInterval)
        return;
    last_ = now;
    char line[160];
    const double megabytes = static_cast<double>(bytesRead) / 1e6;
    if (total_ != 0) {
        const double fraction = std::min(1.0, static_cast<double>(bytesRead) / total_);
        constexpr int kWidth = 40;
        const int filled = static_cast<int>(fraction * kWidth);
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.resize(kWidth, '.');
        std::snprintf(line, sizeof line, "\r[%s] %3d%%  %.1f of %.1f MB", bar.c_str(),
                      static_cast<int>(fraction * 100), megabytes,
                      static_cast<double>(total_) / 1e6);
    } else {
        std::snprintf(line, sizeof line, "\r%.1f MB read", megabytes);
    }
    writeStderr(line);
    shown_ = true;
}

void Diagnostics::finish()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    clearLocked();
}

} // namespace velmora::text
