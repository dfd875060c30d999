// SPDX-License-Identifier: Apache-2.0
// The threaded pipeline in-process, where a test can make starting a thread fail.

#include "rows/pipeline.h"
#include "tests/gzip.h"
#include "tests/runner.h"
#include "text/diagnostics.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <system_error>

using namespace velmora;
using namespace velmora::rows;

namespace {

struct Captured {
    int status = -1;
    std::string out;
    std::string err;
    int started = 0; // threads the pipeline started
};

// Runs the pipeline over files with a thread starter that refuses after `allowed` threads,
// standard error caught in a file for the while.
Captured runPipeline(const Scratch &scratch, const std::vector<std::string> &files,
                     unsigned threads, int allowed)
{
    rows::OutputOptions options;
    options.sets = {&pkSets[0], &pkSets[4]};
    const rows::RowCalculator calculator(options);
    const rows::RowFormatter formatter(options);
    rows::RunSettings settings;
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
        text::Diagnostics diagnostics(0);
        rows::Pipeline pipeline(settings, diagnostics, threads);
        pipeline.setOutput(out, "out");
        int started = 0;
        pipeline.setThreadStarter([&](std::function<void()> work) {
            if (started >= allowed)
                throw std::system_error(EAGAIN, std::generic_category());
            ++started;
            return std::thread(std::move(work));
        });
        result.status = pipeline.run(files).status;
        result.started = started;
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
    // Plain text needs no thread to read it ahead.
    EXPECT_EQ(runPipeline(scratch, files, 1, 1).started, 0);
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

// A full disk under the rows is a value the caller gets back, naming the output, whatever the
// threads and however the input is read (parts of a large file, blocks of a gzip stream): the
// process goes on (it used to end inside the pipeline) and the run stops.
TEST(Pipeline, AWriteErrorComesBackNamingTheOutput)
{
    Scratch scratch;
    std::string text;
    for (int i = 0; i < 60000; ++i)
        text +=
            ">r" + std::to_string(i) + "\nACDEFGHIKLMNPQRSTVWY" + std::string(i % 50, 'K') + "\n";
    const std::string large = scratch.write("large.fa", text);
    const std::string packed = scratch.write("packed.fa.gz", gzipCompress(text));
    rows::OutputOptions options;
    options.sets = {&pkSets[0]};
    const rows::RowCalculator calculator(options);
    const rows::RowFormatter formatter(options);
    rows::RunSettings settings;
    settings.calculator = &calculator;
    settings.formatter = &formatter;
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    for (const std::string &file : {large, packed}) {
        for (const unsigned threads : {1u, 4u}) {
            std::vector<std::string> messages;
            text::Diagnostics diagnostics(
                [&](const std::string &line) { messages.push_back(line); });
            rows::Pipeline pipeline(settings, diagnostics, threads);
            pipeline.setOutput(full, "rows.tsv");
            const rows::Pipeline::Outcome outcome = pipeline.run({file, file});
            EXPECT_EQ(outcome.outputFailure,
                      std::string("write error on rows.tsv: ") + std::strerror(ENOSPC))
                << file << ", " << threads << " threads";
            EXPECT_EQ(outcome.status, 0);
            EXPECT_TRUE(messages.empty()) << messages.front();
        }
    }
    ::close(full);
}

// With one thread gzip is inflated on a thread of its own, or here when none may be started; a
// damaged stream gives the same rows and message either way, and as with more threads.
TEST(Pipeline, GzipReadAheadMakesTheSameRowsAndMessage)
{
    Scratch scratch;
    std::string text;
    for (int i = 0; i < 30000; ++i)
        text += ">g" + std::to_string(i) + "\nMKWVTFISLLLLFSSAYS" + std::string(i % 97, 'R') +
                std::string(i % 13, 'D') + "\n";
    const std::string packed = gzipCompress(text);
    std::string flipped = packed;
    flipped[packed.size() / 2] = static_cast<char>(~flipped[packed.size() / 2]);
    const struct {
        const char *name;
        std::string bytes;
        const char *message; // part of the one message, or empty for none
    } cases[] = {
        {"whole", packed, ""},
        {"two members", packed + gzipCompress(">last\nKKK\n"), ""},
        {"cut short", packed.substr(0, packed.size() * 2 / 3), "truncated gzip data"},
        {"trailing data", packed + "junk", "unexpected data after the end of the gzip stream"},
        {"flipped byte", flipped, "gzip"},
    };
    for (const auto &c : cases) {
        const std::vector<std::string> files = {scratch.write("in.fa.gz", c.bytes),
                                                scratch.write("b.fa", ">x\nKK\n")};
        const Captured ahead = runPipeline(scratch, files, 1, 1);
        EXPECT_EQ(ahead.started, 1) << c.name;
        const bool damaged = *c.message != '\0';
        EXPECT_EQ(ahead.status, damaged ? 1 : 0) << c.name;
        EXPECT_NE(ahead.out.find("\nx\t"), std::string::npos) << c.name;
        if (damaged) {
            // The fault is the last word; a flipped byte may make records of garbage first.
            const std::size_t last = ahead.err.rfind('\n', ahead.err.size() - 2);
            EXPECT_NE(ahead.err.find(c.message, last == std::string::npos ? 0 : last),
                      std::string::npos)
                << c.name << ": " << ahead.err;
            EXPECT_GT(ahead.out.size(), 1000u) << c.name;
        } else {
            EXPECT_EQ(ahead.err, "") << c.name;
        }
        const Captured here = runPipeline(scratch, files, 1, 0);
        const Captured threads = runPipeline(scratch, files, 4, 4);
        for (const Captured *other : {&here, &threads}) {
            EXPECT_EQ(other->status, ahead.status) << c.name;
            EXPECT_TRUE(other->out == ahead.out) << c.name;
            EXPECT_EQ(other->err, ahead.err) << c.name;
        }
    }
}

} // namespace
