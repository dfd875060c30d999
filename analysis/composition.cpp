#include "analysis/composition.h"

#include <cmath>
#include <cstring>

// Why this is not a plain loop: the mass must equal the plain running sum, rounding after every
// addition, and a chain of dependent floating-point additions caps the scan at about one byte
// per addition latency. While the sum stays inside one binade [2^e, 2^(e+1)) every rounded
// partial sum is an integer multiple of the binade's ulp u, so adding a residue mass m gives
// exactly a*u + q*u, with q the nearest integer to m/u (unless m/u lies exactly halfway, where
// round-half-even would look at a's parity). Within a binade the sum is therefore integer
// arithmetic, which does not care about order. A block is summed that way and kept only if it
// ends inside the binade it started in; otherwise it is redone one addition at a time.

namespace velmora {
namespace {

constexpr int kBlock = 32;           // bytes per integer block; <= 255 keeps packed counts apart
constexpr int kFirstExponent = 1023; // biased exponent of 1.0; every mass is above it
constexpr int kExponents = 64;       // binades 2^0 .. 2^63 Da, far past any real text
// From binade 4 up (every mass is at least 18 Da) a block of 32 quanta cannot overflow 64 bits.

struct Slot {
    std::uint64_t packedCount;  // one byte per counter: total, then the seven tallies
    double mass;                // 0.0 for a non-residue: adding it leaves the sum as it is
};

struct Tables {
    std::uint8_t slotOf[256] = {};     // 0: not a residue, else row + 1
    Slot slots[22] = {};
    std::int64_t quanta[kExponents][22] = {};  // q for each binade, 0 for slot 0
    bool exactInBinade[kExponents] = {};       // no residue mass lies halfway between two q

    Tables()
    {
        for (int row = 0; row < 21; ++row) {
            const int slot = row + 1;
            slotOf[static_cast<unsigned char>(kResidues[row].letter)] = static_cast<std::uint8_t>(slot);
            // The first seven rows are the tallied residues, in Composition order.
            std::uint64_t packed = 1;
            if (row < 7)
                packed |= std::uint64_t{1} << (8 * (row + 1));
            slots[slot] = {packed, kResidues[row].mass};
        }
        for (int e = 0; e < kExponents; ++e) {
            bool exact = true;
            for (int slot = 1; slot < 22; ++slot) {
                // m / u, exact: scaling by a power of two.
                const double scaled = std::ldexp(slots[slot].mass, 52 - e);
                const double below = std::floor(scaled);
                if (scaled - below == 0.5)
                    exact = false;
                quanta[e][slot] = static_cast<std::int64_t>(std::nearbyint(scaled));
            }
            exactInBinade[e] = exact;
        }
    }
};

const Tables &tables()
{
    static const Tables instance;
    return instance;
}

template <typename CharT>
inline unsigned slotFor(const Tables &t, CharT c)
{
    const auto code = static_cast<std::make_unsigned_t<CharT>>(c);
    if constexpr (sizeof(CharT) == 1)
        return t.slotOf[code];
    else
        return code < 256 ? t.slotOf[code] : 0u;
}

inline void unpack(std::int64_t counts[8], std::uint64_t packed)
{
    for (int i = 0; i < 8; ++i)
        counts[i] += static_cast<std::int64_t>((packed >> (8 * i)) & 0xFF);
}

}  // namespace

template <typename CharT>
void CompositionScanner::scan(const CharT *p, const CharT *end)
{
    const Tables &t = tables();
    constexpr std::uint64_t kImplicit = std::uint64_t{1} << 52;
    while (p < end) {
        const std::ptrdiff_t left = end - p;
        if (left >= kBlock) {
            std::uint64_t bits;
            std::memcpy(&bits, &mass_, sizeof bits);
            const int e = static_cast<int>(bits >> 52) - kFirstExponent;
            if (e >= 4 && e < kExponents && t.exactInBinade[e]) {
                const std::int64_t *q = t.quanta[e];
                std::uint64_t sum0 = 0, sum1 = 0, packed0 = 0, packed1 = 0;
                for (int i = 0; i < kBlock; i += 2) {
                    const unsigned s0 = slotFor(t, p[i]);
                    const unsigned s1 = slotFor(t, p[i + 1]);
                    sum0 += static_cast<std::uint64_t>(q[s0]);
                    sum1 += static_cast<std::uint64_t>(q[s1]);
                    packed0 += t.slots[s0].packedCount;
                    packed1 += t.slots[s1].packedCount;
                }
                const std::uint64_t mantissa = (bits & (kImplicit - 1)) | kImplicit;
                const std::uint64_t next = mantissa + sum0 + sum1;
                if (next < 2 * kImplicit) {
                    bits = (bits & ~(kImplicit - 1)) | (next & (kImplicit - 1));
                    std::memcpy(&mass_, &bits, sizeof bits);
                    unpack(counts_, packed0 + packed1);
                    p += kBlock;
                    continue;
                }
            }
        }
        // Near a binade edge (or on a short tail): the plain running sum.
        const CharT *stop = p + (left < kBlock ? left : kBlock);
        std::uint64_t packed = 0;
        for (; p < stop; ++p) {
            const Slot &slot = t.slots[slotFor(t, *p)];
            mass_ = slot.mass + mass_;
            packed += slot.packedCount;
        }
        unpack(counts_, packed);
    }
}

void CompositionScanner::add(std::basic_string_view<char> text)
{
    scan(text.data(), text.data() + text.size());
}

void CompositionScanner::add(std::basic_string_view<char16_t> text)
{
    scan(text.data(), text.data() + text.size());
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
    return c;
}

}  // namespace velmora
