// SPDX-License-Identifier: Apache-2.0
#include "analysis/composition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace velmora {
namespace {

std::uint64_t bitsOf(double x)
{
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// The same text as bytes: UTF-8, so that a character outside the BMP stays one character.
std::string toUtf8(const std::u16string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The straightforward reading: every code unit tested against the 21 letters in table order.
struct Reference {
    Composition composition;
    std::int64_t whitespace = 0;
    std::int64_t units = 0;
};

template <typename CharT> void referenceScan(Reference &ref, const std::basic_string<CharT> &text)
{
    Composition &c = ref.composition;
    int *const tallies[7] = {&c.countAsp, &c.countGlu, &c.countCys, &c.countTyr,
                             &c.countHis, &c.countLys, &c.countArg};
    for (const CharT unit : text) {
        const auto code =
            static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<CharT>>(unit));
        ++ref.units;
        if (code == ' ' || code == '\t' || code == '\n' || code == '\v' || code == '\f' ||
            code == '\r')
            ++ref.whitespace;
        for (int row = 0; row < 21; ++row) {
            if (code == static_cast<std::uint32_t>(kResidues[row].letter)) {
                c.mass = kResidues[row].mass + c.mass;
                ++c.total;
                if (c.first == 0)
                    c.first = kResidues[row].letter;
                c.last = kResidues[row].letter;
                if (row < 7)
                    ++*tallies[row];
            }
        }
    }
}

template <typename CharT> Composition reference(const std::basic_string<CharT> &text)
{
    Reference ref;
    referenceScan(ref, text);
    return ref.composition;
}

void expectSame(const Composition &got, const Composition &want)
{
    EXPECT_EQ(got.total, want.total);
    EXPECT_EQ(got.countAsp, want.countAsp);
    EXPECT_EQ(got.countGlu, want.countGlu);
    EXPECT_EQ(got.countCys, want.countCys);
    EXPECT_EQ(got.countTyr, want.countTyr);
    EXPECT_EQ(got.countHis, want.countHis);
    EXPECT_EQ(got.countLys, want.countLys);
    EXPECT_EQ(got.countArg, want.countArg);
    EXPECT_EQ(bitsOf(got.mass), bitsOf(want.mass))
        << "mass " << got.mass << " instead of " << want.mass;
    EXPECT_EQ(got.first, want.first);
    EXPECT_EQ(got.last, want.last);
}

struct CompositionCase {
    const char *name;
    std::u16string text;
    int total;
    std::array<int, 7> tallies; // Asp, Glu, Cys, Tyr, His, Lys, Arg
    double mass;
};

void PrintTo(const CompositionCase &c, std::ostream *os)
{
    *os << c.name;
}

class CompositionTable : public ::testing::TestWithParam<CompositionCase>
{
};

void expectCase(const Composition &c, const CompositionCase &want)
{
    EXPECT_EQ(c.total, want.total);
    const std::array<int, 7> tallies = {c.countAsp, c.countGlu, c.countCys, c.countTyr,
                                        c.countHis, c.countLys, c.countArg};
    EXPECT_EQ(tallies, want.tallies);
    EXPECT_NEAR(c.mass, want.mass, 1e-9);
}

TEST_P(CompositionTable, SixteenBitUnits)
{
    const CompositionCase &want = GetParam();
    expectCase(computeComposition(std::u16string_view(want.text)), want);
}

TEST_P(CompositionTable, Utf8Bytes)
{
    const CompositionCase &want = GetParam();
    const std::string bytes = toUtf8(want.text);
    expectCase(computeComposition(std::string_view(bytes)), want);
}

TEST_P(CompositionTable, BothWidthsAgreeBitForBit)
{
    const CompositionCase &want = GetParam();
    const std::string bytes = toUtf8(want.text);
    expectSame(computeComposition(std::string_view(bytes)),
               computeComposition(std::u16string_view(want.text)));
}

constexpr std::array<int, 7> kNone = {0, 0, 0, 0, 0, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    Cases, CompositionTable,
    ::testing::Values(
        CompositionCase{"Empty", u"", 0, kNone, 18.01524},
        CompositionCase{"LowerCaseOnly", u"acdefghiklmnpqrstvwy", 0, kNone, 18.01524},
        CompositionCase{
            "AllTwenty", u"ACDEFGHIKLMNPQRSTVWY", 20, {1, 1, 1, 1, 1, 1, 1}, 2395.73584},
        // A different count per tally, so a tally fed by the wrong letter shows.
        CompositionCase{"TalliesApart",
                        u"DEECCCYYYYHHHHHKKKKKKRRRRRRR",
                        28,
                        {1, 2, 3, 4, 5, 6, 7},
                        18.01524 + 115.0886 + 2 * 129.1155 + 3 * 103.1388 + 4 * 163.176 +
                            5 * 137.1411 + 6 * 128.1741 + 7 * 156.1875},
        CompositionCase{"Glycines", u"GGG", 3, kNone, 189.17094},
        CompositionCase{"IsoleucineLeucine", u"ILIL", 4, kNone, 470.65284},
        CompositionCase{"Leucines", u"LLLL", 4, kNone, 470.65284},
        CompositionCase{"NotResidues",
                        u"BJOXZ bjoxz 0123456789 .,;:!?-_()[]{}<>/\\'\"@#$%^&*+=|~`\t\r\n", 0,
                        kNone, 18.01524},
        CompositionCase{"Selenocysteine", u"U", 1, kNone, 159.06524},
        CompositionCase{"WordsCount",
                        u"pK values in Da",
                        2,
                        {1, 0, 0, 0, 0, 1, 0},
                        18.01524 + 128.1741 + 115.0886},
        // Units whose low byte is a residue letter: U+0144 (0x44 'D'), U+0147 ('G'), U+4B4B ('K').
        CompositionCase{"LowByteIsNotALetter", u"\u0144\u0147\u4B4B\u00C4\u00E9\uFF24", 0, kNone,
                        18.01524},
        // U+10044: its low surrogate is 0xDC44, whose low byte is 'D'.
        CompositionCase{"OutsideTheBmp", u"A\U00010044A", 2, kNone, 18.01524 + 2 * 71.0788},
        CompositionCase{"NulInside", std::u16string(u"G\0G", 3), 2, kNone, 18.01524 + 2 * 57.0519}),
    [](const ::testing::TestParamInfo<CompositionCase> &info) {
        return std::string(info.param.name);
    });

struct LetterCase {
    char letter;
    double mass; // average residue mass, Da
    int tally;   // index in Asp, Glu, Cys, Tyr, His, Lys, Arg; -1 for none
};

void PrintTo(const LetterCase &c, std::ostream *os)
{
    *os << c.letter;
}

class EachLetter : public ::testing::TestWithParam<LetterCase>
{
};

TEST_P(EachLetter, WeighsAndTalliesOneResidue)
{
    const LetterCase &row = GetParam();
    const char text[] = {'x', row.letter, '\n'};
    const char16_t units[] = {u'x', static_cast<char16_t>(row.letter), u'\n'};
    std::array<int, 7> tallies{};
    if (row.tally >= 0)
        tallies[static_cast<std::size_t>(row.tally)] = 1;
    for (const Composition &c : {computeComposition(std::string_view(text, 3)),
                                 computeComposition(std::u16string_view(units, 3))}) {
        EXPECT_EQ(c.total, 1);
        EXPECT_EQ((std::array<int, 7>{c.countAsp, c.countGlu, c.countCys, c.countTyr, c.countHis,
                                      c.countLys, c.countArg}),
                  tallies);
        EXPECT_EQ(c.mass, 18.01524 + row.mass);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ResidueTable, EachLetter,
    ::testing::Values(
        LetterCase{'D', 115.0886, 0}, LetterCase{'E', 129.1155, 1}, LetterCase{'C', 103.1388, 2},
        LetterCase{'Y', 163.176, 3}, LetterCase{'H', 137.1411, 4}, LetterCase{'K', 128.1741, 5},
        LetterCase{'R', 156.1875, 6}, LetterCase{'M', 131.1926, -1}, LetterCase{'F', 147.1766, -1},
        LetterCase{'L', 113.1594, -1}, LetterCase{'V', 99.1326, -1}, LetterCase{'A', 71.0788, -1},
        LetterCase{'G', 57.0519, -1}, LetterCase{'Q', 128.1307, -1}, LetterCase{'N', 114.1038, -1},
        LetterCase{'I', 113.1594, -1}, LetterCase{'W', 186.2132, -1}, LetterCase{'S', 87.0782, -1},
        LetterCase{'T', 101.1051, -1}, LetterCase{'U', 141.05, -1}, LetterCase{'P', 97.1167, -1}),
    [](const ::testing::TestParamInfo<LetterCase> &info) {
        return std::string(1, info.param.letter);
    });

TEST(Composition, IsoleucineAndLeucineGiveTheSameMassBitForBit)
{
    EXPECT_EQ(bitsOf(computeComposition(std::string_view("ILIL")).mass),
              bitsOf(computeComposition(std::string_view("LLLL")).mass));
}

TEST(Composition, MassIsTheRunningSumInTextOrder)
{
    // Same letters, other order: the last bits may differ, and must follow the order given.
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "WGAU";
    const std::string sorted =
        std::string(40, 'A') + std::string(40, 'G') + std::string(40, 'U') + std::string(40, 'W');
    expectSame(computeComposition(std::string_view(text)), reference(text));
    expectSame(computeComposition(std::string_view(sorted)), reference(sorted));
}

// Random texts: residue letters, letters that are not residues, white space, other bytes, and
// (for 16-bit units) units whose low byte is a residue letter.
class RandomText
{
public:
    explicit RandomText(std::uint64_t seed) : rng_(seed) {}

    template <typename CharT> std::basic_string<CharT> make(std::size_t length, int residueShare)
    {
        static const char kLetters[] = "ACDEFGHIKLMNPQRSTVWYU";
        static const char kOther[] = "BJOXZacdegkxyz0123456789 \t\n\r\v\f.,*>|-";
        std::basic_string<CharT> text(length, CharT{});
        for (std::size_t at = 0; at < length; ++at) {
            CharT &unit = text[at];
            // Now and then a run of one unit, long enough to fill a counter on its own.
            if (at > 0 && rng_() % 512 == 0) {
                const std::size_t run = std::min<std::size_t>(length - at, 60 + rng_() % 140);
                std::fill_n(text.begin() + static_cast<std::ptrdiff_t>(at), run, text[at - 1]);
                at += run - 1;
                continue;
            }
            const int roll = static_cast<int>(rng_() % 100);
            if (roll < residueShare) {
                unit = static_cast<CharT>(kLetters[rng_() % 21]);
            } else if (roll < residueShare + (100 - residueShare) / 2) {
                unit = static_cast<CharT>(kOther[rng_() % (sizeof kOther - 1)]);
            } else if (sizeof(CharT) == 1 || rng_() % 2 == 0) {
                unit = static_cast<CharT>(rng_() % 256);
            } else {
                unit = static_cast<CharT>(kLetters[rng_() % 21] + 256 * (1 + rng_() % 255));
            }
        }
        return text;
    }

    std::mt19937_64 &engine() { return rng_; }

private:
    std::mt19937_64 rng_;
};

std::vector<std::size_t> lengths(std::mt19937_64 &rng)
{
    std::vector<std::size_t> out;
    for (std::size_t n = 0; n <= 130; ++n) // every group and flush boundary of a short text
        out.push_back(n);
    for (int i = 0; i < 60; ++i)
        out.push_back(131 + rng() % 20000);
    out.push_back(150'000);
    out.push_back(1'000'003);
    out.push_back(4'200'007); // a mass past 2^28 Da
    return out;
}

template <typename CharT> void checkFastPathAgainstReference(std::uint64_t seed)
{
    RandomText random(seed);
    std::mt19937_64 rng(seed ^ 0x5eed);
    for (const std::size_t length : lengths(rng)) {
        const int share = length > 100'000 ? 95 : static_cast<int>(rng() % 101);
        const std::basic_string<CharT> text = random.make<CharT>(length, share);
        SCOPED_TRACE(::testing::Message() << "length " << length << ", residue share " << share);
        expectSame(computeComposition(std::basic_string_view<CharT>(text)), reference(text));
        if (::testing::Test::HasFailure())
            return;
    }
}

TEST(CompositionFastPath, BytesMatchThePlainLoop)
{
    checkFastPathAgainstReference<char>(1);
}

TEST(CompositionFastPath, SixteenBitUnitsMatchThePlainLoop)
{
    checkFastPathAgainstReference<char16_t>(2);
}

TEST(CompositionFastPath, ResiduesOnlyMatchThePlainLoop)
{
    RandomText random(3);
    for (const std::size_t length : {8u, 64u, 4096u, 300'001u}) {
        const std::string text = random.make<char>(length, 100);
        expectSame(computeComposition(std::string_view(text)), reference(text));
    }
}

TEST(CompositionScanner, PiecesGiveTheSameAsTheWholeText)
{
    RandomText random(4);
    std::mt19937_64 &rng = random.engine();
    for (int round = 0; round < 40; ++round) {
        const std::size_t length = round < 4 ? 200'000 : rng() % 5000;
        // Code units below 256 mean the same as a byte or as a 16-bit unit, so pieces may mix.
        const std::string text = random.make<char>(length, static_cast<int>(rng() % 101));
        Reference want;
        referenceScan(want, text);

        CompositionScanner scanner;
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t piece =
                std::min<std::size_t>(text.size() - at, rng() % 4 == 0 ? 0 : rng() % 300);
            if (rng() % 2 == 0) {
                scanner.add(std::string_view(text).substr(at, piece));
            } else {
                std::u16string units;
                for (std::size_t i = at; i < at + piece; ++i)
                    units += static_cast<char16_t>(static_cast<unsigned char>(text[i]));
                scanner.add(std::u16string_view(units));
            }
            at += piece;
        }
        SCOPED_TRACE(::testing::Message() << "round " << round << ", length " << length);
        expectSame(scanner.composition(), want.composition);
        expectSame(scanner.composition(), computeComposition(std::string_view(text)));
        EXPECT_EQ(scanner.residues(), want.composition.total);
        EXPECT_EQ(scanner.skipped(), want.units - want.composition.total - want.whitespace);
        if (HasFailure())
            return;
    }
}

TEST(CompositionScanner, SkippedCountsWhatIsNeitherResidueNorWhiteSpace)
{
    CompositionScanner scanner;
    scanner.add(std::string_view("AC Dx\t1\r\n"));
    scanner.add(std::u16string_view(u"\u0144B \v\f\U00010044"));
    EXPECT_EQ(scanner.residues(), 3);
    // x, 1, U+0144, B and both surrogates.
    EXPECT_EQ(scanner.skipped(), 6);
}

struct EndsCase {
    const char *name;
    std::vector<std::u16string> pieces;
    char first;
    char last;
};

void PrintTo(const EndsCase &c, std::ostream *os)
{
    *os << c.name;
}

class CompositionEnds : public ::testing::TestWithParam<EndsCase>
{
};

TEST_P(CompositionEnds, AreTheFirstAndLastResidueLetters)
{
    const EndsCase &row = GetParam();
    CompositionScanner units;
    CompositionScanner bytes;
    for (const std::u16string &piece : row.pieces) {
        units.add(std::u16string_view(piece));
        bytes.add(std::string_view(toUtf8(piece)));
    }
    EXPECT_EQ(units.composition().first, row.first);
    EXPECT_EQ(units.composition().last, row.last);
    EXPECT_EQ(bytes.composition().first, row.first);
    EXPECT_EQ(bytes.composition().last, row.last);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CompositionEnds,
    ::testing::Values(
        EndsCase{"Empty", {}, 0, 0}, EndsCase{"OnlySkipped", {u"xb 12\n", u"", u"\u0141"}, 0, 0},
        EndsCase{"OneResidue", {u"  m K\n"}, 'K', 'K'},
        EndsCase{"SkippedAroundTheEnds", {u">x\nAKLD*\r\n"}, 'A', 'D'},
        EndsCase{"LastInAnEarlierPiece", {u"SAM", u"  ", u"\n", u"x1"}, 'S', 'M'},
        EndsCase{"FirstInALaterPiece", {u"", u"b\n", u"\tPE", u"E"}, 'P', 'E'},
        EndsCase{"PieceOfOneResidue", {u"G", u"\n", u"D"}, 'G', 'D'},
        // Units above 0xFF whose low byte is a residue letter are skipped, not taken for it.
        EndsCase{"WideUnitsAreNotLetters", {u"\u0141TE\u0145"}, 'T', 'E'},
        EndsCase{"LowerCaseIsSkipped", {u"aVk", u"Yd"}, 'V', 'Y'}),
    [](const ::testing::TestParamInfo<EndsCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace velmora
