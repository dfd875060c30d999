// SPDX-License-Identifier: Apache-2.0
#include "input/inputerror.h"
#include "input/inputstream.h"
#include "input/memorysource.h"
#include "tests/gzip.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using velmora::input::InputError;
using velmora::input::InputStream;
using velmora::input::looksBinary;
using velmora::input::MemorySource;

namespace {

std::string readAll(std::string_view bytes, std::size_t piece = SIZE_MAX,
                    std::size_t capacity = 4096)
{
    MemorySource source(bytes, piece);
    InputStream in(source);
    std::string text;
    std::string buffer(capacity, '\0');
    for (;;) {
        const std::size_t n = in.read(buffer.data(), buffer.size());
        if (n == 0)
            return text;
        text.append(buffer, 0, n);
    }
}

std::string errorOf(std::string_view bytes)
{
    try {
        readAll(bytes);
    } catch (const InputError &e) {
        return e.what();
    }
    return "(no error)";
}

std::string someText(std::size_t size)
{
    std::mt19937 random(3);
    std::string text;
    while (text.size() < size)
        text += ">r" + std::to_string(random() % 1000) + "\nACDEFGHIKLMNPQRSTVWY" +
                std::string(random() % 50, 'G') + "\n";
    return text;
}

TEST(InputStream, PlainTextPassesThrough)
{
    const std::string text = someText(100000);
    EXPECT_EQ(readAll(text), text);
    EXPECT_EQ(readAll(text, 1, 7), text);
    EXPECT_EQ(readAll("A"), "A");
}

TEST(InputStream, GzipIsInflatedWhateverThePieces)
{
    const std::string text = someText(300000);
    const std::string packed = gzipCompress(text);
    EXPECT_EQ(readAll(packed), text);
    EXPECT_EQ(readAll(packed, 1, 1000), text);
    EXPECT_EQ(readAll(packed, 4093, 1 << 20), text);
}

TEST(InputStream, ConcatenatedGzipMembersAreOneText)
{
    const std::string a = someText(5000);
    const std::string b = ">second\nKKKK\n";
    const std::string packed = gzipCompress(a) + gzipCompress("") + gzipCompress(b, 1);
    EXPECT_EQ(readAll(packed), a + b);
    EXPECT_EQ(readAll(packed, 1), a + b);
}

TEST(InputStream, DamagedGzipIsAnError)
{
    const std::string packed = gzipCompress(someText(20000));
    // Cut short, at several places including inside the header and the trailer.
    for (const std::size_t keep :
         {std::size_t{2}, std::size_t{5}, packed.size() / 2, packed.size() - 4, packed.size() - 1})
        EXPECT_NE(errorOf(packed.substr(0, keep)).find("truncated gzip"), std::string::npos)
            << keep;
    // A flipped bit in the data or in the stored checksum.
    std::string corrupt = packed;
    corrupt[packed.size() - 6] = static_cast<char>(corrupt[packed.size() - 6] ^ 0x10);
    EXPECT_NE(errorOf(corrupt).find("corrupt gzip"), std::string::npos) << errorOf(corrupt);
    corrupt = packed;
    corrupt[packed.size() / 2] = static_cast<char>(corrupt[packed.size() / 2] ^ 0x55);
    EXPECT_NE(errorOf(corrupt).find("gzip"), std::string::npos) << errorOf(corrupt);
    // Something after the last member.
    EXPECT_NE(errorOf(packed + "trailing").find("after the end of the gzip"), std::string::npos);
}

// What comes out before the fault, then the fault: the same whatever the pieces.
std::string textThenError(std::string_view bytes, std::size_t piece, std::size_t capacity)
{
    MemorySource source(bytes, piece);
    InputStream in(source);
    std::string text;
    std::string buffer(capacity, '\0');
    try {
        for (std::size_t n; (n = in.read(buffer.data(), buffer.size())) > 0;)
            text.append(buffer, 0, n);
    } catch (const InputError &e) {
        return text + "|" + e.what();
    }
    return text + "|(no error)";
}

TEST(InputStream, TextBeforeAFaultDoesNotDependOnTheReads)
{
    const std::string text = someText(200000);
    const std::string packed = gzipCompress(text);
    std::string corrupt = packed;
    corrupt[packed.size() / 2] = static_cast<char>(corrupt[packed.size() / 2] ^ 0x55);
    // Cut short, all of it decodable up to the cut, so it must all come out.
    const std::string cut = packed.substr(0, packed.size() / 3);
    const std::string before = textThenError(cut, SIZE_MAX, 1 << 20);
    EXPECT_GT(before.find('|'), text.size() / 4);
    EXPECT_EQ(text.compare(0, before.find('|'), before, 0, before.find('|')), 0);
    std::vector<std::string> damagedStreams = {cut,
                                               corrupt,
                                               packed + "x",
                                               packed + "\x1f",
                                               packed + std::string("\x1f\0\0", 3),
                                               packed.substr(0, packed.size() - 3)};
    // Damage at many places: some of it only shows as a distance too far back or a bad code,
    // found wherever the decoder happens to be when its output room runs out.
    for (std::size_t at = 20; at < packed.size(); at += packed.size() / 23) {
        std::string damaged = packed;
        damaged[at] = static_cast<char>(~damaged[at]);
        damagedStreams.push_back(damaged);
    }
    for (const std::string &damaged : damagedStreams) {
        const std::string whole = textThenError(damaged, SIZE_MAX, 1 << 20);
        EXPECT_EQ(whole.find("(no error)"), std::string::npos);
        for (const auto &[piece, capacity] :
             {std::pair<std::size_t, std::size_t>{1, 100}, {997, 4096}, {65536, 7}})
            EXPECT_EQ(textThenError(damaged, piece, capacity), whole) << piece << " " << capacity;
    }
}

TEST(InputStream, OtherCompressionFormatsAreNamed)
{
    EXPECT_NE(errorOf("BZh91AY&SY").find("bzip2"), std::string::npos);
    EXPECT_NE(errorOf(std::string("\xfd"
                                  "7zXZ\0\0\x04",
                                  8))
                  .find("xz"),
              std::string::npos);
    EXPECT_NE(errorOf("\x28\xb5\x2f\xfd\x04\x00").find("zstd"), std::string::npos);
    // Text that merely starts with the same letters is text.
    EXPECT_EQ(readAll("BZ"), "BZ");
}

TEST(InputStream, BinaryRule)
{
    EXPECT_FALSE(looksBinary(">a b\r\n\tACDE\f\v\n"));
    EXPECT_TRUE(looksBinary(std::string("ACDE\0FG", 7)));
    // A few stray control characters are skipped characters, not a reason to refuse.
    std::string text = someText(4096);
    for (int i = 0; i < 40; ++i)
        text[static_cast<std::size_t>(i) * 97] = '\x01';
    EXPECT_FALSE(looksBinary(text));
    std::string noise(1000, 'A');
    for (std::size_t i = 0; i < noise.size(); i += 5)
        noise[i] = '\x07';
    EXPECT_TRUE(looksBinary(noise));
}

} // namespace
