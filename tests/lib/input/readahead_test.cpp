// SPDX-License-Identifier: Apache-2.0
#include "input/readahead.h"

#include "input/inputerror.h"
#include "input/memorysource.h"
#include "tests/gzip.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

using velmora::input::InputError;
using velmora::input::InputFormat;
using velmora::input::InputReader;
using velmora::input::MemorySource;
using velmora::input::ReadAhead;
using velmora::input::TextBlock;

namespace {

constexpr std::size_t kBlock = 256;

ReadAhead::ThreadStarter plainThreads()
{
    return [](std::function<void()> work) { return std::thread(std::move(work)); };
}

// A block as the parser sees it.
struct Seen {
    std::string text;
    bool fileStart;
    bool continues;
    bool fileEnd;
    std::string fault;
    bool faultCutsRecord;
    std::uint64_t consumed;

    bool operator==(const Seen &o) const
    {
        return text == o.text && fileStart == o.fileStart && continues == o.continues &&
               fileEnd == o.fileEnd && fault == o.fault && faultCutsRecord == o.faultCutsRecord &&
               consumed == o.consumed;
    }
};

Seen seen(const TextBlock &block, std::uint64_t consumed)
{
    return {std::string(block.text()), block.fileStart, block.continues, block.fileEnd, block.fault,
            block.faultCutsRecord,     consumed};
}

std::vector<Seen> direct(const std::string &bytes)
{
    MemorySource source(bytes, 37);
    InputReader reader(source, InputFormat::Fasta, kBlock);
    TextBlock block;
    block.data.reset(new char[kBlock]);
    std::vector<Seen> blocks;
    while (reader.next(block))
        blocks.push_back(seen(block, reader.consumed()));
    return blocks;
}

std::vector<Seen> ahead(const std::string &bytes)
{
    MemorySource source(bytes, 37);
    InputReader reader(source, InputFormat::Fasta, kBlock);
    ReadAhead readAhead(reader, kBlock, plainThreads());
    TextBlock block;
    block.data.reset(new char[kBlock]);
    std::vector<Seen> blocks;
    std::uint64_t consumed = 0;
    while (readAhead.next(block, consumed))
        blocks.push_back(seen(block, consumed));
    return blocks;
}

std::string records(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += ">r" + std::to_string(i) + " a protein\n" + std::string(20 + i % 150, 'K') + "\n";
    return text;
}

struct InputCase {
    const char *name;
    std::string bytes;
};

class ReadAheadBlocks : public testing::TestWithParam<InputCase>
{
};

// The blocks, their flags, their faults and the bytes consumed by each are the reader's, in its
// order, whether the reader runs on the caller's thread or a few blocks ahead on its own.
TEST_P(ReadAheadBlocks, AreTheReadersBlocksInItsOrder)
{
    const std::vector<Seen> expected = direct(GetParam().bytes);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(expected.back().fileEnd);
    EXPECT_TRUE(ahead(GetParam().bytes) == expected);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ReadAheadBlocks,
    testing::Values(InputCase{"Plain", records(300)}, InputCase{"Gzip", gzipCompress(records(300))},
                    InputCase{"GzipThenGarbage", gzipCompress(records(40)) + "garbage"},
                    InputCase{"TruncatedGzip", gzipCompress(records(200)).substr(0, 900)},
                    InputCase{"LongRecord", ">long\n" + std::string(5000, 'A') + "\n>b\nK\n"},
                    InputCase{"Empty", ""},
                    InputCase{"Binary", std::string("\x7f"
                                                    "ELF\0\0",
                                                    6)}),
    [](const testing::TestParamInfo<InputCase> &info) { return info.param.name; });

// Gives its bytes, then fails in a way that is no input fault.
class FailingSource : public velmora::input::ByteSource
{
public:
    explicit FailingSource(std::string bytes) : bytes_(std::move(bytes)) {}
    std::size_t read(char *buffer, std::size_t capacity) override
    {
        if (position_ == bytes_.size()) {
            failed = true;
            throw std::runtime_error("the disk went away");
        }
        const std::size_t n = std::min(capacity, bytes_.size() - position_);
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        return n;
    }
    std::uint64_t consumed() const override { return position_; }
    std::atomic<bool> failed{false};

private:
    std::string bytes_;
    std::size_t position_ = 0;
};

// The text of the blocks read before the failure, and its message.
template <typename Next> std::pair<std::string, std::string> untilFailure(Next &&next)
{
    std::string text;
    try {
        while (const TextBlock *block = next())
            text += block->text();
    } catch (const std::runtime_error &error) {
        return {text, error.what()};
    }
    return {text, "no failure"};
}

// What the reader throws reaches the caller, but only after every block it read before: the
// rows before a failure are kept. The input is a few blocks, which the reader has read (its
// slots hold them) by the time it fails.
TEST(ReadAhead, ThrowsTheReadersFailureAfterTheBlocksBeforeIt)
{
    const std::string text = records(8);
    ASSERT_LT(text.size(), 3 * kBlock);
    TextBlock block;
    block.data.reset(new char[kBlock]);

    FailingSource plain(text);
    InputReader plainReader(plain, InputFormat::Fasta, kBlock);
    const auto expected = untilFailure([&] { return plainReader.next(block) ? &block : nullptr; });
    ASSERT_EQ(expected.second, "the disk went away");
    ASSERT_FALSE(expected.first.empty());

    FailingSource source(text);
    InputReader reader(source, InputFormat::Fasta, kBlock);
    ReadAhead readAhead(reader, kBlock, plainThreads());
    while (!source.failed)
        std::this_thread::yield();
    // Gives the reader's thread time to hand its failure over: the order below must not
    // depend on whether it has.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::uint64_t consumed = 0;
    EXPECT_EQ(untilFailure([&] { return readAhead.next(block, consumed) ? &block : nullptr; }),
              expected);
}

// Endless input, of which the caller takes two blocks and leaves: the reader stops where it is
// and its thread ends, rather than read on or wait for ever.
class EndlessSource : public velmora::input::ByteSource
{
public:
    std::size_t read(char *buffer, std::size_t capacity) override
    {
        static const std::string record = ">endless\nACDEFGHIKLMNPQRSTVWY\n";
        for (std::size_t i = 0; i < capacity; ++i)
            buffer[i] = record[(consumed_ + i) % record.size()];
        consumed_ += capacity;
        return capacity;
    }
    std::uint64_t consumed() const override { return consumed_; }

private:
    std::uint64_t consumed_ = 0;
};

TEST(ReadAhead, StopsWhenTheCallerLeavesEarly)
{
    EndlessSource source;
    InputReader reader(source, InputFormat::Fasta, kBlock);
    {
        ReadAhead readAhead(reader, kBlock, plainThreads());
        TextBlock block;
        block.data.reset(new char[kBlock]);
        std::uint64_t consumed = 0;
        ASSERT_TRUE(readAhead.next(block, consumed));
        ASSERT_TRUE(readAhead.next(block, consumed));
        EXPECT_EQ(block.text().substr(0, 8), ">endless");
    }
    // A few blocks ahead at most (of 256 bytes, from reads of the source of up to 64 KiB), not
    // the endless input.
    EXPECT_LT(source.consumed(), 1u << 20);
}

// A system that refuses the thread: the constructor says so, and nothing is left running.
TEST(ReadAhead, RefusedThreadIsTheConstructorsError)
{
    const std::string text = records(3);
    MemorySource source(text);
    InputReader reader(source, InputFormat::Fasta, kBlock);
    std::atomic<int> asked{0};
    const ReadAhead::ThreadStarter refuse = [&](std::function<void()>) -> std::thread {
        ++asked;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    EXPECT_THROW(ReadAhead(reader, kBlock, refuse), std::system_error);
    EXPECT_EQ(asked.load(), 1);
    // The reader is untouched and reads from its start.
    TextBlock block;
    block.data.reset(new char[kBlock]);
    ASSERT_TRUE(reader.next(block));
    EXPECT_EQ(block.text().substr(0, 4), ">r0 ");
}

} // namespace
