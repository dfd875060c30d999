// SPDX-License-Identifier: Apache-2.0
#include "rows/tablerun.h"

#include "rows/blockingqueue.h"
#include "rows/pipeline.h"
#include "rows/recordtally.h"
#include "rows/runsetup.h"
#include "text/cores.h"
#include "text/diagnostics.h"

#include <deque>
#include <exception>
#include <limits>
#include <thread>

namespace velmora::rows {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A piece of one thread's records is handed on once it holds this many.
constexpr std::size_t kPieceRecords = 8192;

// Whole pieces in input order, from the run's threads to the caller's.
using PieceQueue = BlockingQueue<std::unique_ptr<TablePiece>>;

// Each stretch of input gathers its own pieces on the thread that makes its rows; merging in
// input order only moves pieces, so the columns cost one copy, at the end, into the arrays.
class TableTally final : public RecordTally
{
public:
    // queue: where the run's own tally hands on its pieces as they are whole (a stretch's fresh
    // tally keeps them until it is merged, in input order).
    TableTally(std::size_t sets, std::size_t points, PieceQueue *queue = nullptr)
        : sets_(sets), points_(points), queue_(queue)
    {
    }

    std::unique_ptr<RecordTally> fresh() const override
    {
        return std::make_unique<TableTally>(sets_, points_);
    }

    void add(const RecordBatch &batch, const BatchValues &values) override
    {
        if (pieces_.empty() || (queue_ && pieces_.back()->idEnd.size() >= kPieceRecords))
            pieces_.push_back(std::make_unique<TablePiece>());
        if (queue_ && pieces_.size() > 1)
            handOn(pieces_.size() - 1);
        TablePiece &piece = *pieces_.back();
        piece.points.resize(points_);
        const std::size_t n = batch.size();
        for (std::size_t i = 0; i < n; ++i) {
            const RecordFigures &figures = batch[i].figures;
            const bool modelled = figures.modelled();
            piece.ids.append(batch.id(i));
            piece.idEnd.push_back(piece.ids.size());
            piece.residues.push_back(figures.failed ? 0 : figures.residues);
            piece.skipped.push_back(figures.failed ? 0 : figures.skipped);
            piece.failed.push_back(figures.failed ? 1 : 0);
            piece.mass.push_back(modelled ? figures.mass() : kNaN);
            piece.mono.push_back(modelled ? figures.monoisotopicMass : kNaN);
            // The pIs per set, then the charges in the columns' order, as values holds them.
            for (std::size_t c = 0; c < points_; ++c) {
                const double x =
                    c < sets_ ? values.pI[c * n + i] : values.charge[(c - sets_) * n + i];
                piece.points[c].push_back(modelled ? x : kNaN);
            }
            failed_ = failed_ || figures.failed;
        }
    }

    void merge(RecordTally &later) override
    {
        auto &other = static_cast<TableTally &>(later);
        for (auto &piece : other.pieces_)
            pieces_.push_back(std::move(piece));
        other.pieces_.clear();
        if (queue_)
            handOn(pieces_.size());
        if (fault_.empty())
            fault_ = std::move(other.fault_);
        failed_ = failed_ || other.failed_;
    }

    void fault(const std::string &message) override
    {
        if (fault_.empty())
            fault_ = message;
    }

    std::vector<std::unique_ptr<TablePiece>> &pieces() { return pieces_; }
    // Hands the first count pieces on to the queue.
    void handOn(std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            queue_->push(std::move(pieces_[i]));
        pieces_.erase(pieces_.begin(), pieces_.begin() + static_cast<std::ptrdiff_t>(count));
    }
    const std::string &firstFault() const { return fault_; }
    bool anyFailed() const { return failed_; }

private:
    std::size_t sets_;
    std::size_t points_;
    PieceQueue *queue_;
    std::vector<std::unique_ptr<TablePiece>> pieces_;
    std::string fault_;
    bool failed_ = false;
};

// The run on a thread of its own, each piece handed to onPiece here as soon as it is whole and
// kept in pieces. An exception of either side is thrown once the run has ended.
void runStreamed(Pipeline &pipeline, TableTally &tally, PieceQueue &queue,
                 const std::vector<std::string> &files,
                 const std::function<void(TablePiece &)> &onPiece,
                 std::vector<std::unique_ptr<TablePiece>> &pieces)
{
    std::exception_ptr failure;
    std::thread runner([&] {
        try {
            pipeline.run(files);
            tally.handOn(tally.pieces().size()); // a serial run's last piece
        } catch (...) {
            failure = std::current_exception();
        }
        queue.close();
    });
    std::exception_ptr taking;
    for (;;) {
        std::deque<std::unique_ptr<TablePiece>> ready = queue.takeAll();
        if (ready.empty())
            break;
        for (auto &piece : ready) {
            if (!taking) {
                try {
                    onPiece(*piece);
                } catch (...) {
                    taking = std::current_exception();
                }
            }
            pieces.push_back(std::move(piece));
        }
    }
    runner.join();
    if (failure)
        std::rethrow_exception(failure);
    if (taking)
        std::rethrow_exception(taking);
}

} // namespace

TableRun runTable(const TableRequest &request, const std::function<void(TablePiece &)> &onPiece)
{
    OutputOptions options;
    options.sets = request.sets;
    options.chargeAt = request.chargeAt;
    options.exact = request.exact;
    options.mono = request.mono;
    // The tally keeps the figures; no text is made.
    RunSetup setup(options, {request.input, request.proforma, request.fixed}, RunSetup::Text::None);
    setup.stopOn(request.stop);

    TableRun run;
    run.columns = columnsFor(options);
    text::Diagnostics diagnostics(
        [&run](const std::string &line) { run.messages.push_back(line); });
    const unsigned threads = text::usableThreads(request.threads);
    Pipeline pipeline(setup.settings(), diagnostics, threads);
    const std::size_t sets = request.sets.size();
    const std::size_t points = sets * (1 + request.chargeAt.size());
    // On one thread the run is all there is; on more, the caller's work on the pieces
    // overlaps the rows.
    PieceQueue queue;
    const bool streamed = threads > 1 && onPiece;
    TableTally tally(sets, points, streamed ? &queue : nullptr);
    pipeline.setTally(&tally);
    if (!streamed) {
        pipeline.run(request.files);
        run.pieces = std::move(tally.pieces());
    } else {
        runStreamed(pipeline, tally, queue, request.files, onPiece, run.pieces);
    }
    for (const auto &piece : run.pieces)
        run.rows += piece->residues.size();
    run.fault = tally.firstFault();
    run.anyFailed = tally.anyFailed();
    run.note = setup.longRecords().note();
    return run;
}

} // namespace velmora::rows
