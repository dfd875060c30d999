// SPDX-License-Identifier: Apache-2.0
// The packages' batch computation without an interpreter: texts in, one figure each out.
#include "rows/batchcompute.h"
#include "text/cores.h"

#include "analysis/composition.h"
#include "analysis/electrostatic.h"
#include "analysis/isoelectric.h"
#include "analysis/modifiedcomposition.h"
#include "analysis/pkset.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using velmora::computeComposition;
using velmora::findPkScale;
using velmora::PkSet;
using velmora::rows::BatchFault;
using velmora::rows::BatchRequest;
using velmora::rows::Chunks;
using velmora::rows::computeBatch;
using velmora::rows::Figure;
using velmora::rows::TextViews;
using velmora::rows::zeroByteMessage;

namespace {

// Peptides of every length up to 60, and some text that is skipped (lower case, digits, spaces).
std::vector<std::string> peptides(std::size_t n, unsigned seed, bool skipped = true)
{
    std::mt19937 random(seed);
    const char letters[] = "ACDEFGHIKLMNPQRSTVWYUKKRRDDEEHHCCYY";
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < n; ++i) {
        std::string text(random() % 61, 'A');
        for (char &c : text)
            c = letters[random() % (sizeof letters - 1)];
        if (skipped && i % 97 == 0)
            text += " x1\nKd";
        texts.push_back(text);
    }
    return texts;
}

TextViews viewsOf(const std::vector<std::string> &texts)
{
    TextViews views(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        views.set(i, texts[i]);
    return views;
}

std::vector<double> compute(const BatchRequest &request, const std::vector<std::string> &texts,
                            BatchFault *fault = nullptr, bool nanOnFault = false)
{
    std::vector<double> out(texts.size(), -1.0);
    const BatchFault found = computeBatch(request, viewsOf(texts), out.data(), nanOnFault);
    if (fault)
        *fault = found;
    else
        EXPECT_FALSE(found.found()) << found.index << ": " << found.message;
    return out;
}

// Each figure is what the one-record functions of the analysis library give, which share none
// of the batch's searches, tables and caches; over more texts than one thread's chunk.
TEST(BatchCompute, FiguresAreThoseOfOneRecordAtATime)
{
    const std::vector<std::string> texts = peptides(20000, 3);
    for (const char *name : {"EMBOSS", "Bjellqvist"}) {
        const PkSet &set = *findPkScale(name);
        BatchRequest request;
        request.set = &set;
        request.threads = 4;
        const std::vector<double> pI = compute(request, texts);
        request.exact = true;
        const std::vector<double> exact = compute(request, texts);
        request.exact = false;
        request.figure = Figure::Charge;
        request.pH = 7.4;
        const std::vector<double> charge = compute(request, texts);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const auto composition = computeComposition(std::string_view(texts[i]));
            if (composition.total == 0) {
                ASSERT_TRUE(std::isnan(pI[i]) && std::isnan(exact[i]) && std::isnan(charge[i]))
                    << i;
                continue;
            }
            ASSERT_EQ(pI[i], velmora::findVederozazazIzuvo(composition, set)) << texts[i];
            ASSERT_NEAR(exact[i], velmora::exactIsoelectricPoint(composition, set), 1e-6)
                << texts[i];
            ASSERT_NEAR(charge[i], velmora::netCharge(7.4, composition, set), 1e-12) << texts[i];
        }
    }
    BatchRequest request;
    request.threads = 3;
    request.figure = Figure::Mass;
    const std::vector<double> mass = compute(request, texts);
    request.figure = Figure::Residues;
    const std::vector<double> residues = compute(request, texts);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto composition = computeComposition(std::string_view(texts[i]));
        ASSERT_EQ(residues[i], composition.total) << texts[i];
        if (composition.total > 0)
            ASSERT_EQ(mass[i], composition.mass) << texts[i];
        else
            ASSERT_TRUE(std::isnan(mass[i])) << i;
    }
}

// A scale with couplings needs each text's side chains in their places.
TEST(BatchCompute, CoupledScaleGivesTheSiteModelsPoint)
{
    const PkSet &set = *findPkScale("Velmora");
    const std::vector<std::string> texts = peptides(3000, 11);
    BatchRequest request;
    request.set = &set;
    request.threads = 2;
    for (const bool exact : {false, true}) {
        request.exact = exact;
        const std::vector<double> pI = compute(request, texts);
        velmora::ElectrostaticChain chain;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            velmora::GroupSiteScanner scanner;
            scanner.add(std::string_view(texts[i]));
            const auto composition = computeComposition(std::string_view(texts[i]));
            if (composition.total == 0)
                continue;
            const double one = velmora::isoelectricPoint(
                velmora::unmodified(composition, 0.0), scanner.sideChains(), {}, set, exact, chain);
            ASSERT_NEAR(pI[i], one, exact ? 1e-6 : 0.0) << texts[i];
        }
    }
}

TEST(BatchCompute, ThreadsChangeNoBit)
{
    const std::vector<std::string> texts = peptides(40000, 5);
    BatchRequest request;
    request.set = findPkScale("IPC2_peptide");
    request.threads = 1;
    const std::vector<double> one = compute(request, texts);
    for (const unsigned threads : {0u, 3u, 16u}) {
        request.threads = threads;
        const std::vector<double> many = compute(request, texts);
        EXPECT_EQ(std::memcmp(one.data(), many.data(), one.size() * sizeof(double)), 0)
            << threads << " threads";
    }
}

// The first fault by index decides the call, whichever thread meets which fault first; with
// nanOnFault each bad text is NaN and every other keeps its figure. A text with no data is a
// missing value: NaN, and no fault.
TEST(BatchCompute, FirstFaultByIndexWhateverTheThreads)
{
    // Plain letters: under ProForma a lower-case letter is a residue, and x is none.
    std::vector<std::string> texts = peptides(30000, 7, false);
    std::vector<std::string> good = texts;
    texts[29000] = "PEPS[Phosphoo]K";
    texts[9000] = std::string("AC\0K", 4);
    texts[20000] = "KK\n>header\nKK";
    BatchRequest request;
    request.set = findPkScale("EMBOSS");
    request.proforma = true;
    for (const unsigned threads : {1u, 8u}) {
        request.threads = threads;
        BatchFault fault;
        compute(request, texts, &fault);
        EXPECT_EQ(fault.index, 9000u) << threads << " threads";
        EXPECT_EQ(fault.message, zeroByteMessage(texts[9000], 2));
        texts[9000] = "K[Bad]";
        compute(request, texts, &fault);
        EXPECT_EQ(fault.index, 9000u);
        EXPECT_NE(fault.message.find("Bad"), std::string::npos) << fault.message;
        texts[9000] = good[9000];
        compute(request, texts, &fault);
        EXPECT_EQ(fault.index, 20000u);
        EXPECT_NE(fault.message.find("FASTA header at position 4"), std::string::npos)
            << fault.message;
        texts[9000] = std::string("AC\0K", 4);
    }
    request.threads = 4;
    BatchFault none;
    const std::vector<double> nan = compute(request, texts, &none, true);
    EXPECT_FALSE(none.found());
    const std::vector<double> plain = compute(request, good);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i == 9000 || i == 20000 || i == 29000)
            EXPECT_TRUE(std::isnan(nan[i])) << i;
        else
            ASSERT_TRUE(nan[i] == plain[i] || (std::isnan(nan[i]) && std::isnan(plain[i]))) << i;
    }

    TextViews missing(3);
    missing.set(0, "KK");
    missing.set(1, std::string_view());
    missing.set(2, "DD");
    double out[3];
    EXPECT_FALSE(computeBatch(request, missing, out, false).found());
    EXPECT_FALSE(std::isnan(out[0]));
    EXPECT_TRUE(std::isnan(out[1]));
    EXPECT_FALSE(std::isnan(out[2]));
}

// A no-break space is white space, as velmora-cli's reader makes it: a ProForma text with one
// is read, and an error's column counts it as the one character it is.
TEST(BatchCompute, NoBreakSpaceIsWhiteSpace)
{
    BatchRequest request;
    request.set = findPkScale("EMBOSS");
    request.proforma = true;
    const std::vector<double> spaced =
        compute(request, {"PEP\xC2\xA0TIDE", "\xC2\xA0S[Phospho]K\xC2\xA0\xC2\xA0"});
    EXPECT_EQ(spaced, compute(request, {"PEP TIDE", " S[Phospho]K  "}));
    BatchFault fault;
    compute(request, {"PEP\xC2\xA0TI[Foo]DE"}, &fault);
    EXPECT_NE(fault.message.find("column 7: unknown modification 'Foo'"), std::string::npos)
        << fault.message;
}

// Positions count characters, as a Python or R string does, not bytes.
TEST(BatchCompute, ZeroBytePositionCountsCharacters)
{
    EXPECT_NE(zeroByteMessage("K\xC3\xA9\xE2\x82\xAC", 4).find("position 4"), std::string::npos)
        << zeroByteMessage("K\xC3\xA9\xE2\x82\xAC", 4);
    EXPECT_NE(zeroByteMessage(std::string("\0", 1), 0).find("position 1"), std::string::npos);
}

// A stopped call begins no chunk: it returns at once, whatever the figures are then.
TEST(BatchCompute, StoppedCallReturns)
{
    const std::vector<std::string> texts = peptides(50000, 9);
    const std::atomic<bool> stop{true};
    BatchRequest request;
    request.set = findPkScale("EMBOSS");
    request.threads = 4;
    request.stop = &stop;
    std::vector<double> out(texts.size(), -1.0);
    computeBatch(request, viewsOf(texts), out.data(), true);
    EXPECT_EQ(std::count(out.begin(), out.end(), -1.0), static_cast<std::ptrdiff_t>(out.size()));
}

// Threads taking chunks at once get each index exactly once.
TEST(BatchCompute, ChunksCoverEveryIndexOnce)
{
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{8191},
                                std::size_t{8192}, std::size_t{100001}}) {
        Chunks chunks(n);
        std::vector<int> seen(n, 0);
        std::mutex mutex;
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t)
            threads.emplace_back([&] {
                std::size_t index = 0, from = 0, to = 0;
                while (chunks.take(index, from, to)) {
                    const std::lock_guard<std::mutex> lock(mutex);
                    for (std::size_t i = from; i < to; ++i)
                        ++seen[i];
                }
            });
        for (std::thread &thread : threads)
            thread.join();
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<std::ptrdiff_t>(n)) << n;
    }
    EXPECT_GE(velmora::text::usableThreads(0), 1u);
    EXPECT_EQ(velmora::text::usableThreads(3), 3u);
    EXPECT_EQ(velmora::rows::threadsFor(10, 0), 1u);
}

} // namespace
