// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the page's worker drives: one run of velmora-cli's reader, calculator and formatter over
// bytes that arrive in pieces (a file streamed from disk, or the text area's text), with the
// tallies of its pictures. Nothing here computes or formats on its own: every row, message and
// picture comes from the libraries velmora-cli is made of, so the page prints what it prints.

#include "analysis/modifiedcomposition.h"
#include "analysis/ownedpkset.h"
#include "input/bytesource.h"
#include "input/inputreader.h"
#include "rows/recordtally.h"
#include "rows/rowproducer.h"
#include "rows/runsetup.h"
#include "svg/geltally.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::web {

// The scales of the pK files the page has loaded, in their order; a run's sets point into them.
class LoadedScales
{
public:
    // The scale's name, or velmora-cli's message for the file (one line). A scale of a name
    // loaded already replaces that one, in its place.
    struct Loaded {
        std::string name;
        std::string error;
    };
    Loaded load(std::string_view text, const std::string &file);
    const PkSet *find(std::string_view name) const;
    const std::vector<std::shared_ptr<const OwnedPkSet>> &all() const { return scales_; }

private:
    std::vector<std::shared_ptr<const OwnedPkSet>> scales_;
    // Replaced scales, which the last run's session may still draw curves with.
    std::vector<std::shared_ptr<const OwnedPkSet>> retired_;
};

struct SessionOptions {
    input::InputFormat input = input::InputFormat::Fasta;
    bool proforma = false;
    bool exact = false;
    bool mono = false;
    std::vector<const PkSet *> sets; // in column order, at least one
    std::vector<double> chargeAt;    // as --charge-at, in column order
    FixedModifications fixed;        // as --fixed-mod
    int decimals = 4;                // as --decimals, of the exact pIs
    std::size_t gelSet = 0;          // as --gel-set: the index in sets of the gel's
    // The input's name as velmora-cli would be given it: in messages, the gel's title and the
    // id of a record without a header.
    std::string name;
    // The text is a later part of a file, from a record start on, whose rows follow another
    // session's: no header rows, and none of the checks of an input's start, which that
    // session makes. The records' places on the gel are kept for that session to draw.
    bool continuation = false;
};

// Bytes handed in by the page, read by the InputReader as a file's. The reader reads a block
// at a time, so the session lets it read only while a whole block and the reader's look-ahead
// are here, or the input has ended: it never sees an end that is not there.
class PendingBytes final : public input::ByteSource
{
public:
    // Room for n more bytes at the end; write there, then commit.
    char *room(std::size_t n);
    void commit(std::size_t n) { end_ += n; }
    std::size_t available() const { return end_ - begin_; }
    // All the bytes here, read at once; valid until the next room().
    std::string_view takeAll();
    // What the input ended in after the bytes here, and whether the text before it is whole;
    // thrown once they have been read.
    void failAfter(std::string fault, bool whole)
    {
        fault_ = std::move(fault);
        whole_ = whole;
    }

    std::size_t read(char *buffer, std::size_t capacity) override;
    std::uint64_t consumed() const override { return consumed_; }

private:
    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::uint64_t consumed_ = 0;
    std::string fault_;
    bool whole_ = false;
};

class Session final : private rows::OutputSink
{
public:
    // The first records, kept for their titration curves.
    static constexpr std::size_t kKeptRecords = 200;

    explicit Session(SessionOptions options);
    ~Session() override;
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    char *room(std::size_t n) { return pending_.room(n); }
    // n bytes written to room(): reads every block that is whole by now.
    void commit(std::size_t n);
    // No more bytes follow: the rest is read and the rows finished.
    void end();
    // The input cannot be read past the bytes given (a decoder's fault): the rows of what came
    // before, then the fault, as velmora-cli reports a read error. Unless the text is whole,
    // the record open at the fault gets no row.
    void fail(const std::string &fault, bool whole);

    // The page holds no more rows: those of the records read whole so far are made, and
    // nothing more is read. The rows of every format end at the same record.
    void stop();

    bool finished() const { return finished_; }
    // Whether the input ended in a fault (unreadable, empty, binary ...), not just bad records.
    bool faulted() const { return faulted_; }
    std::uint64_t records() const;
    std::uint64_t bytesRead() const { return pending_.consumed(); }

    // The table's column names, as velmora-cli's header row gives them.
    std::vector<std::string> columns() const;
    // What velmora-cli would have written so far in each format; taken, so that it leaves
    // the worker in pieces.
    std::string_view output(rows::Format format) const;
    void clearOutput();
    // velmora-cli's messages so far, without its name in front; taken.
    std::vector<std::string> takeMessages();
    // The records so far longer than a peptide-fitted scale of the run saw (rows::LongRecords),
    // and the run's note on them, once the counts of the other parts of the input are added.
    std::vector<std::uint64_t> longRecordCounts() const { return setup_.longRecords().counts(); }
    void addLongRecordCounts(const std::vector<std::uint64_t> &counts)
    {
        setup_.longRecords().add(counts);
    }
    std::string longRecordNote() const { return setup_.longRecords().note(); }

    // --plot's picture of a kept record (the first that has residues when record < 0); empty
    // when it has none or was not kept.
    std::string curve(long record) const;
    // The index of the record --plot would draw, or -1.
    long firstModelled() const;
    // --gel's picture of every record, or empty when none has residues.
    std::string gel() const;
    std::uint64_t gelDrawn() const;

    // A continuation's records for the gel, in input order: the gel's pI, the mass, and the
    // ids one after another, ended at idEnds.
    struct GelRecords {
        std::vector<double> pI;
        std::vector<double> mass;
        std::vector<std::uint32_t> idEnds;
        std::string ids;
    };
    const GelRecords &gelRecords() const;
    // Room for another session's records, in the shape of GelRecords, for the caller to fill;
    // then addGelRecords puts them on this session's gel after its own.
    struct GelRoom {
        double *pI;
        double *mass;
        std::uint32_t *idEnds;
        char *ids;
    };
    GelRoom gelRoom(std::size_t count, std::size_t idBytes);
    void addGelRecords(std::size_t count);

private:
    class Kept;
    class OtherFormats;
    class Gel;

    void deliver(rows::RowBuffer &rows, std::vector<std::string> &messages, int status) override;
    void readBlocks(bool all);
    void readBlocksGuarded(bool all);
    void stopOnFault(const std::string &what);
    void finish();

    SessionOptions options_;
    rows::RunSetup setup_;
    PendingBytes pending_;
    input::InputReader reader_;
    input::TextBlock block_;
    rows::RowProducer producer_;
    std::unique_ptr<Gel> gel_;
    std::unique_ptr<Kept> kept_;
    std::unique_ptr<OtherFormats> others_;
    rows::LongRecordTally longRecords_;
    rows::TallyGroup tallies_;
    std::string rows_[3];
    GelRecords gelRoom_;
    std::vector<std::string> messages_;
    bool ended_ = false;
    bool finished_ = false;
    bool faulted_ = false;
};

} // namespace velmora::web
