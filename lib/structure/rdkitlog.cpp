// SPDX-License-Identifier: Apache-2.0
#include "structure/rdkitlog.h"

#include <RDGeneral/RDLog.h>

#include <mutex>
#include <ostream>
#include <streambuf>

namespace velmora::structure {
namespace {

thread_local std::string logged;

// No buffer of its own: every character goes straight to the thread's string, so threads
// share nothing but the stream object, whose state RDKit's messages never change.
class ThreadBuffer : public std::streambuf
{
protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            logged.push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char *s, std::streamsize n) override
    {
        logged.append(s, static_cast<std::size_t>(n));
        return n;
    }
};

} // namespace

void captureRdkitErrors()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Never destroyed: RDKit's logger, which flushes it, outlives the statics of this
        // library at exit.
        static auto *const buffer = new ThreadBuffer;
        static auto *const stream = new std::ostream(buffer);
        if (!rdErrorLog)
            rdErrorLog = std::make_shared<boost::logging::rdLogger>(stream);
    });
}

std::string takeRdkitErrors()
{
    std::string joined;
    std::size_t from = 0;
    while (from < logged.size()) {
        std::size_t to = logged.find('\n', from);
        if (to == std::string::npos)
            to = logged.size();
        std::string_view line(logged.data() + from, to - from);
        // "[12:34:56] " before each message.
        if (line.size() > 11 && line[0] == '[' && line[9] == ']' && line[10] == ' ')
            line.remove_prefix(11);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
            line.remove_suffix(1);
        // The first message says why; RDKit's next ones repeat the input.
        if (!line.empty() && joined.empty())
            joined = line;
        from = to + 1;
    }
    logged.clear();
    return joined;
}

} // namespace velmora::structure
