// SPDX-License-Identifier: Apache-2.0
// A record whose site model cannot be allocated gets NA for that scale's pI and a message that
// names it; the records before and after it are computed as ever. This program replaces the
// global operator new so that allocations past a size fail on request, as a machine's (or the
// page's engine's) memory ends.

#include "rows/proformascan.h"
#include "rows/rowproducer.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <new>

namespace {
std::size_t failAbove = 0; // 0: none fails
} // namespace

void *operator new(std::size_t n)
{
    if (failAbove > 0 && n > failAbove)
        throw std::bad_alloc();
    if (void *p = std::malloc(n > 0 ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

using namespace velmora;

namespace {

class Collected : public rows::OutputSink
{
public:
    void deliver(rows::RowBuffer &rows, std::vector<std::string> &messages, int status) override
    {
        text += rows.view();
        rows.clear();
        for (const std::string &line : messages)
            this->messages.push_back(line);
        messages.clear();
        this->status = std::max(this->status, status);
    }
    std::string text;
    std::vector<std::string> messages;
    int status = 0;
};

// The rows and messages of fasta under EMBOSS and Velmora, allocations above limit failing
// while the rows are computed.
Collected run(const std::string &fasta, std::size_t limit)
{
    rows::OutputOptions options;
    options.sets = {&pkScales[0], findPkScale("Velmora")};
    options.chargeAt = {7.0};
    const rows::RowCalculator calculator(options);
    const rows::RowFormatter formatter(options);
    rows::RunSettings settings;
    settings.calculator = &calculator;
    settings.formatter = &formatter;
    settings.scan = rows::sequenceScanFor(false, false, input::InputFormat::Fasta, {}, true);
    Collected sink;
    rows::RowProducer producer(settings, sink);
    producer.start("test.fasta", "test.fasta");
    producer.feed(fasta);
    failAbove = limit;
    producer.endText();
    producer.flush();
    failAbove = 0;
    return sink;
}

TEST(Unheld, ARecordTooLongForTheSiteModelIsNaAndNamedTheOthersComputed)
{
    std::string chain;
    for (int i = 0; i < 200000; ++i)
        chain += "ACDEFGHIKLMNPQRSTVWY"[(i * 7) % 20];
    const std::string fasta = ">before\nPEPTIDEKR\n>long\n" + chain + "\n>after\nKKKDDDHC\n";
    const Collected whole = run(fasta, 0);
    // The site model of 200,000 residues needs far more than 256 KiB at once; the short
    // records do not.
    const Collected failed = run(fasta, 256 * 1024);
    ASSERT_TRUE(whole.messages.empty());
    ASSERT_EQ(failed.messages.size(), 1u);
    EXPECT_EQ(failed.messages[0], "test.fasta: record long: not enough memory for the site model "
                                  "of its 200000 residues under Velmora; that pI is NA");
    EXPECT_EQ(failed.status, 1);
    const auto lines = [](const std::string &text) {
        std::vector<std::string> out;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            out.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return out;
    };
    const auto expected = lines(whole.text);
    const auto got = lines(failed.text);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], expected[0]); // before
    EXPECT_EQ(got[2], expected[2]); // after
    // id residues skipped mass pI_EMBOSS pI_Velmora charge_EMBOSS charge_Velmora: the plain
    // scale's figures stay, the coupled one's are NA.
    std::vector<std::string> cells;
    for (std::size_t at = 0;;) {
        const std::size_t tab = got[1].find('\t', at);
        cells.push_back(got[1].substr(at, tab - at));
        if (tab == std::string::npos)
            break;
        at = tab + 1;
    }
    ASSERT_EQ(cells.size(), 8u);
    EXPECT_EQ(cells[0], "long");
    EXPECT_EQ(cells[5], "NA");
    EXPECT_EQ(cells[7], "NA");
    EXPECT_NE(cells[4], "NA");
    const std::size_t na = got[1].find("\tNA");
    EXPECT_EQ(got[1].substr(0, na), expected[1].substr(0, na));
}

} // namespace
