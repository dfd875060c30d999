// SPDX-License-Identifier: Apache-2.0
#include "rows/batchcompute.h"

#include "analysis/fasta.h"
#include "analysis/quotedtext.h"
#include "input/recordparser.h"
#include "rows/recordbatch.h"
#include "rows/runsetup.h"
#include "text/cores.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace velmora::rows {

std::optional<Figure> figureNamed(std::string_view name)
{
    constexpr std::pair<std::string_view, Figure> kNames[] = {
        {"pI", Figure::IsoelectricPoint},
        {"charge", Figure::Charge},
        {"mass", Figure::Mass},
        {"mono_mass", Figure::MonoisotopicMass},
        {"residues", Figure::Residues}};
    for (const auto &[known, figure] : kNames)
        if (name == known)
            return figure;
    return std::nullopt;
}
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The producer's batch size: the calculator's searches run over this many records at a time.
constexpr std::size_t kBatch = 512;
// Below this many texts a thread costs more than it saves.
constexpr std::size_t kPerThread = 4096;
// What a thread takes at a time: whole batches, so that each runs the searches side by side,
// and few enough that a thread the machine holds back leaves its share to the others.
constexpr std::size_t kChunk = 16 * kBatch;

OutputOptions optionsFor(const BatchRequest &request)
{
    OutputOptions options;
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
        fault_.keepFirst(index, std::move(message));
        first_.store(fault_.index, std::memory_order_relaxed);
    }
    BatchFault take() { return std::move(fault_); }

private:
    std::mutex mutex_;
    std::atomic<std::size_t> first_{static_cast<std::size_t>(-1)};
    BatchFault fault_;
};

// The text with a space for each no-break space: velmora-cli's reader reads one as white space
// (analysis/fasta.h), and a text is a record's lines. One space for the one character keeps the
// columns a message gives those of the caller's string.
std::string_view spacedText(std::string_view text, std::string &buffer)
{
    std::size_t at = text.find(kUtf8NoBreakSpace);
    if (at == std::string_view::npos)
        return text;
    buffer.clear();
    std::size_t from = 0;
    for (; at != std::string_view::npos; at = text.find(kUtf8NoBreakSpace, from)) {
        buffer.append(text.substr(from, at - from));
        buffer += ' ';
        from = at + kUtf8NoBreakSpace.size();
    }
    buffer.append(text.substr(from));
    return buffer;
}

bool stopped(const BatchRequest &request)
{
    return request.stop != nullptr && request.stop->load(std::memory_order_relaxed);
}

// Texts on one thread, a batch at a time as the CLI's producer makes rows; the scan, the batch
// and the search's caches last from one chunk to the next.
class RangeComputer
{
public:
    RangeComputer(const BatchRequest &request, const RunSetup &setup, const TextViews &texts,
                  double *out, bool nanOnFault, FaultKeeper &faults)
        : request_(request), calculator_(setup.calculator()), texts_(texts), out_(out),
          nanOnFault_(nanOnFault), faults_(faults), scan_(setup.scan()),
          longRecords_(setup.settings().longRecords)
    {
    }

    void run(std::size_t from, std::size_t to)
    {
        // A batch of long texts takes a while: a stop is looked at between batches too.
        for (std::size_t start = from;
             start < to && (nanOnFault_ || faults_.before(start)) && !stopped(request_);
             start += kBatch)
            runBatch(start, std::min(to, start + kBatch));
    }

private:
    void runBatch(std::size_t start, std::size_t end)
    {
        batch_.clear();
        for (std::size_t i = start; i < end; ++i) {
            batch_.begin({});
            RecordFigures &figures = batch_.end();
            const std::string_view text = texts_[i];
            if (text.data() == nullptr) {
                figures.failed = true;
                continue;
            }
            // The CLI's reader refuses such input before any scan sees it.
            if (const void *zero = std::memchr(text.data(), '\0', text.size())) {
                figures.failed = true;
                if (!nanOnFault_)
                    faults_.report(i, zeroByteMessage(text, static_cast<std::size_t>(
                                                                static_cast<const char *>(zero) -
                                                                text.data())));
                continue;
            }
            // A text with a header in it is no record's sequence but the records themselves.
            if (const std::size_t header = utf8FastaHeaderAt(text);
                header != std::string_view::npos) {
                figures.failed = true;
                if (!nanOnFault_)
                    faults_.report(i, "a FASTA header at position " +
                                          std::to_string(characterPosition(text, header)) +
                                          " (a '>' that starts a line): give the sequence "
                                          "alone, or the records as a file");
                continue;
            }
            scan_->scanWhole(spacedText(text, spaced_), figures);
            if (figures.failed && !nanOnFault_)
                faults_.report(i, std::string(scan_->problem()));
        }
        const Figure wanted = request_.figure;
        if (wanted == Figure::IsoelectricPoint || wanted == Figure::Charge) {
            calculator_.compute(batch_, values_);
            if (longRecords_)
                longRecords_->count(batch_);
        }
        const std::size_t n = batch_.size();
        for (std::size_t k = 0; k < n; ++k) {
            const RecordFigures &figures = batch_[k].figures;
            double &figure = out_[start + k];
            switch (wanted) {
            case Figure::IsoelectricPoint:
                figure = values_.pI[k];
                break;
            case Figure::Charge:
                figure = values_.charge[k];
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

    const BatchRequest &request_;
    const RowCalculator &calculator_;
    const TextViews &texts_;
    double *out_;
    bool nanOnFault_;
    FaultKeeper &faults_;
    std::unique_ptr<SequenceScan> scan_;
    LongRecords *longRecords_;
    std::string spaced_;
    RecordBatch batch_;
    BatchValues values_;
};

} // namespace

std::string zeroByteMessage(std::string_view text, std::size_t at)
{
    return "binary data (a zero byte at position " + std::to_string(characterPosition(text, at)) +
           ")";
}

unsigned threadsFor(std::size_t n, unsigned threads)
{
    return static_cast<unsigned>(std::min<std::size_t>(text::usableThreads(threads),
                                                       std::max<std::size_t>(1, n / kPerThread)));
}

Chunks::Chunks(std::size_t n) : n_(n)
{
}

bool Chunks::take(std::size_t &index, std::size_t &from, std::size_t &to)
{
    index = next_.fetch_add(1, std::memory_order_relaxed);
    if (index >= count())
        return false;
    from = index * kChunk;
    to = std::min(n_, from + kChunk);
    return true;
}

std::size_t Chunks::count() const
{
    return (n_ + kChunk - 1) / kChunk;
}

void onThreads(unsigned threads, const std::function<void()> &work)
{
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads; ++t) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error &) {
            break; // the others take its chunks, to the same figures
        }
    }
    work();
    for (std::thread &worker : workers)
        worker.join();
}

BatchFault computeBatch(const BatchRequest &request, const TextViews &texts, double *out,
                        bool nanOnFault)
{
    // A Python string is read as the sequence lines of one FASTA record.
    const RunSetup setup(optionsFor(request),
                         {input::InputFormat::Fasta, request.proforma, request.fixed},
                         RunSetup::Text::None);
    FaultKeeper faults;
    Chunks chunks(texts.size());
    onThreads(threadsFor(texts.size(), request.threads), [&] {
        RangeComputer computer(request, setup, texts, out, nanOnFault, faults);
        std::size_t index = 0;
        std::size_t from = 0;
        std::size_t to = 0;
        while (!stopped(request) && chunks.take(index, from, to))
            computer.run(from, to);
    });
    if (request.note)
        *request.note = setup.longRecords().note();
    return faults.take();
}

} // namespace velmora::rows
