// SPDX-License-Identifier: Apache-2.0
#include "analysis/composition.h"
#include "input/inputerror.h"
#include "input/inputreader.h"
#include "input/recordparser.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using velmora::CompositionScanner;
using velmora::computeComposition;
using velmora::input::InputError;
using velmora::input::InputFormat;
using velmora::input::InputReader;
using velmora::input::RecordParser;
using velmora::input::RecordSink;

namespace {

// The tests here run one scheme: text is fed to a RecordParser in pieces of a chosen size, a sink
// turns its begin, sequence and end calls into a list of records, and that list must not depend on
// where the pieces were cut. The expected records come from a plain line-by-line reading of random
// texts, from a table of small cases, or from the same text parsed another way. The feeds must
// come in text order with one finish after the last, because a text without a final line end still
// has a record open. Further tests cover zero bytes, cut points, and words or ids at the length
// limit.
struct Seen {
    std::string id;
    std::int64_t residues;
    std::int64_t skipped;
    velmora::Composition composition;
};

// The mass is compared by its bytes, so two records are equal only if the sums are identical to
// the last bit. A parser or scanner that added the residues in an order depending on the pieces
// could fail here by a rounding difference.
bool operator==(const Seen &a, const Seen &b)
{
    const auto &x = a.composition;
    const auto &y = b.composition;
    return a.id == b.id && a.residues == b.residues && a.skipped == b.skipped &&
           std::memcmp(&x.mass, &y.mass, sizeof x.mass) == 0 && x.countAsp == y.countAsp &&
           x.countGlu == y.countGlu && x.countCys == y.countCys && x.countTyr == y.countTyr &&
           x.countHis == y.countHis && x.countLys == y.countLys && x.countArg == y.countArg;
}

// gtest prints records through this when a comparison fails. The residue counts are not printed
// and the mass has the stream's default precision, so two records that print alike can still
// differ.
std::ostream &operator<<(std::ostream &os, const Seen &s)
{
    return os << s.id << " " << s.residues << " " << s.skipped << " " << s.composition.mass;
}

// A record is appended only in end(), so one broken off by an error never shows up in seen. The
// zero byte test relies on this when it counts the delivered records.
class Collect : public velmora::input::RecordSink
{
public:
    void begin(std::string_view id) override
    {
        id_ = id;
        // A fresh scanner for each record; without it the counts and the mass of the previous
        // record would carry over.
        scanner_ = CompositionScanner();
    }
    bool sequence(std::string_view bytes) override
    {
        scanner_.add(bytes);
        return true;
    }
    void end() override
    {
        seen.push_back({id_, scanner_.residues(), scanner_.skipped(), scanner_.composition()});
    }
    std::vector<Seen> seen;

private:
    std::string id_;
    CompositionScanner scanner_;
};

// Piece must not be 0, or the loop would never advance. Every record is returned by value, so
// nothing in the result points into the text or the parser.
std::vector<Seen> parse(std::string_view text, std::size_t piece = std::string_view::npos,
                        InputFormat format = InputFormat::Fasta)
{
    RecordParser parser(format, "raw");
    Collect sink;
    // With 10 bytes and pieces of 4 the feeds start at 0, 4 and 8, and substr clips the last one
    // to 2 bytes. With npos the first feed takes everything and the step takes from past the size,
    // ending the loop. Empty text is never fed, only finished.
    for (std::size_t from = 0; from < text.size(); from += piece)
        parser.feed(text.substr(from, piece), sink);
    parser.finish(sink);
    return sink.seen;
}

// Records by the plain reading of the format: a line whose first character that is not white
// space is '>' opens a record, its first word is the id, the following lines are the sequence.
std::vector<Seen> reference(const std::string &text)
{
    std::vector<Seen> records;
    std::string id;
    std::string sequence;
    bool open = false;
    // Does nothing until a header has been seen, so text before the first header is dropped here,
    // where the parser would make a record of it. The random texts start with a header, so the two
    // do not part on this.
    const auto close = [&] {
        if (!open)
            return;
        const auto c = computeComposition(std::string_view(sequence));
        std::int64_t skipped = 0;
        // strchr also finds the terminating zero of its string, so a zero byte would pass as a
        // known letter without the second test. Lower-case letters, digits and a '>' inside a line
        // are skipped characters; white space is neither residue nor skipped.
        for (const char ch : sequence)
            skipped += !std::strchr("ACDEFGHIKLMNPQRSTVWYU \t\n\v\f\r", ch) || ch == '\0';
        records.push_back({id, c.total, skipped, c});
    };
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        // The line keeps its '\n', and a last line without one ends at the text's size. Only '\n'
        // ends a line here, although the parser also accepts a lone '\r'; the two agree because
        // randomFasta writes '\r' only in front of '\n'.
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(from, end - from);
        const std::size_t mark = line.find_first_not_of(" \t\n\v\f\r");
        if (mark != std::string::npos && line[mark] == '>') {
            close();
            const std::size_t first = line.find_first_not_of(" \t", mark + 1);
            const std::size_t last = line.find_first_of(" \t\r\n\v\f", first);
            // For ">  tr|Q9 x" mark is 0, first is 3 and last is 8, which gives the five
            // characters "tr|Q9". If the id runs to the end of the text, last is npos and substr
            // clips the huge count. A bare ">" at the end leaves first at npos, where substr would
            // throw, hence the test.
            id = first == std::string::npos ? "" : line.substr(first, last - first);
            sequence.clear();
            open = true;
        } else {
            sequence += line;
        }
        from = end;
    }
    // The last record has no header after it to close it.
    close();
    return records;
}

std::string randomFasta(std::mt19937_64 &random)
{
    // The order matters: the first 26 characters are the 20 amino acids, U and five lower-case
    // letters, and the loop below picks its regular letters from these alone.
    static const std::string alphabet = "ACDEFGHIKLMNPQRSTVWYUacdefxXBZ*-.0123456789 \t>";
    std::uniform_int_distribution<int> records(1, 12);
    std::uniform_int_distribution<int> length(0, 400);
    std::uniform_int_distribution<int> letter(0, static_cast<int>(alphabet.size()) - 1);
    std::uniform_int_distribution<int> coin(0, 9);
    std::string text;
    const int n = records(random);
    for (int r = 0; r < n; ++r) {
        if (coin(random) == 0)
            text += coin(random) < 5 ? " " : "\t \f";
        text += coin(random) == 0 ? "> " : ">";
        text += "id" + std::to_string(r);
        if (coin(random) < 5)
            text += " some description > with =signs";
        text += coin(random) < 3 ? "\r\n" : "\n";
        const int residues = length(random);
        for (int i = 0; i < residues; ++i) {
            // The regular letter is written before a possible stray one from the whole alphabet. A
            // stray '>' therefore never comes first on its line and cannot open a record by
            // accident.
            text += alphabet[static_cast<std::size_t>(letter(random)) % 26];
            if (coin(random) == 0)
                text += alphabet[static_cast<std::size_t>(letter(random))];
            if (i % 60 == 59)
                text += coin(random) < 3 ? "\r\n" : "\n";
        }
        // Two times in ten the line end is left out. Unless the sequence had just wrapped or blank
        // lines follow, the next '>' then falls inside a sequence line and is sequence, so a text
        // can hold fewer records than n.
        if (coin(random) < 8)
            text += "\n";
        if (coin(random) == 0)
            text += "\n\n";
    }
    return text;
}

TEST(RecordParser, RecordsAreTheLinesBetweenHeadersWhereverThePiecesAreCut)
{
    std::mt19937_64 random(5);
    for (int round = 0; round < 300; ++round) {
        const std::string text = randomFasta(random);
        const auto expected = reference(text);
        ASSERT_FALSE(expected.empty());
        // Pieces of one byte cut at every possible place, including inside an id and between '\r'
        // and '\n'; the other sizes mix cut and uncut lines.
        for (const std::size_t piece : {std::string_view::npos, std::size_t{1}, std::size_t{2},
                                        std::size_t{7}, std::size_t{64}, std::size_t{333}})
            ASSERT_EQ(parse(text, piece), expected) << "piece " << piece << "\n" << text;
    }
}

// ids and residues run in parallel, one entry for each expected record in text order.
struct Case {
    const char *name;
    std::string text;
    std::vector<std::string> ids;
    std::vector<std::int64_t> residues;
    InputFormat format = InputFormat::Fasta;
};

// gtest finds this by its name and argument type; without it a failing case would be printed as
// the raw bytes of the struct.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class RecordParserCases : public ::testing::TestWithParam<Case>
{
};

TEST_P(RecordParserCases, FindsTheRecords)
{
    const Case &c = GetParam();
    // The whole text and single bytes are the two extremes of cutting.
    for (const std::size_t piece : {std::string_view::npos, std::size_t{1}}) {
        const auto seen = parse(c.text, piece, c.format);
        std::vector<std::string> ids;
        std::vector<std::int64_t> residues;
        for (const Seen &s : seen) {
            ids.push_back(s.id);
            residues.push_back(s.residues);
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(residues, c.residues);
    }
}

// The numbers count residues, not characters: "GG>K" gives 3 because the mark is no residue, and
// the two bytes of a no-break space leave the '>' after them in the sequence, so "GG" and "K" make
// 3. In the Lines format the first word is id and sequence at once, so "PEPK note" gives 4 and
// ">x" gives 0. The names become test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordParserCases,
    ::testing::Values(
        Case{"RawSequenceIsOneRecordNamedAfterTheFile", "ACDE\nFGH\n", {"raw"}, {7}},
        Case{"RawWithoutFinalNewline", "GGG", {"raw"}, {3}},
        Case{"TextBeforeTheFirstHeaderIsARecordOfItsOwn", "GG\n>a\nK\n", {"raw", "a"}, {2, 1}},
        Case{"BlankLinesBeforeTheFirstHeaderAreNotARecord", "\n \r\n>a\nK\n", {"a"}, {1}},
        Case{"HeaderWithoutSequence", ">a\n>b\nKK\n>c", {"a", "b", "c"}, {0, 2, 0}},
        Case{"IdIsTheFirstWord", ">sp|P1|X desc ACDE\r\nGG\r\n", {"sp|P1|X"}, {2}},
        Case{"SpaceAfterTheMarkIsNotPartOfTheId", ">  tr|Q9 x\nG\n", {"tr|Q9"}, {1}},
        Case{"EmptyId", ">\nGG\n", {""}, {2}},
        Case{"MarkInsideALineIsSequence", ">a\nGG>K\n>b\nA", {"a", "b"}, {3, 1}},
        Case{"IndentedHeaders",
             ">a\nGG\n  >b x\nKK\n\t>c\nA\n \r\n\v>d",
             {"a", "b", "c", "d"},
             {2, 2, 1, 0}},
        Case{"IndentedHeaderAfterARawSequence", "GG\n >a\nK", {"raw", "a"}, {2, 1}},
        Case{"NoBreakSpaceIsNoWhiteSpace", ">a\nGG\n\xc2\xa0>K\n", {"a"}, {3}},
        Case{"WhiteSpaceOnlyIsNoRecord", " \n\t\r\n", {}, {}},
        Case{"LoneCrEndsLines", ">a\rACDEK\r>b x\rKKKK\r", {"a", "b"}, {5, 4}},
        Case{"CrBeforeAMarkStartsAHeader", "GG\r>a\rK", {"raw", "a"}, {2, 1}},
        Case{"LinesFirstWordIsIdAndSequence",
             "PEPK note\n\n \tACDE\r\nKK\rGxG y z\n",
             {"PEPK", "ACDE", "KK", "GxG"},
             {4, 4, 2, 2},
             InputFormat::Lines},
        Case{"LinesWithoutFinalLineEnd", "KK\nDD", {"KK", "DD"}, {2, 2}, InputFormat::Lines},
        Case{"LinesHeaderIsAWordToo", ">x y\nKK\n", {">x", "KK"}, {0, 2}, InputFormat::Lines},
        Case{"LinesWhiteSpaceOnlyIsNoRecord", " \n\t\r\n", {}, {}, InputFormat::Lines}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(RecordParser, WhiteSpaceAloneIsNoContent)
{
    EXPECT_FALSE(InputReader::hasContent(" \n\r\n\t\v\f"));
    EXPECT_TRUE(InputReader::hasContent("\n>"));
    // The length is given because a view made from the bare literal would stop at the zero and be
    // empty.
    EXPECT_TRUE(InputReader::hasContent(std::string_view("\0", 1)));
}

TEST(RecordParser, ZeroByteIsBinaryDataAndNamesTheRecord)
{
    // 20 is the full length of the literal, so the zero byte follows "AC" directly, in the middle
    // of the second record's sequence.
    const std::string inSequence = std::string(">first\nGG\n>second\nAC", 20) + '\0' + "DE\n";
    Collect sink;
    RecordParser parser(InputFormat::Fasta, "raw");
    try {
        parser.feed(inSequence, sink);
        FAIL() << "no error";
    } catch (const InputError &e) {
        EXPECT_NE(std::string(e.what()).find("record second"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("binary"), std::string::npos) << e.what();
    }
    // The record before it was complete and has been delivered.
    ASSERT_EQ(sink.seen.size(), 1u);
    EXPECT_EQ(sink.seen[0].id, "first");

    // The explicit lengths keep what follows the zero. The first text has it in the description,
    // the second inside the id.
    for (const std::string &text : {std::string(">a b\0c\nGG\n", 10), std::string(">a\0b\n", 5)}) {
        RecordParser header(InputFormat::Fasta, "raw");
        EXPECT_THROW(header.feed(text, sink), InputError);
    }
}

// Text cut where lastCut says and each side parsed on its own gives the records of the whole.
TEST(RecordParser, CutsFallBetweenRecords)
{
    std::mt19937_64 random(6);
    for (const InputFormat format : {InputFormat::Fasta, InputFormat::Lines}) {
        for (int round = 0; round < 200; ++round) {
            std::string text = randomFasta(random);
            // About a quarter of the '\n' become '\r', so cuts are also tried around lone '\r'
            // line ends and mixed ones.
            for (char &c : text)
                if (c == '\n' && random() % 4 == 0)
                    c = '\r';
            const auto whole = parse(text, std::string_view::npos, format);
            const std::size_t cut = RecordParser::lastCut(format, text.data(), text.size());
            // A cut at 0 leaves the left side empty, so there is nothing to compare.
            if (cut == 0)
                continue;
            auto parts =
                parse(std::string_view(text).substr(0, cut), std::string_view::npos, format);
            const auto rest =
                parse(std::string_view(text).substr(cut), std::string_view::npos, format);
            parts.insert(parts.end(), rest.begin(), rest.end());
            ASSERT_EQ(parts, whole) << text;
            // The search starts at the second byte to pass over a record that begins the text, so
            // its result is one less than the position in the text: a record at byte 5 is found at
            // 4. That first later start cannot lie beyond the last cut.
            const std::size_t first =
                RecordParser::firstRecordStart(format, text.data() + 1, text.size() - 1, false);
            ASSERT_LE(first + 1, cut);
        }
    }
}

// A peptide list's record reaches the sink as one piece, its word, which the sink may keep
// until the record ends (the ProForma scan reads it there), however the text was cut.
class WholeWords : public velmora::input::RecordSink
{
public:
    void begin(std::string_view id) override
    {
        id_ = id;
        pieces_ = 0;
    }
    bool sequence(std::string_view bytes) override
    {
        // Keeps the view and not a copy, on purpose: end() reads through it, so the parser has to
        // keep those bytes alive and unchanged until then.
        kept_ = bytes;
        ++pieces_;
        return false;
    }
    void end() override
    {
        EXPECT_EQ(pieces_, 1) << id_;
        EXPECT_EQ(std::string(kept_), id_);
        words.push_back(std::string(kept_));
    }
    std::vector<std::string> words;

private:
    std::string id_;
    std::string_view kept_;
    int pieces_ = 0;
};

TEST(RecordParser, ListWordIsOnePieceThatLastsToTheRecordsEnd)
{
    const std::string text = "PEPTIDE x\nS[Phospho]AK\r\n  [Acetyl]-KK-[Amidated]\tnote\nLAST";
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::string_view::npos}) {
        RecordParser parser(InputFormat::Lines, "raw");
        WholeWords sink;
        for (std::size_t from = 0; from < text.size(); from += piece) {
            // Each piece from a buffer of its own, gone once fed: a word cut across pieces is
            // the parser's own copy.
            const std::string copy = text.substr(from, piece);
            parser.feed(copy, sink);
        }
        // "LAST" has no line end, so its record can only be completed here, when the buffer it was
        // fed from is already gone.
        parser.finish(sink);
        EXPECT_EQ(sink.words, (std::vector<std::string>{"PEPTIDE", "S[Phospho]AK",
                                                        "[Acetyl]-KK-[Amidated]", "LAST"}))
            << piece;
    }
}

// A list's word is a sequence, however long: only its id is cut, and the next line is read.
TEST(RecordParser, ListWordLongerThanAnIdIsReadWholeUnderItsCutId)
{
    std::mt19937 rng(8);
    const std::size_t limit = RecordParser::kMaxIdLength;
    // The lengths are the longest word that is its own id, the first that is cut, and one several
    // times the limit.
    for (const std::size_t length : {limit, limit + 1, 3 * limit + 7}) {
        std::string word;
        for (std::size_t i = 0; i < length; ++i)
            word += "ACDEFGHIKLMNPQRSTVWYx"[rng() % 21];
        // The long word comes twice, once ended by a space and once by the end of the text, so
        // both ways of finishing it are tried. The short lines around it show that parsing goes on
        // normally.
        const std::string text = "PEPK\n" + word + " note\nGG\n" + word;
        const auto c = computeComposition(std::string_view(word));
        // The id is the first limit characters, which for the shortest length is the whole word.
        // Only the 'x' letters are no residues, so the skipped count is the length less the total.
        const Seen cut{word.substr(0, limit), c.total, static_cast<std::int64_t>(length) - c.total,
                       c};
        const std::vector<Seen> want = {parse("PEPK", 4, InputFormat::Lines).at(0), cut,
                                        parse("GG", 2, InputFormat::Lines).at(0), cut};
        // The word starts at byte 5, so the first cuts for limit - 3 and limit + 2 fall 8 and 3
        // bytes before the place where its id is cut.
        for (const std::size_t piece :
             {std::size_t{1000}, limit - 3, limit + 2, std::string_view::npos})
            EXPECT_EQ(parse(text, piece, InputFormat::Lines), want) << length << " " << piece;
    }
}

TEST(RecordParser, OverlongIdIsRefusedNotCut)
{
    const std::string text = ">" + std::string(RecordParser::kMaxIdLength + 1, 'x') + " desc\nGG\n";
    EXPECT_THROW(parse(text), InputError);
    EXPECT_THROW(parse(text, 4096), InputError);
    // An id of exactly the limit is still accepted, which fixes the boundary from both sides.
    const std::string longest = ">" + std::string(RecordParser::kMaxIdLength, 'x') + "\nGG\n";
    EXPECT_EQ(parse(longest).at(0).id.size(), RecordParser::kMaxIdLength);
    // The message quotes the id's start, wherever the pieces were cut.
    for (const std::size_t piece :
         {std::size_t{1000}, std::size_t{65536}, std::string_view::npos}) {
        try {
            parse(">ab" + std::string(RecordParser::kMaxIdLength, 'x') + "\nGG\n", piece);
            // Unlike FAIL, this does not leave the test, so the remaining piece sizes are still
            // tried.
            ADD_FAILURE() << "no error";
        } catch (const InputError &e) {
            // The quote is the first 40 characters of the id: "ab" and 38 of the 'x'.
            EXPECT_EQ(std::string(e.what()).substr(std::string(e.what()).find("starting")),
                      "starting ab" + std::string(38, 'x') + "...")
                << piece;
        }
    }
}

} // namespace
