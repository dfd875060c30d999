// SPDX-License-Identifier: Apache-2.0
// The producer's batches: what it holds is bounded in bytes, and batching never changes a row.

#include "rows/rowproducer.h"

#include <gtest/gtest.h>
#include <random>

using namespace velmora;
using namespace velmora::rows;

namespace {

// Joins the deliveries into one text, so runs batched differently can be compared whole, and keeps
// the size of the largest single delivery and the worst status.
class Deliveries : public OutputSink
{
public:
    void deliver(rows::RowBuffer &rows, std::vector<std::string> &messages, int status) override
    {
        // Measured before the clear below empties the buffer.
        largest = std::max(largest, rows.size());
        text += rows.view();
        rows.clear();
        messages.clear();
        this->status = std::max(this->status, status);
    }
    std::string text;
    std::size_t largest = 0;
    int status = 0;
};

// The seed is fixed, so equal n gives equal text. Each record has 1 to 200 residues, never none.
std::string records(std::size_t n)
{
    std::mt19937 rng(4);
    std::string fasta;
    for (std::size_t i = 0; i < n; ++i) {
        fasta += ">r" + std::to_string(i) + "\n";
        for (std::size_t k = 1 + rng() % 200; k > 0; --k)
            fasta += "ACDEFGHIKLMNPQRSTVWY"[rng() % 20];
        fasta += "\n";
    }
    return fasta;
}

// Rows made with options, from the text fed whole, or record by record (a batch each).
std::string rows(const rows::OutputOptions &options, const std::string &fasta, bool oneByOne,
                 std::size_t *largest = nullptr)
{
    // The settings hold plain pointers to these two, so both must outlive the producer.
    const rows::RowCalculator calculator(options);
    const rows::RowFormatter formatter(options);
    rows::RunSettings settings;
    settings.calculator = &calculator;
    settings.formatter = &formatter;
    Deliveries sink;
    rows::RowProducer producer(settings, sink);
    producer.start("test", "-");
    for (std::size_t at = 0; at < fasta.size();) {
        // The match is at the newline, and one past it keeps that newline with its record: in
        // ">r0\nAC\n>r1\n" it is at 6, so the first piece is bytes 0 to 6 and the next starts at
        // '>'.
        const std::size_t next = oneByOne ? fasta.find("\n>", at) : std::string::npos;
        const std::size_t end = next == std::string::npos ? fasta.size() : next + 1;
        producer.feed(std::string_view(fasta).substr(at, end - at));
        producer.endText();
        if (oneByOne)
            producer.flush();
        at = end;
    }
    producer.flush();
    EXPECT_EQ(sink.status, 0);
    if (largest)
        *largest = sink.largest;
    return sink.text;
}

TEST(RowProducer, WideRowsAreHeldInBatchesOfBoundedBytes)
{
    rows::OutputOptions options;
    for (const PkSet &set : pkScales)
        options.sets.push_back(&set);
    // 121 pH values, 0.0 to 12.0, each asked under every scale, make the rows wide.
    for (int i = 0; i <= 120; ++i)
        options.chargeAt.push_back(i * 0.1);
    const std::string fasta = records(300);
    std::size_t largest = 0;
    const std::string batched = rows(options, fasta, false, &largest);
    EXPECT_GT(batched.size(), 5 * rows::RowProducer::kHeldBytes); // wide enough to show the bound
    // With the total above five times the bound, this implies at least six deliveries.
    EXPECT_LE(largest, rows::RowProducer::kHeldBytes);
    EXPECT_EQ(batched, rows(options, fasta, true));
}

TEST(RowProducer, NarrowRowsAreTheSameInBatchesAsAlone)
{
    rows::OutputOptions options;
    options.sets = {&pkScales[0], &pkScales[3]};
    options.exact = true;
    const std::string fasta = records(1500);
    EXPECT_EQ(rows(options, fasta, false), rows(options, fasta, true));
}

} // namespace
