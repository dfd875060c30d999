// SPDX-License-Identifier: Apache-2.0
#include "rows/blockingqueue.h"
#include "rows/runsetup.h"

#include <gtest/gtest.h>
#include <thread>

using velmora::pkScales;
using velmora::PkSet;
using velmora::rows::BlockingQueue;
using velmora::rows::OutputOptions;
using velmora::rows::RecordFigures;
using velmora::rows::RunSetup;
using velmora::rows::SequenceOptions;

namespace {

// The first scale in table order with or without couplings, or null if the table has none.
const PkSet *firstScale(bool coupled)
{
    for (const PkSet &set : pkScales)
        if (set.hasElectrostatics() == coupled)
            return &set;
    return nullptr;
}

// Starts from fresh figures on each call, so no sites or residues carry over between cases.
RecordFigures scanned(const RunSetup &setup, std::string_view text)
{
    RecordFigures figures;
    setup.scan()->scanWhole(text, figures);
    return figures;
}

TEST(RunSetup, SideChainPlacesOnlyWhenAScaleOfTheRunHasCouplings)
{
    const PkSet *plain = firstScale(false);
    const PkSet *coupled = firstScale(true);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(coupled, nullptr);
    // A single coupled scale is enough to turn the places on, even beside a plain one.
    const struct {
        std::vector<const PkSet *> sets;
        bool sites;
    } cases[] = {{{plain}, false}, {{coupled}, true}, {{plain, coupled}, true}};
    for (const auto &c : cases) {
        OutputOptions output;
        output.sets = c.sets;
        const RunSetup setup(output, {});
        // D, K and C each have an ionizable side chain, hence three places.
        EXPECT_EQ(scanned(setup, "DKC").sites.sites.size(), c.sites ? 3u : 0u) << c.sets.size();
        // One pI column per scale follows four fixed columns: 5 for one scale, 6 for two.
        EXPECT_EQ(setup.formatter().columns().size(), setup.output().sets.size() + 4);
    }
}

TEST(RunSetup, ProFormaTextIsReadAsNotationAndItsBracketsHoldNoSideChains)
{
    OutputOptions output;
    output.sets = {firstScale(true)};
    SequenceOptions sequences;
    sequences.proforma = true;
    const RunSetup setup(output, sequences, RunSetup::Text::None);
    const RecordFigures figures = scanned(setup, "PEPS[Phospho]K");
    EXPECT_FALSE(figures.failed);
    // P, E, P, S and K; the seven letters of the bracketed name are not counted.
    EXPECT_EQ(figures.residues, 5);
    EXPECT_TRUE(figures.modified);
    // E and K; the brackets' letters are no residues.
    EXPECT_EQ(figures.sites.sites.size(), 2u);
}

TEST(BlockingQueue, ItemsArriveInOrderAndTheWaitEndsOnceClosedAndDrained)
{
    BlockingQueue<int> queue;
    std::thread producer([&] {
        for (int i = 0; i < 1000; ++i)
            queue.push(i);
        queue.close();
    });
    std::vector<int> seen;
    int item = 0;
    ASSERT_TRUE(queue.pop(item));
    seen.push_back(item);
    // An empty result is the only end signal, so takeAll must wait while the queue is open and
    // empty; returning early would leave seen short of 1000.
    for (auto taken = queue.takeAll(); !taken.empty(); taken = queue.takeAll())
        seen.insert(seen.end(), taken.begin(), taken.end());
    // After the join the queue is surely closed, so the pop below tests a closed, drained queue
    // and cannot race with a push.
    producer.join();
    EXPECT_FALSE(queue.pop(item));
    ASSERT_EQ(seen.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
}

} // namespace
