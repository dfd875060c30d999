// SPDX-License-Identifier: Apache-2.0
#include "web/session.h"

#include "analysis/pkfile.h"
#include "input/inputerror.h"
#include "svg/svggel.h"
#include "svg/svgplot.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <strings.h>

namespace velmora::web {
namespace {

// velmora-cli's block on one thread.
constexpr std::size_t kBlockSize = input::kOneThreadBlockSize;
constexpr std::size_t kLookAhead = input::InputReader::kLookAhead;

// The constructor and OtherFormats call this with the same options and a different format each, so
// the TSV, CSV and JSON outputs agree in sets, masses, charges and decimals.
rows::OutputOptions outputOptions(const SessionOptions &options, rows::Format format)
{
    rows::OutputOptions output;
    output.format = format;
    output.sets = options.sets;
    output.exact = options.exact;
    output.mono = options.mono;
    output.chargeAt = options.chargeAt;
    output.decimals = options.decimals;
    return output;
}

} // namespace

// A file that does not parse leaves scales_ untouched and returns only the parser's error; a good
// one returns its name with an empty error.
LoadedScales::Loaded LoadedScales::load(std::string_view text, const std::string &file)
{
    PkFile parsed = parsePkFile(text, file);
    if (!parsed.scale)
        return {{}, parsed.error};
    // Held by shared_ptr so that the set stays at one address while scales_ grows or the entry
    // moves to retired_; find() hands out raw pointers that depend on it.
    auto scale = std::make_shared<const OwnedPkSet>(std::move(*parsed.scale));
    // A file chosen again, edited perhaps, or another of the same scale's name: the user means
    // the newer. The old one lives on for the sessions that point to it.
    for (auto &loaded : scales_) {
        // Case is ignored here, so a file named "abc" replaces a loaded "ABC" and the caller gets
        // the new spelling back.
        if (strcasecmp(loaded->name().c_str(), scale->name().c_str()) == 0) {
            // The old scale has to be moved out before the slot is overwritten, or its last
            // reference could go while a session still points into it.
            retired_.push_back(std::move(loaded));
            loaded = std::move(scale);
            return {loaded->name(), {}};
        }
    }
    scales_.push_back(std::move(scale));
    return {scales_.back()->name(), {}};
}

// Unlike load(), this compares case exactly, so callers should pass the name that load() returned.
// Replaced scales are not searched; null means no current scale has the name.
const PkSet *LoadedScales::find(std::string_view name) const
{
    for (const auto &loaded : scales_)
        if (loaded->name() == name)
            return &loaded->set();
    return nullptr;
}

// Gets space by the cheaper way first: it slides the unread bytes to the front, and allocates only
// if that is not enough. With capacity 100, unread bytes 60 to 90 and n = 20, only 10 bytes are
// free at the end; moving 30 bytes down frees 70 and nothing is allocated. Either way, earlier
// pointers and views into the buffer no longer hold.
char *PendingBytes::room(std::size_t n)
{
    if (begin_ > 0 && capacity_ - end_ < n) {
        // The source and target ranges can overlap, which memmove allows and memcpy does not.
        std::memmove(data_.get(), data_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (capacity_ - end_ < n) {
        // When this is reached begin_ is 0, so end_ is exactly the number of unread bytes to carry
        // over. Doubling keeps repeated small pieces from copying the buffer each time; the first
        // call, with capacity 0, gets just n.
        const std::size_t capacity = std::max(end_ + n, 2 * capacity_);
        std::unique_ptr<char[]> data(new char[capacity]);
        if (end_ > 0)
            std::memcpy(data.get(), data_.get(), end_);
        // The old buffer is replaced only after the allocation and copy, so a bad_alloc above
        // leaves the bytes and indexes as they were.
        data_ = std::move(data);
        capacity_ = capacity;
    }
    return data_.get() + end_;
}

// Only the indexes move: the bytes stay in the buffer, which is why the view remains readable
// until room() shifts or replaces it.
std::string_view PendingBytes::takeAll()
{
    const std::string_view all(data_.get() + begin_, end_ - begin_);
    consumed_ += all.size();
    begin_ = end_;
    return all;
}

std::size_t PendingBytes::read(char *buffer, std::size_t capacity)
{
    const std::size_t n = std::min(capacity, end_ - begin_);
    // A stored fault surfaces only when no bytes are left, so everything before it is read first.
    // Without a fault, 0 means the end of the input.
    if (n == 0) {
        if (!fault_.empty())
            throw input::InputError(fault_, whole_ ? input::InputError::Text::Whole
                                                   : input::InputError::Text::Cut);
        return 0;
    }
    std::memcpy(buffer, data_.get() + begin_, n);
    begin_ += n;
    consumed_ += n;
    return n;
}

// A session runs on one thread, so its RowProducer never asks the tallies below for fresh
// ones, nor merges them.

// The first records with their compositions, for the curve of a row the page selects; and
// the count of all.
class Session::Kept final : public rows::RecordTally
{
public:
    // None for a record without residues.
    using Record = std::optional<rows::FirstModelledRecord::Record>;

    std::unique_ptr<rows::RecordTally> fresh() const override { return std::make_unique<Kept>(); }
    void add(const rows::RecordBatch &batch, const rows::BatchValues &) override
    {
        // Counts past the kept limit too, since Session::records() reports this number and not the
        // size of records_.
        count_ += batch.size();
        // The limit can fall inside a batch: with two batches of 150, the first is kept whole, the
        // second gives 50, and the count is 300.
        for (std::size_t i = 0; i < batch.size() && records_.size() < kKeptRecords; ++i) {
            // A record without residues still takes an empty slot, so that an index in records_ is
            // the record's position in the input, as curve() and firstModelled() need.
            records_.push_back(batch[i].figures.modelled()
                                   ? Record(rows::FirstModelledRecord::Record::of(batch, i))
                                   : std::nullopt);
        }
    }
    void merge(rows::RecordTally &) override {}

    const std::vector<Record> &records() const { return records_; }
    std::uint64_t count() const { return count_; }

private:
    std::vector<Record> records_;
    std::uint64_t count_ = 0;
};

// CSV and JSON from the same computed figures as the TSV rows, batch by batch, by formatters
// of their own: three formats for the price of one calculation.
class Session::OtherFormats final : public rows::RecordTally
{
public:
    // The strings belong to the session and must outlive this object; it appends to them and never
    // clears them.
    OtherFormats(const SessionOptions &options, std::string *csv, std::string *json)
        : csvFormatter_(outputOptions(options, rows::Format::Csv)),
          jsonFormatter_(outputOptions(options, rows::Format::Json)), csv_(csv), json_(json)
    {
        if (!options.continuation)
            csvFormatter_.writeHeader(*csv_);
    }

    std::unique_ptr<rows::RecordTally> fresh() const override { return nullptr; }
    void add(const rows::RecordBatch &batch, const rows::BatchValues &values) override
    {
        write(csvFormatter_, batch, values, *csv_);
        write(jsonFormatter_, batch, values, *json_);
    }
    void merge(rows::RecordTally &) override {}

private:
    void write(const rows::RowFormatter &formatter, const rows::RecordBatch &batch,
               const rows::BatchValues &values, std::string &out)
    {
        // Both formats share this scratch buffer, so it is emptied before each use, or the CSV
        // rows would be appended to the JSON as well.
        rows_.clear();
        formatter.writeRows(batch, values, rows_);
        out.append(rows_.view());
    }

    rows::RowFormatter csvFormatter_;
    rows::RowFormatter jsonFormatter_;
    std::string *csv_;
    std::string *json_;
    rows::RowBuffer rows_;
};

// velmora-cli's gel of the records; a continuation also keeps each record's place for the
// session that draws the whole file.
class Session::Gel final : public rows::RecordTally
{
public:
    Gel(bool keep, std::size_t set) : keep_(keep), tally_(set) {}

    std::unique_ptr<rows::RecordTally> fresh() const override { return nullptr; }
    void add(const rows::RecordBatch &batch, const rows::BatchValues &values) override
    {
        tally_.add(batch, values);
        if (!keep_)
            return;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            // The four fields grow in step, one entry per record. Ids "ab" and "cde" are stored as
            // "abcde" with ends 2 and 5, and an empty id repeats the end before it.
            kept_.pI.push_back(tally_.isoelectricPointOf(values, i));
            kept_.mass.push_back(svg::GelTally::massOf(batch, i));
            kept_.ids.append(batch.id(i));
            kept_.idEnds.push_back(static_cast<std::uint32_t>(kept_.ids.size()));
        }
    }
    void merge(rows::RecordTally &) override {}

    svg::GelAccumulator &accumulator() { return tally_.gel(); }
    const svg::GelAccumulator &accumulator() const { return tally_.gel(); }
    const GelRecords &kept() const { return kept_; }

private:
    bool keep_;
    svg::GelTally tally_;
    GelRecords kept_;
};

// Members are initialized in the order the class declares them: setup_ reads options_ after the
// move, and producer_ and longRecords_ take what setup_ holds. Moving a declaration in the class
// can break this.
Session::Session(SessionOptions options)
    : options_(std::move(options)), setup_(outputOptions(options_, rows::Format::Tsv),
                                           {options_.input, options_.proforma, options_.fixed}),
      reader_(pending_, options_.input, kBlockSize), producer_(setup_.settings(), *this),
      gel_(std::make_unique<Gel>(options_.continuation, options_.gelSet)),
      kept_(std::make_unique<Kept>()), longRecords_(setup_.longRecords())
{
    block_.data.reset(new char[kBlockSize]);
    // Made in the body because its constructor may write the CSV header into rows_[1], and rows_
    // is declared after others_, so it does not exist yet in the initializer list. The slots must
    // match the Format values that output() uses as indexes.
    others_ = std::make_unique<OtherFormats>(options_, &rows_[1], &rows_[2]);
    if (!options_.continuation)
        setup_.formatter().writeHeader(rows_[0]);
    tallies_.join(*kept_);
    tallies_.join(*gel_);
    tallies_.join(*others_);
    tallies_.join(longRecords_);
    producer_.setTally(&tallies_);
    producer_.start(options_.name, options_.name);
}

// Defined here, where Kept, OtherFormats and Gel are complete types, as their unique_ptr members
// need for deletion.
Session::~Session() = default;

// The producer's rows arrive here as TSV only; CSV and JSON reach their strings through the
// OtherFormats tally. Both arguments are left empty for the producer to fill again.
void Session::deliver(rows::RowBuffer &rows, std::vector<std::string> &messages, int)
{
    rows_[0].append(rows.view());
    rows.clear();
    for (std::string &line : messages)
        messages_.push_back(std::move(line));
    messages.clear();
}

void Session::commit(std::size_t n)
{
    pending_.commit(n);
    readBlocksGuarded(false);
}

void Session::end()
{
    ended_ = true;
    readBlocksGuarded(true);
}

// What the engine cannot hold past the records it could (a record's text longer than the
// engine's memory, say) ends the input with a message, the rows before it kept, where it would
// leave the worker as a bare exception.
void Session::readBlocksGuarded(bool all)
{
    try {
        // bad_alloc derives from std::exception, so its handler has to stay first to give its own
        // message.
        readBlocks(all);
    } catch (const std::bad_alloc &) {
        stopOnFault("the page's engine ran out of memory after " + std::to_string(records()) +
                    " records (a record too long to hold, perhaps); velmora-cli reads this input");
    } catch (const std::exception &e) {
        stopOnFault(std::string("the page's engine failed after ") + std::to_string(records()) +
                    " records (" + e.what() + ")");
    }
}

void Session::stopOnFault(const std::string &what)
{
    try {
        producer_.deliverMade();
    } catch (const std::bad_alloc &) {
        // the rows made before are lost with the rest
    }
    // Set directly and not through finish(), which would flush the producer after a failure. From
    // here on commit() and end() read nothing more.
    finished_ = true;
    faulted_ = true;
    messages_.push_back(options_.name + ": " + what);
}

void Session::fail(const std::string &fault, bool whole)
{
    // The fault has to be stored before end(), which reads to the last byte and would otherwise
    // take the input as ending normally.
    pending_.failAfter(fault, whole);
    end();
}

// velmora-cli's loop on one thread: a block read, its rows made, until the input ends or
// fails.
void Session::readBlocks(bool all)
{
    if (options_.continuation) {
        // From a record start on, cut anywhere: the parser takes the pieces as they come.
        if (!finished_ && !producer_.feed(pending_.takeAll())) {
            // A false from feed() marks the input as faulted, but finish() still flushes the
            // producer.
            faulted_ = true;
            finish();
        }
        // finished_ is tested again because a refused feed just above may have ended the session.
        if (!finished_ && all) {
            producer_.endText();
            finish();
        }
        return;
    }
    // One commit can release several blocks or none: a block is read at exactly kBlockSize +
    // kLookAhead bytes, and with one byte fewer the loop waits for more. With all set, the short
    // remainder is read too.
    while (!finished_ && (all || pending_.available() >= kBlockSize + kLookAhead)) {
        // No further block is an ordinary end here and leaves faulted_ alone, whereas a refused
        // block below sets it.
        if (!reader_.next(block_)) {
            finish();
            break;
        }
        if (!producer_.take(block_)) {
            faulted_ = true;
            finish();
        }
    }
}

// Does nothing on a finished session, so the producer is not flushed twice. Bytes still pending
// stay unread.
void Session::stop()
{
    if (!finished_)
        finish();
}

void Session::finish()
{
    producer_.flush();
    finished_ = true;
}

std::uint64_t Session::records() const
{
    return kept_->count();
}

std::vector<std::string> Session::columns() const
{
    std::vector<std::string> names;
    for (const rows::Column &column : setup_.formatter().columns())
        names.push_back(column.name);
    return names;
}

// The view points into the session's own string: copy it before more input is read or
// clearOutput() is called.
std::string_view Session::output(rows::Format format) const
{
    return rows_[static_cast<int>(format)];
}

void Session::clearOutput()
{
    for (std::string &rows : rows_)
        rows.clear();
}

std::vector<std::string> Session::takeMessages()
{
    std::vector<std::string> taken;
    taken.swap(messages_);
    return taken;
}

// Looks only among the kept records, so it gives -1 when none of the first kKeptRecords has
// residues, even if a later one does. If only the third and fifth have them, the result is 2.
long Session::firstModelled() const
{
    const auto &records = kept_->records();
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i])
            return static_cast<long>(i);
    return -1;
}

std::string Session::curve(long record) const
{
    if (record < 0)
        record = firstModelled();
    const auto &records = kept_->records();
    // A negative record here means that firstModelled() found none either. The range is checked
    // before the slot is read, as the index comes from the caller.
    if (record < 0 || static_cast<std::size_t>(record) >= records.size() ||
        !records[static_cast<std::size_t>(record)])
        return {};
    try {
        return svg::renderRecordPlot(*records[static_cast<std::size_t>(record)], options_.sets,
                                     setup_.calculator().curvePoints(), options_.exact,
                                     setup_.calculator().options().decimals);
    } catch (const std::bad_alloc &) {
        return {}; // a chain too long for the engine's memory
    }
}

std::string Session::gel() const
{
    if (gelDrawn() == 0)
        return {};
    return svg::renderGel(gel_->accumulator(), options_.name, options_.sets[options_.gelSet]->name,
                          options_.exact, setup_.output().decimals);
}

std::uint64_t Session::gelDrawn() const
{
    return gel_->accumulator().drawn();
}

const Session::GelRecords &Session::gelRecords() const
{
    return gel_->kept();
}

// The pointers lead into gelRoom_ and hold until the next gelRoom() or addGelRecords(). Everything
// is zeroed, so an entry the caller leaves unfilled has a defined value.
Session::GelRoom Session::gelRoom(std::size_t count, std::size_t idBytes)
{
    gelRoom_.pI.assign(count, 0.0);
    gelRoom_.mass.assign(count, 0.0);
    gelRoom_.idEnds.assign(count, 0);
    gelRoom_.ids.assign(idBytes, '\0');
    return {gelRoom_.pI.data(), gelRoom_.mass.data(), gelRoom_.idEnds.data(), gelRoom_.ids.data()};
}

void Session::addGelRecords(std::size_t count)
{
    const GelRecords &room = gelRoom_;
    // A count larger than the room that was made is cut to it.
    count = std::min(count, room.pI.size());
    std::uint32_t from = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Each end is held between the previous end and the size of ids, so no id reads outside
        // the buffer. With 5 id bytes and ends 2, 1, 9, the ids cover bytes 0 to 2, none, and 2 to
        // 5.
        const std::uint32_t end = std::clamp<std::uint32_t>(
            room.idEnds[i], from, static_cast<std::uint32_t>(room.ids.size()));
        gel_->accumulator().add(std::string_view(room.ids.data() + from, end - from), room.pI[i],
                                room.mass[i]);
        from = end;
    }
    // Drops the buffers, so pointers from gelRoom() are dead from here, and a second call without
    // new room adds nothing.
    gelRoom_ = GelRecords();
}

} // namespace velmora::web
