// SPDX-License-Identifier: Apache-2.0
#include "python/module/batchcompute.h"

#include "cli/input/recordparser.h"
#include "cli/rows/proformascan.h"
#include "cli/rows/recordbatch.h"
#include "cli/rows/rowcalculator.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <sched.h>
#include <system_error>
#include <thread>

namespace velmora::python {
namespace {

using cli::BatchValues;
using cli::RecordBatch;
using cli::RecordFigures;
using cli::RowCalculator;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The producer's batch size: the calculator's searches run over this many records at a time.
constexpr std::size_t kBatch = 512;
// Below this many texts a thread costs more than it saves.
constexpr std::size_t kPerThread = 4096;

cli::OutputOptions optionsFor(const BatchRequest &request)
{
    cli::OutputOptions options;
    if (request.set)
        options.sets.push_back(request.set);
    options.exact = request.exact;
    if (request.figure == Figure::Charge)
        options.chargeAt.push_back(request.pH);
    options.mono = request.figure == Figure::MonoisotopicMass;
    return options;
}

class FaultKeeper
{
public:
    // Whether a text at index still matters: a fault before it already decides the call.
    bool before(std::size_t index) const { return index < first_.load(std::memory_order_relaxed); }
    void report(std::size_t index, std::string message)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (index < fault_.index) {
            fault_.index = index;
            fault_.message = std::move(message);
            first_.store(index, std::memory_order_relaxed);
        }
    }
    BatchFault take() { return std::move(fault_); }

private:
    std::mutex mutex_;
    std::atomic<std::size_t> first_{static_cast<std::size_t>(-1)};
    BatchFault fault_;
};

// The texts [from, to) on one thread, a batch at a time as the CLI's producer makes rows.
void computeRange(const BatchRequest &request, const RowCalculator &calculator,
                  const std::vector<std::string_view> &texts, std::size_t from, std::size_t to,
                  double *out, bool nanOnFault, FaultKeeper &faults)
{
    const bool mono = request.figure == Figure::MonoisotopicMass;
    // A Python string is read as the sequence lines of one FASTA record.
    // A scale with couplings needs the side chains' places, as velmora-cli's scan keeps them.
    const bool sites = request.set != nullptr && request.set->hasElectrostatics();
    const auto scan = cli::sequenceScanFor(request.proforma, mono, cli::InputFormat::Fasta,
                                           request.fixed, sites)();
    const bool searched =
        request.figure == Figure::IsoelectricPoint || request.figure == Figure::Charge;
    RecordBatch batch;
    BatchValues values;
    for (std::size_t start = from; start < to && (nanOnFault || faults.before(start));
         start += kBatch) {
        const std::size_t end = std::min(to, start + kBatch);
        batch.clear();
        for (std::size_t i = start; i < end; ++i) {
            batch.begin({});
            RecordFigures &figures = batch.end();
            const std::string_view text = texts[i];
            if (text.data() == nullptr) {
                figures.failed = true;
                continue;
            }
            // The CLI's reader refuses such input before any scan sees it.
            if (const void *zero = std::memchr(text.data(), '\0', text.size())) {
                figures.failed = true;
                if (!nanOnFault)
                    faults.report(
                        i, "a zero byte at position " +
                               std::to_string(static_cast<const char *>(zero) - text.data() + 1));
                continue;
            }
            scan->scanWhole(text, figures);
            if (figures.failed && !nanOnFault)
                faults.report(i, std::string(scan->problem()));
        }
        if (searched)
            calculator.compute(batch, values);
        const std::size_t n = batch.size();
        for (std::size_t k = 0; k < n; ++k) {
            const RecordFigures &figures = batch[k].figures;
            double &figure = out[start + k];
            switch (request.figure) {
            case Figure::IsoelectricPoint:
                figure = values.pI[k];
                break;
            case Figure::Charge:
                figure = values.charge[k];
                break;
            case Figure::Mass:
                figure = figures.modelled() ? figures.mass() : kNaN;
                break;
            case Figure::MonoisotopicMass:
                figure = figures.modelled() ? figures.monoisotopicMass : kNaN;
                break;
            case Figure::Residues:
                figure = figures.failed ? kNaN : static_cast<double>(figures.residues);
                break;
            }
        }
    }
}

} // namespace

unsigned usableThreads(unsigned requested)
{
    if (requested > 0)
        return requested;
    cpu_set_t mask;
    if (sched_getaffinity(0, sizeof mask, &mask) == 0 && CPU_COUNT(&mask) > 0)
        return static_cast<unsigned>(CPU_COUNT(&mask));
    return std::max(1u, std::thread::hardware_concurrency());
}

unsigned threadsFor(std::size_t n, unsigned threads)
{
    return static_cast<unsigned>(
        std::min<std::size_t>(usableThreads(threads), std::max<std::size_t>(1, n / kPerThread)));
}

void forEachPart(std::size_t n, unsigned parts,
                 const std::function<void(std::size_t, std::size_t, unsigned)> &work)
{
    // Parts of whole batches, so that each thread runs the searches of a batch side by side.
    const std::size_t batches = (n + kBatch - 1) / kBatch;
    const std::size_t perPart = (batches + parts - 1) / std::max(parts, 1u) * kBatch;
    std::vector<std::thread> workers;
    std::size_t from = 0;
    unsigned part = 0;
    for (; part + 1 < parts && from + perPart < n; ++part) {
        try {
            workers.emplace_back(work, from, from + perPart, part);
        } catch (const std::system_error &) {
            break; // the rest is done here, to the same figures
        }
        from += perPart;
    }
    work(from, n, part);
    for (std::thread &worker : workers)
        worker.join();
}

BatchFault computeBatch(const BatchRequest &request, const std::vector<std::string_view> &texts,
                        double *out, bool nanOnFault)
{
    const RowCalculator calculator(optionsFor(request));
    FaultKeeper faults;
    forEachPart(texts.size(), threadsFor(texts.size(), request.threads),
                [&](std::size_t from, std::size_t to, unsigned) {
                    computeRange(request, calculator, texts, from, to, out, nanOnFault, faults);
                });
    return faults.take();
}

} // namespace velmora::python
