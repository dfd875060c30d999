// SPDX-License-Identifier: Apache-2.0
#include "structure/structurerun.h"

#include "analysis/quotedtext.h"
#include "input/inputreader.h"
#include "rows/rowformatter.h"
#include "text/numberformat.h"
#include "text/pkfileread.h"
#include "text/textescape.h"

#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace velmora::structure {
namespace {

// Reads structures from files or from a list, computes their figures and, for files, writes one
// row per structure. For files, blocks of input are cut into lines, the lines gathered into jobs,
// and the jobs computed and formatted by worker threads; the calling thread alone writes rows and
// messages, in input order. A list in memory skips all that: it is divided among threads that fill
// results by index. The options and the row formatter are shared by reference between threads, so
// they must outlive the queue and stay unchanged while it runs.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

std::string g6(double x)
{
    // formatG6 returns the end of what it wrote, and that pointer bounds the string.
    char buffer[text::kNumberBufferSize];
    return std::string(buffer, text::formatG6(x, buffer));
}

// Lines of records read together: enough that handing them to a thread costs nothing.
constexpr std::size_t kJobRecords = 256;
// A longer line is no structure RDKit reads in any time: it gets NA without being held.
constexpr std::size_t kLongestLine = std::size_t{16} << 20;
// This much of the SMILES stands in for a line that is too long, both as the id of its row and in
// its message.
constexpr std::size_t kShownOfLongLine = 64;
// Used for the block's buffer and for the reader that fills it; the two must agree.
constexpr std::size_t kBlockSize = 256 * 1024;

// Offsets and not views, because the job's text still grows while records are added and may move
// in memory.
struct Record {
    std::size_t line;  // 1 for the first
    std::size_t begin; // the line, in the job's text (its start only, when tooLong)
    std::size_t end;
    bool tooLong;
};

// The records of one stretch of input and what became of them.
struct Job {
    std::string display; // the file, as messages call it
    // The lines back to back, without their line ends; only the records tell where one stops.
    std::string text;
    std::vector<Record> records;
    std::string rows;
    std::vector<std::string> messages;
    int status = 0;
    // Set and read under the queue's mutex. Until it is set the other fields belong to the worker
    // that took the job, afterwards to the writing thread.
    bool done = false;
};

// Computes and formats the records of a job. Each thread has its own, since the reader's scratch
// and the structure and figures reused from record to record cannot be shared.
class Worker
{
public:
    explicit Worker(const StructureRunOptions &options, const StructureRows &rows)
        : options_(options), rows_(rows), reader_(options.table)
    {
    }

    void run(Job &job)
    {
        const rows::OutputOptions &o = options_.output;
        for (const Record &r : job.records) {
            StructureLine line;
            splitStructureLine(std::string_view(job.text).substr(r.begin, r.end - r.begin), line);
            // Must live as long as id, which is a view of it for a long line. Otherwise id views
            // the job's text, which is why that text is released only after the loop.
            const std::string shown = r.tooLong ? std::string(line.smiles) + "..." : "";
            const std::string_view id = r.tooLong           ? std::string_view(shown)
                                        : line.name.empty() ? line.smiles
                                                            : line.name;
            const std::string where =
                job.display + ": line " + std::to_string(r.line) + ": record " + shownText(id);
            // A long line never reaches the reader, so structure_ may still hold the record
            // before; the row is therefore written with a null structure.
            if (r.tooLong || !reader_.read(line.smiles, structure_)) {
                job.messages.push_back(
                    where +
                    (r.tooLong
                         ? ": a line longer than 16 MiB, which no SMILES RDKit reads is"
                         : ": not a structure RDKit reads: " + text::oneLine(structure_.error)) +
                    "; mass and pI are NA");
                job.status = 1;
                // Overwrites the figures of the previous record and gives them the size writeRow
                // expects, so that a refused structure has as many columns as any other.
                figures_.pI.assign(o.sets.size(), NAN);
                figures_.charge.assign(o.sets.size() * o.chargeAt.size(), NAN);
                rows_.writeRow(id, nullptr, figures_, job.rows);
                continue;
            }
            computeFigures(structure_, *options_.table, o.sets, o.chargeAt, o.exact, figures_);
            if (const std::string_view note = pointNote(figures_); !note.empty())
                job.messages.push_back(where + ": " + std::string(note));
            rows_.writeRow(id, &structure_, figures_, job.rows);
        }
        // A finished job may wait long for an earlier one to be written, so its input is given
        // back now and just the rows and messages stay.
        job.text.clear();
        job.text.shrink_to_fit();
    }

private:
    const StructureRunOptions &options_;
    const StructureRows &rows_;
    StructureReader reader_;
    Structure structure_;
    StructureFigures figures_;
};

// Jobs in input order, done by worker threads (or by the caller, with none), written in order.
class JobQueue
{
public:
    JobQueue(const StructureRunOptions &options, const StructureRows &rows, unsigned threads,
             text::Diagnostics &diagnostics, rows::RowOutput &output)
        : options_(options), rows_(rows), diagnostics_(diagnostics), output_(output),
          inline_(options, rows)
    {
        // With 0 or 1 threads none is started and push does the work itself. The loop stands in
        // the body because the threads use the mutex and queues, which must be constructed first.
        for (unsigned i = 0; threads > 1 && i < threads; ++i) {
            try {
                workers_.emplace_back([this] { work(); });
            } catch (const std::system_error &) {
                break; // the ones started, or the caller alone
            }
        }
        // Bounds how many jobs are held at once: 8 workers give a window of 32 jobs, at most 32 *
        // 256 = 8192 records, however large the input is.
        window_ = workers_.empty() ? 1 : 4 * workers_.size();
    }
    // Workers empty the pending list before they stop, but nothing is written from here: results
    // not yet written are lost unless drain was called first.
    ~JobQueue()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread &t : workers_)
            t.join();
    }

    // Takes the job and may block. Once more jobs are held than the window allows, the caller
    // writes the oldest before it returns, which keeps reading from running ahead of the workers.
    void push(std::unique_ptr<Job> job)
    {
        if (workers_.empty()) {
            inline_.run(*job);
            write(*job);
            return;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        Job *raw = job.get();
        order_.push_back(std::move(job));
        pending_.push_back(raw);
        wake_.notify_one();
        while (order_.size() > window_)
            writeFront(lock);
    }
    void drain()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!order_.empty())
            writeFront(lock);
    }
    int status() const { return status_; }

private:
    // The lock is held except while a job runs. An empty pending list after the wait can only mean
    // stopping, so jobs already queued are still done.
    void work()
    {
        Worker worker(options_, rows_);
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
            if (pending_.empty())
                return;
            Job *job = pending_.front();
            pending_.pop_front();
            lock.unlock();
            worker.run(*job);
            lock.lock();
            // Set under the lock, so that writeFront cannot test the flag, miss the signal and
            // then sleep on.
            job->done = true;
            doneSignal_.notify_all();
        }
    }
    // Needs a non-empty order_ and a held lock, and returns with the lock held. A done job has
    // already left pending_, so destroying it leaves no pointer behind.
    void writeFront(std::unique_lock<std::mutex> &lock)
    {
        doneSignal_.wait(lock, [this] { return order_.front()->done; });
        std::unique_ptr<Job> job = std::move(order_.front());
        order_.pop_front();
        // Output may be slow; without the lock the workers can take and finish jobs meanwhile.
        lock.unlock();
        write(*job);
        lock.lock();
    }
    // Runs only on the thread that calls push and drain, so status_ and the output need no lock. A
    // job's rows go out before its messages.
    void write(const Job &job)
    {
        output_.write(job.rows);
        for (const std::string &m : job.messages)
            diagnostics_.message(m);
        status_ = std::max(status_, job.status);
    }

    const StructureRunOptions &options_;
    const StructureRows &rows_;
    text::Diagnostics &diagnostics_;
    rows::RowOutput &output_;
    Worker inline_;
    std::vector<std::thread> workers_;
    std::size_t window_ = 1;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable doneSignal_;
    // Owns the jobs in input order until they are written; pending_ points to those among them no
    // worker has taken yet.
    std::deque<std::unique_ptr<Job>> order_;
    std::deque<Job *> pending_;
    bool stopping_ = false;
    int status_ = 0;
};

// Cuts one input's text into jobs of whole lines, counting lines.
class LineCutter
{
public:
    LineCutter(std::string display, JobQueue &queue) : display_(std::move(display)), queue_(queue)
    {
    }

    // Text that ends where a line ends, unless more says the line goes on. false at a zero
    // byte, which makes the input binary, as for sequences: the lines before it are kept.
    bool add(std::string_view text, bool more)
    {
        if (const std::size_t zero = text.find('\0'); zero != std::string_view::npos) {
            // Counted before the call below moves lineNumber_ on. A CR counts only when no LF
            // follows, so CRLF is one line end; i + 1 is at most zero, hence within the text.
            std::size_t line = lineNumber_;
            for (std::size_t i = 0; i < zero; ++i)
                line += text[i] == '\n' || (text[i] == '\r' && text[i + 1] != '\n');
            // Passing true for more makes the unfinished piece before the zero byte go to carry_,
            // where it is dropped, while complete lines become records.
            add(text.substr(0, zero), true);
            carry_.clear();
            fault_ = "line " + std::to_string(line) + ": binary data (a zero byte)";
            return false;
        }
        std::size_t from = 0;
        while (from < text.size()) {
            std::size_t end = from;
            while (end < text.size() && text[end] != '\n' && text[end] != '\r')
                ++end;
            // No line end in sight: the piece waits for the next block. When more is false the
            // rest counts as a whole line although nothing ends it.
            if (end == text.size() && more) {
                keep(text.substr(from));
                return true;
            }
            keep(text.substr(from, end - from));
            line(carry_);
            carry_.clear();
            tooLong_ = false;
            // For CRLF, end moves on to the LF so that the next line starts after both.
            if (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
                text[end + 1] == '\n')
                ++end;
            // A CR at a block's end before the LF that opens the next would count twice.
            crPending_ = end < text.size() && text[end] == '\r' && end + 1 == text.size();
            from = end + 1;
            skipLf_ = crPending_;
            // Blank lines are counted too, though they give no record, so the numbers in messages
            // match the file.
            ++lineNumber_;
        }
        return true;
    }
    const std::string &fault() const { return fault_; }
    // Drops the unfinished line when a fault cut it short; the complete lines before it stay in
    // the job.
    void abandon()
    {
        carry_.clear();
        tooLong_ = false;
    }
    void finish()
    {
        // The last line of a file may lack a line end. A second call does nothing, as carry_ and
        // job_ are empty by then.
        if (!carry_.empty())
            line(carry_);
        carry_.clear();
        tooLong_ = false;
        flush();
    }
    // A block after a CR that ended the last one starts with its LF: the same line end.
    std::string_view skipLineFeed(std::string_view text)
    {
        if (skipLf_ && !text.empty() && text[0] == '\n')
            text.remove_prefix(1);
        skipLf_ = false;
        return text;
    }

private:
    // The line so far: its start only, once it is too long to be a structure.
    void keep(std::string_view piece)
    {
        if (tooLong_)
            return;
        // Tested before appending, so carry_ does not grow past the limit. The rest of the line is
        // then ignored until its end resets tooLong_.
        if (carry_.size() + piece.size() > kLongestLine) {
            // Enough of the piece is added to show something even when the whole line came at once
            // and carry_ was empty. The SMILES is a view of carry_, so it is copied before carry_
            // is replaced.
            carry_.append(piece.substr(0, kShownOfLongLine));
            StructureLine l;
            splitStructureLine(carry_, l);
            carry_ = std::string(l.smiles.substr(0, kShownOfLongLine));
            tooLong_ = true;
            return;
        }
        carry_.append(piece);
    }
    void line(std::string_view text)
    {
        StructureLine l;
        if (!splitStructureLine(text, l))
            return;
        // Made only for a line with content, so an empty job is never pushed.
        if (!job_) {
            job_ = std::make_unique<Job>();
            job_->display = display_;
        }
        const std::size_t begin = job_->text.size();
        job_->text.append(text);
        job_->records.push_back({lineNumber_, begin, job_->text.size(), tooLong_});
        // 600 structure lines give jobs of 256, 256 and 88, the last pushed by finish.
        if (job_->records.size() == kJobRecords)
            flush();
    }
    void flush()
    {
        if (job_)
            queue_.push(std::move(job_));
    }

    std::string display_;
    JobQueue &queue_;
    std::unique_ptr<Job> job_;
    std::string carry_;
    bool tooLong_ = false;
    std::size_t lineNumber_ = 1;
    std::string fault_;
    bool crPending_ = false;
    bool skipLf_ = false;
};

} // namespace

// An empty note means there is nothing to report, and the worker then adds no message.
std::string_view pointNote(const StructureFigures &figures)
{
    switch (figures.point) {
    case StructureFigures::Point::NoGroups:
        return "no ionisable group and no charge; pI is NA";
    case StructureFigures::Point::OneSign:
        return "the charge keeps one sign at every pH, so there is no isoelectric point; pI is "
               "NA";
    default:
        return {};
    }
}

// Returns null with error set when the file cannot be read, is refused for its size (the limit
// given is 1 MiB) or holds a faulty rule; without a base the built-in table is extended.
std::shared_ptr<const GroupTable> readGroupFile(const std::string &path, const GroupTable *base,
                                                std::string &error)
{
    std::string text;
    if (!text::readSmallFile(path, std::size_t{1} << 20, "group file", text, error))
        return nullptr;
    RuleFault fault;
    std::shared_ptr<const GroupTable> table =
        GroupTable::read(text, base ? base : GroupTable::builtIn().get(), fault);
    if (!table)
        error =
            text::displayName(path) + ": line " + std::to_string(fault.line) + ": " + fault.reason;
    return table;
}

void computeStructures(const StructureRunOptions &options, const std::vector<std::string> &smiles,
                       unsigned threads, const std::atomic<bool> *stop, StructureBatch &out)
{
    const std::size_t n = smiles.size();
    const rows::OutputOptions &o = options.output;
    // Sized before any thread starts and not resized after, so each thread can write the entries
    // of its own range without a lock.
    out.structures.assign(n, Structure{});
    out.figures.assign(n, StructureFigures{});
    const auto work = [&](std::size_t from, std::size_t to) {
        StructureReader reader(options.table);
        // A stop is noticed between structures. Entries not reached keep an empty error, which
        // reads as ok(), and empty figure vectors, so a caller that stops must not take them for
        // results.
        for (std::size_t i = from; i < to && !(stop && stop->load(std::memory_order_relaxed));
             ++i) {
            StructureFigures &f = out.figures[i];
            if (!reader.read(smiles[i], out.structures[i])) {
                f.pI.assign(o.sets.size(), NAN);
                f.charge.assign(o.sets.size() * o.chargeAt.size(), NAN);
                continue;
            }
            computeFigures(out.structures[i], *options.table, o.sets, o.chargeAt, o.exact, f);
        }
    };
    const std::size_t workers = std::max<std::size_t>(1, std::min<std::size_t>(threads, n));
    // Rounded up: 10 structures on 4 threads give shares of 3, 3, 3 and 1. With 5 on 4 the share
    // is 2 and the last range would be 6 to 8, which the min calls cut to an empty one at 5.
    const std::size_t share = n == 0 ? 0 : (n + workers - 1) / workers;
    std::vector<std::thread> started;
    for (std::size_t w = 1; w < workers; ++w) {
        try {
            started.emplace_back(work, std::min(n, w * share), std::min(n, (w + 1) * share));
        } catch (const std::system_error &) {
            work(std::min(n, w * share), std::min(n, (w + 1) * share)); // here, then
        }
    }
    work(0, std::min(n, share));
    // The threads use this call's locals by reference, so they must be joined before it returns.
    for (std::thread &t : started)
        t.join();
}

// Splits off the first word as the SMILES and takes the rest, trimmed, as the name: "  CCO  ethyl
// alcohol " gives "CCO" and "ethyl alcohol". Both are views of line and last only as long as its
// text. A blank line returns false and leaves out untouched.
bool splitStructureLine(std::string_view line, StructureLine &out)
{
    std::size_t p = 0;
    while (p < line.size() && isBlank(line[p]))
        ++p;
    if (p == line.size())
        return false;
    std::size_t q = p;
    while (q < line.size() && !isBlank(line[q]))
        ++q;
    out.smiles = line.substr(p, q - p);
    while (q < line.size() && isBlank(line[q]))
        ++q;
    std::size_t e = line.size();
    while (e > q && isBlank(line[e - 1]))
        --e;
    out.name = line.substr(q, e - q);
    return true;
}

std::string groupsText(const Structure &structure, const GroupTable &table, const PkSet &set)
{
    std::string text;
    for (const ListedGroup &g : listGroups(structure, table, set)) {
        if (!text.empty())
            text += "; ";
        text += g.name;
        text += ' ';
        // A NaN pK marks a permanent charge. to_string writes the minus itself, so only the plus
        // is added.
        if (std::isnan(g.pk))
            text += (g.charge > 0 ? "+" : "") + std::to_string(g.charge);
        else
            text += g6(g.pk);
    }
    return text;
}

StructureRows::StructureRows(const StructureRunOptions &options) : options_(options)
{
    const rows::OutputOptions &o = options.output;
    // The order here must be the one writeRow writes in: the JSON format takes its keys from this
    // list by position, and the other formats rely on it for the header.
    columns_ = {"id", "atoms", "mass"};
    if (o.mono)
        columns_.push_back("mono_mass");
    for (const PkSet *set : o.sets)
        columns_.push_back("pI_" + std::string(set->name));
    // pH outside and scale inside, the layout of StructureFigures::charge, which writeRow runs
    // through from start to end.
    for (const double pH : o.chargeAt)
        for (const PkSet *set : o.sets)
            columns_.push_back("charge_pH" + rows::chargeColumnPh(pH) + "_" +
                               std::string(set->name));
    if (options.groups)
        for (const PkSet *set : o.sets)
            columns_.push_back("groups_" + std::string(set->name));
}

void StructureRows::writeHeader(std::string &out) const
{
    const rows::FormatInfo &format = rows::kFormats[static_cast<int>(options_.output.format)];
    if (!options_.output.header || !format.headerRow)
        return;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (i > 0)
            out += format.separator;
        out += columns_[i];
    }
    out += '\n';
}

// Appends one row to out. A null structure gives the missing marker for atoms, masses and groups,
// but figures must still be sized for all scales and pH values.
void StructureRows::writeRow(std::string_view id, const Structure *structure,
                             const StructureFigures &figures, std::string &out) const
{
    const rows::OutputOptions &o = options_.output;
    const rows::FormatInfo &format = rows::kFormats[static_cast<int>(o.format)];
    std::size_t column = 0;
    // Called once before each value. A separator of 0 stands for JSON, where it writes the brace
    // or comma and the key; otherwise it writes the separator before every column but the first.
    const auto lead = [&] {
        if (format.separator == 0) {
            out += column == 0 ? "{" : ",";
            text::appendJsonString(out, columns_[column]);
            out += ':';
        } else if (column > 0) {
            out += format.separator;
        }
        ++column;
    };
    char buffer[text::kNumberBufferSize];
    const auto number = [&](double x, char *(*write)(double, char *)) {
        if (std::isnan(x))
            out += format.missing;
        else
            out.append(buffer, write(x, buffer));
    };
    lead();
    format.appendText(out, id);
    lead();
    if (structure)
        out += std::to_string(structure->atoms);
    else
        out += format.missing;
    lead();
    number(structure ? structure->averageMass : NAN, text::formatG6);
    if (o.mono) {
        lead();
        number(structure ? structure->monoisotopicMass : NAN, text::formatFixed5);
    }
    for (std::size_t s = 0; s < o.sets.size(); ++s) {
        lead();
        const double pI = figures.pI[s];
        // An exact pI is written with the chosen number of decimals, the ten-step one in the short
        // form.
        if (std::isnan(pI))
            out += format.missing;
        else if (o.exact)
            out.append(buffer, text::formatFixed(pI, o.decimals, buffer));
        else
            out.append(buffer, text::formatG6(pI, buffer));
    }
    for (std::size_t k = 0; k < figures.charge.size(); ++k) {
        lead();
        number(figures.charge[k], text::formatG6);
    }
    if (options_.groups) {
        for (const PkSet *set : o.sets) {
            lead();
            if (structure)
                format.appendText(out, groupsText(*structure, *options_.table, *set));
            else
                out += format.missing;
        }
    }
    out += format.separator == 0 ? "}\n" : "\n";
}

// Returns 0, or 1 when the header cannot be written, an input has a fault or a structure is
// refused. A faulty input ends only its own reading; the next file is still read.
int runStructures(const StructureRunOptions &options, const std::vector<std::string> &files,
                  unsigned threads, text::Diagnostics &diagnostics, rows::RowOutput &output)
{
    const StructureRows rows(options);
    std::string header;
    rows.writeHeader(header);
    if (!header.empty() && !output.write(header))
        return 1;
    JobQueue queue(options, rows, threads, diagnostics, output);
    int status = 0;
    input::TextBlock block;
    block.data.reset(new char[kBlockSize]);
    for (std::size_t f = 0; f < files.size() && !output.failed(); ++f) {
        const std::string display = text::displayName(files[f]);
        input::InputReader reader(files[f], input::InputFormat::Lines, kBlockSize);
        // A new cutter for each file starts the line numbers at 1 and keeps a last line without a
        // line end from joining the next file.
        LineCutter cutter(display, queue);
        while (reader.next(block) && !output.failed()) {
            if (!cutter.add(cutter.skipLineFeed(block.text()), block.continues)) {
                cutter.finish();
                // The jobs still queued are written first, so that the fault's message comes after
                // the rows and messages of the lines before it.
                queue.drain();
                diagnostics.message(display + ": " + cutter.fault());
                status = 1;
                break;
            }
            if (block.continues)
                continue;
            if (block.fileEnd && !block.fault.empty()) {
                // A line cut off by the fault could still parse as a shorter, different structure,
                // so it is dropped and not computed.
                if (block.faultCutsRecord)
                    cutter.abandon();
                cutter.finish();
                queue.drain();
                diagnostics.message(display + ": " + text::oneLine(block.fault));
                status = 1;
                break;
            }
        }
        cutter.finish();
    }
    // The status is complete only once every job has been written, so this has to come before it
    // is read.
    queue.drain();
    return std::max(status, queue.status());
}

} // namespace velmora::structure
