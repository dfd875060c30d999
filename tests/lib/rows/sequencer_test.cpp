// SPDX-License-Identifier: Apache-2.0
// The sequencer alone: blocks handed in by several threads in any order come out in input
// order, a failed file's later blocks are dropped, tallies merge in input order, and a failed
// write loses the rows but not the process.

#include "rows/rowoutput.h"
#include "rows/sequencer.h"
#include "tests/runner.h"
#include "text/diagnostics.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <unistd.h>

using namespace velmora;
using namespace velmora::rows;

namespace {

// The blocks a tally saw, in the order the merges brought them.
class Trail final : public RecordTally
{
public:
    explicit Trail(std::uint64_t block = UINT64_MAX)
    {
        if (block != UINT64_MAX)
            blocks.push_back(block);
    }
    std::unique_ptr<rows::RecordTally> fresh() const override { return std::make_unique<Trail>(); }
    void add(const rows::RecordBatch &, const rows::BatchValues &) override {}
    void merge(rows::RecordTally &later) override
    {
        const auto &other = static_cast<Trail &>(later);
        blocks.insert(blocks.end(), other.blocks.begin(), other.blocks.end());
    }

    std::vector<std::uint64_t> blocks;
};

// A file for the rows, the messages caught, and a sequencer over them.
struct Bench {
    explicit Bench(const std::string &file = "")
        : path(file.empty() ? scratch.path("rows") : file),
          fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)), output(fd, "rows.tsv"),
          diagnostics([this](const std::string &line) { messages.push_back(line); }),
          sequencer(output, diagnostics, 8, &trail)
    {
    }
    ~Bench() { ::close(fd); }

    // One chunk of a block: its rows, then one message after them.
    void chunk(std::uint64_t block, std::size_t file, const std::string &text, int status = 0)
    {
        rows::RowBuffer rows;
        rows.append(text);
        std::vector<std::string> lines = {"after " + text};
        sequencer.add(block, file, rows, lines, status);
        EXPECT_TRUE(rows.empty());
    }
    void done(std::uint64_t block, std::size_t file, bool failed = false)
    {
        sequencer.complete(block, file, std::make_unique<Trail>(block), failed);
    }
    std::string rows() const { return Scratch::read(path); }

    Scratch scratch;
    std::string path;
    int fd;
    RowOutput output;
    std::vector<std::string> messages;
    text::Diagnostics diagnostics;
    Trail trail;
    Sequencer sequencer;
};

TEST(Sequencer, PutsBlocksFromManyThreadsBackInInputOrder)
{
    constexpr std::uint64_t kBlocks = 60;
    constexpr unsigned kThreads = 4;
    Bench bench;
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        threads.emplace_back([&bench, t] {
            // Each thread its own blocks, in a shuffled order, each in two chunks.
            std::vector<std::uint64_t> mine;
            for (std::uint64_t b = t; b < kBlocks; b += kThreads)
                mine.push_back(b);
            std::shuffle(mine.begin(), mine.end(), std::mt19937(t));
            for (const std::uint64_t b : mine) {
                bench.chunk(b, 0, "b" + std::to_string(b) + ".1\n");
                bench.chunk(b, 0, "b" + std::to_string(b) + ".2\n", b == 17 ? 1 : 0);
                bench.done(b, 0);
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    std::string expected;
    std::vector<std::string> messages;
    std::vector<std::uint64_t> blocks;
    for (std::uint64_t b = 0; b < kBlocks; ++b) {
        for (const char *part : {".1\n", ".2\n"}) {
            expected += "b" + std::to_string(b) + part;
            messages.push_back("after b" + std::to_string(b) + part);
        }
        blocks.push_back(b);
    }
    EXPECT_EQ(bench.rows(), expected);
    EXPECT_EQ(bench.messages, messages);
    EXPECT_EQ(bench.trail.blocks, blocks);
    EXPECT_EQ(bench.sequencer.status(), 1);
    EXPECT_FALSE(bench.output.failed());
}

// A fault ends its file: the failed block's own rows and message stay, the file's later blocks
// go, and the next file is written whole.
TEST(Sequencer, DropsTheRestOfAFailedFileOnly)
{
    Bench bench;
    bench.chunk(3, 1, "next file\n");
    bench.done(3, 1);
    bench.chunk(2, 0, "after the fault\n", 1);
    bench.done(2, 0);
    bench.chunk(0, 0, "first\n");
    bench.done(0, 0);
    bench.chunk(1, 0, "faulty\n", 1);
    bench.done(1, 0, true);
    EXPECT_EQ(bench.rows(), "first\nfaulty\nnext file\n");
    EXPECT_EQ(bench.messages,
              (std::vector<std::string>{"after first\n", "after faulty\n", "after next file\n"}));
    EXPECT_EQ(bench.trail.blocks, (std::vector<std::uint64_t>{0, 1, 3}));
    EXPECT_EQ(bench.sequencer.status(), 1);
}

TEST(Sequencer, AFailedWriteLosesTheRowsNotTheMessagesNorTheProcess)
{
    Bench bench("/dev/full");
    for (std::uint64_t b = 0; b < 3; ++b) {
        bench.chunk(b, 0, "rows " + std::to_string(b) + "\n");
        bench.done(b, 0);
    }
    EXPECT_TRUE(bench.output.failed());
    EXPECT_EQ(bench.output.failure(),
              std::string("write error on rows.tsv: ") + std::strerror(ENOSPC));
    EXPECT_EQ(bench.messages.size(), 3u);
    EXPECT_EQ(bench.trail.blocks, (std::vector<std::uint64_t>{0, 1, 2}));
}

} // namespace
