// SPDX-License-Identifier: Apache-2.0
#include "python/module/tablerun.h"

#include "cli/common/diagnostics.h"
#include "cli/rows/pipeline.h"
#include "cli/rows/proformascan.h"
#include "cli/rows/recordtally.h"
#include "cli/rows/rowcalculator.h"
#include "python/module/batchcompute.h"

#include <limits>

namespace velmora::python {
namespace {

// Runs a table computation over a request's files and hands back the figures as columns split into
// pieces, with the messages and the first fault. runTable turns the request into options, a
// calculator and a scan, then gives the pipeline a TableTally in place of a text formatter. The
// tally appends each batch's records column by column, and tallies made by fresh are joined
// through merge. Only after the pipeline has run does runTable move the pieces out and count their
// rows. This NaN fills the numeric cells of records without modelled figures, so every column
// keeps one entry per record.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each stretch of input gathers its own pieces on the thread that makes its rows; merging in
// input order only moves pieces, so the columns cost one copy, at the end, into the arrays.
class TableTally final : public cli::RecordTally
{
public:
    TableTally(std::size_t sets, std::size_t points) : sets_(sets), points_(points) {}

    std::unique_ptr<cli::RecordTally> fresh() const override
    {
        return std::make_unique<TableTally>(sets_, points_);
    }

    void add(const cli::RecordBatch &batch, const cli::BatchValues &values) override
    {
        // A tally that has seen no batch holds no piece, so an empty stretch adds nothing to the
        // result.
        if (pieces_.empty())
            pieces_.push_back(std::make_unique<TablePiece>());
        TablePiece &piece = *pieces_.back();
        piece.points.resize(points_);
        const std::size_t n = batch.size();
        for (std::size_t i = 0; i < n; ++i) {
            const cli::RecordFigures &figures = batch[i].figures;
            const bool modelled = figures.modelled();
            piece.ids.append(batch.id(i));
            // Ids lie end to end in one string, and each entry is where an id stops: "P1" then
            // "Q22" gives 2 and 5.
            piece.idEnd.push_back(piece.ids.size());
            // Counts depend on failed alone, while masses and points depend on modelled.
            piece.residues.push_back(figures.failed ? 0 : figures.residues);
            piece.skipped.push_back(figures.failed ? 0 : figures.skipped);
            piece.failed.push_back(figures.failed ? 1 : 0);
            piece.mass.push_back(modelled ? figures.mass() : kNaN);
            piece.mono.push_back(modelled ? figures.monoisotopicMass : kNaN);
            // The pIs per set, then the charges in the columns' order, as values holds them.
            for (std::size_t c = 0; c < points_; ++c) {
                // Each column of values is a run of n records. With 2 sets, n = 100 and i = 7, c =
                // 1 reads pI[107] and c = 5 reads charge[307].
                const double x =
                    c < sets_ ? values.pI[c * n + i] : values.charge[(c - sets_) * n + i];
                piece.points[c].push_back(modelled ? x : kNaN);
            }
            failed_ = failed_ || figures.failed;
        }
    }

    // The argument must be a TableTally, as fresh makes, and must cover input after this one's:
    // its pieces go at the end, and its fault counts only if none is held yet.
    void merge(cli::RecordTally &later) override
    {
        auto &other = static_cast<TableTally &>(later);
        for (auto &piece : other.pieces_)
            pieces_.push_back(std::move(piece));
        other.pieces_.clear();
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
    const std::string &firstFault() const { return fault_; }
    bool anyFailed() const { return failed_; }

private:
    std::size_t sets_;
    std::size_t points_;
    std::vector<std::unique_ptr<TablePiece>> pieces_;
    std::string fault_;
    bool failed_ = false;
};

} // namespace

TableRun runTable(const TableRequest &request)
{
    cli::OutputOptions options;
    options.sets = request.sets;
    options.chargeAt = request.chargeAt;
    options.exact = request.exact;
    options.mono = request.mono;
    const cli::RowCalculator calculator(options);
    cli::RunSettings settings;
    settings.input = request.input;
    // The settings keep a pointer, so the calculator has to outlive the pipeline's run.
    settings.calculator = &calculator;
    settings.formatter = nullptr; // the tally keeps the figures; no text is made
    bool sites = false;
    for (const PkSet *set : request.sets)
        sites = sites || set->hasElectrostatics();
    settings.scan =
        cli::sequenceScanFor(request.proforma, request.mono, request.input, request.fixed, sites);

    TableRun run;
    run.columns = cli::columnsFor(options);
    cli::Diagnostics diagnostics([&run](const std::string &line) { run.messages.push_back(line); });
    cli::Pipeline pipeline(settings, diagnostics, usableThreads(request.threads));
    // One pI column per set plus one charge column per set and pH: 2 sets at 3 pHs make 2 * (1 +
    // 3) = 8.
    TableTally tally(request.sets.size(), request.sets.size() * (1 + request.chargeAt.size()));
    pipeline.setTally(&tally);
    pipeline.run(request.files);

    run.pieces = std::move(tally.pieces());
    // idEnd gains one entry for every record, failed ones included, so its size is the piece's row
    // count.
    for (const auto &piece : run.pieces)
        run.rows += piece->idEnd.size();
    run.fault = tally.firstFault();
    run.anyFailed = tally.anyFailed();
    return run;
}

} // namespace velmora::python
