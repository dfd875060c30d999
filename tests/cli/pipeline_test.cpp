// SPDX-License-Identifier: Apache-2.0
// The threaded pipeline in-process, where a test can make starting a thread fail.

#include "cli/diagnostics.h"
#include "cli/pipeline.h"
#include "tests/cli/runner.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <system_error>

using namespace velmora;
using namespace velmora::cli;

namespace {

struct Captured {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the pipeline over files with a thread starter that refuses after `allowed` threads,
// standard error caught in a file for the while.
Captured runPipeline(const Scratch &scratch, const std::vector<std::string> &files,
                     unsigned threads, int allowed)
{
    OutputOptions options;
    options.sets = {&pkSets[0], &pkSets[4]};
    const RowCalculator calculator(options);
    const RowFormatter formatter(options);
    RunSettings settings;
    settings.calculator = &calculator;
    settings.formatter = &formatter;

    const std::string outPath = scratch.path("out");
    const std::string errPath = scratch.path("err");
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int savedErr = ::dup(STDERR_FILENO);
    ::dup2(err, STDERR_FILENO);
    Captured result;
    {
        Diagnostics diagnostics(0);
        Pipeline pipeline(settings, diagnostics, threads);
        pipeline.setOutput(out);
        int started = 0;
        pipeline.setThreadStarter([&](std::function<void()> work) {
            if (started >= allowed)
                throw std::system_error(EAGAIN, std::generic_category());
            ++started;
            return std::thread(std::move(work));
        });
        result.status = pipeline.run(files);
    }
    ::dup2(savedErr, STDERR_FILENO);
    ::close(savedErr);
    ::close(out);
    ::close(err);
    result.out = Scratch::read(outPath);
    result.err = Scratch::read(errPath);
    return result;
}

TEST(Pipeline, FewerThreadsThanAskedMakeTheSameRowsWithANote)
{
    Scratch scratch;
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text +=
            ">r" + std::to_string(i) + "\nACDEFGHIKLMNPQRSTVWY" + std::string(i % 300, 'K') + "\n";
    const std::vector<std::string> files = {scratch.write("a.fa", text),
                                            scratch.write("b.fa", ">x\nKK\n")};
    const Captured serial = runPipeline(scratch, files, 1, 0);
    ASSERT_EQ(serial.status, 0) << serial.err;
    ASSERT_EQ(serial.err, "");
    for (const int allowed : {0, 1, 3}) {
        const Captured r = runPipeline(scratch, files, 8, allowed);
        EXPECT_EQ(r.status, 0) << allowed;
        EXPECT_TRUE(r.out == serial.out) << allowed;
        const std::string going = allowed == 0 ? "one" : std::to_string(allowed);
        EXPECT_EQ(r.err, "velmora-cli: note: could start only " + std::to_string(allowed) +
                             " of 8 threads (" + std::generic_category().message(EAGAIN) +
                             "); going on with " + going + "\n");
    }
}

} // namespace
