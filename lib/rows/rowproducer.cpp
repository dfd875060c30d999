// SPDX-License-Identifier: Apache-2.0
#include "rows/rowproducer.h"

#include "analysis/quotedtext.h"
#include "input/inputerror.h"

#include <algorithm>

namespace velmora::rows {
namespace {

// Records whose rows are made together: enough to keep one pK set's tables in cache.
constexpr std::size_t kBatchRecords = 512;
// A value of a row costs its double and its text, some twenty bytes in all.
constexpr std::size_t kBytesPerValue = 20;
// Rows leave in parts of about this size, whatever the records look like.
constexpr std::size_t kDeliverSize = 64 * 1024;

} // namespace

RowProducer::RowProducer(const RunSettings &settings, OutputSink &sink)
    : settings_(settings), sink_(sink), scan_(settings.scan()),
      composition_(dynamic_cast<CompositionScan *>(scan_.get())),
      whole_(!composition_ && settings.input == input::InputFormat::Lines),
      batchRecords_(batchRecords(settings.calculator->options()))
{
}

// Fewer records to a batch where rows are wide (many sets times many --charge-at pHs), so
// that a batch's values and rows stay near kHeldBytes, whatever the options.
std::size_t RowProducer::batchRecords(const OutputOptions &options)
{
    const std::size_t values = options.sets.size() * (1 + options.chargeAt.size());
    return std::clamp<std::size_t>(kHeldBytes / (values * kBytesPerValue + 1), 1, kBatchRecords);
}

void RowProducer::start(const std::string &display, const std::string &rawId)
{
    parser_.emplace(settings_.input, rawId);
    display_ = display;
}

// The window's residue rules, the scan nearly every run uses, are called directly: a call
// through the interface per record costs a peptide list a tenth of its time.
void RowProducer::begin(std::string_view id)
{
    batch_.begin(id);
    if (composition_)
        composition_->begin();
    else if (!whole_)
        scan_->begin();
    word_ = {};
    pieces_ = false;
}

bool RowProducer::sequence(std::string_view bytes)
{
    if (composition_)
        return composition_->add(bytes);
    if (!whole_)
        return scan_->add(bytes);
    if (word_.data() == nullptr) {
        word_ = bytes; // a list's word, whole, and no zero byte in it
        return false;
    }
    // A word too long for one piece: its first piece lasts, the rest are read as they come.
    if (!pieces_) {
        scan_->begin();
        scan_->add(word_);
        pieces_ = true;
    }
    return scan_->add(bytes);
}

void RowProducer::end()
{
    RecordFigures &figures = batch_.end();
    if (composition_)
        composition_->finishInto(figures);
    else if (whole_ && !pieces_)
        scan_->scanWhole(word_, figures);
    else
        scan_->finishInto(figures);
    if (figures.failed || figures.residues == 0 || !figures.modelled())
        warn(figures);
    else if (figures.modified && !settings_.calculator->options().curve &&
             !hasIsoelectricPoint(figures.modifications))
        note();
    // A curve is many rows: each record's leave as soon as it ends.
    if (batch_.size() >= batchRecords_ || settings_.calculator->options().curve)
        rows();
}

void RowProducer::warn(const RecordFigures &figures)
{
    // An id may be 64 KiB long: the message shows its start, as it shows any text of the user.
    const std::string id = shownText(batch_.id(batch_.size() - 1));
    if (figures.failed) {
        messages_.push_back(
            display_ + ": record " + id + ": " + std::string(scan_->problem()) +
            (scan_->unknownModification() ? settings_.modificationsPointer : std::string()) +
            (settings_.calculator->options().curve ? "; no curve" : "; mass and pI are NA"));
        status_ = 1;
    } else if (figures.residues == 0) {
        messages_.push_back(display_ + ": record " + id +
                            (settings_.calculator->options().curve
                                 ? ": no residue letters, no curve"
                                 : ": no residue letters; mass and pI are NA"));
        status_ = 1;
    } else {
        messages_.push_back(display_ + ": record " + id +
                            ": more residues than the model counts (2147483647); "
                            "mass and pI are NA");
        status_ = 1;
    }
}

// A modified chain may keep one sign of charge at every pH: no root to give. The input was
// fine, so this is a note, not a fault; it comes in record order among the faults.
void RowProducer::note()
{
    messages_.push_back(display_ + ": record " + shownText(batch_.id(batch_.size() - 1)) +
                        ": the charge keeps one sign at every pH, so there is no isoelectric "
                        "point; pI is NA");
}

void RowProducer::rows()
{
    if (batch_.empty())
        return;
    const RowCalculator &calculator = *settings_.calculator;
    if (calculator.options().curve) {
        for (std::size_t i = 0; i < batch_.size(); ++i) {
            if (!batch_[i].figures.modelled())
                continue;
            calculator.computeCurve(batch_[i].figures, values_);
            if (settings_.formatter)
                settings_.formatter->writeCurve(batch_, i, calculator.curvePoints(), values_,
                                                rows_);
        }
        values_.records = 0;
    } else {
        calculator.compute(batch_, values_);
        for (const BatchValues::Unheld &unheld : values_.unheld) {
            messages_.push_back(
                display_ + ": record " + shownText(batch_.id(unheld.record)) +
                ": not enough memory for the site model of its " +
                std::to_string(batch_[unheld.record].figures.residues) + " residues under " +
                std::string(calculator.options().sets[unheld.set]->name) + "; that pI is NA");
            status_ = 1;
        }
        if (settings_.formatter)
            settings_.formatter->writeRows(batch_, values_, rows_);
    }
    if (tally_)
        tally_->add(batch_, values_);
    batch_.clear();
    if (rows_.size() >= kDeliverSize || messages_.size() >= kBatchRecords)
        deliver();
}

void RowProducer::deliver()
{
    if (rows_.empty() && messages_.empty() && status_ == 0)
        return;
    sink_.deliver(rows_, messages_, status_);
    rows_.clear();
    messages_.clear();
    status_ = 0;
}

void RowProducer::flush()
{
    rows();
    deliver();
}

void RowProducer::fail(const std::string &what)
{
    rows();
    messages_.push_back(display_ + ": " + what);
    if (tally_)
        tally_->fault(messages_.back());
    status_ = 1;
}

bool RowProducer::feed(std::string_view text)
{
    try {
        parser_->feed(text, *this);
    } catch (const input::InputError &e) {
        fail(e.what());
        return false;
    }
    return true;
}

bool RowProducer::take(const input::TextBlock &block)
{
    if (!feed(block.text()))
        return false;
    if (block.continues)
        return true;
    if (block.fileEnd && !block.fault.empty()) {
        if (block.faultCutsRecord)
            parser_->abandon();
        else
            parser_->finish(*this);
        fail(block.fault);
        return false;
    }
    // The block ends where a record does.
    parser_->finish(*this);
    return true;
}

} // namespace velmora::rows
