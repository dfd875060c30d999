// SPDX-License-Identifier: Apache-2.0
// The page's session built natively, without a browser: bytes handed in pieces of any size give
// velmora-cli's rows, messages and pictures, byte for byte.
#include "web/session.h"

#include "analysis/pkset.h"
#include "tests/pkfiletext.h"
#include "tests/runner.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using velmora::findPkScale;
using velmora::rows::Format;
using velmora::web::LoadedScales;
using velmora::web::Session;
using velmora::web::SessionOptions;

namespace {

// A proteome of 2,000 records (some 450 KB, several of the session's 64 KiB blocks), with a
// record without residues, an id that TSV must escape and a record of letters the table lacks.
std::string proteome()
{
    std::mt19937 random(17);
    const char letters[] = "ACDEFGHIKLMNPQRSTVWYXBZU";
    std::string text = ">odd\tid first\nACDEFGHIKLMNPQRSTVWY\n>empty\n\n>none xyz\n123\n";
    for (int i = 0; i < 2000; ++i) {
        text += ">sp|P" + std::to_string(10000 + i) + "|PROT_" + std::to_string(i) + " protein\n";
        const std::size_t length = 20 + random() % 400;
        for (std::size_t at = 0; at < length; ++at) {
            text += letters[random() % (sizeof letters - 1)];
            if (at % 60 == 59)
                text += '\n';
        }
        text += '\n';
    }
    return text;
}

SessionOptions optionsFor(const std::string &name)
{
    SessionOptions options;
    options.sets = {findPkScale("EMBOSS"), findPkScale("Bjellqvist"), findPkScale("Velmora")};
    options.chargeAt = {7.4};
    options.name = name;
    return options;
}

// What the page gathers of one run: the three formats' text and the messages.
struct Output {
    std::string formats[3];
    std::vector<std::string> messages;
};

void take(Session &session, Output &out)
{
    for (const Format format : {Format::Tsv, Format::Csv, Format::Json})
        out.formats[static_cast<int>(format)] += session.output(format);
    session.clearOutput();
    for (std::string &message : session.takeMessages())
        out.messages.push_back(std::move(message));
}

// The bytes handed in `piece` at a time, as the worker hands a file's chunks in.
Output feed(Session &session, std::string_view bytes, std::size_t piece)
{
    Output out;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const std::size_t n = std::min(piece, bytes.size() - at);
        std::memcpy(session.room(n), bytes.data() + at, n);
        session.commit(n);
        take(session, out);
    }
    session.end();
    take(session, out);
    EXPECT_TRUE(session.finished());
    return out;
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        out.push_back(text.substr(from, at - from));
    return out;
}

class SessionPieces : public testing::TestWithParam<std::size_t>
{
};

TEST_P(SessionPieces, GiveTheCliRowsMessagesAndPictures)
{
    Scratch scratch;
    const std::string bytes = proteome();
    const std::string file = scratch.write("proteome.fa", bytes);
    Session session(optionsFor(file));
    Output out = feed(session, bytes, GetParam());
    // velmora-cli's last line; the page shows it once for all parts of the input.
    const std::string note = session.longRecordNote();
    ASSERT_FALSE(note.empty()); // the proteome's records are longer than any peptide
    out.messages.push_back("note: " + note);

    const std::vector<std::string> sets = {"-s", "EMBOSS",  "-s",          "Bjellqvist",
                                           "-s", "Velmora", "--charge-at", "7.4"};
    const char *formats[] = {"tsv", "csv", "json"};
    for (int f = 0; f < 3; ++f) {
        std::vector<std::string> args = sets;
        args.insert(args.end(), {"-f", formats[f], file});
        const RunResult cli = scratch.run(args);
        ASSERT_EQ(cli.status, 1) << cli.err; // the records without residues
        EXPECT_EQ(out.formats[f], cli.out) << formats[f];
        if (f == 0) {
            std::vector<std::string> messages;
            for (const std::string &line : lines(cli.err))
                messages.push_back(line.substr(std::strlen("velmora-cli: ")));
            EXPECT_EQ(out.messages, messages);
        }
    }
    EXPECT_EQ(session.records(), 2003u);

    std::vector<std::string> args = sets;
    args.insert(args.end(),
                {"--gel", scratch.path("gel.svg"), "--plot", scratch.path("plot.svg"), file});
    ASSERT_EQ(scratch.run(args).status, 1);
    EXPECT_EQ(session.gel(), Scratch::read(scratch.path("gel.svg")));
    EXPECT_EQ(session.curve(-1), Scratch::read(scratch.path("plot.svg")));
    EXPECT_EQ(session.firstModelled(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SessionPieces,
                         testing::Values(std::size_t{1}, std::size_t{4093},
                                         std::size_t{64 * 1024 + 7}, std::size_t{1} << 30),
                         [](const testing::TestParamInfo<std::size_t> &info) {
                             return info.param == std::size_t{1} << 30
                                        ? std::string("Whole")
                                        : "Bytes" + std::to_string(info.param);
                         });

std::size_t countLines(const std::string &text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A decoder's fault after some bytes: the rows of the records before it, the record open at the
// fault only when the text before the fault is whole, and the fault among the messages.
TEST(Session, FaultKeepsTheRowsBefore)
{
    const std::string bytes = proteome();
    const std::size_t cut = bytes.find(">sp|P11000|");
    const std::string before = bytes.substr(0, cut);
    const std::string broken = bytes.substr(0, cut + 40); // into the next record's sequence
    Session whole(optionsFor("p.fa"));
    const Output upToCut = feed(whole, before, 5000);
    for (const bool textWhole : {false, true}) {
        Session session(optionsFor("p.fa"));
        Output out;
        std::memcpy(session.room(broken.size()), broken.data(), broken.size());
        session.commit(broken.size());
        session.fail("corrupt data", textWhole);
        take(session, out);
        EXPECT_TRUE(session.finished());
        EXPECT_TRUE(session.faulted());
        const std::string &tsv = out.formats[0];
        EXPECT_EQ(countLines(tsv), countLines(upToCut.formats[0]) + (textWhole ? 1 : 0));
        EXPECT_EQ(tsv.substr(0, upToCut.formats[0].size()), upToCut.formats[0]);
        ASSERT_FALSE(out.messages.empty());
        EXPECT_NE(out.messages.back().find("corrupt data"), std::string::npos)
            << out.messages.back();
    }
}

// The page's budget reached: the rows of every format end at the same record, the one the
// session counts.
TEST(Session, StopEndsEveryFormatAtOneRecord)
{
    const std::string bytes = proteome();
    Session session(optionsFor("p.fa"));
    Output out;
    const std::size_t half = bytes.size() / 2;
    std::memcpy(session.room(half), bytes.data(), half);
    session.commit(half);
    session.stop();
    take(session, out);
    EXPECT_TRUE(session.finished());
    const std::size_t rows = countLines(out.formats[0]) - 1; // a header row
    EXPECT_GT(rows, 100u);
    EXPECT_EQ(countLines(out.formats[1]) - 1, rows);
    EXPECT_EQ(countLines(out.formats[2]), rows);
    EXPECT_EQ(session.records(), rows);
    // Bytes after the stop change nothing.
    std::memcpy(session.room(16), bytes.data() + half, 16);
    session.commit(16);
    session.end();
    take(session, out);
    EXPECT_EQ(countLines(out.formats[0]) - 1, rows);
}

// A file read in two parts by two sessions, the second a continuation from a record start: the
// two outputs one after the other are the whole file's, and the first session's gel, given the
// second's records, is the whole file's gel.
TEST(Session, ContinuationsPutBackTheWholeRun)
{
    const std::string bytes = proteome();
    const std::size_t split = bytes.find(">sp|P11200|");
    Session whole(optionsFor("p.fa"));
    const Output all = feed(whole, bytes, 70000);

    Session first(optionsFor("p.fa"));
    const Output a = feed(first, std::string_view(bytes).substr(0, split), 70000);
    SessionOptions options = optionsFor("p.fa");
    options.continuation = true;
    Session second(options);
    const Output b = feed(second, std::string_view(bytes).substr(split), 70000);
    for (int f = 0; f < 3; ++f)
        EXPECT_EQ(a.formats[f] + b.formats[f], all.formats[f]) << f;

    const Session::GelRecords &records = second.gelRecords();
    const std::size_t count = records.pI.size();
    ASSERT_GT(count, 0u);
    const Session::GelRoom room = first.gelRoom(count, records.ids.size());
    std::copy(records.pI.begin(), records.pI.end(), room.pI);
    std::copy(records.mass.begin(), records.mass.end(), room.mass);
    std::copy(records.idEnds.begin(), records.idEnds.end(), room.idEnds);
    std::copy(records.ids.begin(), records.ids.end(), room.ids);
    first.addGelRecords(count);
    EXPECT_EQ(first.gel(), whole.gel());
    EXPECT_EQ(first.gelDrawn(), whole.gelDrawn());
}

// The page's pK files: a scale of a name loaded already replaces that one in its place, and a
// session made with the old one still draws with it.
TEST(LoadedScales, ReplaceInPlaceAndKeepTheOldForItsSession)
{
    LoadedScales scales;
    EXPECT_EQ(scales.load(velmora::testfiles::completePkFile("lab"), "lab.pk").name, "lab");
    EXPECT_EQ(scales.load(velmora::testfiles::completePkFile("other"), "other.pk").name, "other");
    const LoadedScales::Loaded bad = scales.load("name x\nasp x\n", "bad.pk");
    EXPECT_EQ(bad.error, "bad.pk:2: 'asp' value 'x' is not a finite number");
    ASSERT_EQ(scales.all().size(), 2u);

    const velmora::PkSet *old = scales.find("lab");
    ASSERT_NE(old, nullptr);
    SessionOptions options = optionsFor("p.fa");
    options.sets = {old};
    Session session(options);
    EXPECT_EQ(
        scales.load(velmora::testfiles::completePkFile("LAB", {{"asp", "3.1"}}), "lab2.pk").name,
        "LAB");
    ASSERT_EQ(scales.all().size(), 2u);
    EXPECT_EQ(scales.all()[0]->name(), "LAB");
    EXPECT_EQ(scales.find("LAB")->pkAsp, 3.1);
    EXPECT_EQ(old->pkAsp, 3.9);
    const Output out = feed(session, ">a\nACDEFGHIK\n", 3);
    EXPECT_EQ(out.formats[0].substr(0, out.formats[0].find('\n')),
              "id\tresidues\tskipped\tmass\tpI_lab\tcharge_pH7.4_lab");
    EXPECT_NE(session.curve(0).find(">lab, pI "), std::string::npos);
}

} // namespace
