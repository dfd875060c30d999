// SPDX-License-Identifier: Apache-2.0
// Throughput of the chemistry core.
//
// Composition: 64 MiB of sequence text (random residues, 60 per line, fixed seed) scanned as
// bytes and as 16-bit units, each beside a loop that only reads the same buffer, the memory
// floor on this machine. Isoelectric point: one search per set, over a pool of random
// protein-sized compositions so that no single path is learnt by the branch predictor, beside
// the plain bisection over netCharge.

#include "analysis/composition.h"
#include "analysis/electrostatic.h"
#include "analysis/isoelectric.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kTextBytes = std::size_t{64} << 20;
constexpr std::size_t kLineLength = 60;

const std::string &byteText()
{
    static const std::string text = [] {
        static const char kResidueLetters[] = "ACDEFGHIKLMNPQRSTVWY";
        std::mt19937_64 rng(20061);
        std::string out;
        out.reserve(kTextBytes);
        while (out.size() < kTextBytes) {
            for (std::size_t i = 0; i < kLineLength && out.size() < kTextBytes - 1; ++i)
                out += kResidueLetters[rng() % 20];
            out += '\n';
        }
        return out;
    }();
    return text;
}

const std::u16string &unitText()
{
    static const std::u16string text(byteText().begin(), byteText().end());
    return text;
}

template <typename CharT>
void setThroughput(benchmark::State &state, const std::basic_string<CharT> &text)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size() * sizeof(CharT)));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
    state.counters["residues"] =
        static_cast<double>(velmora::computeComposition(std::basic_string_view<CharT>(text)).total);
}

template <typename CharT>
void compositionOf(benchmark::State &state, const std::basic_string<CharT> &text)
{
    for (auto _ : state) {
        velmora::Composition c = velmora::computeComposition(std::basic_string_view<CharT>(text));
        benchmark::DoNotOptimize(c);
    }
    setThroughput(state, text);
}

// Reads every byte of the buffer once and does next to nothing with it: eight bytes at a time,
// which the compiler vectorises, so this runs at the speed the buffer can be read.
template <typename CharT>
void readOnly(benchmark::State &state, const std::basic_string<CharT> &text)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t size = text.size() * sizeof(CharT);
    for (auto _ : state) {
        std::uint64_t sum = 0;
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, sizeof word);
            sum += word;
        }
        for (; i < size; ++i)
            sum += bytes[i];
        benchmark::DoNotOptimize(sum);
    }
    setThroughput(state, text);
}

void BM_CompositionBytes(benchmark::State &state)
{
    compositionOf(state, byteText());
}
void BM_ReadFloorBytes(benchmark::State &state)
{
    readOnly(state, byteText());
}
void BM_CompositionUnits16(benchmark::State &state)
{
    compositionOf(state, unitText());
}
void BM_ReadFloorUnits16(benchmark::State &state)
{
    readOnly(state, unitText());
}

BENCHMARK(BM_CompositionBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFloorBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompositionUnits16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFloorUnits16)->Unit(benchmark::kMillisecond);

// Compositions of random chains of 50 to 1000 residues with uniform letters.
const std::vector<velmora::Composition> &compositionPool()
{
    static const std::vector<velmora::Composition> pool = [] {
        static const char kResidueLetters[] = "ACDEFGHIKLMNPQRSTVWY";
        std::mt19937_64 rng(20062);
        std::vector<velmora::Composition> out;
        std::string chain;
        // Enough chains that the branch predictor cannot learn the searches' paths by heart.
        for (int i = 0; i < 65536; ++i) {
            chain.assign(50 + rng() % 951, 'A');
            for (char &c : chain)
                c = kResidueLetters[rng() % 20];
            out.push_back(velmora::computeComposition(std::string_view(chain)));
        }
        return out;
    }();
    return pool;
}

template <typename Search> void searchEach(benchmark::State &state, Search &&search)
{
    const velmora::PkSet &set = velmora::pkScales[static_cast<std::size_t>(state.range(0))];
    const std::vector<velmora::Composition> &pool = compositionPool();
    search(pool[0], set); // builds what the first call of a set builds
    std::size_t i = 0;
    for (auto _ : state) {
        double pI = search(pool[i], set);
        benchmark::DoNotOptimize(pI);
        i = (i + 1) % pool.size();
    }
    state.SetLabel(std::string(set.name));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_IsoelectricPoint(benchmark::State &state)
{
    searchEach(state, [](const velmora::Composition &c, const velmora::PkSet &s) {
        return velmora::findVederozazazIzuvo(c, s);
    });
}

void BM_PlainBisection(benchmark::State &state)
{
    searchEach(state, [](const velmora::Composition &c, const velmora::PkSet &s) {
        return velmora::bisectIsoelectric(
            [&](double pH, unsigned) { return velmora::netCharge(pH, c, s); });
    });
}

// The whole pool in one call: searches run side by side.
void BM_IsoelectricPointsBatch(benchmark::State &state)
{
    const velmora::PkSet &set = velmora::pkScales[static_cast<std::size_t>(state.range(0))];
    const std::vector<velmora::Composition> &pool = compositionPool();
    std::vector<double> points(pool.size());
    for (auto _ : state) {
        velmora::findIsoelectricPoints(pool.data(), pool.size(), set, points.data());
        benchmark::DoNotOptimize(points.data());
    }
    state.SetLabel(std::string(set.name));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pool.size()));
}

// Peptides of 6 to 30 residues of UniProt-like composition, for the electrostatic model.
const std::vector<std::string> &peptidePool()
{
    static const std::vector<std::string> pool = [] {
        static const char kLetters[] = "ARNDCQEGHILKMFPSTWYV";
        static const double kWeights[] = {8.25, 5.53, 4.06, 5.45, 1.37, 3.93, 6.75,
                                          7.07, 2.27, 5.96, 9.66, 5.84, 2.42, 3.86,
                                          4.70, 6.56, 5.34, 1.08, 2.92, 6.87};
        std::mt19937_64 rng(20063);
        std::discrete_distribution<int> letter(std::begin(kWeights), std::end(kWeights));
        std::vector<std::string> out;
        for (int i = 0; i < 65536; ++i) {
            std::string p(6 + rng() % 25, 'A');
            for (char &c : p)
                c = kLetters[letter(rng)];
            out.push_back(p);
        }
        return out;
    }();
    return pool;
}

// The built-in scale with couplings, or the first scale with typical ones.
const velmora::PkSet &coupledScale()
{
    for (const velmora::PkSet &set : velmora::pkScales)
        if (set.hasElectrostatics())
            return set;
    static const velmora::ElectrostaticTerms terms = {
        {0.2, 0.15, 0.08, 0.04, 0.02, 0.01, 0.0, 0.0, 0.0}, {}};
    static const velmora::PkSet set = [] {
        velmora::PkSet s = velmora::pkScales[0];
        s.electrostatic = &terms;
        return s;
    }();
    return set;
}

// The sites, the chain under the scale and its point, per peptide: what a row costs beyond
// reading its text. range(0): 1 for the exact root, 0 for the ten-step search.
void BM_ElectrostaticPoint(benchmark::State &state)
{
    const velmora::PkSet &set = coupledScale();
    const std::vector<std::string> &pool = peptidePool();
    const bool exact = state.range(0) != 0;
    velmora::GroupSiteScanner scanner;
    std::vector<velmora::GroupSite> sites;
    velmora::ElectrostaticChain chain;
    std::size_t i = 0;
    for (auto _ : state) {
        scanner.clear();
        scanner.add(std::string_view(pool[i]));
        velmora::plainSites(scanner.sideChains(), static_cast<int>(scanner.residues()), sites);
        chain.assign(sites, pool[i].front(), pool[i].back(), set);
        // Newton's steps start from the plain model's ten-step point, as velmora-cli's do.
        const double start = velmora::findVederozazazIzuvo(
            velmora::computeComposition(std::string_view(pool[i])), set);
        double pI = exact ? velmora::electrostaticExactPoint(chain, *set.electrostatic, start)
                          : velmora::electrostaticTenStepPoint(chain, *set.electrostatic, start);
        benchmark::DoNotOptimize(pI);
        i = (i + 1) % pool.size();
    }
    state.SetLabel(std::string(set.name) + (exact ? " exact" : " ten-step"));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

BENCHMARK(BM_ElectrostaticPoint)->Arg(1)->Arg(0);
BENCHMARK(BM_IsoelectricPoint)->DenseRange(0, static_cast<int>(velmora::pkScales.size()) - 1);
BENCHMARK(BM_IsoelectricPointsBatch)->DenseRange(0, static_cast<int>(velmora::pkScales.size()) - 1);
BENCHMARK(BM_PlainBisection)->DenseRange(0, static_cast<int>(velmora::pkScales.size()) - 1);

} // namespace

BENCHMARK_MAIN();
