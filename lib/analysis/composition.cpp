// SPDX-License-Identifier: Apache-2.0
#include "analysis/composition.h"

#include <cmath>
#include <cstring>
#include <type_traits>

// Why this is not a plain loop: the mass must equal the plain running sum, rounded after every
// addition, and a chain of dependent floating-point additions caps a scan at one residue per
// addition latency. While the sum stays inside one binade [2^e, 2^(e+1)), every rounded partial
// sum is a whole multiple of that binade's ulp u, and adding a residue mass m gives exactly
// (a + q) * u, q being m / u rounded to the nearest whole number, unless m / u lies exactly
// halfway (round-half-even would then look at a). Inside a binade the sum is integer arithmetic,
// which does not care about order: eight units are summed that way and kept only if the sum
// stays in the binade it started in; the group that crosses is redone one addition at a time.

namespace velmora {
namespace {

// {quanta of the unit's mass in the current binade, packed counters}, added in one vector add.
typedef std::uint64_t Pair __attribute__((vector_size(16)));

constexpr int kGroup = 8;
constexpr int kGroupsPerFlush = 7; // at most 56 units per flush: the 6-bit counters never carry
constexpr int kFieldBits = 6;
constexpr int kFields = 9; // total, seven tallies, white space
constexpr int kWhitespaceField = 8;
constexpr int kOneBiased = 1023; // biased exponent of 1.0
// Binades 2^4 .. 2^47 Da: every sum starts at 18 Da, and 2^47 Da is far past any text. From
// 2^4 up, eight quanta cannot overflow 64 bits.
constexpr int kLowBinade = 4;
constexpr int kHighBinade = 48;
constexpr std::uint64_t kImplicitBit = std::uint64_t{1} << 52;

struct Tables {
    alignas(16) Pair pairs[kHighBinade - kLowBinade][256] = {};
    bool exact[kHighBinade - kLowBinade] = {}; // no residue mass is a halfway case there
    std::uint64_t packed[256] = {};
    double mass[256] = {}; // 0.0 for a non-residue: adding it leaves the sum as it is

    Tables()
    {
        for (const char space : {' ', '\t', '\n', '\v', '\f', '\r'})
            packed[static_cast<unsigned char>(space)] = std::uint64_t{1}
                                                        << (kFieldBits * kWhitespaceField);
        for (int row = 0; row < 21; ++row) {
            const auto code = static_cast<unsigned char>(kResidues[row].letter);
            // The first seven rows are the tallied residues, in Composition order.
            packed[code] = 1 | (row < 7 ? std::uint64_t{1} << (kFieldBits * (row + 1)) : 0);
            mass[code] = kResidues[row].mass;
        }
        for (int e = kLowBinade; e < kHighBinade; ++e) {
            bool noHalfway = true;
            for (int code = 0; code < 256; ++code) {
                const double scaled = std::ldexp(mass[code], 52 - e); // m / u, exactly
                if (scaled - std::floor(scaled) == 0.5)
                    noHalfway = false;
                pairs[e - kLowBinade][code] =
                    Pair{static_cast<std::uint64_t>(std::nearbyint(scaled)), packed[code]};
            }
            exact[e - kLowBinade] = noHalfway;
        }
    }
};

const Tables &tables()
{
    static const Tables instance;
    return instance;
}

template <typename CharT> inline unsigned indexOf(CharT c)
{
    const auto code = static_cast<std::make_unsigned_t<CharT>>(c);
    if constexpr (sizeof(CharT) == 1)
        return code;
    else
        return code < 256 ? code : 0u; // code 0 is neither a residue nor white space
}

inline void unpack(std::int64_t counts[kFields], std::uint64_t packed)
{
    for (int i = 0; i < kFields; ++i)
        counts[i] += static_cast<std::int64_t>((packed >> (kFieldBits * i)) & 0x3F);
}

} // namespace

template <typename CharT> void CompositionScanner::scan(const CharT *p, const CharT *end)
{
    const Tables &t = tables();
    // A peptide: from a small sum, a group of eight leaves its binade nearly always, so the
    // plain running sum is taken at once.
    if (end - p <= 32 && mass_ < 1024.0) {
        double mass = mass_;
        std::uint64_t packed = 0;
        for (; p < end; ++p) {
            const unsigned i = indexOf(*p);
            mass = t.mass[i] + mass;
            packed += t.packed[i];
        }
        mass_ = mass;
        unpack(counts_, packed);
        return;
    }
    std::uint64_t packed = 0;
    int groups = 0;
    auto countGroup = [&] {
        if (++groups == kGroupsPerFlush) {
            unpack(counts_, packed);
            packed = 0;
            groups = 0;
        }
    };
    while (end - p >= kGroup) {
        std::uint64_t bits;
        std::memcpy(&bits, &mass_, sizeof bits);
        const int e = static_cast<int>(bits >> 52) - kOneBiased;
        if (e >= kLowBinade && e < kHighBinade && t.exact[e - kLowBinade]) {
            const Pair *pair = t.pairs[e - kLowBinade];
            std::uint64_t mantissa = (bits & (kImplicitBit - 1)) | kImplicitBit;
            while (end - p >= kGroup) {
                const Pair g = ((pair[indexOf(p[0])] + pair[indexOf(p[1])]) +
                                (pair[indexOf(p[2])] + pair[indexOf(p[3])])) +
                               ((pair[indexOf(p[4])] + pair[indexOf(p[5])]) +
                                (pair[indexOf(p[6])] + pair[indexOf(p[7])]));
                if (mantissa + g[0] >= 2 * kImplicitBit)
                    break;
                mantissa += g[0];
                packed += g[1];
                p += kGroup;
                countGroup();
            }
            bits = (bits & ~(kImplicitBit - 1)) | (mantissa & (kImplicitBit - 1));
            std::memcpy(&mass_, &bits, sizeof bits);
            if (end - p < kGroup)
                break;
        }
        // The group that leaves the binade: the plain running sum. (Stopping right after the
        // crossing costs more in mispredicted branches than the few extra additions.)
        for (const CharT *stop = p + kGroup; p < stop; ++p) {
            const unsigned i = indexOf(*p);
            mass_ = t.mass[i] + mass_;
            packed += t.packed[i];
        }
        countGroup();
    }
    for (; p < end; ++p) {
        const unsigned i = indexOf(*p);
        mass_ = t.mass[i] + mass_;
        packed += t.packed[i];
    }
    unpack(counts_, packed);
}

// Only the ends of a piece are looked at, unless it holds no residue at all.
template <typename CharT> void CompositionScanner::findEnds(const CharT *begin, const CharT *end)
{
    const Tables &t = tables();
    const auto residueAt = [&](const CharT *p) {
        return (t.packed[indexOf(*p)] & 1) != 0 ? static_cast<char>(indexOf(*p)) : '\0';
    };
    if (first_ == 0) {
        const CharT *p = begin;
        while (p < end && residueAt(p) == 0)
            ++p;
        if (p == end)
            return;
        first_ = residueAt(p);
    }
    for (const CharT *q = end; q != begin;) {
        --q;
        if (const char residue = residueAt(q)) {
            last_ = residue;
            return;
        }
    }
}

void CompositionScanner::add(std::basic_string_view<char> text)
{
    units_ += static_cast<std::int64_t>(text.size());
    scan(text.data(), text.data() + text.size());
    findEnds(text.data(), text.data() + text.size());
}

void CompositionScanner::add(std::basic_string_view<char16_t> text)
{
    units_ += static_cast<std::int64_t>(text.size());
    scan(text.data(), text.data() + text.size());
    findEnds(text.data(), text.data() + text.size());
}

Composition CompositionScanner::composition() const
{
    Composition c;
    c.total = static_cast<int>(counts_[0]);
    c.countAsp = static_cast<int>(counts_[1]);
    c.countGlu = static_cast<int>(counts_[2]);
    c.countCys = static_cast<int>(counts_[3]);
    c.countTyr = static_cast<int>(counts_[4]);
    c.countHis = static_cast<int>(counts_[5]);
    c.countLys = static_cast<int>(counts_[6]);
    c.countArg = static_cast<int>(counts_[7]);
    c.mass = mass_;
    c.first = first_;
    c.last = last_;
    return c;
}

} // namespace velmora
