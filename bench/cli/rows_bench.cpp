// SPDX-License-Identifier: Apache-2.0
// Two tricks of velmora-cli's rows, each against the plain way it replaces: the hand-written
// number texts (lib/text/numberformat) against snprintf, and the gel's mass rows by the bits
// of a double (GelAccumulator::cellOf) against a logarithm per record. Values are random
// (fixed seed) over the ranges the rows hold: pIs, masses of peptides to large proteins.

#include "svg/svggel.h"
#include "text/numberformat.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using velmora::svg::GelAccumulator;

constexpr std::size_t kValues = 4096;

const std::vector<double> &pIs()
{
    static const std::vector<double> values = [] {
        std::mt19937_64 rng(31);
        std::uniform_real_distribution<double> pH(0.0, 14.0);
        std::vector<double> out(kValues);
        for (double &x : out)
            x = pH(rng);
        return out;
    }();
    return values;
}

const std::vector<double> &masses()
{
    static const std::vector<double> values = [] {
        std::mt19937_64 rng(32);
        std::uniform_real_distribution<double> decade(2.7, 6.5); // 500 Da to 3 MDa
        std::vector<double> out(kValues);
        for (double &x : out)
            x = std::pow(10.0, decade(rng));
        return out;
    }();
    return values;
}

template <typename Format> void formatEach(benchmark::State &state, Format &&format)
{
    const std::vector<double> &values = pIs();
    char buffer[velmora::text::kNumberBufferSize];
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const double x : values) {
            bytes += static_cast<std::size_t>(format(x, buffer) - buffer);
            benchmark::DoNotOptimize(buffer);
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}

// The pI column of --exact (four decimals).
void BM_Fixed4(benchmark::State &state)
{
    formatEach(state, [](double x, char *out) { return velmora::text::formatFixed4(x, out); });
}
void BM_Fixed4Snprintf(benchmark::State &state)
{
    formatEach(state, [](double x, char *out) {
        return out + std::snprintf(out, velmora::text::kNumberBufferSize, "%.4f", x);
    });
}
// The mass column and the window's numbers (%.6g).
void BM_G6(benchmark::State &state)
{
    formatEach(state, [](double x, char *out) { return velmora::text::formatG6(x * 5000.0, out); });
}
void BM_G6Snprintf(benchmark::State &state)
{
    formatEach(state, [](double x, char *out) {
        return out + std::snprintf(out, velmora::text::kNumberBufferSize, "%.6g", x * 5000.0);
    });
}

template <typename Cell> void cellEach(benchmark::State &state, Cell &&cell)
{
    const std::vector<double> &pH = pIs();
    const std::vector<double> &mass = masses();
    std::uint64_t sum = 0;
    for (auto _ : state)
        for (std::size_t i = 0; i < kValues; ++i)
            sum += cell(pH[i], mass[i]);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kValues));
}

// A record's cell of the gel, its row found by the bits of the mass.
void BM_GelCell(benchmark::State &state)
{
    cellEach(state, [](double pH, double mass) { return GelAccumulator::cellOf(pH, mass); });
}
// The same cell with a logarithm of the mass per record.
void BM_GelCellLog10(benchmark::State &state)
{
    cellEach(state, [](double pH, double mass) {
        const int row = std::clamp(
            static_cast<int>(std::floor((std::log10(mass) - GelAccumulator::kLowestDecade) *
                                        GelAccumulator::kRowsPerDecade)),
            0, GelAccumulator::kRows - 1);
        const int column = std::min(static_cast<int>(pH * GelAccumulator::kColumnsPerPh),
                                    GelAccumulator::kColumns - 1);
        return static_cast<std::uint32_t>(row * GelAccumulator::kColumns + column);
    });
}

BENCHMARK(BM_Fixed4);
BENCHMARK(BM_Fixed4Snprintf);
BENCHMARK(BM_G6);
BENCHMARK(BM_G6Snprintf);
BENCHMARK(BM_GelCell);
BENCHMARK(BM_GelCellLog10);

} // namespace

BENCHMARK_MAIN();
