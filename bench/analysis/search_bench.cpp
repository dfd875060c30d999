// SPDX-License-Identifier: Apache-2.0
// The ten-step searches, plain and modified, as velmora-cli runs them: many side by side per
// call, and through the leaf caches on peptides. Pools are large and random (fixed seeds) so that
// the branch predictor cannot learn the searches' paths. Each argument is a row of pkScales.
//
// Then the tricks of the engine (analysis/searchengine.h), each against the same search without
// it, so that a trick stays only while its figure here says it pays: the lanes side by side, their
// loops written out, the vector sums, an AVX2 version beside the default one.

#include "analysis/composition.h"
#include "analysis/internal/searchengine.h"
#include "analysis/isoelectric.h"
#include "analysis/modifiedcomposition.h"
#include "analysis/pkset.h"
#include "analysis/proforma.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kPool = 65536;
// What velmora-cli hands a cache at once: a batch of records.
constexpr std::size_t kBatch = 256;

const velmora::PkSet &scaleOf(const benchmark::State &state)
{
    return velmora::pkScales[static_cast<std::size_t>(state.range(0))];
}

std::string randomChain(std::mt19937_64 &rng, std::size_t length)
{
    static const char kLetters[] = "ACDEFGHIKLMNPQRSTVWY";
    std::string chain(length, 'A');
    for (char &c : chain)
        c = kLetters[rng() % 20];
    return chain;
}

// Protein-sized chains, as in analysis_bench.
const std::vector<velmora::Composition> &proteins()
{
    static const std::vector<velmora::Composition> pool = [] {
        std::mt19937_64 rng(20062);
        std::vector<velmora::Composition> out;
        for (std::size_t i = 0; i < kPool; ++i)
            out.push_back(
                velmora::computeComposition(std::string_view(randomChain(rng, 50 + rng() % 951))));
        return out;
    }();
    return pool;
}

// Tryptic-looking peptides of 6 to 30 residues, ending in K or R: their counts repeat often.
const std::vector<velmora::Composition> &peptides()
{
    static const std::vector<velmora::Composition> pool = [] {
        std::mt19937_64 rng(20063);
        std::vector<velmora::Composition> out;
        for (std::size_t i = 0; i < kPool; ++i) {
            std::string chain = randomChain(rng, 5 + rng() % 25);
            chain += rng() % 2 ? 'K' : 'R';
            out.push_back(velmora::computeComposition(std::string_view(chain)));
        }
        return out;
    }();
    return pool;
}

// Peptides as above with modifications that change the charge: a phosphate on a third of
// them, an acetylated N-terminus on a fifth, amidated C-termini, carbamidomethylated or
// carboxymethylated cysteines, trimethylated lysines.
const std::vector<velmora::ModifiedComposition> &modifiedPeptides()
{
    static const std::vector<velmora::ModifiedComposition> pool = [] {
        std::mt19937_64 rng(20064);
        velmora::ProFormaReader reader;
        std::vector<velmora::ModifiedComposition> out;
        while (out.size() < kPool) {
            const std::string chain = randomChain(rng, 5 + rng() % 25) + (rng() % 2 ? "K" : "R");
            std::string text = rng() % 5 == 0 ? "[Acetyl]-" : "";
            bool phosphate = rng() % 3 == 0;
            for (const char c : chain) {
                text += c;
                if (phosphate && (c == 'S' || c == 'T' || c == 'Y')) {
                    text += "[Phospho]";
                    phosphate = false;
                } else if (c == 'C') {
                    text += rng() % 2 ? "[Carbamidomethyl]" : "[Carboxymethyl]";
                } else if (c == 'K' && rng() % 8 == 0) {
                    text += "[Trimethyl]";
                }
            }
            if (rng() % 6 == 0)
                text += "-[Amidated]";
            velmora::ProFormaPeptide peptide;
            velmora::ProFormaError error;
            if (reader.read(text, peptide, error) && peptide.composition.chargeModified)
                out.push_back(peptide.composition);
        }
        return out;
    }();
    return pool;
}

const std::vector<const velmora::ModifiedComposition *> &modifiedPointers()
{
    static const std::vector<const velmora::ModifiedComposition *> pointers = [] {
        std::vector<const velmora::ModifiedComposition *> out;
        for (const velmora::ModifiedComposition &m : modifiedPeptides())
            out.push_back(&m);
        return out;
    }();
    return pointers;
}

void perSearch(benchmark::State &state, std::size_t searches)
{
    state.SetLabel(std::string(scaleOf(state).name));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * searches));
}

// The whole pool in one call, as findIsoelectricPoints and velmora-cli on proteins do.
void BM_PlainSearches(benchmark::State &state)
{
    const velmora::PkSet &set = scaleOf(state);
    const std::vector<velmora::Composition> &pool = proteins();
    std::vector<unsigned short> leaves(pool.size());
    for (auto _ : state) {
        velmora::findIsoelectricLeaves(pool.data(), pool.size(), set, leaves.data());
        benchmark::DoNotOptimize(leaves.data());
    }
    perSearch(state, pool.size());
}

void BM_ModifiedSearches(benchmark::State &state)
{
    const velmora::PkSet &set = scaleOf(state);
    const std::vector<const velmora::ModifiedComposition *> &pool = modifiedPointers();
    std::vector<unsigned short> leaves(pool.size());
    for (auto _ : state) {
        velmora::findIsoelectricLeaves(pool.data(), pool.size(), set, leaves.data());
        benchmark::DoNotOptimize(leaves.data());
    }
    perSearch(state, pool.size());
}

// One at a time, as the window and the exact-free single calls do.
void BM_ModifiedSearchOne(benchmark::State &state)
{
    const velmora::PkSet &set = scaleOf(state);
    const std::vector<velmora::ModifiedComposition> &pool = modifiedPeptides();
    velmora::findVederozazazIzuvo(pool[0], set); // builds the scale's table
    std::size_t i = 0;
    for (auto _ : state) {
        double pI = velmora::findVederozazazIzuvo(pool[i], set);
        benchmark::DoNotOptimize(pI);
        i = (i + 1) % pool.size();
    }
    perSearch(state, 1);
}

// Peptides through the caches a batch at a time, as velmora-cli's rows do; the caches are warm
// after the first pass over the pool.
void BM_PlainLeafCache(benchmark::State &state)
{
    const velmora::PkSet &set = scaleOf(state);
    const std::vector<velmora::Composition> &pool = peptides();
    velmora::IsoelectricLeafCache cache(12);
    unsigned short leaves[kBatch];
    for (auto _ : state) {
        for (std::size_t from = 0; from < pool.size(); from += kBatch)
            cache.find(pool.data() + from, kBatch, set, leaves);
        benchmark::DoNotOptimize(leaves);
    }
    perSearch(state, pool.size());
}

void BM_ModifiedLeafCache(benchmark::State &state)
{
    const velmora::PkSet &set = scaleOf(state);
    const std::vector<const velmora::ModifiedComposition *> &pool = modifiedPointers();
    velmora::ModifiedLeafCache cache;
    unsigned short leaves[kBatch];
    for (auto _ : state) {
        for (std::size_t from = 0; from < pool.size(); from += kBatch)
            cache.find(pool.data() + from, kBatch, set, leaves);
        benchmark::DoNotOptimize(leaves);
    }
    perSearch(state, pool.size());
}

// EMBOSS (no terminal rules) and Bjellqvist (terminal rules), the two kinds of table.
void twoKinds(benchmark::internal::Benchmark *b)
{
    b->Arg(0)->Arg(velmora::builtInRow(*velmora::findPkScale("Bjellqvist")));
}

BENCHMARK(BM_PlainSearches)->Apply(twoKinds);
BENCHMARK(BM_ModifiedSearches)->Apply(twoKinds);
BENCHMARK(BM_ModifiedSearchOne)->Apply(twoKinds);
BENCHMARK(BM_PlainLeafCache)->Apply(twoKinds);
BENCHMARK(BM_ModifiedLeafCache)->Apply(twoKinds);

// The tricks, on the EMBOSS table (no terminal rules) and Bjellqvist's (rules).
using velmora::search::Loop;
using velmora::search::ModifiedTable;
using velmora::search::PlainTable;
using velmora::search::Shape;
using velmora::search::Sum;

template <typename Table, typename Chains, typename Search>
void timeTable(benchmark::State &state, const Chains &pool, Search &&search)
{
    const Table *table = velmora::builtInTable<Table>(scaleOf(state));
    std::vector<unsigned short> leaves(pool.size());
    for (auto _ : state) {
        search(*table, pool.data(), pool.size(), leaves.data());
        benchmark::DoNotOptimize(leaves.data());
    }
    perSearch(state, pool.size());
}

template <typename Shape> void plainShaped(benchmark::State &state)
{
    timeTable<PlainTable>(state, proteins(),
                          [](const PlainTable &t, auto chains, auto n, auto out) {
                              t.leaves<Shape>(chains, n, out);
                          });
}

template <typename Shape> void modifiedShaped(benchmark::State &state)
{
    timeTable<ModifiedTable>(state, modifiedPointers(),
                             [](const ModifiedTable &t, auto chains, auto n, auto out) {
                                 t.leaves<Shape>(chains, n, out);
                             });
}

// The shipped shapes compiled for AVX2, as the library's target clone is, and for the default
// instruction set.
__attribute__((target("avx2"))) void plainAvx2(const PlainTable &t,
                                               const velmora::Composition *chains, std::size_t n,
                                               unsigned short *out)
{
    t.leaves<Shape<8>>(chains, n, out);
}
void plainDefault(const PlainTable &t, const velmora::Composition *chains, std::size_t n,
                  unsigned short *out)
{
    t.leaves<Shape<8>>(chains, n, out);
}
__attribute__((target("avx2"))) void modifiedAvx2(const ModifiedTable &t,
                                                  const velmora::ModifiedComposition *const *chains,
                                                  std::size_t n, unsigned short *out)
{
    t.leaves<Shape<8>>(chains, n, out);
}
void modifiedDefault(const ModifiedTable &t, const velmora::ModifiedComposition *const *chains,
                     std::size_t n, unsigned short *out)
{
    t.leaves<Shape<8>>(chains, n, out);
}

bool hasAvx2(benchmark::State &state)
{
    if (__builtin_cpu_supports("avx2"))
        return true;
    state.SkipWithError("this processor has no AVX2");
    return false;
}

void BM_PlainTargetAvx2(benchmark::State &state)
{
    if (hasAvx2(state))
        timeTable<PlainTable>(state, proteins(), plainAvx2);
}
void BM_PlainTargetDefault(benchmark::State &state)
{
    timeTable<PlainTable>(state, proteins(), plainDefault);
}
void BM_ModifiedTargetAvx2(benchmark::State &state)
{
    if (hasAvx2(state))
        timeTable<ModifiedTable>(state, modifiedPointers(), modifiedAvx2);
}
void BM_ModifiedTargetDefault(benchmark::State &state)
{
    timeTable<ModifiedTable>(state, modifiedPointers(), modifiedDefault);
}

BENCHMARK_TEMPLATE(plainShaped, Shape<1, Loop::WrittenOut, Sum::Vector>)
    ->Name("BM_PlainLanes1")
    ->Apply(twoKinds);
BENCHMARK_TEMPLATE(plainShaped, Shape<1, Loop::WrittenOut, Sum::Scalar>)
    ->Name("BM_PlainLanes1ScalarSum")
    ->Apply(twoKinds);
BENCHMARK_TEMPLATE(plainShaped, Shape<4>)->Name("BM_PlainLanes4")->Apply(twoKinds);
BENCHMARK_TEMPLATE(plainShaped, Shape<8>)->Name("BM_PlainLanes8")->Apply(twoKinds);
BENCHMARK_TEMPLATE(plainShaped, Shape<8, Loop::Looped>)
    ->Name("BM_PlainLanes8Looped")
    ->Apply(twoKinds);
BENCHMARK_TEMPLATE(plainShaped, Shape<8, Loop::WrittenOut, Sum::Scalar>)
    ->Name("BM_PlainLanes8ScalarSum")
    ->Apply(twoKinds);
BENCHMARK(BM_PlainTargetAvx2)->Apply(twoKinds);
BENCHMARK(BM_PlainTargetDefault)->Apply(twoKinds);
BENCHMARK_TEMPLATE(modifiedShaped, Shape<1, Loop::WrittenOut, Sum::Vector>)
    ->Name("BM_ModifiedLanes1")
    ->Apply(twoKinds);
BENCHMARK_TEMPLATE(modifiedShaped, Shape<1, Loop::WrittenOut, Sum::Scalar>)
    ->Name("BM_ModifiedLanes1ScalarSum")
    ->Apply(twoKinds);
BENCHMARK_TEMPLATE(modifiedShaped, Shape<4>)->Name("BM_ModifiedLanes4")->Apply(twoKinds);
BENCHMARK_TEMPLATE(modifiedShaped, Shape<8>)->Name("BM_ModifiedLanes8")->Apply(twoKinds);
BENCHMARK_TEMPLATE(modifiedShaped, Shape<8, Loop::Looped>)
    ->Name("BM_ModifiedLanes8Looped")
    ->Apply(twoKinds);
BENCHMARK_TEMPLATE(modifiedShaped, Shape<8, Loop::WrittenOut, Sum::Scalar>)
    ->Name("BM_ModifiedLanes8ScalarSum")
    ->Apply(twoKinds);
BENCHMARK(BM_ModifiedTargetAvx2)->Apply(twoKinds);
BENCHMARK(BM_ModifiedTargetDefault)->Apply(twoKinds);

} // namespace

BENCHMARK_MAIN();
